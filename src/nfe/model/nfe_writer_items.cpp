// The items of the NF-e writer: det, prod and the product's sub-groups.
#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/validator.h"
#include "nfe/model/nfe_writer.h"
#include "nfe/model/nfe_writer_texts.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

// Writes the det groups of an NF-e, one for each item in NFe->Det, through the shared Gerador.
// GerarDet drives the loop: GerarProd writes the product and calls the sub-group writers for
// imports, exports, batches, vehicle, medicine, weapon and fuel, and the tax writers follow. The
// order of the calls is the order of the elements in the XML, so moving a call moves its element.
// Versao() picks tags, IDs, decimals and required fields. Invalid content and exceeded limits
// raise alerts through Gerador while the writing goes on, and writers that change the TXT level
// restore it for the fields that follow.
const std::string kSemGTIN = "SEM GTIN";
const std::string kHomologacaoItem = "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
// Description handed to AlertaOcorrencias by the occurrence checks on items and on several of the
// product's lists.
const std::string kNumeroItem = "Numero do item";
// GerarComb compares cProdANP with this code to decide whether the GLP percentages and vPart are
// written.
constexpr int kGLP = 210203001;


}  // namespace

// Each det closes before the next opens, and the limit is tested once after the loop. With 991
// items the alert is raised, but all 991 are already in the output.
void TNFeW::GerarDet() {
  for (int i = 0; i < NFe->Det.Count(); ++i) {
    TDetCollectionItem& item = *NFe->Det.Items(i);
    // The attribute comes from Prod.nItem and not from the loop index, so the caller must number
    // the items before writing.
    const std::string nItem = std::to_string(item.Prod.nItem);
    Gerador.wGrupo("det nItem=\"" + nItem + "\"", "H01");
    GerarProd(item);
    // GerarImposto takes the item by non-const reference because GerarIPI may fill in cEnq on it.
    GerarImposto(item);
    // impostoDevol is a sibling of imposto, not a child, so it is written after GerarImposto has
    // closed its group, and only for a positive pDevol.
    if (Positivo(item.pDevol)) GerarImpostoDevol(item);
    // The product and tax groups leave the TXT output at their own levels. Going back to H01 makes
    // infAdProd belong to the item again.
    RestaurarNivelTXT("H01");
    Gerador.wCampo(tcStr, "V01", "infAdProd", 1, 500, 0, item.infAdProd, "Informações adicionais do Produto");
    Gerador.wGrupo("/det");
  }
  if (NFe->Det.Count() > 990) AlertaOcorrencias("H02", "nItem", kNumeroItem, 990);
}

