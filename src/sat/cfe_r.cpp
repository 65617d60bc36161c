/*
 * Turns the XML text of a receipt into the CFe model and supplies the field, attribute and
 * signature helpers that the cancellation reader shares. LerXml drives the work: each step
 * extracts a group with rExtrai, which makes it the current group, and the helpers then read
 * fields out of it. Because the reader holds that state, a parent's own fields are taken before a
 * nested group is extracted. LerInfCFe runs first, since the version it stores decides where
 * observations are looked for and whether CEST is read. Items are cut out by hand, with
 * Leitor.Arquivo swapped to one item block at a time.
 */
#include "sat/cfe_r.h"

#include <charconv>

#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace cfe {

namespace {

// Kept as Currency because the version attribute is parsed into a Currency too; comparing doubles
// could miss the boundary by a rounding error.
const Currency kVersao008 = Currency::FromRaw(800);
const Currency kVersao007 = Currency::FromRaw(700);

// The first value of each code table for an unknown or empty code.
template <class T, class Conversor>
T PorCodigo(const std::string& codigo, Conversor conversor, T primeiro) {
  bool ok = false;
  // The converters report an unknown code through ok, and whatever they return in that case is
  // dropped.
  const T valor = conversor(ok, codigo);
  return ok ? valor : primeiro;
}

TfscOrigemMercadoria LerOrigem(const std::string& codigo) {
  // An absent origin stays distinguishable from an unknown one: "" gives oeVazio, while a code the
  // converter rejects gives oeNacional.
  if (codigo.empty()) return oeVazio;
  return PorCodigo(codigo, StrParaOrigemMercadoria, oeNacional);
}

}  // namespace

std::string LerTexto(TLeitor& leitor, const std::string& tag) { return leitor.rCampo(tcStr, tag).AsString(); }

int LerInteiro(TLeitor& leitor, const std::string& tag) {
  // The widest whole number the writer declares has nine digits, and 999999999 still fits a 32-bit
  // int.
  return static_cast<int>(leitor.rCampo(tcInt, tag).AsInt64());
}

Currency LerValor(TLeitor& leitor, const std::string& tag, TfscTipoCampo tipo) {
  return Currency::FromDouble(leitor.rCampo(tipo, tag).AsFloat());
}

bool LerAtributoDecimal(TLeitor& leitor, const std::string& nome, Currency& valor) {
  const std::string texto = Trim(leitor.rAtributo(nome).AsString());
  // Parsed into a local first, so valor keeps its previous content when the attribute is empty or
  // malformed. LerInfCFe ignores the result and relies on this.
  Currency lido;
  if (texto.empty() || !Currency::TryParse(texto, lido)) return false;
  valor = lido;
  return true;
}

bool LerAtributoInteiro(TLeitor& leitor, const std::string& nome, int& valor) {
  const std::string texto = Trim(leitor.rAtributo(nome).AsString());
  int lido = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), lido);
  // from_chars stops at the first character it can't use, so "12a" parses as 12 with fim on the
  // "a"; the end check turns that into a failure. A number too large for int fails through erro,
  // and a leading plus sign is refused as well.
  if (texto.empty() || erro != std::errc() || fim != texto.data() + texto.size()) return false;
  valor = lido;
  return true;
}

std::string ChaveSemPrefixo(const std::string& id) {
  std::string chave = UpperCase(id);
  // The search restarts from the beginning after each removal, so a prefix formed by joining the
  // remaining pieces goes too. "CFe3519" becomes "CFE3519" and then "3519".
  for (size_t p = chave.find("CFE"); p != std::string::npos; p = chave.find("CFE")) chave.erase(p, 3);
  return chave;
}

// Blanks around the number are accepted, so " 7 " gives 7, but "", "7x", "+7" and a value beyond
// int raise. LerItens depends on the exception to stop at an item without a usable number.
int InteiroEstrito(const std::string& texto) {
  int valor = 0;
  const std::string t = Trim(texto);
  const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), valor);
  if (t.empty() || erro != std::errc() || fim != t.data() + t.size())
    throw EConvertError("'" + texto + "' is not a valid integer value");
  return valor;
}

