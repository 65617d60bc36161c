/*
 * Writes the CFe model as XML, either as the complete document or as the application's part alone,
 * and collects alerts about its content. GerarXml resets the generator, then calls one method per
 * group in document order; they share Gerador, whose text and alert list grow with each call.
 * Completo() decides inside each group whether the fields reserved for the complete document are
 * written. Problems in the data don't stop the output: they become alerts, and GerarXml returns
 * false when there is at least one. The observation and signature writers take the generator as a
 * parameter instead of using the class's state.
 */
#include "sat/cfe_w.h"

#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "platform/rtl/text.h"

namespace cfe {

namespace {

// Data version limits for CEST and for the place of the observations, compared with
// versaoDadosEnt.
const Currency kVersao008 = Currency::FromRaw(800);
const Currency kVersao007 = Currency::FromRaw(700);

// Decides whether optional groups are worth writing; zero and negative amounts both count as
// absent.
bool Positivo(Currency valor) { return valor > Currency(); }

// Skips everything that isn't a digit, so "01" gives 1 and "14.01" gives 1401. A text without
// digits gives 0.
int CodigoInteiro(const std::string& codigo) {
  int valor = 0;
  for (char c : codigo)
    if (c >= '0' && c <= '9') valor = valor * 10 + (c - '0');
  return valor;
}

// Switches off the collapse of repeated blanks for one element and puts the setting back, also on error.
class SemRetirarEspacos {
 public:
  // The previous setting is captured in the initializer list, before the body switches the option
  // off.
  explicit SemRetirarEspacos(::TGeradorOpcoes& opcoes) : fOpcoes(opcoes), fAnterior(opcoes.RetirarEspacos) {
    fOpcoes.RetirarEspacos = false;
  }
  // Restores the value found on entry and not simply true, so a generator configured without
  // collapsing stays that way.
  ~SemRetirarEspacos() { fOpcoes.RetirarEspacos = fAnterior; }
  // A copy's destructor would put the setting back while the original guard is still in scope.
  SemRetirarEspacos(const SemRetirarEspacos&) = delete;
  SemRetirarEspacos& operator=(const SemRetirarEspacos&) = delete;