// Takes the item as non-const since the gtin step can change cEAN and cEANTrib. The fields follow
// the prod sequence, with the list writers called at the point where their groups belong.
void TNFeW::GerarProd(TDetCollectionItem& item) {
  TProd& prod = item.Prod;
  const double v = Versao();
  // Shared by cEAN and cEANTrib, which differ only in ID, tag and description. The code is
  // captured by reference, so a replacement made here stays in the product after writing.
  auto gtin = [&](std::string& codigo, const std::string& ID, const std::string& TAG, const std::string& descricao) {
    // From 4.00 on, a blank code becomes SEM GTIN in the model itself. In 3.10 an empty code stays
    // empty and goes out as it is.
    if (v >= 4.00 && Trim(codigo).empty()) codigo = kSemGTIN;
    Gerador.wCampo(tcStr, ID, TAG, 0, 14, 1, codigo, descricao);
    // Neither the SEM GTIN marker nor an empty code has a check digit to test, so both skip
    // ValidaGTIN. For other codes the text ValidaGTIN returns becomes the alert message.
    if (codigo != kSemGTIN && !codigo.empty())
      Gerador.wAlerta(ID, TAG, descricao, TextoCompativelAnsi(ValidaGTIN(codigo)));
  };

  Gerador.wGrupo("prod", "I01");
  Gerador.wCampo(tcStr, "I02", "cProd", 1, 60, 1, prod.cProd, "Código do produto ou serviço");
  gtin(prod.cEAN, "I03", "cEAN", "Código de Barra do Item");
  Gerador.wCampo(tcStr, "I03a", "cBarra", 3, 30, 0, prod.cBarra, "Código de Barras próprio ou de terceiros");
  // For a model 65 document in homologation, the description of item 1 is replaced by the fixed
  // notice. The test uses the item's number, so items 2 and up keep their own xProd, and
  // prod.xProd is not changed.
  const bool homologacaoNFCe = NFe->Ide.modelo == 65 && NFe->Ide.tpAmb == taHomologacao && prod.nItem == 1;
  Gerador.wCampo(tcStr, "I04", "xProd", 1, 120, 1, homologacaoNFCe ? kHomologacaoItem : prod.xProd,
                 "Descrição do Produto ou Serviço");
  // NCM is optional below 2.00 and required from 2.00 on.
  Gerador.wCampo(tcStr, "I05", "NCM", 2, 8, v >= 2.00 ? 1 : 0, prod.NCM, "Código NCM");
  // Counts digits only, and accepts 2 or 8. An NCM of 84713 has 5 digits and raises the alert, and
  // so does an empty one, even in layouts where the field is optional.
  const size_t digitosNCM = ApenasDigitos(prod.NCM).size();
  if (digitosNCM != 2 && digitosNCM != 8) Gerador.wAlerta("I05", "NCM", "Código NCM", kConteudoInvalido);
  GerarNVE(prod);
  // Punctuation is dropped before the tests below, so a CEST with no digits counts as absent.
  const std::string cest = ApenasDigitos(prod.CEST);
  const std::string descricaoCEST = "Código Identificador da Substitução Tributária";
  // The TXT output gives CEST a level of its own from 3.10 on. It is entered only when there is a
  // CEST to write, and both branches below return to I01 after the field.
  if (v >= 3.10 && !cest.empty()) Gerador.gtNivel("I05C");
  // Below 4.00 the CEST is an optional field under another ID and stands alone. From 4.00 on it
  // heads a small sequence with indEscala and CNPJFab.
  if (v < 4.00) {
    Gerador.wCampo(tcStr, "I05w", "CEST", 7, 7, 0, cest, descricaoCEST);
    RestaurarNivelTXT("I01");
  } else if (!cest.empty()) {
    Gerador.wCampo(tcStr, "I05c", "CEST", 7, 7, 1, cest, descricaoCEST);
    RestaurarNivelTXT("I01");
    // indEscala and CNPJFab sit inside the CEST condition: a 4.00 product without CEST gets
    // neither, even if both are filled in the model.
    Gerador.wCampo(tcStr, "I05d", "indEscala", 1, 1, 0, IndEscalaParaStr(prod.indEscala),
                   "Indicador de Escala de Produção");
    Gerador.wCampo(tcStr, "I05e", "CNPJFab", 14, 14, 0, prod.CNPJFab, "CNPJ do Fabricante da Mercadoria");
  }
  if (v >= 4.00)
    Gerador.wCampo(tcStr, "I05f", "cBenef", 8, 10, 0, prod.cBenef, "Código de Benefício Fiscal na UF aplicado ao item");
  Gerador.wCampo(tcStr, "I06", "EXTIPI", 2, 3, 0, prod.EXTIPI, "EX_TIPI");
  // Only the digits are written, so 5.102 goes out as 5102.
  Gerador.wCampo(tcEsp, "I08", "CFOP", 4, 4, 1, ApenasDigitos(prod.CFOP), "CFOP");
  Gerador.wCampo(tcStr, "I09", "uCom", 1, 6, 1, prod.uCom, "Unidade Comercial");
  Gerador.wCampo(tcDe4, "I10", "qCom", 0, 15, 1, prod.qCom, "Quantidade Comercial");
  // Unit prices carry ten decimals from 2.00 on and four before. vUnTrib below follows the same
  // rule, and the two should change together.
  Gerador.wCampo(v >= 2.00 ? tcDe10 : tcDe4, "I10a", "vUnCom", 0, 21, 1, prod.vUnCom,
                 "Valor Unitário de Comercialização");
  Gerador.wCampo(tcDe2, "I11", "vProd", 0, 15, 1, prod.vProd, "Valor Total Bruto dos Produtos ou Serviços");
  gtin(prod.cEANTrib, "I12", "cEANTrib", "Código de Barra do Item Tributação");
  Gerador.wCampo(tcStr, "I12a", "cBarraTrib", 3, 30, 0, prod.cBarraTrib,
                 "Código de Barras próprio ou de terceiros (Tributação)");
  Gerador.wCampo(tcStr, "I13", "uTrib", 1, 6, 1, prod.uTrib, "Unidade Tributável");
  Gerador.wCampo(tcDe4, "I14", "qTrib", 0, 15, 1, prod.qTrib, "Quantidade Tributável");
  Gerador.wCampo(v >= 2.00 ? tcDe10 : tcDe4, "I14a", "vUnTrib", 0, 21, 1, prod.vUnTrib,
                 "Valor unitário de Tributação");
  Gerador.wCampo(tcDe2, "I15", "vFrete", 0, 15, 0, prod.vFrete, "Valor Total do Frete");
  Gerador.wCampo(tcDe2, "I16", "vSeg", 0, 15, 0, prod.vSeg, "Valor Total do Seguro");
  Gerador.wCampo(tcDe2, "I17", "vDesc", 0, 15, 0, prod.vDesc, "Valor do desconto");
  Gerador.wCampo(tcDe2, "I17a", "vOutro", 0, 15, 0, prod.vOutro, "Outras Despesas Acessórias");
  if (v >= 2.00)
    Gerador.wCampo(tcStr, "I17b", "indTot", 1, 1, 1, IndicadorTotalParaStr(prod.IndTot),
                   "Indicador de soma no total da NFe");
  // The import and export groups come between indTot and xPed in the sequence. Both can leave the
  // TXT level on their own records, hence the single return to I01 after them.
  GerarDI(prod);
  GerarDetExport(prod);
  RestaurarNivelTXT("I01");
  Gerador.wCampo(tcStr, "I30", "xPed", 1, 15, 0, prod.xPed, "Pedido");
  Gerador.wCampo(tcStr, "I31", "nItemPed", 1, 6, 0, ApenasDigitos(prod.nItemPed),
                 "Item do Pedido de Compra da DI – adição");
  Gerador.wCampo(tcStr, "I70", "nFCI", 36, 36, 0, prod.nFCI, "Número de Controle da FCI");
  // Batch tracing exists as its own group from 4.00 on. Before that, GerarMed writes the lot data
  // inside each med.
  if (v >= 4.00) GerarRastro(prod);
  // The chassis number decides whether the item is a vehicle. Other vehicle data without a chassis
  // is not written.
  if (!Trim(prod.veicProd.chassi).empty()) GerarVeicProd(prod.veicProd);
  GerarMed(prod);
  GerarArma(prod);
  // A positive ANP product code is what marks the item as fuel. With code 0 the rest of comb is
  // ignored.
  if (prod.comb.cProdANP > 0) GerarComb(prod.comb);
  // Vehicle, medicine, weapon and fuel groups move the TXT level, so it returns to I01 before the
  // RECOPI level may be entered.
  RestaurarNivelTXT("I01");
  // From 3.10 on the RECOPI number has its own TXT level, entered only when there is a number.
  if (v >= 3.10 && !Trim(prod.nRECOPI).empty()) Gerador.gtNivel("LB");
  Gerador.wCampo(tcStr, "L109", "nRECOPI", 20, 20, 0, prod.nRECOPI, "Número do RECOPI");
  // A blank number is allowed because the field is optional, so only a filled one is validated.
  if (!Trim(prod.nRECOPI).empty() && !RECOPIValido(prod.nRECOPI))
    Gerador.wAlerta("L109", "nRECOPI", "Número do RECOPI", kConteudoInvalido);
  Gerador.wGrupo("/prod");
}

