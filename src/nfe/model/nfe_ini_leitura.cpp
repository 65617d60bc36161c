// Reading the INI form of a note into its model, group by group in layout order.
#include <charconv>
#include <cstdint>
#include <initializer_list>

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "nfe/model/nfe_ini.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

using TChaves = std::initializer_list<const char*>;

// Dates are read in the Brazilian order whatever the process settings.
const char* const kMascaraData = "dd/mm/yyyy hh:nn:ss";

// Accepts decimal or 0x-prefixed hexadecimal with an optional sign. The converted number must fill
// the whole trimmed text and fit 32 bits; otherwise the result is false and resultado keeps its
// value. " -0x1F " gives -31, while "12a", "12,5" and an empty text are refused.
bool LerInteiro(const std::string& valor, int& resultado) {
  std::string t = Trim(valor);
  int base = 10;
  size_t inicio = 0;
  bool negativo = false;
  // The sign is taken off by hand because std::from_chars accepts no leading plus and no 0x
  // prefix, and here the sign stands before that prefix.
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negativo = t[0] == '-';
    inicio = 1;
  }
  // The size test asks for at least one character after the prefix. A bare "0x" therefore stays in
  // base 10, where the conversion stops at the x and the text is refused.
  if (t.size() > inicio + 2 && t[inicio] == '0' && (t[inicio + 1] == 'x' || t[inicio + 1] == 'X')) {
    base = 16;
    inicio += 2;
  }
  // Catches an empty text and a lone sign before any conversion is tried.
  if (inicio >= t.size()) return false;
  // The wider type leaves room to apply the sign before the range test. "-2147483648" is first
  // read as 2147483648, which an int cannot hold, and becomes valid once negated.
  long long v = 0;
  auto [fim, ec] = std::from_chars(t.data() + inicio, t.data() + t.size(), v, base);
  // The end pointer has to reach the end of the text, or trailing characters would be dropped
  // without notice and "10 un" would pass as 10.
  if (ec != std::errc() || fim != t.data() + t.size()) return false;
  if (negativo) v = -v;
  // Must come before the cast, which would otherwise change an oversized value instead of refusing
  // it.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  resultado = static_cast<int>(v);
  return true;
}

// The typed reads of the tables: the first key present gives the value, else the row's default.
class TLeitor {
 public:
  // Keeps a reference to the INI and copies nothing, so the INI must outlive the reader.
  explicit TLeitor(const TMemIniFile& ini) : fIni(ini) {}

  // Tests the section itself, whatever keys it holds.
  bool Secao(const std::string& s) const { return fIni.SectionExists(s); }
  bool Existe(const std::string& s, const char* chave) const { return fIni.ValueExists(s, chave); }
  // Present and not empty.
  bool Preenchido(const std::string& s, const char* chave) const {
    // The existence test comes first; an absent key and a key with an empty value both count as
    // not filled.
    return Existe(s, chave) && !fIni.ReadString(s, chave, "").empty();
  }
  // A when that section exists, else B.
  std::string Alternativa(const std::string& a, const std::string& b) const { return Secao(a) ? a : b; }

  // Keys are tried in the order of the list and the first one present ends the search, even if its
  // value is empty. With {"CNPJ", "CPF"}, an empty CNPJ line hides a filled CPF. The default
  // stands in when none of the keys exists.
  std::string Texto(const std::string& s, TChaves chaves, const std::string& padrao = "") const {
    for (const char* c : chaves)
      if (fIni.ValueExists(s, c)) return fIni.ReadString(s, c, padrao);
    return padrao;
  }
  // Asks for presence alone, so a key with an empty value counts. Use it where an absent key and
  // an empty or zero one must be told apart.
  bool Presente(const std::string& s, TChaves chaves) const {
    for (const char* c : chaves)
      if (fIni.ValueExists(s, c)) return true;
    return false;
  }
  // The highest-ranked key that holds a whole number; the default when none does.
  int Inteiro(const std::string& s, TChaves chaves, int padrao) const {
    // Unlike Texto, a present key with an unreadable value does not end the search. With {"cNF",
    // "Codigo"}, cNF=abc and Codigo=12 give 12.
    for (const char* c : chaves) {
      int v = 0;
      if (fIni.ValueExists(s, c) && LerInteiro(fIni.ReadString(s, c, ""), v)) return v;
    }
    return padrao;
  }
  // EConvertError when the value is no whole number.
  int Estrito(const std::string& s, TChaves chaves, const std::string& padrao) const {
    // The text comes from Texto, so the first key present decides and a bad value there is not
    // replaced by a later alias. With "" as the default, a missing key raises the exception too;
    // with "0" it gives zero.
    const std::string t = Texto(s, chaves, padrao);
    int v = 0;
    if (!LerInteiro(t, v)) throw EConvertError("\"" + t + "\" não é um número inteiro válido");
    return v;
  }
  // When none of the keys exists, the conversion receives an empty text, with padrao handed on as
  // its fallback.
  double Decimal(const std::string& s, TChaves chaves, double padrao = 0) const {
    return TextoParaFloatPadrao(Trim(Texto(s, chaves)), padrao);
  }
  // The number passes through a double before it becomes a Currency. It serves quantities and
  // percentages as well as money, following the type of the model's field.
  Currency Valor(const std::string& s, TChaves chaves) const { return Currency::FromDouble(Decimal(s, chaves)); }
  // With none of the keys present, the text handed to the conversion is "0" and not an empty one.
  TDateTime Data(const std::string& s, TChaves chaves) const {
    return TextoParaDataHoraMascara(Trim(Texto(s, chaves, "0")), kMascaraData);
  }
  // A code the enumeration does not know gives its first value.
  template <class E>
  E Codigo(const std::string& s, TChaves chaves, const std::string& padrao,
           E (*conversor)(bool&, std::string_view)) const {
    // The default is a code in text form and goes through the same converter as a value from the
    // INI. If the converter refuses the default, the result is again the enumeration's value 0. A
    // caller that must tell an unknown code from a known one has to call the converter itself, as
    // LerIPI does.
    bool ok = false;
    const E v = conversor(ok, Texto(s, chaves, padrao));
    return ok ? v : static_cast<E>(0);
  }

 private:
  // Not owned; the caller of LerNFeIni supplies it and it is read through const access.
  const TMemIniFile& fIni;
};

// Fills the identification group except cUF and cMunFG, which LerEmitente sets because they can
// depend on the issuer's address.
void LerIde(const TLeitor& l, TNFe& n, const TPadroesIniNFe& p) {
  const std::string sInf = "infNFe";
  // The version sits in its own section, infNFe. When the key is missing, the caller's default
  // text goes through the same conversion.
  n.infNFe.SetVersao(TextoParaFloatPadrao(Trim(l.Texto(sInf, {"versao"}, p.Versao)), 0));

  // One section is chosen for the whole group and the two are not merged. If "Identificacao"
  // exists, keys found only in "ide" are not seen.
  const std::string s = l.Alternativa("Identificacao", "ide");
  TIde& ide = n.Ide;
  ide.cNF = l.Inteiro(s, {"cNF", "Codigo"}, 0);
  ide.natOp = l.Texto(s, {"natOp", "NaturezaOperacao"});
  ide.indPag = l.Codigo(s, {"indPag", "FormaPag"}, "0", StrParaIndicadorPagamento);
  // Falls back to 65 both when the key is missing and when its value is no whole number.
  ide.modelo = l.Inteiro(s, {"mod", "Modelo"}, 65);
  // The note's own series defaults to 1, whereas the series of a referenced note defaults to 0 in
  // LerReferencias.
  ide.serie = l.Inteiro(s, {"Serie"}, 1);
  ide.nNF = l.Inteiro(s, {"nNF", "Numero"}, 0);
  // The names are ranked: dhEmi is taken before dEmi, and dEmi before Emissao.
  ide.dEmi = l.Data(s, {"dhEmi", "dEmi", "Emissao"});
  ide.dSaiEnt = l.Data(s, {"dhSaiEnt", "dSaiEnt", "Saida"});
  ide.hSaiEnt = l.Data(s, {"hSaiEnt"});
  ide.tpNF = l.Codigo(s, {"tpNF", "Tipo"}, "1", StrParaTipoNFe);
  ide.idDest = l.Codigo(s, {"idDest"}, "1", StrParaDestinoOperacao);
  // Environment here, and emission type below, take their defaults from the caller's
  // TPadroesIniNFe instead of a fixed code.
  ide.tpAmb = l.Codigo(s, {"tpAmb"}, p.tpAmb, StrParaTipoAmbiente);
  ide.tpImp = l.Codigo(s, {"tpImp"}, "1", StrParaTipoImpressao);
  ide.tpEmis = l.Codigo(s, {"tpEmis"}, p.tpEmis, StrParaTipoEmissao);
  ide.finNFe = l.Codigo(s, {"finNFe", "Finalidade"}, "0", StrParaFinalidadeNFe);
  ide.indFinal = l.Codigo(s, {"indFinal"}, "0", StrParaConsumidorFinal);
  ide.indPres = l.Codigo(s, {"indPres"}, "0", StrParaPresencaComprador);
  ide.indIntermed = l.Codigo(s, {"indIntermed"}, "", StrParaIndIntermed);
  ide.procEmi = l.Codigo(s, {"procEmi"}, "0", StrParaProcessoEmissao);
  ide.verProc = l.Texto(s, {"verProc"}, "DAZoNFe");
  ide.dhCont = l.Data(s, {"dhCont"});
  ide.xJust = l.Texto(s, {"xJust"});
}

