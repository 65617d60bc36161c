/*
 * Asks the distribution service for documents by NSU or by note key, then names, files and exposes
 * what comes back. TratarResposta drives the second half and reads the answer twice: first as
 * received, to save each document, then with entities decoded, for the caller. NomeDocumento
 * decides whether a document can be saved at all, an empty name meaning no. FNomeArq carries the
 * current name from TratarResposta to SalvarDocumento, so it must be set before that call.
 */
#include "nfe/sefaz/nfe_distribuicao.h"

#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "nfe/sefaz/nfe_mensagens.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

const std::string kCRLF = "\r\n";

// Only the expected digits from an answer become part of a path.
bool SoDigitos(const std::string& texto, size_t tamanho) {
  // Both tests are needed: 43 digits and a dash have the right size, but ApenasDigitos returns 43
  // characters and the comparison fails.
  return texto.size() == tamanho && ApenasDigitos(texto) == texto;
}

}  // namespace

TDistribuicaoDFe::TDistribuicaoDFe(TDAZoNFe& AOwner) : TNFeWebService(AOwner) { Clear(); }

void TDistribuicaoDFe::Clear() {
  TNFeWebService::Clear();
  AplicarInfoServico(stDistDFeInt);
  // Set after the base Clear and AplicarInfoServico, so that neither can replace this value.
  FPBodyElement = "nfeDistDFeInteresse";
  // The distribution envelope never has a header.
  FPHeaderElement.clear();
  FNomeArq.clear();
  FListaArqs.clear();
  FretDistDFeInt = std::make_unique<TRetDistDFeInt>("NFe");
}

void TDistribuicaoDFe::DefinirURL() {
  const TConfiguracoesNFe& conf = FPConfiguracoesNFe;
  FPLayout = LayDistDFeInt;
  // The model comes from the key being consulted, and the endpoint is looked up under the fixed
  // "AN", not under the state in cUFAutor.
  LerEndpoint(ModeloPelaChave(chNFe) == moNFCe ? "NFCe" : "NFe", "AN", conf.WebServices().Ambiente,
              conf.Geral().VersaoDF);
}

void TDistribuicaoDFe::DefinirServicoEAction() {
  ServicoEActionNFe(FPLayout, GetUrlWsdl(), FPConfiguracoesNFe.Geral().VersaoDF >= ve400, CasoBahia(), false,
                    FPServico, FPSoapAction);
}