// NVE is a plain repeated field without a group around it. Each entry enters its TXT level and
// returns to I01, so that neither the next entry nor the CEST after the loop is placed under the
// previous one.
void TNFeW::GerarNVE(const TProd& prod) {
  const std::string descricao = "Nomenclatura de Valor Aduaneiro e Estatística";
  for (int i = 0; i < prod.NVE.Count(); ++i) {
    const std::string& nve = prod.NVE.Items(i)->NVE;
    if (Versao() >= 3.10) Gerador.gtNivel("I05A");
    Gerador.wCampo(tcStr, "I05a", "NVE", 6, 6, 0, nve, descricao);
    RestaurarNivelTXT("I01");
    // The value has already been written at this point; the alert only reports it.
    if (!NVEValido(nve)) Gerador.wAlerta("I05a", "NVE", descricao, kConteudoInvalido);
  }
  // A product with 9 codes has all 9 written and gets one alert.
  if (prod.NVE.Count() > 8) AlertaOcorrencias("I05a", "NVE", kNumeroItem, 8);
}

// Nested lists: each DI holds its own adi entries, which must be written after cExportador and
// before the DI closes. Dates are wrapped in Variant::Date so that tcDat receives a date and not a
// plain number.
void TNFeW::GerarDI(const TProd& prod) {
  const double v = Versao();
  for (int i = 0; i < prod.DI.Count(); ++i) {
    const TDICollectionItem& di = *prod.DI.Items(i);
    Gerador.wGrupo("DI", "I18");
    Gerador.wCampo(tcStr, "I19", "nDI", 1, 15, 1, di.nDi, "Numero do Documento de Importação DI/DSI/DA");
    Gerador.wCampo(tcDat, "I20", "dDI", 10, 10, 1, Variant::Date(di.dDi), "Data de registro da DI/DSI/DA");
    Gerador.wCampo(tcStr, "I21", "xLocDesemb", 1, 60, 1, di.xLocDesemb, "Local de Desembaraço");
    const std::string descricaoUF = "Sigla da UF onde ocorreu o Desembaraço Aduaneiro";
    Gerador.wCampo(tcStr, "I22", "UFDesemb", 2, 2, 1, di.UFDesemb, descricaoUF);
    // UFDesemb is required, so it is checked even when empty, unlike UFTerceiro further down.
    if (!UFValida(di.UFDesemb)) Gerador.wAlerta("I22", "UFDesemb", descricaoUF, kConteudoInvalido);
    Gerador.wCampo(tcDat, "I23", "dDesemb", 10, 10, 1, Variant::Date(di.dDesemb), "Data do Desembaraço Aduaneiro");
    // Transport route, AFRMM, form of import and third party data belong to layouts from 3.00 on,
    // and sit between dDesemb and cExportador.
    if (v >= 3.00) {
      Gerador.wCampo(tcStr, "I23a", "tpViaTransp", 1, 2, 1, TipoViaTranspParaStr(di.tpViaTransp),
                     "Via de Transporte Internacional");
      // vAFRMM is required only for sea transport. With another route it becomes optional, while
      // the value is passed in the same way.
      Gerador.wCampo(tcDe2, "I23b", "vAFRMM", 0, 15, di.tpViaTransp == tvMaritima ? 1 : 0, di.vAFRMM,
                     "Valor da AFRMM");
      Gerador.wCampo(tcStr, "I23c", "tpIntermedio", 1, 1, 1, TipoIntermedioParaStr(di.tpIntermedio),
                     "Forma de Importação");
      Gerador.wCampo(tcStr, "I23d", "CNPJ", 14, 14, 0, di.CNPJ, "CNPJ(MF)");
      Gerador.wCampo(tcStr, "I23e", "UFTerceiro", 2, 2, 0, di.UFTerceiro, "Sigla da UF");
      // The third party's state is optional, so a blank one raises no alert.
      if (!Trim(di.UFTerceiro).empty() && !UFValida(di.UFTerceiro))
        Gerador.wAlerta("I23e", "UFTerceiro", "Sigla da UF", kConteudoInvalido);
    }
    Gerador.wCampo(tcStr, "I24", "cExportador", 1, 60, 1, di.cExportador, "Código do exportador");
    for (int j = 0; j < di.adi.Count(); ++j) {
      const TAdiCollectionItem& adi = *di.adi.Items(j);
      Gerador.wGrupo("adi", "I25");
      Gerador.wCampo(tcInt, "I26", "nAdicao", 1, 3, 0, adi.nAdicao, "Numero da Adição");
      Gerador.wCampo(tcInt, "I27", "nSeqAdic", 1, 5, 1, adi.nSeqAdi, "Numero seqüencial do item dentro da adição");
      Gerador.wCampo(tcStr, "I28", "cFabricante", 1, 60, 1, adi.cFabricante, "Fabricante");
      Gerador.wCampo(tcDe2, "I29", "vDescDI", 0, 15, 0, adi.vDescDI, "Valor do desconto do item da DI – adição");
      Gerador.wCampo(tcStr, "I29a", "nDraw", 1, 20, 0, adi.nDraw, "Número do Drawback");
      // nDraw is optional, and DrawbackValido sees it only when it holds something other than
      // blanks.
      if (!Trim(adi.nDraw).empty() && !DrawbackValido(adi.nDraw))
        Gerador.wAlerta("I29a", "nDraw", "Número do Drawback", kConteudoInvalido);
      Gerador.wGrupo("/adi");
    }
    // Tested inside the outer loop, so the limit of 999 applies to each DI on its own. The limit
    // of 100 below counts the DI entries of the product.
    if (di.adi.Count() > 999) AlertaOcorrencias("I25", "adi", kNumeroItem, 999);
    Gerador.wGrupo("/DI");
  }
  if (prod.DI.Count() > 100) AlertaOcorrencias("I18", "DI", kNumeroItem, 100);
}

