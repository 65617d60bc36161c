/*
 * Runs the emission of one note over a shared movement record, whose fields carry the state from
 * step to step. EmitirNFe refuses by status and dates, takes a number and commits, then Transmitir
 * settles a key kept from an earlier run or builds, validates and sends a new note. Sucesso
 * records an authorised note before any delivery. Number, key and authorised status are committed
 * one after the other, so a break at a later stage keeps the earlier ones. VerificarItens stands
 * apart: the run does not call it.
 */
#include "emission/builder/emissao_nfe_blo.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "emission/assistente_nfe_blo.h"
#include "emission/builder/raiz_xml.h"
#include "emission/emissor_nfe.h"
#include "emission/emissor_nfe_factory.h"
#include "platform/db/query.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

// One program-wide record, constructed on the first call, so installing the delivery steps does
// not depend on the order in which static objects are initialised.
TEntregaNFe& Entrega() {
  static TEntregaNFe entrega;
  return entrega;
}

// The same day `meses` calendar months earlier; a day the month lacks becomes its last day.
TDateTime MesesAntes(TDateTime data, int meses) {
  // Months are counted from year 0 so that borrowing across a year needs no special case. 30 April
  // 2025 less 2 months: 2025 * 12 + 4 - 1 - 2 = 24301, which gives year 2025 and month 2, and day
  // 30 is cut to 28.
  const TDateParts d = DecodeDate(data);
  const int total = d.year * 12 + d.month - 1 - meses;
  const int ano = total / 12, mes = total % 12 + 1;
  return EncodeDate(ano, mes, std::min(d.day, DaysInMonth(ano, mes)));
}

// Case is ignored, and any text other than NFCE counts as an NF-e.
TTipoVendaXML TipoVenda(const std::string& tpNota) { return UpperCase(tpNota) == "NFCE" ? toNFCe : toNFe; }

// Commits the movement's connection and restores the cursor on every way out of the run.
class TFimDaEmissao {
 public:
  TFimDaEmissao(db::TConnection& conexao, const std::string& titulo) : fConexao(conexao), fTitulo(titulo) {}
  // The commit's exception is caught and shown here because a destructor that throws, above all
  // while another exception is unwinding, would terminate the program.
  ~TFimDaEmissao() {
    try {
      fConexao.Commit();
    } catch (const std::exception& e) {
      Mensagem(e.what(), fTitulo, MB_ICONERROR);
    }
  }
  TFimDaEmissao(const TFimDaEmissao&) = delete;
  TFimDaEmissao& operator=(const TFimDaEmissao&) = delete;

 private:
  db::TConnection& fConexao;
  std::string fTitulo;
};

}  // namespace

void SetEntregaNFe(TEntregaNFe entrega) { Entrega() = std::move(entrega); }

const TEntregaNFe& EntregaNFe() { return Entrega(); }

TLimitesData LimitesDeData() {
  TLimitesData l;
  l.Hoje = Date();
  // With today at 15 May 2025, twelve months back is 15 May 2024, so the earliest date accepted is
  // 1 January 2024.
  l.Limite = EncodeDate(DecodeDate(MesesAntes(l.Hoje, 12)).year, 1, 1);
  l.DoisMeses = MesesAntes(l.Hoje, 2);
  return l;
}

// The cast drops the time of day: at 18:00, a date three days back is 3.75 days away and shows as
// 3.
std::string DiasAtras(TDateTime data) { return std::to_string(static_cast<int64_t>(Now() - data)); }

