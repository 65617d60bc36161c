/*
 * Sends a batch of notes for authorisation, asks for its result by receipt number and puts the
 * protocols received into the notes. TWebServices::Envia drives this: it clears both services,
 * sends through TNFeRecepcao and, unless the answer already brought the verdict, polls through
 * TNFeRetRecepcao. Protocols find their notes by access key. For a processed status the signed XML
 * and the protocol are joined into one document, which replaces the note's text and is saved as
 * the settings say. The answer readers are renewed by Clear, so it comes before each sending.
 */
#include "nfe/sefaz/nfe_autorizacao.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "dfe/compression.h"
#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/crypto/openssl_util.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

const std::string kCRLF = "\r\n";
// The authoriser refuses data messages above 500 KB.
constexpr size_t kTamanhoMaximoDados = 512000;

// Any model other than 65 counts as an NF-e.
std::string PrefixoModelo(int modelo) { return modelo == 65 ? "NFCe" : "NFe"; }

std::string Decimal2(double valor) {
  char texto[64];
  std::snprintf(texto, sizeof texto, "%.2f", valor);
  return texto;
}

// The batch's layout version: the first note's, else the configured one.
TfscVersaoDF VersaoDoLote(TNotasFiscais& notas, const TConfiguracoesNFe& conf) {
  // The first note speaks for the whole batch; the versions of the others are not looked at. A
  // version that DblParaVersaoDF does not know falls back to the configured one.
  if (notas.Count() == 0) return conf.Geral().VersaoDF;
  bool ok = false;
  const TfscVersaoDF versao = DblParaVersaoDF(ok, notas[0].NFe().infNFe.Versao());
  return ok ? versao : conf.Geral().VersaoDF;
}

// The endpoint of the batch's services: the first note's model and state (else the settings'), the configured
// environment and the batch version; the authorisation layouts where they apply.
void DefinirURLLote(TDAZoNFe& componente, TNotasFiscais& notas, TfscVersaoDF versaoDF, TLayOut layAutorizacao,
                    TLayOut layRecepcao, TLayOut& layout, std::string& versaoServico, std::string& url,
                    std::string& servico, std::string& soapAction) {
  const TConfiguracoesNFe& conf = componente.Configuracoes();
  int modelo = conf.Geral().ModeloDFCodigo();
  int cUF = conf.WebServices().UFCodigo();
  if (notas.Count() > 0) {
    const TNFe& primeira = notas[0].NFe();
    modelo = primeira.Ide.modelo;
    cUF = primeira.Ide.cUF;
    // Stops a note made for one environment from going to the endpoint of the other. Only the
    // first note is compared.
    if (primeira.Ide.tpAmb != conf.WebServices().Ambiente)
      throw EDAZoNFeException(
          "Ambiente do XML (tpAmb) é diferente do configurado no Componente "
          "(Configuracoes.WebServices.Ambiente)");
  }
  const TfscModeloDF modeloDF = modelo == 65 ? moNFCe : moNFe;
  layout = TDAZoNFe::EhAutorizacao(versaoDF, modeloDF, cUF) ? layAutorizacao : layRecepcao;
  std::string uf = CodigoUFParaUF(cUF);
  // In these two contingency forms a virtual authoriser answers in place of the state's own, so
  // its name replaces the state as the lookup key.
  if (conf.Geral().FormaEmissao == teSVCAN)
    uf = "SVC-AN";
  else if (conf.Geral().FormaEmissao == teSVCRS)
    uf = "SVC-RS";
  double versao = VersaoDFParaDbl(versaoDF);
  // Emptied first, so that the results of an earlier call do not stay behind.
  url.clear();
  servico.clear();
  soapAction.clear();
  componente.LerServicoDeParams(PrefixoModelo(modelo), uf, conf.WebServices().Ambiente, LayOutParaServico(layout),
                                versao, url, servico, soapAction);
  versaoServico = componente.FormatarVersao(versao);
}