// A detExport entry may hold just the drawback number. The exportInd group inside it is for
// indirect exports and depends on its own two identifiers.
void TNFeW::GerarDetExport(const TProd& prod) {
  for (int i = 0; i < prod.detExport.Count(); ++i) {
    const TdetExportCollectionItem& exp = *prod.detExport.Items(i);
    Gerador.wGrupo("detExport", "I50");
    Gerador.wCampo(tcStr, "I51", "nDraw", 1, 20, 0, exp.nDraw, "Número do Drawback");
    if (!Trim(exp.nDraw).empty() && !DrawbackValido(exp.nDraw))
      Gerador.wAlerta("I51", "nDraw", "Número do Drawback", kConteudoInvalido);
    // Either identifier opens the group, and then nRE, chNFe and qExport are all written as
    // required. An entry with only chNFe still gets an nRE element and the check on it. The test
    // does not trim, so a value of blanks counts as filled.
    if (!exp.nRE.empty() || !exp.chNFe.empty()) {
      Gerador.wGrupo("exportInd", "I52");
      Gerador.wCampo(tcStr, "I53", "nRE", 0, 12, 1, exp.nRE, "Número do Registro de Exportação");
      if (!RegistroExportacaoValido(exp.nRE))
        Gerador.wAlerta("I53", "nRE", "Número do Registro de Exportação", kConteudoInvalido);
      // The key is reduced to its digits for the 44-character field, so one typed in blocks of
      // four is written without the spaces.
      Gerador.wCampo(tcEsp, "I54", "chNFe", 44, 44, 1, ApenasDigitos(exp.chNFe),
                     "Chave de acesso das NF-e referenciadas");
      if (!ChaveAcessoValida(exp.chNFe))
        Gerador.wAlerta("I54", "chNFe", "Chave de acesso das NF-e referenciadas", kConteudoInvalido);
      Gerador.wCampo(tcDe4, "I55", "qExport", 0, 15, 1, exp.qExport, "Qtde Exportada");
      Gerador.wGrupo("/exportInd");
    }
    Gerador.wGrupo("/detExport");
  }
  if (prod.detExport.Count() > 500) AlertaOcorrencias("I50", "detExport", kNumeroItem, 500);
}