// Reads the numbered NFref sections from 1 and stops at the first number that gives neither a type
// nor one of the keys that reveal it. A gap in the numbering therefore ends the list: with
// sections 1 and 3, the third is not read.
void LerReferencias(const TLeitor& l, TNFe& n) {
  for (int i = 1;; ++i) {
    const std::string s = SecaoIni("NFref", i);
    // "FIM" stands for a missing Tipo. It does not end the list by itself, since the type can
    // still be deduced from the keys that are filled.
    std::string tipo = l.Texto(s, {"Tipo"}, "FIM");
    if (tipo == "FIM" || tipo.empty()) {
      // The order of these tests decides the type. IE comes before CNPJ because an NFP section may
      // carry both: IE and CNPJ filled give NFP, CNPJ alone gives NF. Swapping them would turn
      // such NFP references into NF.
      if (!l.Texto(s, {"refNFe"}).empty())
        tipo = "NFE";
      else if (!l.Texto(s, {"refCTe"}).empty())
        tipo = "CTE";
      else if (!l.Texto(s, {"nECF"}).empty())
        tipo = "ECF";
      else if (!l.Texto(s, {"IE"}).empty())
        tipo = "NFP";
      else if (!l.Texto(s, {"CNPJ"}).empty())
        tipo = "NF";
      else
        break;
    }
    // Lets Tipo be written in any letter case: "nfe" matches the "NFE" branch below.
    tipo = UpperCase(tipo);
    TNFrefCollectionItem& r = *n.Ide.NFref.New();
    if (tipo == "NFE") {
      r.refNFe = l.Texto(s, {"refNFe"});
    } else if (tipo == "NF") {
      r.RefNF.cUF = l.Inteiro(s, {"cUF"}, 0);
      r.RefNF.AAMM = l.Texto(s, {"AAMM"});
      r.RefNF.CNPJ = l.Texto(s, {"CNPJ"});
      r.RefNF.modelo = l.Inteiro(s, {"mod", "Modelo"}, 0);
      r.RefNF.serie = l.Inteiro(s, {"Serie"}, 0);
      r.RefNF.nNF = l.Inteiro(s, {"nNF"}, 0);
    } else if (tipo == "NFP") {
      r.RefNFP.cUF = l.Inteiro(s, {"cUF"}, 0);
      r.RefNFP.AAMM = l.Texto(s, {"AAMM"});
      // The three document keys feed one field, and the first one present wins.
      r.RefNFP.CNPJCPF = l.Texto(s, {"CNPJ", "CPF", "CNPJCPF"});
      r.RefNFP.IE = l.Texto(s, {"IE"});
      // Kept as text here, while the NF branch stores its model as a number.
      r.RefNFP.modelo = l.Texto(s, {"mod", "Modelo"});
      r.RefNFP.serie = l.Inteiro(s, {"Serie"}, 0);
      r.RefNFP.nNF = l.Inteiro(s, {"nNF"}, 0);
    } else if (tipo == "CTE") {
      r.refCTe = l.Texto(s, {"refCTe"});
    } else if (tipo == "ECF") {
      // "modelo" is the key our writer has always used.
      r.RefECF.modelo = l.Codigo(s, {"mod", "ModECF", "modelo"}, "", StrParaECFModRef);
      r.RefECF.nECF = l.Texto(s, {"nECF"});
      r.RefECF.nCOO = l.Texto(s, {"nCOO"});
    }
  }
}

// Number and complement keep their value unless one of their keys holds one.
void LerEndereco(const TLeitor& l, const std::string& s, TEndereco& e) {
  // Shared by issuer and recipient. It works on the section its caller has already chosen, so the
  // address keys sit beside the name and document keys and not in a section of their own.
  e.xLgr = l.Texto(s, {"xLgr", "Logradouro"});
  if (l.Preenchido(s, "nro") || l.Preenchido(s, "Numero")) e.nro = l.Texto(s, {"nro", "Numero"});
  if (l.Preenchido(s, "xCpl") || l.Preenchido(s, "Complemento")) e.xCpl = l.Texto(s, {"xCpl", "Complemento"});
  e.xBairro = l.Texto(s, {"xBairro", "Bairro"});
  e.cMun = l.Inteiro(s, {"cMun", "CidadeCod"}, 0);
  e.xMun = l.Texto(s, {"xMun", "Cidade"});
  e.UF = l.Texto(s, {"UF"});
  e.CEP = l.Inteiro(s, {"CEP"}, 0);
  // Country code and country name fall back separately, to 1058 and "BRASIL". The two defaults
  // form a pair, repeated in LerLocal, so change them together.
  e.cPais = l.Inteiro(s, {"cPais", "PaisCod"}, 1058);
  e.xPais = l.Texto(s, {"xPais", "Pais"}, "BRASIL");
  e.fone = l.Texto(s, {"Fone"});
}

// Fills the issuer and also completes the identification group, whose cUF and cMunFG are looked up
// in the issuer's section.
void LerEmitente(const TLeitor& l, TNFe& n) {
  const std::string s = l.Alternativa("Emitente", "emit");
  TEmit& e = n.Emit;
  e.CNPJCPF = l.Texto(s, {"CNPJ", "CNPJCPF", "CPF"});
  e.xNome = l.Texto(s, {"xNome", "Razao"});
  e.xFant = l.Texto(s, {"xFant", "Fantasia"});
  e.IE = l.Texto(s, {"IE"});
  e.IEST = l.Texto(s, {"IEST"});
  e.IM = l.Texto(s, {"IM"});
  e.CNAE = l.Texto(s, {"CNAE"});
  e.CRT = l.Codigo(s, {"CRT"}, "3", StrParaCRT);
  // Must run before the two lines that follow, because they take their defaults from the address
  // it fills.
  LerEndereco(l, s, e.EnderEmit);
  // Without a cUF key the code is derived from the state letters: UF=SP gives whatever
  // UFParaCodigoUF returns for "SP".
  n.Ide.cUF = l.Inteiro(s, {"cUF"}, UFParaCodigoUF(e.EnderEmit.UF));
  // cMunFG wins, then CidadeCod, then the address's own city. With just cMun=3550308 in the
  // section, neither key is found and 3550308 is taken from EnderEmit.cMun.
  n.Ide.cMunFG = l.Inteiro(s, {"cMunFG", "CidadeCod"}, e.EnderEmit.cMun);
}

void LerAvulsa(const TLeitor& l, TNFe& n) {
  const std::string s = "Avulsa";
  // The CNPJ decides whether the group exists. Without it the other keys are not read and the
  // model's group keeps its state.
  if (l.Texto(s, {"CNPJ"}).empty()) return;
  TAvulsa& a = n.Avulsa;
  a.CNPJ = l.Texto(s, {"CNPJ"});
  a.xOrgao = l.Texto(s, {"xOrgao"});
  a.matr = l.Texto(s, {"matr"});
  a.xAgente = l.Texto(s, {"xAgente"});
  a.fone = l.Texto(s, {"fone"});
  a.UF = l.Texto(s, {"UF"});
  a.nDAR = l.Texto(s, {"nDAR"});
  a.dEmi = l.Data(s, {"dEmi"});
  a.vDAR = l.Valor(s, {"vDAR"});
  a.repEmi = l.Texto(s, {"repEmi"});
  a.dPag = l.Data(s, {"dPag"});
}

