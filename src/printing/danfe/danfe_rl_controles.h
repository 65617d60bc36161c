#pragma once
// Small builders shared by the simplified DANFE, the event print and the voiding print: fonts given in
// pixels, captions and value labels with a tag for the font rules, boxes and rules, and the font rule of the
// event and voiding forms (the component's typeface on every control, Courier New one point smaller).
#include <string>

#include "platform/report/report.h"
#include "printing/danfe/danfe_rl.h"

namespace nfe::danferl {

// Tags of the controls the font rules single out.
constexpr int kTagLegenda = 10;
constexpr int kTagValor = 70;

inline report::TFont FontePixels(const std::string& ANome, int APixels, bool ANegrito = false) {
  report::TFont fonte;
  fonte.Name = ANome;
  fonte.SetPixelHeight(APixels);
  fonte.Bold = ANegrito;
  return fonte;
}

inline report::TLabel& Rotulo(report::TControlOwner& ADono, const std::string& ANome, const std::string& ACaption,
                              int ALeft, int ATop, int AWidth, int AHeight, const report::TFont& AFonte,
                              report::TAlignment AAlinhamento = report::TAlignment::Left, int ATag = 0) {
  report::TLabel& rotulo = ADono.Add<report::TLabel>(ANome, ALeft, ATop, AWidth, AHeight);
  rotulo.Caption = ACaption;
  rotulo.Font = AFonte;
  rotulo.Alignment = AAlinhamento;
  rotulo.Tag = ATag;
  return rotulo;
}

inline report::TShape& Caixa(report::TControlOwner& ADono, const std::string& ANome, int ALeft, int ATop, int AWidth,
                             int AHeight, int APena = 1) {
  report::TShape& caixa = ADono.Add<report::TShape>(ANome, ALeft, ATop, AWidth, AHeight);
  caixa.Shape = report::TShape::Rectangle;
  caixa.PenWidth = APena;
  return caixa;
}

inline report::TShape& Linha(report::TControlOwner& ADono, const std::string& ANome, int ALeft, int ATop, int AWidth,
                             int AHeight, bool AVertical = false) {
  report::TShape& linha = ADono.Add<report::TShape>(ANome, ALeft, ATop, AWidth, AHeight);
  linha.Shape = AVertical ? report::TShape::VerticalLine : report::TShape::HorizontalLine;
  return linha;
}

// The component's typeface on every label and memo of the bands (Courier New one point smaller); with
// ATagNegrito the controls tagged kTagValor follow Fonte.Negrito.
void AplicarFonteDANFe(report::TReport& AReport, const TFonte& AFonte, bool ATagNegrito);

// Street + ", " + number (+ " " + complement), as the event and voiding boxes print it.
std::string EnderecoCaixa(const TEndereco& AEndereco);

}  // namespace nfe::danferl
