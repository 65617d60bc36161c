/*
 * Implements three SEFAZ services: the query of a note by its key, the voiding of a number range
 * and the query of the taxpayer register. Each one chooses an endpoint and action, builds its
 * request and reads the answer into its own fields, through hooks it overrides from
 * TNFeWebService. The endpoint step comes before the message step, because it also settles values
 * the message uses, such as the environment or the state. The note query goes further and updates
 * the loaded note and the stored files, while voiding stores the request together with its answer.
 */
#include "nfe/sefaz/nfe_consulta.h"

#include <filesystem>

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "nfe/sefaz/nfe_autorizacao.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

const std::string kCRLF = "\r\n";
const std::string kDeclaracaoUTF8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// One log line, for example "UF: SP " followed by the line break; the space after the value is
// part of the format.
std::string Linha(const std::string& rotulo, const std::string& valor) { return rotulo + ": " + valor + " " + kCRLF; }

}  // namespace

// ---- TNFeConsulta ----

TNFeConsulta::TNFeConsulta(TDAZoNFe& AOwner, TNotasFiscais& ANotas) : TNFeWebService(AOwner), FNotasFiscais(ANotas) {
  Clear();
}

// The key is not reset, so a query can be cleared and run again for the same note. The result
// objects are replaced by new ones, which means a reference to an earlier one is invalid
// afterwards.
void TNFeConsulta::Clear() {
  TNFeWebService::Clear();
  AplicarInfoServico(stNFeConsulta);
  FProtocolo.clear();
  FDhRecbto = 0;
  FXMotivo.clear();
  Fversao.clear();
  FTpAmb = FPConfiguracoes.WebServices().Ambiente;
  FverAplic.clear();
  FcStat = 0;
  FcUF = FPConfiguracoes.WebServices().UFCodigo();
  FRetNFeDFe.clear();
  FprotNFe = std::make_unique<TProcNFe>();
  FretCancNFe = std::make_unique<TRetCancNFe>();
  FprocEventoNFe = std::make_unique<TRetEventoNFeCollection>();
}

// Punctuation and other non-digits are dropped before the check and the storing. An invalid key
// throws before the assignment, so the previous key stays in place.
void TNFeConsulta::SetNFeChave(const std::string& AValue) {
  if (AValue == FNFeChave) return;
  const std::string digitos = ApenasDigitos(AValue);
  if (!ChaveAcessoValida(digitos)) throw EDAZoNFeException("Chave \"" + AValue + "\" inválida.");
  FNFeChave = digitos;
}

void TNFeConsulta::DefinirURL() {
  const TConfiguracoesNFe& conf = FPConfiguracoesNFe;
  const TfscModeloDF modelo = ModeloPelaChave(FNFeChave);
  // The first two digits of an access key are the state code, so a key starting with 35 is asked
  // at the service for state 35, whatever state is configured. Without a key the configured state
  // applies.
  FcUF = FNFeChave.size() >= 2 ? std::stoi(FNFeChave.substr(0, 2)) : conf.WebServices().UFCodigo();
  // With notes loaded, the environment of the first one wins over the configured one.
  FTpAmb = FNotasFiscais.Count() > 0 ? FNotasFiscais[0].NFe().Ide.tpAmb : conf.WebServices().Ambiente;
  LerEndpoint(modelo == moNFCe ? "NFCe" : "NFe", UFDeBusca(CodigoUFParaUF(FcUF)), FTpAmb, conf.Geral().VersaoDF);
}

void TNFeConsulta::DefinirServicoEAction() {
  ServicoEActionNFe(FPLayout, GetUrlWsdl(), FPConfiguracoesNFe.Geral().VersaoDF >= ve400, CasoBahia(), false,
                    FPServico, FPSoapAction);
}

void TNFeConsulta::DefinirDadosMsg() {
  TConsSitNFe consulta;
  // DefinirURL has set this value, so the message names the same environment as the endpoint it
  // goes to.
  consulta.tpAmb = FTpAmb;
  consulta.chNFe = FNFeChave;
  consulta.Versao = FPVersaoServico;
  AjustarOpcoes(consulta.Gerador.Opcoes);
  consulta.GerarXML();
  FPDadosMsg = consulta.Gerador.ArquivoFormatoXML;
}