void LerAssinaturaDoTexto(TLeitor& leitor, TSignature& assinatura) {
  const std::string& texto = leitor.Arquivo;
  assinatura.URI.clear();
  const size_t ref = texto.find("Reference URI=");
  // The first quote after the marker, single or double, decides which character closes the value.
  // With no closing quote the URI stays empty, as cleared above.
  if (ref != std::string::npos) {
    const size_t abre = texto.find_first_of("\"'", ref);
    const size_t fecha = abre == std::string::npos ? abre : texto.find(texto[abre], abre + 1);
    if (fecha != std::string::npos) assinatura.URI = texto.substr(abre + 1, fecha - abre - 1);
  }
  // The helpers read from the current group, which at this point is whatever was extracted last.
  // Pointing it at the whole text lets the signature fields be found outside that group.
  leitor.Grupo = texto;
  assinatura.DigestValue = LerTexto(leitor, "DigestValue");
  assinatura.SignatureValue = LerTexto(leitor, "SignatureValue");
  assinatura.X509Certificate = LerTexto(leitor, "X509Certificate");
}

// Fills the model in place. Groups missing from the text leave their part of the model as it was,
// and the result is true whenever no step raises.
bool TCFeR::LerXml() {
  const std::string& texto = Leitor.Arquivo;
  // Item blocks are matched by their literal opening tag, so LerItens needs the quote character
  // this text uses for attributes.
  const char aspas = texto.find("versao='") != std::string::npos ? '\'' : '"';
  // A document completed by the device replaces the model.
  if (texto.find("<nserieSAT>") != std::string::npos) CFe.Clear();
  LerInfCFe();
  LerIde();
  LerEmit();
  LerDestEntrega();
  LerItens(aspas);
  LerTotal();
  LerPgto();
  LerInfAdic();
  // From this version on the observations sit outside infAdic and are searched at level 1;
  // LerInfAdic handles the older layout. The two version tests exclude each other, so no
  // observation is read twice. The index counts occurrences from 1 until one isn't found.
  if (CFe.infCFe.versao >= kVersao008) {
    for (int i = 1; !Leitor.rExtrai(1, "obsFisco", "", i).empty(); ++i) {
      TobsFiscoCollectionItem* obs = CFe.obsFisco.New();
      obs->xCampo = Leitor.rAtributo("xCampo").AsString();
      obs->xTexto = LerTexto(Leitor, "xTexto");
    }
  }
  // Comes last because it replaces the current group with the whole text.
  LerAssinaturaDoTexto(Leitor, CFe.signature);
  return true;
}

void TCFeR::LerInfCFe() {
  if (Leitor.rExtrai(1, "infCFe").empty()) return;
  CFe.infCFe.ID = ChaveSemPrefixo(Leitor.rAtributo("Id").AsString());
  // The three numbers keep the model's values when their attribute is missing, so the later
  // version tests then work with what the caller had set.
  LerAtributoDecimal(Leitor, "versao", CFe.infCFe.versao);
  LerAtributoInteiro(Leitor, "versaoSB", CFe.infCFe.versaoSB);
  LerAtributoDecimal(Leitor, "versaoDadosEnt", CFe.infCFe.versaoDadosEnt);
}

// Unlike LerEmit, this assigns each field without looking whether the text holds it, so a present
// ide group replaces the whole identification.
void TCFeR::LerIde() {
  if (Leitor.rExtrai(1, "ide").empty()) return;
  Tide& ide = CFe.ide;
  ide.cUF = LerInteiro(Leitor, "cUF");
  ide.cNF = LerInteiro(Leitor, "cNF");
  ide.modelo = LerInteiro(Leitor, "mod");
  ide.nserieSAT = LerInteiro(Leitor, "nserieSAT");
  ide.nCFe = LerInteiro(Leitor, "nCFe");
  ide.SetdEmi(Leitor.rCampo(tcDatCFe, "dEmi").AsDateTime());
  ide.SethEmi(Leitor.rCampo(tcHorCFe, "hEmi").AsDateTime());
  ide.cDV = LerInteiro(Leitor, "cDV");
  ide.tpAmb = PorCodigo(LerTexto(Leitor, "tpAmb"), StrParaTipoAmbiente, taProducao);
  ide.CNPJ = Leitor.rCampo(tcEsp, "CNPJ").AsString();
  ide.signAC = LerTexto(Leitor, "signAC");
  ide.assinaturaQRCODE = LerTexto(Leitor, "assinaturaQRCODE");
  ide.numeroCaixa = LerInteiro(Leitor, "numeroCaixa");
}

