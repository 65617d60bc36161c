#pragma once
// TDAZoDFeDANFeReport: the base of every printer of the NF-e family. It links both ways to the NF-e component
// (whose notes, events and voiding it prints when no document is given), declares the print entry points
// (each fails as not implemented until a printer overrides it) and holds the text formatters that every
// DANFE and DANFC-e layout shares.
#include <iosfwd>
#include <string>

#include "dfe/fsc_conversao_icms.h"
#include "nfe/model/nfe_document.h"
#include "nfe/sefaz/idazo_danfe.h"
#include "platform/rtl/currency.h"
#include "printing/dfe_report.h"

namespace nfe {

enum TfscTributos : int { trbNenhum, trbNormal, trbSeparadamente };
enum TinfAdcProd : int { infNenhum, infDescricao, infSeparadamente };

class TDAZoDFeDANFeReport : public TDAZoDFeReport, public IDAZoDANFe {
 public:
  TDAZoDFeDANFeReport();
  // Clears the NF-e component's link to this printer.
  ~TDAZoDFeDANFeReport() override;
  std::string ClassName() const override { return "TDAZoDFeDANFeReport"; }

  // IDAZoDANFe
  TDAZoComponent& Componente() override { return *this; }
  TfscTipoImpressao TipoDANFE() const override { return FTipoDANFE; }
  std::string ArquivoPDF() const override { return FArquivoPDF; }
  TDAZoNFe* DAZoNFe() const override { return FDAZoNFe; }
  // Both ways; nothing when already linked.
  void SetDAZoNFe(TDAZoNFe* AValue) override;
  // Any component: one that is not a TDAZoNFe raises EDAZoNFeException and keeps the old link.
  void SetDAZoNFe(TDAZoComponent* AValue);

  virtual void SetTipoDANFE(TfscTipoImpressao AValue);

  // Without ANFe: every note of the linked component. Here all fail as not implemented, but the cancelled
  // print, which sets Cancelada around ImprimirDANFE and always clears it.
  void ImprimirDANFE(const TNFe* ANFe) override;
  void ImprimirDANFECancelado(const TNFe* ANFe) override;
  void ImprimirDANFEResumido(const TNFe* ANFe) override;
  void ImprimirDANFEPDF(const TNFe* ANFe) override;
  void ImprimirDANFEPDF(std::ostream& AStream, const TNFe* ANFe) override;
  void ImprimirDANFEResumidoPDF(const TNFe* ANFe) override;
  void ImprimirDANFEResumidoPDF(std::ostream& AStream, const TNFe* ANFe) override;
  void ImprimirEVENTO(const TNFe* ANFe) override;
  void ImprimirEVENTOPDF(const TNFe* ANFe) override;
  virtual void ImprimirEVENTOPDF(std::ostream& AStream, const TNFe* ANFe);
  void ImprimirINUTILIZACAO(const TNFe* ANFe) override;
  void ImprimirINUTILIZACAOPDF(const TNFe* ANFe) override;
  virtual void ImprimirINUTILIZACAOPDF(std::ostream& AStream, const TNFe* ANFe);

  bool ImprimeTotalLiquido = true;
  // Replaces the note's protocol text when not empty.
  std::string Protocolo;
  bool Cancelada = false;
  bool ImprimeCodigoEan = false;
  bool ImprimeInfContr = true;
  Currency vTribFed;
  Currency vTribEst;
  Currency vTribMun;
  TfscTributos ImprimeTributos = trbNormal;
  bool QuebraLinhaEmDetalhamentos = true;
  bool ExibeTotalTributosItem = false;
  TinfAdcProd ExibeInforAdicProduto = infDescricao;
  bool ImprimeNomeFantasia = false;

  // The per-document folder of the NF-e component's file settings (first note's emitter, date and model).
  std::string AplicarSeparadorPathPDF(const std::string& APath) const override;

  // CR LF, or " - " without QuebraLinhaEmDetalhamentos.
  virtual std::string SeparadorDetalhamentos() const;
  virtual std::string ManterCodigo(const std::string& scEAN, const std::string& scProd) const;
  virtual std::string ManterNomeImpresso(const std::string& sXNome, const std::string& sXFant) const;
  virtual std::string ManterUnidades(const std::string& sUCom, const std::string& sUTrib) const;
  virtual std::string ManterQuantidades(double dQCom, double dQTrib = 0) const;
  virtual std::string ManterValoresUnitarios(double dVCom, double dVTrib = 0) const;
  virtual std::string ManterInfAdFisco(const TNFe& ANFe) const;
  virtual std::string TrataDocumento(const std::string& sCNPJCPF) const;
  virtual std::string ManterinfAdProd(const TNFe& aNFE, int inItem) const;
  virtual std::string ManterInfCompl(const TNFe& ANFe) const;
  virtual std::string ManterInfContr(const TNFe& ANFe) const;
  virtual std::string ManterObsFisco(const TNFe& ANFe) const;
  virtual std::string ManterProcreferenciado(const TNFe& ANFe) const;
  virtual std::string ManterVprod(double dVProd, double dvDesc) const;
  virtual std::string ManterCst(TfscCRT ACRT, TfscCSOSNIcms ACSOSN, TfscCSTIcms ACST) const;
  virtual std::string ManterdvTotTrib(double ADVTotTrib) const;
  // The item's description followed by its additional information; empty for an index out of range.
  std::string ManterXProd(const TNFe& aNFE, int inItem) const;

 protected:
  // EDAZoNFeException: AOperacao + " não implementado em: " + the class name.
  [[noreturn]] void NaoImplementado(const std::string& AOperacao) const;
  void Notification(TDAZoComponent* AComponent, TOperation Operation) override;

 private:
  TDAZoNFe* FDAZoNFe = nullptr;
  TfscTipoImpressao FTipoDANFE = tiRetrato;
};

}  // namespace nfe
