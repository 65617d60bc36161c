/*
 * Composes the texts that DANFE and DANFC-e layouts print beside the plain fields: item details,
 * discount and tax figures, additional data of the note, and payment descriptions. ManterinfAdProd
 * joins the item pieces and ManterInformacoesDadosAdicionais the note pieces; a piece that does
 * not apply returns an empty string, so both simply concatenate. Sets such as DetVeiculos choose
 * which details appear, while the code fixes their order. Two conventions separate lines:
 * SeparadorDetalhamentos, and a ";" that becomes a line break when the note's pieces are joined.
 */
#include "printing/nfe_danfe_class.h"

#include <algorithm>
#include <cmath>

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/document_format.h"
#include "dfe/format_settings.h"
#include "dfe/fsc_conversao_payments.h"
#include "dfe/text_number.h"
#include "nfe/model/fsc_conversao_nfe.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

std::string NumeroDecimais(double valor, int decimais) { return FormatarFloatBR(valor, MascaraDecimais(decimais, true)); }

// Dates and date-times in the process-wide formats (the regional settings of the machine).
std::string DataSistema(TDateTime valor) {
  // The settings are copied at each call, so a change to them shows in the next text. The format
  // is applied with "/" and the separator swapped in afterwards: with dd/mm/yyyy and "-",
  // 05/03/2024 becomes 05-03-2024.
  const TFormatSettings formato = CopiarFormatoSistema();
  std::string texto = FormatarDataBR(valor, formato.ShortDateFormat);
  std::replace(texto.begin(), texto.end(), '/', formato.DateSeparator);
  return texto;
}

std::string DataHoraSistema(TDateTime valor) {
  const TFormatSettings formato = CopiarFormatoSistema();
  // In this format "nn" stands for the minutes, since "mm" means the month.
  std::string hora = FormatarDataHoraBR(valor, "hh:nn:ss");
  std::replace(hora.begin(), hora.end(), ':', formato.TimeSeparator);
  return DataSistema(valor) + " " + hora;
}

// The list rule of payments and referenced documents: the label once, the entries after it by ", ".
void AdicionarNaLista(std::string& texto, const std::string& rotulo, const std::string& entrada) {
  // Starting empty, label "NFe Ref.:" with "(A)" gives "NFe Ref.:(A)"; the same label with "(B)"
  // adds ", (B)"; a new label "CTe Ref.:" with "(C)" adds ", CTe Ref.:(C)". The label is
  // recognised by its exact text, so callers must pass it unchanged for entries of one kind.
  if (texto.empty())
    texto = rotulo + entrada;
  else if (texto.find(rotulo) != std::string::npos)
    texto += ", " + entrada;
  else
    texto += ", " + rotulo + entrada;
}

}  // namespace

// The details printed by default. Others, such as dv_tpOp or dv_cCor, stay out until added to the
// set. The order written here has no effect on the print.
TDAZoNFeDANFEClass::TDAZoNFeDANFEClass()
    : DetVeiculos{dv_chassi, dv_xCor, dv_nSerie, dv_tpComb, dv_nMotor, dv_anoMod, dv_anoFab},
      DetMedicamentos{dm_nLote, dm_qLote, dm_dFab, dm_dVal, dm_vPMC},
      DetArmamentos{da_tpArma, da_nSerie, da_nCano, da_descr},
      DetCombustiveis{dc_cProdANP, dc_CODIF, dc_qTemp, dc_UFCons, dc_CIDE, dc_qBCProd, dc_vAliqProd, dc_vCIDE},
      DetRastros{dr_nLote, dr_qLote, dr_dFab, dr_dVal, dr_cAgreg} {}

// Keeps the rule that the custom percentage is 0 in every mode but ptPersonalizado.
void TDAZoNFeDANFEClass::SetTributosPercentual(TfscPercentualTributos AValue) {
  FTributosPercentual = AValue;
  if (AValue != ptPersonalizado) FTributosPercentualPersonalizado = 0;
}