void TCFeR::LerEmit() {
  if (Leitor.rExtrai(1, "emit").empty()) return;
  TEmit& emit = CFe.Emit;
  // Only a value the text holds replaces the configured one.
  auto manter = [](std::string& campo, const std::string& valor) {
    if (!valor.empty()) campo = valor;
  };
  manter(emit.CNPJ, Leitor.rCampoCNPJCPF());
  manter(emit.xNome, LerTexto(Leitor, "xNome"));
  manter(emit.xFant, LerTexto(Leitor, "xFant"));
  manter(emit.IE, LerTexto(Leitor, "IE"));
  manter(emit.IM, LerTexto(Leitor, "IM"));
  const std::string regTrib = LerTexto(Leitor, "cRegTrib");
  // Without the test for an empty text, PorCodigo would turn a missing tag into RTRegimeNormal.
  // The writer leaves cRegTrib out of an application part, and a reset here would change which
  // ICMS groups GerarICMS chooses.
  if (!regTrib.empty()) emit.cRegTrib = PorCodigo(regTrib, StrParaRegTrib, RTRegimeNormal);
  const std::string regTribISSQN = LerTexto(Leitor, "cRegTribISSQN");
  if (!regTribISSQN.empty()) emit.cRegTribISSQN = PorCodigo(regTribISSQN, StrParaRegTribISSQN, RTISSNenhum);
  const std::string rateio = LerTexto(Leitor, "indRatISSQN");
  if (!rateio.empty()) emit.indRatISSQN = PorCodigo(rateio, StrParaIndRatISSQN, irSim);
  // Extracting the address changes the current group, so it has to follow the issuer's own fields.
  // Without an address group the configured one stays.
  if (Leitor.rExtrai(2, "enderEmit").empty()) return;
  TenderEmit& ender = emit.EnderEmit;
  ender.xLgr = LerTexto(Leitor, "xLgr");
  ender.nro = LerTexto(Leitor, "nro");
  ender.xCpl = LerTexto(Leitor, "xCpl");
  ender.xBairro = LerTexto(Leitor, "xBairro");
  ender.xMun = LerTexto(Leitor, "xMun");
  ender.CEP = LerInteiro(Leitor, "CEP");
}

void TCFeR::LerDestEntrega() {
  if (!Leitor.rExtrai(1, "dest").empty()) {
    CFe.Dest.CNPJCPF = Leitor.rCampoCNPJCPF();
    CFe.Dest.xNome = LerTexto(Leitor, "xNome");
  }
  if (!Leitor.rExtrai(1, "entrega").empty()) {
    TEntrega& e = CFe.Entrega;
    e.xLgr = LerTexto(Leitor, "xLgr");
    e.nro = LerTexto(Leitor, "nro");
    e.xCpl = LerTexto(Leitor, "xCpl");
    e.xBairro = LerTexto(Leitor, "xBairro");
    e.xMun = LerTexto(Leitor, "xMun");
    e.UF = LerTexto(Leitor, "UF");
  }
}