// Works like LerEmitente, with one section for identity and address, but the whole group is read
// without a gate: if neither section exists, most fields get their defaults.
void LerDestinatario(const TLeitor& l, TNFe& n) {
  const std::string s = l.Alternativa("Destinatario", "dest");
  TDest& d = n.Dest;
  d.idEstrangeiro = l.Texto(s, {"idEstrangeiro"});
  d.CNPJCPF = l.Texto(s, {"CNPJ", "CNPJCPF", "CPF"});
  d.xNome = l.Texto(s, {"xNome", "NomeRazao"});
  d.indIEDest = l.Codigo(s, {"indIEDest"}, "1", StrParaIndIEDest);
  d.IE = l.Texto(s, {"IE"});
  d.ISUF = l.Texto(s, {"ISUF"});
  // Written by our writer from the start, read since.
  d.IM = l.Texto(s, {"IM"}, d.IM);
  d.Email = l.Texto(s, {"Email"});
  LerEndereco(l, s, d.EnderDest);
}

// Serves both the pickup and the delivery place; the caller names the section and the target.
void LerLocal(const TLeitor& l, const std::string& s, TLocal& local) {
  const std::string doc = l.Texto(s, {"CNPJ", "CPF", "CNPJCPF"});
  // Without a document the place counts as not given, and nothing in it is touched, not even the
  // country defaults.
  if (doc.empty()) return;
  local.CNPJCPF = doc;
  local.xNome = l.Texto(s, {"xNome"});
  local.xLgr = l.Texto(s, {"xLgr"});
  // Assigned directly, unlike in LerEndereco: a missing number or complement replaces the earlier
  // value with an empty text.
  local.nro = l.Texto(s, {"nro"});
  local.xCpl = l.Texto(s, {"xCpl"});
  local.xBairro = l.Texto(s, {"xBairro"});
  local.cMun = l.Inteiro(s, {"cMun"}, 0);
  local.xMun = l.Texto(s, {"xMun"});
  local.UF = l.Texto(s, {"UF"});
  local.CEP = l.Inteiro(s, {"CEP"}, 0);
  local.cPais = l.Inteiro(s, {"cPais", "PaisCod"}, 1058);
  local.xPais = l.Texto(s, {"xPais", "Pais"}, "BRASIL");
  local.fone = l.Texto(s, {"Fone"});
  local.Email = l.Texto(s, {"Email"});
  local.IE = l.Texto(s, {"IE"});
}

// Collects documents until a number gives no digits under either section name. Each number is
// tried first in the form of SecaoIni and then with two digits, so the two forms can alternate
// within one file.
void LerAutXML(const TLeitor& l, TNFe& n) {
  for (int i = 1;; ++i) {
    // The default "FIM" holds no digits, so a missing key ends up as the same empty text as a
    // value without digits.
    std::string doc = ApenasDigitos(l.Texto(SecaoIni("autXML", i), {"CNPJ", "CPF", "CNPJCPF"}, "FIM"));
    if (doc.empty()) {
      // Pads with a zero below 10: 3 gives "autXML03" and 12 gives "autXML12".
      const std::string duas = "autXML" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      doc = ApenasDigitos(l.Texto(duas, {"CNPJ", "CPF", "CNPJCPF"}, "FIM"));
    }
    if (doc.empty()) break;
    n.autXML.New()->CNPJCPF = doc;
  }
}

// ---- Items ----

void LerProduto(const TLeitor& l, const std::string& s, TDetCollectionItem& item) {
  // Reads the fields kept directly in the item's section. The caller passes the section it has
  // chosen, because the item may use either of two names.
  TProd& p = item.Prod;
  item.infAdProd = l.Texto(s, {"infAdProd"});
  p.cProd = l.Texto(s, {"cProd", "Codigo"});
  if (l.Preenchido(s, "cEAN") || l.Preenchido(s, "EAN")) p.cEAN = l.Texto(s, {"cEAN", "EAN"});
  p.cBarra = l.Texto(s, {"cBarra"});
  p.xProd = l.Texto(s, {"xProd", "Descricao"});
  p.NCM = l.Texto(s, {"NCM"});
  p.CEST = l.Texto(s, {"CEST"});
  p.indEscala = l.Codigo(s, {"indEscala"}, "", StrParaIndEscala);
  p.CNPJFab = l.Texto(s, {"CNPJFab"});
  p.cBenef = l.Texto(s, {"cBenef"});
  p.EXTIPI = l.Texto(s, {"EXTIPI"});
  p.CFOP = l.Texto(s, {"CFOP"});
  p.uCom = l.Texto(s, {"uCom", "Unidade"});
  p.qCom = l.Valor(s, {"qCom", "Quantidade"});
  // Stays a double and does not pass through Currency, unlike the quantity and the total around
  // it.
  p.vUnCom = l.Decimal(s, {"vUnCom", "ValorUnitario"});
  p.vProd = l.Valor(s, {"vProd", "ValorTotal"});
  // Written only when the key is filled, so a missing or empty cEANTrib leaves the model's value
  // as it is.
  if (l.Preenchido(s, "cEANTrib")) p.cEANTrib = l.Texto(s, {"cEANTrib"});
  p.cBarraTrib = l.Texto(s, {"cBarraTrib"});
  // The taxable unit, quantity and price default to the commercial ones, so they must be read
  // after uCom, qCom and vUnCom.
  p.uTrib = l.Texto(s, {"uTrib"}, p.uCom);
  // Presence is tested because Valor alone cannot tell a missing key from a zero. With qCom=10, no
  // qTrib gives 10, while qTrib=0 stays 0.
  p.qTrib = l.Presente(s, {"qTrib"}) ? l.Valor(s, {"qTrib"}) : p.qCom;
  p.vUnTrib = l.Presente(s, {"vUnTrib"}) ? l.Decimal(s, {"vUnTrib"}) : p.vUnCom;
  p.vFrete = l.Valor(s, {"vFrete"});
  p.vSeg = l.Valor(s, {"vSeg"});
  p.vDesc = l.Valor(s, {"vDesc", "ValorDesconto"});
  p.vOutro = l.Valor(s, {"vOutro"});
  p.IndTot = l.Codigo(s, {"indTot"}, "1", StrParaIndicadorTotal);
  p.xPed = l.Texto(s, {"xPed"});
  p.nItemPed = l.Texto(s, {"nItemPed"});
  p.nFCI = l.Texto(s, {"nFCI"});
  p.nRECOPI = l.Texto(s, {"nRECOPI"});
  // This value and vIPIDevol are provisional: LerSubgruposProduto replaces both when the item has
  // a filled impostoDevol section.
  item.pDevol = l.Valor(s, {"pDevol"});
  item.vIPIDevol = l.Valor(s, {"vIPIDevol"});
  // Comes from the product's section but belongs to the tax group of the model.
  item.Imposto.vTotTrib = l.Valor(s, {"vTotTrib"});
}

