// The items of a TRaizXML build: product, import declaration, vehicle and fuel data, approximate taxes, and
// the item taxes taken as they were stored with the movement.
#include <cstdio>

#include "base/empresa.h"
#include "base/text_routines.h"
#include "base/validation.h"
#include "emission/builder/raiz_xml.h"
#include "emission/builder/raiz_xml_construcao.h"
#include "emission/partilha_icms.h"
#include "entities/calculo.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"

using namespace nfe;
using namespace raizxml;

namespace {

// Kept as text because it is compared with the column as stored, before the code is converted to
// an integer.
const char* const kANPGLP = "210203001";

// Both ends belong to the range; a single code is written with the same number twice.
struct TFaixa {
  int de;
  int ate;
};

bool NasFaixas(int codigo, std::initializer_list<TFaixa> faixas) {
  for (const TFaixa& f : faixas)
    if (codigo >= f.de && codigo <= f.ate) return true;
  return false;
}

// Fuels whose ST, retained earlier, is passed on to the destination state (CST 60 becomes its repass form).
bool ANPRepasse60(int codigo) {
  // For example, 820101015 matches through the range 820101011 to 820101022, while 820101023 falls
  // in the gap before the next one. A code of 0 lies in no range.
  return NasFaixas(codigo,
                   {{210203001, 210203001}, {220102001, 220102001}, {320101001, 320101002}, {320102001, 320102003},
                    {320102005, 320102005}, {320103001, 320103002}, {320201001, 320201001}, {320301001, 320301001},
                    {410101001, 410101001}, {410102001, 410102001}, {410103001, 410103001}, {420101004, 420101005},
                    {420102004, 420102005}, {420104001, 420104001}, {420105001, 420105001}, {420106001, 420106002},
                    {420202001, 420202001}, {420301001, 420301002}, {420301004, 420301004}, {430101004, 430101004},
                    {510101001, 510101002}, {510102001, 510102002}, {510103001, 510103001}, {510201001, 510201001},
                    {510201003, 510201003}, {510301001, 510301001}, {510301003, 510301003}, {820101003, 820101006},
                    {820101011, 820101022}, {820101025, 820101027}, {820101030, 820101034}, {830101001, 830101001}});
}

// The digit is a power of ten: -2 rounds to cents and -3 to thousandths. The result returns to
// fixed point after the rounding in double.
Currency Arredondado(Currency valor, TRoundToRange digito) {
  return Currency::FromDouble(TCalculo::Arredondamento(valor.ToDouble(), digito));
}

}  // namespace

// Adds one item from the current row of I. The product comes first because the approximate taxes
// are based on its vProd, and PreencherImpostos reads its CFOP and fuel code. The CFOP is checked
// before the item is added, so a row without one adds nothing to the note.
void TRaizXML::PreencherItem(TConstrucao& b) {
  const db::TQuery& I = b.I;
  if (Texto(I, "codCfop").empty()) throw Exception("Informe CFOP do item " + Texto(I, "idItem"));
  TDetCollectionItem& det = *b.NFe.Det.New();
  ++b.NumeroItem;
  PreencherProduto(b, det);

  const Currency vProd = det.Prod.vProd;
  // The three percentages come from the product's NCM row; a product without one gives 0 and so no
  // approximate tax.
  const long double pNacional = Valor(I, "pNacional").ToLongDouble();
  const long double pEstadual = Valor(I, "pEstadual").ToLongDouble();
  const long double pMunicipal = Valor(I, "pMunicipal").ToLongDouble();
  const long double base = vProd.ToLongDouble();
  if (b.NFe.Ide.indFinal == cfConsumidorFinal && Texto(b.M, "modoMov") == "S") {
    // The three parts are added first and rounded once, to cents. With a base of 200.00 and rates
    // of 13.45, 18 and 0, the parts are 26.90, 36.00 and 0, which gives 62.90.
    const long double total = pNacional / 100 * base + pEstadual / 100 * base + pMunicipal / 100 * base;
    det.Imposto.vTotTrib = Currency::FromDouble(TCalculo::Arredondamento(static_cast<double>(total), -2));
  } else {
    det.Imposto.vTotTrib = Currency();
  }

  PreencherImpostos(b, det);
  det.infAdProd = Texto(I, "infAdicionais");

  // The sums by level of government are kept in the build state across items. These parts do not
  // pass through the rounding to cents used for vTotTrib, so their total can differ slightly from
  // the sum of the items.
  if (b.NFCe) {
    b.Federal += Currency::FromLongDouble(pNacional / 100 * base);
    b.Estadual += Currency::FromLongDouble(pEstadual / 100 * base);
    b.Municipal += Currency::FromLongDouble(pMunicipal / 100 * base);
  }
}

