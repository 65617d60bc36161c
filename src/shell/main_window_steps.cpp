/*
 * Holds the main window's steps that work on a connection or a record: loading the company, the
 * scheduled contingency, the daily and start-up checks, the support chat address and the SAT reply
 * texts. Nothing is remembered in memory between calls; what has to last, such as a day already
 * dealt with, goes through GetConfig and SetConfig. The current date comes in as a parameter, so
 * the caller decides what today is.
 */
#include "shell/main_window_steps.h"

#include <cstdio>
#include <filesystem>

#include "base/dialogs.h"
#include "base/file_routines.h"
#include "base/text_routines.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "platform/crypto/secret_protection.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"

namespace {

// An integer column that may be null or hold a text that is no number: 0 then, as the record's default.
int Inteiro(db::TQueryDataSet& ds, const char* campo) {
  const Variant& v = ds.FieldByName(campo).Value();
  if (v.IsNull()) return 0;
  try {
    return v.AsInteger();
  } catch (const EConvertError&) {
    return 0;
  }
}

std::string Texto(db::TQueryDataSet& ds, const char* campo) { return ds.FieldByName(campo).AsString(); }

// The error_code overload makes a path that can't be examined count as no folder instead of
// throwing.
bool PastaExiste(const std::string& pasta) {
  std::error_code ec;
  return !pasta.empty() && std::filesystem::is_directory(pasta, ec);
}

}  // namespace

// Closing and opening again rereads the record. The guard closes the dataset on every way out,
// including a field read that throws, and swallows errors of its own because an exception leaving
// a destructor would end the program.
void CarregarEmpresa(db::TQueryDataSet& zqEmpresa, TEmpresa& e) {
  struct TFechar {
    db::TQueryDataSet& ds;
    ~TFechar() {
      try {
        ds.Close();
      } catch (...) {
      }
    }
  } fechar{zqEmpresa};
  zqEmpresa.Close();
  zqEmpresa.Open();
  // Reset before the empty check, so an empty table leaves the defaults and not the values of an
  // earlier load.
  e = TEmpresa{};
  if (zqEmpresa.IsEmpty()) return;
  zqEmpresa.First();
  auto& q = zqEmpresa;
  e.RazaoSocial = Texto(q, "razaoSocial");
  e.NomeFantasia = Texto(q, "nomeFantasia");
  // The CNPJ is the one field passed through RemoverCaracteresEspeciais; the others, the CPF and
  // the accountant's CNPJ among them, keep the form they have in the table.
  e.CNPJ = RemoverCaracteresEspeciais(Texto(q, "cnpj"));
  e.CPF = Texto(q, "cpf");
  e.IE = Texto(q, "ie");
  e.IM = Texto(q, "im");
  e.CNAE = Texto(q, "cnae");
  e.Suframa = Texto(q, "suframa");
  e.Perfil = Texto(q, "perfil");
  e.TpAtividade = Texto(q, "tpAtividade");
  e.DiaPagamentoICMS = Inteiro(q, "diaPagamentoICMS");
  e.CodigoReceita = Texto(q, "codigoReceita");
  e.CRT = Inteiro(q, "crt");
  e.Lucro = Texto(q, "lucro");
  e.CodCidade = Texto(q, "codCidade");
  e.UF = Texto(q, "uf");
  e.Cidade = Texto(q, "cidade");
  e.Bairro = Texto(q, "bairro");
  e.Logradouro = Texto(q, "logradouro");
  e.Numero = Texto(q, "numero");
  e.Complemento = Texto(q, "complemento");
  e.CEP = Texto(q, "cep");
  e.Tel = Texto(q, "tel");
  e.Email = Texto(q, "email");
  e.HomePage = Texto(q, "homePage");
  e.Ambiente = Inteiro(q, "ambiente");
  e.Aguardando = Texto(q, "aguardando");
  e.Enviar = Texto(q, "enviar");
  e.Enviadas = Texto(q, "enviadas");
  e.Retorno = Texto(q, "retorno");
  e.Recusadas = Texto(q, "recusadas");
  e.TributacaoIss = Inteiro(q, "tributacaoIss");
  e.PastaISS = Texto(q, "pastaISS");
  e.CnaeSecundarios = Texto(q, "cnaeSecundarios");
  e.IdToken = Texto(q, "idToken");
  e.CSC = Texto(q, "csc");
  TContador& c = e.Contador;
  c.Nome = Texto(q, "contadorNome");
  c.CPF = Texto(q, "contadorCpf");
  c.CRC = Texto(q, "contadorCrc");
  c.CNPJ = Texto(q, "contadorCnpj");
  c.CodCidade = Texto(q, "contadorCodCidade");
  c.UF = Texto(q, "contadoruf");
  c.Cidade = Texto(q, "contadorcidade");
  c.Bairro = Texto(q, "contadorBairro");
  c.Logradouro = Texto(q, "contadorLogradouro");
  c.Numero = Texto(q, "contadorNumero");
  c.Complemento = Texto(q, "contadorComplemento");
  c.CEP = Texto(q, "contadorCep");
  c.Tel = Texto(q, "contadorTel");
  c.Fax = Texto(q, "contadorFax");
  c.EMail = Texto(q, "contadorEMail");
}

