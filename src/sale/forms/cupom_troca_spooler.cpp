/*
 * Builds the exchange coupon as a stack of title bands and prints it. The constructor lays out the
 * slip with its fixed texts and leaves the variable fields blank; Preencher then finds those
 * fields by band and control name and writes the sale's values, and Imprimir sends the report out.
 * The names given at construction are the link between the two steps, so Preencher has to run
 * before Imprimir for the slip to carry a sale.
 */
#include "sale/forms/cupom_troca_spooler.h"

#include <string>

namespace {

// At 96 pixels per inch 75 mm comes to 75 / 25.4 * 96 = 283. The 2.5 mm side margins set in the
// constructor leave those 75 mm, so paper, margins and this width change together.
constexpr int kLargura = 283;  // 75 mm between the margins of an 80 mm roll

report::TFont Arial(int pixels, bool negrito = false) {
  report::TFont f;
  f.Name = "Arial";
  f.SetPixelHeight(pixels);
  f.Bold = negrito;
  return f;
}

// The label gets a band of its own, named "b" plus the label's name: "lCaixa" sits in "blCaixa",
// the name Preencher searches for.
report::TLabel& Rotulo(report::TReport& r, const std::string& nome, int altura, const std::string& texto,
                       report::TAlignment alinhamento = report::TAlignment::Left, int pixels = 11,
                       bool negrito = false) {
  report::TBand& b = r.AddBand("b" + nome, report::TBandType::Title, altura);
  auto& l = b.Add<report::TLabel>(nome, 0, 0, kLargura, altura);
  l.Caption = texto;
  l.Alignment = alinhamento;
  l.Font = Arial(pixels, negrito);
  return l;
}

void Espaco(report::TReport& r, const std::string& nome, int altura) {
  r.AddBand(nome, report::TBandType::Title, altura);
}

const std::string kTracos(48, '-');

}  // namespace

TCupomTrocaSpooler::TCupomTrocaSpooler() {
  report::TReport& r = fRelatorio;
  r.Name = "rlCupomTroca";
  r.Title = "Cupom de troca";
  r.ShowPrintDialog = false;
  r.ShowProgress = false;
  r.Page.SetCustomSize(80, 150);
  r.Page.SetUnlimitedHeight(true);
  r.Page.SetMargins(2.5, 2, 2.5, 2);

  report::TBand& empresa = r.AddBand("bEmpresa", report::TBandType::Title, 14);
  // The company text can take several lines: the memo wraps and grows, and the band expands with
  // it from its initial 14 pixels.
  empresa.AutoExpand = true;
  auto& m = empresa.Add<report::TMemo>("mEmpresa", 0, 0, kLargura, 14);
  m.Font = Arial(11);
  m.AutoSize = true;
  m.WordWrap = true;
  Rotulo(r, "RLLabel1", 14, kTracos);
  Rotulo(r, "lTitulo", 20, "CUPOM DE TROCA", report::TAlignment::Center, 16, true);
  Rotulo(r, "RLLabel2", 14, kTracos);
  Rotulo(r, "lInfoVenda", 14, "");
  Espaco(r, "RLPanel2", 7);
  report::TBand& texto = r.AddBand("bTexto", report::TBandType::Title, 42);
  auto& t = texto.Add<report::TMemo>("mTexto", 0, 0, kLargura, 42);
  t.Font = Arial(11);
  t.Lines = {"Para efetuar trocas de mercadorias é necessário", "apresentar este cupom ou o documento original",
             "de venda."};
  Espaco(r, "RLPanel3", 7);
  Rotulo(r, "lDataHora", 14, "");
  Espaco(r, "RLPanel4", 7);
  report::TBand& barras = r.AddBand("bBarras", report::TBandType::Title, 26);
  // Starting at 40 and 80 narrower than the slip, the barcode field is 203 pixels wide with 40
  // left free on both sides. Code 128 set A has no lowercase letters, so the sale's code must not
  // contain them.
  auto& bc = barras.Add<report::TBarcode>("bcVenda", 40, 0, kLargura - 80, 26);
  bc.Symbology = report::TBarcode::Code128A;
  bc.Stretch = false;
  Espaco(r, "RLPanel1", 7);
  Rotulo(r, "RLLabel3", 14, kTracos);
  Rotulo(r, "lCaixa", 14, "");
}

// Band and control names here must match the constructor's. Each field is overwritten, so the same
// object can be filled again for another sale.
void TCupomTrocaSpooler::Preencher(const TDadosCupomTroca& dados) {
  report::TReport& r = fRelatorio;
  r.FindBand("bEmpresa")->Control<report::TMemo>("mEmpresa").SetText(dados.Empresa);
  r.FindBand("blInfoVenda")->Control<report::TLabel>("lInfoVenda").Caption = dados.InfoVenda;
  r.FindBand("blDataHora")->Control<report::TLabel>("lDataHora").Caption = dados.DataHora;
  r.FindBand("bBarras")->Control<report::TBarcode>("bcVenda").Text = dados.CodigoBarras;
  r.FindBand("blCaixa")->Control<report::TLabel>("lCaixa").Caption.clear();
}

void TCupomTrocaSpooler::Imprimir() { fRelatorio.Print(); }