void TNFeConsulta::DefinirParametrosIntegrador() {
  TNFeWebService::DefinirParametrosIntegrador();
  DefinirIntegradorPadrao(stNFeConsulta);
}

// Sends the state taken from the key, which can differ from the configured one.
std::string TNFeConsulta::GerarUFSoap() { return "<cUF>" + std::to_string(FcUF) + "</cUF>"; }

// Protocol, date and message are settled by precedence: a cancellation event overrides a
// retCancNFe, and the authorisation protocol counts only when neither was found. The fields are
// filled even when the result is false, but notes and files are touched only for a processed or
// cancelled status.
bool TNFeConsulta::TratarResposta() {
  TRetConsSitNFe r;
  r.Leitor.Arquivo = ExtrairResposta(stNFeConsulta);
  r.LerXml();

  Fversao = r.versao;
  FTpAmb = r.tpAmb;
  FverAplic = r.verAplic;
  FcStat = r.cStat;
  FXMotivo = r.xMotivo;
  FcUF = r.cUF;
  FPMsg = FXMotivo;
  bool cancelada = false;

  // A status above 0 shows that the answer really contained a retCancNFe element.
  if (r.retCancNFe.cStat > 0) {
    *FretCancNFe = r.retCancNFe;
    cancelada = true;
    FProtocolo = r.retCancNFe.nProt;
    FDhRecbto = r.retCancNFe.dhRecbto;
    FPMsg = r.xMotivo;
  }
  FprotNFe->Assign(r.protNFe);

  if (r.procEventoNFe.Count() > 0) {
    FprocEventoNFe->Assign(r.procEventoNFe);
    for (int i = 0; i < r.procEventoNFe.Count(); ++i) {
      const TRetInfEventoCollection& itens = r.procEventoNFe.Items(i)->RetEventoNFe.retEvento;
      for (int j = 0; j < itens.Count(); ++j) {
        const TRetInfEvento& item = itens.Items(j)->RetInfEvento;
        // Other event types leave the reported protocol alone. The loops do not stop at a match,
        // so with several cancellation events the last one in the answer is reported.
        if (item.tpEvento != teCancelamento && item.tpEvento != teCancSubst) continue;
        cancelada = true;
        FProtocolo = item.nProt;
        FDhRecbto = item.dhRegEvento;
        FPMsg = item.xMotivo;
      }
    }
  }
  if (!cancelada && !r.protNFe.nProt.empty()) {
    FProtocolo = r.protNFe.nProt;
    FDhRecbto = r.protNFe.dhRecbto;
    FPMsg = r.protNFe.xMotivo;
  }

  const bool conhecida = TDAZoNFe::CstatProcessado(FcStat) || TDAZoNFe::CstatCancelada(FcStat);
  if (!conhecida) return false;

  const TConfiguracoesNFe& conf = FPConfiguracoesNFe;
  // The events are cut from the raw answer, from the first procEventoNFe up to the closing tag of
  // the answer, which keeps their signed text as received. Without that closing tag the rest of
  // the text is taken.
  const size_t inicioEventos = FPRetWS.find("<procEventoNFe");
  std::string eventos;
  if (inicioEventos != std::string::npos) {
    const size_t fimEventos = FPRetWS.find("</retConsSitNFe", inicioEventos);
    eventos = FPRetWS.substr(inicioEventos, fimEventos == std::string::npos ? std::string::npos
                                                                           : fimEventos - inicioEventos);
  }

  if (FNotasFiscais.Count() > 0) {
    NotaFiscal* nota = NotaPelaChave(FNotasFiscais, FNFeChave);
    // Notes are loaded but none has this key: the query itself still succeeded, yet nothing is
    // updated or saved, events included.
    if (!nota) return true;
    bool atualizar = FPRetWS.find("<protNFe") != std::string::npos;
    // With AtualizarXMLCancelado off, a cancelled status withdraws the update. The next line
    // grants it again when the enclosed protNFe has a processed status, and the note then receives
    // that authorisation protocol.
    if (TDAZoNFe::CstatCancelada(FcStat) && !conf.Geral().AtualizarXMLCancelado) atualizar = false;
    if (!atualizar && TDAZoNFe::CstatProcessado(r.protNFe.cStat)) atualizar = true;

    // Base64 is case-sensitive: the digests are compared exactly.
    const std::string& digest = nota->NFe().signature.DigestValue;
    // Throws on a difference only when the settings ask for the check; the test after it covers
    // the other case by leaving quietly. A note without a digest, one not yet signed, skips both.
    if (!digest.empty()) ConferirDigestValue(conf, *nota, r.protNFe.digVal);
    // SEFAZ's protocol belongs to the content it authorised: a note of other content is left as it is.
    if (!digest.empty() && !r.protNFe.digVal.empty() && r.protNFe.digVal != digest) return true;
    TProcNFe& prot = nota->NFe().procNFe;
    // Set before the update decision, so the note shows the status of the answer even when its XML
    // stays as it is.
    prot.cStat = FcStat;

    if (atualizar) {
      if (TDAZoNFe::CstatCancelada(FcStat) && conf.Geral().AtualizarXMLCancelado) {
        // For a cancelled note the status and reason come from the answer itself, and the date and
        // number from the protocol chosen above, normally that of the cancellation. Digest and
        // version still come from protNFe. The XML is then generated anew, not joined with the
        // protocol element.
        prot.tpAmb = r.tpAmb;
        prot.verAplic = r.verAplic;
        prot.chNFe = r.chNfe;
        prot.dhRecbto = FDhRecbto;
        prot.nProt = FProtocolo;
        prot.digVal = r.protNFe.digVal;
        prot.cStat = r.cStat;
        prot.xMotivo = r.xMotivo;
        prot.Versao = r.protNFe.Versao;
        nota->GerarXML();
      } else {
        prot.tpAmb = r.protNFe.tpAmb;
        prot.verAplic = r.protNFe.verAplic;
        prot.chNFe = r.protNFe.chNFe;
        prot.dhRecbto = r.protNFe.dhRecbto;
        prot.nProt = r.protNFe.nProt;
        prot.digVal = r.protNFe.digVal;
        prot.cStat = r.protNFe.cStat;
        prot.xMotivo = r.protNFe.xMotivo;
        prot.Versao = r.protNFe.Versao;
        prot.cMsg = r.protNFe.cMsg;
        prot.xMsg = r.protNFe.xMsg;
        // The protocol is joined from its original text, with single quotes turned into double
        // ones, and not rebuilt from the fields copied above.
        GerarProcNFe(*this, *nota, SubstituirTexto(r.XMLprotNFe, "'", "\""), r.protNFe.Versao);
      }
    }

    FRetNFeDFe.clear();
    if (!eventos.empty()) {
      // Must follow the update above, because it takes the content of nfeProc from the note's
      // current XML, and that is where a newly joined protocol is found.
      FRetNFeDFe = kDeclaracaoUTF8 + "<NFeDFe><procNFe versao=\"" + Fversao + "\">" +
                   ConteudoTagXML(nota->XMLOriginal(), "nfeProc") + "</procNFe><procEventoNFe versao=\"" + Fversao +
                   "\">" + eventos + "</procEventoNFe></NFeDFe>";
    }

    if (conf.Arquivos().Salvar && atualizar) {
      const TNFe& n = nota->NFe();
      // Filed by emission date when EmissaoPathNFe is set, otherwise by today's date. This folder
      // is for the combined file; GravarNotaAutorizada is not given it.
      const std::string pasta =
          FPConfiguracoesNFe.Arquivos().GetPathNFe(conf.Arquivos().EmissaoPathNFe ? n.Ide.dEmi : Now(),
                                                   n.Emit.CNPJCPF, n.Emit.IE, n.Ide.modelo);
      if (!FRetNFeDFe.empty()) FPDAZoNFe.Gravar(FNFeChave + "-NFeDFe.xml", FRetNFeDFe, pasta, true);
      GravarNotaAutorizada(FPDAZoNFe, *nota);
      if (ExtrairEventos) GravarEventosExtraidos(eventos);
    }
  } else if (ExtrairEventos && conf.Arquivos().Salvar && !eventos.empty()) {
    // With no notes loaded there is nothing to update, so the events are the only thing that can
    // be stored.
    GravarEventosExtraidos(eventos);
  }
  return true;
}