// Fills the common product fields, then an import declaration when the movement has one, then the
// vehicle or fuel group according to the item's tipo. Other types get neither group.
void TRaizXML::PreencherProduto(TConstrucao& b, TDetCollectionItem& det) {
  const db::TQuery& I = b.I;
  const db::TQuery& M = b.M;
  TProd& prod = det.Prod;
  prod.nItem = b.NumeroItem;
  prod.cProd = Texto(I, "idProduto");
  const std::string codBarras = Texto(I, "codBarras");
  // A barcode that is not a valid GTIN is not sent. Layout 4.00 expects the words "SEM GTIN" in
  // its place, while 3.10 takes an empty field.
  if (ValidarGTIN(codBarras, false))
    prod.cEAN = codBarras;
  else
    prod.cEAN = fDAZoNFe->Configuracoes().Geral().VersaoDF == ve400 ? "SEM GTIN" : "";
  prod.xProd = Texto(I, "nome");
  prod.NCM = Texto(I, "ncm");
  prod.CEST = Texto(I, "cest");
  prod.CFOP = Texto(I, "codCfop");
  prod.uCom = Texto(I, "un");
  prod.qCom = Arredondado(Valor(I, "qtde"), -3);
  prod.vUnCom = TCalculo::Arredondamento(Valor(I, "valUn").ToDouble(), -3);
  prod.vProd = Valor(I, "subTotal");
  // Taxable unit, quantity and price start as copies of the commercial ones. The LPG branch below
  // replaces them with values per kilogram, so these copies must come before it.
  prod.cEANTrib = prod.cEAN;
  prod.uTrib = prod.uCom;
  prod.qTrib = prod.qCom;
  prod.vUnTrib = prod.vUnCom;
  prod.vFrete = Valor(I, "valFrete");
  prod.vSeg = Valor(I, "valSeguro");
  prod.vDesc = Valor(I, "valDesconto");
  prod.vOutro = Valor(I, "valOutrasDespesas");
  prod.IndTot = itSomaTotalNFe;

  // The declaration is stored with the movement, so each item repeats it; the addition's number,
  // sequence and manufacturer come from the item's own row.
  if (!Texto(M, "nDI").empty()) {
    TDICollectionItem& di = *prod.DI.New();
    di.nDi = Texto(M, "nDI");
    di.dDi = DateOf(DataHora(M, "dDI"));
    di.xLocDesemb = Texto(M, "xLocDesemb");
    di.UFDesemb = Texto(M, "UFDesemb");
    di.dDesemb = DateOf(DataHora(M, "dDesemb"));
    // The stored code starts at 1 and the enum one lower. With a declaration present, an empty
    // code stops the build, as it does for tpIntermedio below.
    const int64_t via = ConverterInteiro(Texto(M, "tpViaTransp"), "tpViaTransp") - 1;
    if (via < tvMaritima || via > tvPorReboque) throw Exception(" tpViaTransp inválido");
    di.tpViaTransp = static_cast<TfscTipoViaTransp>(via);
    di.vAFRMM = Valor(M, "vAFRMM");
    const int64_t intermedio = ConverterInteiro(Texto(M, "tpIntermedio"), "tpIntermedio") - 1;
    if (intermedio < tiContaPropria || intermedio > tiEncomenda) throw Exception(" tpIntermedio inválido");
    di.tpIntermedio = static_cast<TfscTipoIntermedio>(intermedio);
    di.CNPJ = RemoverCaracteresEspeciais(DadosEmpresa.CNPJ);
    di.UFTerceiro = RemoverCaracteresEspeciais(DadosEmpresa.UF);
    di.cExportador = "sem codigo";
    TAdiCollectionItem& adi = *di.adi.New();
    adi.nAdicao = static_cast<int>(ConverterInteiro(Texto(I, "nAdicao"), "nAdicao"));
    adi.nSeqAdi = static_cast<int>(ConverterInteiro(Texto(I, "nSeqAdic"), "nSeqAdic"));
    adi.cFabricante = Texto(I, "cFabricante");
    adi.vDescDI = Currency();
  }

  const std::string tipo = Texto(I, "tipo");
  if (tipo == "V") {
    TveicProd& v = prod.veicProd;
    // The list is in the enum's order, with "0" last: "1" gives position 0 and "0" gives 3. Any
    // other code stops the build.
    v.tpOP = static_cast<TfscTipoOperacao>(
        PosicaoCodigo(Maiusculas(Texto(I, "veic_tpOperacao")), {"1", "2", "3", "0"}, "veic_tpOperacao"));
    // Codes of fixed width are filled with zeros on the left, because leading zeros may be missing
    // in the stored value: a colour "12" becomes "0012".
    v.chassi = CompletarEsquerda(Texto(I, "veic_chassi"), "0", 17);
    v.cCor = CompletarEsquerda(Texto(I, "veic_codCor"), "0", 4);
    v.xCor = Texto(I, "veic_descCor");
    v.pot = Texto(I, "veic_potencia");
    v.Cilin = Texto(I, "veic_cilindrada");
    v.pesoL = Texto(I, "pesoLiquido");
    v.pesoB = Texto(I, "pesoBruto");
    v.nSerie = CompletarEsquerda(Texto(I, "veic_numSerie"), "0", 9);
    v.tpComb = CompletarEsquerda(Texto(I, "veic_tpCombustivel"), "0", 2);
    v.nMotor = CompletarEsquerda(Texto(I, "veic_numMotor"), "0", 21);
    v.CMT = Texto(I, "veic_cmt");
    v.dist = Texto(I, "veic_distEntreEixos");
    v.anoMod = static_cast<int>(ConverterInteiro(Texto(I, "veic_anoModelo"), "veic_anoModelo"));
    v.anoFab = static_cast<int>(ConverterInteiro(Texto(I, "veic_anoFabricacao"), "veic_anoFabricacao"));
    v.tpPint = Texto(I, "veic_tpPintura");
    v.tpVeic = static_cast<int>(
        ConverterInteiro(CompletarEsquerda(Texto(I, "veic_tpVeiculo"), "0", 2), "veic_tpVeiculo"));
    v.espVeic = static_cast<int>(ConverterInteiro(Texto(I, "veic_especieVeiculo"), "veic_especieVeiculo"));
    // These are constants, the same for each vehicle: VIN mark "N", finished condition and, below,
    // restriction 0. They are not read from the item.
    v.VIN = "N";
    v.condVeic = cvAcabado;
    v.cMod = CompletarEsquerda(Texto(I, "veic_codMarcaModelo"), "0", 6);
    v.cCorDENATRAN = CompletarEsquerda(Texto(I, "veic_corDENETRAN"), "0", 2);
    v.lota = static_cast<int>(ConverterInteiro(Texto(I, "veic_lotacao"), "veic_lotacao"));
    v.tpRest = 0;
  } else if (tipo == "C" || tipo == "G") {
    const std::string anp = Texto(I, "comb_cProdANP");
    // The name comes from the simp table through the item's ANP code, so it is empty when the code
    // has no row there. The check precedes the fuel group, which needs the name for descANP.
    if (Texto(I, "produto").empty()) throw Exception("Informe o nome do produto ANP do código " + anp);
    TComb& comb = prod.comb;
    // LPG is sold by the container but declared by the kilogram, so its taxable unit differs from
    // its commercial one.
    if (anp == kANPGLP) {
      const Currency peso = Valor(I, "pesoLiquido");
      // The net weight is the divisor of the unit price below, so zero or a negative weight must
      // stop here.
      if (peso <= Currency())
        throw Exception("Informe o peso líquido do produto " + prod.cProd + " - " + prod.xProd);
      prod.uTrib = "KG";
      // The total stays the same while the unit changes. Two cylinders of 13 kg at 104.00 give 26
      // kg at 8.00, and both ways come to 208.00.
      prod.qTrib = prod.qCom * peso;
      prod.vUnTrib = prod.vUnCom / peso.ToDouble();
      comb.vPart = Currency::FromDouble(prod.vUnTrib);
      // An NFC-e takes the gas percentages from the product record, an NF-e from the item row.
      comb.pGLP = Valor(I, b.NFCe ? "prodpGLP" : "comb_pGLP");
      comb.pGNn = Valor(I, b.NFCe ? "prodpGNn" : "comb_pGNn");
      comb.pGNi = Valor(I, b.NFCe ? "prodpGNi" : "comb_pGNi");
    }
    // PreencherImpostos later reads this number to choose the repass form of CST 60 and to decide
    // on the interstate share.
    comb.cProdANP = static_cast<int>(ConverterInteiro(anp, "comb_cProdANP"));
    comb.descANP = Texto(I, "produto");
    comb.CODIF = Texto(I, "comb_CODIF");
    comb.qTemp = Valor(I, "comb_qTemp");
    // An NFC-e counts as consumed in the issuer's state, as its buyer may have no address; an NF-e
    // uses the buyer's state.
    comb.UFcons = b.NFCe ? DadosEmpresa.UF : Texto(M, "uf");
    comb.CIDE.qBCProd = Valor(I, "comb_qBCprod");
    comb.CIDE.vAliqProd = Valor(I, "comb_vAliqProd");
    comb.CIDE.vCIDE = Valor(I, "comb_vCIDE");
  }
}

