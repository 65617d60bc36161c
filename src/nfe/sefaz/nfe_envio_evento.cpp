/*
 * Sends a batch of events and gives each one its outcome. DefinirURL picks layout and endpoint
 * from the first event alone, DefinirDadosMsg writes a copy of the batch, signs its events one by
 * one and validates them, and TratarResposta pairs the component's events with the answer items.
 * The steps share state: the layout chosen with the URL also decides the service name and the
 * batch schema, and the signed text left in FPDadosMsg is cut up again to build the stored
 * document. The events in the message must therefore keep the order they have in FEvento.
 */
#include "nfe/sefaz/nfe_envio_evento.h"

#include <algorithm>
#include <cstdio>

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "nfe/sefaz/nfe_mensagens.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

const std::string kCRLF = "\r\n";

// The n-th (from 1) element of that name, start and end tags included; "" when there are fewer.
std::string EnesimoElemento(const std::string& xml, const std::string& elemento, int n) {
  // The character after the name has to end it, so a search for dest passes over a tag called
  // destino. After each match the search resumes behind the closing tag, so the count is of
  // elements standing one after the other. With three detEvento elements, n = 2 returns the second
  // and n = 4 returns an empty string.
  size_t pos = 0;
  for (int i = 1;; ++i) {
    size_t inicio = xml.find("<" + elemento, pos);
    while (inicio != std::string::npos) {
      const char c = inicio + elemento.size() + 1 < xml.size() ? xml[inicio + elemento.size() + 1] : '\0';
      if (c == '>' || c == ' ' || c == '/') break;
      inicio = xml.find("<" + elemento, inicio + 1);
    }
    if (inicio == std::string::npos) return "";
    const std::string fimTag = "</" + elemento + ">";
    const size_t fim = xml.find(fimTag, inicio);
    if (fim == std::string::npos) return "";
    if (i == n) return xml.substr(inicio, fim + fimTag.size() - inicio);
    pos = fim + fimTag.size();
  }
}

// Strips the outer start and end tags: the cut runs from the first '>' to the last "</". An
// element d that holds x with the value 5 gives back the whole of x, its own tags included. Text
// without both marks gives an empty string.
std::string Conteudo(const std::string& elemento) {
  const size_t inicio = elemento.find('>');
  const size_t fim = elemento.rfind("</");
  if (inicio == std::string::npos || fim == std::string::npos || fim < inicio) return "";
  return elemento.substr(inicio + 1, fim - inicio - 1);
}

// Types answered by the state's own service. DefinirURL sends a type not listed here to the
// national environment, apart from the EPEC case it tests first, so a new state event has to be
// added here.
bool EventoEstadual(TfscTpEvento tipo) {
  switch (tipo) {
    case teCCe:
    case teCancelamento:
    case tePedProrrog1:
    case tePedProrrog2:
    case teCanPedProrrog1:
    case teCanPedProrrog2:
    case teCancSubst: return true;
    default: return false;
  }
}

}  // namespace

// DefinirDadosMsg turns schErro into an exception, so a new event type cannot be sent until it has
// a case here.
TSchemaNFe SchemaDoEvento(TfscTpEvento tpEvento) {
  switch (tpEvento) {
    case teCCe: return schEnvCCe;
    case teCancelamento: return schcancNFe;
    case teManifDestConfirmacao: return schManifDestConfirmacao;
    case teManifDestCiencia: return schManifDestCiencia;
    case teManifDestDesconhecimento: return schManifDestDesconhecimento;
    case teManifDestOperNaoRealizada: return schManifDestOperNaoRealizada;
    case teEPECNFe: return schEnvEPEC;
    case tePedProrrog1: return schPedProrrog1;
    case tePedProrrog2: return schPedProrrog2;
    case teCanPedProrrog1: return schCanPedProrrog1;
    case teCanPedProrrog2: return schCanPedProrrog2;
    case teCancSubst: return schCancSubst;
    case teComprEntregaNFe: return schCompEntrega;
    case teCancComprEntregaNFe: return schCancCompEntrega;
    case teAtorInteressadoNFe: return schAtorInteressadoNFe;
    default: return schErro;
  }
}

TNFeEnvEvento::TNFeEnvEvento(TDAZoNFe& AOwner, TEventoNFe& AEvento) : TNFeWebService(AOwner), FEvento(AEvento) {
  Clear();
}

// Also run by the constructor, which is what creates FEventoRetorno before anything dereferences
// it. A new answer object is needed for each use because LerXml appends to retEvento without
// emptying it. References taken from EventoRetorno() end here; idLote keeps its value.
void TNFeEnvEvento::Clear() {
  TNFeWebService::Clear();
  AplicarInfoServico(stNFeEvento);
  FTpAmb = FPConfiguracoes.WebServices().Ambiente;
  FcStat = 0;
  FxMotivo.clear();
  FEventoRetorno = std::make_unique<TRetEventoNFe>();
}