void TDistribuicaoDFe::DefinirDadosMsg() {
  TDistDFeInt pedido(FPVersaoServico, AtributoNameSpaceNFe(), "nfeDadosMsg", "consChNFe", "chNFe", true);
  pedido.tpAmb = FPConfiguracoes.WebServices().Ambiente;
  pedido.cUFAutor = cUFAutor;
  pedido.CNPJCPF = CNPJCPF;
  // No choice between the three search values is made here; each is handed over trimmed, even when
  // empty.
  pedido.ultNSU = Trim(ultNSU);
  pedido.NSU = Trim(NSU);
  pedido.Chave = Trim(chNFe);
  AjustarOpcoes(pedido.Gerador.Opcoes);
  pedido.GerarXML();
  FPDadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

std::string TDistribuicaoDFe::NomeDocumento(const TdocZipCollectionItem& item) {
  switch (item.schema) {
    case schresNFe:
      return SoDigitos(item.resDFe.chDFe, 44) ? item.resDFe.chDFe + "-resNFe.xml" : "";
    case schprocNFe:
      return SoDigitos(item.resDFe.chDFe, 44) ? item.resDFe.chDFe + "-nfe.xml" : "";
    case schresEvento: {
      const TresEvento& r = item.resEvento;
      if (!SoDigitos(r.chDFe, 44)) return "";
      // Event code, key and two-digit sequence make one number: 110111, the 44 digits of the key
      // and sequence 1 as 01 give 52 digits.
      return ApenasDigitos(TpEventoParaCodigo(r.tpEvento) + r.chDFe + InteiroComZeros(r.nSeqEvento, 2)) +
             "-resEventoNFe.xml";
    }
    case schprocEventoNFe: {
      const std::string id = ApenasDigitos(item.procEvento.Id);
      // The Id must hold exactly 52 digits and at most two other characters, which leaves room for
      // a prefix such as "ID" (2 + 52 = 54). A longer Id gets no name even if its digits are
      // right.
      return SoDigitos(id, 52) && item.procEvento.Id.size() <= 54 ? id + "-procEventoNFe.xml" : "";
    }
    default:
      return "";
  }
}

void TDistribuicaoDFe::SalvarDocumento(const TdocZipCollectionItem& item) {
  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  const bool evento = item.schema == schresEvento || item.schema == schprocEventoNFe;
  // Events need both switches, Salvar and SalvarEvento; notes and their summaries need only
  // Salvar.
  if (!arquivos.Salvar || (evento && !arquivos.SalvarEvento)) return;
  // Zero means no date, so the first one filled in among note, event summary and full event is
  // taken. It only counts with EmissaoPathNFe on; otherwise the current time picks the folder.
  TDateTime data = item.resDFe.dhEmi;
  if (data == 0) data = item.resEvento.dhEvento;
  if (data == 0) data = item.procEvento.dhEvento;
  if (!arquivos.EmissaoPathNFe) data = Now();
  std::string pasta;
  // Events take their type and taxpayer number from their own record, but the name and IE still
  // come from resDFe.
  if (item.schema == schresNFe || item.schema == schprocNFe)
    pasta = arquivos.GetPathDownload(item.resDFe.xNome, item.resDFe.CNPJCPF, item.resDFe.IE, data);
  else if (item.schema == schresEvento)
    pasta = arquivos.GetPathDownloadEvento(item.resEvento.tpEvento, item.resDFe.xNome, item.resEvento.CNPJCPF,
                                           item.resDFe.IE, data);
  else
    pasta = arquivos.GetPathDownloadEvento(item.procEvento.tpEvento, item.resDFe.xNome, item.procEvento.CNPJ,
                                           item.resDFe.IE, data);
  FPDAZoNFe.Gravar(FNomeArq, item.XML, pasta + "/", true);
}

bool TDistribuicaoDFe::TratarResposta() {
  FPRetWS = ExtrairPrimeiraTagXML(InfoServicoNFe(stDistDFeInt).ElementosResposta, FPRetornoWS, false, true, true);
  VerificarRetornoVazio();

  FNomeArq.clear();
  FListaArqs.clear();
  // Read as received: the documents' own entities stay as they are in the saved files.
  FretDistDFeInt = std::make_unique<TRetDistDFeInt>("NFe");
  FretDistDFeInt->Leitor.Arquivo = FPRetWS;
  FretDistDFeInt->LerXml();
  const TdocZipCollection& documentos = FretDistDFeInt->docZip;
  for (int i = 0; i < documentos.Count(); ++i) {
    const TdocZipCollectionItem& item = *documentos.Items(i);
    // A document without text is neither listed nor saved, and the same goes for one whose name
    // comes out empty.
    if (item.XML.empty()) continue;
    FNomeArq = NomeDocumento(item);
    if (FNomeArq.empty()) continue;
    // Listed before SalvarDocumento applies the configuration, so FListaArqs also holds names of
    // documents that the switches keep off the disk.
    FListaArqs.push_back(FNomeArq);
    SalvarDocumento(item);
  }
  // Names are taken now because the next reading replaces the object they come from. Documents
  // that were skipped get an entry too, which keeps position i the same document in both readings.
  std::vector<std::string> nomes;
  for (int i = 0; i < documentos.Count(); ++i) nomes.push_back(NomeDocumento(*documentos.Items(i)));

  // What the caller sees is the answer read again with the entities decoded, each document named as saved.
  FretDistDFeInt = std::make_unique<TRetDistDFeInt>("NFe");
  FretDistDFeInt->Leitor.Arquivo = ConverterEntidadesXML(FPRetWS, true, true);
  FretDistDFeInt->LerXml();
  // The second bound protects nomes should the two readings give different counts. An empty XML
  // clears the name even when the key was valid, in line with the skip in the saving loop.
  for (int i = 0; i < FretDistDFeInt->docZip.Count() && i < static_cast<int>(nomes.size()); ++i)
    FretDistDFeInt->docZip.Items(i)->NomeArq = FretDistDFeInt->docZip.Items(i)->XML.empty() ? "" : nomes[i];
  // Set before the status is tested, so a refused request also carries the reason given in the
  // answer.
  FPMsg = FretDistDFeInt->xMotivo;
  return FretDistDFeInt->cStat == 137 || FretDistDFeInt->cStat == 138;
}

std::string TDistribuicaoDFe::GerarMsgLog() {
  const TRetDistDFeInt& r = *FretDistDFeInt;
  auto linha = [](const std::string& rotulo, const std::string& valor) { return rotulo + ": " + valor + " " + kCRLF; };
  return linha("Versão Layout", r.versao) + linha("Ambiente", TipoAmbienteParaStr(r.tpAmb)) +
         linha("Versão Aplicativo", r.verAplic) + linha("Status Código", std::to_string(r.cStat)) +
         linha("Status Descrição", r.xMotivo) +
         linha("Resposta", r.dhResp == 0 ? std::string() : FormatarDataHoraBR(r.dhResp)) +
         linha("Último NSU", r.ultNSU) + linha("Máximo NSU", r.maxNSU);
}

std::string TDistribuicaoDFe::GerarMsgErro(const std::exception& /*E*/) {
  return InfoServicoNFe(stDistDFeInt).TextoErro;
}

}  // namespace nfe