void TCFeR::LerItens(char aspas) {
  // A copy is needed, not a reference: Leitor.Arquivo is overwritten with single blocks in the
  // loop below.
  const std::string todo = Leitor.Arquivo;
  const std::string marca = "<det nItem=";
  const size_t inicio = todo.find(marca);
  const size_t total = todo.find("<total");
  // Items are looked for only between the first item tag and the total group; if either is
  // missing, or they come in the wrong order, no item is read.
  if (inicio == std::string::npos || total == std::string::npos || total < inicio) return;
  std::string resto = todo.substr(inicio, total - inicio);
  // The whole text is under reading again afterwards, also when an item raises.
  struct Restaurar {
    TLeitor& leitor;
    std::string texto;
    ~Restaurar() { leitor.Arquivo = texto; }
  } restaurar{Leitor, todo};

  for (size_t p = resto.find(marca); p != std::string::npos; p = resto.find(marca)) {
    // The 6 added below is the length of the closing tag. An unclosed item takes the rest of the
    // text and is therefore the last one.
    const size_t fimBloco = resto.find("</det>", p);
    const std::string bloco =
        fimBloco == std::string::npos ? resto.substr(p) : resto.substr(p, fimBloco + 6 - p);
    // The marker is 11 characters long, so for nItem="12" the opening quote is at 11 and the
    // closing one at 14, leaving the two characters "12".
    const size_t abre = bloco.find(aspas, marca.size());
    const size_t fecha = abre == std::string::npos ? abre : bloco.find(aspas, abre + 1);
    const std::string numero =
        abre == std::string::npos || fecha == std::string::npos ? "" : bloco.substr(abre + 1, fecha - abre - 1);
    const int nItem = InteiroEstrito(numero);
    // Removing the block is what moves the loop forward, as each search starts again at the
    // beginning of resto.
    resto.erase(p, bloco.size());
    Leitor.Arquivo = bloco;
    // The tag is rebuilt with the untrimmed number and the same quotes so that it matches the text
    // exactly; the plain name is passed separately because the closing tag has no attribute.
    Leitor.rExtrai(1, "det nItem=" + std::string(1, aspas) + numero + std::string(1, aspas), "det");
    LerItem(nItem);
  }
}

void TCFeR::LerItem(int nItem) {
  TDetCollectionItem* item = CFe.Det.New();
  item->nItem = nItem;
  // Read while the item itself is the current group; after prod is extracted the search would be
  // confined to prod.
  item->infAdProd = LerTexto(Leitor, "infAdProd");
  if (!Leitor.rExtrai(2, "prod").empty()) {
    TProd& prod = item->Prod;
    prod.cProd = LerTexto(Leitor, "cProd");
    prod.cEAN = LerTexto(Leitor, "cEAN");
    prod.xProd = LerTexto(Leitor, "xProd");
    prod.NCM = LerTexto(Leitor, "NCM");
    if (CFe.infCFe.versao >= kVersao008) prod.CEST = LerTexto(Leitor, "CEST");
    prod.CFOP = Leitor.rCampo(tcEsp, "CFOP").AsString();
    prod.uCom = LerTexto(Leitor, "uCom");
    prod.qCom = LerValor(Leitor, "qCom", tcDe4);
    // The unit price stays a double and doesn't pass through Currency as the other amounts do.
    prod.vUnCom = Leitor.rCampo(tcDe10, "vUnCom").AsFloat();
    prod.vProd = LerValor(Leitor, "vProd");
    prod.indRegra = PorCodigo(LerTexto(Leitor, "indRegra"), StrParaIndRegra, irArredondamento);
    prod.vDesc = LerValor(Leitor, "vDesc");
    prod.vOutro = LerValor(Leitor, "vOutro");
    prod.vItem = LerValor(Leitor, "vItem");
    prod.vRatDesc = LerValor(Leitor, "vRatDesc");
    prod.vRatAcr = LerValor(Leitor, "vRatAcr");
    // The text has no fuel mark, so it is derived from the calculation rule. GerarProd does the
    // reverse, which lets a document that was read be written again with the same rule.
    prod.EhCombustivel = prod.indRegra == irTruncamento;
    for (int i = 1; !Leitor.rExtrai(3, "obsFiscoDet", "", i).empty(); ++i) {
      TobsFiscoDetCollectionItem* obs = prod.obsFiscoDet.New();
      obs->xCampoDet = Leitor.rAtributo("xCampoDet").AsString();
      obs->xTextoDet = LerTexto(Leitor, "xTextoDet");
    }
  }
  if (!Leitor.rExtrai(2, "imposto").empty()) LerImposto(item->Imposto);
}