TFalhaItem TEmissaoNFeBlo::VerificarItens() {
  const bool nfe = UpperCase(fMov.FieldByName("tpNota").AsString()) == "NFE";
  const std::string uf = fMov.FieldByName("uf").AsString();
  // The loop moves the dataset's current row, so the position is remembered here and put back
  // after it, also when a check fails.
  const int posicao = fItens.RecNo();
  TFalhaItem falha;
  for (fItens.First(); !fItens.Eof() && falha.Mensagem.empty(); fItens.Next()) {
    const std::string item = fItens.FieldByName("idItem").AsString();
    const std::string cfop = fItens.FieldByName("codCfop").AsString();
    // This test must come before the group check, which reads the first character of the CFOP.
    if (cfop.empty()) {
      falha = {"Informe o CFOP do item " + item, MB_ICONERROR};
      break;
    }
    if (nfe) {
      // The first digit tells where the operation goes: 1 and 5 inside the state, 2 and 6 to
      // another state, 3 and 7 abroad. For a recipient in the company's own state 5102 passes and
      // 6102 is refused. Entry and exit groups are both accepted; the direction is not compared
      // here.
      const char grupo = cfop[0];
      if (uf == "EX") {
        if (grupo != '3' && grupo != '7') falha = {"CFOP inválido para operação no exterior.", MB_ICONERROR};
      } else if (uf == DadosEmpresa.UF) {
        if (grupo != '1' && grupo != '5') falha = {"CFOP inválido para operação dentro do estado.", MB_ICONERROR};
      } else if (grupo != '2' && grupo != '6') {
        falha = {"CFOP inválido para operação fora do estado.", MB_ICONERROR};
      }
      if (!falha.Mensagem.empty()) break;
    }
    if (fItens.FieldByName("tipo").AsString() == "C") {
      const int64_t tanque = fItens.FieldByName("idTanque").AsLargeInt();
      // Items of tipo "C" need an idTanque from 1 to 1000, both ends included.
      if (tanque < 1 || tanque > 1000) falha = {"Selecione o Tanque do item " + item, MB_ICONINFORMATION};
    }
  }
  if (posicao > 0) fItens.SetRecNo(posicao);
  return falha;
}

int64_t TEmissaoNFeBlo::ProximoNumeroNF(int64_t idAidf) {
  db::TConnection& conexao = fMov.Connection();
  // FOR UPDATE keeps the row locked until the transaction ends, so the read and the UPDATE below
  // must stay in the same transaction; a commit between them would let two stations take the same
  // number.
  db::TQuery le(conexao,
                "SELECT ultimoNumero\n"
                "FROM aidfs\n"
                "WHERE idAidf = :idAidf\n"
                "FOR UPDATE");
  le.ParamByName("idAidf") = Variant(idAidf);
  le.Open();
  if (le.Eof()) throw Exception("AIDF " + std::to_string(idAidf) + " não encontrada.");
  const Variant& ultimo = le.FieldByName("ultimoNumero");
  // A stored 41 returns 42 and leaves 42 in the row; a null returns 1.
  const int64_t numero = (ultimo.IsNull() ? 0 : ultimo.AsInt64()) + 1;
  db::TQuery grava(conexao, "UPDATE aidfs SET ultimoNumero = :numero WHERE idAidf = :idAidf");
  grava.ParamByName("numero") = Variant(numero);
  grava.ParamByName("idAidf") = Variant(idAidf);
  grava.ExecSQL();
  return numero;
}

bool TEmissaoNFeBlo::DatasValidas() {
  const TLimitesData limites = LimitesDeData();
  const TDateTime hoje = limites.Hoje, limite = limites.Limite, doisMeses = limites.DoisMeses;
  const std::string textoLimite = FormatarDataBR(limite);
  // The time of day is cut off, so a note issued today at 23:00 is not taken for a future one when
  // compared with today's whole date.
  const TDateTime emissao = DateOf(fMov.FieldByName("dtEmissao").AsDateTime());
  const TDateTime movimento = DateOf(fMov.FieldByName("dtMovimentacao").AsDateTime());
  const std::string modo = fMov.FieldByName("modoMov").AsString();

  auto recusa = [this](const std::string& texto) {
    Aviso(texto, MB_ICONINFORMATION);
    return false;
  };
  auto continuar = [this](const std::string& texto) {
    return Mensagem(texto + "Deseja continuar?", Titulo.empty() ? kTituloAssistenteNFe : Titulo,
                    MB_YESNO + MB_ICONQUESTION) != IDNO;
  };
  if (emissao > hoje) return recusa("A data de emissão não pode ser superior a data atual.");
  if (emissao < limite) return recusa("A data de emissão não pode ser inferior a " + textoLimite);
  if (emissao < doisMeses &&
      !continuar("A data de emissão é " + DiasAtras(emissao) + " Dia(s) inferior a data atual."))
    return false;
  if (modo == "E" && movimento > hoje) return recusa("A data de entrada/saída não pode ser superior a data atual.");
  // An exit may be dated up to seven days ahead, while an entry may not pass today. On 10 May, an
  // exit on 17 May is accepted and one on 18 May is refused.
  if (modo == "S" && movimento > hoje + 7)
    return recusa("A data de entrada/saída não pode ser superior a " + FormatarDataBR(hoje + 7));
  if (movimento < limite) return recusa("A data de entrada/saída não pode ser inferior a " + textoLimite);
  if (movimento < doisMeses &&
      !continuar("A data de entrada/saída emissão é " + DiasAtras(movimento) + " inferior a data atual."))
    return false;
  // Compared last, once both dates are within their own limits; equal days pass.
  if (movimento < emissao) return recusa("A data da emissão não pode ser superior a data de movimentação");
  return true;
}