// Reads the groups that hang from item i in sections of their own. Lists add a second index j that
// starts at 1 and stop at the first index whose identifying key is empty; single groups use that
// key as a gate. It must run after LerProduto, whose return values it may replace.
void LerSubgruposProduto(const TLeitor& l, int i, TDetCollectionItem& item) {
  TProd& p = item.Prod;
  for (int j = 1;; ++j) {
    const std::string s = SecaoIni("NVE", i, j);
    // The section and its key share the name NVE; the key holds the single value of each entry.
    if (!l.Preenchido(s, "NVE")) break;
    p.NVE.New()->NVE = l.Texto(s, {"NVE"});
  }
  for (int j = 1;; ++j) {
    const std::string s = SecaoIni("rastro", i, j);
    // The batch number identifies the entry. A section with quantity or dates but no nLote ends
    // the list.
    if (!l.Preenchido(s, "nLote")) break;
    TRastroCollectionItem& r = *p.rastro.New();
    r.nLote = l.Texto(s, {"nLote"});
    r.qLote = l.Valor(s, {"qLote"});
    r.dFab = l.Data(s, {"dFab"});
    r.dVal = l.Data(s, {"dVal"});
    r.cAgreg = l.Texto(s, {"cAgreg"});
  }
  for (int j = 1;; ++j) {
    const std::string s = SecaoIni("DI", i, j);
    // Read once, both as the end test and as the stored value.
    const std::string nDi = l.Texto(s, {"NumeroDI", "nDi"});
    if (nDi.empty()) break;
    TDICollectionItem& di = *p.DI.New();
    di.nDi = nDi;
    di.dDi = l.Data(s, {"dDi", "DataRegistroDI"});
    di.xLocDesemb = l.Texto(s, {"xLocDesemb", "LocalDesembaraco"});
    di.UFDesemb = l.Texto(s, {"UFDesemb", "UFDesembaraco"});
    di.dDesemb = l.Data(s, {"dDesemb", "DataDesembaraco"});
    di.tpViaTransp = l.Codigo(s, {"tpViaTransp"}, "", StrParaTipoViaTransp);
    di.vAFRMM = l.Valor(s, {"vAFRMM"});
    di.tpIntermedio = l.Codigo(s, {"tpIntermedio"}, "", StrParaTipoIntermedio);
    di.CNPJ = l.Texto(s, {"CNPJ"});
    di.UFTerceiro = l.Texto(s, {"UFTerceiro"});
    di.cExportador = l.Texto(s, {"cExportador", "CodigoExportador"});
    // The third index numbers the additions inside import declaration j, so they start again at 1
    // for each declaration.
    for (int k = 1;; ++k) {
      // The choice between the two names is made for each index, so one declaration may mix them.
      const std::string sa = l.Alternativa(SecaoIni("LADI", i, j, k), SecaoIni("adi", i, j, k));
      if (l.Texto(sa, {"nAdicao", "NumeroAdicao"}).empty()) break;
      TAdiCollectionItem& adi = *di.adi.New();
      // The test above guarantees a text that is not empty, so the empty default is not used here.
      // A text that is no whole number raises EConvertError and stops the reading of the note.
      adi.nAdicao = l.Estrito(sa, {"nAdicao", "NumeroAdicao"}, "");
      // Without its own number, the addition takes its position in the list: the third one gets 3.
      adi.nSeqAdi = l.Inteiro(sa, {"nSeqAdi"}, k);
      adi.cFabricante = l.Texto(sa, {"cFabricante", "CodigoFabricante"});
      adi.vDescDI = l.Valor(sa, {"vDescDI", "DescontoADI"});
      adi.nDraw = l.Texto(sa, {"nDraw"});
    }
  }
  for (int j = 1;; ++j) {
    const std::string s = SecaoIni("detExport", i, j);
    // Any one of the three keys is enough to open an entry; they are joined by "and" because the
    // loop ends when all are empty.
    if (!l.Preenchido(s, "nRE") && !l.Preenchido(s, "chNFe") && !l.Preenchido(s, "nDraw")) break;
    TdetExportCollectionItem& d = *p.detExport.New();
    d.nDraw = l.Texto(s, {"nDraw"});
    d.nRE = l.Texto(s, {"nRE"});
    d.chNFe = l.Texto(s, {"chNFe"});
    d.qExport = l.Valor(s, {"qExport"});
  }
  {
    // A filled pDevol here takes over both values from the product's section: 5 there and 10 here
    // give 10. vIPIDevol is then also read from this section, even if only the product's section
    // has it.
    const std::string s = SecaoIni("impostoDevol", i);
    if (l.Preenchido(s, "pDevol")) {
      item.pDevol = l.Valor(s, {"pDevol"});
      item.vIPIDevol = l.Valor(s, {"vIPIDevol"});
    }
  }
  {
    const std::string s = l.Alternativa(SecaoIni("Veiculo", i), SecaoIni("veicProd", i));
    // The chassis number is the gate. Without it the vehicle group stays untouched, whatever other
    // keys the section has.
    if (l.Preenchido(s, "Chassi")) {
      TveicProd& v = p.veicProd;
      v.tpOP = l.Codigo(s, {"tpOP"}, "0", StrParaTipoOperacao);
      v.chassi = l.Texto(s, {"Chassi"});
      v.cCor = l.Texto(s, {"cCor"});
      v.xCor = l.Texto(s, {"xCor"});
      v.pot = l.Texto(s, {"pot"});
      v.Cilin = l.Texto(s, {"Cilin", "CM3"});
      v.pesoL = l.Texto(s, {"pesoL"});
      v.pesoB = l.Texto(s, {"pesoB"});
      v.nSerie = l.Texto(s, {"nSerie"});
      v.tpComb = l.Texto(s, {"tpComb"});
      v.nMotor = l.Texto(s, {"nMotor"});
      v.CMT = l.Texto(s, {"CMT", "CMKG"});
      v.dist = l.Texto(s, {"dist"});
      v.anoMod = l.Inteiro(s, {"anoMod"}, 0);
      v.anoFab = l.Inteiro(s, {"anoFab"}, 0);
      v.tpPint = l.Texto(s, {"tpPint"});
      v.tpVeic = l.Inteiro(s, {"tpVeic"}, 0);
      v.espVeic = l.Inteiro(s, {"espVeic"}, 0);
      v.VIN = l.Texto(s, {"VIN"});
      v.condVeic = l.Codigo(s, {"condVeic"}, "1", StrParaCondicaoVeiculo);
      v.cMod = l.Texto(s, {"cMod"});
      v.cCorDENATRAN = l.Texto(s, {"cCorDENATRAN"});
      v.lota = l.Inteiro(s, {"lota"}, 0);
      v.tpRest = l.Inteiro(s, {"tpRest"}, 0);
    }
  }
  for (int j = 1;; ++j) {
    const std::string s = l.Alternativa(SecaoIni("Medicamento", i, j), SecaoIni("med", i, j));
    // Layouts before 4.00 have no ANVISA code: their medicines end with the batch number.
    if (!l.Preenchido(s, "cProdANVISA") && !l.Preenchido(s, "nLote")) break;
    TmedCollectionItem& m = *p.med.New();
    m.cProdANVISA = l.Texto(s, {"cProdANVISA"});
    m.nLote = l.Texto(s, {"nLote"});
    m.xMotivoIsencao = l.Texto(s, {"xMotivoIsencao"});
    m.qLote = l.Valor(s, {"qLote"});
    m.dFab = l.Data(s, {"dFab"});
    m.dVal = l.Data(s, {"dVal"});
    m.vPMC = l.Valor(s, {"vPMC"});
  }
  for (int j = 1;; ++j) {
    const std::string s = SecaoIni("Arma", i, j);
    // The serial number marks an entry; a section without it ends the list.
    if (!l.Preenchido(s, "nSerie")) break;
    TarmaCollectionItem& a = *p.arma.New();
    a.tpArma = l.Codigo(s, {"tpArma"}, "0", StrParaTipoArma);
    a.nSerie = l.Texto(s, {"nSerie"});
    a.nCano = l.Texto(s, {"nCano"});
    a.descr = l.Texto(s, {"descr"});
  }
  const std::string sc = l.Alternativa(SecaoIni("Combustivel", i), SecaoIni("comb", i));
  // The product code opens the whole fuel group. The CIDE, encerrante, ICMSComb, ICMSInter and
  // ICMSCons sections of this item are read inside this block, so without cProdANP they are
  // ignored.
  if (l.Preenchido(sc, "cProdANP")) {
    TComb& c = p.comb;
    // The gate asks for a filled key, not for a number, so a code that cannot be read as an
    // integer is stored as 0 and the group is still read.
    c.cProdANP = l.Inteiro(sc, {"cProdANP"}, 0);
    c.pMixGN = l.Valor(sc, {"pMixGN"});
    c.descANP = l.Texto(sc, {"descANP"});
    c.pGLP = l.Valor(sc, {"pGLP"});
    c.pGNn = l.Valor(sc, {"pGNn"});
    c.pGNi = l.Valor(sc, {"pGNi"});
    c.vPart = l.Valor(sc, {"vPart"});
    c.CODIF = l.Texto(sc, {"CODIF"});
    c.qTemp = l.Valor(sc, {"qTemp"});
    c.UFcons = l.Texto(sc, {"UFCons"});
    std::string s = SecaoIni("CIDE", i);
    // This section and the next two have no gate of their own: if they are missing, their fields
    // receive the defaults.
    c.CIDE.qBCProd = l.Valor(s, {"qBCprod"});
    c.CIDE.vAliqProd = l.Valor(s, {"vAliqProd"});
    c.CIDE.vCIDE = l.Valor(s, {"vCIDE"});
    s = SecaoIni("encerrante", i);
    c.encerrante.nBico = l.Inteiro(s, {"nBico"}, 0);
    c.encerrante.nBomba = l.Inteiro(s, {"nBomba"}, 0);
    c.encerrante.nTanque = l.Inteiro(s, {"nTanque"}, 0);
    c.encerrante.vEncIni = l.Valor(s, {"vEncIni"});
    c.encerrante.vEncFin = l.Valor(s, {"vEncFin"});
    s = SecaoIni("ICMSComb", i);
    c.ICMS.vBCICMS = l.Valor(s, {"vBCICMS"});
    c.ICMS.vICMS = l.Valor(s, {"vICMS"});
    c.ICMS.vBCICMSST = l.Valor(s, {"vBCICMSST"});
    c.ICMS.vICMSST = l.Valor(s, {"vICMSST"});
    s = SecaoIni("ICMSInter", i);
    // The interstate and consumption groups are written only if their base is filled, unlike the
    // three sections before them.
    if (l.Preenchido(s, "vBCICMSSTDest")) {
      c.ICMSInter.vBCICMSSTDest = l.Valor(s, {"vBCICMSSTDest"});
      c.ICMSInter.vICMSSTDest = l.Valor(s, {"vICMSSTDest"});
    }
    s = SecaoIni("ICMSCons", i);
    if (l.Preenchido(s, "vBCICMSSTCons")) {
      c.ICMSCons.vBCICMSSTCons = l.Valor(s, {"vBCICMSSTCons"});
      c.ICMSCons.vICMSSTCons = l.Valor(s, {"vICMSSTCons"});
      c.ICMSCons.UFcons = l.Texto(s, {"UFCons"});
    }
  }
}