 private:
  ::TGeradorOpcoes& fOpcoes;
  bool fAnterior;
};

}  // namespace

// A signature counts as filled only with all three values and as empty only with none. One that
// has just a digest is neither, so both conditional rules refuse it, while taSempre writes it
// regardless.
bool DeveGerarAssinatura(TfscTagAssinatura regra, const TSignature& assinatura) {
  const bool preenchida = !assinatura.DigestValue.empty() && !assinatura.SignatureValue.empty() &&
                          !assinatura.X509Certificate.empty();
  const bool vazia = assinatura.DigestValue.empty() && assinatura.SignatureValue.empty() &&
                     assinatura.X509Certificate.empty();
  switch (regra) {
    case taSempre: return true;
    case taNunca: return false;
    case taSomenteSeAssinada: return preenchida;
    case taSomenteParaNaoAssinada: return vazia;
  }
  return false;
}

std::string TagComAtributo(const std::string& tag, const std::string& atributo, const std::string& valor,
                           const TGerador& gerador) {
  // The value goes through the same blank and accent options as the generator, since an attribute
  // built by hand doesn't pass through wCampo.
  const std::string texto =
      PrepararTextoXML(gerador.Opcoes.RetirarEspacos, Trim(valor), gerador.Opcoes.RetirarAcentos, false, "");
  // wGrupo takes the tag and its attributes as one string, for example obsFisco xCampo="abc"; the
  // closing call must then use the bare name.
  return tag + " " + atributo + "=\"" + texto + "\"";
}

TCFeW::TCFeW(TCFe& AOwner) : CFe(AOwner) { Gerador.IgnorarTagNivel = kIgnorarTagNivelCFe; }

// Only the digits of the ID are used, so "CFe3519" and "3519" both give "3519-cfe.xml".
std::string TCFeW::ObterNomeArquivo() const { return ApenasDigitos(CFe.infCFe.ID) + "-cfe.xml"; }

// Returns true only when no alert was raised; on false the XML has still been generated and can be
// inspected together with ListaDeAlertas.
bool TCFeW::GerarXml(bool ApenasTagsAplicacao) {
  // Stored before any group is written, because the choice between the two forms affects the very
  // first tag.
  FApenasTagsAplicacao = ApenasTagsAplicacao;
  // The generator appends to its buffers, so without clearing them a second call would add to the
  // earlier document and report its old alerts again.
  Gerador.ArquivoFormatoXML.clear();
  Gerador.ArquivoFormatoTXT.clear();
  Gerador.ListaDeAlertas.clear();

  Gerador.wGrupo("CFe");
  // Opens infCFe and leaves it open; the matching close is further down in this method, after the
  // groups it contains.
  GerarInfCFe();
  GerarIde();
  GerarEmit();
  GerarDest();
  GerarEntrega();
  GerarDet();
  GerarTotal();
  GerarPgto();
  GerarInfAdic();
  // Newer data versions place the observations directly under infCFe. Older ones have them inside
  // infAdic, which GerarInfAdic handles with the opposite version test.
  if (CFe.infCFe.versaoDadosEnt >= kVersao008 && Completo())
    GerarObsFisco(Gerador, CFe.obsFisco, "ZA01", "ZA02", "ZA03");
  Gerador.wGrupo("/infCFe");
  // The signature is a sibling of infCFe, so it goes after that group is closed and before CFe is.
  GerarAssinatura(Gerador, Opcoes.GerarTagAssinatura, CFe.signature, CFe.infCFe.ID);
  Gerador.wGrupo("/CFe");
  return Gerador.ListaDeAlertas.empty();
}

// Builds the opening tag by hand because its attributes depend on the form: the application's part
// carries only versaoDadosEnt, the complete document also its version, software version and ID.
void TCFeW::GerarInfCFe() {
  std::string tag = "infCFe";
  if (Completo()) tag += " versao=\"" + CFe.infCFe.versao.ToFixed(2) + "\"";
  tag += " versaoDadosEnt=\"" + CFe.infCFe.versaoDadosEnt.ToFixed(2) + "\"";
  if (Completo()) {
    // Padded with zeros to six digits, so 102 is written as "000102".
    tag += " versaoSB=\"" + Int64ComZeros(CFe.infCFe.versaoSB, 6) + "\"";
    tag += " Id=\"" + CFe.infCFe.ID + "\"";
  }
  Gerador.wGrupo(tag);
}

void TCFeW::GerarIde() {
  const Tide& ide = CFe.ide;
  Gerador.wGrupo("ide", "B01");
  if (Completo()) {
    // In the wCampo calls the numbers after the tag are the minimum length, the maximum length and
    // the occurrence.
    Gerador.wCampo(tcInt, "B02", "cUF", 2, 2, 0, ide.cUF, "Código da UF");
    // The field has already been written at this point; the alert only makes GerarXml return
    // false.
    if (!CodigoUFValido(ide.cUF)) Gerador.wAlerta("B02", "cUF", "Código da UF", "Conteúdo inválido");
    Gerador.wCampo(tcInt, "B03", "cNF", 6, 6, 0, ide.cNF, "Código numérico");
    Gerador.wCampo(tcInt, "B04", "mod", 2, 2, 0, ide.modelo, "Modelo");
    Gerador.wCampo(tcInt, "B05", "nserieSAT", 9, 9, 0, ide.nserieSAT, "Número de série do SAT");
    Gerador.wCampo(tcInt, "B06", "nCFe", 6, 6, 0, ide.nCFe, "Número do CF-e");
    // The model gives date and time separately, and each has its own field type and tag.
    Gerador.wCampo(tcDatCFe, "B07", "dEmi", 8, 8, 0, Variant::Date(ide.dEmi()), "Data de emissão");
    Gerador.wCampo(tcHorCFe, "B08", "hEmi", 6, 6, 0, Variant::Time(ide.hEmi()), "Hora de emissão");
    Gerador.wCampo(tcInt, "B09", "cDV", 1, 1, 0, ide.cDV, "Dígito verificador");
    Gerador.wCampo(tcStr, "B10", "tpAmb", 1, 1, 0, TipoAmbienteParaStr(ide.tpAmb), "Ambiente");
  }
  // These identify the application and the till, so they are written in both forms, between the
  // fields that only the complete document has.
  Gerador.wCampoCNPJCPF("B11", "B11", ide.CNPJ);
  Gerador.wCampo(tcStr, "B12", "signAC", 1, 344, 1, ide.signAC, "Assinatura do aplicativo comercial");
  if (Completo())
    Gerador.wCampo(tcStr, "B13", "assinaturaQRCODE", 344, 344, 0, ide.assinaturaQRCODE, "Assinatura do QR Code");
  Gerador.wCampo(tcInt, "B14", "numeroCaixa", 3, 3, 1, ide.numeroCaixa, "Número do caixa");
  Gerador.wGrupo("/ide");
}

// In the application's part the issuer is reduced to its registrations and the ISSQN settings;
// names, address and cRegTrib appear only in the complete document.
void TCFeW::GerarEmit() {
  const TEmit& emit = CFe.Emit;
  Gerador.wGrupo("emit", "C01");
  Gerador.wCampoCNPJCPF("C02", "C02", emit.CNPJ);
  if (Completo()) {
    Gerador.wCampo(tcStr, "C03", "xNome", 1, 60, 0, emit.xNome, "Razão social");
    Gerador.wCampo(tcStr, "C04", "xFant", 1, 60, 0, emit.xFant, "Nome fantasia");
    const TenderEmit& ender = emit.EnderEmit;
    Gerador.wGrupo("enderEmit", "C05");
    Gerador.wCampo(tcStr, "C06", "xLgr", 2, 60, 0, ender.xLgr, "Logradouro");
    Gerador.wCampo(tcStr, "C07", "nro", 1, 60, 0, AjustarNumeroEndereco(Opcoes.AjustarTagNro, ender.nro), "Número");
    Gerador.wCampo(tcStr, "C08", "xCpl", 1, 60, 0, ender.xCpl, "Complemento");
    Gerador.wCampo(tcStr, "C09", "xBairro", 2, 60, 0, ender.xBairro, "Bairro");
    Gerador.wCampo(tcStr, "C10", "xMun", 2, 60, 0, ender.xMun, "Município");
    Gerador.wCampo(tcInt, "C11", "CEP", 8, 8, 0, ender.CEP, "CEP");
    Gerador.wGrupo("/enderEmit");
  }
  // An empty registration is an empty element without alert.
  const std::string ie = ApenasDigitos(emit.IE);
  // A text such as "ISENTO" has no digits, so ie is empty and the minimum drops from 2 to 0; with
  // 2 it would be reported as too short.
  Gerador.wCampo(tcStr, "C12", "IE", ie.empty() ? 0 : 2, 14, 1, ie, "Inscrição estadual");
  // The municipal registration controls two fields: without it the special ISSQN regime is left
  // out as well, whatever the model holds.
  const bool temIM = !Trim(emit.IM).empty();
  if (temIM) Gerador.wCampo(tcStr, "C13", "IM", 1, 15, 1, emit.IM, "Inscrição municipal");
  if (Completo())
    Gerador.wCampo(tcInt, "C14", "cRegTrib", 1, 1, 1, CodigoInteiro(RegTribParaStr(emit.cRegTrib)),
                   "Regime tributário");
  if (temIM && emit.cRegTribISSQN != RTISSNenhum)
    Gerador.wCampo(tcInt, "C15", "cRegTribISSQN", 1, 1, 1, CodigoInteiro(RegTribISSQNParaStr(emit.cRegTribISSQN)),
                   "Regime especial de tributação do ISSQN");
  Gerador.wCampo(tcStr, "C16", "indRatISSQN", 1, 1, 1, IndRatISSQNParaStr(emit.indRatISSQN), "Rateio do ISSQN");
  Gerador.wGrupo("/emit");
}

// The group is opened and closed even when the buyer is unknown; only the document number is
// skipped when it has no digits.
void TCFeW::GerarDest() {
  Gerador.wGrupo("dest", "E01");
  if (!ApenasDigitos(CFe.Dest.CNPJCPF).empty()) Gerador.wCampoCNPJCPF("E02", "E03", CFe.Dest.CNPJCPF, false);
  Gerador.wCampo(tcStr, "E04", "xNome", 1, 60, 0, CFe.Dest.xNome, "Nome do destinatário");
  Gerador.wGrupo("/dest");
}

void TCFeW::GerarEntrega() {
  const TEntrega& e = CFe.Entrega;
  // Delivery is optional as a whole. A single filled field is enough to write the group, and the
  // state is then checked along with the rest.
  if (e.xLgr.empty() && e.nro.empty() && e.xCpl.empty() && e.xBairro.empty() && e.xMun.empty() && e.UF.empty())
    return;
  Gerador.wGrupo("entrega", "G01");
  Gerador.wCampo(tcStr, "G02", "xLgr", 2, 60, 1, e.xLgr, "Logradouro");
  Gerador.wCampo(tcStr, "G03", "nro", 1, 60, 1, AjustarNumeroEndereco(Opcoes.AjustarTagNro, e.nro), "Número");
  Gerador.wCampo(tcStr, "G04", "xCpl", 1, 60, 0, e.xCpl, "Complemento");
  Gerador.wCampo(tcStr, "G05", "xBairro", 1, 60, 1, e.xBairro, "Bairro");
  Gerador.wCampo(tcStr, "G06", "xMun", 2, 60, 1, e.xMun, "Município");
  Gerador.wCampo(tcStr, "G07", "UF", 2, 2, 1, e.UF, "UF");
  if (!UFValida(e.UF)) Gerador.wAlerta("G07", "UF", "UF", "Conteúdo inválido");
  Gerador.wGrupo("/entrega");
}

// Each item is written under its own nItem and not under its position in the list, so the
// numbering is up to whoever filled the model.
void TCFeW::GerarDet() {
  for (int i = 0; i < CFe.Det.Count(); ++i) {
    // Not const because GerarProd updates the item's calculation rule.
    TDetCollectionItem& item = *CFe.Det.GetItem(i);
    Gerador.wGrupo("det nItem=\"" + std::to_string(item.nItem) + "\"", "H01");
    GerarProd(item);
    GerarImposto(item);
    Gerador.wCampo(tcStr, "V01", "infAdProd", 1, 500, 0, item.infAdProd, "Informações adicionais do produto");
    Gerador.wGrupo("/det");
  }
  // The excess is reported after every item has been written; 500 items raise no alert, 501 do.
  if (CFe.Det.Count() > 500)
    Gerador.wAlerta("H02", "det", "Item", "Número de ocorrências maior que o máximo permitido - Máximo 500");
}

void TCFeW::GerarProd(TDetCollectionItem& item) {
  TProd& prod = item.Prod;
  // Overwrites the rule in the model: EhCombustivel is what counts, and an indRegra set by the
  // caller is lost. Change the flag to change the rule.
  prod.indRegra = prod.EhCombustivel ? irTruncamento : irArredondamento;
  Gerador.wGrupo("prod", "I01");
  Gerador.wCampo(tcStr, "I02", "cProd", 1, 60, 1, prod.cProd, "Código do produto");
  Gerador.wCampo(tcStr, "I03", "cEAN", 8, 14, 0, prod.cEAN, "GTIN");
  Gerador.wCampo(tcStr, "I04", "xProd", 1, 120, 1, prod.xProd, "Descrição do produto");
  Gerador.wCampo(tcStr, "I05", "NCM", 2, 8, 0, prod.NCM, "NCM");
  // Tested against the data version, which both forms of the document carry.
  if (CFe.infCFe.versaoDadosEnt >= kVersao008) Gerador.wCampo(tcStr, "I05w", "CEST", 7, 7, 0, prod.CEST, "CEST");
  // Punctuation is dropped, so "5.102" is written as "5102"; a code without digits gets its own
  // alert below.
  const std::string cfop = ApenasDigitos(prod.CFOP);
  Gerador.wCampo(tcEsp, "I06", "CFOP", 4, 4, 1, cfop, "CFOP");
  if (cfop.empty()) Gerador.wAlerta("I06", "CFOP", "CFOP", "Conteúdo inválido");
  Gerador.wCampo(tcStr, "I07", "uCom", 1, 6, 1, prod.uCom, "Unidade comercial");
  Gerador.wCampo(tcDe4, "I08", "qCom", 5, 15, 1, prod.qCom, "Quantidade comercial");
  // Fuel prices use the three-decimal type, other products the two-decimal one. This goes with the
  // truncation rule set at the top.
  Gerador.wCampo(prod.EhCombustivel ? tcDe3 : tcDe2, "I09", "vUnCom", 3, 15, 1, prod.vUnCom, "Valor unitário");
  if (Completo()) Gerador.wCampo(tcDe2, "I10", "vProd", 3, 15, 1, prod.vProd, "Valor bruto");
  Gerador.wCampo(tcStr, "I11", "indRegra", 1, 1, 1, IndRegraParaStr(prod.indRegra), "Regra de cálculo");
  Gerador.wCampo(tcDe2, "I12", "vDesc", 3, 15, 0, prod.vDesc, "Valor do desconto");
  Gerador.wCampo(tcDe2, "I13", "vOutro", 3, 15, 0, prod.vOutro, "Outras despesas");
  if (Completo()) {
    Gerador.wCampo(tcDe2, "I14", "vItem", 3, 15, 1, prod.vItem, "Valor líquido do item");
    Gerador.wCampo(tcDe2, "I15", "vRatDesc", 3, 15, 0, prod.vRatDesc, "Rateio do desconto sobre o subtotal");
    Gerador.wCampo(tcDe2, "I16", "vRatAcr", 3, 15, 0, prod.vRatAcr, "Rateio do acréscimo sobre o subtotal");
  }
  // Item observations are written in both forms, unlike the document's own, which only the
  // complete one contains.
  for (int i = 0; i < prod.obsFiscoDet.Count(); ++i) {
    const TobsFiscoDetCollectionItem& obs = *prod.obsFiscoDet.GetItem(i);
    Gerador.wGrupo(TagComAtributo("obsFiscoDet", "xCampoDet", obs.xCampoDet, Gerador), "I18");
    Gerador.wCampo(tcStr, "I19", "xTextoDet", 1, 60, 1, obs.xTextoDet, "Texto da observação");
    Gerador.wGrupo("/obsFiscoDet");
  }
  Gerador.wGrupo("/prod");
}

void TCFeW::GerarImposto(const TDetCollectionItem& item) {
  const TImposto& imposto = item.Imposto;
  Gerador.wGrupo("imposto", "M01");
  Gerador.wCampo(tcDe2, "M02", "vItem12741", 3, 15, 0, imposto.vItem12741, "Tributos aproximados do item");
  // cNatOp decides between goods and services, so an item never carries both taxes. GerarISSQN
  // writes nothing when its four amounts are zero, and such an item then has neither group.
  if (imposto.ISSQN.cNatOp <= 0)
    GerarICMS(imposto.ICMS);
  else
    GerarISSQN(imposto.ISSQN);
  GerarPIS(imposto.PIS);
  GerarPISST(imposto.PISST);
  GerarCOFINS(imposto.COFINS);
  GerarCOFINSST(imposto.COFINSST);
  Gerador.wGrupo("/imposto");
}

// The issuer's regime chooses the code: CST for RTRegimeNormal, CSOSN for the others. The code
// then chooses the subgroup, and only some subgroups contain the rate.
void TCFeW::GerarICMS(const TICMS& icms) {
  Gerador.wGrupo("ICMS", "N01");
  auto origem = [&] { Gerador.wCampo(tcStr, "N06", "Orig", 1, 1, 1, OrigemMercadoriaParaStr(icms.orig), "Origem"); };
  // The rate comes from the application and is written in both forms; the resulting tax is added
  // only to the complete document.
  auto aliquota = [&] {
    Gerador.wCampo(tcDe2, "N08", "pICMS", 3, 5, 1, icms.pICMS, "Alíquota do ICMS");
    if (Completo()) Gerador.wCampo(tcDe2, "N09", "vICMS", 3, 15, 1, icms.vICMS, "Valor do ICMS");
  };
  if (CFe.Emit.cRegTrib == RTRegimeNormal) {
    const std::string cst = CSTIcmsParaStr(icms.CST);
    // These codes carry a rate, while those of the next branch state just origin and code.
    if (icms.CST == cst00 || icms.CST == cst20 || icms.CST == cst90) {
      Gerador.wGrupo("ICMS00", "N02");
      origem();
      Gerador.wCampo(tcStr, "N07", "CST", 2, 2, 1, cst, "CST do ICMS");
      aliquota();
      Gerador.wGrupo("/ICMS00");
    } else if (icms.CST == cst40 || icms.CST == cst41 || icms.CST == cst50 || icms.CST == cst60) {
      Gerador.wGrupo("ICMS40", "N03");
      origem();
      Gerador.wCampo(tcStr, "N07", "CST", 2, 2, 1, cst, "CST do ICMS");
      Gerador.wGrupo("/ICMS40");
    }
  } else {
    const std::string csosn = CSOSNIcmsParaStr(icms.CSOSN);
    // Of the CSOSN codes handled here, 900 alone has a rate, hence its separate subgroup.
    if (icms.CSOSN == csosn102 || icms.CSOSN == csosn300 || icms.CSOSN == csosn400 || icms.CSOSN == csosn500) {
      Gerador.wGrupo("ICMSSN102", "N04");
      origem();
      Gerador.wCampo(tcStr, "N10", "CSOSN", 3, 3, 1, csosn, "CSOSN");
      Gerador.wGrupo("/ICMSSN102");
    } else if (icms.CSOSN == csosn900) {
      Gerador.wGrupo("ICMSSN900", "N05");
      origem();
      Gerador.wCampo(tcStr, "N10", "CSOSN", 3, 3, 1, csosn, "CSOSN");
      aliquota();
      Gerador.wGrupo("/ICMSSN900");
    }
  }
  Gerador.wGrupo("/ICMS");
}

namespace {

// The groups of PIS and of COFINS differ only in names and identifiers.
struct TContribuicao {
  // First part of the subgroup names too: "PIS" leads to "PISAliq", "PISQtde" and so on.
  const char* grupo;        // "PIS"
  // Prefix of the field identifiers: "Q" with "07" gives "Q07".
  const char* id;           // "Q"
  const char* aliquota;     // "pPIS"
  const char* valor;        // "vPIS"
  // Numeric form of the code, used for the range tests; the text with its leading zero is passed
  // separately because that is what gets written.
  int cst;
  Currency vBC, p, v, qBCProd, vAliqProd;
};

// Picks one subgroup from the code: 1, 2 and 5 by rate, 3 by quantity, 4 and 6 to 9 with the code
// alone, 49 likewise under its own name, 50 and above either by rate or by quantity. For PIS with
// code "01" this gives PISAliq with CST, vBC and pPIS, plus vPIS in the complete document.
void GerarContribuicao(TGerador& g, const TContribuicao& c, const std::string& cst, bool completo) {
  const std::string grupo = c.grupo;
  const std::string id = c.id;
  auto campoCST = [&] { g.wCampo(tcStr, id + "07", "CST", 2, 2, 1, cst, "CST"); };
  // The minimum length is a parameter because the rate subgroup accepts 1 where the others ask for
  // 3.
  auto valor = [&](int16_t minimo) {
    if (completo) g.wCampo(tcDe2, id + "10", c.valor, minimo, 15, 1, c.v, "Valor");
  };
  auto formaAliquota = [&] {
    campoCST();
    g.wCampo(tcDe2, id + "08", "vBC", 3, 15, 1, c.vBC, "Base de cálculo");
    g.wCampo(tcDe4, id + "09", c.aliquota, 5, 5, 1, c.p, "Alíquota");
  };
  g.wGrupo(grupo, id + "01");
  if (c.cst == 1 || c.cst == 2 || c.cst == 5) {
    g.wGrupo(grupo + "Aliq", id + "02");
    formaAliquota();
    valor(1);
    g.wGrupo("/" + grupo + "Aliq");
  } else if (c.cst == 3) {
    g.wGrupo(grupo + "Qtde", id + "03");
    campoCST();
    g.wCampo(tcDe4, id + "11", "qBCProd", 1, 16, 1, c.qBCProd, "Quantidade vendida");
    g.wCampo(tcDe4, id + "12", "vAliqProd", 5, 15, 1, c.vAliqProd, "Alíquota em valor");
    valor(3);
    g.wGrupo("/" + grupo + "Qtde");
  } else if (c.cst == 4 || (c.cst >= 6 && c.cst <= 9)) {
    g.wGrupo(grupo + "NT", id + "04");
    campoCST();
    g.wGrupo("/" + grupo + "NT");
  } else if (c.cst == 49) {
    g.wGrupo(grupo + "SN", id + "05");
    campoCST();
    g.wGrupo("/" + grupo + "SN");
  } else if (c.cst >= 50) {
    g.wGrupo(grupo + "Outr", id + "06");
    // A positive quantity or unit rate selects the quantity form; with both at zero the percentage
    // form is used.
    const bool porQuantidade = c.vAliqProd + c.qBCProd > Currency();
    // When both kinds are filled, quantity wins. With qBCProd 10 and vBC 100 the alert is raised,
    // qBCProd and vAliqProd are written, and vBC is left out.
    if (porQuantidade && c.p + c.vBC > Currency())
      g.wAlerta(id + "06", grupo + "Outr", grupo,
                std::string("As TAG <vBC> e <") + c.aliquota +
                    "> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>");
    if (!porQuantidade) {
      formaAliquota();
    } else {
      campoCST();
      g.wCampo(tcDe4, id + "11", "qBCProd", 5, 16, 1, c.qBCProd, "Quantidade vendida");
      g.wCampo(tcDe4, id + "12", "vAliqProd", 5, 15, 1, c.vAliqProd, "Alíquota em valor");
    }
    valor(3);
    g.wGrupo("/" + grupo + "Outr");
  }
  g.wGrupo("/" + grupo);
}

}  // namespace

void TCFeW::GerarPIS(const TPIS& pis) {
  const std::string cst = CstPisParaStr(pis.CST);
  // The initializers are positional and the last five are all Currency, so a swapped pair would
  // compile without complaint. Keep them in the order of the struct's fields: base, rate, value,
  // quantity, unit rate.
  GerarContribuicao(Gerador, {"PIS", "Q", "pPIS", "vPIS", CodigoInteiro(cst), pis.vBC, pis.pPIS, pis.vPIS,
                              pis.qBCProd, pis.vAliqProd},
                    cst, Completo());
}

void TCFeW::GerarCOFINS(const TCOFINS& cofins) {
  const std::string cst = CstCofinsParaStr(cofins.CST);
  // Same field order as in GerarPIS; only the names, the identifier prefix and the source differ.
  GerarContribuicao(Gerador, {"COFINS", "S", "pCOFINS", "vCOFINS", CodigoInteiro(cst), cofins.vBC, cofins.pCOFINS,
                              cofins.vCOFINS, cofins.qBCProd, cofins.vAliqProd},
                    cst, Completo());
}

void TCFeW::GerarPISST(const TPISST& st) {
  // Without any positive amount the whole group is omitted, unlike PIS, whose group is always
  // written.
  if (!(Positivo(st.vBc) || Positivo(st.pPis) || Positivo(st.qBCProd) || Positivo(st.vAliqProd) ||
        Positivo(st.vPIS)))
    return;
  Gerador.wGrupo("PISST", "R01");
  // Quantity again takes precedence: qBCProd 10 with vBc 100 writes only the quantity pair. Here
  // no alert is raised for the combination.
  if (st.vAliqProd + st.qBCProd <= Currency()) {
    Gerador.wCampo(tcDe2, "R02", "vBC", 3, 15, 0, st.vBc, "Base de cálculo");
    Gerador.wCampo(tcDe4, "R03", "pPIS", 5, 5, 0, st.pPis, "Alíquota");
  } else {
    Gerador.wCampo(tcDe4, "R04", "qBCProd", 5, 16, 0, st.qBCProd, "Quantidade vendida");
    Gerador.wCampo(tcDe4, "R05", "vAliqProd", 5, 15, 0, st.vAliqProd, "Alíquota em valor");
  }
  if (Completo()) Gerador.wCampo(tcDe2, "R06", "vPIS", 3, 15, 1, st.vPIS, "Valor do PIS ST");
  Gerador.wGrupo("/PISST");
}

// Mirrors GerarPISST but with other limits: the quantity fields start at length 4 instead of 5,
// and the final value is optional with minimum 1. Sharing one routine would need these as
// parameters.
void TCFeW::GerarCOFINSST(const TCOFINSST& st) {
  if (!(Positivo(st.vBC) || Positivo(st.pCOFINS) || Positivo(st.qBCProd) || Positivo(st.vAliqProd) ||
        Positivo(st.vCOFINS)))
    return;
  Gerador.wGrupo("COFINSST", "T01");
  if (st.vAliqProd + st.qBCProd <= Currency()) {
    Gerador.wCampo(tcDe2, "T02", "vBC", 3, 15, 0, st.vBC, "Base de cálculo");
    Gerador.wCampo(tcDe4, "T03", "pCOFINS", 5, 5, 0, st.pCOFINS, "Alíquota");
  } else {
    Gerador.wCampo(tcDe4, "T04", "qBCProd", 4, 16, 0, st.qBCProd, "Quantidade vendida");
    Gerador.wCampo(tcDe4, "T05", "vAliqProd", 4, 15, 0, st.vAliqProd, "Alíquota em valor");
  }
  if (Completo()) Gerador.wCampo(tcDe2, "T06", "vCOFINS", 1, 15, 0, st.vCOFINS, "Valor da COFINS ST");
  Gerador.wGrupo("/COFINSST");
}

// Reached only with cNatOp above zero. Needs at least one positive amount; the city and service
// codes alone don't produce the group.
void TCFeW::GerarISSQN(const TISSQN& issqn) {
  if (!(Positivo(issqn.vDeducISSQN) || Positivo(issqn.vBC) || Positivo(issqn.vAliq) || Positivo(issqn.vISSQN)))
    return;
  Gerador.wGrupo("ISSQN", "U01");
  // Deduction and rate are written in both forms, while the base and the tax itself belong to the
  // complete document.
  Gerador.wCampo(tcDe2, "U02", "vDeducISSQN", 3, 15, 1, issqn.vDeducISSQN, "Deduções do ISSQN");
  if (Completo()) Gerador.wCampo(tcDe2, "U03", "vBC", 3, 15, 1, issqn.vBC, "Base de cálculo do ISSQN");
  Gerador.wCampo(tcDe2, "U04", "vAliq", 5, 5, 1, issqn.vAliq, "Alíquota do ISSQN");
  if (Completo()) Gerador.wCampo(tcDe2, "U05", "vISSQN", 3, 15, 1, issqn.vISSQN, "Valor do ISSQN");
  Gerador.wCampo(tcInt, "U06", "cMunFG", 7, 7, 0, issqn.cMunFG, "Município do fato gerador");
  if (!CodigoMunicipioValido(issqn.cMunFG))
    Gerador.wAlerta("U06", "cMunFG", "Município do fato gerador", "Conteúdo inválido");
  Gerador.wCampo(tcStr, "U07", "cListServ", 5, 5, 0, issqn.cListServ, "Item da lista de serviços");
  // The check is optional and skips an empty code. CodigoInteiro removes the dot first, so "14.01"
  // is looked up as 1401.
  if (Opcoes.ValidarListaServicos && !issqn.cListServ.empty() && !CodigoServicoValido(CodigoInteiro(issqn.cListServ)))
    Gerador.wAlerta("U07", "cListServ", "Item da lista de serviços", "Conteúdo inválido");
  Gerador.wCampo(tcStr, "U08", "cServTribMun", 20, 20, 0, issqn.cServTribMun, "Código de tributação municipal");
  Gerador.wCampo(tcInt, "U09", "cNatOp", 2, 2, 1, issqn.cNatOp, "Natureza da operação de ISSQN");
  Gerador.wCampo(tcStr, "U10", "indIncFisc", 1, 1, 1, IndIncentivoParaStr(issqn.indIncFisc), "Incentivo fiscal");
  Gerador.wGrupo("/ISSQN");
}

// The application's part has just the subtotal adjustment and the approximate taxes; the sums are
// limited to the complete document.
void TCFeW::GerarTotal() {
  const TTotal& total = CFe.Total;
  Gerador.wGrupo("total", "W01");
  if (Completo()) {
    const TICMSTot& icms = total.ICMSTot;
    // One positive amount is enough to write the group, and then all eight fields appear, zeros
    // included.
    if (Positivo(icms.vICMS) || Positivo(icms.vProd) || Positivo(icms.vDesc) || Positivo(icms.vPIS) ||
        Positivo(icms.vCOFINS) || Positivo(icms.vPISST) || Positivo(icms.vCOFINSST) || Positivo(icms.vOutro)) {
      Gerador.wGrupo("ICMSTot", "W02");
      Gerador.wCampo(tcDe2, "W03", "vICMS", 3, 15, 1, icms.vICMS, "Valor do ICMS");
      Gerador.wCampo(tcDe2, "W04", "vProd", 3, 15, 1, icms.vProd, "Valor dos produtos");
      Gerador.wCampo(tcDe2, "W05", "vDesc", 3, 15, 1, icms.vDesc, "Valor dos descontos");
      Gerador.wCampo(tcDe2, "W06", "vPIS", 3, 15, 1, icms.vPIS, "Valor do PIS");
      Gerador.wCampo(tcDe2, "W07", "vCOFINS", 3, 15, 1, icms.vCOFINS, "Valor da COFINS");
      Gerador.wCampo(tcDe2, "W08", "vPISST", 3, 15, 1, icms.vPISST, "Valor do PIS ST");
      Gerador.wCampo(tcDe2, "W09", "vCOFINSST", 3, 15, 1, icms.vCOFINSST, "Valor da COFINS ST");
      Gerador.wCampo(tcDe2, "W10", "vOutro", 3, 15, 1, icms.vOutro, "Outras despesas");
      Gerador.wGrupo("/ICMSTot");
    }
    // Stands between the two tax groups because the fields follow the order of their identifiers,
    // W11 before W12.
    Gerador.wCampo(tcDe2, "W11", "vCFe", 3, 15, 1, total.vCFe, "Valor total do CF-e");
    const TISSQNtot& iss = total.ISSQNtot;
    // Same rule as for ICMSTot, so a receipt without services has no ISSQNtot.
    if (Positivo(iss.vBC) || Positivo(iss.vISS) || Positivo(iss.vPIS) || Positivo(iss.vCOFINS) ||
        Positivo(iss.vPISST) || Positivo(iss.vCOFINSST)) {
      Gerador.wGrupo("ISSQNtot", "W12");
      Gerador.wCampo(tcDe2, "W13", "vBC", 3, 15, 1, iss.vBC, "Base de cálculo do ISSQN");
      Gerador.wCampo(tcDe2, "W14", "vISS", 3, 15, 1, iss.vISS, "Valor do ISSQN");
      Gerador.wCampo(tcDe2, "W15", "vPIS", 3, 15, 1, iss.vPIS, "Valor do PIS sobre serviços");
      Gerador.wCampo(tcDe2, "W16", "vCOFINS", 3, 15, 1, iss.vCOFINS, "Valor da COFINS sobre serviços");
      Gerador.wCampo(tcDe2, "W17", "vPISST", 3, 15, 1, iss.vPISST, "Valor do PIS ST sobre serviços");
      Gerador.wCampo(tcDe2, "W18", "vCOFINSST", 3, 15, 1, iss.vCOFINSST, "Valor da COFINS ST sobre serviços");
      Gerador.wGrupo("/ISSQNtot");
    }
  }
  const TDescAcrEntr& da = total.DescAcrEntr;
  // Either a discount or a surcharge on the subtotal opens the group, in both forms.
  if (Positivo(da.vDescSubtot) || Positivo(da.vAcresSubtot)) {
    Gerador.wGrupo("DescAcrEntr", "W19");
    Gerador.wCampo(tcDe2, "W20", "vDescSubtot", 3, 15, 0, da.vDescSubtot, "Desconto sobre o subtotal");
    Gerador.wCampo(tcDe2, "W21", "vAcresSubtot", 3, 15, 0, da.vAcresSubtot, "Acréscimo sobre o subtotal");
    Gerador.wGrupo("/DescAcrEntr");
  }
  Gerador.wCampo(tcDe2, "W22", "vCFeLei12741", 3, 15, 1, total.vCFeLei12741, "Tributos aproximados do CF-e");
  Gerador.wGrupo("/total");
}

void TCFeW::GerarPgto() {
  Gerador.wGrupo("pgto", "WA01");
  // Only a report: the loop below still writes every payment. Ten raise no alert, eleven do.
  if (CFe.Pagto.Count() > 10)
    Gerador.wAlerta("WA02", "MP", "Meio de pagamento", "Número de ocorrências maior que o máximo permitido - Máximo 10");
  for (int i = 0; i < CFe.Pagto.Count(); ++i) {
    const TMPCollectionItem& mp = *CFe.Pagto.GetItem(i);
    Gerador.wGrupo("MP", "WA02");
    Gerador.wCampo(tcStr, "WA03", "cMP", 2, 2, 0, CodigoMPParaStr(mp.cMP), "Código do meio de pagamento");
    Gerador.wCampo(tcDe2, "WA04", "vMP", 3, 15, 1, mp.vMP, "Valor do meio de pagamento");
    Gerador.wCampo(tcInt, "WA05", "cAdmC", 3, 3, 0, mp.cAdmC, "Credenciadora do cartão");
    Gerador.wGrupo("/MP");
  }
  // The change belongs to pgto itself and follows the payments; the application's part leaves it
  // out.
  if (Completo()) Gerador.wCampo(tcDe2, "WA06", "vTroco", 3, 15, 1, CFe.Pagto.vTroco, "Valor do troco");
  Gerador.wGrupo("/pgto");
}

void TCFeW::GerarInfAdic() {
  const TInfAdic& adic = CFe.InfAdic;
  // Text made up of blanks counts as empty here, although blanks inside a real text are preserved
  // below.
  if (Trim(adic.infCpl).empty() && adic.obsFisco.Count() == 0) return;
  Gerador.wGrupo("infAdic", "Z01");
  {
    // The taxpayer's text keeps its blanks.
    SemRetirarEspacos semColapso(Gerador.Opcoes);
    // The guard lives in its own block so that the blank setting is back before the observations
    // are written; TagComAtributo reads that same option.
    Gerador.wCampo(tcStr, "Z02", "infCpl", 1, 5000, 0, adic.infCpl, "Informações complementares");
  }
  if (CFe.infCFe.versaoDadosEnt <= kVersao007 && Completo()) GerarObsFisco(Gerador, adic.obsFisco, "Z03", "Z04", "Z05");
  Gerador.wGrupo("/infAdic");
}

// Serves both places where observations can stand. The caller passes the identifiers, which differ
// by layout and are used in the alerts and the fields.
void GerarObsFisco(TGerador& gerador, const TobsFiscoCollection& lista, const char* idContagem, const char* idGrupo,
                   const char* idTexto) {
  if (lista.Count() > 10)
    gerador.wAlerta(idContagem, "obsFisco", "Observação do fisco",
                    "Número de ocorrências maior que o máximo permitido - Máximo 10");
  for (int i = 0; i < lista.Count(); ++i) {
    const TobsFiscoCollectionItem& obs = *lista.GetItem(i);
    // Trimmed before the checks, so a name of blanks is reported as missing and outer blanks don't
    // count towards the length.
    const std::string campo = Trim(obs.xCampo);
    gerador.wGrupo(TagComAtributo("obsFisco", "xCampo", campo, gerador), idGrupo);
    // The name is an attribute and gets none of wCampo's checks, so presence and length are tested
    // here. The length counts characters and not bytes: "Observação" is 10 characters but 12 bytes
    // in UTF-8.
    if (campo.empty())
      gerador.wAlerta(idGrupo, "xCampo", "Identificação do campo", "Nenhum valor informado");
    else if (Utf8Length(campo) > 20)
      gerador.wAlerta(idGrupo, "xCampo", "Identificação do campo", "Tamanho maior que o máximo permitido");
    gerador.wCampo(tcStr, idTexto, "xTexto", 1, 60, 1, obs.xTexto, "Conteúdo do campo");
    gerador.wGrupo("/obsFisco");
  }
}

// Changes the signature object it is given: its URI becomes the digits of the document ID. When
// the rule refuses the signature, the object is left untouched.
void GerarAssinatura(TGerador& gerador, TfscTagAssinatura regra, TSignature& assinatura, const std::string& id) {
  if (!DeveGerarAssinatura(regra, assinatura)) return;
  assinatura.URI = ApenasDigitos(id);
  // The signature has a generator of its own, so the indentation setting is carried over to keep
  // the two pieces of text alike.
  assinatura.Gerador.Opcoes.IdentarXML = gerador.Opcoes.IdentarXML;
  assinatura.GerarXML();
  // The finished block is appended straight to the text, so it lands wherever the document stands
  // at the time of the call.
  gerador.ArquivoFormatoXML += assinatura.Gerador.ArquivoFormatoXML;
}

}  // namespace cfe