void TNFeEnvEvento::DefinirURL() {
  const TConfiguracoesNFe& conf = FPConfiguracoesNFe;
  FPLayout = LayNFeEvento;
  TfscModeloDF modelo = conf.Geral().ModeloDF();
  std::string uf = conf.WebServices().UF();
  // Without events the model and state of the configuration stay in force. Otherwise the first
  // event speaks for the whole batch: its key gives the model and the state, and its tpAmb the
  // environment, so events for different states do not belong in one batch.
  if (FEvento.Evento.Count() > 0) {
    const TInfEvento& primeiro = FEvento.Evento.Items(0)->InfEvento;
    FCNPJ = primeiro.CNPJ;
    FTpAmb = primeiro.tpAmb;
    modelo = ModeloPelaChave(primeiro.chNFe);
    FIE = primeiro.detEvento.IE;
    const std::string chave = ApenasDigitos(primeiro.chNFe);
    // The first two digits of the key are the state's code: a key starting with 35 selects the
    // state of code 35, whatever state is configured. A shorter key keeps the configured one.
    if (chave.size() >= 2) uf = CodigoUFParaUF(std::stoi(chave.substr(0, 2)));
    uf = UFDeBusca(uf);
    // This test has to come before the national one: the EPEC is not among the state events, so it
    // would otherwise go to "AN". Here only the layout changes and uf stays that of the key.
    if (primeiro.tpEvento == teEPECNFe && conf.WebServices().UFCodigo() == 35 && conf.Geral().ModeloDF() == moNFCe) {
      FPLayout = LayNFCeEPEC;
    } else if (!EventoEstadual(primeiro.tpEvento)) {
      FPLayout = LayNFeEventoAN;
      uf = "AN";
    }
  }
  LerEndpoint(modelo == moNFCe ? "NFCe" : "NFe", uf, FTpAmb, conf.Geral().VersaoDF);
}

void TNFeEnvEvento::DefinirServicoEAction() {
  // Reads FPLayout, so DefinirURL has to run first.
  ServicoEActionNFe(FPLayout, GetUrlWsdl(), FPConfiguracoesNFe.Geral().VersaoDF >= ve400, CasoBahia(), false,
                    FPServico, FPSoapAction);
}

