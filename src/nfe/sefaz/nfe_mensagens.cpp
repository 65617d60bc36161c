/*
 * Builds the XML requests for service status, NF-e lookup, voiding of a number range, receipt
 * lookup and taxpayer registration, and reads the status and voiding answers. Each GerarXML
 * empties the generator's text, writes its groups and fields in order and returns true only when
 * the alert list is empty, so invalid content leaves an alert while the text is still produced.
 * The answer readers start from Leitor.Arquivo, extract their group, take the common fields
 * through LerCabecalho and then their own. Voiding goes both ways: TinutNFe writes the request,
 * and also loads a stored one together with its answer.
 */
#include "nfe/sefaz/nfe_mensagens.h"

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/fsc_conversao_document.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "nfe/model/nfe_writer.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

constexpr const char* kConteudoInvalido = "Conteúdo inválido";

// The leading space lets the result follow the namespace attribute directly; AtributoNameSpaceNFe
// has none, so its callers put the space after the tag name.
std::string VersaoAtributo(const std::string& versao) { return " versao=\"" + versao + "\""; }

// The conversion's success flag is dropped here, so a caller receives the resulting value without
// learning whether the text was recognised.
TfscTipoAmbiente LerAmbiente(TLeitor& leitor) {
  bool ok = false;
  return StrParaTipoAmbiente(ok, leitor.rCampo(tcStr, "tpAmb").AsString());
}

}  // namespace

std::string AtributoNameSpaceNFe() { return std::string("xmlns=\"") + kNamespaceNFe + "\""; }

// Reads from the group the reader is currently on, so the caller must have extracted the answer's
// group first.
void TCabecalhoRetorno::LerCabecalho(TLeitor& Leitor) {
  tpAmb = LerAmbiente(Leitor);
  verAplic = Leitor.rCampo(tcStr, "verAplic").AsString();
  cStat = Leitor.rCampo(tcInt, "cStat").AsInteger();
  xMotivo = Leitor.rCampo(tcStr, "xMotivo").AsString();
  cUF = Leitor.rCampo(tcInt, "cUF").AsInteger();
}

// ---- consStatServ ----

TConsStatServ::TConsStatServ(std::string AVersao, std::string ANameSpace, std::string AtagGrupoMsg, bool AGerarcUF)
    : FVersao(std::move(AVersao)),
      FNameSpace(std::move(ANameSpace)),
      FtagGrupoMsg(std::move(AtagGrupoMsg)),
      FGerarcUF(AGerarcUF) {}

bool TConsStatServ::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  // The tag name is a fixed stem plus FtagGrupoMsg, and FNameSpace is inserted as a complete
  // attribute text. The closing group must be built with the same suffix.
  Gerador.wGrupo("consStatServ" + FtagGrupoMsg + " " + FNameSpace + VersaoAtributo(FVersao));
  Gerador.wCampo(tcStr, "FP03", "tpAmb", 1, 1, 1, TipoAmbienteParaStr(tpAmb), "Identificação do Ambiente");
  if (FGerarcUF) Gerador.wCampo(tcInt, "FP04", "cUF", 2, 2, 1, cUF, "Código do UF (Unidade da Federação)");
  Gerador.wCampo(tcStr, "FP05", "xServ", 6, 6, 1, "STATUS", "Descrição do serviço");
  Gerador.wGrupo("/consStatServ" + FtagGrupoMsg);
  return Gerador.ListaDeAlertas.empty();
}

// The name comes from the clock at the moment of the call and not from the message, so a caller
// that needs it again should keep the result.
std::string TConsStatServ::ObterNomeArquivo() const { return DataHoraCompacta(Now()) + "-ped-sta.xml"; }

TRetConsStatServ::TRetConsStatServ(std::string AtagGrupoMsg) : FtagGrupoMsg(std::move(AtagGrupoMsg)) {}