// Takes one procEventoNFe element after another off the front of the text and writes each to its
// own file. The loop ends when no further opening tag is found or an element is not closed; files
// written before that remain.
void TNFeConsulta::GravarEventosExtraidos(const std::string& AEventos) {
  std::string resto = AEventos;
  for (;;) {
    const size_t inicio = resto.find("<procEventoNFe");
    if (inicio == std::string::npos) return;
    const std::string fimTag = "</procEventoNFe>";
    const size_t fim = resto.find(fimTag, inicio);
    if (fim == std::string::npos) return;
    const std::string evento = resto.substr(inicio, fim + fimTag.size() - inicio);
    resto = resto.substr(fim + fimTag.size());

    // The event keeps its own layout version (1.00); the answer's (4.00) would make the stored file invalid.
    std::string versao = Fversao;
    const size_t fimAbertura = evento.find('>');
    const size_t atributo = evento.find("versao=\"");
    // The attribute must stand before the first ">", inside the opening tag, or the version of a
    // nested element would be taken for it. The 8 added below is the length of the attribute name
    // with its equals sign and opening quote, so versao="1.00" yields 1.00.
    if (atributo != std::string::npos && atributo < fimAbertura) {
      const size_t inicioValor = atributo + 8;
      versao = evento.substr(inicioValor, evento.find('"', inicioValor) - inicioValor);
    }
    const std::string xml = "<procEventoNFe versao=\"" + versao + "\" " + AtributoNameSpaceNFe() + ">" +
                            ConteudoTagXML(evento, "procEventoNFe") + "</procEventoNFe>";
    // An identifier from outside becomes a file name only when it is the 52 digits of type, key and sequence.
    std::string nome;
    const size_t id = xml.find("Id=\"ID");
    if (id != std::string::npos) {
      // The 6 skips the searched text up to and including the letters ID. The 52 digits are 6 for
      // the event type, 44 for the access key and 2 for the sequence; a shorter or mixed text is
      // refused.
      const std::string candidato = xml.substr(id + 6, 52);
      if (candidato.size() == 52 && ApenasDigitos(candidato) == candidato) nome = candidato;
    }
    // The event is still stored without a usable identifier, under the current date and time.
    if (nome.empty()) nome = DataHoraCompacta(Now());

    bool ok = false;
    const TfscTpEvento tipo = StrParaTpEventoNFe(ok, ConteudoTagXML(xml, "tpEvento"));
    // An unknown event type is filed as teNaoMapeado. The slash is added because GetPathEvento
    // returns its folder without one.
    const std::string pasta =
        FPConfiguracoesNFe.Arquivos().GetPathEvento(ok ? tipo : teNaoMapeado, ConteudoTagXML(xml, "CNPJ")) + "/";
    FPDAZoNFe.Gravar(nome + "-procEventoNFe.xml", xml, pasta, true);
  }
}