// Called by GerarProd only from 4.00 on, and takes over the lot, quantity and dates that GerarMed
// writes inside med in older layouts.
void TNFeW::GerarRastro(const TProd& prod) {
  for (int i = 0; i < prod.rastro.Count(); ++i) {
    const TRastroCollectionItem& r = *prod.rastro.Items(i);
    Gerador.wGrupo("rastro", "I80");
    Gerador.wCampo(tcStr, "I81", "nLote", 1, 20, 1, r.nLote, "Número do Lote do medicamento");
    // Batch quantities use three decimals here and in GerarMed, while qCom and qTrib use four.
    Gerador.wCampo(tcDe3, "I82", "qLote", 0, 11, 1, r.qLote, "Quantidade de produto no Lote do medicamento");
    Gerador.wCampo(tcDat, "I83", "dFab", 10, 10, 1, Variant::Date(r.dFab), "Data de fabricação");
    Gerador.wCampo(tcDat, "I84", "dVal", 10, 10, 1, Variant::Date(r.dVal), "Data de validade");
    Gerador.wCampo(tcStr, "I85", "cAgreg", 1, 20, 0, r.cAgreg, "Código de Agregação");
    Gerador.wGrupo("/rastro");
  }
  if (prod.rastro.Count() > 500) AlertaOcorrencias("I80", "rastro", "", 500);
}

// The caller has already made sure that the chassis is not blank. Nearly all fields are required
// once the group is open, so an empty value is still passed on and not skipped here.
void TNFeW::GerarVeicProd(const TveicProd& vp) {
  const double v = Versao();
  Gerador.wGrupo("veicProd", "J01");
  Gerador.wCampo(tcStr, "J02", "tpOp", 1, 1, 1, TipoOperacaoParaStr(vp.tpOP), "Tipo da operação");
  Gerador.wCampo(tcStr, "J03", "chassi", 17, 17, 1, vp.chassi, "Número do chassi");
  Gerador.wCampo(tcStr, "J04", "cCor", 1, 4, 1, vp.cCor, "Cor do Veículo");
  Gerador.wCampo(tcStr, "J05", "xCor", 1, 40, 1, vp.xCor, "Descrição da Cor");
  Gerador.wCampo(tcStr, "J06", "pot", 1, 4, 1, vp.pot, "Potência Motor");
  // One model field, Cilin, serves two tags: CM3 with a fixed size of 4 before 2.00, and cilin
  // with 1 to 4 characters after.
  if (v < 2.00)
    Gerador.wCampo(tcStr, "J07", "CM3", 4, 4, 1, vp.Cilin, "Cilindradas");
  else
    Gerador.wCampo(tcStr, "J07", "cilin", 1, 4, 1, vp.Cilin, "Cilindradas");
  Gerador.wCampo(tcStr, "J08", "pesoL", 0, 9, 1, vp.pesoL, "Peso Líquido (em kg)");
  Gerador.wCampo(tcStr, "J09", "pesoB", 0, 9, 1, vp.pesoB, "Peso Bruto (em kg)");
  Gerador.wCampo(tcStr, "J10", "nSerie", 0, 9, 1, vp.nSerie, "Número de série");
  Gerador.wCampo(tcStr, "J11", "tpComb", 2, 2, 1, vp.tpComb, "Tipo de combustível");
  Gerador.wCampo(tcStr, "J12", "nMotor", 0, 21, 1, vp.nMotor, "Número de Motor");
  // The same change of name for CMT: before 2.00 the tag is CMKG and must have exactly 9
  // characters, later it is CMT with 1 to 9.
  if (v < 2.00)
    Gerador.wCampo(tcStr, "J13", "CMKG", 9, 9, 1, vp.CMT, "Capacidade Máxima de Tração");
  else
    Gerador.wCampo(tcStr, "J13", "CMT", 1, 9, 1, vp.CMT, "Capacidade Máxima de Tração");
  Gerador.wCampo(tcStr, "J14", "dist", 0, 4, 1, vp.dist, "Distância entre os eixos");
  Gerador.wCampo(tcInt, "J16", "anoMod", 0, 4, 1, vp.anoMod, "Ano do Modelo de Fabricação");
  Gerador.wCampo(tcInt, "J17", "anoFab", 0, 4, 1, vp.anoFab, "Ano de Fabricação");
  Gerador.wCampo(tcStr, "J18", "tpPint", 0, 1, 1, vp.tpPint, "Tipo de Pintura");
  Gerador.wCampo(tcInt, "J19", "tpVeic", 0, 2, 1, vp.tpVeic, "Tipo de Veículo");
  Gerador.wCampo(tcInt, "J20", "espVeic", 0, 1, 1, vp.espVeic, "Espécie de veículo");
  Gerador.wCampo(tcStr, "J21", "VIN", 0, 1, 1, vp.VIN, "Condição do VIN");
  Gerador.wCampo(tcStr, "J22", "condVeic", 0, 1, 1, CondicaoVeiculoParaStr(vp.condVeic), "Condições do Veículo");
  Gerador.wCampo(tcStr, "J23", "cMod", 0, 6, 1, vp.cMod, "Modelo do Veículo");
  // DENATRAN colour, seating and restriction were added in 2.00 and close the group, so older
  // layouts end at cMod.
  if (v >= 2.00) {
    Gerador.wCampo(tcStr, "J24", "cCorDENATRAN", 0, 2, 1, vp.cCorDENATRAN, "Código da Cor DENATRAN");
    Gerador.wCampo(tcInt, "J25", "lota", 1, 3, 1, vp.lota, "Indicador de lotação");
    Gerador.wCampo(tcInt, "J26", "tpRest", 1, 1, 1, vp.tpRest, "Restrição");
  }
  Gerador.wGrupo("/veicProd");
}

