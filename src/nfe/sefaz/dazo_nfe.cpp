/*
 * Adapts the base component to the NF-e and NFC-e by supplying the model prefix, namespace and
 * schema names that the base's searches ask for through virtual calls. Lookups by layout take
 * state, environment and version from the settings and pass them to the base. The consumer's QR
 * code and consultation addresses come from the same table, under "NFCe" and with the QR code's
 * version instead of the document's. Status codes and XML texts are classified by fixed lists. The
 * linked DANFE and this component point at each other, so both ends of that link change together.
 */
#include "nfe/sefaz/dazo_nfe.h"

#include "nfe/model/nfe_writer.h"
#include "nfe/sefaz/nfe_eventos.h"
#include "nfe/sefaz/nfe_mensagens.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "dfe/check_digit.h"
#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/time_zone.h"
#include "platform/crypto/openssl_util.h"
#include "platform/rtl/text.h"

namespace nfe {

TCartaCorrecao::TCartaCorrecao() : FCCe(std::make_unique<TEventoNFe>()) {}

TCartaCorrecao::~TCartaCorrecao() = default;

TDAZoNFe::TDAZoNFe(TDAZoComponent* AOwner) : TDAZoDFe(AOwner, TAdiarCriacao{}) {
  // Called from this body so that the overrides of CreateConfiguracoes and GetNameSpaceURI are
  // used. It comes first because the objects created below receive this component and may reach
  // its settings.
  Iniciar();
  FNotasFiscais = std::make_unique<TNotasFiscais>(this);
  FCartaCorrecao = std::make_unique<TCartaCorrecao>();
  FEventoNFe = std::make_unique<TEventoNFe>();
  FWebServices = std::make_unique<TWebServices>(*this);
  FInutNFe = std::make_unique<TinutNFe>();
}

// The services go first: they reach the component's settings and facade until they are gone.
TDAZoNFe::~TDAZoNFe() { FWebServices.reset(); }

// The rest of the class binds Configuracoes() to TConfiguracoesNFe, so the object made here has to
// be of that type.
std::unique_ptr<TConfiguracoes> TDAZoNFe::CreateConfiguracoes() { return std::make_unique<TConfiguracoesNFe>(this); }

void TDAZoNFe::SetStatus(TStatusDAZoNFe stNewStatus) {
  if (stNewStatus == FStatus) return;
  // Stored before the event, so that the handler already reads the new status; an unchanged status
  // raises no event.
  FStatus = stNewStatus;
  if (OnStatusChange) OnStatusChange(*this);
}

void TDAZoNFe::SetDANFE(IDAZoDANFe* AValue) {
  if (AValue == FDANFE) return;
  IDAZoDANFe* anterior = FDANFE;
  if (FDANFEComponente) FDANFEComponente->RemoveFreeNotification(this);
  // Changed before either partner is called, so that a call back into SetDANFE with the new value
  // returns at once.
  FDANFE = AValue;
  FDANFEComponente = AValue ? &AValue->Componente() : nullptr;
  // The old partner is released only if it still points here; one linked to another component in
  // the meantime keeps that link.
  if (anterior && anterior->DAZoNFe() == this) anterior->SetDAZoNFe(nullptr);
  if (AValue) {
    FDANFEComponente->FreeNotification(this);
    AValue->SetDAZoNFe(this);
  }
}

void TDAZoNFe::Notification(TDAZoComponent* AComponent, TOperation Operation) {
  TDAZoDFe::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && FDANFEComponente && AComponent == FDANFEComponente) {
    FDANFE = nullptr;
    FDANFEComponente = nullptr;
  }
}

void TDAZoNFe::EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                           const std::vector<std::string>& sMensagem, const std::vector<std::string>& sCC,
                           const std::vector<std::string>& Anexos, std::istream* StreamNFe,
                           const std::string& NomeArq, const std::vector<std::string>& sReplyTo) {
  // The status goes back to stIdle on both paths, and a failure still reaches the caller.
  SetStatus(stNFeEmail);
  try {
    TDAZoDFe::EnviarEmail(sPara, sAssunto, sMensagem, sCC, Anexos, StreamNFe, NomeArq, sReplyTo);
  } catch (...) {
    SetStatus(stIdle);
    throw;
  }
  SetStatus(stIdle);
}

