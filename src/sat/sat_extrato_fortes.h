#pragma once
// TDAZoSATExtratoFortes: the CF-e extract on the banded report engine, to a printer queue (with optional
// preview and printer dialog) or to a PDF or HTML file. Its layout TDAZoSATExtratoFortesFr is built for one
// print and freed after it: rlVenda holds the full and the summary extract, rlCancelamento the
// cancellation; the bands' before-print handlers fill them from the printer's documents and settings.
#include <memory>
#include <string>
#include <vector>

#include "platform/report/report.h"
#include "sat/sat_extrato.h"

class TDAZoSATExtratoFortes;

class TDAZoSATExtratoFortesFr {
 public:
  // FormCreate: the two reports with their bands, the logo and the printer's width and margins.
  explicit TDAZoSATExtratoFortesFr(TDAZoSATExtratoFortes& AOwner);
  TDAZoSATExtratoFortesFr(const TDAZoSATExtratoFortesFr&) = delete;
  TDAZoSATExtratoFortesFr& operator=(const TDAZoSATExtratoFortesFr&) = delete;

  TDAZoSATExtratoFortes& DAZoSATExtrato() const { return FOwner; }
  // The summary extract: no item lines, legend or asterisk line.
  bool Resumido = false;
  report::TReport rlVenda;
  report::TReport rlCancelamento;

  // The issuer's address in two lines, and "CNPJ:" with the IE and IM when they are given.
  std::string MontarEndereco() const;
  std::string MontarCNPJIEIM() const;
  // How many "*" fit in the width in the font.
  static int ContarColunas(const report::TFont& AFonte, int ALargura);

 private:
  struct TCliche;
  struct TSerieHora;
  struct TChave;
  struct TQRCode;

  void CriarVenda();
  void CriarCancelamento();
  void rlVendaBeforePrint();
  void rlCancelamentoBeforePrint();
  void LinhaItem(report::TMemo& mLinhaItem) const;
  // The homologation banner band.
  void CriarTeste(report::TBand& banda, const std::string& sufixo);
  // The sale's buyer as printed beside its QR code, and that QR code's content.
  std::string ConsumidorLateral() const;
  std::string ConteudoQRCodeVenda() const;
  // Sistema and Site, one a line.
  std::string SwHouseSite() const;

  TDAZoSATExtratoFortes& FOwner;
  bool FLogoVisivel = false;
  int FLargura = 0;
  int FIndiceItem = 0;
  int FIndicePagto = 0;
  int FIndiceObs = 0;
  std::vector<std::string> FObsFisco;
  std::vector<std::unique_ptr<TCliche>> FCliches;
  std::vector<std::unique_ptr<TSerieHora>> FSeries;
  std::vector<std::unique_ptr<TChave>> FChaves;
  std::vector<std::unique_ptr<TQRCode>> FQRCodes;
};

class TDAZoSATExtratoFortes : public TDAZoSATExtratoReportClass {
 public:
  std::string ClassName() const override { return "TDAZoSATExtratoFortes"; }

  void ImprimirExtrato(cfe::TCFe* ACFe = nullptr) override;
  void ImprimirExtratoResumido(cfe::TCFe* ACFe = nullptr) override;
  void ImprimirExtratoCancelamento(cfe::TCFe* ACFe = nullptr, cfecanc::TCFeCanc* ACFeCanc = nullptr) override;

 private:
  // Builds the layout, sets up the chosen report and prints, previews or exports it; ArquivoPDF names the
  // file written and keeps its value when the preparation fails.
  void ImprimirRelatorio();
};