// The mode must be set first: 12.5 given while another mode is active is stored as 0, and
// switching to ptPersonalizado afterwards does not bring it back.
void TDAZoNFeDANFEClass::SetTributosPercentualPersonalizado(double AValue) {
  FTributosPercentualPersonalizado = FTributosPercentual == ptPersonalizado ? AValue : 0;
}

// Extends the base class's text with the approximate taxes and, with
// ImprimeDetalhamentoEspecifico, the details of special products. The pieces open with their own
// separator, so none is added between them here.
std::string TDAZoNFeDANFEClass::ManterinfAdProd(const TNFe& aNFE, int inItem) const {
  if (inItem < 0 || inItem >= aNFE.Det.Count()) return "";
  std::string texto = TDAZoDFeDANFeReport::ManterinfAdProd(aNFE, inItem) + ManterValAprox(aNFE, inItem);
  if (ImprimeDetalhamentoEspecifico)
    texto += ManterVeiculos(aNFE, inItem) + ManterMedicamentos(aNFE, inItem) + ManterRastro(aNFE, inItem) +
             ManterArma(aNFE, inItem) + ManterCombustivel(aNFE, inItem);
  return texto;
}

// The tax share of one item. Taxes of 15 on products of 100 give 15%; with ptValorNF and another
// 20 of freight the base is 120 and the share 12.5%. The custom percentage is not used here:
// ptPersonalizado divides by the product value, like ptValorProdutos.
std::string TDAZoNFeDANFEClass::ManterValAprox(const TNFe& aNFE, int inItem) const {
  if (inItem < 0 || inItem >= aNFE.Det.Count()) return "";
  const TDetCollectionItem& item = *aNFE.Det.Items(inItem);
  const double vTotTrib = item.Imposto.vTotTrib.ToDouble();
  if (!ExibeTotalTributosItem || vTotTrib == 0) return "";
  std::string texto = SeparadorDetalhamentos() + "Val Aprox Tributos: " + FormatarFloatBR(vTotTrib);
  double base = 0;
  if (FTributosPercentual == ptValorNF) {
    // The parts are added as Currency and converted to double once, after the sum.
    const Currency soma = item.Prod.vProd + item.Prod.vFrete + item.Prod.vOutro + item.Prod.vSeg +
                          item.Imposto.IPI.vIPI + item.Imposto.ICMS.vICMSST;
    base = soma.ToDouble();
  } else {
    base = item.Prod.vProd.ToDouble();
  }
  // A zero base would divide by zero, so the amount is then printed without a percentage.
  if (base != 0) texto += " (" + FormatarFloatBR(vTotTrib * 100 / base) + "%)";
  return texto;
}