std::string TNFeConsulta::GerarMsgLog() {
  return Linha("Versão Layout", Fversao) + Linha("Identificador", FNFeChave) +
         Linha("Ambiente", TipoAmbienteParaStr(FTpAmb)) + Linha("Versão Aplicativo", FverAplic) +
         Linha("Status Código", std::to_string(FcStat)) + Linha("Status Descrição", FXMotivo) +
         Linha("UF", CodigoUFParaUF(FcUF)) + Linha("Chave Acesso", FNFeChave) +
         Linha("Recebimento", DataHoraLog(FDhRecbto)) + Linha("Protocolo", FProtocolo) +
         Linha("Digest Value", FprotNFe->digVal);
}

// ---- TNFeInutilizacao ----

TNFeInutilizacao::TNFeInutilizacao(TDAZoNFe& AOwner) : TNFeWebService(AOwner) { Clear(); }

// Only results are reset. Range, year, series, issuer and justification are inputs and survive, so
// they may be set before a run that clears first.
void TNFeInutilizacao::Clear() {
  TNFeWebService::Clear();
  AplicarInfoServico(stNFeInutilizacao);
  FProtocolo.clear();
  Fversao.clear();
  FTpAmb = FPConfiguracoes.WebServices().Ambiente;
  FverAplic.clear();
  FcStat = 0;
  FxMotivo.clear();
  FcUF = FPConfiguracoes.WebServices().UFCodigo();
  FdhRecbto = 0;
  FXML_ProcInutNFe.clear();
}