void LerICMS(const TLeitor& l, int i, TICMS& icms) {
  const std::string s = SecaoIni("ICMS", i);
  // The group is read if either code is filled: CST or CSOSN. With neither, the model's ICMS group
  // is left as it was.
  if (!l.Preenchido(s, "CST") && !l.Preenchido(s, "CSOSN")) return;
  icms.orig = l.Codigo(s, {"orig", "Origem"}, "0", StrParaOrigemMercadoria);
  // A section with just CSOSN still sets CST, from the default "00", so CST by itself does not
  // show which of the two codes the INI gave.
  icms.CST = l.Codigo(s, {"CST"}, "00", StrParaCSTIcms);
  icms.CSOSN = l.Codigo(s, {"CSOSN"}, "", StrParaCSOSNIcms);
  icms.modBC = l.Codigo(s, {"modBC", "Modalidade"}, "0", StrParaDeterminacaoBaseIcms);
  icms.pRedBC = l.Valor(s, {"pRedBC", "PercentualReducao"});
  icms.vBC = l.Valor(s, {"vBC", "ValorBase"});
  icms.pICMS = l.Valor(s, {"pICMS", "Aliquota"});
  icms.vICMS = l.Valor(s, {"vICMS", "Valor"});
  icms.vBCFCP = l.Valor(s, {"vBCFCP", "ValorBaseFCP"});
  icms.pFCP = l.Valor(s, {"pFCP", "PercentualFCP"});
  icms.vFCP = l.Valor(s, {"vFCP", "ValorFCP"});
  icms.modBCST = l.Codigo(s, {"modBCST", "ModalidadeST"}, "0", StrParaDeterminacaoBaseIcmsST);
  icms.pMVAST = l.Valor(s, {"pMVAST", "PercentualMargemST"});
  icms.pRedBCST = l.Valor(s, {"pRedBCST", "PercentualReducaoST"});
  icms.vBCST = l.Valor(s, {"vBCST", "ValorBaseST"});
  icms.pICMSST = l.Valor(s, {"pICMSST", "AliquotaST"});
  icms.vICMSST = l.Valor(s, {"vICMSST", "ValorST"});
  icms.vBCFCPST = l.Valor(s, {"vBCFCPST", "ValorBaseFCPST"});
  icms.pFCPST = l.Valor(s, {"pFCPST", "PercentualFCPST"});
  icms.vFCPST = l.Valor(s, {"vFCPST", "ValorFCPST"});
  icms.UFST = l.Texto(s, {"UFST"});
  icms.pBCOp = l.Valor(s, {"pBCOp"});
  icms.vBCSTRet = l.Valor(s, {"vBCSTRet"});
  icms.pST = l.Valor(s, {"pST"});
  icms.vICMSSTRet = l.Valor(s, {"vICMSSTRet"});
  icms.vBCFCPSTRet = l.Valor(s, {"vBCFCPSTRet", "ValorBaseFCPSTRes"});
  icms.pFCPSTRet = l.Valor(s, {"pFCPSTRet", "PercentualFCPSTRet"});
  icms.vFCPSTRet = l.Valor(s, {"vFCPSTRet", "ValorFCPSTRet"});
  icms.motDesICMS = l.Codigo(s, {"motDesICMS"}, "0", StrParaMotivoDesoneracaoICMS);
  icms.pCredSN = l.Valor(s, {"pCredSN"});
  icms.vCredICMSSN = l.Valor(s, {"vCredICMSSN"});
  icms.vBCSTDest = l.Valor(s, {"vBCSTDest"});
  icms.vICMSSTDest = l.Valor(s, {"vICMSSTDest"});
  icms.vICMSDeson = l.Valor(s, {"vICMSDeson"});
  icms.vICMSOp = l.Valor(s, {"vICMSOp"});
  icms.pDif = l.Valor(s, {"pDif"});
  icms.vICMSDif = l.Valor(s, {"vICMSDif"});
  icms.pRedBCEfet = l.Valor(s, {"pRedBCEfet"});
  icms.vBCEfet = l.Valor(s, {"vBCEfet"});
  icms.pICMSEfet = l.Valor(s, {"pICMSEfet"});
  icms.vICMSEfet = l.Valor(s, {"vICMSEfet"});
  icms.vICMSSubstituto = l.Valor(s, {"vICMSSubstituto"});
  icms.vICMSSTDeson = l.Valor(s, {"vICMSSTDeson"});
  // Uses the same converter as motDesICMS, so both reasons share one table of codes.
  icms.motDesICMSST = l.Codigo(s, {"motDesICMSST"}, "0", StrParaMotivoDesoneracaoICMS);
  icms.pFCPDif = l.Valor(s, {"pFCPDif"});
  icms.vFCPDif = l.Valor(s, {"vFCPDif"});
  icms.vFCPEfet = l.Valor(s, {"vFCPEfet"});
}

void LerICMSUFDest(const TLeitor& l, int i, TICMSUFDest& u) {
  const std::string s = SecaoIni("ICMSUFDest", i);
  // The base value is the gate; the rates and amounts are ignored when it is empty.
  if (!l.Preenchido(s, "vBCUFDest")) return;
  u.vBCUFDest = l.Valor(s, {"vBCUFDest"});
  u.vBCFCPUFDest = l.Valor(s, {"vBCFCPUFDest"});
  u.pFCPUFDest = l.Valor(s, {"pFCPUFDest"});
  u.pICMSUFDest = l.Valor(s, {"pICMSUFDest"});
  u.pICMSInter = l.Valor(s, {"pICMSInter"});
  u.pICMSInterPart = l.Valor(s, {"pICMSInterPart"});
  u.vFCPUFDest = l.Valor(s, {"vFCPUFDest"});
  u.vICMSUFDest = l.Valor(s, {"vICMSUFDest"});
  u.vICMSUFRemet = l.Valor(s, {"vICMSUFRemet"});
}

// Reads the group only when its CST is filled and known. An unknown code sets CST to the
// enumeration's value 0 and leaves the other fields alone.
void LerIPI(const TLeitor& l, int i, TIPI& ipi) {
  const std::string s = SecaoIni("IPI", i);
  if (!l.Preenchido(s, "CST")) return;
  bool ok = false;
  // The converter is called directly because Codigo would turn an unknown code into the first
  // value and hide the failure tested below.
  ipi.CST = StrParaCstIpi(ok, l.Texto(s, {"CST"}));
  if (!ok) {
    // Replaces whatever the converter returned on failure, so that the field holds a defined
    // value.
    ipi.CST = static_cast<TfscCstIpi>(0);
    return;
  }
  ipi.clEnq = l.Texto(s, {"clEnq", "ClasseEnquadramento"});
  ipi.CNPJProd = l.Texto(s, {"CNPJProd", "CNPJProdutor"});
  ipi.cSelo = l.Texto(s, {"cSelo", "CodigoSeloIPI"});
  ipi.qSelo = l.Inteiro(s, {"qSelo", "QuantidadeSelos"}, 0);
  ipi.cEnq = l.Texto(s, {"cEnq", "CodigoEnquadramento"});
  ipi.vBC = l.Valor(s, {"vBC", "ValorBase"});
  ipi.qUnid = l.Valor(s, {"qUnid", "Quantidade"});
  ipi.vUnid = l.Valor(s, {"vUnid", "ValorUnidade"});
  ipi.pIPI = l.Valor(s, {"pIPI", "Aliquota"});
  ipi.vIPI = l.Valor(s, {"vIPI", "Valor"});
}

