/*
 * Builds the admCscNFCe request, reads the retAdmCscNFCe answer and joins both in one web service.
 * DefinirDadosMsg copies the caller's fields into a temporary request and keeps only its text in
 * FPDadosMsg, while TratarResposta fills the reader held by the service, from which GerarMsgLog
 * later takes its values. Reading appends to dadosCsc, so it is the new reader made by Clear that
 * gives an exchange an empty list.
 */
#include "nfe/sefaz/nfe_csc.h"

#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "nfe/sefaz/nfe_mensagens.h"
#include "platform/rtl/datetime.h"

namespace nfe {

namespace {
const std::string kCRLF = "\r\n";
}  // namespace

bool TAdmCSCNFCe::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  Gerador.wGrupo("admCscNFCe " + AtributoNameSpaceNFe() + " versao=\"" + Versao + "\"");
  Gerador.wCampo(tcStr, "AP03", "tpAmb", 1, 1, 1, TipoAmbienteParaStr(tpAmb), "Identificação do Ambiente");
  Gerador.wCampo(tcStr, "AP04", "indOp", 1, 1, 1, IndOperacaoParaStr(indOP), "Indicador de Operação");
  Gerador.wCampo(tcStr, "AP05", "raizCNPJ", 8, 8, 1, raizCNPJ, "Raiz do CNPJ");
  if (indOP == ioRevogaCSC) {
    Gerador.wGrupo("dadosCsc");
    // Padded with zeros to the fixed width of six: id 7 is written as 000007.
    Gerador.wCampo(tcStr, "AP07", "idCsc", 6, 6, 1, InteiroComZeros(idCsc, 6), "Identificador do CSC");
    Gerador.wCampo(tcStr, "AP08", "codigoCsc", 16, 16, 1, codigoCsc, "Código do CSC");
    Gerador.wGrupo("/dadosCsc");
  }
  Gerador.wGrupo("/admCscNFCe");
  // An alert only changes the result; the generated text stays in ArquivoFormatoXML either way.
  return Gerador.ListaDeAlertas.empty();
}

std::string TAdmCSCNFCe::ObterNomeArquivo() const { return DataHoraCompacta(Now()) + "-ped-csc.xml"; }

bool TRetAdmCSCNFCe::LerXml() {
  try {
    Leitor.Grupo = Leitor.Arquivo;
    if (Leitor.rExtrai(1, "retAdmCscNFCe").empty()) return false;
    versao = Leitor.rAtributo("versao").AsString();
    bool ok = false;
    tpAmb = StrParaTipoAmbiente(ok, Leitor.rCampo(tcStr, "tpAmb").AsString());
    indOP = StrParaIndOperacao(ok, Leitor.rCampo(tcStr, "indOp").AsString());
    cStat = Leitor.rCampo(tcInt, "cStat").AsInteger();
    xMotivo = Leitor.rCampo(tcStr, "xMotivo").AsString();
    int lidos = 0;
    // Occurrences are numbered from 1 and the first empty one ends the loop: with two codes, i = 1
    // and 2 are read and i = 3 stops it.
    for (int i = 1; !Leitor.rExtrai(2, "dadosCsc", "", i).empty(); ++i) {
      ++lidos;
      TRetdadosCscCollectionItem& item = *dadosCsc.New();
      item.idCsc = Leitor.rCampo(tcInt, "idCsc").AsInteger();
      item.codigoCsc = Leitor.rCampo(tcStr, "codigoCsc").AsString();
    }
    // Tests the groups read by this call, not the size of dadosCsc, which may hold items from an
    // earlier reading.
    if (lidos == 0) dadosCsc.New();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TAdministrarCSCNFCe::TAdministrarCSCNFCe(TDAZoNFe& AOwner) : TNFeWebService(AOwner) { Clear(); }

void TAdministrarCSCNFCe::Clear() {
  TNFeWebService::Clear();
  AplicarInfoServico(stAdmCSCNFCe);
  FretAdmCSCNFCe = std::make_unique<TRetAdmCSCNFCe>();
}

void TAdministrarCSCNFCe::DefinirServicoEAction() {
  ServicoEActionNFe(FPLayout, GetUrlWsdl(), FPConfiguracoesNFe.Geral().VersaoDF >= ve400, CasoBahia(), false,
                    FPServico, FPSoapAction);
}

void TAdministrarCSCNFCe::DefinirDadosMsg() {
  TAdmCSCNFCe pedido;
  pedido.tpAmb = FPConfiguracoes.WebServices().Ambiente;
  pedido.raizCNPJ = RaizCNPJ;
  pedido.indOP = indOP;
  pedido.idCsc = idCsc;
  pedido.codigoCsc = codigoCsc;
  pedido.Versao = FPVersaoServico;
  AjustarOpcoes(pedido.Gerador.Opcoes);
  pedido.GerarXML();
  FPDadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

bool TAdministrarCSCNFCe::TratarResposta() {
  TRetAdmCSCNFCe& r = *FretAdmCSCNFCe;
  r.Leitor.Arquivo = ExtrairResposta(stAdmCSCNFCe);
  // The result can be ignored because the status decides: without the answer group, a new reader
  // keeps cStat 0, which is outside the accepted range.
  r.LerXml();
  FPMsg = r.xMotivo;
  return r.cStat >= 150 && r.cStat <= 153;
}

std::string TAdministrarCSCNFCe::GerarMsgLog() {
  const TRetAdmCSCNFCe& r = *FretAdmCSCNFCe;
  return "Versão Layout: " + r.versao + " " + kCRLF + "Ambiente: " + TipoAmbienteParaStr(r.tpAmb) + " " + kCRLF +
         "Status Código: " + std::to_string(r.cStat) + " " + kCRLF + "Status Descrição: " + r.xMotivo + " " + kCRLF;
}

// The exception's own text is left out; the message is the fixed one registered for this service.
std::string TAdministrarCSCNFCe::GerarMsgErro(const std::exception& /*E*/) {
  return InfoServicoNFe(stAdmCSCNFCe).TextoErro;
}

}  // namespace nfe