std::string TDAZoNFe::GetNomeModeloDFe() const { return ModeloDFParaPrefixo(Configuracoes().Geral().ModeloDF()); }

std::string TDAZoNFe::GetNameSpaceURI() const { return kNamespaceNFe; }

std::string TDAZoNFe::GetNomeSchema(const std::string& NomeServico) const {
  bool ok = false;
  const TLayOut layout = ServicoParaLayOut(ok, NomeServico);
  // A service without a layout gives "", which makes the base skip the schema search.
  return ok ? SchemaNFeParaStr(LayOutParaSchema(layout)) : "";
}

bool TDAZoNFe::CstatConfirmada(int AValue) {
  switch (AValue) {
    case 100: case 110: case 150: case 301: case 302: case 303: return true;
    default: return false;
  }
}

// Shares CstatConfirmada's list, so a code added there counts here too.
bool TDAZoNFe::CstatProcessado(int AValue) { return CstatConfirmada(AValue); }

// Has no code in common with CstatConfirmada, so one code is never both confirmed and cancelled.
bool TDAZoNFe::CstatCancelada(int AValue) {
  switch (AValue) {
    case 101: case 135: case 151: case 155: return true;
    default: return false;
  }
}

bool TDAZoNFe::EhAutorizacao(TfscVersaoDF AVersao, TfscModeloDF AModelo, int AUFCodigo) {
  // For an NFC-e at ve310 the state alone decides; in all other cases the version does.
  if (AModelo == moNFCe && AVersao == ve310) return AUFCodigo != 13;
  return AVersao == ve310 || AVersao == ve400;
}

TSchemaNFe TDAZoNFe::IdentificaSchema(const std::string& AXML) {
  // The order matters: the first tag found decides, so a text holding infNFe is a note whatever
  // else it contains. A text with none of the tags counts as a note too.
  if (AXML.find("<infNFe") != std::string::npos) return schNfe;
  if (AXML.find("<infCanc") != std::string::npos) return schcancNFe;
  if (AXML.find("<infInut") != std::string::npos) return schInutNFe;
  if (AXML.find("<infEvento") == std::string::npos) return schNfe;
  std::string tipo;
  const size_t inicio = AXML.find("<tpEvento>");
  if (inicio != std::string::npos) {
    // 10 is the length of "<tpEvento>".
    const size_t de = inicio + 10;
    const size_t fim = AXML.find("</tpEvento>", de);
    tipo = Trim(AXML.substr(de, fim == std::string::npos ? std::string::npos : fim - de));
  }
  if (tipo == "110111") return schEnvEventoCancNFe;
  if (tipo == "210200" || tipo == "210210" || tipo == "210220" || tipo == "210240") return schEnvConfRecebto;
  if (tipo == "110140") return schEnvEPEC;
  // Any other event type, or none at all, is taken as a correction letter.
  return schEnvCCe;
}

std::string TDAZoNFe::GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico) {
  const std::string nome = GetNomeSchema(LayOutParaServico(ALayOut));
  if (nome.empty()) return "";
  // A copy, as the search may lower it: asking for 4.00 where only 3.10 exists returns the 3.10
  // file.
  double versao = VersaoServico;
  std::string arquivo;
  LocalizarArquivoSchema(nome, versao, arquivo);
  return arquivo;
}

// Composes the path from the names alone, without the folder search of GerarNomeArqSchema, so no
// lower version is tried. Only the EPEC file name carries the model's prefix.
std::string TDAZoNFe::GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico) const {
  if (VersaoServico == 0) return "";
  return Configuracoes().Arquivos().PathSchemas() + SchemaEventoParaStr(ASchemaEventoNFe) +
         (ASchemaEventoNFe == schEnvEPEC ? GetNomeModeloDFe() : std::string()) + "_v" +
         FormatarVersao(VersaoServico) + ".xsd";
}

TfscVersaoQrCode TDAZoNFe::AjustarVersaoQRCode(TfscVersaoQrCode AVersaoQRCode, TfscVersaoDF AVersaoXML) {
  // Relies on both enumerations being declared in ascending order. Up to ve310 the setting is
  // ignored; above that, veqr100 is the minimum.
  if (AVersaoXML <= ve310) return veqr000;
  return AVersaoQRCode > veqr100 ? AVersaoQRCode : veqr100;
}