// Length is counted in characters after trimming, not in bytes: a text of 14 letters, two of them
// accented, takes 16 bytes in UTF-8 and is still too short.
void TNFeInutilizacao::SetJustificativa(const std::string& AValue) {
  const std::string texto = Trim(AValue);
  if (texto.empty())
    GerarException("Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica");
  else if (Utf8Length(texto) < 15)
    GerarException(
        "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no minimo 15 caracteres");
  FJustificativa = texto;
}

std::string TNFeInutilizacao::ApenasDigitosID() const { return ApenasDigitos(ID); }

void TNFeInutilizacao::DefinirURL() {
  // Checked before the endpoint lookup, which would otherwise treat every number except 65 as an
  // NF-e.
  if (Modelo != 55 && Modelo != 65) throw EDAZoNFeException("Modelo Inválido: " + std::to_string(Modelo));
  const TConfiguracoesNFe& conf = FPConfiguracoesNFe;
  LerEndpoint(Modelo == 65 ? "NFCe" : "NFe", conf.WebServices().UF(), conf.WebServices().Ambiente,
              conf.Geral().VersaoDF);
}

void TNFeInutilizacao::DefinirServicoEAction() {
  const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
  // State 29 is Bahia. The model tested is the one being voided, not the configured one, and all
  // four conditions must hold for the special case.
  const bool bahia = FPConfiguracoesNFe.WebServices().UFCodigo() == 29 && Modelo == 55 && geral.VersaoDF == ve310 &&
                     geral.FormaEmissao == teNormal;
  ServicoEActionNFe(FPLayout, GetUrlWsdl(), geral.VersaoDF >= ve400, bahia, false, FPServico, FPSoapAction);
}

void TNFeInutilizacao::DefinirDadosMsg() {
  TinutNFe inut;
  AjustarOpcoes(inut.Gerador.Opcoes);
  inut.tpAmb = FPConfiguracoes.WebServices().Ambiente;
  inut.cUF = FPConfiguracoes.WebServices().UFCodigo();
  inut.ano = Ano;
  inut.CNPJ = CNPJ;
  inut.modelo = Modelo;
  inut.serie = Serie;
  inut.nNFIni = NumeroInicial;
  inut.nNFFin = NumeroFinal;
  inut.xJust = FJustificativa;
  inut.Versao = FPVersaoServico;
  inut.GerarXML();
  // The conversion to UTF-8 comes before signing, since changing the signed content afterwards
  // would invalidate its digest. The signed text is then found in FPDadosMsg.
  AssinarXML(ConverterXMLParaUTF8(inut.Gerador.ArquivoFormatoXML), "inutNFe", "infInut",
             "Falha ao assinar Inutilização Nota Fiscal Eletrônica ");
  // The message goes inside the envelope, where no declaration may stand.
  FPDadosMsg = RemoverDeclaracaoXML(FPDadosMsg);
  ID = inut.ID;
}

void TNFeInutilizacao::DefinirParametrosIntegrador() {
  TNFeWebService::DefinirParametrosIntegrador();
  DefinirIntegradorPadrao(stNFeInutilizacao);
}