void TNFeEnvEvento::DefinirDadosMsg() {
  // The message is written from a copy, so setting the environment does not alter the component's
  // events. Each copy takes the one FTpAmb, which keeps the batch in a single environment.
  TEventoNFe envio;
  envio.idLote = idLote;
  bool atorInteressado = false;
  for (int i = 0; i < FEvento.Evento.Count(); ++i) {
    TInfEventoCollectionItem& item = *envio.Evento.New();
    item.Assign(*FEvento.Evento.Items(i));
    item.InfEvento.tpAmb = FTpAmb;
    atorInteressado |= item.InfEvento.tpEvento == teAtorInteressadoNFe;
  }
  envio.Versao = FPVersaoServico;
  AjustarOpcoes(envio.Gerador.Opcoes);
  // One event of this type keeps the accents for the whole batch, since its condition text must go
  // out accented. The line comes after AjustarOpcoes so that it has the last word on the option.
  if (atorInteressado) envio.Gerador.Opcoes.RetirarAcentos = false;
  envio.GerarXML();
  const std::string xml = envio.Gerador.ArquivoFormatoXML;

  // The text is split at the first event: what precedes it, the envelope's start tag and idLote,
  // is kept aside unsigned.
  const size_t primeiro = xml.find("<evento ");
  const std::string cabecalho = xml.substr(0, primeiro);
  std::string eventos = primeiro == std::string::npos ? std::string() : xml.substr(primeiro);
  std::string assinados;
  for (;;) {
    // Each turn takes one event off the front; the 9 is the length of its closing tag. AssinarXML
    // leaves the signed event in FPDadosMsg, and its XML declaration is removed because a
    // declaration may only stand at the start of a document.
    const size_t fim = eventos.find("</evento>");
    if (fim == std::string::npos) break;
    AssinarXML(ConverterXMLParaUTF8(eventos.substr(0, fim + 9)), "evento", "infEvento",
               "Falha ao assinar o Envio de Evento ");
    assinados += RemoverDeclaracaoXML(FPDadosMsg);
    eventos = eventos.substr(fim + 9);
    const size_t proximo = eventos.find("<evento ");
    if (proximo == std::string::npos) break;
    eventos = eventos.substr(proximo);
  }
  // The loop drops the envelope's closing tag along with the rest of the text, so it is put back
  // here.
  FPDadosMsg = cabecalho + assinados + "</envEvento>";

  // The batch against the envelope schema.
  FPMsg.clear();
  std::string erro;
  const double versao = TextoParaFloatPadrao(FPVersaoServico, 0);
  const std::string arqLote = FPDAZoNFe.GerarNomeArqSchema(FPLayout, versao);
  bool valido = FPDAZoNFe.SSL().Validar(FPDadosMsg, arqLote, erro);
  if (!valido) FPMsg = erro;
  // Each detail against the schema of its own type, so different types can share a batch.
  for (int i = 0; valido && i < envio.Evento.Count(); ++i) {
    // This pass looks only at the types, so a type without a schema is refused before the first
    // detail is validated.
    const TSchemaNFe schema = SchemaDoEvento(envio.Evento.Items(i)->InfEvento.tpEvento);
    if (schema == schErro) {
      if (FPMsg.empty()) FPMsg = "Schema do Evento não foi definido";
      throw EDAZoNFeException("Falha na validação da Mensagem do Evento: " + FPMsg);
    }
  }
  if (!valido) throw EDAZoNFeException("Falha na validação da Mensagem do Evento: " + FPMsg);
  for (int i = 0; i < envio.Evento.Count(); ++i) {
    const TSchemaNFe schema = SchemaDoEvento(envio.Evento.Items(i)->InfEvento.tpEvento);
    // Inside the batch detEvento has only versao and inherits its namespace from the elements
    // around it. Validated alone it needs the namespace declared, so the start tag is rebuilt
    // around the content. The index is i + 1 because EnesimoElemento counts from 1.
    const std::string detalhe = "<detEvento versao=\"" + FPVersaoServico + "\" " + AtributoNameSpaceNFe() + ">" +
                                Conteudo(EnesimoElemento(xml, "detEvento", i + 1)) + "</detEvento>";
    std::string erroDetalhe;
    if (!FPDAZoNFe.SSL().Validar(detalhe, FPDAZoNFe.GerarNomeArqSchemaEvento(schema, versao), erroDetalhe)) {
      FPMsg = erroDetalhe;
      throw EDAZoNFeException("Falha na validação dos dados do Evento: " + FPMsg);
    }
  }
  // The ids were generated on the copies; TratarResposta needs them on the component's events to
  // name the stored files.
  for (int i = 0; i < FEvento.Evento.Count() && i < envio.Evento.Count(); ++i)
    FEvento.Evento.Items(i)->InfEvento.id = envio.Evento.Items(i)->InfEvento.id;
}

void TNFeEnvEvento::DefinirParametrosIntegrador() {
  TNFeWebService::DefinirParametrosIntegrador();
  IDAZoIntegrador* integrador = FPDAZoNFe.Integrador();
  if (!integrador) return;
  TNotasFiscais& notas = FPDAZoNFe.NotasFiscais();
  // The note's data is added only when the batch opens with a cancellation and a note is loaded,
  // and it is read from the first loaded note. Amounts go with two decimals: 1234.5 becomes
  // "1234.50".
  if (FEvento.Evento.Count() > 0 && FEvento.Evento.Items(0)->InfEvento.tpEvento == teCancelamento &&
      notas.Count() > 0) {
    const TNFe& primeira = notas[0].NFe();
    char valor[64];
    std::snprintf(valor, sizeof valor, "%.2f", primeira.infNFe.Versao());
    DefinirParametro("versaoDados", valor);
    DefinirParametro("NumeroNFCe", ApenasDigitos(primeira.infNFe.ID));
    DefinirParametro("DataHoraNFCeGerado", DataHoraCompacta(primeira.Ide.dEmi));
    std::snprintf(valor, sizeof valor, "%.2f", primeira.Total.ICMSTot.vNF.ToDouble());
    DefinirParametro("ValorNFCe", valor);
  }
  integrador->SetNomeMetodo(InfoServicoNFe(stNFeEvento).MetodoIntegrador,
                            FPConfiguracoes.WebServices().Ambiente == taHomologacao);
}