void TCFeR::LerImposto(TImposto& imposto) {
  imposto.vItem12741 = LerValor(Leitor, "vItem12741");
  if (!Leitor.rExtrai(3, "ICMS").empty()) {
    TICMS& icms = imposto.ICMS;
    icms.orig = LerOrigem(LerTexto(Leitor, "Orig"));
    // A text normally carries one of the two codes; the absent one becomes its "Vazio" value, and
    // GerarICMS later picks the code by tax regime.
    icms.CST = PorCodigo(LerTexto(Leitor, "CST"), StrParaCSTIcms, cstVazio);
    icms.CSOSN = PorCodigo(LerTexto(Leitor, "CSOSN"), StrParaCSOSNIcms, csosnVazio);
    icms.pICMS = LerValor(Leitor, "pICMS");
    icms.vICMS = LerValor(Leitor, "vICMS");
  }
  if (!Leitor.rExtrai(3, "PIS").empty()) {
    TPIS& pis = imposto.PIS;
    pis.CST = PorCodigo(LerTexto(Leitor, "CST"), StrParaCstPis, pis01);
    pis.vBC = LerValor(Leitor, "vBC");
    pis.pPIS = LerValor(Leitor, "pPIS", tcDe4);
    pis.vPIS = LerValor(Leitor, "vPIS");
    pis.qBCProd = LerValor(Leitor, "qBCProd", tcDe4);
    pis.vAliqProd = LerValor(Leitor, "vAliqProd", tcDe4);
  }
  if (!Leitor.rExtrai(3, "PISST").empty()) {
    TPISST& st = imposto.PISST;
    st.vBc = LerValor(Leitor, "vBC");
    st.pPis = LerValor(Leitor, "pPIS", tcDe4);
    st.qBCProd = LerValor(Leitor, "qBCProd", tcDe4);
    st.vAliqProd = LerValor(Leitor, "vAliqProd", tcDe4);
    st.vPIS = LerValor(Leitor, "vPIS");
  }
  if (!Leitor.rExtrai(3, "COFINS").empty()) {
    TCOFINS& cofins = imposto.COFINS;
    cofins.CST = PorCodigo(LerTexto(Leitor, "CST"), StrParaCstCofins, cof01);
    cofins.vBC = LerValor(Leitor, "vBC");
    cofins.pCOFINS = LerValor(Leitor, "pCOFINS", tcDe4);
    cofins.qBCProd = LerValor(Leitor, "qBCProd", tcDe4);
    cofins.vAliqProd = LerValor(Leitor, "vAliqProd", tcDe4);
    cofins.vCOFINS = LerValor(Leitor, "vCOFINS");
  }
  if (!Leitor.rExtrai(3, "COFINSST").empty()) {
    TCOFINSST& st = imposto.COFINSST;
    st.vBC = LerValor(Leitor, "vBC");
    st.pCOFINS = LerValor(Leitor, "pCOFINS", tcDe4);
    st.qBCProd = LerValor(Leitor, "qBCProd", tcDe4);
    st.vAliqProd = LerValor(Leitor, "vAliqProd", tcDe4);
    st.vCOFINS = LerValor(Leitor, "vCOFINS");
  }
  if (!Leitor.rExtrai(3, "ISSQN").empty()) {
    TISSQN& iss = imposto.ISSQN;
    iss.vDeducISSQN = LerValor(Leitor, "vDeducISSQN");
    iss.vBC = LerValor(Leitor, "vBC");
    iss.vAliq = LerValor(Leitor, "vAliq");
    iss.vISSQN = LerValor(Leitor, "vISSQN");
    iss.cMunFG = LerInteiro(Leitor, "cMunFG");
    iss.cListServ = LerTexto(Leitor, "cListServ");
    iss.cServTribMun = LerTexto(Leitor, "cServTribMun");
    // A value above zero makes GerarImposto write ISSQN in place of ICMS for this item.
    iss.cNatOp = LerInteiro(Leitor, "cNatOp");
    iss.indIncFisc = PorCodigo(LerTexto(Leitor, "indIncFisc"), StrParaIndIncentivo, iiSim);
  }
}