TProtocoloNota ProtocoloDe(const TProcNFe& p, const std::string& xml) {
  TProtocoloNota prot;
  prot.tpAmb = p.tpAmb;
  prot.verAplic = p.verAplic;
  prot.chNFe = p.chNFe;
  prot.dhRecbto = p.dhRecbto;
  prot.nProt = p.nProt;
  prot.digVal = p.digVal;
  prot.cStat = p.cStat;
  prot.xMotivo = p.xMotivo;
  prot.cMsg = p.cMsg;
  prot.xMsg = p.xMsg;
  prot.XMLprot = xml;
  return prot;
}

// The same for one protocol of a polled batch, whose item names the key chDFe and carries its own
// XML.
TProtocoloNota ProtocoloDe(const TProtDFeCollectionItem& p) {
  TProtocoloNota prot;
  prot.tpAmb = p.tpAmb;
  prot.verAplic = p.verAplic;
  prot.chNFe = p.chDFe;
  prot.dhRecbto = p.dhRecbto;
  prot.nProt = p.nProt;
  prot.digVal = p.digVal;
  prot.cStat = p.cStat;
  prot.xMotivo = p.xMotivo;
  prot.cMsg = p.cMSg;
  prot.xMsg = p.xMsg;
  prot.XMLprot = p.XMLprotDFe;
  return prot;
}

}  // namespace

// A date of 0 means that none was received, and gives an empty text in the log.
std::string DataHoraLog(TDateTime valor) { return valor == 0 ? std::string() : FormatarDataHoraBR(valor); }

// ---- Protocols applied to notes ----

NotaFiscal* NotaPelaChave(TNotasFiscais& Notas, const std::string& AChave) {
  // Only the digits count, so a key with the "NFe" prefix of an Id finds its note too. The first
  // match wins; the pointer is to the collection's own note and null means no such note.
  const std::string chave = ApenasDigitos(AChave);
  for (int i = 0; i < Notas.Count(); ++i)
    if (Notas[i].NumID() == chave) return &Notas[i];
  return nullptr;
}

// Callers run this before PreencherProtocolo: on a mismatch it throws, and the note does not
// receive a protocol issued for other content. With the setting off, or no digest in the answer,
// nothing is compared.
void ConferirDigestValue(const TConfiguracoesNFe& Conf, const NotaFiscal& Nota, const std::string& digVal) {
  if (Conf.Geral().ValidarDigest && !digVal.empty() && digVal != Nota.NFe().signature.DigestValue)
    throw EDAZoNFeException("DigestValue do documento " + Nota.NumID() + " não confere.");
}

// Fills the note's fields in memory only. Its XML text is untouched, and Prot.XMLprot is not
// copied; joining the texts is the work of GerarProcNFe.
void PreencherProtocolo(NotaFiscal& Nota, const TProtocoloNota& Prot) {
  TProcNFe& p = Nota.NFe().procNFe;
  p.tpAmb = Prot.tpAmb;
  p.verAplic = Prot.verAplic;
  p.chNFe = Prot.chNFe;
  p.dhRecbto = Prot.dhRecbto;
  p.nProt = Prot.nProt;
  p.digVal = Prot.digVal;
  p.cStat = Prot.cStat;
  p.xMotivo = Prot.xMotivo;
  p.cMsg = Prot.cMsg;
  p.xMsg = Prot.xMsg;
}

bool GerarProcNFe(const TDFeWebService& Servico, NotaFiscal& Nota, const std::string& XMLprot,
                  const std::string& Versao) {
  TProcNFe proc;
  // The note goes inside another element, where an XML declaration is not allowed.
  proc.XML_NFe = RemoverDeclaracaoXML(Nota.XMLAssinado());
  proc.XML_prot = XMLprot;
  proc.Versao = Versao.empty() ? Servico.VersaoServico() : Versao;
  Servico.AjustarOpcoes(proc.Gerador.Opcoes);
  // A failed join must not replace the signed note with an empty text.
  if (!proc.GerarXML() || proc.Gerador.ArquivoFormatoXML.empty()) return false;
  Nota.SetXMLOriginal(proc.Gerador.ArquivoFormatoXML);
  return true;
}