bool TNFeEnvEvento::TratarResposta() {
  FEvento.idLote = idLote;
  TRetEventoNFe& r = *FEventoRetorno;
  r.Leitor.Arquivo = ExtrairResposta(stNFeEvento);
  r.LerXml();
  FcStat = r.cStat;
  FxMotivo = r.xMotivo;
  FTpAmb = r.tpAmb;
  FPMsg = FxMotivo;
  // Any other status concerns the batch as a whole, so the events are left as they were.
  if (FcStat != 128) return false;

  const std::string versao = FPDAZoNFe.LerVersaoDeParams(LayNFeEvento);
  const TfscTpEvento tipoPrimeiro =
      FEvento.Evento.Count() > 0 ? FEvento.Evento.Items(0)->InfEvento.tpEvento : teNaoMapeado;
  for (int n = 0; n < FEvento.Evento.Count(); ++n) {
    TInfEventoCollectionItem& evento = *FEvento.Evento.Items(n);
    const TInfEvento& inf = evento.InfEvento;
    // Each event takes the item of its own key, type and sequence: a second event of a note has its own result.
    int m = -1;
    for (int j = 0; j < r.retEvento.Count(); ++j) {
      const TRetInfEvento& item = r.retEvento.Items(j)->RetInfEvento;
      // A sequence below 1 is looked up as 1: an event left at 0 matches the answer item numbered
      // 1. The first match wins, and an event without one is skipped with its old result intact.
      if (ApenasDigitos(item.chNFe) == ApenasDigitos(inf.chNFe) && item.tpEvento == inf.tpEvento &&
          item.nSeqEvento == std::max(inf.nSeqEvento, 1)) {
        m = j;
        break;
      }
    }
    if (m < 0) continue;
    TRetInfEvento& item = r.retEvento.Items(m)->RetInfEvento;
    evento.RetInfEvento.tpAmb = item.tpAmb;
    evento.RetInfEvento.nProt = item.nProt;
    evento.RetInfEvento.dhRegEvento = item.dhRegEvento;
    evento.RetInfEvento.cStat = item.cStat;
    evento.RetInfEvento.xMotivo = item.xMotivo;

    std::string documento;
    // Only these three statuses produce a stored document. For the others documento stays empty,
    // and the XML of both the event and the answer item is emptied below.
    if (item.cStat == 135 || item.cStat == 136 || item.cStat == 155) {
      // The document is assembled from text already exchanged, not written anew, because the
      // signature covers infEvento exactly as sent. The two sides have separate positions: the
      // second event answered by the third item has n = 1 and m = 2, so element 2 is taken from
      // FPDadosMsg and element 3 from FPRetWS.
      documento = "<procEventoNFe versao=\"" + versao + "\" " + AtributoNameSpaceNFe() + "><evento versao=\"" +
                  versao + "\">" + EnesimoElemento(FPDadosMsg, "infEvento", n + 1) +
                  "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">" +
                  EnesimoElemento(FPDadosMsg, "SignedInfo", n + 1) +
                  EnesimoElemento(FPDadosMsg, "SignatureValue", n + 1) +
                  EnesimoElemento(FPDadosMsg, "KeyInfo", n + 1) + "</Signature></evento><retEvento versao=\"" +
                  versao + "\">" + EnesimoElemento(FPRetWS, "infEvento", m + 1) + "</retEvento></procEventoNFe>";
      if (FPConfiguracoes.Arquivos().Salvar) {
        const std::string pasta =
            FPConfiguracoesNFe.Arquivos().GetPathEvento(tipoPrimeiro, inf.CNPJ, inf.detEvento.IE) + "/";
        const std::string nome = ApenasDigitos(inf.id) + "-procEventoNFe.xml";
        // The file gets the document as assembled; the entity conversion below touches only the
        // copy kept in memory.
        FPDAZoNFe.Gravar(nome, documento, pasta, true);
        item.NomeArquivo = pasta + nome;
        evento.RetInfEvento.NomeArquivo = pasta + nome;
      }
      documento = ConverterEntidadesXML(documento, true, true);
    }
    const std::string xml = documento.empty() ? std::string() : ConverterXMLParaUTF8(documento);
    item.XML = xml;
    evento.RetInfEvento.XML = xml;
  }
  return true;
}

std::string TNFeEnvEvento::GerarMsgLog() {
  const TRetEventoNFe& r = *FEventoRetorno;
  std::string texto = "Versão Layout: " + r.versao + " " + kCRLF + "Ambiente: " + TipoAmbienteParaStr(r.tpAmb) + " " +
                      kCRLF + "Versão Aplicativo: " + r.verAplic + " " + kCRLF +
                      "Status Código: " + std::to_string(r.cStat) + " " + kCRLF + "Status Descrição: " + r.xMotivo +
                      " " + kCRLF;
  // Only the first item's date is logged, and a date of 0 counts as none and prints blank.
  if (r.retEvento.Count() > 0) {
    const TDateTime dh = r.retEvento.Items(0)->RetInfEvento.dhRegEvento;
    texto += "Recebimento: " + (dh == 0 ? std::string() : FormatarDataHoraBR(dh)) + " " + kCRLF;
  }
  return texto;
}

}  // namespace nfe