// Returns false when the group is missing or when reading raises; in the second case the fields
// read before the error already hold their new values.
bool TRetConsStatServ::LerXml() {
  try {
    Leitor.Grupo = Leitor.Arquivo;
    const std::string grupo = "retConsStatServ" + FtagGrupoMsg;
    if (Leitor.rExtrai(1, grupo).empty()) return false;
    versao = Leitor.rAtributo("versao", grupo).AsString();
    LerCabecalho(Leitor);
    dhRecbto = Leitor.rCampo(tcDatHor, "dhRecbto").AsDateTime();
    tMed = Leitor.rCampo(tcInt, "tMed").AsInteger();
    dhRetorno = Leitor.rCampo(tcDatHor, "dhRetorno").AsDateTime();
    xObs = Leitor.rCampo(tcStr, "xObs").AsString();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- consSitNFe ----

bool TConsSitNFe::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  Gerador.wGrupo("consSitNFe " + AtributoNameSpaceNFe() + VersaoAtributo(Versao));
  Gerador.wCampo(tcStr, "EP03", "tpAmb", 1, 1, 1, TipoAmbienteParaStr(tpAmb), "Identificação do Ambiente");
  Gerador.wCampo(tcStr, "EP04", "xServ", 9, 9, 1, "CONSULTAR", "Descrição do serviço");
  Gerador.wCampo(tcEsp, "EP05", "chNFe", 44, 44, 1, chNFe, "Chave da NFe");
  Gerador.wGrupo("/consSitNFe");
  return Gerador.ListaDeAlertas.empty();
}

// Keeping only digits drops any prefix on the key: "NFe3524" would give "3524-ped-sit.xml".
std::string TConsSitNFe::ObterNomeArquivo() const { return ApenasDigitos(chNFe) + "-ped-sit.xml"; }

// ---- inutNFe ----

TinutNFe::TinutNFe() : FRetInutNFe(std::make_unique<TRetInutNFe>()) {}

// Changes the object as well as writing the text: ano is reduced to two digits and ID is rebuilt
// from the fields, replacing any ID set before.
bool TinutNFe::GerarXML() {
  if (ano > 2000) ano -= 2000;
  std::string documento = ApenasDigitos(CNPJ);
  // An 11-digit CPF, handled for state code 51 alone, is padded to the 14 digits of a CNPJ so that
  // the ID keeps its fixed length.
  if (cUF == 51 && documento.size() == 11) documento = "000" + documento;
  // The parts add up to 43 characters: "ID", state 2, year 2, document 14, model 2, series 3 and
  // two numbers of 9. State 35, year 2024, model 55, series 1 and range 10 to 12 give "ID" "35"
  // "24", the document, "55" "001" "000000010" "000000012". The year is padded to four and cut to
  // its last two, 24 becoming "0024" and then "24".
  ID = "ID" + Int64ComZeros(cUF, 2) + Int64ComZeros(ano % 100, 4).substr(2) + documento + Int64ComZeros(modelo, 2) +
       Int64ComZeros(serie, 3) + Int64ComZeros(nNFIni, 9) + Int64ComZeros(nNFFin, 9);

  Gerador.ArquivoFormatoXML.clear();
  Gerador.wGrupo("inutNFe " + AtributoNameSpaceNFe() + VersaoAtributo(Versao));
  Gerador.wGrupo("infInut Id=\"" + ID + "\"");
  // A short ID means the document had too few digits, as the other parts are zero-padded to their
  // widths.
  if (ID.size() < 43) Gerador.wAlerta("DP04", "ID", "", "ID de inutilização inválido");
  Gerador.wCampo(tcStr, "DP05", "tpAmb", 1, 1, 1, TipoAmbienteParaStr(tpAmb), "Identificação do Ambiente");
  Gerador.wCampo(tcStr, "DP06", "xServ", 10, 10, 1, "INUTILIZAR", "Descrição do serviço");
  Gerador.wCampo(tcInt, "DP07", "cUF", 2, 2, 1, cUF, "Código do UF (Unidade da Federação)");
  if (!CodigoUFValido(cUF)) Gerador.wAlerta("DP07", "cUF", "", kConteudoInvalido);
  Gerador.wCampo(tcInt, "DP08", "ano", 2, 2, 1, ano, "Ano");
  if (cUF == 51) {
    Gerador.wCampoCNPJCPF("DP09", "DP09", CNPJ, true, true);
  } else {
    Gerador.wCampo(tcStr, "DP09", "CNPJ", 14, 14, 1, ApenasDigitos(CNPJ), "CNPJ(MF)");
    if (!CNPJValido(ApenasDigitos(CNPJ))) Gerador.wAlerta("DP09", "CNPJ", "", kConteudoInvalido);
  }
  Gerador.wCampo(tcInt, "DP10", "mod", 2, 2, 1, modelo, "Modelo");
  Gerador.wCampo(tcInt, "DP11", "serie", 1, 3, 1, serie, "Série do Documento Fiscal");
  Gerador.wCampo(tcInt, "DP12", "nNFIni", 1, 9, 1, nNFIni, "Numero inicial");
  Gerador.wCampo(tcInt, "DP13", "nNFFin", 1, 9, 1, nNFFin, "Numero final");
  // Equal numbers pass, which is how a single number is voided; 10 to 9 raises the alert.
  if (nNFFin < nNFIni)
    Gerador.wAlerta("DP13", "nNFFin", "Numero final", "O numero final não pode ser menor que o inicial");
  const ::TGeradorOpcoes& opcoes = Gerador.Opcoes;
  // The text is prepared with the generator's own options first, so the limits of 15 and 255 are
  // given for the prepared text.
  const std::string justificativa = PrepararTextoXML(opcoes.RetirarEspacos, xJust, opcoes.RetirarAcentos, true, ";");
  Gerador.wCampo(tcStr, "CP14", "xJust", 15, 255, 1, justificativa, "Justificativa", false);
  Gerador.wGrupo("/infInut");
  // The signature is written only when its URI is set. It has a generator of its own, so its text
  // is appended after infInut closes and before inutNFe does, with the indentation option copied
  // across.
  if (!signature.URI.empty()) {
    signature.Gerador.Opcoes.IdentarXML = Gerador.Opcoes.IdentarXML;
    signature.GerarXML();
    Gerador.wTexto(signature.Gerador.ArquivoFormatoXML);
  }
  Gerador.wGrupo("/inutNFe");
  return Gerador.ListaDeAlertas.empty();
}

// Depends on the ID that GerarXML or a load has set; the letters "ID" are dropped from the name.
std::string TinutNFe::ObterNomeArquivo() const { return ApenasDigitos(ID) + "-ped-inu.xml"; }

bool TinutNFe::LerXML(const std::string& CaminhoArquivo) {
  return LerXMLFromString(TextoDoArquivo(LerArquivo(CaminhoArquivo)));
}

// Loads the request fields, the signature and the answer from one text. A part that is not found
// leaves the request or signature fields as they were, and the returned value is that of the
// answer's reader alone.
bool TinutNFe::LerXMLFromString(const std::string& AXML) {
  Leitor.Arquivo = AXML;
  Leitor.Grupo = AXML;
  if (!Leitor.rExtrai(1, "infInut").empty()) {
    XML = AXML;
    ID = Leitor.rAtributo("Id", "infInut").AsString();
    // The versao attribute sits on inutNFe, outside infInut, so the whole text becomes the group
    // again and infInut is extracted once more before its fields are read.
    Leitor.Grupo = AXML;
    Versao = Leitor.rAtributo("versao", "inutNFe").AsString();
    Leitor.rExtrai(1, "infInut");
    tpAmb = LerAmbiente(Leitor);
    cUF = Leitor.rCampo(tcInt, "cUF").AsInteger();
    ano = Leitor.rCampo(tcInt, "ano").AsInteger();
    // cUF must already be read, since it decides whether a CPF is accepted in place of the CNPJ.
    CNPJ = cUF == 51 ? Leitor.rCampoCNPJCPF() : Leitor.rCampo(tcStr, "CNPJ").AsString();
    modelo = Leitor.rCampo(tcInt, "mod").AsInteger();
    serie = Leitor.rCampo(tcInt, "serie").AsInteger();
    nNFIni = Leitor.rCampo(tcInt, "nNFIni").AsInteger();
    nNFFin = Leitor.rCampo(tcInt, "nNFFin").AsInteger();
    xJust = Leitor.rCampo(tcStr, "xJust").AsString();
  }
  if (!Leitor.rExtrai(1, "Signature").empty()) {
    signature.URI = Leitor.rAtributo("Reference URI").AsString();
    signature.DigestValue = Leitor.rCampo(tcStr, "DigestValue").AsString();
    signature.SignatureValue = Leitor.rCampo(tcStr, "SignatureValue").AsString();
    signature.X509Certificate = Leitor.rCampo(tcStr, "X509Certificate").AsString();
  }

  // A separate reader goes over the same text, leaving this object's Leitor untouched.
  TRetInutNFe resposta;
  resposta.Leitor.Arquivo = AXML;
  const bool lido = resposta.LerXml();
  if (ID.empty()) {
    ID = resposta.Id;
    tpAmb = resposta.tpAmb;
  }
  // The copy is made even when the reading failed, so values of a previously loaded answer do not
  // linger.
  TRetInutNFe& r = *FRetInutNFe;
  r.Id = resposta.Id;
  r.tpAmb = resposta.tpAmb;
  r.verAplic = resposta.verAplic;
  r.cStat = resposta.cStat;
  r.xMotivo = resposta.xMotivo;
  r.cUF = resposta.cUF;
  r.xJust = resposta.xJust;
  r.ano = resposta.ano;
  r.CNPJ = resposta.CNPJ;
  r.Modelo = resposta.Modelo;
  r.Serie = resposta.Serie;
  r.nNFIni = resposta.nNFIni;
  r.nNFFin = resposta.nNFFin;
  r.dhRecbto = resposta.dhRecbto;
  r.nProt = resposta.nProt;
  return lido;
}

bool TRetInutNFe::LerXml() {
  try {
    Leitor.Grupo = Leitor.Arquivo;
    if (!Leitor.rExtrai(1, "inutNFe").empty()) Id = Leitor.rAtributo("Id", "infInut").AsString();
    std::string grupo = "retInutNFe";
    // Without an answer group the request's infInut is read in its place, so a request alone also
    // returns true.
    if (Leitor.rExtrai(1, grupo).empty()) {
      grupo = "infInut";
      if (Leitor.rExtrai(1, grupo).empty()) return false;
    }
    versao = Leitor.rAtributo("versao", grupo).AsString();
    // Has to precede the CNPJ, whose form depends on the cUF read here.
    LerCabecalho(Leitor);
    ano = Leitor.rCampo(tcInt, "ano").AsInteger();
    CNPJ = cUF == 51 ? Leitor.rCampoCNPJCPF() : Leitor.rCampo(tcStr, "CNPJ").AsString();
    Modelo = Leitor.rCampo(tcInt, "mod").AsInteger();
    Serie = Leitor.rCampo(tcInt, "serie").AsInteger();
    nNFIni = Leitor.rCampo(tcInt, "nNFIni").AsInteger();
    nNFFin = Leitor.rCampo(tcInt, "nNFFin").AsInteger();
    dhRecbto = Leitor.rCampo(tcDatHor, "dhRecbto").AsDateTime();
    // The answer's fields end here because the next extraction moves the reader to infInut.
    nProt = Leitor.rCampo(tcStr, "nProt").AsString();
    // The request's justification; an answer alone carries none.
    if (!Leitor.rExtrai(1, "infInut").empty()) xJust = Leitor.rCampo(tcStr, "xJust").AsString();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- consReciNFe ----

TConsReciDFe::TConsReciDFe(std::string AVersao, std::string ANameSpace, std::string AtagGrupoMsg)
    : FVersao(std::move(AVersao)), FNameSpace(std::move(ANameSpace)), FtagGrupoMsg(std::move(AtagGrupoMsg)) {}

bool TConsReciDFe::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  Gerador.wGrupo("consReci" + FtagGrupoMsg + " " + FNameSpace + VersaoAtributo(FVersao));
  Gerador.wCampo(tcStr, "BP03", "tpAmb", 1, 1, 1, TipoAmbienteParaStr(tpAmb), "Identificação do Ambiente");
  Gerador.wCampo(tcEsp, "BP04", "nRec", 15, 15, 1, nRec, "Numero do recibo");
  Gerador.wGrupo("/consReci" + FtagGrupoMsg);
  return Gerador.ListaDeAlertas.empty();
}

// Uses the digits of nRec alone, so the receipt number must be set before the name is asked for.
std::string TConsReciDFe::ObterNomeArquivo() const { return ApenasDigitos(nRec) + "-ped-rec.xml"; }

// ---- ConsCad ----

bool TConsCad::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  Gerador.wGrupo("ConsCad " + AtributoNameSpaceNFe() + VersaoAtributo(Versao));
  Gerador.wGrupo("infCons");
  Gerador.wCampo(tcStr, "GP04", "xServ", 8, 8, 1, "CONS-CAD", "Descrição do serviço");
  Gerador.wCampo(tcStr, "GP05", "UF", 2, 2, 1, UF, "Sigla da UF");
  // One identifier at most is written, with IE before CNPJ and CNPJ before CPF: if IE and CNPJ are
  // both filled, only IE goes out. With all three empty, infCons holds just xServ and UF.
  if (!IE.empty())
    Gerador.wCampo(tcStr, "GP06", "IE", 2, 14, 1, IE, "Inscrição Estadual");
  else if (!CNPJ.empty())
    Gerador.wCampoCNPJCPF("GP07", "CNPJ", CNPJ, true, true);
  else if (!CPF.empty())
    Gerador.wCampoCNPJCPF("GP08", "CPF", CPF, true, true);
  Gerador.wGrupo("/infCons");
  Gerador.wGrupo("/ConsCad");
  return Gerador.ListaDeAlertas.empty();
}

}  // namespace nfe
