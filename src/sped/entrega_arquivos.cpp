/*
 * Takes a period's finished files to the accountant: packs and uploads them, does the same with
 * the period's XML folders, then sends or skips the mail. One result, envio, travels through the
 * steps: each packing failure or upload rewrites it, and Executar reads it to decide whether to
 * question the operator and whether a mail goes out. The mail has two forms, one carrying the
 * archives and one that only points to the site, and empty archive names select the second.
 */
#include "sped/entrega_arquivos.h"

#include <filesystem>

#include "base/archive_routines.h"
#include "base/dialogs.h"
#include "base/empresa.h"
#include "database/data_module.h"
#include "database/email_settings.h"
#include "database/program_state.h"
#include "database/sat_service.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "emission/emissor_nfe_factory.h"
#include "platform/rtl/text.h"
#include "sped/email.h"
#include "sped/envio_sped.h"

namespace {

const char* const kFalhaCompactar =
    "Falha ao enviar o arquivo.\rOuve um erro ao tentar compactar o(s) arquivo(s).\rPor favor entre em contato com o "
    "suporte técnico";

}  // namespace

TEntregaArquivos::TEntregaArquivos(db::TConnection& conexao) : fConexao(conexao) {
  // The lambda keeps a reference to the connection, so the connection must outlive this object.
  // Without an emitter the result holds no folders and Coletar adds nothing.
  XMLsNFe = [&conexao](TDateTime inicio, TDateTime fim) {
    TReturn<std::vector<std::string>> r;
    nfe::TEmissorNFe* emissor = nfe::TEmissorNFeFactory::GetEmissorNFe(nfe::toNFe, conexao, nfe::toEnvioEmail);
    if (!emissor) return r;
    TReturnList<std::string> lista = emissor->GetXMLsPeriodo(inicio, fim);
    // Take may give no list at all, so the value is copied only when there is one, while the error
    // flag and text are passed on either way.
    const std::unique_ptr<std::vector<std::string>> pastas = lista.Take();
    r.HasError = lista.HasError;
    r.Mensage = lista.Mensage;
    if (pastas) r.Value = *pastas;
    return r;
  };
  XMLsSat = [](TDateTime inicio, TDateTime fim) {
    // The service is looked up at each call, not at construction, so one created later is still
    // used.
    if (!ServicoSat) return TReturn<std::vector<std::string>>{};
    return ServicoSat->GetXMLsPeriodo(inicio, fim);
  };
}

// On success envio stays as it was, so the result of an earlier upload survives; on failure it is
// replaced by a failure whose text Perguntar then shows.
bool TEntregaArquivos::Compactado(const std::vector<std::string>& itens, const std::string& arquivo,
                                  TReturnBoolean& envio) {
  try {
    if (Compactar(itens, arquivo, 3)) return true;
  } catch (const std::exception&) {
    // Shown below as a packing failure, whatever its cause.
  }
  MensagemTempo(kFalhaCompactar, Titulo, 2, false, TTipoMensagem::tmAviso);
  // Not packed is not sent: the mail must not say the files are on the site.
  envio.Clear();
  envio.Mensage = "Ouve um erro ao tentar compactar o(s) arquivo(s).";
  return false;
}

bool TEntregaArquivos::Perguntar(const std::string& abertura, const TReturnBoolean& envio) {
  return MensagemTempo(abertura + envio.Mensage + "\r" + "Deseja enviar o arquivo via email direto ao Contador?",
                       Titulo, 3, true, TTipoMensagem::tmPergunta) == 6;
}

// Adds one source's folders to those already collected. A source that raises is shown and one that
// reports an error is skipped, so neither stops the other source or the delivery.
void TEntregaArquivos::Coletar(const TListaXMLs& lista) {
  if (!lista) return;
  try {
    const TReturn<std::vector<std::string>> r = lista(DataInicio, DataFim);
    if (!r.HasError) fPastas.insert(fPastas.end(), r.Value.begin(), r.Value.end());
  } catch (const std::exception& e) {
    Mensagem(e.what(), Titulo, 16);
  }
}