// A note that came from a file still on disk is written back there first. If its calculated name
// is a different one, it is saved under that as well, so two files can result; if both names
// agree, one write is enough.
void GravarNotaAutorizada(TDAZoNFe& Componente, NotaFiscal& Nota) {
  std::string gravado;
  if (!Nota.NomeArq().empty() && std::filesystem::exists(Nota.NomeArq())) {
    Componente.Gravar(Nota.NomeArq(), Nota.XMLOriginal());
    gravado = Nota.NomeArq();
  }
  if (gravado != Nota.CalcularNomeArquivoCompleto()) Nota.GravarXML();
}

namespace {

// When the join fails nothing is saved and the note keeps its signed text. Both callers have
// filled in the protocol before this, so Processada() is asked of a note that already has its
// status.
void AutorizarNota(const TDFeWebService& Servico, TDAZoNFe& Componente, NotaFiscal& Nota, const std::string& XMLprot) {
  if (!GerarProcNFe(Servico, Nota, XMLprot)) return;
  const TConfiguracoesNFe& conf = Componente.Configuracoes();
  if (conf.Arquivos().Salvar && (!conf.Arquivos().SalvarApenasNFeProcessadas || Nota.Processada()))
    GravarNotaAutorizada(Componente, Nota);
}

}  // namespace

// ---- TNFeRecepcao ----

TNFeRecepcao::TNFeRecepcao(TDAZoNFe& AOwner, TNotasFiscais& ANotas) : TNFeWebService(AOwner), FNotasFiscais(ANotas) {
  // Creates both answer readers, so the methods below use them without a null test.
  Clear();
}

void TNFeRecepcao::Clear() {
  TNFeWebService::Clear();
  AplicarInfoServico(stNFeRecepcao);
  FPBodyElement = "nfeDadosMsg";
  FRecibo.clear();
  Fversao.clear();
  FTpAmb = FPConfiguracoes.WebServices().Ambiente;
  FverAplic.clear();
  FcStat = 0;
  FcUF = FPConfiguracoes.WebServices().UFCodigo();
  FxMotivo.clear();
  FdhRecbto = 0;
  FTMed = 0;
  FProtocolo.clear();
  // New readers rather than emptied ones, so no field of the previous answer can show through in
  // the next.
  FRetornoAssincrono = std::make_unique<TretEnvNFe>();
  FRetornoSincrono = std::make_unique<TRetConsSitNFe>();
}

// The version is settled before the base step because DefinirURL, DefinirServicoEAction and
// DefinirDadosMsg all read it. Versions below 4.00 keep the old header element, later ones have
// none, and a compressed batch travels under another body name.
void TNFeRecepcao::PrepararServico() {
  FVersaoDF = VersaoDoLote(FNotasFiscais, FPConfiguracoesNFe);
  TNFeWebService::PrepararServico();
  FPHeaderElement = FVersaoDF < ve400 ? FOldHeaderElement : std::string();
  FPBodyElement = Zipado ? "nfeDadosMsgZip" : "nfeDadosMsg";
}

// Also sets FPLayout and FPVersaoServico, which the service name and the message depend on.
void TNFeRecepcao::DefinirURL() {
  DefinirURLLote(FPDAZoNFe, FNotasFiscais, FVersaoDF, LayNfeAutorizacao, LayNfeRecepcao, FPLayout, FPVersaoServico,
                 FPURL, FPServico, FPSoapAction);
}

void TNFeRecepcao::DefinirServicoEAction() {
  ServicoEActionNFe(FPLayout, GetUrlWsdl(), FVersaoDF >= ve400, CasoBahia(), Zipado, FPServico, FPSoapAction);
}