// The contents of med depend on the layout: ANVISA code and exemption reason from 4.00 on, lot
// data before. vPMC is common to both and comes last.
void TNFeW::GerarMed(const TProd& prod) {
  const bool v4 = Versao() >= 4.00;
  for (int i = 0; i < prod.med.Count(); ++i) {
    const TmedCollectionItem& med = *prod.med.Items(i);
    Gerador.wGrupo("med", "K01");
    if (v4) {
      Gerador.wCampo(tcStr, "K01a", "cProdANVISA", 6, 13, 1, med.cProdANVISA, "Código de Produto da ANVISA");
      // Six characters are accepted only for the word ISENTO, which has that length. A value such
      // as 123456 is reported, since a six-character value cannot be a registration number here.
      if (med.cProdANVISA.size() == 6 && med.cProdANVISA != "ISENTO")
        Gerador.wAlerta("K01a", "cProdANVISA", "Código de Produto da ANVISA", "Valor inválido.");
      Gerador.wCampo(tcStr, "K01b", "xMotivoIsencao", 1, 255, 0, med.xMotivoIsencao, "Código de Produto da ANVISA");
    } else {
      Gerador.wCampo(tcStr, "K02", "nLote", 1, 20, 1, med.nLote, "Número do Lote do medicamento");
      Gerador.wCampo(tcDe3, "K03", "qLote", 0, 11, 1, med.qLote, "Quantidade de produto no Lote do medicamento");
      Gerador.wCampo(tcDat, "K04", "dFab", 10, 10, 1, Variant::Date(med.dFab), "Data de fabricação");
      Gerador.wCampo(tcDat, "K05", "dVal", 10, 10, 1, Variant::Date(med.dVal), "Data de validade");
    }
    Gerador.wCampo(tcDe2, "K06", "vPMC", 0, 15, 1, med.vPMC, "Preço Máximo ao Consumidor");
    Gerador.wGrupo("/med");
  }
  // From 4.00 on a product may hold one med and before that 500, so two entries raise the alert in
  // 4.00 but not in 3.10.
  const int limite = v4 ? 1 : 500;
  if (prod.med.Count() > limite) AlertaOcorrencias("K01", "med", kNumeroItem, limite);
}