void TEmissaoNFeBlo::Aviso(const std::string& texto, int flags) const {
  Mensagem(texto, Titulo.empty() ? kTituloAssistenteNFe : Titulo, flags);
}

void TEmissaoNFeBlo::EmitirNFe(bool imprimir) {
  const std::string tpNota = fMov.FieldByName("tpNota").AsString();
  if (tpNota != "NFe" && tpNota != "NFCe") return;
  if (fMov.FieldByName("stMov").AsString() == "E") return Aviso("A NFe/NFCe já foi emitida.", MB_ICONINFORMATION);
  if (fMov.FieldByName("stMov").AsString() == "D")
    return Aviso("Uma nota DENEGADA não pode ser emitida.", MB_ICONINFORMATION);
  if (fMov.FieldByName("docProprio").AsString() != "S")
    return Aviso("Informe D. Próprio sim para emitir a NFe.", MB_ICONWARNING);
  db::TConnection& conexao = fMov.Connection();
  // With this setting at 1, a file named after the movement's key in the waiting folder means the
  // note is still being processed, so a second sending is refused.
  if (GetConfig("NFe", "EmissorNFe", Variant(int32_t{1}), conexao).AsInteger() == 1 &&
      !LocalizarArquivo(DadosEmpresa.Aguardando, fMov.FieldByName("chaveNFe").AsString() + "-nfe.xml", true).empty())
    return Aviso("NFe/NFCe aguardando processamento.", MB_ICONINFORMATION);
  if (!DatasValidas()) return;

  // Declared after the refusals, so a refused run does not reach its commit. From here on it acts
  // on each return and on an exception that unwinds through this method.
  const TFimDaEmissao fim(conexao, Titulo.empty() ? kTituloAssistenteNFe : Titulo);
  fMov.Edit();
  fMov.FieldByName("tpEmissao") = GetConfig("InfoGeral", "tpEmissao", Variant("1"), conexao);
  const int64_t idAidf = fMov.FieldByName("idAidf").AsLargeInt();
  // A movement that already has a number keeps it, so repeating a failed run does not use up
  // another one from the AIDF.
  if (idAidf > 0 && fMov.FieldByName("numNF").AsLargeInt() < 1)
    fMov.FieldByName("numNF") = Variant(ProximoNumeroNF(idAidf));
  fMov.Post();
  // Makes the number durable and releases the AIDF row lock before the slow exchange with SEFAZ;
  // otherwise other stations would wait for it to finish.
  conexao.Commit();
  Transmitir(imprimir);
}