void LerII(const TLeitor& l, int i, TII& ii) {
  const std::string s = SecaoIni("II", i);
  // The gate accepts either name of the base and asks only for text: a base of "0" opens the
  // group, an empty one does not.
  if (l.Texto(s, {"vBC", "ValorBase"}).empty()) return;
  ii.vBc = l.Valor(s, {"vBC", "ValorBase"});
  ii.vDespAdu = l.Valor(s, {"vDespAdu", "ValorDespAduaneiras"});
  ii.vII = l.Valor(s, {"vII", "ValorII"});
  ii.vIOF = l.Valor(s, {"vIOF", "ValorIOF"});
}

// PIS and COFINS share their keys but the rate's and the value's.
template <class TCst>
bool LerContribuicao(const TLeitor& l, const std::string& s, TCst (*conversor)(bool&, std::string_view), TCst& cst,
                     Currency& vBC, Currency& aliquota, const char* chaveAliquota, Currency& qBCProd,
                     Currency& vAliqProd, Currency& valor, const char* chaveValor) {
  // Returns false without touching any output when there is no CST. The outputs are references to
  // the model's fields, so whatever they held remains.
  if (!l.Preenchido(s, "CST")) return false;
  bool ok = false;
  cst = conversor(ok, l.Texto(s, {"CST"}));
  // With an unknown code only cst is written; base, rate, quantity and value keep what they held.
  if (!ok) {
    cst = static_cast<TCst>(0);
    return false;
  }
  vBC = l.Valor(s, {"vBC", "ValorBase"});
  // The caller's key, pPIS or pCOFINS, is ranked before the common alias.
  aliquota = l.Valor(s, {chaveAliquota, "Aliquota"});
  qBCProd = l.Valor(s, {"qBCProd", "Quantidade"});
  vAliqProd = l.Valor(s, {"vAliqProd", "ValorAliquota"});
  valor = l.Valor(s, {chaveValor, "Valor"});
  return true;
}

// Read when ValorBase or Quantidade is there (unless both are there and empty), or else vBC or qBCProd.
bool LerContribuicaoST(const TLeitor& l, const std::string& s) {
  // Gives -1 when neither key exists, 0 when both exist and are empty, and 1 otherwise. A single
  // key that exists but is empty also gives 1: ValorBase= without Quantidade opens the group.
  auto teste = [&](const char* a, const char* b) {
    const bool ea = l.Existe(s, a), eb = l.Existe(s, b);
    if (!ea && !eb) return -1;
    return (ea && eb && !l.Preenchido(s, a) && !l.Preenchido(s, b)) ? 0 : 1;
  };
  const int antigo = teste("ValorBase", "Quantidade");
  // Once either of the long names exists, that pair decides alone. With ValorBase and Quantidade
  // both empty, the answer is false even if vBC=100 is there; vBC and qBCProd are asked only after
  // a -1.
  if (antigo >= 0) return antigo == 1;
  return teste("vBC", "qBCProd") == 1;
}

void LerISSQN(const TLeitor& l, int i, TISSQN& iss) {
  const std::string s = SecaoIni("ISSQN", i);
  const std::string base = l.Texto(s, {"ValorBase", "vBC"});
  // Asks for a base above zero, not just a filled key, so "0" skips the whole group, unlike in
  // LerII.
  if (base.empty() || TextoParaFloatPadrao(Trim(base), 0) <= 0) return;
  // The keys stand in the same order as in the test above, so the value stored comes from the key
  // that was tested. Keep both lists alike.
  iss.vBC = l.Valor(s, {"ValorBase", "vBC"});
  iss.vAliq = l.Valor(s, {"vAliq", "Aliquota"});
  iss.vISSQN = l.Valor(s, {"vISSQN", "ValorISSQN"});
  // Required once the base is positive: a missing or unreadable municipality raises EConvertError
  // instead of becoming 0.
  iss.cMunFG = l.Estrito(s, {"cMunFG", "MunicipioFatoGerador"}, "");
  iss.cListServ = l.Texto(s, {"cListServ", "CodigoServico"});
  iss.cSitTrib = l.Codigo(s, {"cSitTrib"}, "", StrParaISSQNcSitTrib);
  iss.vDeducao = l.Valor(s, {"vDeducao", "ValorDeducao"});
  iss.vOutro = l.Valor(s, {"vOutro", "ValorOutro"});
  iss.vDescIncond = l.Valor(s, {"vDescIncond", "ValorDescontoIncondicional"});
  iss.vDescCond = l.Valor(s, {"vDescCond", "vDescontoCondicional"});
  iss.vISSRet = l.Valor(s, {"vISSRet", "ValorISSRetido"});
  iss.indISS = l.Codigo(s, {"indISS"}, "", StrParaIndISS);
  iss.cServico = l.Texto(s, {"cServico"});
  // Lenient, unlike cMunFG above: a missing or unreadable city gives 0.
  iss.cMun = l.Inteiro(s, {"cMun"}, 0);
  iss.cPais = l.Inteiro(s, {"cPais"}, 1058);
  iss.nProcesso = l.Texto(s, {"nProcesso"});
  iss.indIncentivo = l.Codigo(s, {"indIncentivo"}, "", StrParaIndIncentivo);
}

// Runs each tax reader for item i. Each decides from its own section whether it has anything to
// read, so a tax without data leaves its part of the model untouched.
void LerImpostos(const TLeitor& l, int i, TDetCollectionItem& item) {
  TImposto& imp = item.Imposto;
  LerICMS(l, i, imp.ICMS);
  LerICMSUFDest(l, i, imp.ICMSUFDest);
  LerIPI(l, i, imp.IPI);
  LerII(l, i, imp.II);
  TPIS& pis = imp.PIS;
  // The result is not needed here, because the function writes straight into the fields of pis and
  // leaves the amounts alone when the code is missing or unknown.
  LerContribuicao(l, SecaoIni("PIS", i), StrParaCstPis, pis.CST, pis.vBC, pis.pPIS, "pPIS", pis.qBCProd, pis.vAliqProd,
                  pis.vPIS, "vPIS");
  std::string s = SecaoIni("PISST", i);
  // The substitution groups have no CST to act as a gate, so the presence of base or quantity
  // decides.
  if (LerContribuicaoST(l, s)) {
    TPISST& st = imp.PISST;
    st.vBc = l.Valor(s, {"vBC", "ValorBase"});
    st.pPis = l.Valor(s, {"pPis", "AliquotaPerc"});
    st.qBCProd = l.Valor(s, {"qBCProd", "Quantidade"});
    st.vAliqProd = l.Valor(s, {"vAliqProd", "AliquotaValor"});
    st.vPIS = l.Valor(s, {"vPIS", "ValorPISST"});
    st.indSomaPISST = l.Codigo(s, {"indSomaPISST"}, "", StrParaIndSomaPISST);
  }
  TCOFINS& cof = imp.COFINS;
  // The same routine as for PIS, with the converter, the fields and the two specific key names
  // exchanged.
  LerContribuicao(l, SecaoIni("COFINS", i), StrParaCstCofins, cof.CST, cof.vBC, cof.pCOFINS, "pCOFINS", cof.qBCProd,
                  cof.vAliqProd, cof.vCOFINS, "vCOFINS");
  s = SecaoIni("COFINSST", i);
  if (LerContribuicaoST(l, s)) {
    TCOFINSST& st = imp.COFINSST;
    st.vBC = l.Valor(s, {"vBC", "ValorBase"});
    st.pCOFINS = l.Valor(s, {"pCOFINS", "AliquotaPerc"});
    st.qBCProd = l.Valor(s, {"qBCProd", "Quantidade"});
    st.vAliqProd = l.Valor(s, {"vAliqProd", "AliquotaValor"});
    st.vCOFINS = l.Valor(s, {"vCOFINS", "ValorCOFINSST"});
    st.indSomaCOFINSST = l.Codigo(s, {"indSomaCOFINSST"}, "", StrParaIndSomaCOFINSST);
  }
  LerISSQN(l, i, imp.ISSQN);
}

// Reads items from 1 until a number has no product code key. For each one the product comes first,
// then its subgroups, which may replace values of the product, and then the taxes.
void LerItens(const TLeitor& l, TNFe& n) {
  for (int i = 1;; ++i) {
    const std::string s = l.Alternativa(SecaoIni("Produto", i), SecaoIni("det", i));
    // Presence is enough: an item whose code is empty is still read and does not cut off the items
    // after it. A gap in the numbering does end the list.
    if (!l.Presente(s, {"cProd", "Codigo"})) break;
    TDetCollectionItem& item = *n.Det.New();
    // The item's number is that of its section, which is also its position because the loop allows
    // no gaps.
    item.Prod.nItem = i;
    LerProduto(l, s, item);
    LerSubgruposProduto(l, i, item);
    LerImpostos(l, i, item);
  }
}