std::string TDAZoNFeDANFEClass::ManterVeiculos(const TNFe& aNFE, int inItem) const {
  if (inItem < 0 || inItem >= aNFE.Det.Count()) return "";
  const TveicProd& v = aNFE.Det.Items(inItem)->Prod.veicProd;
  // The chassis number marks an item as a vehicle; without it the whole block is left out,
  // whatever other fields hold.
  if (v.chassi.empty()) return "";
  const std::string sep = SeparadorDetalhamentos();
  std::string texto = sep;
  // Prints a label and its value when the set holds the detail. The value is not tested, so a
  // selected but empty field still prints its label. Arguments are evaluated before the test, so
  // the conversions below run for unselected details too.
  auto detalhe = [&](TDetVeiculo d, const std::string& rotulo, const std::string& valor) {
    if (DetVeiculos.count(d)) texto += rotulo + valor + sep;
  };
  detalhe(dv_tpOp, "TIPO DA OPERAÇÃO: ", TipoOperacaoParaDescricao(v.tpOP));
  detalhe(dv_chassi, "CHASSI: ", v.chassi);
  detalhe(dv_cCor, "CÓDIGO DA COR: ", v.cCor);
  detalhe(dv_xCor, "NOME DA COR: ", v.xCor);
  detalhe(dv_pot, "POTÊNCIA DO MOTOR: ", v.pot);
  detalhe(dv_cilin, "CILINDRADAS: ", v.Cilin);
  detalhe(dv_pesoL, "PESO LÍQUIDO: ", v.pesoL);
  detalhe(dv_pesoB, "PESO BRUTO: ", v.pesoB);
  detalhe(dv_nSerie, "NÚMERO DE SÉRIE: ", v.nSerie);
  detalhe(dv_tpComb, "COMBUSTÍVEL: ", CombustivelParaDescricao(v.tpComb));
  detalhe(dv_nMotor, "NÚMERO DO MOTOR: ", v.nMotor);
  detalhe(dv_CMT, "CAP. MÁX. TRAÇÃO: ", v.CMT);
  detalhe(dv_dist, "DISTÂNCIA ENTRE EIXOS: ", v.dist);
  detalhe(dv_anoMod, "ANO DO MODELO: ", std::to_string(v.anoMod));
  detalhe(dv_anoFab, "ANO DE FABRICAÇÃO: ", std::to_string(v.anoFab));
  detalhe(dv_tpPint, "TIPO DE PINTURA: ", v.tpPint);
  detalhe(dv_tpVeic, "TIPO DE VEÍCULO: ", TipoVeiculoParaDescricao(v.tpVeic));
  detalhe(dv_espVeic, "ESPÉCIE DO VEÍCULO: ", EspecieVeiculoParaDescricao(v.espVeic));
  detalhe(dv_VIN, "VIN (CHASSI): ", VINParaDescricao(v.VIN));
  detalhe(dv_condVeic, "CONDIÇÃO DO VEÍCULO: ", CondicaoVeiculoParaDescricao(v.condVeic));
  detalhe(dv_cMod, "CÓDIGO MARCA MODELO: ", v.cMod);
  detalhe(dv_cCorDENATRAN, "CÓDIGO COR DENATRAN: ", CorDENATRANParaDescricao(v.cCorDENATRAN));
  detalhe(dv_lota, "CAPACIDADE MÁXIMA DE LOTAÇÃO: ", std::to_string(v.lota));
  detalhe(dv_tpRest, "RESTRIÇÃO: ", RestricaoVeiculoParaDescricao(v.tpRest));
  return texto;
}

// Lists the item's medicines one after another. From layout 4.00 on, the ANVISA code replaces the
// lot, quantity and dates, and is printed whatever DetMedicamentos holds; the lots of an item can
// still come from ManterRastro.
std::string TDAZoNFeDANFEClass::ManterMedicamentos(const TNFe& aNFE, int inItem) const {
  if (inItem < 0 || inItem >= aNFE.Det.Count()) return "";
  const TmedCollection& meds = aNFE.Det.Items(inItem)->Prod.med;
  if (meds.Count() == 0) return "";
  const std::string sep = SeparadorDetalhamentos();
  const bool layout400 = aNFE.infNFe.Versao() >= 4.0;
  std::string texto = sep;
  for (int i = 0; i < meds.Count(); ++i) {
    const TmedCollectionItem& m = *meds.Items(i);
    if (layout400) {
      texto += "C.P. ANVISA " + m.cProdANVISA + sep;
    } else {
      if (DetMedicamentos.count(dm_nLote)) texto += "LOTE: " + m.nLote + sep;
      if (DetMedicamentos.count(dm_qLote)) texto += "QTD: " + NumeroDecimais(m.qLote.ToDouble(), 3) + sep;
      // Medicine dates follow the machine's regional settings, unlike those in ManterRastro, which
      // use the default format of FormatarDataBR.
      if (DetMedicamentos.count(dm_dFab)) texto += "FAB: " + DataSistema(m.dFab) + sep;
      if (DetMedicamentos.count(dm_dVal)) texto += "VAL: " + DataSistema(m.dVal) + sep;
    }
    // Applies to both layouts; a maximum price of zero counts as not given.
    if (DetMedicamentos.count(dm_vPMC) && m.vPMC.ToDouble() > 0)
      texto += "PMC: R$" + FormatarFloatBR(m.vPMC.ToDouble()) + sep;
  }
  return texto;
}