bool TNFeInutilizacao::TratarResposta() {
  TRetInutNFe r;
  r.Leitor.Arquivo = ExtrairResposta(stNFeInutilizacao);
  r.LerXml();
  Fversao = r.versao;
  FTpAmb = r.tpAmb;
  FverAplic = r.verAplic;
  FcStat = r.cStat;
  FxMotivo = r.xMotivo;
  FcUF = r.cUF;
  FdhRecbto = r.dhRecbto;
  FProtocolo = r.nProt;
  FPMsg = FxMotivo;

  // 102 confirms the voiding and 563 says that the same range was already voided. Both store the
  // document, but only 102 makes the result true, so a repeated request leaves a file and still
  // counts as failed.
  if (FcStat == 102 || FcStat == 563) {
    // Signed request and answer are placed one after the other in a single element. Each loses its
    // own declaration, because XML allows one only at the very start of a document.
    FXML_ProcInutNFe = kDeclaracaoUTF8 + "<ProcInutNFe versao=\"" + FPVersaoServico + "\" " + AtributoNameSpaceNFe() +
                       ">" + RemoverDeclaracaoXML(FPDadosMsg) + RemoverDeclaracaoXML(FPRetWS) + "</ProcInutNFe>";
    TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
    const std::string pasta = arquivos.GetPathInu(arquivos.SepararPorCNPJ ? CNPJ : "") + "/";
    // The name is set even when saving is off. It already contains the folder, which is why Gravar
    // gets an empty one.
    FNomeArquivo = pasta + GerarPrefixoArquivo() + "-procInutNFe.xml";
    if (arquivos.Salvar) FPDAZoNFe.Gravar(FNomeArquivo, FXML_ProcInutNFe, "", true);
  }
  return FcStat == 102;
}

std::string TNFeInutilizacao::GerarMsgLog() {
  return Linha("Versão Layout", Fversao) + Linha("Ambiente", TipoAmbienteParaStr(FTpAmb)) +
         Linha("Versão Aplicativo", FverAplic) + Linha("Status Código", std::to_string(FcStat)) +
         Linha("Status Descrição", FxMotivo) + Linha("UF", CodigoUFParaUF(FcUF)) +
         Linha("Recebimento", DataHoraLog(FdhRecbto));
}

// ---- TNFeConsultaCadastro ----

TNFeConsultaCadastro::TNFeConsultaCadastro(TDAZoNFe& AOwner) : TNFeWebService(AOwner) { Clear(); }

// The state and the searched document number are inputs and stay. The result object is renewed
// because TratarResposta parses straight into it, and entries of an earlier answer could otherwise
// remain.
void TNFeConsultaCadastro::Clear() {
  TNFeWebService::Clear();
  AplicarInfoServico(stNFeCadastro);
  Fversao.clear();
  FverAplic.clear();
  FcStat = 0;
  FxMotivo.clear();
  FcUF = 0;
  FDhCons = 0;
  FRetConsCad = std::make_unique<TRetConsCad>();
}

// The three search keys exclude one another: giving a non-empty one clears the other two. An empty
// value clears only its own field, so SetCNPJ("") after SetIE("123") keeps the 123.
void TNFeConsultaCadastro::SetIE(const std::string& AValue) {
  FIE = AValue;
  if (!AValue.empty()) FCNPJ.clear(), FCPF.clear();
}
void TNFeConsultaCadastro::SetCNPJ(const std::string& AValue) {
  FCNPJ = AValue;
  if (!AValue.empty()) FIE.clear(), FCPF.clear();
}
void TNFeConsultaCadastro::SetCPF(const std::string& AValue) {
  FCPF = AValue;
  if (!AValue.empty()) FIE.clear(), FCNPJ.clear();
}

// Decides both the body element and the extra wrapper around the message; the two must agree, so
// both ask here.
bool TNFeConsultaCadastro::CasoMT() const {
  return FPConfiguracoesNFe.Geral().VersaoDF == ve400 && UpperCase(UF) == "MT";
}

void TNFeConsultaCadastro::PrepararServico() {
  TNFeWebService::PrepararServico();
  // Remembered so that EncerrarServico can put it back; without that, a later query for another
  // state would still use the element meant for MT.
  FOldBodyElement = FPBodyElement;
  if (CasoMT()) FPBodyElement = "consultaCadastro";
}

void TNFeConsultaCadastro::EncerrarServico() {
  TNFeWebService::EncerrarServico();
  if (!FOldBodyElement.empty()) FPBodyElement = FOldBodyElement;
}