// ---- Totals, transport, billing, payment and closing groups ----

void LerTotais(const TLeitor& l, TNFe& n) {
  // Takes the totals as the INI states them; nothing is summed from the items. The three groups
  // have no gate, so missing sections or keys give the defaults.
  std::string s = "Total";
  TICMSTot& t = n.Total.ICMSTot;
  t.vBC = l.Valor(s, {"vBC", "BaseICMS"});
  t.vICMS = l.Valor(s, {"vICMS", "ValorICMS"});
  t.vICMSDeson = l.Valor(s, {"vICMSDeson"});
  t.vFCP = l.Valor(s, {"vFCP", "ValorFCP"});
  t.vBCST = l.Valor(s, {"vBCST", "BaseICMSSubstituicao"});
  t.vST = l.Valor(s, {"vST", "ValorICMSSubstituicao"});
  t.vFCPST = l.Valor(s, {"vFCPST", "ValorFCPST"});
  t.vFCPSTRet = l.Valor(s, {"vFCPSTRet", "ValorFCPSTRet"});
  t.vProd = l.Valor(s, {"vProd", "ValorProduto"});
  t.vFrete = l.Valor(s, {"vFrete", "ValorFrete"});
  t.vSeg = l.Valor(s, {"vSeg", "ValorSeguro"});
  t.vDesc = l.Valor(s, {"vDesc", "ValorDesconto"});
  t.vII = l.Valor(s, {"vII", "ValorII"});
  t.vIPI = l.Valor(s, {"vIPI", "ValorIPI"});
  t.vIPIDevol = l.Valor(s, {"vIPIDevol", "ValorIPIDevol"});
  t.vPIS = l.Valor(s, {"vPIS", "ValorPIS"});
  t.vCOFINS = l.Valor(s, {"vCOFINS", "ValorCOFINS"});
  t.vOutro = l.Valor(s, {"vOutro", "ValorOutrasDespesas"});
  t.vNF = l.Valor(s, {"vNF", "ValorNota"});
  t.vTotTrib = l.Valor(s, {"vTotTrib"});
  t.vFCPUFDest = l.Valor(s, {"vFCPUFDest"});
  t.vICMSUFDest = l.Valor(s, {"vICMSUFDest"});
  t.vICMSUFRemet = l.Valor(s, {"vICMSUFRemet"});

  // From here the same variable names another section. Keys such as vBC, vPIS and vCOFINS repeat
  // those of "Total" but belong to the service totals.
  s = "ISSQNtot";
  TISSQNtot& iss = n.Total.ISSQNtot;
  iss.vServ = l.Valor(s, {"vServ", "ValorServicos"});
  iss.vBC = l.Valor(s, {"vBC", "ValorBaseISS"});
  iss.vISS = l.Valor(s, {"vISS", "ValorISSQN"});
  iss.vPIS = l.Valor(s, {"vPIS", "ValorPISISS"});
  iss.vCOFINS = l.Valor(s, {"vCOFINS", "ValorCONFINSISS"});
  iss.dCompet = l.Data(s, {"dCompet"});
  iss.vDeducao = l.Valor(s, {"vDeducao"});
  iss.vOutro = l.Valor(s, {"vOutro"});
  iss.vDescIncond = l.Valor(s, {"vDescIncond"});
  iss.vDescCond = l.Valor(s, {"vDescCond"});
  iss.vISSRet = l.Valor(s, {"vISSRet"});
  iss.cRegTrib = l.Codigo(s, {"cRegTrib"}, "1", StrParaRegTribISSQN);

  s = "retTrib";
  TretTrib& r = n.Total.retTrib;
  r.vRetPIS = l.Valor(s, {"vRetPIS"});
  r.vRetCOFINS = l.Valor(s, {"vRetCOFINS"});
  r.vRetCSLL = l.Valor(s, {"vRetCSLL"});
  r.vBCIRRF = l.Valor(s, {"vBCIRRF"});
  r.vIRRF = l.Valor(s, {"vIRRF"});
  r.vBCRetPrev = l.Valor(s, {"vBCRetPrev"});
  r.vRetPrev = l.Valor(s, {"vRetPrev"});
}

void LerTransporte(const TLeitor& l, TNFe& n) {
  // Carrier, retained tax, vehicle, wagon and barge share this one section; trailers, volumes and
  // seals have numbered sections of their own.
  const std::string s = l.Alternativa("Transportador", "transp");
  TTransp& t = n.Transp;
  t.modFrete = l.Codigo(s, {"modFrete", "FretePorConta"}, "0", StrParaModalidadeFrete);
  t.Transporta.CNPJCPF = l.Texto(s, {"CNPJCPF"});
  t.Transporta.xNome = l.Texto(s, {"xNome", "NomeRazao"});
  t.Transporta.IE = l.Texto(s, {"IE"});
  t.Transporta.xEnder = l.Texto(s, {"xEnder", "Endereco"});
  t.Transporta.xMun = l.Texto(s, {"xMun", "Cidade"});
  t.Transporta.UF = l.Texto(s, {"UF"});
  t.retTransp.vServ = l.Valor(s, {"vServ", "ValorServico"});
  t.retTransp.vBCRet = l.Valor(s, {"vBCRet", "ValorBase"});
  t.retTransp.pICMSRet = l.Valor(s, {"pICMSRet", "Aliquota"});
  t.retTransp.vICMSRet = l.Valor(s, {"vICMSRet", "Valor"});
  t.retTransp.CFOP = l.Texto(s, {"CFOP"});
  t.retTransp.cMunFG = l.Inteiro(s, {"cMunFG", "CidadeCod"}, 0);
  t.veicTransp.placa = l.Texto(s, {"Placa"});
  // A key of its own is needed because UF in this section already holds the carrier's state.
  t.veicTransp.UF = l.Texto(s, {"UFPlaca"});
  t.veicTransp.RNTC = l.Texto(s, {"RNTC"});
  t.vagao = l.Texto(s, {"vagao"});
  t.balsa = l.Texto(s, {"balsa"});

  for (int i = 1;; ++i) {
    const std::string sr = SecaoIni("Reboque", i);
    // The plate identifies a trailer; the first number without one ends the list.
    if (!l.Preenchido(sr, "placa")) break;
    TreboqueCollectionItem& r = *t.Reboque.New();
    r.placa = l.Texto(sr, {"placa"});
    r.UF = l.Texto(sr, {"UF"});
    r.RNTC = l.Texto(sr, {"RNTC"});
  }

  for (int i = 1;; ++i) {
    const std::string sv = l.Alternativa(SecaoIni("Volume", i), SecaoIni("vol", i));
    // A volume has no single identifying key, so any of these six fields, under either of its
    // names, is enough. The list ends at the first number where all are empty.
    const bool conta = !l.Texto(sv, {"qVol", "Quantidade"}).empty() || !l.Texto(sv, {"esp", "Especie"}).empty() ||
                       !l.Texto(sv, {"Marca"}).empty() || !l.Texto(sv, {"nVol", "Numeracao"}).empty() ||
                       !l.Texto(sv, {"pesoL", "PesoLiquido"}).empty() || !l.Texto(sv, {"pesoB", "PesoBruto"}).empty();
    if (!conta) break;
    TVolCollectionItem& v = *t.Vol.New();
    // A volume without a quantity gets 0 from the default, but a quantity such as "2,5" raises
    // EConvertError.
    v.qVol = l.Estrito(sv, {"qVol", "Quantidade"}, "0");
    v.esp = l.Texto(sv, {"esp", "Especie"});
    v.marca = l.Texto(sv, {"Marca"});
    v.nVol = l.Texto(sv, {"nVol", "Numeracao"});
    v.pesoL = l.Valor(sv, {"pesoL", "PesoLiquido"});
    v.pesoB = l.Valor(sv, {"pesoB", "PesoBruto"});
    // Seals are numbered within volume i, so each volume starts again at 1.
    for (int j = 1;; ++j) {
      const std::string sl = l.Alternativa(SecaoIni("lacres", i, j), SecaoIni("Lacre", i, j));
      if (!l.Preenchido(sl, "nLacre")) break;
      v.Lacres.New()->nLacre = l.Texto(sl, {"nLacre"});
    }
  }
}