// Copies the stored bases, rates and values without recalculating them, apart from pST and the
// interstate share. It needs the product of this item and the Ide, Emit and Dest groups already
// filled.
void TRaizXML::PreencherImpostos(TConstrucao& b, TDetCollectionItem& det) {
  const db::TQuery& I = b.I;
  TImposto& imp = det.Imposto;
  TICMS& icms = imp.ICMS;

  const std::string cstICMS = Texto(I, "cstICMS");
  // Both codes are emptied first so that just one of them is set below; they belong to different
  // tax regimes.
  icms.CST = cstVazio;
  icms.CSOSN = csosnVazio;
  // A value below 100 is a CST with a leading digit that is dropped: "060" becomes "60", position
  // 9 in the list. From 100 up it is a CSOSN and is looked up whole. Text that is not a number
  // stops the build.
  if (ConverterInteiro(cstICMS, "CstICMS") < 100) {
    icms.CST = static_cast<TfscCSTIcms>(PosicaoCodigo(
        cstICMS.size() > 1 ? cstICMS.substr(1) : std::string(),
        {"00", "10", "20", "30", "40", "41", "45", "50", "51", "60", "70", "80", "81", "90"}, "CstICMS"));
  } else {
    // The 1 skips the enum's empty entry: "101" at position 0 gives 1, and "500" at position 8
    // gives 9.
    icms.CSOSN = static_cast<TfscCSOSNIcms>(
        1 + PosicaoCodigo(cstICMS, {"101", "102", "103", "201", "202", "203", "300", "400", "500", "900"}, "CstICMS"));
  }
  const int anp = det.Prod.comb.cProdANP;
  // Applies to an NF-e alone. It must come after the CST is set, and it relies on the fuel code
  // filled by PreencherProduto.
  if (!b.NFCe && icms.CST == cst60 && ANPRepasse60(anp)) icms.CST = cstRep60;

  // The origin is taken from its own column, not from the leading digit of cstICMS. The range
  // check protects the cast.
  const int64_t orig = ConverterInteiro(Texto(I, "orig"), "Orig");
  if (orig < oeNacional || orig > oeNacionalConteudoImportacaoSuperior70) throw Exception(" Orig inválido");
  icms.orig = static_cast<TfscOrigemMercadoria>(orig);
  const Currency pICMS = Valor(I, "pICMS");
  const Currency vICMS = Valor(I, "vICMS");
  // The stored rate and value also fill the Simples Nacional credit fields. For code "101" they
  // appear there alone, since pICMS and vICMS below become zero.
  icms.pCredSN = pICMS;
  icms.vCredICMSSN = vICMS;
  icms.modBC = dbiMargemValorAgregado;
  icms.pRedBC = Valor(I, "pRedICMS");
  icms.vBC = Valor(I, "bcICMS");
  icms.pICMS = cstICMS == "101" ? Currency() : pICMS;
  icms.vICMS = cstICMS == "101" ? Currency() : vICMS;
  icms.modBCST = dbisPrecoTabelado;
  icms.pMVAST = Valor(I, "pAgrICMSST");
  icms.pRedBCST = Valor(I, "pRedICMSST");
  icms.vBCST = Valor(I, "bcICMSST");
  icms.pICMSST = Valor(I, "pICMSST");
  icms.vICMSST = Valor(I, "vICMSST");
  icms.vBCSTRet = icms.vICMSSTRet = icms.vICMSSubstituto = Currency();
  icms.pRedBCEfet = icms.vBCEfet = icms.pICMSEfet = icms.vICMSEfet = Currency();
  icms.vICMSDeson = icms.vBCSTDest = icms.vICMSSTDest = Currency();
  icms.motDesICMS = mdiOutros;
  icms.vBCFCP = Valor(I, "bcFCP");
  icms.pFCP = Valor(I, "pFCP");
  icms.vFCP = Valor(I, "vFCP");
  icms.vBCFCPST = Valor(I, "bcFCPST");
  icms.pFCPST = Valor(I, "pFCPST");
  icms.vFCPST = Valor(I, "vFCPST");
  // For tax already retained, the final consumer's rate is the ST rate plus the retained poverty
  // fund rate: 18 and 2 give 20. Other codes leave pST as it was.
  if (icms.CST == cst60 || icms.CST == cstRep60 || icms.CSOSN == csosn500)
    icms.pST = Valor(I, "pICMSST") + Valor(I, "pFCPSTRet");
  icms.vBCFCPSTRet = Valor(I, "bcFCPSTRet");
  icms.pFCPSTRet = Valor(I, "pFCPSTRet");
  icms.vFCPSTRet = Valor(I, "vFCPSTRet");

  const TNFe& nfe = b.NFe;
  // A CFOP that is no integer becomes 0 here instead of stopping the build.
  const int cfop = static_cast<int>(InteiroOu(det.Prod.CFOP, 0));
  // The share needs all of these together: a sale to another state, a final consumer, a buyer who
  // is not a contributor, and an item that partilha accepts by CFOP, fuel code and ICMS code.
  // Otherwise the group is left untouched.
  const bool comPartilha = nfe.Ide.idDest == doInterestadual && nfe.Ide.indFinal == cfConsumidorFinal &&
                        nfe.Dest.indIEDest == inNaoContribuinte &&
                        partilha::ItemComPartilha(cfop, anp, partilha::CstSemIcms(cstICMS));
  if (comPartilha) {
    TICMSUFDest& u = imp.ICMSUFDest;
    // One base serves both the destination's ICMS and its poverty fund. The two rates are stored
    // with the item, while the interstate rate and the split between the states are worked out
    // from them by partilha.
    u.vBCUFDest = u.vBCFCPUFDest = Valor(I, "bcICMS");
    u.pFCPUFDest = Valor(I, "pFCPUFDest");
    u.pICMSUFDest = Valor(I, "pICMSUFDest");
    const partilha::TValores v = partilha::Valores(u.vBCUFDest, u.pFCPUFDest, u.pICMSUFDest, nfe.Emit.EnderEmit.UF,
                                                   nfe.Dest.EnderDest.UF, DecodeDate(Date()).year);
    u.pICMSInter = v.pICMSInter;
    u.pICMSInterPart = v.pICMSInterPart;
    u.vFCPUFDest = v.vFCPUFDest;
    u.vICMSUFDest = v.vICMSUFDest;
    u.vICMSUFRemet = v.vICMSUFRemet;
  }

  const std::string cstIPI = Texto(I, "cstIPI");
  // "-1" marks an item without IPI and leaves the group out. An empty column is not the same
  // thing: it fails the conversion and stops the build.
  if (ConverterInteiro(cstIPI, "CstIPI") != -1) {
    imp.IPI.cEnq = "999";
    // The list follows the enum, not numeric order: the codes with tax come first, so "99" gives 3
    // and "01" gives 4.
    imp.IPI.CST = static_cast<TfscCstIpi>(PosicaoCodigo(
        cstIPI, {"00", "49", "50", "99", "01", "02", "03", "04", "05", "51", "52", "53", "54", "55"}, "cstIPI"));
    imp.IPI.vBC = Valor(I, "bcIPI");
    imp.IPI.pIPI = Valor(I, "pIPI");
    imp.IPI.vIPI = Valor(I, "vIPI");
  }

  // A CFOP that begins with 3 is an entry from abroad, the case in which import tax applies.
  if (det.Prod.CFOP.rfind('3', 0) == 0) {
    imp.II.vBc = Valor(I, "bcII");
    imp.II.vDespAdu = Valor(I, "vDespAdu");
    imp.II.vII = Valor(I, "vII");
    imp.II.vIOF = Valor(I, "vIOF");
  }

  // One list serves both taxes, so its order must match both enums. Positions run from 0 for "01"
  // to 32 for "99", with gaps in the codes but none in the positions.
  static const std::initializer_list<const char*> kCstPisCofins = {
      "01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "50", "51", "52", "53", "54", "55", "56",
      "60", "61", "62", "63", "64", "65", "66", "67", "70", "71", "72", "73", "74", "75", "98", "99"};
  // Unlike IPI, there is no mark for an absent tax: an empty or unknown code stops the build, here
  // and for COFINS below.
  imp.PIS.CST = static_cast<TfscCstPis>(PosicaoCodigo(Texto(I, "cstPIS"), kCstPisCofins, "cstPIS"));
  imp.PIS.vBC = Valor(I, "bcPIS");
  imp.PIS.pPIS = Valor(I, "pPIS");
  imp.PIS.vPIS = Valor(I, "vPIS");
  imp.COFINS.CST = static_cast<TfscCstCofins>(PosicaoCodigo(Texto(I, "cstCOFINS"), kCstPisCofins, "cstCOFINS"));
  imp.COFINS.vBC = Valor(I, "bcCOFINS");
  imp.COFINS.pCOFINS = Valor(I, "pCOFINS");
  imp.COFINS.vCOFINS = Valor(I, "vCOFINS");
}