void TDAZoNFe::LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL, std::string& Servico,
                                  std::string& SoapAction) {
  const TConfiguracoesNFe& conf = Configuracoes();
  std::string uf = conf.WebServices().UF();
  // In these two contingency modes the address comes from the virtual service's section instead of
  // the state's own.
  if (conf.Geral().FormaEmissao == teSVCAN)
    uf = "SVC-AN";
  else if (conf.Geral().FormaEmissao == teSVCRS)
    uf = "SVC-RS";
  // Versao is purely a result here: the value passed in is overwritten by the configured version.
  Versao = VersaoDFParaDbl(conf.Geral().VersaoDF);
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  TDAZoDFe::LerServicoDeParams(GetNomeModeloDFe(), uf, conf.WebServices().Ambiente, LayOutParaServico(LayOutServico),
                               Versao, URL, Servico, SoapAction);
}

void TDAZoNFe::LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL) {
  std::string servico, soapAction;
  LerServicoDeParams(LayOutServico, Versao, URL, servico, soapAction);
}

std::string TDAZoNFe::LerVersaoDeParams(TLayOut LayOutServico) {
  const TConfiguracoesNFe& conf = Configuracoes();
  return FormatarVersao(TDAZoDFe::LerVersaoDeParams(GetNomeModeloDFe(), conf.WebServices().UF(),
                                                    conf.WebServices().Ambiente, LayOutParaServico(LayOutServico),
                                                    VersaoDFParaDbl(conf.Geral().VersaoDF)));
}

// Builds 35 digits plus a check digit: state (2), emission type (1), addressee (14), total in
// cents (14), ICMS flag (1), ST flag (1), day of issue (2). A change in any width shifts
// everything after it.
std::string TDAZoNFe::GerarChaveContingencia(const TNFe& FNFe) {
  const bool exterior = FNFe.Dest.EnderDest.UF == "EX";
  std::string chave;
  if (exterior) {
    chave = "99";
  } else {
    // The state is that of the addressee for an outgoing note and of the issuer otherwise.
    // Municipality 3550308 gives "35".
    const int municipio = FNFe.Ide.tpNF == tnSaida ? FNFe.Dest.EnderDest.cMun : FNFe.Emit.EnderEmit.cMun;
    chave = ZerosEsquerda(std::to_string(municipio), 7).substr(0, 2);
  }
  switch (FNFe.Ide.tpEmis) {
    case teContingencia:
    case teFSDA:
    case teSVCAN:
    case teSVCRS: chave += TipoEmissaoParaStr(FNFe.Ide.tpEmis); break;
    default: chave += "0"; break;
  }
  chave += exterior ? std::string(14, '0') : ZerosEsquerda(Trim(FNFe.Dest.CNPJCPF), 14);
  // Cents, a tie going to the even number: the two-decimal text without its point.
  const std::string centavos = ApenasDigitos(FNFe.Total.ICMSTot.vNF.ToFixed(2));
  // 1234.50 becomes "123450" and then "00000000123450"; keeping the last 14 digits holds the width
  // for larger totals.
  const std::string valor = ZerosEsquerda(centavos, 14);
  chave += valor.substr(valor.size() - 14);
  // 1 stands for an amount present, 2 for zero; the next flag works alike.
  chave += FNFe.Total.ICMSTot.vICMS != Currency() ? "1" : "2";
  chave += FNFe.Total.ICMSTot.vST != Currency() ? "1" : "2";
  chave += InteiroComZeros(DecodeDate(FNFe.Ide.dEmi).day, 2);
  const std::string digitos = ApenasDigitos(chave);
  int digito = 0;
  // Without 35 digits the check digit stays 0.
  if (digitos.size() >= 35) digito = DigitoModulo11(SomaPonderada(digitos.substr(0, 35), {2, 3, 4, 5, 6, 7, 8, 9}));
  return chave + std::to_string(digito);
}

TfscVersaoQrCode TDAZoNFe::VersaoQRCodePara(double Versao) const {
  bool ok = false;
  return AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode, DblParaVersaoDF(ok, Versao));
}