void TEntregaArquivos::Executar() {
  fPastas.clear();
  // The settings record the month of the run, while the upload carries the month of DataFim: a run
  // on 05/03/2024 for February stores 03/2024 and sends 02/2024.
  const std::string mes = FormatarDataBR(Now(), "MM/YYYY");
  SetConfig("InfoGeral", "MesSPED", mes, fConexao, false);
  SetConfig("InfoGeral", "mes_sped_gerado_automatico", mes, fConexao, false);
  if (DM1) DM1->TimerSPEDEnabled = false;
  const std::string competencia = FormatarDataBR(DataFim, "MM/YYYY");

  TReturnBoolean envio;
  envio.Clear();
  // When packing fails nothing is uploaded, and envio already holds that failure, so the question
  // below covers both cases.
  if (Compactado(Arquivos, ArquivoCompactado, envio))
    SendSpedFile(ArquivoCompactado, competencia, fConexao, envio, ArquivoCA);
  bool porEmail = false;
  if (envio.HasError) porEmail = Perguntar(AberturaFalha, envio);

  std::string arquivo = ArquivoCompactado, arquivoXml;
  // After a failed main upload and a refused mail the XML is not even collected, and the test of
  // envio.Value further down ends the run.
  if (!envio.HasError || porEmail) {
    Coletar(XMLsNFe);
    Coletar(XMLsSat);
    if (!fPastas.empty()) {
      if (Compactado(fPastas, ArquivoXML, envio)) {
        arquivoXml = ArquivoXML;
        // Once the operator has chosen the mail, the XML archive is only packed, to be attached.
        // If its own upload fails and the mail is accepted here, the main archive is attached as
        // well, although it went up.
        if (!porEmail) {
          SendSpedFile(ArquivoXML, competencia, fConexao, envio, ArquivoCA);
          if (envio.HasError) porEmail = Perguntar("Falha ao enviar o arquivo XML.\r", envio);
        }
      } else if (!porEmail) {
        porEmail = Perguntar("Falha ao enviar o arquivo XML.\r", envio);
      }
    }
  }
  // Uploaded files are on the site: the mail only says so.
  if (!porEmail) {
    arquivo.clear();
    arquivoXml.clear();
  }
  // envio describes the last step that wrote it: with the main archive uploaded, a failed XML
  // upload and a refused mail, no mail is sent.
  if (!envio.Value && !porEmail) return;
  if (EnviarEmail)
    EnviarEmail(arquivo, arquivoXml);
  else
    EnviarEmailContador(fConexao, DadosEmpresa.RazaoSocial, DataInicio, arquivo, arquivoXml, ArquivoCA);
}

TEmailContador ComporEmailContador(const std::string& razaoSocial, TDateTime inicio, const std::string& arquivo,
                                   const std::string& arquivoXML, const std::string& site) {
  const std::string competencia = FormatarDataBR(inicio, "yyyy_mm");
  TEmailContador e;
  e.Titulo = "Arquivo de Movimentação SPED/Fortes: " + razaoSocial + " Competência: " + competencia;
  if (!arquivo.empty() || !arquivoXML.empty())
    e.Corpo = "Arquivo de Movimentação SPED/Fortes da Empresa " + razaoSocial + " da Competência " + competencia + ".";
  else
    e.Corpo = "O Arquivo de Movimentação SPED/Fortes da Empresa " + razaoSocial + " da Competência " + competencia +
              " se encontra no site " + site + ", Menu Área Restrita -> SPED.";
  // With the error_code form of exists a path that cannot be examined counts as absent instead of
  // raising, so the mail is still composed without it.
  std::error_code erro;
  for (const std::string& a : {arquivo, arquivoXML})
    if (!a.empty() && std::filesystem::exists(a, erro)) e.Anexos.push_back(a);
  return e;
}

bool EnviarEmailContador(db::TConnection& conexao, const std::string& razaoSocial, TDateTime inicio,
                         const std::string& arquivo, const std::string& arquivoXml, const std::string& arquivoCA) {
  const access_control::TMailSettings conta = LerConfiguracaoEmail(conexao);
  const TEmailContador composto = ComporEmailContador(
      razaoSocial, inicio, arquivo, arquivoXml, GetConfig("Email", "SiteFornecedor", "", conexao).AsString());
  TEmail email;
  // The archives go as they are.
  email.Compactar = false;
  email.NomeRemetente = conta.NomeRemetente;
  email.EmailRemetente = conta.EmailRemetente;
  email.EmailDestinataio = {DadosEmpresa.Contador.EMail};
  email.Titulo = composto.Titulo;
  email.Mensagem = {composto.Corpo};
  email.Anexos = composto.Anexos;
  email.Usuario = conta.EmailRemetente;
  email.Senha = conta.SenhaEmail;
  email.HostName = conta.ServidorSMTP;
  email.Porta = conta.Porta();
  email.ArquivoCA = arquivoCA;
  // A failed connection or login raises through here to the caller; a refused message was already
  // shown by Enviar and only gives false.
  email.Enviar();
  if (email.EnvioConcluido) Mensagem("Email enviado com sucesso.", "Email", 64);
  return email.EnvioConcluido;
}