// Builds the batch by joining texts. The signed notes are copied character by character, because
// writing them again from fields could change what their signatures cover.
void TNFeRecepcao::DefinirDadosMsg() {
  std::string indSinc;
  if (FPLayout == LayNfeAutorizacao || FPConfiguracoesNFe.Geral().ModeloDF() == moNFCe || FVersaoDF >= ve310)
    indSinc = std::string("<indSinc>") + (Sincrono ? "1" : "0") + "</indSinc>";

  std::string notas;
  for (int i = 0; i < FNotasFiscais.Count(); ++i) {
    const std::string& assinado = FNotasFiscais[i].XMLAssinado();
    const size_t inicio = assinado.find("<NFe");
    // Searching for the start tag skips a declaration or anything else before the note. A text
    // without an NFe element adds nothing to the batch.
    if (inicio == std::string::npos) continue;
    const size_t fim = assinado.find("</NFe>", inicio);
    // The cut ends just before the end tag, which is then put back; a text lacking it runs to its
    // end and gets one too.
    notas += assinado.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio) + "</NFe>";
  }

  FPDadosMsg = "<enviNFe " + AtributoNameSpaceNFe() + " versao=\"" + FPVersaoServico + "\"><idLote>" + FLote +
               "</idLote>" + indSinc + notas + "</enviNFe>";
  if (Zipado)
    FPDadosMsg = crypto::Base64Encode(CompactarGZip("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + FPDadosMsg));

  // The limit applies to what is sent, after compression and Base64: 600000 bytes that shrink to
  // 90000 become 120000 in Base64 and pass. The message shows whole units of 1024, so 614400 bytes
  // read as 600 Kbytes.
  if (FPDadosMsg.size() > kTamanhoMaximoDados)
    GerarException("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: " +
                   std::to_string(FPDadosMsg.size() / 1024) + " Kbytes");
  // A receipt of an earlier sending must not be taken for this one's if the answer brings none.
  FRecibo.clear();
}

void TNFeRecepcao::DefinirParametrosIntegrador() {
  TNFeWebService::DefinirParametrosIntegrador();
  IDAZoIntegrador* integrador = FPDAZoNFe.Integrador();
  if (!integrador) return;
  // These parameters describe the first note alone, even when the batch has more.
  if (FNotasFiscais.Count() > 0) {
    const TNFe& primeira = FNotasFiscais[0].NFe();
    DefinirParametro("versaoDados", Decimal2(primeira.infNFe.Versao()));
    DefinirParametro("NumeroNFCe", ApenasDigitos(primeira.infNFe.ID));
    DefinirParametro("DataHoraNFCeGerado", DataHoraCompacta(primeira.Ide.dEmi));
    DefinirParametro("ValorNFCe", Decimal2(primeira.Total.ICMSTot.vNF.ToDouble()));
  }
  integrador->SetNomeMetodo(InfoServicoNFe(stNFeRecepcao).MetodoIntegrador,
                            FPConfiguracoes.WebServices().Ambiente == taHomologacao);
}

// Model NFe before layout 3.10 is read as a receipt answer even when Sincrono is set.
// TratarResposta and GerarMsgLog both ask here, so the log prints from the reader that was filled.
bool TNFeRecepcao::LeituraSincrona() const {
  if (!Sincrono) return false;
  return !(FPConfiguracoesNFe.Geral().ModeloDF() == moNFe && FVersaoDF < ve310);
}

bool TNFeRecepcao::TratarResposta() {
  FPRetWS = ExtrairPrimeiraTagXML(InfoServicoNFe(stNFeRecepcao).ElementosResposta, FPRetornoWS, false, true, true);
  VerificarRetornoVazio();

  if (!LeituraSincrona()) {
    TretEnvNFe& r = *FRetornoAssincrono;
    r.Leitor.Arquivo = ConverterEntidadesXML(FPRetWS, true, true);
    r.LerXml();
    Fversao = r.versao;
    FTpAmb = r.tpAmb;
    FverAplic = r.verAplic;
    FcStat = r.cStat;
    FxMotivo = r.xMotivo;
    FcUF = r.cUF;
    FdhRecbto = r.infRec.dhRecbto;
    FTMed = r.infRec.tMed;
    FRecibo = r.infRec.nRec;
    FPMsg = FxMotivo;
    // Success here means a receipt and no verdict yet; Envia goes on to poll with it.
    return FcStat == 103;
  }

  // The synchronous answer is read by the reader of the status query, which expects its own root
  // name, so the root element is renamed first.
  std::string resposta = FPRetWS;
  if (LowerCase(resposta).find("retenvinfe") != std::string::npos)
    resposta = SubstituirTextoRapido(resposta, "retEnviNFe", "retConsSitNFe", true, true);
  else
    resposta = SubstituirTextoRapido(resposta, "retConsReciNFe", "retConsSitNFe", true, true);
  TRetConsSitNFe& r = *FRetornoSincrono;
  r.Leitor.Arquivo = ConverterEntidadesXML(resposta, true, true);
  r.LerXml();
  Fversao = r.versao;
  FTpAmb = r.tpAmb;
  FverAplic = r.verAplic;
  FcUF = r.cUF;
  FRecibo = r.nRec;
  // The note's own status goes before the batch's: with 104 for the batch and 100 in the protocol,
  // FcStat becomes 100. Without a protocol the batch's status and reason remain.
  FcStat = r.protNFe.cStat > 0 ? r.protNFe.cStat : r.cStat;
  FxMotivo = !r.protNFe.xMotivo.empty() ? r.protNFe.xMotivo : r.xMotivo;
  FPMsg = FxMotivo;
  FPArqResp = Recibo().empty() ? "pro-lot" : "pro-rec";

  // Another note's protocol (another session's answer) tells nothing of this one: its verdict stays unknown.
  if (!r.protNFe.chNFe.empty() && !NotaPelaChave(FNotasFiscais, r.protNFe.chNFe)) {
    FcStat = 0;
    FxMotivo = "A resposta da SEFAZ é da NF-e de chave " + r.protNFe.chNFe + ", não da enviada.";
    FPMsg = FxMotivo;
    return false;
  }
  // Both levels must agree: the batch has status 104 and the protocol a status that
  // CstatProcessado accepts. Otherwise the note gets no protocol, and FPMsg already holds the
  // reason for the caller.
  if (!(r.cStat == 104 && TDAZoNFe::CstatProcessado(r.protNFe.cStat))) return false;

  FProtocolo = r.protNFe.nProt;
  if (NotaFiscal* nota = NotaPelaChave(FNotasFiscais, r.protNFe.chNFe)) {
    ConferirDigestValue(FPConfiguracoesNFe, *nota, r.protNFe.digVal);
    TProtocoloNota prot = ProtocoloDe(r.protNFe, r.XMLprotNFe);
    // The environment and application version come from the head of the answer, replacing those
    // copied from the protocol.
    prot.tpAmb = r.tpAmb;
    prot.verAplic = r.verAplic;
    PreencherProtocolo(*nota, prot);
    AutorizarNota(*this, FPDAZoNFe, *nota, r.XMLprotNFe);
  }
  return true;
}

std::string TNFeRecepcao::GerarMsgLog() {
  const std::string cabecalho = "Versão Layout: " + Fversao + " " + kCRLF + "Ambiente: " + TipoAmbienteParaStr(FTpAmb) +
                                " " + kCRLF + "Versão Aplicativo: " + FverAplic + " " + kCRLF;
  if (!LeituraSincrona()) {
    const TretEnvNFe& r = *FRetornoAssincrono;
    return cabecalho + "Status Código: " + std::to_string(r.cStat) + " " + kCRLF + "Status Descrição: " + r.xMotivo +
           " " + kCRLF + "UF: " + CodigoUFParaUF(r.cUF) + " " + kCRLF + "Recibo: " + r.infRec.nRec + " " + kCRLF +
           "Recebimento: " + DataHoraLog(r.infRec.dhRecbto) + " " + kCRLF +
           "Tempo Médio: " + std::to_string(r.infRec.tMed) + " " + kCRLF;
  }
  // Status and reason are the protocol's here, so an answer without a protocol logs the status 0,
  // while FcStat holds the batch's.
  const TRetConsSitNFe& r = *FRetornoSincrono;
  return cabecalho + "Status Código: " + std::to_string(r.protNFe.cStat) + " " + kCRLF +
         "Status Descrição: " + r.protNFe.xMotivo + " " + kCRLF + "UF: " + CodigoUFParaUF(r.cUF) + " " + kCRLF +
         "dhRecbto: " + DataHoraLog(r.dhRecbto) + " " + kCRLF + "chNFe: " + r.chNfe + " " + kCRLF;
}

// The receipt names the files only in synchronous mode and once there is one; otherwise the batch
// number does.
std::string TNFeRecepcao::GerarPrefixoArquivo() {
  if (Sincrono && !Recibo().empty()) return Recibo();
  return FLote;
}

// ---- TNFeConsultaRecibo ----

TNFeConsultaRecibo::TNFeConsultaRecibo(TDAZoNFe& AOwner, TNotasFiscais& ANotas, TStatusDAZoNFe AStatus)
    : TNFeWebService(AOwner), FNotasFiscais(ANotas) {
  // Kept for Clear, which the derived constructors call next. Until then FNFeRetorno is null.
  FPStatus = AStatus;
}

void TNFeConsultaRecibo::Clear() {
  // Held across the base Clear, so the service information set afterwards is that of the derived
  // class, polling or receipt query.
  const TStatusDAZoNFe status = FPStatus;
  TNFeWebService::Clear();
  AplicarInfoServico(status);
  Fversao.clear();
  FTpAmb = FPConfiguracoes.WebServices().Ambiente;
  FverAplic.clear();
  FcStat = 0;
  FcUF = FPConfiguracoes.WebServices().UFCodigo();
  FxMotivo.clear();
  FcMsg = 0;
  FxMsg.clear();
  FNFeRetorno = std::make_unique<TRetConsReciDFe>("NFe");
}

void TNFeConsultaRecibo::PrepararServico() {
  FVersaoDF = VersaoDoLote(FNotasFiscais, FPConfiguracoesNFe);
  TNFeWebService::PrepararServico();
  FPHeaderElement = FVersaoDF < ve400 ? FOldHeaderElement : std::string();
}

void TNFeConsultaRecibo::DefinirURL() {
  DefinirURLLote(FPDAZoNFe, FNotasFiscais, FVersaoDF, LayNfeRetAutorizacao, LayNfeRetRecepcao, FPLayout,
                 FPVersaoServico, FPURL, FPServico, FPSoapAction);
}

// The query is not compressed, hence the fixed false, unlike the sending.
void TNFeConsultaRecibo::DefinirServicoEAction() {
  ServicoEActionNFe(FPLayout, GetUrlWsdl(), FVersaoDF >= ve400, CasoBahia(), false, FPServico, FPSoapAction);
}

// FPVersaoServico comes from DefinirURL, which therefore has to run first. The query carries the
// environment and the receipt number, not the notes.
void TNFeConsultaRecibo::DefinirDadosMsg() {
  TConsReciDFe consulta(FPVersaoServico, AtributoNameSpaceNFe(), "NFe");
  consulta.tpAmb = FPConfiguracoes.WebServices().Ambiente;
  consulta.nRec = Recibo();
  AjustarOpcoes(consulta.Gerador.Opcoes);
  consulta.GerarXML();
  FPDadosMsg = consulta.Gerador.ArquivoFormatoXML;
}

void TNFeConsultaRecibo::DefinirParametrosIntegrador() {
  TNFeWebService::DefinirParametrosIntegrador();
  DefinirIntegradorPadrao(FPStatus);
}

bool TNFeConsultaRecibo::TratarResposta() {
  const std::string resposta = ExtrairResposta(FPStatus);
  TRetConsReciDFe& r = *FNFeRetorno;
  r.Leitor.Arquivo = resposta;
  r.LerXML();
  Fversao = r.versao;
  FTpAmb = r.tpAmb;
  FverAplic = r.verAplic;
  FcStat = r.cStat;
  FcUF = r.cUF;
  FxMotivo = r.xMotivo;
  FcMsg = r.cMsg;
  FxMsg = r.xMsg;
  FPMsg = FxMotivo;
  // The expected status is the derived service's. For the polling, true leads to another query,
  // not to a finished batch.
  return FcStat == CodigoSucesso();
}

// TNFeRecibo keeps the first seven of these nine lines by counting line ends, so a line added or
// moved here changes its log as well.
std::string TNFeConsultaRecibo::GerarMsgLog() {
  const TRetConsReciDFe& r = *FNFeRetorno;
  return "Versão Layout: " + r.versao + " " + kCRLF + "Ambiente: " + TipoAmbienteParaStr(r.tpAmb) + " " + kCRLF +
         "Versão Aplicativo: " + r.verAplic + " " + kCRLF + "Recibo: " + r.nRec + " " + kCRLF +
         "Status Código: " + std::to_string(r.cStat) + " " + kCRLF + "Status Descrição: " + r.xMotivo + " " + kCRLF +
         "UF: " + CodigoUFParaUF(r.cUF) + " " + kCRLF + "cMsg: " + std::to_string(r.cMsg) + " " + kCRLF +
         "xMsg: " + r.xMsg + " " + kCRLF;
}

// ---- TNFeRetRecepcao ----

TNFeRetRecepcao::TNFeRetRecepcao(TDAZoNFe& AOwner, TNotasFiscais& ANotas)
    : TNFeConsultaRecibo(AOwner, ANotas, stNFeRetRecepcao) {
  Clear();
}

void TNFeRetRecepcao::Clear() {
  // The protocols of the previous answer leave the notes they were given to.
  if (FNFeRetorno) {
    // Runs before the base Clear, which replaces the reader holding the list of keys. In the
    // constructor's call there is no reader yet. The notes' XML texts are not taken back.
    for (int i = 0; i < FNFeRetorno->ProtDFe.Count(); ++i) {
      NotaFiscal* nota = NotaPelaChave(FNotasFiscais, FNFeRetorno->ProtDFe.Items(i)->chDFe);
      if (!nota) continue;
      TProcNFe& p = nota->NFe().procNFe;
      p.verAplic.clear();
      p.chNFe.clear();
      p.dhRecbto = 0;
      p.nProt.clear();
      p.digVal.clear();
      p.cStat = 0;
      p.xMotivo.clear();
      p.cMsg = 0;
      p.xMsg.clear();
    }
  }
  TNFeConsultaRecibo::Clear();
  FProtocolo.clear();
  FChaveNFe.clear();
}

// Puts back the connection type and the header element for the next service. The status is left
// alone because Executar holds it over the whole polling.
void TNFeRetRecepcao::EncerrarServico() {
  FPDAZoNFe.SSL().SSLType = FOldSSLType;
  FPHeaderElement = FOldHeaderElement;
}

bool TNFeRetRecepcao::Executar() {
  FPDAZoNFe.SetStatus(stNFeRetRecepcao);
  // Returns the component to idle on each way out, an exception from a query included.
  struct TVoltarParado {
    TDAZoNFe& componente;
    ~TVoltarParado() { componente.SetStatus(stIdle); }
  } parado{FPDAZoNFe};

  const TWebServicesConf& ws = FPConfiguracoes.WebServices();
  Sleep(static_cast<int>(ws.AguardarConsultaRet));
  // An interval configured below 1000 counts as 1000, so a small or zero setting cannot flood the
  // service.
  const int intervalo = static_cast<int>(std::max<unsigned>(ws.IntervaloTentativas(), 1000));
  int feitas = 0;
  // The qualified call runs one query through the base class; unqualified, it would call this
  // method again without end. True means the batch is still being processed.
  bool processando = TNFeWebService::Executar();
  // Tentativas counts the repetitions after the first query: a setting of 5 allows up to six
  // queries.
  while (processando && feitas < ws.Tentativas()) {
    ++feitas;
    Sleep(intervalo);
    processando = TNFeWebService::Executar();
  }
  // Any other status, still in processing after the last attempt included, returns false with no
  // protocol applied.
  if (FcStat != 104) return false;
  return AplicarProtocolos();
}

bool TNFeRetRecepcao::AplicarProtocolos() {
  TProtDFeCollection& protocolos = FNFeRetorno->ProtDFe;
  if (protocolos.Count() > 0) {
    FPMsg = protocolos.Items(0)->xMotivo;
    FxMotivo = FPMsg;
  }
  for (int i = 0; i < protocolos.Count(); ++i) {
    const TProtDFeCollectionItem& p = *protocolos.Items(i);
    NotaFiscal* nota = NotaPelaChave(FNotasFiscais, p.chDFe);
    if (!nota) continue;
    // A mismatch throws in the middle of the list: the notes before this one keep the protocols
    // they were given, those after it get none.
    ConferirDigestValue(FPConfiguracoesNFe, *nota, p.digVal);
    // A rejected note gets its protocol too, so that its status and reason can be read from it;
    // only processed ones are joined and saved.
    PreencherProtocolo(*nota, ProtocoloDe(p));
    if (TDAZoNFe::CstatProcessado(p.cStat)) AutorizarNota(*this, FPDAZoNFe, *nota, p.XMLprotDFe);
  }

  // One confirmed note is enough for true, so Envia does not complain of the rest. They are listed
  // in FPMsg, note 12 with status 204 as "12->204-" and its message.
  bool algumaConfirmada = false;
  std::string naoConfirmadas;
  for (int i = 0; i < FNotasFiscais.Count(); ++i) {
    NotaFiscal& nota = FNotasFiscais[i];
    if (nota.Confirmada()) {
      algumaConfirmada = true;
    } else {
      naoConfirmadas += std::to_string(nota.NFe().Ide.nNF) + "->" + std::to_string(nota.cStat()) + "-" + nota.Msg() +
                        kCRLF;
    }
  }
  if (!naoConfirmadas.empty()) FPMsg = "Nota(s) não confirmadas:" + kCRLF + naoConfirmadas;

  if (protocolos.Count() > 0) {
    FChaveNFe = protocolos.Items(0)->chDFe;
    FProtocolo = protocolos.Items(0)->nProt;
    // From here cStat() is no longer the batch's 104 but the status of the first protocol; in a
    // batch of several the others are read from their notes.
    FcStat = protocolos.Items(0)->cStat;
  }
  return algumaConfirmada;
}

// ---- TNFeRecibo ----

TNFeRecibo::TNFeRecibo(TDAZoNFe& AOwner, TNotasFiscais& ANotas) : TNFeConsultaRecibo(AOwner, ANotas, stNFeRecibo) {
  Clear();
}

std::string TNFeRecibo::GerarMsgLog() {
  const std::string completo = TNFeConsultaRecibo::GerarMsgLog();
  // The first seven lines of the polling's.
  size_t pos = 0;
  // Each turn moves pos past one more line end. A text with fewer than seven runs out of them and
  // is returned whole.
  for (int linha = 0; linha < 7 && pos != std::string::npos; ++linha) {
    pos = completo.find(kCRLF, pos);
    if (pos != std::string::npos) pos += kCRLF.size();
  }
  return pos == std::string::npos ? completo : completo.substr(0, pos);
}

// ---- TWebServices: authorisation then polling ----

bool TWebServices::Envia(int64_t ALote, bool ASincrono, bool AZipado) {
  return Envia(std::to_string(ALote), ASincrono, AZipado);
}

bool TWebServices::Envia(const std::string& ALote, bool ASincrono, bool AZipado) {
  // Clearing comes before the batch number and modes are set. Clearing FRetorno also takes the
  // protocols of the last polling out of their notes.
  FEnviar->Clear();
  FRetorno->Clear();

  FEnviar->SetLote(ALote);
  FEnviar->Sincrono = ASincrono;
  FEnviar->Zipado = AZipado;
  if (!FEnviar->Executar()) FDAZoNFe.GerarException(FEnviar->Msg());

  // A synchronous answer normally brings the verdict, and the work ends here. An old layout read
  // as a receipt answer gives 103 and a receipt even in this mode, and is polled like an
  // asynchronous one.
  if (ASincrono && (FEnviar->Recibo().empty() || FEnviar->cStat() != 103)) return true;

  // Set after the Clear above and before Executar, since the query message is built from it.
  FRetorno->SetRecibo(FEnviar->Recibo());
  if (!FRetorno->Executar()) FDAZoNFe.GerarException(FRetorno->Msg());
  return true;
}

}  // namespace nfe