void GravarCSCEmpresa(db::TConnection& conexao, const std::string& csc) {
  db::TQuery q(conexao, "UPDATE empresa SET csc = :csc");
  // The column receives what ProtegerSegredo returns, not the text passed in.
  q.ParamByName("csc") = Variant(crypto::ProtegerSegredo(csc));
  q.ExecSQL();
  conexao.Commit();
}

// Works as a one-way sequence kept in TEMP/HabilitarContigencia, for UF CE only. A call on
// 22/09/2020 with the value 0 switches tpEmissao to 7 and stores 1; the first call on a later day
// finds 1, puts tpEmissao back to 1 and stores 2, after which neither branch applies. If no call
// came on that day the value stays 0 and nothing is switched. One call can't do both steps, since
// the day can't be equal to and later than the date.
void ContingenciaAgendada(db::TConnection& conexao, const std::string& uf, TDateTime agora) {
  if (UpperCaseUtf8(uf) != "CE") return;
  const TDateTime dia = EncodeDate(2020, 9, 22);
  const TDateTime hoje = DateOf(agora);
  if (GetConfig("TEMP", "HabilitarContigencia", "0", conexao).AsString() == "0" && hoje == dia) {
    SetConfig("InfoGeral", "tpEmissao", "7", conexao, false);
    SetConfig("InfoGeral", "dhEntradaContingencia", Variant::DateTime(agora), conexao, false);
    SetConfig("InfoGeral", "motivoContingencia", "Sefaz em manutenção", conexao, false);
    SetConfig("TEMP", "HabilitarContigencia", "1", conexao, false);
    conexao.Commit();
  }
  if (GetConfig("TEMP", "HabilitarContigencia", "0", conexao).AsString() == "1" && hoje > dia) {
    SetConfig("InfoGeral", "tpEmissao", "1", conexao, false);
    SetConfig("InfoGeral", "motivoContingencia", "", conexao, false);
    SetConfig("TEMP", "HabilitarContigencia", "2", conexao, false);
    conexao.Commit();
  }
}

// Turns 1 into 0 and leaves other values alone, so calling it again changes nothing.
void AjustarEmissorNFe(db::TConnection& conexao) {
  if (Trim(GetConfig("NFe", "EmissorNFe", 1, conexao).AsString()) == "1") SetConfig("NFe", "EmissorNFe", 0, conexao, false);
}

// The reminder is due from the 3rd on, as long as MesSPED does not hold the current month: on
// 03/05/2024 it is compared with "05/2024". Nothing is written here, so it stays due until that
// setting is updated.
bool LembreteSPEDDevido(db::TConnection& conexao, TDateTime hoje) {
  if (DecodeDate(hoje).day <= 2) return false;
  if (!GetConfig("InfoGeral", "ObrigadoSPEDA", true, conexao).AsBoolean()) return false;
  return GetConfig("InfoGeral", "MesSPED", "", conexao).AsString() != FormatarDataBR(hoje, "MM/YYYY");
}

