#pragma once
// The options of the page DANFE (TDAZoNFeDANFEClass) and of the DANFC-e (TDAZoNFeDANFCEClass), and the texts
// that depend on them: an item's details after its description, the note's whole additional information,
// and a payment's description on the receipt.
#include <set>
#include <string>

#include "printing/dfe_danfe_report.h"

namespace nfe {

enum TDetVeiculo : int {
  dv_tpOp, dv_chassi, dv_cCor, dv_xCor, dv_pot, dv_cilin, dv_pesoL, dv_pesoB, dv_nSerie, dv_tpComb, dv_nMotor,
  dv_CMT, dv_dist, dv_anoMod, dv_anoFab, dv_tpPint, dv_tpVeic, dv_espVeic, dv_VIN, dv_condVeic, dv_cMod,
  dv_cCorDENATRAN, dv_lota, dv_tpRest
};
enum TDetMedicamento : int { dm_nLote, dm_qLote, dm_dFab, dm_dVal, dm_vPMC };
enum TDetArmamento : int { da_tpArma, da_nSerie, da_nCano, da_descr };
enum TDetCombustivel : int {
  dc_cProdANP, dc_CODIF, dc_qTemp, dc_UFCons, dc_CIDE, dc_qBCProd, dc_vAliqProd, dc_vCIDE
};
enum TDetRastro : int { dr_nLote, dr_qLote, dr_dFab, dr_dVal, dr_cAgreg };
enum TfscInformacoesDePagamento : int { eipNunca, eipAdicionais, eipQuadro };
enum TDescricaoPagamento : int { icaTipo, icaBandeira, icaAutorizacao };

class TDAZoNFeDANFEClass : public TDAZoDFeDANFeReport {
 public:
  TDAZoNFeDANFEClass();
  std::string ClassName() const override { return "TDAZoNFeDANFEClass"; }

  bool ImprimeDescPorPercentual = false;
  TImprimirUnidQtdeValor ImprimeValor = iuComercial;
  bool ImprimeDetalhamentoEspecifico = true;
  TfscImprimeDescAcrescItem ImprimeDescAcrescItem = idaiSempre;
  TPosRecibo PosCanhoto = prCabecalho;
  TPosReciboLayout PosCanhotoLayout = prlPadrao;
  bool ExibeResumoCanhoto = true;
  std::string TextoResumoCanhoto;
  bool ExibeCampoFatura = true;
  bool ExibeDadosISSQN = false;
  bool ExibeDadosDocReferenciados = true;
  std::set<TDetVeiculo> DetVeiculos;
  std::set<TDetMedicamento> DetMedicamentos;
  std::set<TDetArmamento> DetArmamentos;
  std::set<TDetCombustivel> DetCombustiveis;
  std::set<TDetRastro> DetRastros;
  TfscPercentualTributos TributosPercentual() const { return FTributosPercentual; }
  // Any base but ptPersonalizado resets the custom percentage to 0.
  void SetTributosPercentual(TfscPercentualTributos AValue);
  double TributosPercentualPersonalizado() const { return FTributosPercentualPersonalizado; }
  // Stored only under ptPersonalizado, else 0.
  void SetTributosPercentualPersonalizado(double AValue);
  bool ExpandirDadosAdicionaisAuto = false;
  TfscInformacoesDePagamento ExibeCampoDePagamento = eipNunca;

  // The base text, the approximate taxes and, with ImprimeDetalhamentoEspecifico, the vehicle, medicine,
  // batch, arms and fuel details.
  std::string ManterinfAdProd(const TNFe& aNFE, int inItem) const override;
  virtual std::string ManterVeiculos(const TNFe& aNFE, int inItem) const;
  virtual std::string ManterMedicamentos(const TNFe& aNFE, int inItem) const;
  virtual std::string ManterArma(const TNFe& aNFE, int inItem) const;
  virtual std::string ManterCombustivel(const TNFe& aNFE, int inItem) const;
  virtual std::string ManterRastro(const TNFe& aNFE, int inItem) const;
  // The discount, or its percentage of price × quantity with ImprimeDescPorPercentual (0 when undefined).
  virtual double ManterVDesc(double dvDesc, double dVUnCom, double dQCom) const;
  virtual std::string ManterDocreferenciados(const TNFe& aNFE) const;
  virtual std::string ManterContingencia(const TNFe& aNFE) const;
  virtual double ManterVTribPerc(double dVTotTrib, double dVProd, double dVNF) const;
  virtual std::string ManterValAprox(const TNFe& aNFE, int inItem) const;
  bool ManterColunaDesconto(double Value) const;
  std::string ManterProtocolo(const TNFe& aNFE) const;
  std::string ManterSuframa(const TNFe& aNFE) const;
  std::string ManterPagamentos(const TNFe& aNFE) const;
  // Every part of the additional information, each ";" a line break.
  std::string ManterInformacoesDadosAdicionais(const TNFe& aNFE) const;

 private:
  TfscPercentualTributos FTributosPercentual = ptValorProdutos;
  double FTributosPercentualPersonalizado = 0;
};

class TDAZoNFeDANFCEClass : public TDAZoDFeDANFeReport {
 public:
  TDAZoNFeDANFCEClass();
  std::string ClassName() const override { return "TDAZoNFeDANFCEClass"; }

  int EspacoFinal = 38;
  int LarguraBobina = 302;
  bool ImprimeDescAcrescItem = true;
  bool ImprimeItens = true;
  bool ViaConsumidor = false;
  Currency vTroco;
  bool ImprimeQRCodeLateral = false;
  bool ImprimeLogoLateral = false;
  std::set<TDescricaoPagamento> DescricaoPagamentos;
  // Each clears the other when set.
  bool ImprimeEmUmaLinha() const { return FImprimeEmUmaLinha; }
  void SetImprimeEmUmaLinha(bool AValue);
  bool ImprimeEmDuasLinhas() const { return FImprimeEmDuasLinhas; }
  void SetImprimeEmDuasLinhas(bool AValue);

  // Kind, card flag and authorisation, as DescricaoPagamentos selects.
  virtual std::string ManterDescricaoPagamentos(const TpagCollectionItem& aPagto) const;

 private:
  bool FImprimeEmUmaLinha = false;
  bool FImprimeEmDuasLinhas = false;
};

}  // namespace nfe