// One arma group per weapon, with no layout differences. An empty list writes nothing, so
// GerarProd can call this for any product.
void TNFeW::GerarArma(const TProd& prod) {
  for (int i = 0; i < prod.arma.Count(); ++i) {
    const TarmaCollectionItem& arma = *prod.arma.Items(i);
    Gerador.wGrupo("arma", "L01");
    Gerador.wCampo(tcStr, "L02", "tpArma", 1, 1, 1, TipoArmaParaStr(arma.tpArma), "Indicador do tipo de arma de fogo");
    Gerador.wCampo(tcStr, "L03", "nSerie", 1, 15, 1, arma.nSerie, "Número de série");
    Gerador.wCampo(tcStr, "L04", "nCano", 1, 15, 1, arma.nCano, "Numero de série do cano");
    Gerador.wCampo(tcStr, "L05", "descr", 1, 256, 1, arma.descr, "Descrição completa");
    Gerador.wGrupo("/arma");
  }
  if (prod.arma.Count() > 500) AlertaOcorrencias("L01", "arma", "", 500);
}

// Called from both branches of GerarComb. If none of the three values is positive nothing is
// written; if one is, all three are written as required, zeros included.
void TNFeW::GerarCIDE(const TCIDE& cide) {
  if (!Positivo(cide.qBCProd) && !Positivo(cide.vAliqProd) && !Positivo(cide.vCIDE)) return;
  Gerador.wGrupo("CIDE", NivelTXT("L105", "LA07"));
  Gerador.wCampo(tcDe4, "L106", "qBCProd", 1, 16, 1, cide.qBCProd, "BC da CIDE");
  Gerador.wCampo(tcDe4, "L107", "vAliqProd", 1, 15, 1, cide.vAliqProd, "Valor da alíquota (em reais)");
  Gerador.wCampo(tcDe2, "L108", "vCIDE", 1, 15, 1, cide.vCIDE, "Valor da CIDE");
  Gerador.wGrupo("/CIDE");
}