std::string TDAZoNFe::GetURLQRCode(int CUF, TfscTipoAmbiente TipoAmbiente, const std::string& AChaveNFe,
                                   const std::string& Destinatario, TDateTime DataHoraEmissao,
                                   Currency ValorTotalNF, Currency ValorTotalICMS, const std::string& DigestValue,
                                   double Versao) {
  const TGeralConfNFe& geral = Configuracoes().Geral();
  // Without the taxpayer's own code SEFAZ refuses the QR code: no code is made up in its place.
  if (geral.CSC().empty()) throw EDAZoNFeException("CSC não informado (Configuracoes.Geral.CSC)");

  const TfscVersaoQrCode versaoQR = VersaoQRCodePara(Versao);
  const std::string uf = CUFParaUF(CUF);
  const std::string url = LerURLDeParams("NFCe", uf, TipoAmbiente, "URL-QRCode", VersaoQrCodeParaDbl(versaoQR));
  const std::string chave = ApenasDigitos(AChaveNFe);
  const std::string destinatario = Trim(Destinatario);

  std::string dataHoraHex = BytesParaHex(DataHoraISO(DataHoraEmissao) + FusoHorarioUF(uf, DataHoraEmissao));
  std::string digestHex = BytesParaHex(DigestValue);
  // The case has to be settled before the hash is taken, because these texts are part of what is
  // hashed.
  if (CUF == 35 || CUF == 41 || CUF == 50) {
    dataHoraHex = LowerCase(dataHoraHex);
    digestHex = LowerCase(digestHex);
  }

  const int idCSC = std::atoi(geral.IdCSC().c_str());
  // An identifier "000001" is written as "1" for veqr200 and as "000001" for the other versions.
  const std::string idToken = versaoQR == veqr200 ? std::to_string(idCSC) : InteiroComZeros(idCSC, 6);
  const std::string vNF = ValorTotalNF.ToFixed(2);
  const std::string vICMS = ValorTotalICMS.ToFixed(2);
  const std::string ambiente = TipoAmbienteParaStr(TipoAmbiente);

  std::string parametros;
  // This form has fields separated by "|"; day, total and digest are added only when the key's
  // emission type is 9. The other form names its parameters and leaves out cDest altogether when
  // there is no addressee.
  if (versaoQR == veqr200) {
    parametros = chave + "|" + VersaoQrCodeParaStr(versaoQR) + "|" + ambiente + "|";
    if (TipoEmissaoDaChave(chave) == 9)
      parametros += InteiroComZeros(DecodeDate(DataHoraEmissao).day, 2) + "|" + vNF + "|" + digestHex + "|";
  } else {
    parametros = "chNFe=" + chave + "&nVersao=100&tpAmb=" + ambiente +
                 (destinatario.empty() ? std::string() : "&cDest=" + destinatario) + "&dhEmi=" + dataHoraHex +
                 "&vNF=" + vNF + "&vICMS=" + vICMS + "&digVal=" + digestHex + "&cIdToken=";
  }
  // The hash covers exactly the parameters and identifier that appear in the address, followed by
  // the CSC. The CSC itself is not put into the address, so any change to the visible text must be
  // made before this point.
  const std::string hash = crypto::HexUpper(
      crypto::DigestBytes(crypto::DigestByName("sha1"), TextoParaAnsi(parametros + idToken + geral.CSC())));

  // The table's address may already end in "?p="; it is added only when absent.
  if (versaoQR == veqr200)
    return url + (url.find("?p=") == std::string::npos ? "?p=" : "") + parametros + idToken + "|" + hash;
  // An address that already has a query is continued with "&".
  return url + (url.find('?') == std::string::npos ? "?" : "&") + parametros + idToken + "&cHashQRCode=" + hash;
}

std::string TDAZoNFe::GetURLConsultaNFCe(int CUF, TfscTipoAmbiente TipoAmbiente, double Versao) {
  // The table is searched by the QR code version derived from the document's version, not by the
  // document's version itself.
  return LerURLDeParams("NFCe", CUFParaUF(CUF), TipoAmbiente, "URL-ConsultaNFCe",
                        VersaoQrCodeParaDbl(VersaoQRCodePara(Versao)));
}

}  // namespace nfe