std::string TDAZoNFeDANFEClass::ManterArma(const TNFe& aNFE, int inItem) const {
  if (inItem < 0 || inItem >= aNFE.Det.Count()) return "";
  const TarmaCollection& armas = aNFE.Det.Items(inItem)->Prod.arma;
  // Returning before the opening separator keeps items without weapons free of an empty line.
  if (armas.Count() == 0) return "";
  const std::string sep = SeparadorDetalhamentos();
  std::string texto = sep;
  for (int i = 0; i < armas.Count(); ++i) {
    const TarmaCollectionItem& a = *armas.Items(i);
    if (DetArmamentos.count(da_tpArma)) texto += "TIPO DE ARMA: " + TipoArmaParaDescricao(a.tpArma) + sep;
    if (DetArmamentos.count(da_nSerie)) texto += "No. SÉRIE ARMA: " + a.nSerie + sep;
    if (DetArmamentos.count(da_nCano)) texto += "No. SÉRIE CANO: " + a.nCano + sep;
    if (DetArmamentos.count(da_descr)) texto += "DESCRIÇÃO ARMA: " + a.descr + sep;
  }
  return texto;
}

std::string TDAZoNFeDANFEClass::ManterCombustivel(const TNFe& aNFE, int inItem) const {
  if (inItem < 0 || inItem >= aNFE.Det.Count()) return "";
  const TComb& c = aNFE.Det.Items(inItem)->Prod.comb;
  // A product code of zero or less means the item is not fuel, and the pump readings below are
  // skipped with the rest.
  if (c.cProdANP <= 0) return "";
  const std::string sep = SeparadorDetalhamentos();
  std::string texto = sep;
  auto tem = [&](TDetCombustivel d) { return DetCombustiveis.count(d) > 0; };
  if (tem(dc_cProdANP)) texto += "CÓD. PRODUTO ANP: " + std::to_string(c.cProdANP) + sep;
  if (tem(dc_CODIF) && !c.CODIF.empty()) texto += "AUTORIZAÇÃO/CODIF: " + c.CODIF + sep;
  if (tem(dc_qTemp) && c.qTemp.ToDouble() > 0)
    texto += "QTD. FATURADA TEMP. AMBIENTE: " + NumeroDecimais(c.qTemp.ToDouble(), 4) + sep;
  if (tem(dc_UFCons)) texto += "UF DE CONSUMO: " + c.UFcons + sep;
  // The calculation base decides for all three CIDE values: without it, rate and amount are left
  // out even when selected.
  if (c.CIDE.qBCProd.ToDouble() > 0) {
    if (tem(dc_qBCProd)) texto += "BASE DE CÁLCULO CIDE: " + NumeroDecimais(c.CIDE.qBCProd.ToDouble(), 4) + sep;
    if (tem(dc_vAliqProd)) texto += "ALÍQUOTA CIDE: " + NumeroDecimais(c.CIDE.vAliqProd.ToDouble(), 4) + sep;
    if (tem(dc_vCIDE)) texto += "VALOR CIDE: " + FormatarFloatBR(c.CIDE.vCIDE.ToDouble()) + sep;
  }
  const Tencerrante& e = c.encerrante;
  // The pump readings depend on the nozzle number and not on DetCombustiveis. The pump number is
  // optional, while the tank and both readings print even when zero.
  if (e.nBico > 0) {
    texto += "ENCERRANTE" + sep;
    texto += "BICO: " + std::to_string(e.nBico) + sep;
    if (e.nBomba > 0) texto += "BOMBA: " + std::to_string(e.nBomba) + sep;
    texto += "TANQUE: " + std::to_string(e.nTanque) + sep;
    texto += "NO INÍCIO: " + NumeroDecimais(e.vEncIni.ToDouble(), 3) + sep;
    texto += "NO FINAL: " + NumeroDecimais(e.vEncFin.ToDouble(), 3) + sep;
  }
  return texto;
}