// Fuel data has two shapes after the common fields: the consumption state with CIDE and
// encerrante, or, before 2.00 with ICMS amounts present, CIDE followed by the old ICMS groups.
void TNFeW::GerarComb(const TComb& comb) {
  const double v = Versao();
  // Kept in a variable because the same level has to be restored after GerarCIDE; a second literal
  // could drift from the one that opened the group.
  const std::string nivel = NivelTXT("L01", "LA");
  Gerador.wGrupo("comb", nivel);
  Gerador.wCampo(tcInt, "L102", "cProdANP", 9, 9, 1, comb.cProdANP, "Código do produto ANP");
  if (v < 4.00) {
    Gerador.wCampo(tcDe4, "L102a", "pMixGN", 0, 6, 0, comb.pMixGN, "Percentual de Gás Natural");
  } else {
    Gerador.wCampo(tcStr, "LA03", "descANP", 2, 95, 1, comb.descANP, "Descrição do produto conforme ANP");
    // The three percentages and the starting value describe the mix of LPG, so they are written
    // for this one product code and only from 4.00 on.
    if (comb.cProdANP == kGLP) {
      // A share of exactly 100 is written with two decimals and as optional; any other share gets
      // four decimals and is required. So 100 goes out as 100.00 and 99.5 as 99.5000, and a share
      // of 0 also takes the second form.
      auto percentual = [&](const std::string& ID, const std::string& TAG, Currency valor, const std::string& d) {
        if (valor == Currency(100))
          Gerador.wCampo(tcDe2, ID, TAG, 1, 7, 0, valor, d);
        else
          Gerador.wCampo(tcDe4, ID, TAG, 1, 7, 1, valor, d);
      };
      percentual("LA03a", "pGLP", comb.pGLP, "Percentual do GLP derivado do petróleo no produto GLP");
      percentual("LA03b", "pGNn", comb.pGNn, "Percentual de Gás Natural Nacional – GLGNn para o produto GLP");
      percentual("LA03c", "pGNi", comb.pGNi, "Percentual de Gás Natural Importado – GLGNi para o produto GLP");
      Gerador.wCampo(tcDe2, "LA03d", "vPart", 1, 15, 1, comb.vPart, "Valor de partida");
    }
  }
  if (!Trim(comb.CODIF).empty())
    Gerador.wCampo(tcEsp, "L103", "CODIF", 0, 21, 1, comb.CODIF, "Código de autorização / registro do CODIF");
  // Tested against zero and not with Positivo, so a negative quantity is written as well.
  if (comb.qTemp != Currency(0))
    Gerador.wCampo(tcDe4, "L104", "qTemp", 1, 16, 1, comb.qTemp,
                   "Quantidade de combustível faturada à temperatura ambiente.");
  // True when at least one of the eight old ICMS amounts is positive. It matters only below 2.00,
  // where it selects the second shape.
  const bool icmsAntigo = Positivo(comb.ICMS.vBCICMS) || Positivo(comb.ICMS.vICMS) ||
                          Positivo(comb.ICMS.vBCICMSST) || Positivo(comb.ICMS.vICMSST) ||
                          Positivo(comb.ICMSInter.vBCICMSSTDest) || Positivo(comb.ICMSInter.vICMSSTDest) ||
                          Positivo(comb.ICMSCons.vBCICMSSTCons) || Positivo(comb.ICMSCons.vICMSSTCons);
  // Layouts from 2.00 on come here whatever the ICMS amounts are. In 1.10, for example, the branch
  // is taken only if those amounts are all without a positive value.
  if (v >= 2.00 || !icmsAntigo) {
    Gerador.wCampo(tcStr, "L120", "UFCons", 2, 2, 1, comb.UFcons, "Sigla da UF de consumo");
    if (!UFValida(comb.UFcons)) Gerador.wAlerta("L120", "UFcons", "Sigla da UF de consumo", kConteudoInvalido);
    GerarCIDE(comb.CIDE);
    // GerarCIDE may have moved the TXT level or returned without writing. Restoring here covers
    // both cases before encerrante opens.
    RestaurarNivelTXT(nivel);
    const Tencerrante& enc = comb.encerrante;
    // The nozzle number tells whether pump readings exist. With nBico 0 the group is left out,
    // even if readings are filled.
    if (enc.nBico > 0) {
      Gerador.wGrupo("encerrante", "LA11");
      Gerador.wCampo(tcInt, "LA12", "nBico", 1, 3, 1, enc.nBico, "Número de identificação do bico");
      Gerador.wCampo(tcInt, "LA13", "nBomba", 1, 3, 0, enc.nBomba, "Número de identificação da bomba");
      Gerador.wCampo(tcInt, "LA14", "nTanque", 1, 3, 1, enc.nTanque, "Número de identificação do tanque");
      Gerador.wCampo(tcDe3, "LA15", "vEncIni", 1, 15, 1, enc.vEncIni, "Valor do Encerrante no início do abastecimento");
      Gerador.wCampo(tcDe3, "LA16", "vEncFin", 1, 15, 1, enc.vEncFin, "Valor do Encerrante no final do abastecimento");
      Gerador.wGrupo("/encerrante");
    }
  } else {
    // In this shape CIDE comes before ICMSComb, and UFCons is taken from ICMSCons and not from
    // comb.UFcons.
    GerarCIDE(comb.CIDE);
    Gerador.wGrupo("ICMSComb", "L109");
    Gerador.wCampo(tcDe2, "L110", "vBCICMS", 1, 15, 1, comb.ICMS.vBCICMS, "BC do ICMS");
    Gerador.wCampo(tcDe2, "L111", "vICMS", 1, 15, 1, comb.ICMS.vICMS, "Valor do ICMS");
    Gerador.wCampo(tcDe2, "L112", "vBCICMSST", 1, 15, 1, comb.ICMS.vBCICMSST, "BC do ICMS ST retido");
    Gerador.wCampo(tcDe2, "L113", "vICMSST", 1, 15, 1, comb.ICMS.vICMSST, "Valor do ICMS Substituição Tributaria");
    Gerador.wGrupo("/ICMSComb");
    // ICMSComb is written whenever this branch runs, but the interstate group needs a positive
    // amount of its own.
    if (Positivo(comb.ICMSInter.vBCICMSSTDest) || Positivo(comb.ICMSInter.vICMSSTDest)) {
      Gerador.wGrupo("ICMSInter", "L114");
      Gerador.wCampo(tcDe2, "L115", "vBCICMSSTDest", 1, 15, 1, comb.ICMSInter.vBCICMSSTDest,
                     "BC do ICMS ST da UF de destino");
      Gerador.wCampo(tcDe2, "L116", "vICMSSTDest", 1, 15, 1, comb.ICMSInter.vICMSSTDest,
                     "Valor do ICMS Substituição Tributaria da UF de Destino");
      Gerador.wGrupo("/ICMSInter");
    }
    const TICMSCons& cons = comb.ICMSCons;
    // A filled state is enough to open this group, so it can appear with both amounts at zero.
    if (Positivo(cons.vBCICMSSTCons) || Positivo(cons.vICMSSTCons) || !Trim(cons.UFcons).empty()) {
      Gerador.wGrupo("ICMSCons", "L117");
      Gerador.wCampo(tcDe2, "L118", "vBCICMSSTCons", 1, 15, 1, cons.vBCICMSSTCons, "Valor do ICMS ST da UF de consumo");
      Gerador.wCampo(tcDe2, "L119", "vICMSSTCons", 1, 15, 1, cons.vICMSSTCons,
                     "Valor do ICMS Substituição Tributaria da UF de Consumo");
      Gerador.wCampo(tcStr, "L120", "UFCons", 2, 2, 1, cons.UFcons, "Sigla da UF de consumo");
      if (!UFValida(cons.UFcons)) Gerador.wAlerta("L120", "UFcons", "Sigla da UF de consumo", kConteudoInvalido);
      Gerador.wGrupo("/ICMSCons");
    }
  }
  Gerador.wGrupo("/comb");
}

}  // namespace nfe