// The invoice header is read without a gate, while the instalments end at the first number without
// nDup.
void LerCobranca(const TLeitor& l, TNFe& n) {
  const std::string s = l.Alternativa("Fatura", "fat");
  TFat& f = n.Cobr.Fat;
  f.nFat = l.Texto(s, {"nFat", "Numero"});
  f.vOrig = l.Valor(s, {"vOrig", "ValorOriginal"});
  f.vDesc = l.Valor(s, {"vDesc", "ValorDesconto"});
  f.vLiq = l.Valor(s, {"vLiq", "ValorLiquido"});
  for (int i = 1;; ++i) {
    const std::string sd = l.Alternativa(SecaoIni("Duplicata", i), SecaoIni("dup", i));
    // Kept for both the end test and the field, so the two agree on which alias was used.
    const std::string nDup = l.Texto(sd, {"nDup", "Numero"});
    if (nDup.empty()) break;
    TDupCollectionItem& d = *n.Cobr.Dup.New();
    d.nDup = nDup;
    d.dVenc = l.Data(sd, {"dVenc", "DataVencimento"});
    d.vDup = l.Valor(sd, {"vDup", "Valor"});
  }
}

void LerPagamentos(const TLeitor& l, TNFe& n) {
  for (int i = 1;; ++i) {
    const std::string s = SecaoIni("pag", i);
    // The payment form identifies the entry and ends the list when empty, even if vPag is filled.
    if (!l.Preenchido(s, "tpag")) break;
    TpagCollectionItem& p = *n.pag.New();
    p.tPag = l.Codigo(s, {"tpag"}, "", StrParaFormaPagamento);
    p.xPag = l.Texto(s, {"xPag"});
    p.vPag = l.Valor(s, {"vPag"});
    p.indPag = l.Codigo(s, {"indPag"}, "", StrParaIndicadorPagamento);
    p.tpIntegra = l.Codigo(s, {"tpIntegra"}, "", StrParaTpIntegra);
    p.CNPJ = l.Texto(s, {"CNPJ"});
    p.tBand = l.Codigo(s, {"tBand"}, "99", StrParaBandeiraCartao);
    p.cAut = l.Texto(s, {"cAut"});
    const Currency troco = l.Valor(s, {"vTroco"});
    // Change belongs to the payment list as a whole, not to one payment. Only a positive amount is
    // stored, so a payment without change does not erase an earlier one: 5 in the first and
    // nothing in the second leave 5. If several are positive, the last one stays.
    if (troco > Currency()) n.pag.vTroco = troco;
  }
  // Read once, outside the loop and without a gate, so it is filled even when there are no
  // payments.
  n.infIntermed.CNPJ = l.Texto("infIntermed", {"CNPJ"});
  n.infIntermed.idCadIntTran = l.Texto("infIntermed", {"idCadIntTran"});
}

// Reads one numbered list of field and text pairs. An empty b means the list has a single section
// name; otherwise a is preferred over b for each number. The list ends at the first entry without
// a field name.
void LerObservacoes(const TLeitor& l, const std::string& a, const std::string& b, TColecao<TObservacao>& lista) {
  for (int i = 1;; ++i) {
    const std::string s = b.empty() ? SecaoIni(a, i) : l.Alternativa(SecaoIni(a, i), SecaoIni(b, i));
    const std::string campo = l.Texto(s, {"xCampo", "Campo"});
    if (campo.empty()) break;
    TObservacao& o = *lista.New();
    o.xCampo = campo;
    o.xTexto = l.Texto(s, {"xTexto", "Texto"});
  }
}

// Reads the groups that close the note. Some overwrite the model even when their section is
// missing, such as the additional texts and the cane header; export, purchase and technical
// contact are left untouched unless their gate opens.
void LerFechamento(const TLeitor& l, TNFe& n) {
  const std::string s = l.Alternativa("DadosAdicionais", "infAdic");
  n.InfAdic.infAdFisco = l.Texto(s, {"infAdFisco", "Fisco"});
  n.InfAdic.infCpl = l.Texto(s, {"infCpl", "Complemento"});
  // The second name is used with a number added by SecaoIni, which sets it apart from the
  // unnumbered infAdic section read above.
  LerObservacoes(l, "obsCont", "InfAdic", n.InfAdic.obsCont);
  LerObservacoes(l, "obsFisco", "", n.InfAdic.obsFisco);
  for (int i = 1;; ++i) {
    const std::string sp = SecaoIni("procRef", i);
    // The process number identifies the entry; without it the list ends.
    if (!l.Preenchido(sp, "nProc")) break;
    TprocRefCollectionItem& p = *n.InfAdic.procRef.New();
    p.nProc = l.Texto(sp, {"nProc"});
    p.indProc = l.Codigo(sp, {"indProc"}, "0", StrParaIndicadorProcesso);
  }

  // Layout 4.00 fills only UFSaidaPais, which an empty UFembarq must not hide.
  if (l.Preenchido("exporta", "UFembarq") || l.Preenchido("exporta", "UFSaidaPais")) {
    TExporta& e = n.exporta;
    e.UFembarq = l.Texto("exporta", {"UFembarq"});
    e.xLocEmbarq = l.Texto("exporta", {"xLocEmbarq"});
    e.UFSaidaPais = l.Texto("exporta", {"UFSaidaPais"});
    e.xLocExporta = l.Texto("exporta", {"xLocExporta"});
    e.xLocDespacho = l.Texto("exporta", {"xLocDespacho"});
  }
  // Any one of the three fields opens the group, and then all three are written, the missing ones
  // as empty text.
  if (l.Preenchido("compra", "xNEmp") || l.Preenchido("compra", "xPed") || l.Preenchido("compra", "xCont")) {
    n.compra.xNEmp = l.Texto("compra", {"xNEmp"});
    n.compra.xPed = l.Texto("compra", {"xPed"});
    n.compra.xCont = l.Texto("compra", {"xCont"});
  }

  TCana& c = n.cana;
  c.safra = l.Texto("cana", {"safra"});
  c.ref = l.Texto("cana", {"ref"});
  // The three quantity totals stay doubles, while the amounts after them become Currency.
  c.qTotMes = l.Decimal("cana", {"qTotMes"});
  c.qTotAnt = l.Decimal("cana", {"qTotAnt"});
  c.qTotGer = l.Decimal("cana", {"qTotGer"});
  c.vFor = l.Valor("cana", {"vFor"});
  c.vTotDed = l.Valor("cana", {"vTotDed"});
  c.vLiqFor = l.Valor("cana", {"vLiqFor"});
  for (int i = 1;; ++i) {
    const std::string sf = SecaoIni("forDia", i);
    if (!l.Preenchido(sf, "dia")) break;
    TForDiaCollectionItem& f = *c.fordia.New();
    // The day is known to be filled at this point, so this raises EConvertError only when it is no
    // whole number.
    f.dia = l.Estrito(sf, {"dia"}, "");
    f.qtde = l.Valor(sf, {"qtde"});
  }
  for (int i = 1;; ++i) {
    const std::string sd = SecaoIni("deduc", i);
    if (!l.Preenchido(sd, "xDed")) break;
    TDeducCollectionItem& d = *c.deduc.New();
    d.xDed = l.Texto(sd, {"xDed"});
    d.vDed = l.Valor(sd, {"vDed"});
  }

  // The gate is the section itself, not a key: an existing section overwrites all four fields,
  // even those it does not mention.
  if (l.Secao("infRespTec")) {
    n.infRespTec.CNPJ = l.Texto("infRespTec", {"CNPJ"});
    n.infRespTec.xContato = l.Texto("infRespTec", {"xContato"});
    n.infRespTec.email = l.Texto("infRespTec", {"email"});
    n.infRespTec.fone = l.Texto("infRespTec", {"fone"});
  }
}

}  // namespace

// Fills NFe from the INI, group by group. List entries are added with New and nothing is cleared
// first, so pass a fresh model: reading twice into the same one would repeat items, payments and
// the other lists. An EConvertError from the strict integer reads is not caught here and leaves
// the model partly filled.
void LerNFeIni(const TMemIniFile& Ini, TNFe& NFe, const TPadroesIniNFe& Padroes) {
  const TLeitor l(Ini);
  LerIde(l, NFe, Padroes);
  LerReferencias(l, NFe);
  LerEmitente(l, NFe);
  LerAvulsa(l, NFe);
  LerDestinatario(l, NFe);
  LerLocal(l, "Retirada", NFe.Retirada);
  LerLocal(l, "Entrega", NFe.Entrega);
  LerAutXML(l, NFe);
  LerItens(l, NFe);
  LerTotais(l, NFe);
  LerTransporte(l, NFe);
  LerCobranca(l, NFe);
  LerPagamentos(l, NFe);
  LerFechamento(l, NFe);
}

}  // namespace nfe