void TCFeR::LerTotal() {
  if (Leitor.rExtrai(1, "total").empty()) return;
  TTotal& total = CFe.Total;
  // Taken before the nested groups are extracted, since these two belong to total itself.
  total.vCFe = LerValor(Leitor, "vCFe");
  total.vCFeLei12741 = LerValor(Leitor, "vCFeLei12741");
  if (!Leitor.rExtrai(2, "ICMSTot").empty()) {
    TICMSTot& t = total.ICMSTot;
    t.vICMS = LerValor(Leitor, "vICMS");
    t.vProd = LerValor(Leitor, "vProd");
    t.vDesc = LerValor(Leitor, "vDesc");
    t.vPIS = LerValor(Leitor, "vPIS");
    t.vCOFINS = LerValor(Leitor, "vCOFINS");
    t.vPISST = LerValor(Leitor, "vPISST");
    t.vCOFINSST = LerValor(Leitor, "vCOFINSST");
    t.vOutro = LerValor(Leitor, "vOutro");
  }
  if (!Leitor.rExtrai(2, "ISSQNtot").empty()) {
    TISSQNtot& t = total.ISSQNtot;
    t.vBC = LerValor(Leitor, "vBC");
    t.vISS = LerValor(Leitor, "vISS");
    t.vPIS = LerValor(Leitor, "vPIS");
    t.vCOFINS = LerValor(Leitor, "vCOFINS");
    t.vPISST = LerValor(Leitor, "vPISST");
    t.vCOFINSST = LerValor(Leitor, "vCOFINSST");
  }
  if (!Leitor.rExtrai(2, "DescAcrEntr").empty()) {
    total.DescAcrEntr.vDescSubtot = LerValor(Leitor, "vDescSubtot");
    total.DescAcrEntr.vAcresSubtot = LerValor(Leitor, "vAcresSubtot");
  }
}

void TCFeR::LerPgto() {
  if (Leitor.rExtrai(1, "pgto").empty()) return;
  // The change is a field of pgto, so it is read before the loop moves the current group to a
  // payment.
  CFe.Pagto.vTroco = LerValor(Leitor, "vTroco");
  for (int i = 1; !Leitor.rExtrai(2, "MP", "", i).empty(); ++i) {
    TMPCollectionItem* mp = CFe.Pagto.New();
    mp->cMP = PorCodigo(LerTexto(Leitor, "cMP"), StrParaCodigoMP, mpDinheiro);
    mp->vMP = LerValor(Leitor, "vMP");
    mp->cAdmC = LerInteiro(Leitor, "cAdmC");
  }
}

void TCFeR::LerInfAdic() {
  if (Leitor.rExtrai(1, "infAdic").empty()) return;
  CFe.InfAdic.infCpl = LerTexto(Leitor, "infCpl");
  // Newer layouts carry their observations outside this group, where LerXml collects them.
  if (CFe.infCFe.versao > kVersao007) return;
  for (int i = 1; !Leitor.rExtrai(2, "obsFisco", "", i).empty(); ++i) {
    const std::string campo = Leitor.rAtributo("xCampo").AsString();
    const std::string texto = LerTexto(Leitor, "xTexto");
    TobsFiscoCollectionItem* obs = CFe.InfAdic.obsFisco.New();
    obs->xCampo = campo;
    obs->xTexto = texto;
    // Each old-layout observation is stored in both lists, because the writer takes it from
    // InfAdic for old data versions and from the document for new ones.
    TobsFiscoCollectionItem* doc = CFe.obsFisco.New();
    doc->xCampo = campo;
    doc->xTexto = texto;
  }
}

}  // namespace cfe