std::string TDAZoNFeDANFEClass::ManterRastro(const TNFe& aNFE, int inItem) const {
  // With no detail selected the loop would add nothing and leave a lone separator, hence the test
  // on the set as well.
  if (inItem < 0 || inItem >= aNFE.Det.Count() || DetRastros.empty()) return "";
  const TRastroCollection& rastros = aNFE.Det.Items(inItem)->Prod.rastro;
  if (rastros.Count() == 0) return "";
  const std::string sep = SeparadorDetalhamentos();
  std::string texto = sep;
  for (int i = 0; i < rastros.Count(); ++i) {
    const TRastroCollectionItem& r = *rastros.Items(i);
    if (DetRastros.count(dr_nLote)) texto += "LOTE: " + r.nLote + sep;
    if (DetRastros.count(dr_qLote)) texto += "QTD: " + FormatarFloatBR(r.qLote.ToDouble()) + sep;
    if (DetRastros.count(dr_dFab)) texto += "FAB: " + FormatarDataBR(r.dFab) + sep;
    if (DetRastros.count(dr_dVal)) texto += "VAL: " + FormatarDataBR(r.dVal) + sep;
    // The aggregation code needs both the selection and a value; the other lot details print
    // whenever selected.
    if (DetRastros.count(dr_cAgreg) && !r.cAgreg.empty()) texto += "C.AGREGAÇÃO: " + r.cAgreg + sep;
  }
  return texto;
}

// Returns an amount or a percentage, depending on ImprimeDescPorPercentual, so the caller must
// label it to match. A discount of 5 on 4 units at 10 gives 5 * 100 / 40 = 12.5. In percentage
// mode a zero or negative input gives 0, which also avoids dividing by zero; in amount mode the
// discount passes through unchanged.
double TDAZoNFeDANFEClass::ManterVDesc(double dvDesc, double dVUnCom, double dQCom) const {
  if (!ImprimeDescPorPercentual) return dvDesc;
  if (dvDesc <= 0 || dVUnCom <= 0 || dQCom <= 0) return 0;
  return dvDesc * 100 / (dVUnCom * dQCom);
}

bool TDAZoNFeDANFEClass::ManterColunaDesconto(double Value) const {
  switch (ImprimeDescAcrescItem) {
    case idaiSempre: return true;
    case idaiNunca: return false;
    case idaiComValor: return Value > 0;
  }
  // Reached by a value outside the cases above; the column then stays hidden.
  return false;
}

// The counterpart of ManterValAprox for totals handed in by the caller: taxes of 30 on 200 give
// 15. Here the custom percentage does apply and is returned as set, whatever the amounts. A base
// of zero or less gives 0.
double TDAZoNFeDANFEClass::ManterVTribPerc(double dVTotTrib, double dVProd, double dVNF) const {
  switch (FTributosPercentual) {
    case ptValorProdutos: return dVProd > 0 ? dVTotTrib * 100 / dVProd : 0;
    case ptValorNF: return dVNF > 0 ? dVTotTrib * 100 / dVNF : 0;
    case ptPersonalizado: return FTributosPercentualPersonalizado;
  }
  return 0;
}

std::string TDAZoNFeDANFEClass::ManterProtocolo(const TNFe& aNFE) const {
  // The protocol is added for these two contingency types, and just when the note's status is 100,
  // authorised.
  if ((aNFE.Ide.tpEmis == teContingencia || aNFE.Ide.tpEmis == teFSDA) && aNFE.procNFe.cStat == 100)
    return "PROTOCOLO DE AUTORIZAÇÃO DE USO: " + aNFE.procNFe.nProt + " " + FormatarDataHoraBR(aNFE.procNFe.dhRecbto) +
           ";";
  return "";
}