void TEmissaoNFeBlo::Transmitir(bool imprimir) {
  db::TConnection& conexao = fMov.Connection();
  const std::string tpNota = fMov.FieldByName("tpNota").AsString();
  const TBusyCursor ampulheta;
  TEmissorNFe* emissor = TEmissorNFeFactory::GetEmissorNFe(TipoVenda(tpNota), conexao, toEmissao);
  if (!emissor) return;
  // Must precede the build, since chaveNFe is overwritten further down and the earlier key would
  // no longer be there to ask about.
  if (NotaGuardadaResolvida(*emissor, imprimir)) return;
  // The builder's file lives as long as the builder: it goes at the end of the run.
  TRaizXML raiz(conexao, &TEmissorNFe::GetDAZoNFe());
  try {
    raiz.SetMovimentacao(fMov.FieldByName("idMovimentacao").AsLargeInt());
    if (!raiz.Salvar()) return;
  } catch (const std::exception& e) {
    return Aviso(e.what(), MB_ICONERROR);
  }
  // The key is durable before the note goes: a run that ends before SEFAZ's answer is recorded is found again
  // by its key, never issued under a second one.
  fMov.Edit();
  fMov.FieldByName("chaveNFe") = Variant(raiz.ChaveNfe());
  fMov.Post();
  conexao.Commit();

  const TReturnBoolean lido = emissor->LerArquivoXML(raiz.FileName());
  if (lido.HasError) return Aviso(lido.Mensage, MB_ICONERROR);
  std::string erros;
  if (!emissor->ValidarRegrasdeNegocios(erros)) return Aviso(erros, MB_ICONERROR);

  const TReturnBoolean envio = emissor->Enviar(1, false, true);
  if (!envio.HasError) return Sucesso(*emissor, imprimir);
  // After a duplicate or a lost answer SEFAZ is asked before anything is recorded.
  const bool duplicidade = emissor->DuplicidadeNFe();
  if (duplicidade || emissor->PodeEstarAutorizada()) {
    const TReturnBoolean verificada = emissor->VerificarNFe();
    if (!verificada.HasError) return Sucesso(*emissor, imprimir);
    // Not at SEFAZ after a lost answer: the sending's own failure tells what to mend before sending again.
    return Aviso((duplicidade || emissor->PodeEstarAutorizada()) ? verificada.Mensage : envio.Mensage, MB_ICONERROR);
  }
  if (emissor->NFeDenegada()) {
    emissor->GravarXML("");
    // Only posted here; when the run came through EmitirNFe, its closing object commits it. Status
    // "D" then makes EmitirNFe refuse the movement.
    fMov.Edit();
    fMov.FieldByName("stMov") = Variant("D");
    fMov.Post();
    // The operator must learn that the note was denied: it can never be issued again under this number.
    return Aviso(envio.Mensage, MB_ICONERROR);
  }
  Aviso(envio.Mensage, MB_ICONERROR);
}

bool TEmissaoNFeBlo::NotaGuardadaResolvida(TEmissorNFe& emissor, bool imprimir) {
  const std::string chave = fMov.FieldByName("chaveNFe").AsString();
  // An NF-e access key has 44 digits; an empty or partial one cannot be consulted, so the note is
  // issued normally.
  if (chave.size() != 44) return false;
  // An earlier run may have had this key authorised and stored without recording it: SEFAZ is asked first.
  try {
    // A note that cannot be loaded, by error result or by exception, leaves nothing to consult,
    // and the run goes on to build it again.
    if (emissor.CarregarPelaChave(txNFe, chave, "").HasError) return false;
  } catch (const std::exception&) {
    return false;
  }
  const TReturnBoolean verificada = emissor.VerificarNFe();
  if (!verificada.HasError) {
    Sucesso(emissor, imprimir);
    return true;
  }
  // The query failed: if authorisation is ruled out the note may be issued again, but while it
  // remains possible the run stops, since sending could duplicate it.
  if (!emissor.PodeEstarAutorizada()) return false;
  Aviso(verificada.Mensage, MB_ICONERROR);
  return true;
}

void TEmissaoNFeBlo::Sucesso(TEmissorNFe& emissor, bool imprimir) {
  emissor.GravarXML("");
  fMov.Edit();
  fMov.FieldByName("stMov") = Variant("E");
  fMov.Post();
  // Recorded as soon as SEFAZ authorised it: the mail and the preview come after, and may never end.
  fMov.Connection().Commit();
  const std::string email = fMov.FieldByName("emial").AsString();
  if (!email.empty()) {
    // A missing mail step raises only after the status is committed, so the note stays recorded as
    // issued; printing is then not reached.
    if (!Entrega().EnviarEmail) throw std::logic_error("O envio de e-mail da NF-e não foi instalado.");
    Entrega().EnviarEmail(fMov.FieldByName("tpNota").AsString(), fMov.FieldByName("chaveNFe").AsString(), email);
  }
  if (imprimir) Imprimir();
}

void TEmissaoNFeBlo::Imprimir() {
  const std::string tpNota = fMov.FieldByName("tpNota").AsString();
  if (tpNota != "NFe" && tpNota != "NFCe") return;
  if (!Entrega().Imprimir) throw std::logic_error("A impressão da NF-e não foi instalada.");
  Entrega().Imprimir(tpNota, fMov.FieldByName("chaveNFe").AsString());
}

}  // namespace nfe
