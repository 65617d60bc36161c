/*
 * Puts the component's typeface on controls already placed in a report's bands, and joins an
 * address into one line. The font pass walks the bands, goes down into panels by recursion, and
 * edits the font of each label or memo in place; other controls are left as they are.
 */
#include "printing/danfe/danfe_rl_controles.h"

namespace nfe::danferl {

namespace {

void AjustarFonte(report::TFont& AFonteControle, int ATag, const TFonte& AFonte, bool ATagNegrito) {
  AFonteControle.Name = AFonte.NomeFamilia();
  // The step is relative to the current size, so run the pass once per report: a second one turns
  // 9 into 8.
  if (AFonte.Nome == nfCourierNew) AFonteControle.Size -= 1;
  if (ATagNegrito && ATag == kTagValor) AFonteControle.Bold = AFonte.Negrito;
}

void AplicarFonteControles(const report::TControlOwner& ADono, const TFonte& AFonte, bool ATagNegrito) {
  for (const auto& controle : ADono.Controls()) {
    if (auto* rotulo = dynamic_cast<report::TLabel*>(controle.get()))
      AjustarFonte(rotulo->Font, rotulo->Tag, AFonte, ATagNegrito);
    else if (auto* memo = dynamic_cast<report::TMemo*>(controle.get()))
      AjustarFonte(memo->Font, memo->Tag, AFonte, ATagNegrito);
    else if (auto* painel = dynamic_cast<report::TPanel*>(controle.get()))
      AplicarFonteControles(*painel, AFonte, ATagNegrito);
  }
}

}  // namespace

void AplicarFonteDANFe(report::TReport& AReport, const TFonte& AFonte, bool ATagNegrito) {
  for (report::TBand* banda : AReport.Bands()) AplicarFonteControles(*banda, AFonte, ATagNegrito);
}

std::string EnderecoCaixa(const TEndereco& AEndereco) {
  std::string endereco = AEndereco.xLgr + ", " + AEndereco.nro;
  if (!AEndereco.xCpl.empty()) endereco += " " + AEndereco.xCpl;
  return endereco;
}

}  // namespace nfe::danferl