std::string TDAZoNFeDANFEClass::ManterSuframa(const TNFe& aNFE) const {
  return aNFE.Dest.ISUF.empty() ? "" : "INSCRIÇÃO SUFRAMA: " + aNFE.Dest.ISUF + ";";
}

// The label passed for each entry already holds the opening parenthesis, so it appears once and
// the closing one is added after the loop: "Pagamento(s): (A R$10,00, B R$5,00)" for two payments.
std::string TDAZoNFeDANFEClass::ManterPagamentos(const TNFe& aNFE) const {
  if (ExibeCampoDePagamento != eipAdicionais || aNFE.pag.Count() == 0) return "";
  std::string texto;
  for (int i = 0; i < aNFE.pag.Count(); ++i) {
    const TpagCollectionItem& p = *aNFE.pag.Items(i);
    AdicionarNaLista(texto, "Pagamento(s): (",
                     FormaPagamentoParaDescricao(p.tPag, p.xPag) + " R$" + FormatarFloatBR(p.vPag.ToDouble()));
  }
  return texto + ")" + SeparadorDetalhamentos();
}

// Lists the documents the note refers to, grouped under short labels. The tests in the loop are
// independent, so one reference adds an entry for each kind of document it has filled in.
std::string TDAZoNFeDANFEClass::ManterDocreferenciados(const TNFe& aNFE) const {
  const TNFrefCollection& refs = aNFE.Ide.NFref;
  if (!ExibeDadosDocReferenciados || refs.Count() == 0) return "";
  std::string texto;
  for (int i = 0; i < refs.Count(); ++i) {
    const TNFrefCollectionItem& r = *refs.Items(i);
    if (!r.refNFe.empty()) {
      // Characters 21 and 22 of an access key are the document's model, after the state, year and
      // month, and the issuer's CNPJ (2 + 4 + 14 characters). The length test keeps substr from
      // throwing on a short key, which is then labelled as an NF-e.
      const std::string modelo = r.refNFe.size() >= 22 ? r.refNFe.substr(20, 2) : "";
      const std::string rotulo = modelo == "65" ? "NFCe Ref.:" : modelo == "59" ? "CFe-SAT Ref.:" : "NFe Ref.:";
      AdicionarNaLista(texto, rotulo, Concat("(", FormatarChaveAcesso(r.refNFe), ")"));
    }
    if (!r.refCTe.empty()) AdicionarNaLista(texto, "CTe Ref.:", "(" + FormatarChaveAcesso(r.refCTe) + ")");
    if (r.RefECF.modelo != ECFModRefVazio)
      AdicionarNaLista(texto, "ECF Ref.:",
                       "(modelo: " + ECFModRefParaStr(r.RefECF.modelo) + " ECF: " + r.RefECF.nECF +
                           " COO: " + r.RefECF.nCOO + ")");
    if (!r.RefNF.CNPJ.empty())
      AdicionarNaLista(texto, "NF Ref.:",
                       "(série: " + std::to_string(r.RefNF.serie) + " número: " + std::to_string(r.RefNF.nNF) +
                           " emit: " + FormatarCNPJouCPF(r.RefNF.CNPJ) + " modelo: " +
                           std::to_string(r.RefNF.modelo) + ")");
    if (r.RefNFP.nNF > 0)
      AdicionarNaLista(texto, "NFP Ref.:",
                       "(série: " + std::to_string(r.RefNFP.serie) + " número: " + std::to_string(r.RefNFP.nNF) +
                           " modelo: " + r.RefNFP.modelo + " emit: " + FormatarCNPJouCPF(r.RefNFP.CNPJCPF) +
                           " IE: " + r.RefNFP.IE + " UF: " + CUFParaUF(r.RefNFP.cUF) + ")");
  }
  // References with none of the fields filled in add nothing, so no stray separator is left
  // behind.
  if (!texto.empty()) texto += SeparadorDetalhamentos();
  return texto;
}