// Returns true only when the check ran and succeeded now; false covers already done today, a
// missing folder or certificate setting, and a failed check.
bool VerificacaoNotasDoDia(db::TConnection& conexao, const TEmpresa& empresa, TDateTime hoje,
                           const std::function<bool()>& verificar) {
  const std::string dia = FormatarDataBR(hoje);
  if (GetConfig("INFOGERAL", "VERIFICACAONFE", 0, conexao).AsString() == dia) return false;
  if (!PastaExiste(empresa.Enviadas) || !PastaExiste(empresa.Retorno)) return false;
  if (!PastaExiste(GetConfig("NFe", "pastaSchemas", "", conexao).AsString())) return false;
  // Type 0 needs a certificate path and type 1 a serial number; other types go on without either
  // test.
  const std::string tipo = Trim(GetConfig("NFe", "TipoCertificado", 1, conexao).AsString());
  if (tipo == "0" && GetConfig("NFe", "CaminhoCertificado", "", conexao).AsString().empty()) return false;
  if (tipo == "1" && GetConfig("NFe", "numeroSerieCertificado", "", conexao).AsString().empty()) return false;
  // The day is stored only after success, so a failed check is tried again on the next call. An
  // empty function counts as a failure.
  if (!verificar || !verificar()) return false;
  SetConfig("INFOGERAL", "VERIFICACAONFE", dia, conexao, true);
  return true;
}

// Each failure goes to the error log, but the message is shown once a day. The day is stored
// before the message appears, so another failure arriving while it is up is only logged.
void AvisarFalhaIBPTax(db::TConnection& conexao, const std::string& erro, TDateTime hoje) {
  GravarErro("Atualização da tabela IBPTax: " + erro);
  const std::string dia = FormatarDataBR(hoje);
  if (GetConfig("InfoGeral", "IBPTaxAviso", "", conexao).AsString() == dia) return;
  SetConfig("InfoGeral", "IBPTaxAviso", dia, conexao, true);
  MostrarAviso("Não foi possível atualizar a tabela IBPTax; os valores aproximados dos tributos continuam os da "
               "última atualização.\r" + erro,
               "IBPTax");
}

// Returns the display names of the empty tables, in the order listed. The city with code 9999999
// is left out of the count, so a table holding only that row counts as empty.
std::vector<std::string> TabelasDeReferenciaVazias(db::TConnection& conexao) {
  const struct {
    const char* nome;
    const char* sql;
  } tabelas[] = {
      {"cidades", "SELECT COUNT(*) FROM cidades WHERE codCidade <> '9999999'"},
      {"NCM", "SELECT COUNT(*) FROM ncm"},
      {"CEST", "SELECT COUNT(*) FROM cest"},
      {"países", "SELECT COUNT(*) FROM paises"},
  };
  std::vector<std::string> vazias;
  for (const auto& t : tabelas) {
    db::TQuery q(conexao, t.sql);
    q.Open();
    // COUNT(*) without grouping yields one row even for an empty table, so the field can be read
    // without an Eof test.
    if (q.Field(0).AsInt64() == 0) vazias.emplace_back(t.nome);
  }
  return vazias;
}

void AvisarTabelasDeReferencia(db::TConnection& conexao) {
  const std::vector<std::string> vazias = TabelasDeReferenciaVazias(conexao);
  if (vazias.empty()) return;
  std::string lista;
  // Joins the names as a sentence does: one gives "cidades", three give "cidades, NCM e CEST".
  for (size_t i = 0; i < vazias.size(); ++i)
    lista += (i == 0 ? "" : i + 1 == vazias.size() ? " e " : ", ") + vazias[i];
  const std::string texto =
      "As tabelas de referência (cidades, NCM, CEST, países) não foram carregadas: " + lista +
      (vazias.size() == 1 ? " está vazia" : " estão vazias") +
      ", e sem elas não se escolhe a cidade da empresa nem o NCM dos produtos.\r"
      "Feche o programa e inicie-o com scripts/run, que as carrega (scripts/build constrói o que ele usa), ou "
      "carregue-as com\rvelmora-base-sistema --empresa " + conexao.Params().database + " data/base_sistema\r"
      "e inicie o programa de novo.";
  GravarErro(texto);
  MostrarAviso(texto, "Tabelas de referência");
}

