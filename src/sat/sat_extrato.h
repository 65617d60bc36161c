#pragma once
// TDAZoSATExtratoClass: what the two CF-e extract printers share: the document to print (given, or the SAT
// component's), the two-way link with the SAT component, the print switches, the logo picture, the QR-code
// content and the three entry points. TDAZoSATExtratoReportClass adds the paper and logo settings of the
// banded printer.
#include <string>

#include "platform/report/bitmap.h"
#include "printing/dfe_report.h"
#include "sat/cfe.h"
#include "sat/cfe_canc.h"

class IDonoSAT;

enum TDAZoSATExtratoFiltro { fiNenhum, fiPDF, fiHTML };
enum TDAZoSATExtratoLayOut { lCompleto, lResumido, lCancelamento };

class TDAZoSATExtratoClass : public TDAZoDFeReport {
 public:
  TDAZoSATExtratoClass();
  TDAZoSATExtratoClass(const TDAZoSATExtratoClass&) = delete;
  TDAZoSATExtratoClass& operator=(const TDAZoSATExtratoClass&) = delete;
  std::string ClassName() const override { return "TDAZoSATExtratoClass"; }

  IDonoSAT* DAZoSAT() const { return FDAZoSAT; }
  // Two-way: clears the old component's Extrato and sets the new one's. Exception
  // "DAZoSATExtrato.SAT deve ser do tipo TDAZoSAT" for another kind of component.
  void SetDAZoSAT(TDAZoComponent* AValue);

  bool ImprimeQRCode = true;
  bool ImprimeMsgOlhoNoImposto = true;
  bool ImprimeCPFNaoInformado = true;
  bool ImprimeQRCodeLateral = true;
  bool ImprimeLogoLateral = true;
  // The documents being printed (not owned); nullptr outside a print.
  cfe::TCFe* CFe() const { return FCFe; }
  cfecanc::TCFeCanc* CFeCanc() const { return FCFeCanc; }
  TDAZoSATExtratoFiltro Filtro = fiNenhum;
  std::string MsgAppQRCode;
  // Assigning copies the picture.
  report::TBitmap& PictureLogo() { return FPictureLogo; }
  const report::TBitmap& PictureLogo() const { return FPictureLogo; }
  void SetPictureLogo(const report::TBitmap& AValue) { FPictureLogo = AValue; }
  bool ImprimeDescAcrescItem = true;
  bool ImprimeEmUmaLinha = true;
  bool ImprimeCodigoEan = false;
  TDAZoSATExtratoLayOut LayOut() const { return FLayOut; }

  // Without a document the SAT component's is taken ("Componente DAZoSAT não atribuído" without one). The
  // printers override these and print after the base's selection.
  virtual void ImprimirExtrato(cfe::TCFe* ACFe = nullptr);
  virtual void ImprimirExtratoResumido(cfe::TCFe* ACFe = nullptr);
  virtual void ImprimirExtratoCancelamento(cfe::TCFe* ACFe = nullptr, cfecanc::TCFeCanc* ACFeCanc = nullptr);

  // key|yyyymmddhhnnss|value with two decimals and "."|buyer's document trimmed|signature.
  static std::string CalcularConteudoQRCode(const std::string& ID, TDateTime dEmi_hEmi, double Valor,
                                            const std::string& CPF_CNPJ, const std::string& assinaturaQRCODE);

  // The folder followed by "SAT".
  std::string AplicarSeparadorPathPDF(const std::string& APath) const override;

 protected:
  void Notification(TDAZoComponent* AComponent, TOperation Operation) override;
  void DefinirCFe(cfe::TCFe* ACFe);
  void DefinirCFeCanc(cfecanc::TCFeCanc* ACFeCanc);
  void VerificarDAZoSAT() const;
  void SetLayOut(TDAZoSATExtratoLayOut AValue) { FLayOut = AValue; }

 private:
  IDonoSAT* FDAZoSAT = nullptr;
  // The same component, for its notifications.
  TDAZoComponent* FComponenteSAT = nullptr;
  cfe::TCFe* FCFe = nullptr;
  cfecanc::TCFeCanc* FCFeCanc = nullptr;
  report::TBitmap FPictureLogo;
  TDAZoSATExtratoLayOut FLayOut = lCompleto;
};

// The banded printer's paper and logo box, in report pixels.
class TDAZoSATExtratoReportClass : public TDAZoSATExtratoClass {
 public:
  // Margins 2 mm, bottom 4 mm.
  TDAZoSATExtratoReportClass();
  std::string ClassName() const override { return "TDAZoSATExtratoReportClass"; }

  int LarguraBobina = 302;
  int EspacoFinal = 0;
  int LogoWidth = 77;
  int LogoHeigth = 50;
  bool LogoStretch = false;
  bool LogoAutoSize = true;
  bool LogoCenter = true;
  bool LogoVisible = true;
};
