/*
 * Holds the model of the note's events and converts it to and from text. TEventoNFe::GerarXML
 * writes the batch, calling GerarDetalhes for the fields that depend on the event type.
 * TRetEventoNFe::LerXml reads in the other direction, both a stored event and the service's
 * answer, and LerXMLFromString uses it to add a stored event to the list. LerFromIni fills the
 * same list from INI sections. A new event type needs its description in the table here and, when
 * it has fields of its own, a case in the writer and matching reads in the readers.
 */
#include "nfe/sefaz/nfe_eventos.h"

#include <map>

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/time_zone.h"
#include "dfe/xml_routines.h"
#include "nfe/model/nfe_writer.h"
#include "nfe/sefaz/nfe_mensagens.h"
#include "platform/rtl/mem_ini.h"
#include "platform/rtl/text.h"

namespace nfe {

// SetxCondUso puts this text in place of an empty xCondUso, and the correction letter sends it. It
// is kept without accents, unlike the text below.
const char* const kCondicaoUsoCCe =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de 1970 e "
    "pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o erro nao "
    "esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de calculo, "
    "aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados "
    "cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.";

// Written by GerarDetalhes exactly as it stands, accents included, so an edit here changes what is
// sent.
const char* const kCondicaoUsoAtorInteressado =
    "O emitente ou destinatário da NF-e, declara que permite o transportador declarado no campo CNPJ/CPF deste "
    "evento a autorizar os transportadores subcontratados ou redespachados a terem acesso ao download da NF-e";

namespace {

constexpr const char* kConteudoInvalido = "Conteúdo inválido";

// The first text goes into the XML as descEvento; the second is what DescricaoTipoEvento prefers
// when it has one. Changing the first therefore changes the message, changing the second does not.
struct TDescricao {
  const char* desc;
  const char* maiuscula;  // nullptr: the same text
};

// Built once, on the first call, and shared by the two description methods. A type absent from it
// has an empty descEvento and is described as "Não Definido".
const std::map<TfscTpEvento, TDescricao>& Descricoes() {
  static const std::map<TfscTpEvento, TDescricao> tabela = {
      {teCCe, {"Carta de Correcao", "CARTA DE CORREÇÃO ELETRÔNICA"}},
      {teCancelamento, {"Cancelamento", "CANCELAMENTO DE NF-e"}},
      {teManifDestConfirmacao, {"Confirmacao da Operacao", "CONFIRMAÇÃO DA OPERAÇÃO"}},
      {teManifDestCiencia, {"Ciencia da Operacao", "CIÊNCIA DA OPERAÇÃO"}},
      {teManifDestDesconhecimento, {"Desconhecimento da Operacao", "DESCONHECIMENTO DA OPERAÇÃO"}},
      {teManifDestOperNaoRealizada, {"Operacao nao Realizada", "OPERAÇÃO NÃO REALIZADA"}},
      {teEPECNFe, {"EPEC", "EPEC"}},
      {tePedProrrog1, {"Pedido de Prorrogacao", nullptr}},
      {tePedProrrog2, {"Pedido de Prorrogacao", nullptr}},
      {teCanPedProrrog1, {"Cancelamento de Pedido de Prorrogacao", nullptr}},
      {teCanPedProrrog2, {"Cancelamento de Pedido de Prorrogacao", nullptr}},
      {teCancSubst, {"Cancelamento por substituicao", nullptr}},
      {teComprEntregaNFe, {"Comprovante de Entrega da NF-e", nullptr}},
      {teCancComprEntregaNFe, {"Cancelamento Comprovante de Entrega da NF-e", nullptr}},
      {teAtorInteressadoNFe, {"Ator interessado na NF-e", nullptr}},
      {teEncerramento, {"Encerramento", "ENCERRAMENTO"}},
      {teEPEC, {"EPEC", "EPEC"}},
      {teInclusaoCondutor, {"Inclusao Condutor", "INCLUSAO CONDUTOR"}},
      {teMultiModal, {"Registro Multimodal", "REGISTRO MULTIMODAL"}},
      {teRegistroPassagem, {"Registro de Passagem", "REGISTRO DE PASSAGEM"}},
      {teRegistroPassagemBRId, {"Registro de Passagem BRId", "REGISTRO DE PASSAGEM BRId"}},
      {teRegistroCTe, {"CT-e Autorizado para NF-e", nullptr}},
      {teRegistroPassagemNFeCancelado, {"Registro de Passagem para NF-e Cancelado", nullptr}},
      {teRegistroPassagemNFeRFID, {"Registro de Passagem para NF-e RFID", nullptr}},
      {teCTeCancelado, {"CT-e Cancelado", nullptr}},
      {teMDFeCancelado, {"MDF-e Cancelado", nullptr}},
      {teMDFeCancelado2, {"MDF-e Cancelado", nullptr}},
      {teVistoriaSuframa, {"Vistoria SUFRAMA", nullptr}},
      {teEventoFiscoPP1, {"Evento Fisco", nullptr}},
      {teEventoFiscoPP2, {"Evento Fisco", nullptr}},
      {teEventoFiscoCPP1, {"Evento Fisco", nullptr}},
      {teEventoFiscoCPP2, {"Evento Fisco", nullptr}},
      {teRegistroPassagemNFe, {"Registro de Passagem NF-e", "REGISTRO DE PASSAGEM NF-e"}},
      {teConfInternalizacao, {"Confirmacao de Internalizacao da Mercadoria na SUFRAMA", nullptr}},
      {teCTeAutorizado, {"CT-e Autorizado", nullptr}},
      {teMDFeAutorizado, {"MDF-e Autorizado", nullptr}},
      {teMDFeAutorizado2, {"MDF-e Autorizado", nullptr}},
      {teComprEntrega, {"Comprovante de Entrega do CT-e", nullptr}},
  };
  return tabela;
}

// GerarXML uses this to leave the document of these four types at its full length when it shortens
// others for certain series.
bool Manifestacao(TfscTpEvento tipo) {
  return tipo == teManifDestConfirmacao || tipo == teManifDestCiencia || tipo == teManifDestDesconhecimento ||
         tipo == teManifDestOperNaoRealizada;
}

// Appends the offset of the organ's state to the local time. The date goes along with the state
// because an offset can depend on it. The 19 characters of date and time and the 6 of an offset
// such as -03:00 make the 25 that dhEntrega requires.
std::string DataHoraComFuso(TDateTime valor, int cOrgao) {
  return DataHoraISO(valor) + FusoHorarioUF(CodigoUFParaUF(cOrgao), valor);
}

// Shared by envEvento and evento, so both declare the namespace and the same version.
std::string Atributos(const std::string& versao) {
  return AtributoNameSpaceNFe() + " versao=\"" + versao + "\"";
}

// A missing key reads as an empty text, for which the fallback of 0 is given.
double DecimalIni(const TMemIniFile& ini, const std::string& secao, const std::string& chave) {
  return TextoParaFloatPadrao(ini.ReadString(secao, chave, ""), 0);
}

TDateTime DataHoraIni(const TMemIniFile& ini, const std::string& secao, const std::string& chave) {
  return TextoParaDataHoraMascara(ini.ReadString(secao, chave, ""), "");
}

}  // namespace

// ---- the model ----

void TDetEvento::SetxCondUso(const std::string& value) { FxCondUso = value.empty() ? kCondicaoUsoCCe : value; }

// An organ set explicitly wins; 0 means not set, and then the first two characters of the key give
// it. A key starting with 43 yields 43. An empty, one-character or non-numeric start yields 0,
// without an exception.
int TInfEvento::cOrgao() const {
  if (FcOrgao != 0) return FcOrgao;
  const std::string uf = chNFe.substr(0, 2);
  return uf.size() == 2 && TextoSoNumeros(uf) ? std::stoi(uf) : 0;
}

// The text for the XML; it is looked up by type, so the descEvento read from a file plays no part
// in it.
std::string TInfEvento::DescEvento() const {
  const auto it = Descricoes().find(tpEvento);
  return it == Descricoes().end() ? std::string() : it->second.desc;
}

// A type without a code gives an empty string instead of an exception. GerarXML then builds an id
// that is too short and raises its alert for it.
std::string TInfEvento::TipoEvento() const {
  try {
    return TpEventoParaCodigo(tpEvento);
  } catch (const std::exception&) {
    return "";
  }
}

// The text for people to read: the second description when the table has one, otherwise the one
// used in the XML.
std::string TInfEvento::DescricaoTipoEvento(TfscTpEvento tpEvento) {
  const auto it = Descricoes().find(tpEvento);
  if (it == Descricoes().end()) return "Não Definido";
  return it->second.maiuscula ? it->second.maiuscula : it->second.desc;
}

// Copies the answer and the stored text along with the event and its signature. Assigning an item
// to itself changes nothing.
void TInfEventoCollectionItem::Assign(const TInfEventoCollectionItem& Source) {
  if (&Source == this) return;
  InfEvento = Source.InfEvento;
  signature.Assign(Source.signature);
  RetInfEvento = Source.RetInfEvento;
  XML = Source.XML;
}

// ---- the request ----

bool TEventoNFe::GerarXML() {
  // The writer is emptied first, so calling the method again does not append a second batch to the
  // first.
  Gerador.ArquivoFormatoXML.clear();
  Gerador.wGrupo("envEvento " + Atributos(Versao));
  Gerador.wCampo(tcInt64, "HP03", "idLote", 1, 15, 1, idLote, "Identificação do lote");
  for (int i = 0; i < Evento.Count(); ++i) {
    TInfEventoCollectionItem& item = *Evento.Items(i);
    TInfEvento& evento = item.InfEvento;
    // The id is "ID", the 6-digit type, the 44 digits of the key and the sequence in two digits: 2
    // + 6 + 44 + 2 = 54. A cancellation with sequence 1 starts with ID110111 and ends with 01. It
    // is stored in the event, from where the sending service takes it after the call.
    evento.id = "ID" + evento.TipoEvento() + ApenasDigitos(evento.chNFe) + Int64ComZeros(evento.nSeqEvento, 2);

    Gerador.wGrupo("evento " + Atributos(Versao));
    Gerador.wGrupo("infEvento Id=\"" + evento.id + "\"");
    // Fewer than 54 characters means that the type has no code or the key lacks digits. The alert
    // is recorded and the writing goes on.
    if (evento.id.size() < 54) Gerador.wAlerta("HP07", "ID", "", "ID de Evento inválido");
    Gerador.wCampo(tcInt, "HP08", "cOrgao", 1, 2, 1, evento.cOrgao(), "Código do órgão de recepção do Evento");
    Gerador.wCampo(tcStr, "HP09", "tpAmb", 1, 1, 1, TipoAmbienteParaStr(evento.tpAmb), "Identificação do Ambiente");

    std::string documento = ApenasDigitos(evento.CNPJ);
    // An event without a document of its own is attributed to the issuer found in the key.
    if (documento.empty()) documento = CNPJCPFDaChave(evento.chNFe);
    const int serie = SerieDaChave(evento.chNFe);
    // In these series the 14 positions can hold a CPF with three zeros in front, so the first
    // three characters are dropped: 00011122233344 becomes 11122233344 and is then written as a
    // CPF. Manifestations are left out because their author is the recipient, not the issuer.
    if (documento.size() == 14 && serie >= 910 && serie <= 969 && !Manifestacao(evento.tpEvento))
      documento = documento.substr(3);
    // The length decides the element: 11 digits write CPF and 14 write CNPJ, while any other
    // length writes neither. A wrong check digit only adds an alert, and the number is still
    // written.
    if (documento.size() == 11) {
      Gerador.wCampo(tcStr, "HP11", "CPF", 11, 11, 1, documento, "CPF");
      if (!CPFValido(documento)) Gerador.wAlerta("HP11", "CPF", "CPF", kConteudoInvalido);
    } else if (documento.size() == 14) {
      Gerador.wCampo(tcStr, "HP10", "CNPJ", 14, 14, 1, documento, "CNPJ(MF)");
      if (!CNPJValido(documento)) Gerador.wAlerta("HP10", "CNPJ", "CNPJ(MF)", kConteudoInvalido);
    }

    Gerador.wCampo(tcStr, "HP12", "chNFe", 44, 44, 1, evento.chNFe, "Chave de Acesso da NF-e vinculada ao evento");
    if (!ChaveAcessoValida(evento.chNFe)) Gerador.wAlerta("HP12", "chNFe", "", "Chave de NFe inválida");
    // The offset is that of the organ resolved by cOrgao(), so an event with no organ set uses the
    // state of its key.
    Gerador.wCampo(tcStr, "HP13", "dhEvento", 1, 50, 1, DataHoraComFuso(evento.dhEvento, evento.cOrgao()),
                   "Data e Hora do Evento");
    Gerador.wCampo(tcStr, "HP14", "tpEvento", 6, 6, 1, evento.TipoEvento(), "Tipo do Evento");
    Gerador.wCampo(tcInt, "HP15", "nSeqEvento", 1, 2, 1, evento.nSeqEvento, "Sequencial do evento");
    Gerador.wCampo(tcStr, "HP16", "verEvento", 1, 4, 1, Versao, "Versão do Evento");
    // This group has versao but no namespace; the sending service adds one when it validates the
    // detail by itself.
    Gerador.wGrupo("detEvento versao=\"" + Versao + "\"");
    Gerador.wCampo(tcStr, "HP19", "descEvento", 4, 60, 1, evento.DescEvento(), "Descrição do Evento");
    GerarDetalhes(evento);
    Gerador.wGrupo("/detEvento");
    Gerador.wGrupo("/infEvento");
    // Only an event that already has a signature, such as one read from a file, writes it here.
    // New events have an empty URI and are signed later from the finished text. The indentation
    // option is copied so that both writers lay out the text alike.
    if (!item.signature.URI.empty()) {
      item.signature.Gerador.Opcoes.IdentarXML = Gerador.Opcoes.IdentarXML;
      item.signature.GerarXML();
      Gerador.wTexto(item.signature.Gerador.ArquivoFormatoXML);
    }
    Gerador.wGrupo("/evento");
  }
  Gerador.wGrupo("/envEvento");
  // False reports that alerts exist, not that the XML is missing: the text is complete in Gerador
  // either way.
  return Gerador.ListaDeAlertas.empty();
}

// Writes what follows descEvento inside detEvento. The fields of each case are in the order the
// XML has to have, because the schemas check sequence as well as content, so they must not be
// regrouped.
void TEventoNFe::GerarDetalhes(const TInfEvento& evento) {
  const TDetEvento& det = evento.detEvento;
  // The author block that four of the types below have in common. The cancellation by substitution
  // writes its own, with other field ids and a fixed author type.
  auto autor = [&] {
    Gerador.wCampo(tcInt, "P20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor, "Código do Órgão do Autor");
    Gerador.wCampo(tcStr, "P21", "tpAutor", 1, 1, 1, TipoAutorParaStr(det.tpAutor), "Tipo do Autor");
    Gerador.wCampo(tcStr, "P22", "verAplic", 1, 20, 1, det.verAplic, "Versão do Aplicativo do Autor");
  };
  auto documentoDestino = [&](const TDestinatario& dest) {
    const std::string digitos = ApenasDigitos(dest.CNPJCPF);
    // The foreign case is tested first: a UF of "EX" writes idEstrangeiro even if CNPJCPF is
    // filled. Otherwise the number of digits decides between CPF and CNPJ, and other lengths write
    // no document.
    if (!dest.idEstrangeiro.empty() || dest.UF == "EX") {
      Gerador.wCampo(tcStr, "P30", "idEstrangeiro", 5, 20, 1, dest.idEstrangeiro, "Identificação do Estrangeiro");
    } else if (digitos.size() == 11) {
      Gerador.wCampo(tcStr, "P29", "CPF", 11, 11, 1, digitos, "CPF");
      if (!CPFValido(digitos)) Gerador.wAlerta("P29", "CPF", "CPF", kConteudoInvalido);
    } else if (digitos.size() == 14) {
      Gerador.wCampo(tcStr, "P28", "CNPJ", 14, 14, 1, digitos, "CNPJ");
      if (!CNPJValido(digitos)) Gerador.wAlerta("P28", "CNPJ", "CNPJ", kConteudoInvalido);
    }
  };

  switch (evento.tpEvento) {
    case teCCe:
      Gerador.wCampo(tcStr, "HP20", "xCorrecao", 15, 1000, 1, det.xCorrecao, "Correção");
      Gerador.wCampo(tcStr, "HP20a", "xCondUso", 1, 5000, 1, det.xCondUso(), "Condição de Uso");
      break;
    case teCancelamento:
      Gerador.wCampo(tcStr, "HP20", "nProt", 15, 15, 1, det.nProt, "Número do Protocolo");
      Gerador.wCampo(tcStr, "HP21", "xJust", 15, 255, 1, det.xJust, "Justificativa");
      break;
    case teManifDestOperNaoRealizada:
      Gerador.wCampo(tcStr, "HP21", "xJust", 15, 255, 1, det.xJust, "Justificativa");
      break;
    case teEPECNFe: {
      autor();
      // The offset here comes from the author's organ, not from the event's, so cOrgaoAutor has to
      // be filled for an EPEC.
      Gerador.wCampo(tcStr, "P23", "dhEmi", 1, 50, 1, DataHoraComFuso(det.dhEmi, det.cOrgaoAutor), "Data de Emissão");
      Gerador.wCampo(tcStr, "P24", "tpNF", 1, 1, 1, TipoNFeParaStr(det.tpNF), "Tipo de Operação");
      Gerador.wCampo(tcStr, "P25", "IE", 2, 14, 1, det.IE, "Inscrição Estadual do Emitente");
      // For model 55 the recipient group is required and the three totals stand inside it.
      if (ModeloDaChave(evento.chNFe) == "55") {
        Gerador.wGrupo("dest");
        Gerador.wCampo(tcStr, "P27", "UF", 2, 2, 1, det.dest.UF, "Sigla da UF do destinatário");
        documentoDestino(det.dest);
        if (!det.dest.IE.empty()) Gerador.wCampo(tcStr, "P31", "IE", 2, 14, 1, det.dest.IE, "Inscrição Estadual");
        Gerador.wCampo(tcDe2, "P32", "vNF", 1, 15, 1, det.vNF, "Valor Total do DF-e");
        Gerador.wCampo(tcDe2, "P33", "vICMS", 1, 15, 1, det.vICMS, "Valor do ICMS");
        Gerador.wCampo(tcDe2, "P34", "vST", 1, 15, 1, det.vST, "Valor TOTAL Icms substituição Tributária");
        Gerador.wGrupo("/dest");
      } else {
        // For the other models the recipient is optional: it is written only with a state and some
        // document, so an unidentified buyer leaves no empty group. The totals come after the
        // group, and vST is not written.
        if (!det.dest.UF.empty() && (!det.dest.CNPJCPF.empty() || !det.dest.idEstrangeiro.empty())) {
          Gerador.wGrupo("dest");
          Gerador.wCampo(tcStr, "P27", "UF", 2, 2, 1, det.dest.UF, "Sigla da UF do destinatário");
          documentoDestino(det.dest);
          Gerador.wGrupo("/dest");
        }
        Gerador.wCampo(tcDe2, "P32", "vNF", 1, 15, 1, det.vNF, "Valor Total do DF-e");
        Gerador.wCampo(tcDe2, "P33", "vICMS", 1, 15, 1, det.vICMS, "Valor do ICMS");
      }
      break;
    }
    case tePedProrrog1:
    case tePedProrrog2:
      Gerador.wCampo(tcStr, "P19", "nProt", 15, 15, 1, det.nProt, "Número do Protocolo");
      // One group per item, the item number as an attribute and the quantity as its content. An
      // empty list leaves only the protocol.
      for (int i = 0; i < det.itemPedido.Count(); ++i) {
        const TitemPedidoCollectionItem& pedido = *det.itemPedido.Items(i);
        Gerador.wGrupo("itemPedido numItem=\"" + std::to_string(pedido.numItem) + "\"");
        Gerador.wCampo(tcDe2, "P22", "qtdeItem", 1, 15, 1, pedido.qtdeItem, "Quantidade do item");
        Gerador.wGrupo("/itemPedido");
      }
      break;
    case teCanPedProrrog1:
    case teCanPedProrrog2:
      // The 54 characters are those of an event id as GerarXML builds it: this names the extension
      // request being cancelled, while nProt is its companion field.
      Gerador.wCampo(tcStr, "P19", "idPedidoCancelado", 54, 54, 1, det.idPedidoCancelado,
                     "Identificador do Pedido de Prorrogação");
      Gerador.wCampo(tcStr, "P20", "nProt", 15, 15, 1, det.nProt, "Número do Protocolo");
      break;
    case teCancSubst:
      Gerador.wCampo(tcInt, "HP20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor, "Código do Órgão do Autor");
      // The author type is the literal 1, so a value in det.tpAutor has no effect on this event.
      Gerador.wCampo(tcInt, "HP21", "tpAutor", 1, 1, 1, 1, "Tipo do Autor");
      Gerador.wCampo(tcStr, "HP22", "verAplic", 1, 20, 1, det.verAplic, "Versão do Aplicativo do Autor");
      Gerador.wCampo(tcStr, "HP23", "nProt", 15, 15, 1, det.nProt, "Número do Protocolo");
      Gerador.wCampo(tcStr, "HP30", "xJust", 15, 255, 1, det.xJust, "Justificativa");
      Gerador.wCampo(tcStr, "HP31", "chNFeRef", 44, 44, 1, det.chNFeRef, "Chave de Acesso da NF-e substituta");
      // The substitute's key is checked like the main one: a bad key is still written and leaves
      // an alert behind.
      if (!ChaveAcessoValida(det.chNFeRef))
        Gerador.wAlerta("HP31", "chNFeRef", "", "Chave de NFe Refenciada inválida");
      break;
    case teComprEntregaNFe:
      autor();
      Gerador.wCampo(tcStr, "P30", "dhEntrega", 25, 25, 1, DataHoraComFuso(det.dhEntrega, det.cOrgaoAutor),
                     "Data e hora da entrega");
      Gerador.wCampo(tcStr, "P31", "nDoc", 2, 20, 1, det.nDoc, "Documento de quem recebeu");
      Gerador.wCampo(tcStr, "P32", "xNome", 2, 60, 1, det.xNome, "Nome de quem recebeu");
      Gerador.wCampo(tcDe6, "P33", "latGPS", 1, 10, 0, det.latGPS, "Latitude");
      Gerador.wCampo(tcDe6, "P34", "longGPS", 1, 11, 0, det.longGPS, "Longitude");
      Gerador.wCampo(tcStr, "P35", "hashComprovante", 28, 28, 1, det.hashComprovante, "Hash do comprovante");
      Gerador.wCampo(tcStr, "P36", "dhHashComprovante", 25, 25, 1,
                     DataHoraComFuso(det.dhHashComprovante, det.cOrgaoAutor), "Data e hora do hash");
      break;
    case teCancComprEntregaNFe:
      autor();
      Gerador.wCampo(tcStr, "P23", "nProtEvento", 15, 15, 1, det.nProtEvento, "Protocolo do evento");
      break;
    case teAtorInteressadoNFe:
      autor();
      for (int i = 0; i < det.autXML.Count(); ++i) {
        Gerador.wGrupo("autXML");
        Gerador.wCampoCNPJCPF("P24", "P25", det.autXML.Items(i)->CNPJCPF, true, true);
        Gerador.wGrupo("/autXML");
      }
      Gerador.wCampo(tcStr, "P26", "tpAutorizacao", 1, 1, 1, AutorizacaoParaStr(det.tpAutorizacao),
                     "Tipo de autorização");
      // Only the permitting value brings the condition text; with another one the element is left
      // out altogether.
      if (det.tpAutorizacao == taPermite)
        // The schema lists the text with its accents: written as it stands.
        Gerador.wCampo(tcStr, "P27", "xCondUso", 1, 255, 1, kCondicaoUsoAtorInteressado, "Condição de Uso", false);
      break;
    // Confirmation, awareness and unknown operation end up here: they have no fields beyond
    // descEvento.
    default:
      break;
  }
}

// The type passed in decides the name, not the events in the list. Some types are named by the
// batch and others by the first event's key: batch 7 gives 7-can-eve.xml for a cancellation. With
// an empty list the names based on the key start with the hyphen. A type without a rule, such as
// the proof of delivery, raises EventoException.
std::string TEventoNFe::ObterNomeArquivo(TfscTpEvento tpEvento) const {
  const std::string lote = std::to_string(idLote);
  const std::string chave = Evento.Count() > 0 ? Evento.Items(0)->InfEvento.chNFe : std::string();
  switch (tpEvento) {
    case teCCe: return lote + "-cce.xml";
    case teCancelamento:
    case teCancSubst: return lote + "-can-eve.xml";
    case teManifDestConfirmacao:
    case teManifDestCiencia:
    case teManifDestDesconhecimento:
    case teManifDestOperNaoRealizada: return lote + "-man-des.xml";
    case teEPECNFe: return chave + "-ped-epec.xml";
    case tePedProrrog1:
    case tePedProrrog2: return chave + "-ped-prorr.xml";
    case teCanPedProrrog1:
    case teCanPedProrrog2: return chave + "-can-prorr.xml";
    default: throw EventoException("Obter nome do arquivo de Evento não Implementado!");
  }
}

// ---- stored events and the answer ----

bool TRetEventoNFe::LerXml() {
  bool resultado = false;
  try {
    // Extraction starts from the whole text. The sent event and the answer are looked for
    // independently, so the method accepts a stored event alone, an answer alone, or both in one
    // document.
    Leitor.Grupo = Leitor.Arquivo;
    if (!Leitor.rExtrai(1, "evento").empty()) {
      if (!Leitor.rExtrai(2, "infEvento").empty()) {
        // The converters need this flag for their result, but it is not tested: an unknown code
        // does not interrupt the reading.
        bool ok = false;
        InfEvento.id = Leitor.rAtributo("Id", "infEvento").AsString();
        InfEvento.SetcOrgao(Leitor.rCampo(tcInt, "cOrgao").AsInteger());
        InfEvento.tpAmb = StrParaTipoAmbiente(ok, Leitor.rCampo(tcStr, "tpAmb").AsString());
        InfEvento.CNPJ = Leitor.rCampo(tcStr, "CNPJ").AsString();
        // The model has one field for both documents, so a CPF lands in CNPJ, and GerarXML tells
        // them apart again by length.
        if (InfEvento.CNPJ.empty()) InfEvento.CNPJ = Leitor.rCampo(tcStr, "CPF").AsString();
        InfEvento.chNFe = Leitor.rCampo(tcStr, "chNFe").AsString();
        InfEvento.dhEvento = Leitor.rCampo(tcDatHor, "dhEvento").AsDateTime();
        InfEvento.tpEvento = StrParaTpEventoNFe(ok, Leitor.rCampo(tcStr, "tpEvento").AsString());
        InfEvento.nSeqEvento = Leitor.rCampo(tcInt, "nSeqEvento").AsInteger();
        InfEvento.versaoEvento = FloatParaTexto(Leitor.rCampo(tcDe2, "verEvento").AsFloat(), '.', "");

        TDetEvento& det = InfEvento.detEvento;
        if (!Leitor.rExtrai(3, "detEvento").empty()) {
          // The fields of the different event types are read without looking at tpEvento, since a
          // given event contains only its own.
          det.descEvento = Leitor.rCampo(tcStr, "descEvento").AsString();
          det.xCorrecao = Leitor.rCampo(tcStr, "xCorrecao").AsString();
          det.SetxCondUso(Leitor.rCampo(tcStr, "xCondUso").AsString());
          det.nProt = Leitor.rCampo(tcStr, "nProt").AsString();
          det.xJust = Leitor.rCampo(tcStr, "xJust").AsString();
          det.cOrgaoAutor = Leitor.rCampo(tcInt, "cOrgaoAutor").AsInteger();
          det.tpAutor = StrParaTipoAutor(ok, Leitor.rCampo(tcStr, "tpAutor").AsString());
          det.verAplic = Leitor.rCampo(tcStr, "verAplic").AsString();
          det.dhEmi = Leitor.rCampo(tcDatHor, "dhEmi").AsDateTime();
          det.tpNF = StrParaTipoNFe(ok, Leitor.rCampo(tcStr, "tpNF").AsString());
          // An EPEC can hold two IE elements, the issuer's before the dest group and the
          // recipient's inside it. This read is for the issuer's; the other is read once dest has
          // been extracted.
          det.IE = Leitor.rCampo(tcStr, "IE", "dest").AsString();
          det.dhEntrega = Leitor.rCampo(tcDatHor, "dhEntrega").AsDateTime();
          det.nDoc = Leitor.rCampo(tcStr, "nDoc").AsString();
          det.xNome = Leitor.rCampo(tcStr, "xNome").AsString();
          det.latGPS = Leitor.rCampo(tcDe6, "latGPS").AsFloat();
          det.longGPS = Leitor.rCampo(tcDe6, "longGPS").AsFloat();
          det.hashComprovante = Leitor.rCampo(tcStr, "hashComprovante").AsString();
          det.dhHashComprovante = Leitor.rCampo(tcDatHor, "dhHashComprovante").AsDateTime();
          det.nProtEvento = Leitor.rCampo(tcStr, "nProtEvento").AsString();
          det.chNFeRef = Leitor.rCampo(tcStr, "chNFeRef").AsString();
          det.tpAutorizacao = StrParaAutorizacao(ok, Leitor.rCampo(tcStr, "tpAutorizacao").AsString());
          det.vNF = Currency::FromDouble(Leitor.rCampo(tcDe2, "vNF").AsFloat());
          det.vICMS = Currency::FromDouble(Leitor.rCampo(tcDe2, "vICMS").AsFloat());
          det.vST = Currency::FromDouble(Leitor.rCampo(tcDe2, "vST").AsFloat());
          if (!Leitor.rExtrai(4, "dest").empty()) {
            det.dest.UF = Leitor.rCampo(tcStr, "UF").AsString();
            det.dest.CNPJCPF = Leitor.rCampoCNPJCPF();
            det.dest.idEstrangeiro = Leitor.rCampo(tcStr, "idEstrangeiro").AsString();
            det.dest.IE = Leitor.rCampo(tcStr, "IE").AsString();
            det.vNF = Currency::FromDouble(Leitor.rCampo(tcDe2, "vNF").AsFloat());
            det.vICMS = Currency::FromDouble(Leitor.rCampo(tcDe2, "vICMS").AsFloat());
            det.vST = Currency::FromDouble(Leitor.rCampo(tcDe2, "vST").AsFloat());
          }
          // Emptied first so that a second reading does not add to the list. The groups are
          // numbered from 1, and the first number not found ends the loop.
          det.autXML.Clear();
          for (int i = 1; !Leitor.rExtrai(4, "autXML", "", i).empty(); ++i)
            det.autXML.New()->CNPJCPF = Leitor.rCampoCNPJCPF();
        }
      }
      // The signature is a sibling of infEvento, hence level 2 again. Its URI matters most later:
      // GerarXML writes a signature only when the URI is filled.
      if (!Leitor.rExtrai(2, "Signature").empty()) {
        signature.URI = Leitor.rAtributo("Reference URI").AsString();
        signature.DigestValue = Leitor.rCampo(tcStr, "DigestValue").AsString();
        signature.SignatureValue = Leitor.rCampo(tcStr, "SignatureValue").AsString();
        signature.X509Certificate = Leitor.rCampo(tcStr, "X509Certificate").AsString();
      }
      // A stored event without any answer already counts as read, and this is the value returned
      // when no answer group follows.
      resultado = true;
    }

    // The service's answer to a batch comes in retEnvEvento, while a stored document has the
    // single retEvento beside its event. The batch form is tried first, and the name found is
    // reused to read the versao attribute.
    std::string grupo = "retEnvEvento";
    if (Leitor.rExtrai(1, grupo).empty()) {
      grupo = "retEvento";
      if (Leitor.rExtrai(1, grupo).empty()) return resultado;
    }
    bool ok = false;
    versao = Leitor.rAtributo("versao", grupo).AsString();
    idLote = Leitor.rCampo(tcInt64, "idLote").AsInt64();
    tpAmb = StrParaTipoAmbiente(ok, Leitor.rCampo(tcStr, "tpAmb").AsString());
    verAplic = Leitor.rCampo(tcStr, "verAplic").AsString();
    cOrgao = Leitor.rCampo(tcInt, "cOrgao").AsInteger();
    cStat = Leitor.rCampo(tcInt, "cStat").AsInteger();
    xMotivo = Leitor.rCampo(tcStr, "xMotivo").AsString();
    // The items are appended in document order, and the sending service relies on that: item m of
    // the list is infEvento number m + 1 of the text. Extracting the answer group first keeps the
    // infEvento that was sent out of this count.
    for (int i = 1; !Leitor.rExtrai(2, "infEvento", "", i).empty(); ++i) {
      TRetInfEvento& r = retEvento.New()->RetInfEvento;
      // At this point XML holds only the answer's own fragment; the sending service replaces it
      // when it processes the batch.
      r.XML = ConverterXMLParaUTF8(Leitor.Grupo);
      r.Id = Leitor.rAtributo("Id", "infEvento").AsString();
      r.tpAmb = StrParaTipoAmbiente(ok, Leitor.rCampo(tcStr, "tpAmb").AsString());
      r.verAplic = Leitor.rCampo(tcStr, "verAplic").AsString();
      r.cOrgao = Leitor.rCampo(tcInt, "cOrgao").AsInteger();
      r.cStat = Leitor.rCampo(tcInt, "cStat").AsInteger();
      r.xMotivo = Leitor.rCampo(tcStr, "xMotivo").AsString();
      r.chNFe = Leitor.rCampo(tcStr, "chNFe").AsString();
      r.tpEvento = StrParaTpEventoNFe(ok, Leitor.rCampo(tcStr, "tpEvento").AsString());
      r.xEvento = Leitor.rCampo(tcStr, "xEvento").AsString();
      r.nSeqEvento = Leitor.rCampo(tcInt, "nSeqEvento").AsInteger();
      r.CNPJDest = Leitor.rCampo(tcStr, "CNPJDest").AsString();
      // As with the author, one field serves for both kinds of document.
      if (r.CNPJDest.empty()) r.CNPJDest = Leitor.rCampo(tcStr, "CPFDest").AsString();
      r.emailDest = Leitor.rCampo(tcStr, "emailDest").AsString();
      r.cOrgaoAutor = Leitor.rCampo(tcInt, "cOrgaoAutor").AsInteger();
      r.dhRegEvento = Leitor.rCampo(tcDatHor, "dhRegEvento").AsDateTime();
      r.nProt = Leitor.rCampo(tcStr, "nProt").AsString();
      // The element repeats, so its occurrences are taken by number from 1 until one is missing.
      for (int j = 1; !Leitor.rExtrai(3, "chNFePend", "", j).empty(); ++j)
        r.chNFePend.New()->ChavePend = Leitor.rCampo(tcStr, "chNFePend").AsString();
    }
    resultado = true;
  } catch (const std::exception&) {
    // An error ends the reading with false, but what was read before it stays in the fields and
    // lists.
    resultado = false;
  }
  return resultado;
}

// Copies the event's identification only; the detail is left to the caller. The organ is copied
// through cOrgao(), so one that was only implied by the key becomes an explicit value in the
// destination: 0 with a key starting with 43 arrives as 43.
void CopiarIdentificacaoEvento(const TInfEvento& Origem, TInfEvento& Destino) {
  Destino.id = Origem.id;
  Destino.SetcOrgao(Origem.cOrgao());
  Destino.tpAmb = Origem.tpAmb;
  Destino.CNPJ = Origem.CNPJ;
  Destino.chNFe = Origem.chNFe;
  Destino.dhEvento = Origem.dhEvento;
  Destino.tpEvento = Origem.tpEvento;
  Destino.nSeqEvento = Origem.nSeqEvento;
  Destino.versaoEvento = Origem.versaoEvento;
}

bool TEventoNFe::LerXML(const std::string& CaminhoArquivo) {
  // Adds the file's event to the list, with the effects described for LerXMLFromString.
  return LerXMLFromString(TextoDoArquivo(LerArquivo(CaminhoArquivo)));
}

// Parses into a temporary TRetEventoNFe and copies the result into a new item, so calling it for
// several files gathers their events in one list. The item is added even when the reading fails;
// the return value is what tells the caller.
bool TEventoNFe::LerXMLFromString(const std::string& AXML) {
  TRetEventoNFe lido;
  lido.Leitor.Arquivo = AXML;
  const bool resultado = lido.LerXml();

  TInfEventoCollectionItem& item = *Evento.New();
  // The text is kept as received, separately from the fields parsed out of it.
  item.XML = AXML;
  TInfEvento& evento = item.InfEvento;
  const TInfEvento& origem = lido.InfEvento;
  CopiarIdentificacaoEvento(origem, evento);

  TDetEvento& det = evento.detEvento;
  const TDetEvento& d = origem.detEvento;
  det.descEvento = d.descEvento;
  det.xCorrecao = d.xCorrecao;
  // An empty condition becomes the correction letter's text for any type. This does not reach the
  // XML of the others, because GerarDetalhes writes the field only for that letter.
  det.SetxCondUso(d.xCondUso());
  det.nProt = d.nProt;
  det.xJust = d.xJust;
  det.cOrgaoAutor = d.cOrgaoAutor;
  det.tpAutor = d.tpAutor;
  det.verAplic = d.verAplic;
  det.dhEmi = d.dhEmi;
  det.tpNF = d.tpNF;
  det.IE = d.IE;
  det.dhEntrega = d.dhEntrega;
  det.nDoc = d.nDoc;
  det.xNome = d.xNome;
  det.latGPS = d.latGPS;
  det.longGPS = d.longGPS;
  det.hashComprovante = d.hashComprovante;
  det.dhHashComprovante = d.dhHashComprovante;
  det.nProtEvento = d.nProtEvento;
  det.chNFeRef = d.chNFeRef;
  det.tpAutorizacao = d.tpAutorizacao;
  det.dest = d.dest;
  det.vNF = d.vNF;
  det.vICMS = d.vICMS;
  det.vST = d.vST;
  if (d.autXML.Count() > 0) det.autXML.New()->CNPJCPF = d.autXML.Items(0)->CNPJCPF;

  // With the URI copied, GerarXML writes this signature out again together with the event.
  item.signature.URI = lido.signature.URI;
  item.signature.DigestValue = lido.signature.DigestValue;
  item.signature.SignatureValue = lido.signature.SignatureValue;
  item.signature.X509Certificate = lido.signature.X509Certificate;

  // A stored document answers a single event, so the first item is the one used. Without an answer
  // RetInfEvento keeps its initial values.
  if (lido.retEvento.Count() > 0) {
    const TRetInfEvento& r = lido.retEvento.Items(0)->RetInfEvento;
    TRetInfEvento& destino = item.RetInfEvento;
    destino.Id = r.Id;
    destino.tpAmb = r.tpAmb;
    destino.verAplic = r.verAplic;
    destino.cOrgao = r.cOrgao;
    destino.cStat = r.cStat;
    destino.xMotivo = r.xMotivo;
    destino.chNFe = r.chNFe;
    destino.tpEvento = r.tpEvento;
    destino.xEvento = r.xEvento;
    destino.nSeqEvento = r.nSeqEvento;
    destino.cOrgaoAutor = r.cOrgaoAutor;
    destino.CNPJDest = r.CNPJDest;
    destino.emailDest = r.emailDest;
    destino.dhRegEvento = r.dhRegEvento;
    destino.nProt = r.nProt;
    destino.XML = r.XML;
  }
  return resultado;
}

// Replaces the current events, unlike LerXMLFromString, which adds to them. CCe set to true makes
// every event a correction letter, whatever type the INI gives.
bool TEventoNFe::LerFromIni(const std::string& AIniString, bool CCe) {
  TMemIniFile ini;
  CarregarIni(AIniString, ini);
  Evento.Clear();
  // The section EVENTO is preferred and CCE is the fallback. The leading "0" gives stoll a digit
  // even when the text has none: an empty value reads as 0, and "12" becomes "012", which is still
  // 12 in base 10. A number too large for 64 bits raises an exception.
  idLote = std::stoll("0" + ApenasDigitos(ini.ReadString("EVENTO", "idLote", ini.ReadString("CCE", "idLote", "0"))));

  for (int n = 1;; ++n) {
    // Sections are EVENTO001, EVENTO002 and so on without gaps. The first one whose chNFe is
    // missing, empty or FIM ends the reading, so sections after a gap are not seen.
    const std::string secao = "EVENTO" + Int64ComZeros(n, 3);
    const std::string chave = ini.ReadString(secao, "chNFe", "FIM");
    if (chave.empty() || chave == "FIM") break;
    TInfEvento& evento = Evento.New()->InfEvento;
    evento.chNFe = chave;
    evento.SetcOrgao(ini.ReadInteger(secao, "cOrgao", 0));
    evento.CNPJ = ini.ReadString(secao, "CNPJ", "");
    evento.dhEvento = DataHoraIni(ini, secao, "dhEvento");
    bool ok = false;
    // ok is declared for the converters and is not tested here either.
    evento.tpEvento = CCe ? teCCe : StrParaTpEventoNFe(ok, ini.ReadString(secao, "tpEvento", ""));
    evento.nSeqEvento = ini.ReadInteger(secao, "nSeqEvento", 1);
    evento.versaoEvento = ini.ReadString(secao, "versaoEvento", "1.00");

    TDetEvento& det = evento.detEvento;
    // The EPEC has its own set of fields. Its recipient comes from the section DEST, which has no
    // event number and is therefore shared by the EPEC events of the same INI.
    if (evento.tpEvento == teEPECNFe) {
      det.cOrgaoAutor = ini.ReadInteger(secao, "cOrgaoAutor", 0);
      det.tpAutor = StrParaTipoAutor(ok, ini.ReadString(secao, "tpAutor", "1"));
      det.verAplic = ini.ReadString(secao, "verAplic", "1.0");
      det.dhEmi = DataHoraIni(ini, secao, "dhEmi");
      det.tpNF = StrParaTipoNFe(ok, ini.ReadString(secao, "tpNF", "1"));
      det.IE = ini.ReadString(secao, "IE", "");
      det.dest.UF = ini.ReadString("DEST", "DestUF", "");
      det.dest.CNPJCPF = ini.ReadString("DEST", "DestCNPJCPF", "");
      det.dest.IE = ini.ReadString("DEST", "DestIE", "");
      det.vNF = Currency::FromDouble(DecimalIni(ini, secao, "vNF"));
      det.vICMS = Currency::FromDouble(DecimalIni(ini, secao, "vICMS"));
      det.vST = Currency::FromDouble(DecimalIni(ini, secao, "vST"));
    } else {
      // The other types share one set of reads; a field that does not apply to the type is absent
      // from the INI and stays empty. An empty xCondUso takes the correction letter's text.
      det.xCorrecao = ini.ReadString(secao, "xCorrecao", "");
      det.SetxCondUso(ini.ReadString(secao, "xCondUso", ""));
      det.nProt = ini.ReadString(secao, "nProt", "");
      det.xJust = ini.ReadString(secao, "xJust", "");
      det.cOrgaoAutor = ini.ReadInteger(secao, "cOrgaoAutor", 0);
      det.verAplic = ini.ReadString(secao, "verAplic", "1.0");
      det.chNFeRef = ini.ReadString(secao, "chNFeRef", "");
      det.nProtEvento = ini.ReadString(secao, "nProtEvento", "");
    }
    // Run for the three types below. It reads the organ and the application version again and adds
    // tpAutor, which the common reads above leave out.
    auto autor = [&] {
      det.cOrgaoAutor = ini.ReadInteger(secao, "cOrgaoAutor", 0);
      det.tpAutor = StrParaTipoAutor(ok, ini.ReadString(secao, "tpAutor", "1"));
      det.verAplic = ini.ReadString(secao, "verAplic", "1.0");
    };
    if (evento.tpEvento == teComprEntregaNFe) {
      autor();
      det.dhEntrega = DataHoraIni(ini, secao, "dhEntrega");
      det.nDoc = ini.ReadString(secao, "nDoc", "");
      det.xNome = ini.ReadString(secao, "xNome", "");
      det.latGPS = DecimalIni(ini, secao, "latGPS");
      det.longGPS = DecimalIni(ini, secao, "longGPS");
      det.hashComprovante = ini.ReadString(secao, "hashComprovante", "");
      det.dhHashComprovante = DataHoraIni(ini, secao, "dhHashComprovante");
    } else if (evento.tpEvento == teCancComprEntregaNFe) {
      autor();
      det.nProtEvento = ini.ReadString(secao, "nProtEvento", "");
    } else if (evento.tpEvento == teAtorInteressadoNFe) {
      autor();
      det.tpAutorizacao = StrParaAutorizacao(ok, ini.ReadString(secao, "tpAutorizacao", "0"));
      // The authorised documents are in sections autXML01, autXML02 and so on, also numbered
      // without gaps and without the event's number. Only the digits are stored, so punctuation in
      // the INI does no harm.
      for (int m = 1;; ++m) {
        const std::string documento = ini.ReadString("autXML" + Int64ComZeros(m, 2), "CNPJCPF", "FIM");
        if (documento.empty() || documento == "FIM") break;
        det.autXML.New()->CNPJCPF = ApenasDigitos(documento);
      }
    }
  }
  // An INI without event sections also returns true, with an empty list; callers who need events
  // have to look at Evento.Count().
  return true;
}

}  // namespace nfe