std::string CodificarParaUrl(const std::string& texto) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  // Works byte by byte on the UTF-8 text, so "é" becomes %C3%A9 and a space %20. The unsigned type
  // matters: a negative char shifted right would index outside hex.
  for (unsigned char ch : texto) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' ||
        ch == '_' || ch == '~') {
      r += static_cast<char>(ch);
    } else {
      r += '%';
      r += hex[ch >> 4];
      r += hex[ch & 15];
    }
  }
  return r;
}

// A stored number of 0 is first replaced by numeroFornecedor, and the setting is then read again
// for the address. The 55 is put in front here, so the stored number must come without it. With no
// row in empresa the name and the CNPJ stay empty, and the address is still returned.
std::string EnderecoChatSuporte(db::TConnection& conexao, const std::string& numeroFornecedor) {
  if (Trim(GetConfig("InfoGeral", "WhatsApp", 0, conexao).AsString()) == "0")
    SetConfig("InfoGeral", "WhatsApp", numeroFornecedor, conexao, false);
  const std::string numero = Trim(GetConfig("InfoGeral", "WhatsApp", 0, conexao).AsString());
  std::string nome, cnpj;
  db::TQuery q(conexao, "SELECT razaoSocial, cnpj FROM empresa ORDER BY razaoSocial LIMIT 1");
  q.Open();
  if (!q.Eof()) {
    nome = q.Field(0).IsNull() ? "" : q.Field(0).AsString();
    cnpj = q.Field(1).IsNull() ? "" : q.Field(1).AsString();
  }
  return "https://api.whatsapp.com/send?phone=55" + CodificarParaUrl(numero) +
         "&text=Olá,%20sou%20da%20empresa:%20*" + CodificarParaUrl(nome) + "*%20de%20CNPJ:%20*" +
         CodificarParaUrl(cnpj) + "*.%20Gostaria%20de%20tirar%20uma%20dúvida.";
}

std::string TextoStatusOperacional(const TSatStatus& s) {
  // In this Delphi-style format nn stands for the minutes, because MM is the month.
  auto dh = [](TDateTime d) { return FormatarDataHoraBR(d, "DD/MM/YYYY hh:nn:ss"); };
  std::vector<std::string> linhas = {
      "",
      "RETORNO DO STATUS OPERACIONAL",
      "",
      "NSERIE.........: " + s.NumeroSerie,
      "LAN_MAC........: " + s.LanMac,
      "STATUS_LAN.....: " + s.StatusLanToStr(),
      "NIVEL_BATERIA..: " + s.NivelBateriaToStr(),
      "MT_TOTAL.......: " + s.MtTotal,
      "MT_USADA.......: " + s.MtUsada,
      "DH_ATUAL.......: " + dh(s.DhAtual),
      "VER_SB.........: " + s.VersaoSB,
      "VER_LAYOUT.....: " + s.VersaoLayout,
      "ULTIMO_CFe.....: " + s.UltimoCFe,
      "LISTA_INICIAL..: " + s.ListaInicial,
      "LISTA_FINAL....: " + s.ListaFinal,
      "DH_CFe.........: " + dh(s.DhCFe),
      "DH_ULTIMA......: " + dh(s.DhUltima),
      "CERT_EMISSAO...: " + dh(s.CertEmissao),
      "CERT_VENCIMENTO: " + dh(s.CertVencimento),
      "ESTADO_OPERACAO: " + s.EstadoOperacaoToStr(),
  };
  std::string r;
  // The break goes between lines only, so the text ends without one; the empty first entry makes
  // it start with one.
  for (size_t i = 0; i < linhas.size(); ++i) r += (i ? "\n" : "") + linhas[i];
  return r;
}

// Pads the code to five digits: 42 gives "00042" before the message, and a longer code is kept
// whole. The buffer has room for any int.
std::string LinhaResposta(const TResposta& resposta) {
  char codigo[32];
  std::snprintf(codigo, sizeof codigo, "%05d", resposta.CodigoDeRetorno);
  return std::string(codigo) + " " + resposta.MensagemRetorno;
}