// Normal emission needs no notice. DPEC states when and why the contingency began; every other
// type gets the general sentence.
std::string TDAZoNFeDANFEClass::ManterContingencia(const TNFe& aNFE) const {
  const TfscTipoEmissao tipo = aNFE.Ide.tpEmis;
  if (tipo == teNormal) return "";
  if (tipo == teDPEC) {
    // A date of 0 means not given; a blank takes its place so that no meaningless date is printed.
    const std::string inicio = aNFE.Ide.dhCont == 0 ? " " : DataHoraSistema(aNFE.Ide.dhCont);
    const std::string motivo = aNFE.Ide.xJust.empty() ? " " : aNFE.Ide.xJust;
    return "DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO BRASIL;"
           "DATA/HORA INÍCIO: " + inicio + ";MOTIVO CONTINGÊNCIA: " + motivo + ";";
  }
  return "DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS;";
}

// The order of the calls is the order on paper. Pieces end in ";" or in the detail separator, and
// the replacement at the end also breaks lines at any ";" inside the note's own texts. It has to
// come after the joining to reach all of them.
std::string TDAZoNFeDANFEClass::ManterInformacoesDadosAdicionais(const TNFe& aNFE) const {
  const std::string texto = ManterProtocolo(aNFE) + ManterSuframa(aNFE) + ManterPagamentos(aNFE) +
                            ManterDocreferenciados(aNFE) + ManterInfAdFisco(aNFE) + ManterObsFisco(aNFE) +
                            ManterProcreferenciado(aNFE) + ManterInfContr(aNFE) + ManterInfCompl(aNFE) +
                            ManterContingencia(aNFE);
  return SubstituirTexto(texto, ";", "\r\n");
}

// Type and card brand are described by default; the authorisation number appears once
// icaAutorizacao is added.
TDAZoNFeDANFCEClass::TDAZoNFeDANFCEClass() : DescricaoPagamentos{icaTipo, icaBandeira} {}

// Turning one line layout on turns the other off, so both are never on together. Turning one off
// leaves the other as it is, so both may be off.
void TDAZoNFeDANFCEClass::SetImprimeEmUmaLinha(bool AValue) {
  FImprimeEmUmaLinha = AValue;
  if (AValue) FImprimeEmDuasLinhas = false;
}

void TDAZoNFeDANFCEClass::SetImprimeEmDuasLinhas(bool AValue) {
  FImprimeEmDuasLinhas = AValue;
  if (AValue) FImprimeEmUmaLinha = false;
}

// Builds the description from the parts chosen in DescricaoPagamentos, always as type, brand,
// authorisation. With all three, a card authorised as 123456 ends in "- Aut: 123456".
std::string TDAZoNFeDANFCEClass::ManterDescricaoPagamentos(const TpagCollectionItem& aPagto) const {
  std::string bandeira;
  std::string autorizacao;
  // Brand and authorisation are filled for credit and debit cards that were paid through an
  // integrated terminal or carry an authorisation code. Other payments leave both empty, and a
  // selected brand then adds just its blank.
  if ((aPagto.tPag == fpCartaoCredito || aPagto.tPag == fpCartaoDebito) &&
      (aPagto.tpIntegra == tiPagIntegrado || !aPagto.cAut.empty())) {
    bandeira = BandeiraCartaoParaDescricao(aPagto.tBand);
    autorizacao = "- Aut: " + aPagto.cAut;
  }
  std::string texto;
  if (DescricaoPagamentos.count(icaTipo)) texto += FormaPagamentoParaDescricao(aPagto.tPag, aPagto.xPag) + " ";
  if (DescricaoPagamentos.count(icaBandeira)) texto += bandeira + " ";
  if (DescricaoPagamentos.count(icaAutorizacao)) texto += autorizacao;
  return texto;
}

}  // namespace nfe