void TNFeConsultaCadastro::DefinirURL() {
  const TConfiguracoesNFe& conf = FPConfiguracoesNFe;
  // The configured state is written into the field and not just used once, since the message and
  // the SOAP header read it afterwards. Clear does not empty it, so it also applies to later
  // queries until the caller changes it.
  if (UF.empty()) UF = conf.WebServices().UF();
  LerEndpoint(FPDAZoNFe.GetNomeModeloDFe(), UpperCase(UF), conf.WebServices().Ambiente, conf.Geral().VersaoDF);
}

void TNFeConsultaCadastro::DefinirServicoEAction() {
  ServicoEActionNFe(FPLayout, GetUrlWsdl(), FPConfiguracoesNFe.Geral().VersaoDF >= ve400, CasoBahia(), false,
                    FPServico, FPSoapAction);
}

// Names the state whose register is asked, not the configured state of the issuer.
std::string TNFeConsultaCadastro::GerarUFSoap() {
  return "<cUF>" + std::to_string(UFParaCodigoUF(UpperCase(UF))) + "</cUF>";
}

void TNFeConsultaCadastro::DefinirDadosMsg() {
  TConsCad consulta;
  consulta.UF = UF;
  consulta.IE = FIE;
  consulta.CNPJ = FCNPJ;
  consulta.CPF = FCPF;
  // Fixed, because the register query has its own layout version, independent of the configured
  // note version.
  consulta.Versao = "2.00";
  AjustarOpcoes(consulta.Gerador.Opcoes);
  consulta.GerarXML();
  FPDadosMsg = consulta.Gerador.ArquivoFormatoXML;
  if (CasoMT()) FPDadosMsg = "<nfeDadosMsg>" + FPDadosMsg + "</nfeDadosMsg>";
}

void TNFeConsultaCadastro::DefinirParametrosIntegrador() {
  TNFeWebService::DefinirParametrosIntegrador();
  DefinirIntegradorPadrao(stNFeCadastro);
}

bool TNFeConsultaCadastro::TratarResposta() {
  TRetConsCad& r = *FRetConsCad;
  r.Leitor.Arquivo = ExtrairResposta(stNFeCadastro);
  r.LerXML();
  Fversao = r.versao;
  FverAplic = r.verAplic;
  FcStat = r.cStat;
  FxMotivo = r.xMotivo;
  FDhCons = r.dhCons;
  FcUF = r.cUF;
  FPMsg = FxMotivo;
  // 111 means that one taxpayer was found and 112 that there were several; any other status counts
  // as failure, with its reason in FPMsg.
  return FcStat == 111 || FcStat == 112;
}

std::string TNFeConsultaCadastro::GerarMsgLog() {
  return Linha("Versão Layout", Fversao) + Linha("Versão Aplicativo", FverAplic) +
         Linha("Status Código", std::to_string(FcStat)) + Linha("Status Descrição", FxMotivo) +
         Linha("UF", CodigoUFParaUF(FcUF)) + Linha("Consulta", DataHoraLog(FDhCons));
}

// ---- TWebServices: voiding ----

bool TWebServices::Inutiliza(const std::string& ACNPJ, const std::string& AJustificativa, int Ano, int Modelo,
                             int Serie, int NumeroInicial, int NumeroFinal) {
  // Punctuation is removed first, so a formatted number is accepted; the check passes a valid CPF
  // as well as a CNPJ.
  const std::string cnpj = ApenasDigitos(ACNPJ);
  if (!CNPJouCPFValido(cnpj)) throw EDAZoNFeException("CNPJ: " + cnpj + ", inválido.");
  // The service object is shared, so these values stay in it after the call and can be read
  // together with the results. They must all be set before Executar, which builds the request from
  // them.
  TNFeInutilizacao& inut = *FInutilizacao;
  inut.CNPJ = cnpj;
  inut.Modelo = Modelo;
  inut.Serie = Serie;
  inut.Ano = Ano;
  inut.NumeroInicial = NumeroInicial;
  inut.NumeroFinal = NumeroFinal;
  inut.SetJustificativa(AJustificativa);
  // The message of the service becomes the text of the error.
  if (!inut.Executar()) FDAZoNFe.GerarException(inut.Msg());
  return true;
}

}  // namespace nfe
