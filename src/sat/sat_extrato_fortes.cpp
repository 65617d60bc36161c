/*
 * Lays out the CF-e sale extract and the cancellation extract as two band reports, then previews
 * or prints the chosen one or writes it to a PDF or HTML file. Controls are created when the
 * layout form is constructed; their texts, visibility and positions are settled later, in the
 * BeforePrint callbacks, from the document and settings held by the owner. The helper structs
 * follow a fixed order: Criar makes the controls, Preencher fills them and sets visibility, Dispor
 * stacks them and returns the next free y. Data callbacks store the current record in index
 * fields, which the band callbacks then read.
 */
#include "sat/sat_extrato_fortes.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "devices/posprinter/image.h"
#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/document_format.h"
#include "dfe/fsc_conversao_payments.h"
#include "dfe/text_number.h"
#include "platform/report/measure.h"
#include "platform/rtl/text.h"
#include "printing/dfe_report_fortes.h"

namespace fs = std::filesystem;
using report::TAlignment;
using report::TBandType;

namespace {

// One millimetre is 96 / 25.4 = 3.78 pixels, rounded up to 4.
constexpr int kMargemLado = 4;  // 1 mm at 96 pixels per inch

std::string Dinheiro(Currency valor) { return FormatarFloatBR(valor.ToDouble()); }
// Nine zeros in the mask keep leading zeros, so a short serial number still fills three groups of
// three digits.
std::string Serie(int nserieSAT) { return FormatarFloatBR(nserieSAT, "000,000,000"); }
// In this mask MM is the month and nn the minutes; swapping them would print the month in the
// time.
std::string DataHora(TDateTime valor) { return FormatarDataHoraBR(valor, "DD/MM/YYYY - hh:nn:ss"); }

report::TFont Fonte(int pixels, bool negrito = false, const char* nome = "Arial") {
  report::TFont fonte;
  fonte.Name = nome;
  fonte.SetPixelHeight(pixels);
  fonte.Bold = negrito;
  return fonte;
}

// The memo belongs to the band it is added to, so callers may keep the reference for later
// callbacks. It has no useful bounds until Por places it.
report::TMemo& Texto(report::TControlOwner& dono, const std::string& nome, int pixels, bool negrito = false,
                     TAlignment alinhamento = TAlignment::Left, const char* fonte = "Arial") {
  report::TMemo& memo = dono.Add<report::TMemo>(nome);
  memo.Font = Fonte(pixels, negrito, fonte);
  memo.Alignment = alinhamento;
  memo.AutoSize = true;
  return memo;
}

// The height is the vertical room the rule takes in the layout, not its thickness. The width stays
// 0 until Por stretches it across the paper.
report::TShape& Linha(report::TControlOwner& dono, const std::string& nome, int altura, report::TPenStyle estilo) {
  report::TShape& linha = dono.Add<report::TShape>(nome, 0, 0, 0, altura);
  linha.Shape = report::TShape::HorizontalLine;
  linha.PenStyle = estilo;
  return linha;
}

// Places the control at y across the given width; a memo gets the height of its lines. Returns the bottom.
int Por(report::TControl& c, int y, int esquerda, int largura) {
  // A hidden control takes no room and hands back the y it was given, so callers can chain calls
  // without testing each control. Visibility must therefore be set before the layout runs.
  if (!c.Visible) return y;
  c.Left = esquerda;
  c.Top = y;
  c.Width = largura;
  // The height is measured after the new width is set, because wrapping depends on it. A memo
  // without lines collapses to 0; one with lines gets at least one full line height.
  if (auto* memo = dynamic_cast<report::TMemo*>(&c))
    memo->Height = memo->Lines.empty() ? 0 : std::max(report::MemoTextHeight(*memo), report::LineHeight(memo->Font));
  return y + c.Height;
}

// A "|"-free caption at the left and a value at the right of one row.
int Par(report::TMemo& titulo, report::TMemo& valor, int y, int largura, int larguraValor) {
  // Both cells start at the same y and the taller one sets the bottom, so a caption that wraps
  // pushes the next row down. With a width of 270 and a value column of 44, the caption gets 226
  // pixels and the value starts at 226.
  const int fim = std::max(Por(titulo, y, 0, largura - larguraValor), Por(valor, y, largura - larguraValor, larguraValor));
  return fim;
}

}  // namespace

// ---- shared pieces of the two reports ----

struct TDAZoSATExtratoFortesFr::TCliche {
  // These point to controls owned by the band; they are null until Criar has run.
  report::TImage* imgLogo = nullptr;
  report::TMemo *lNomeFantasia = nullptr, *lRazaoSocial = nullptr, *lEndereco = nullptr, *lEmitCNPJ_IE_IM = nullptr;

  // The suffix keeps the control names of the cancellation report apart from those of the sale
  // report, where it is empty.
  void Criar(report::TControlOwner& b, const std::string& s) {
    imgLogo = &b.Add<report::TImage>("imgLogo" + s);
    lNomeFantasia = &Texto(b, "lNomeFantasia" + s, 16, true, TAlignment::Center);
    lRazaoSocial = &Texto(b, "lRazaoSocial" + s, 9, false, TAlignment::Center);
    lEndereco = &Texto(b, "lEndereco" + s, 9, false, TAlignment::Center);
    lEmitCNPJ_IE_IM = &Texto(b, "lEmitCNPJ_IE_IM" + s, 11, false, TAlignment::Center);
    // The registration numbers stay on one line; Dispor shrinks the font to fit instead of
    // wrapping.
    lEmitCNPJ_IE_IM->WordWrap = false;
  }
  // Needs a loaded CF-e, as it reads the issuer straight from the owner's document.
  void Preencher(const TDAZoSATExtratoFortesFr& fr) {
    const cfe::TEmit& emit = fr.DAZoSATExtrato().CFe()->Emit;
    lNomeFantasia->SetText(emit.xFant);
    lRazaoSocial->SetText(emit.xNome);
    lEndereco->SetText(fr.MontarEndereco());
    lEmitCNPJ_IE_IM->SetText(fr.MontarCNPJIEIM());
  }
  // Returns the height used from y = 0, which callers take as the height of the heading or as the
  // start of what follows it.
  int Dispor(const TDAZoSATExtratoReportClass& cfg, bool logo, int largura) {
    imgLogo->Visible = logo;
    // These defaults serve the case without a logo: text over the whole width less both margins,
    // starting at the top.
    int esquerda = kMargemLado, larguraTexto = largura - 2 * kMargemLado, topoTexto = 0, fundoLogo = 0;
    if (logo) {
      imgLogo->Picture = cfg.PictureLogo();
      imgLogo->AutoSize = cfg.LogoAutoSize;
      imgLogo->Stretch = cfg.LogoStretch;
      imgLogo->Proportional = cfg.LogoStretch;
      imgLogo->Center = cfg.LogoCenter;
      if (cfg.ImprimeLogoLateral) {
        imgLogo->SetBounds(kMargemLado, 0, cfg.LogoWidth, cfg.LogoHeigth);
        // With the logo at the side, the text starts 2 pixels after it. On a width of 280 with a
        // logo of 77, the text starts at 4 + 77 + 2 = 83 and is 280 - 83 - 4 = 193 wide; the lower
        // limit of 1 keeps the width positive beside a very wide logo.
        esquerda = kMargemLado + cfg.LogoWidth + 2;
        larguraTexto = std::max(1, largura - esquerda - kMargemLado);
      } else {
        // Without the side layout the logo is centred and the text begins beneath it.
        imgLogo->SetBounds((largura - cfg.LogoWidth) / 2, 0, cfg.LogoWidth, cfg.LogoHeigth);
        topoTexto = cfg.LogoHeigth;
      }
      fundoLogo = cfg.LogoHeigth;
    }
    int y = topoTexto;
    for (report::TMemo* m : {lNomeFantasia, lRazaoSocial, lEndereco}) y = Por(*m, y, esquerda, larguraTexto);
    // The registration line spans the full width, so it has to start below both the text and a
    // logo that may be taller than the text.
    y = std::max(y, fundoLogo);
    // Placed twice on purpose: the first call gives the memo the width that the font reduction has
    // to fit, the second measures the height again with the font that results.
    Por(*lEmitCNPJ_IE_IM, y, kMargemLado, largura - 2 * kMargemLado);
    TDFeReportFortes::DiminuirFonteSeNecessario(*lEmitCNPJ_IE_IM, 6);
    return Por(*lEmitCNPJ_IE_IM, y, kMargemLado, largura - 2 * kMargemLado);
  }
};

// The serial number row and the centred date and time under it, used when these are not printed
// beside the QR code.
struct TDAZoSATExtratoFortesFr::TSerieHora {
  report::TMemo *lTitSAT = nullptr, *lNumSAT = nullptr, *lDataHora = nullptr;
  void Criar(report::TControlOwner& b, const std::string& s) {
    lTitSAT = &Texto(b, "lTitSAT" + s, 11, false, TAlignment::Right);
    lTitSAT->SetText("SAT N°: ");
    lNumSAT = &Texto(b, "lNumSAT" + s, 11, true);
    lDataHora = &Texto(b, "lDataHora" + s, 11, false, TAlignment::Center);
  }
  // The three memos share one visibility, which is why Dispor can test the title alone. The texts
  // are set even when hidden.
  void Preencher(int serie, TDateTime quando, bool visivel) {
    for (report::TMemo* m : {lTitSAT, lNumSAT, lDataHora}) m->Visible = visivel;
    lNumSAT->SetText(Serie(serie));
    lDataHora->SetText(DataHora(quando));
  }
  int Dispor(int y, int largura) {
    if (!lTitSAT->Visible) return y;
    // The caption is right-aligned and the number left-aligned, so they meet at this x, 16 pixels
    // left of the middle. A width of 280 gives the caption 124 pixels and the number 156.
    const int titulo = std::max(1, largura / 2 - 16);
    const int fim = std::max(Por(*lTitSAT, y, 0, titulo), Por(*lNumSAT, y, titulo, largura - titulo));
    return Por(*lDataHora, fim, 0, largura);
  }
};

// The access key as text, followed by its digits in up to two Code 128 C barcodes stacked one
// above the other.
struct TDAZoSATExtratoFortesFr::TChave {
  report::TMemo* lChave = nullptr;
  report::TBarcode *bc1 = nullptr, *bc2 = nullptr;
  void Criar(report::TControlOwner& b, const std::string& nomeChave, const std::string& nomeBarras1,
             const std::string& nomeBarras2) {
    lChave = &Texto(b, nomeChave, 9, false, TAlignment::Center);
    bc1 = &b.Add<report::TBarcode>(nomeBarras1, 0, 0, 0, 26);
    bc2 = &b.Add<report::TBarcode>(nomeBarras2, 0, 0, 0, 26);
    for (report::TBarcode* bc : {bc1, bc2}) bc->Symbology = report::TBarcode::Code128C;
  }
  // A key of 44 digits is cut into two halves of 22. Both halves have an even count, which code
  // set C needs because it encodes digits in pairs.
  void Preencher(const std::string& ID) {
    lChave->SetText(FormatarChaveAcesso(ID));
    bc1->Text = ID.substr(0, std::min<size_t>(22, ID.size()));
    // The size is tested first because substr throws when the start lies beyond the end. A key of
    // 22 digits or fewer leaves the second barcode empty, and the next line then hides it.
    bc2->Text = ID.size() > 22 ? ID.substr(22, 22) : std::string();
    bc2->Visible = !bc2->Text.empty();
  }
  int Dispor(int y, int largura) {
    y = Por(*lChave, y, 0, largura);
    for (report::TBarcode* bc : {bc1, bc2}) {
      // Skipping here also drops the 2 pixel gap that follows a printed barcode.
      if (!bc->Visible) continue;
      // Code set C: start, a symbol per two digits, check and stop; 11 modules each, 13 for the stop.
      const int modulos = 11 * (2 + static_cast<int>(bc->Text.size() + 1) / 2) + 13;
      const int espaco = largura - 2 * kMargemLado;
      // Integer division gives a whole number of pixels per module, so bars keep their exact
      // proportions. For 22 digits there are 11 * (2 + 11) + 13 = 156 modules; on a width of 280,
      // 272 / 156 gives 1 pixel, a barcode 156 wide centred at x = 62. One pixel is the floor,
      // even on narrow paper.
      bc->ModuleWidth = std::max(1, espaco / modulos);
      const int w = static_cast<int>(bc->ModuleWidth) * modulos;
      y = Por(*bc, y, (largura - w) / 2, w);
      y += 2;
    }
    return y;
  }
};

// The QR code, alone across the paper or in the left half with consumer, serial number, date and
// messages at its right.
struct TDAZoSATExtratoFortesFr::TQRCode {
  report::TImage* img = nullptr;
  // The consumer and message memos stay null when Criar is told to leave them out, so the other
  // methods test for them before use.
  report::TMemo *lTitConsumidor = nullptr, *mConsumidor = nullptr, *lTitNumSAT = nullptr, *lNumSAT = nullptr,
                *lDataHora = nullptr, *mMsgApp = nullptr, *lTitLei = nullptr;
  // Set by Preencher and read by Dispor, which must therefore run after it.
  bool lateral = false;
  void Criar(report::TControlOwner& b, const std::string& nomeImagem, const std::string& s, bool consumidor,
             bool mensagem) {
    img = &b.Add<report::TImage>(nomeImagem);
    img->Stretch = true;
    img->Proportional = true;
    img->Center = true;
    // The title and the text of this group are created together, so testing one pointer is enough
    // for both. The same holds for the message and tax note below.
    if (consumidor) {
      lTitConsumidor = &Texto(b, "lTitConsumidorLateral" + s, 11, true);
      lTitConsumidor->SetText("Consumidor");
      mConsumidor = &Texto(b, "mConsumidorLateral" + s, 9);
    }
    lTitNumSAT = &Texto(b, "lTitNumSATLateral" + s, 9, true, TAlignment::Right);
    lTitNumSAT->SetText("N° Série SAT ");
    lNumSAT = &Texto(b, "lNumSATLateral" + s, 9);
    lDataHora = &Texto(b, "lDataHoraLateral" + s, 9);
    if (mensagem) {
      mMsgApp = &Texto(b, "mMsgAppQRCodeLateral" + s, 7, false, TAlignment::Center);
      lTitLei = &Texto(b, "lTitLei12744Lateral" + s, 7);
    }
  }
  void Preencher(bool visivel, bool aoLado, const std::string& conteudo, const std::string& consumidor, int serie,
                 TDateTime quando, const std::string& mensagem, bool lei) {
    img->Visible = visivel;
    lateral = aoLado;
    // The code is drawn just when it will be shown; a hidden image makes the content argument
    // irrelevant.
    if (visivel) {
      report::TBitmap qr;
      DesenharQRCode(conteudo, qr, qrUTF8ComBOM);
      img->Picture = qr;
    }
    if (mConsumidor) {
      mConsumidor->SetText(consumidor);
      // An empty consumer text hides its title too, so no lone heading is left beside the code.
      lTitConsumidor->Visible = mConsumidor->Visible = aoLado && !consumidor.empty();
    }
    lNumSAT->SetText(Serie(serie));
    lDataHora->SetText(DataHora(quando));
    // The opposite of the visibility the callers give TSerieHora, so serial number and date appear
    // either there or beside the code, not in both places.
    for (report::TMemo* m : {lTitNumSAT, lNumSAT, lDataHora}) m->Visible = aoLado;
    if (mMsgApp) {
      mMsgApp->SetText(mensagem);
      mMsgApp->Visible = aoLado && !mensagem.empty();
      lTitLei->SetText("* Valor Aproximado dos Tributos dos Itens");
      lTitLei->Visible = aoLado && lei;
    }
  }
  int Dispor(int y, int largura) {
    // A fixed height of 135 pixels, about 36 mm at 96 pixels per inch; the image is scaled
    // proportionally inside it.
    const int alturaQR = 135;
    const int larguraImagem = lateral ? largura / 2 : largura;
    int fimTexto = y;
    if (lateral) {
      // On a width of 280 the image gets 140 pixels, and the text starts at 148 with 132 left. The
      // serial row then splits those 132 into 66 for the caption and 66 for the number.
      const int esquerda = larguraImagem + 8;  // 2 mm
      const int w = std::max(1, largura - esquerda);
      if (lTitConsumidor) {
        fimTexto = Por(*lTitConsumidor, fimTexto, esquerda, w);
        fimTexto = Por(*mConsumidor, fimTexto, esquerda, w);
      }
      const int titulo = std::max(1, w / 2);
      fimTexto = std::max(Por(*lTitNumSAT, fimTexto, esquerda, titulo), Por(*lNumSAT, fimTexto, esquerda + titulo, w - titulo));
      fimTexto = Por(*lDataHora, fimTexto, esquerda, w);
      if (mMsgApp) {
        // The 4 pixel gap is part of the y passed in, so it remains even when the message is
        // hidden.
        fimTexto = Por(*mMsgApp, fimTexto + 4, esquerda, w);
        fimTexto = Por(*lTitLei, fimTexto, esquerda, w);
      }
    }
    if (img->Visible) img->SetBounds(0, y, larguraImagem, alturaQR);
    // The block ends at the lower of image and text. With the image hidden and no side text, it
    // returns y and takes no room.
    return std::max(img->Visible ? y + alturaQR : y, fimTexto);
  }
};

// ---- the layout ----

TDAZoSATExtratoFortesFr::TDAZoSATExtratoFortesFr(TDAZoSATExtratoFortes& AOwner) : FOwner(AOwner) {
  // Settings are read through this const view; the one change made to the owner, its logo picture,
  // goes through FOwner.
  const TDAZoSATExtratoFortes& cfg = FOwner;
  // A logo file that does not load leaves the picture already held.
  if (!cfg.LogoVisible) {
    FLogoVisivel = false;
  } else {
    // The file is loaded into a temporary image first, and its picture is handed to the owner on
    // success.
    report::TImage carregada;
    if (TDFeReportFortes::CarregarLogo(carregada, cfg.Logo)) FOwner.SetPictureLogo(carregada.Picture);
    // What counts is whether a picture is held at all, from this file or from before. Without one,
    // the logo takes no room in the heading.
    FLogoVisivel = !cfg.PictureLogo().Empty();
  }
  // Both reports get the same paper width and margins, which lets them share one printable width.
  // They differ in the height of the page.
  for (report::TReport* r : {&rlVenda, &rlCancelamento}) {
    r->Page.SetCustomSize(80, r == &rlVenda ? 400 : 300);
    // Applied after the custom size, so that the roll width from the settings is the one that
    // stands.
    r->Page.SetPaperWidthPixels(cfg.LarguraBobina);
    r->Page.SetMargins(cfg.MargemEsquerda, cfg.MargemSuperior, cfg.MargemDireita, cfg.MargemInferior);
    r->Page.SetUnlimitedHeight(cfg.FormularioContinuo);
  }
  // Has to come after the margins and before the two Criar calls, because those copy the width
  // into their callbacks.
  FLargura = std::max(1, rlVenda.Page.PrintableWidthPixels());
  CriarVenda();
  CriarCancelamento();
}

// Gives two lines: street, number and complement on the first; district, town and postal code on
// the second. With all parts filled it reads like "Rua A, 10 - Sala 2" over "Centro - Cidade -
// CEP".
std::string TDAZoSATExtratoFortesFr::MontarEndereco() const {
  const cfe::TenderEmit& e = FOwner.CFe()->Emit.EnderEmit;
  std::string texto = e.xLgr;
  if (!e.nro.empty()) texto += ", " + e.nro;
  if (!e.xCpl.empty()) texto += " - " + e.xCpl;
  texto += "\n";
  std::string segunda;
  if (!e.xBairro.empty()) segunda = e.xBairro;
  if (!e.xMun.empty()) segunda += " - " + e.xMun;
  // A postal code of 0 means that none was given.
  if (e.CEP != 0) segunda += " - " + FormatarCEPInteiro(e.CEP);
  return texto + segunda;
}

// State and municipal registrations are left out together with their labels when empty.
std::string TDAZoSATExtratoFortesFr::MontarCNPJIEIM() const {
  const cfe::TEmit& emit = FOwner.CFe()->Emit;
  std::string texto = "CNPJ:" + emit.CNPJ;
  if (!emit.IE.empty()) texto += " IE:" + emit.IE;
  if (!emit.IM.empty()) texto += " IM:" + emit.IM;
  return texto;
}

// Counts how many asterisks fit in strictly less than the width: with 6 pixels each and a width of
// 216, 36 would fill it exactly, so the result is 35. In a proportional font this is an estimate,
// since other characters differ in width.
int TDAZoSATExtratoFortesFr::ContarColunas(const report::TFont& AFonte, int ALargura) {
  int n = 0;
  while (report::TextWidth(AFonte, std::string(static_cast<size_t>(n + 1), '*')) < ALargura) ++n;
  return n;
}

// Builds the text of the item at FIndiceItem. The memo must already have its final font and width,
// as both decide the number of columns.
void TDAZoSATExtratoFortesFr::LinhaItem(report::TMemo& mLinhaItem) const {
  const TDAZoSATExtratoFortes& cfg = FOwner;
  const cfe::TDetCollectionItem& item = *cfg.CFe()->Det[FIndiceItem];
  const cfe::TProd& p = item.Prod;
  const int colunas = ContarColunas(mLinhaItem.Font, mLinhaItem.Width);
  // The barcode number replaces the product code when it is filled and the setting asks for it;
  // otherwise the product code prints.
  const std::string codigo = !Trim(p.cEAN).empty() && cfg.ImprimeCodigoEan ? Trim(p.cEAN) : Trim(p.cProd);
  // Fuel is priced with three decimals regardless of the configured unit price mask.
  const std::string unitario =
      FormatarFloatBR(p.vUnCom, p.EhCombustivel ? ",0.000" : cfg.CasasDecimais().MaskvUnCom);
  const std::string tributos =
      item.Imposto.vItem12741 > Currency() ? " (" + Dinheiro(item.Imposto.vItem12741) + ") " : std::string();
  const std::string quantidade = cfg.FormatarQuantidade(p.qCom.ToDouble(), false);
  // In one-line mode the description takes the columns left over and is padded to them. With 60
  // columns and a line of 40 characters, placeholder included, it gets 20.
  if (cfg.ImprimeEmUmaLinha) {
    const std::string texto = codigo + " [DesProd] " + quantidade + " " + Trim(p.uCom) + " X " + unitario + tributos;
    const int largura = colunas - TamanhoTexto(texto);
    mLinhaItem.SetText(SubstituirTexto(texto, "[DesProd]", PreencherDireita(Trim(p.xProd), largura, U' ')));
    return;
  }
  std::string primeira = codigo + " " + Trim(p.xProd);
  // A semicolon in the additional information stands for a line break, so this first part may run
  // over several lines.
  if (!Trim(item.infAdProd).empty()) primeira += "-" + SubstituirTexto(item.infAdProd, ";", "\n");
  // The bars mark the places where the quantity, price and tax fields may be spread apart to fill
  // the line.
  const std::string segunda = JustificarNoSeparador(
      quantidade + "|" + p.uCom + " X " + unitario + "|" + tributos + "|" + "|", colunas, U'|', U' ', true);
  mLinhaItem.SetText(primeira + "\n" + segunda);
}

// Adds the test notice to a band of either report; the suffix keeps the names apart.
void TDAZoSATExtratoFortesFr::CriarTeste(report::TBand& banda, const std::string& s) {
  const int W = FLargura;
  std::vector<report::TMemo*> linhas;
  linhas.push_back(&Texto(banda, "lTeste" + s, 11, true, TAlignment::Center));
  linhas.back()->SetText("= T E S T E =");
  for (int i = 1; i <= 3; ++i) {
    linhas.push_back(&Texto(banda, "lFiller" + std::to_string(i) + s, 11, false, TAlignment::Center));
    linhas.back()->SetText(std::string(45, '>'));
    linhas.back()->WordWrap = false;
  }
  // The vector of pointers is copied into the callback because the local one ends with this
  // method; the memos themselves live on in the band.
  banda.BeforePrint = [this, W, linhas](report::TBand& b, bool& imprimir) {
    // The notice prints for documents of the test environment and is skipped for the rest.
    imprimir = FOwner.CFe()->ide.tpAmb == taHomologacao;
    int y = Por(*linhas[0], 0, 0, W) + 9;
    for (size_t i = 1; i < linhas.size(); ++i) y = Por(*linhas[i], y, 0, W);
    b.Height = y + 9;
  };
}

// Document and name give "document - name"; one alone gives just that one. With neither, the
// result is the unidentified-consumer text if ImprimeCPFNaoInformado is set, otherwise an empty
// string, which hides the consumer group beside the QR code.
std::string TDAZoSATExtratoFortesFr::ConsumidorLateral() const {
  const cfe::TDest& dest = FOwner.CFe()->Dest;
  const std::string documento = Trim(dest.CNPJCPF);
  std::string nome = Trim(dest.xNome);
  if (nome.empty() && FOwner.ImprimeCPFNaoInformado && documento.empty()) nome = "CONSUMIDOR NÃO IDENTIFICADO";
  if (documento.empty()) return nome;
  return FormatarCNPJouCPF(documento) + (nome.empty() ? "" : " - " + nome);
}

std::string TDAZoSATExtratoFortesFr::ConteudoQRCodeVenda() const {
  const cfe::TCFe& c = *FOwner.CFe();
  return TDAZoSATExtratoClass::CalcularConteudoQRCode(c.infCFe.ID, c.ide.DataHora(), c.Total.vCFe.ToDouble(),
                                                      c.Dest.CNPJCPF, c.ide.assinaturaQRCODE);
}

// The line break goes in just when both parts are present, so a site alone does not start with a
// blank line.
std::string TDAZoSATExtratoFortesFr::SwHouseSite() const {
  std::string texto = FOwner.Sistema;
  if (!FOwner.Site.empty()) texto += (texto.empty() ? "" : "\n") + FOwner.Site;
  return texto;
}

// Callbacks that capture by reference bind to the controls and helper objects behind the local
// references, which outlive this method. W is a true local and must be captured by value, or it
// would dangle when the report prints.
void TDAZoSATExtratoFortesFr::CriarVenda() {
  using report::TPenStyle;
  const int W = FLargura;
  report::TReport& r = rlVenda;
  r.Name = "rlVenda";
  r.BeforePrint = [this](report::TReport&, bool&) { rlVendaBeforePrint(); };

  // Heading.
  report::TSubDetail& cab = r.AddSubDetail("rlbsCabecalho");
  report::TBand& cliche = cab.AddBand("rlbDadosCliche", TBandType::Header, 0);
  // The helpers are held through unique_ptr, so a later addition to the vector does not move them
  // and the captured references stay valid. This one gets index 0, which rlVendaBeforePrint relies
  // on.
  auto& c = *FCliches.emplace_back(std::make_unique<TCliche>());
  c.Criar(cliche, "");
  cliche.BeforePrint = [this, &c](report::TBand& b, bool&) { b.Height = c.Dispor(FOwner, FLogoVisivel, FLargura); };

  report::TBand& numero = cab.AddBand("rlbNumExtrato", TBandType::Header, 0);
  report::TMemo& lNumeroExtrato = Texto(numero, "lNumeroExtrato", 9, true, TAlignment::Center);
  lNumeroExtrato.WordWrap = false;
  numero.BeforePrint = [&lNumeroExtrato, W](report::TBand& b, bool&) {
    // The first placement supplies the width for the font reduction, the second takes the height
    // afterwards. Seven pixels stay free above and below.
    Por(lNumeroExtrato, 7, 0, W);
    TDFeReportFortes::DiminuirFonteSeNecessario(lNumeroExtrato, 6);
    b.Height = Por(lNumeroExtrato, 7, 0, W) + 7;
  };

  CriarTeste(cab.AddBand("rlbTeste", TBandType::Header, 0), "");

  report::TBand& consumidor = cab.AddBand("rlbConsumidor", TBandType::Header, 0);
  report::TShape& tracoC1 = Linha(consumidor, "lTracoConsumidor1", 12, TPenStyle::Dot);
  report::TMemo& lCPF_CNPJ = Texto(consumidor, "lCPF_CNPJ", 11, false, TAlignment::Center);
  report::TMemo& lRazaoSocialNome = Texto(consumidor, "lRazaoSocialNome", 11, false, TAlignment::Center);
  report::TShape& tracoC2 = Linha(consumidor, "lTracoConsumidor2", 12, TPenStyle::Dot);
  consumidor.BeforePrint = [&, W](report::TBand& b, bool& imprimir) {
    const TDAZoSATExtratoFortes& cfg = FOwner;
    const cfe::TDest& dest = cfg.CFe()->Dest;
    const std::string documento = Trim(dest.CNPJCPF);
    // With the side layout the consumer prints beside the QR code instead, so this band is
    // dropped. Otherwise it needs a document number, or the setting that prints the unidentified
    // text.
    imprimir = !cfg.ImprimeQRCodeLateral && (!documento.empty() || cfg.ImprimeCPFNaoInformado);
    lCPF_CNPJ.SetText(SubstituirTexto("CPF/CNPJ Consumidor: <CPF_CNPJ>", "<CPF_CNPJ>",
                                      documento.empty() ? "CONSUMIDOR NÃO IDENTIFICADO"
                                                        : FormatarCNPJouCPF(dest.CNPJCPF)));
    // Set before the placement below, so that a missing name leaves no empty row between the two
    // rules.
    lRazaoSocialNome.Visible = !Trim(dest.xNome).empty();
    lRazaoSocialNome.SetText(SubstituirTexto("Razão Social/Nome: <xNome>", "<xNome>", dest.xNome));
    int y = Por(tracoC1, 0, 0, W);
    y = Por(lCPF_CNPJ, y, 0, W);
    y = Por(lRazaoSocialNome, y, 0, W);
    b.Height = Por(tracoC2, y, 0, W);
  };

  report::TBand& legenda = cab.AddBand("rlbLegenda", TBandType::Header, 0);
  report::TMemo& lCabItem = Texto(legenda, "lCabItem", 9, false, TAlignment::Center);
  lCabItem.SetText("#|COD|DESC|QTD|UN| VL UN R$|(VLTR R$)*| VL ITEM R$");
  report::TShape& tracoL = Linha(legenda, "lTracoLegenda", 8, TPenStyle::Dot);
  legenda.BeforePrint = [&, W](report::TBand& b, bool& imprimir) {
    imprimir = !Resumido;
    // The bars in the legend are points where it can be spread, measured in the memo's own font,
    // over the paper width.
    lCabItem.SetText(TDFeReportFortes::EspacejarTextoGrafico("#|COD|DESC|QTD|UN| VL UN R$|(VLTR R$)*| VL ITEM R$", W,
                                                             lCabItem.Font));
    b.Height = Por(tracoL, Por(lCabItem, 0, 0, W), 0, W);
  };

  // Items.
  report::TSubDetail& itens = r.AddSubDetail("rlsbDetItem");
  // Records are counted from 1 and the collection from 0, hence n - 1. At the end of the data the
  // index lies one past the last item, so the summary bands must not use it.
  itens.OnDataRecord = [this](int n, bool& eof) {
    eof = n > FOwner.CFe()->Det.Count();
    FIndiceItem = n - 1;
  };
  report::TBand& detItem = itens.AddBand("rlbDetItem", TBandType::Detail, 0);
  report::TMemo& lSequencia = Texto(detItem, "lSequencia", 9);
  report::TMemo& mLinhaItem = Texto(detItem, "mLinhaItem", 9);
  report::TMemo& lTotalItem = Texto(detItem, "lTotalItem", 9, false, TAlignment::Right);
  detItem.BeforePrint = [&, W](report::TBand& b, bool& imprimir) {
    imprimir = !Resumido;
    if (!imprimir) return;
    const cfe::TDetCollectionItem& item = *FOwner.CFe()->Det[FIndiceItem];
    lSequencia.SetText(Int64ComZeros(item.nItem, 3));
    lTotalItem.SetText(Dinheiro(item.Prod.vProd));
    // Set before LinhaItem, which derives its columns from this width. The item text sits between
    // 18 pixels for the sequence and 44 for the total; on 280 that leaves 218.
    mLinhaItem.Width = W - 18 - 44;
    LinhaItem(mLinhaItem);
    const int fim = Por(mLinhaItem, 0, 18, W - 18 - 44);
    Por(lSequencia, 0, 0, 18);
    const int h = report::LineHeight(lTotalItem.Font);
    // The total lines up with the last line of the item text: if the text ends at 33 and a line is
    // 11 high, the total goes at 22.
    Por(lTotalItem, std::max(0, fim - h), W - 44, 44);
    b.Height = std::max(fim, h);
  };
  // One row of the table below: band name, caption, mask with its sign, and the product field to
  // read through a member pointer.
  struct TValorItem {
    const char* banda;
    const char* titulo;
    const char* mascara;
    Currency cfe::TProd::*campo;
  };
  // The rows print under each item in the order of this table. Adding an amount here also calls
  // for a change in the condition of rlbGapDescAcres.
  for (const TValorItem& v : {TValorItem{"rlbDescItem", "desconto sobre item", "-,0.00", &cfe::TProd::vDesc},
                              TValorItem{"rlbAcresItem", "acréscimo sobre item", "+,0.00", &cfe::TProd::vOutro},
                              TValorItem{"rlbRatDescSubTot", "rateio de desconto sobre subtotal", "-,0.00",
                                         &cfe::TProd::vRatDesc},
                              TValorItem{"rlbRatAcresSubTot", "rateio de acréscimo sobre subtotal", "+,0.00",
                                         &cfe::TProd::vRatAcr}}) {
    report::TBand& banda = itens.AddBand(v.banda, TBandType::Detail, 0);
    report::TMemo& titulo = Texto(banda, std::string("lTit") + v.banda, 9);
    titulo.SetText(v.titulo);
    report::TMemo& valor = Texto(banda, std::string("lVal") + v.banda, 9, false, TAlignment::Right);
    // The table row is captured by value because the list it comes from is gone once the loop
    // ends; the two memos are captured by reference, as the band keeps them.
    banda.BeforePrint = [this, &titulo, &valor, v, W](report::TBand& b, bool& imprimir) {
      const Currency quanto = FOwner.CFe()->Det[FIndiceItem]->Prod.*v.campo;
      imprimir = FOwner.ImprimeDescAcrescItem && !Resumido && quanto > Currency();
      valor.SetText(FormatarFloatBR(quanto.ToDouble(), v.mascara));
      b.Height = Par(titulo, valor, 0, W, 44);
    };
  }
  report::TBand& deducao = itens.AddBand("rlbDeducISSQN", TBandType::Detail, 0);
  report::TMemo& lTitDeduc = Texto(deducao, "lTitDeducISSQN", 9);
  lTitDeduc.SetText("Dedução para ISSQN");
  report::TMemo& lDeducISSQN = Texto(deducao, "lDeducISSQN", 9, false, TAlignment::Right);
  report::TMemo& lTitBase = Texto(deducao, "lTitBaseCalcISSQN", 9);
  lTitBase.SetText("Base de cálculo ISSQN");
  report::TMemo& lBaseCalcISSQN = Texto(deducao, "lBaseCalcISSQN", 9, false, TAlignment::Right);
  // The deduction decides for both rows, so the calculation base appears with it and not alone.
  // The inner Par places the deduction first and its bottom becomes the y of the base.
  deducao.BeforePrint = [&, W](report::TBand& b, bool& imprimir) {
    const cfe::TISSQN& issqn = FOwner.CFe()->Det[FIndiceItem]->Imposto.ISSQN;
    imprimir = !Resumido && issqn.vDeducISSQN > Currency();
    lDeducISSQN.SetText(FormatarFloatBR(issqn.vDeducISSQN.ToDouble(), "-,0.00"));
    lBaseCalcISSQN.SetText(Dinheiro(issqn.vBC));
    b.Height = Par(lTitBase, lBaseCalcISSQN, Par(lTitDeduc, lDeducISSQN, 0, W, 64), W, 64);
  };
  report::TBand& gapItem = itens.AddBand("rlbGapDescAcres", TBandType::Detail, 6);
  gapItem.BeforePrint = [this](report::TBand&, bool& imprimir) {
    const TDAZoSATExtratoFortes& cfg = FOwner;
    const cfe::TDetCollectionItem& item = *cfg.CFe()->Det[FIndiceItem];
    const cfe::TProd& p = item.Prod;
    const bool valores = cfg.ImprimeDescAcrescItem && (p.vDesc > Currency() || p.vOutro > Currency() ||
                                                       p.vRatDesc > Currency() || p.vRatAcr > Currency());
    // The gap separates an item that printed extra amounts from the next one, so the last item
    // gets none: of three items, just indexes 0 and 1 qualify. The tests repeat those of the
    // amount bands above and must stay in step with them.
    imprimir = !Resumido && FIndiceItem < cfg.CFe()->Det.Count() - 1 &&
               (valores || item.Imposto.ISSQN.vDeducISSQN > Currency());
  };

  // Totals.
  report::TBand& gapTot = itens.AddBand("rlbGapTotItens", TBandType::Summary, 7);
  gapTot.BeforePrint = [this](report::TBand&, bool& imprimir) { imprimir = !Resumido; };
  // Adds one total row. The rule fills in the value and returns whether the row prints; largura is
  // the width of the value column. Control names come from the band name without its first three
  // letters, so "rlbTotal" gives "lTitTotal" and "lValTotal".
  auto total = [&, W](const std::string& banda, const std::string& titulo, int pixels, bool negrito, int largura,
                      std::function<bool(std::string&)> regra) {
    report::TBand& b = itens.AddBand(banda, TBandType::Summary, 0);
    report::TMemo& t = Texto(b, "lTit" + banda.substr(3), pixels, negrito);
    t.SetText(titulo);
    report::TMemo& v = Texto(b, "lVal" + banda.substr(3), pixels, negrito, TAlignment::Right);
    // The rule is copied into the callback, since the parameter is gone by the time the report
    // prints.
    b.BeforePrint = [&t, &v, regra, W, largura](report::TBand& band, bool& imprimir) {
      std::string valor;
      imprimir = regra(valor);
      v.SetText(valor);
      band.Height = Par(t, v, 0, W, largura);
    };
  };
  // Fetches the totals from the owner at every call, so the rules read the document current at
  // print time.
  auto totais = [this]() -> const cfe::TTotal& { return FOwner.CFe()->Total; };
  total("rlbTotalBruto", "Total Bruto de Itens", 11, false, 51, [totais](std::string& v) {
    const cfe::TTotal& t = totais();
    v = Dinheiro(t.ICMSTot.vProd);
    // The gross total prints when an adjustment sets it apart from the final total: a net amount
    // on the items, or a discount or addition on the subtotal.
    return t.ICMSTot.vOutro - t.ICMSTot.vDesc != Currency() || t.DescAcrEntr.vDescSubtot != Currency() ||
           t.DescAcrEntr.vAcresSubtot != Currency();
  });
  total("rlbSubDescAcresItem", "Total de descontos / acréscimos sobre item", 11, false, 51, [totais](std::string& v) {
    const Currency d = totais().ICMSTot.vOutro - totais().ICMSTot.vDesc;
    // The sign comes from the mask, so the number itself is made positive. Additions of 2.00 and
    // discounts of 5.00 give -3.00, printed as 3.00 behind a minus. When the two cancel out, the
    // row is not printed.
    v = FormatarFloatBR(std::fabs(d.ToDouble()), d >= Currency() ? "+,0.00" : "-,0.00");
    return d != Currency();
  });
  total("rlbDescontos", "Desconto sobre subtotal", 11, false, 51, [totais](std::string& v) {
    v = FormatarFloatBR(totais().DescAcrEntr.vDescSubtot.ToDouble(), "-,0.00");
    return totais().DescAcrEntr.vDescSubtot > Currency();
  });
  total("rlbAcrescimos", "Acréscimo sobre subtotal", 11, false, 51, [totais](std::string& v) {
    v = FormatarFloatBR(totais().DescAcrEntr.vAcresSubtot.ToDouble(), "+,0.00");
    return totais().DescAcrEntr.vAcresSubtot > Currency();
  });
  total("rlbTotal", "TOTAL R$", 13, true, 61, [totais](std::string& v) {
    v = Dinheiro(totais().vCFe);
    return true;
  });

  // Payments.
  report::TSubDetail& pagamentos = r.AddSubDetail("rlsbPagamentos");
  // Same one-based count as for the items. Nothing in this section looks at Resumido, so payments
  // and change appear in the summarised extract too.
  pagamentos.OnDataRecord = [this](int n, bool& eof) {
    eof = n > FOwner.CFe()->Pagto.Count();
    FIndicePagto = n - 1;
  };
  pagamentos.AddBand("rlbGap1", TBandType::Header, 6);
  report::TBand& pagamento = pagamentos.AddBand("rlbPagamento", TBandType::Detail, 0);
  report::TMemo& lMeioPagamento = Texto(pagamento, "lMeioPagamento", 11);
  report::TMemo& lPagamento = Texto(pagamento, "lPagamento", 11, false, TAlignment::Right);
  pagamento.BeforePrint = [&, W](report::TBand& b, bool&) {
    const cfe::TMPCollectionItem& mp = *FOwner.CFe()->Pagto[FIndicePagto];
    lMeioPagamento.SetText(CodigoMPParaDescricao(mp.cMP));
    lPagamento.SetText(Dinheiro(mp.vMP));
    b.Height = Par(lMeioPagamento, lPagamento, 0, W, 51);
  };
  report::TBand& troco = pagamentos.AddBand("rlbTroco", TBandType::Summary, 0);
  report::TMemo& lTitTroco = Texto(troco, "lTitTroco", 13);
  lTitTroco.SetText("Troco R$");
  report::TMemo& lTroco = Texto(troco, "lTroco", 13, false, TAlignment::Right);
  troco.BeforePrint = [&, W](report::TBand& b, bool& imprimir) {
    // The change row appears when there is change to give.
    imprimir = FOwner.CFe()->Pagto.vTroco > Currency();
    lTroco.SetText(Dinheiro(FOwner.CFe()->Pagto.vTroco));
    b.Height = Par(lTitTroco, lTroco, 0, W, 61);
  };

  // Tax authority's observations.
  report::TSubDetail& obs = r.AddSubDetail("rlsbObsFisco");
  // Walks FObsFisco rather than the document's collection, because rlVendaBeforePrint may put a
  // line of its own in front. That method has to run before the first record is asked for.
  obs.OnDataRecord = [this](int n, bool& eof) {
    eof = n > static_cast<int>(FObsFisco.size());
    FIndiceObs = n - 1;
  };
  report::TBand& gapObs = obs.AddBand("rlbGapObsFisco", TBandType::Header, 6);
  gapObs.BeforePrint = [this](report::TBand&, bool& imprimir) { imprimir = !FObsFisco.empty(); };
  report::TBand& bObs = obs.AddBand("rlbObsFisco", TBandType::Detail, 0);
  report::TMemo& mObsFisco = Texto(bObs, "mObsFisco", 9);
  bObs.BeforePrint = [&, W](report::TBand& b, bool&) {
    mObsFisco.SetText(FObsFisco[static_cast<size_t>(FIndiceObs)]);
    b.Height = Por(mObsFisco, 0, 0, W);
  };

  // Delivery.
  report::TBand& entrega = r.AddBand("rlDadosEntrega", TBandType::Summary, 0);
  report::TMemo& mEndEnt = Texto(entrega, "mEndEnt", 9);
  entrega.BeforePrint = [&, W](report::TBand& b, bool& imprimir) {
    const cfe::TEntrega& e = FOwner.CFe()->Entrega;
    // One filled field among these five is enough to print the band. The state is not tested, and
    // it is added just behind a filled town.
    imprimir = !(Trim(e.xLgr).empty() && Trim(e.nro).empty() && Trim(e.xCpl).empty() && Trim(e.xBairro).empty() &&
                 Trim(e.xMun).empty());
    std::string texto = "ENDEREÇO DE ENTREGA: " + e.xLgr;
    if (!e.nro.empty()) texto += ", " + e.nro;
    if (!e.xCpl.empty()) texto += " " + e.xCpl;
    if (!e.xBairro.empty()) texto += " " + e.xBairro;
    if (!e.xMun.empty()) texto += " " + e.xMun + "-" + e.UF;
    mEndEnt.SetText(texto);
    b.Height = Por(mEndEnt, 6, 0, W);
  };

  // Contributor's observations and the approximate taxes.
  report::TBand& contrib = r.AddBand("rlObsContrib", TBandType::Summary, 0);
  report::TMemo& lTitObsContrib = Texto(contrib, "lTitObsContrib", 9);
  lTitObsContrib.SetText("OBSERVAÇÕES DO CONTRIBUINTE");
  report::TMemo& mObsContrib = Texto(contrib, "mObsContrib", 9, true, TAlignment::Left, "Courier New");
  report::TMemo& lTitLei12741 = Texto(contrib, "lTitLei12741", 9);
  lTitLei12741.SetText("Valor aproximado dos Tributos deste Cupom\n(Conforme Lei Fed. 12.741/2012)");
  report::TMemo& lValLei12741 = Texto(contrib, "lValLei12741", 9, true, TAlignment::Right);
  report::TMemo& lTitLei12743 = Texto(contrib, "lTitLei12743", 9);
  lTitLei12743.SetText("* Valor Aproximado dos Tributos dos Itens");
  // Prints when there is contributor text, or when the tax message is enabled and the approximate
  // tax is above zero.
  contrib.BeforePrint = [&, W](report::TBand& b, bool& imprimir) {
    const TDAZoSATExtratoFortes& cfg = FOwner;
    const cfe::TCFe& c = *cfg.CFe();
    const bool lei = c.Total.vCFeLei12741 > Currency();
    imprimir = !c.InfAdic.infCpl.empty() || (cfg.ImprimeMsgOlhoNoImposto && lei);
    // Semicolons become line breaks, as in the items' additional information.
    mObsContrib.SetText(SubstituirTexto(c.InfAdic.infCpl, ";", "\n"));
    lValLei12741.SetText(Dinheiro(c.Total.vCFeLei12741));
    lTitLei12741.Visible = lValLei12741.Visible = lei;
    // The note explains the bracketed tax in the item lines, so the summarised extract omits it
    // here. In the side layout the QR code block carries it.
    lTitLei12743.Visible = !Resumido && !cfg.ImprimeQRCodeLateral;
    int y = Por(lTitObsContrib, 6, 0, W);
    y = Por(mObsContrib, y, 0, W);
    if (lei) y = Par(lTitLei12741, lValLei12741, y, W, 44);
    b.Height = Por(lTitLei12743, y, 0, W);
  };

  // Footer.
  report::TBand& rodape = r.AddBand("rlbRodape", TBandType::Summary, 0);
  auto& serie = *FSeries.emplace_back(std::make_unique<TSerieHora>());
  serie.Criar(rodape, "");
  auto& chave = *FChaves.emplace_back(std::make_unique<TChave>());
  chave.Criar(rodape, "lChaveAcesso", "bcChaveAcesso1", "bcChaveAcesso2");
  auto& qr = *FQRCodes.emplace_back(std::make_unique<TQRCode>());
  qr.Criar(rodape, "imgQRCode", "", true, true);
  report::TShape& traco = Linha(rodape, "lTracoRodape", 10, TPenStyle::Solid);
  report::TMemo& mMsgAppQRCode = Texto(rodape, "mMsgAppQRCode", 9, false, TAlignment::Center);
  report::TMemo& mSwHouseSite = Texto(rodape, "mSwHouseSite", 8, false, TAlignment::Center, "Courier New");
  // Reserves blank paper at the end of the extract; its height is set from EspacoFinal at print
  // time.
  report::TShape& espaco = Linha(rodape, "pEspacoFinal", 0, TPenStyle::Dot);
  // The order on paper follows the chain of y values below, not the order in which the controls
  // were created.
  rodape.BeforePrint = [&, W](report::TBand& b, bool&) {
    const TDAZoSATExtratoFortes& cfg = FOwner;
    const cfe::TCFe& c = *cfg.CFe();
    const bool lateral = cfg.ImprimeQRCodeLateral;
    // Passing !lateral here and lateral to the QR code block moves serial number and date between
    // the two places.
    serie.Preencher(c.ide.nserieSAT, c.ide.DataHora(), !lateral);
    chave.Preencher(c.infCFe.ID);
    // The content is worked out even when the QR code is switched off; Preencher then leaves it
    // unused.
    qr.Preencher(cfg.ImprimeQRCode, lateral, ConteudoQRCodeVenda(), ConsumidorLateral(), c.ide.nserieSAT,
                 c.ide.DataHora(), cfg.MsgAppQRCode, true);
    mMsgAppQRCode.Visible = !lateral;
    mMsgAppQRCode.SetText(cfg.MsgAppQRCode);
    mSwHouseSite.SetText(SwHouseSite());
    int y = serie.Dispor(0, W);
    y = chave.Dispor(y, W) + 9;
    y = qr.Dispor(y, W);
    y = Por(traco, y, 0, W);
    y = Por(mMsgAppQRCode, y, 0, W);
    y = Por(mSwHouseSite, y, 0, W);
    espaco.Height = cfg.EspacoFinal;
    espaco.Visible = cfg.EspacoFinal > 0;
    b.Height = Por(espaco, y, 0, W);
  };
}

// Runs when the sale report starts and prepares what its bands read: the indexes, the tax
// authority's lines, the heading and the extract number.
void TDAZoSATExtratoFortesFr::rlVendaBeforePrint() {
  const TDAZoSATExtratoFortes& cfg = FOwner;
  const cfe::TCFe& c = *cfg.CFe();
  FIndiceItem = FIndicePagto = FIndiceObs = 0;
  // Cleared before it is filled, so that preparing the same report again does not repeat the
  // lines.
  FObsFisco.clear();
  if (c.Emit.cRegTrib == RTSimplesNacional)
    FObsFisco.push_back("ICMS a ser recolhido conforme LC 123/2006 - Simples Nacional");
  for (int i = 0; i < c.obsFisco.Count(); ++i) FObsFisco.push_back(c.obsFisco[i]->xCampo + "-" + c.obsFisco[i]->xTexto);
  // Index 0 is the heading of the sale, because the constructor calls CriarVenda first.
  FCliches[0]->Preencher(*this);
  // Test documents show six zeros in place of their number; otherwise it is padded to six digits,
  // so 123 prints as 000123.
  const std::string numero = c.ide.tpAmb == taHomologacao ? "000000" : Int64ComZeros(c.ide.nCFe, 6);
  // Found by name, so the three names here must match those given in CriarVenda.
  auto& lNumeroExtrato =
      rlVenda.FindSubDetail("rlbsCabecalho")->FindBand("rlbNumExtrato")->Control<report::TMemo>("lNumeroExtrato");
  lNumeroExtrato.SetText("EXTRATO N° " + numero + " do CUPOM FISCAL ELETRÔNICO - SAT");
}

// Builds the second report on the same pattern, with its own set of helpers. It needs both
// documents at print time: the sale being cancelled and the cancellation.
void TDAZoSATExtratoFortesFr::CriarCancelamento() {
  using report::TPenStyle;
  const int W = FLargura;
  report::TReport& r = rlCancelamento;
  r.Name = "rlCancelamento";
  r.BeforePrint = [this](report::TReport&, bool&) { rlCancelamentoBeforePrint(); };

  report::TBand& cab = r.AddBand("rlbCabecalhoCan", TBandType::Header, 0);
  // Second entry in the list; rlCancelamentoBeforePrint fills it through index 1.
  auto& c = *FCliches.emplace_back(std::make_unique<TCliche>());
  c.Criar(cab, "Canc");
  report::TMemo& lNumeroExtratoCanc = Texto(cab, "lNumeroExtratoCanc", 9, true, TAlignment::Center);
  lNumeroExtratoCanc.WordWrap = false;
  report::TMemo& lTitCancelamento = Texto(cab, "lTitCancelamento", 11, true, TAlignment::Center);
  lTitCancelamento.SetText("CANCELAMENTO");
  cab.BeforePrint = [&, W](report::TBand& b, bool&) {
    // The heading returns its own bottom, and the extract number and title are stacked below it in
    // the same band.
    const int y = c.Dispor(FOwner, FLogoVisivel, W) + 7;
    Por(lNumeroExtratoCanc, y, 0, W);
    TDFeReportFortes::DiminuirFonteSeNecessario(lNumeroExtratoCanc, 6);
    b.Height = Por(lTitCancelamento, Por(lNumeroExtratoCanc, y, 0, W) + 7, 0, W);
  };

  CriarTeste(r.AddBand("rlbTesteCan", TBandType::Header, 0), "Can");

  report::TBand& dados = r.AddBand("rlbDadosCupomCancelado", TBandType::Detail, 0);
  report::TMemo& lTitCancelamento1 = Texto(dados, "lTitCancelamento1", 9, true, TAlignment::Center);
  lTitCancelamento1.SetText("DADOS DO CUPOM FISCAL ELETRÔNICO CANCELADO");
  report::TMemo& lCPF_CNPJCanc = Texto(dados, "lCPF_CNPJCanc", 11, false, TAlignment::Center);
  report::TMemo& lTitTotalCan = Texto(dados, "lTitTotalCan", 11, false, TAlignment::Right);
  lTitTotalCan.SetText("TOTAL R$   ");
  report::TMemo& lTotalCan = Texto(dados, "lTotalCan", 11, true);
  // Consumer and total in this band are those of the cancelled sale, not of the cancellation
  // document.
  dados.BeforePrint = [&, W](report::TBand& b, bool&) {
    const TDAZoSATExtratoFortes& cfg = FOwner;
    const cfe::TCFe& venda = *cfg.CFe();
    const std::string documento = Trim(venda.Dest.CNPJCPF);
    lCPF_CNPJCanc.Visible = !cfg.ImprimeQRCodeLateral && (!documento.empty() || cfg.ImprimeCPFNaoInformado);
    lCPF_CNPJCanc.SetText(SubstituirTexto("CPF/CNPJ Consumidor: <CPF_CNPJ>", "<CPF_CNPJ>",
                                          documento.empty() ? "CONSUMIDOR NÃO IDENTIFICADO"
                                                            : FormatarCNPJouCPF(venda.Dest.CNPJCPF)));
    lTotalCan.SetText(Dinheiro(venda.Total.vCFe));
    int y = Por(lTitCancelamento1, 0, 0, W);
    // The 7 pixel gap belongs to the consumer line, so it is added just when that line is shown.
    if (lCPF_CNPJCanc.Visible) y = Por(lCPF_CNPJCanc, y + 7, 0, W);
    // The caption is right-aligned in the left half and the total left-aligned in the right half,
    // so they meet in the middle.
    const int metade = W / 2;
    b.Height = std::max(Por(lTitTotalCan, y, 0, metade), Por(lTotalCan, y, metade, W - metade));
  };

  // Holds two blocks, first serial, key and QR code of the sale, then the same for the
  // cancellation, with a dotted rule and a title between them.
  report::TBand& rodape = r.AddBand("rlbCanRodape", TBandType::Summary, 0);
  auto& serieVenda = *FSeries.emplace_back(std::make_unique<TSerieHora>());
  serieVenda.Criar(rodape, "Canc");
  auto& chaveVenda = *FChaves.emplace_back(std::make_unique<TChave>());
  chaveVenda.Criar(rodape, "lChaveAcessoCan", "bcChaveAcessoCan1", "bcChaveAcessoCan2");
  auto& qrVenda = *FQRCodes.emplace_back(std::make_unique<TQRCode>());
  qrVenda.Criar(rodape, "imgQRCodeCan", "Canc", true, true);
  report::TShape& traco1 = Linha(rodape, "lTracoCanc", 8, TPenStyle::Dot);
  report::TMemo& lTitCancelamento2 = Texto(rodape, "lTitCancelamento2", 8, true, TAlignment::Center);
  lTitCancelamento2.SetText("DADOS DO CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO");
  auto& serieCanc = *FSeries.emplace_back(std::make_unique<TSerieHora>());
  serieCanc.Criar(rodape, "Canc2");
  auto& chaveCanc = *FChaves.emplace_back(std::make_unique<TChave>());
  chaveCanc.Criar(rodape, "lChaveAcessoCanc2", "bcChaveAcessoCanc21", "bcChaveAcessoCanc22");
  auto& qrCanc = *FQRCodes.emplace_back(std::make_unique<TQRCode>());
  // Created without consumer and message memos, which the sale's block above already shows in the
  // side layout.
  qrCanc.Criar(rodape, "imgQRCodeCanc2", "Canc2", false, false);
  report::TShape& traco2 = Linha(rodape, "lTracoRodapeCan", 10, TPenStyle::Solid);
  report::TMemo& mMsgAppQRCodeCanc = Texto(rodape, "mMsgAppQRCodeCanc", 9, false, TAlignment::Center);
  report::TMemo& mSwHouseSiteCanc = Texto(rodape, "mSwHouseSiteCanc", 8, false, TAlignment::Center, "Courier New");
  report::TShape& espaco = Linha(rodape, "pEspacoFinalCan", 0, TPenStyle::Dot);
  rodape.BeforePrint = [&, W](report::TBand& b, bool&) {
    const TDAZoSATExtratoFortes& cfg = FOwner;
    const cfe::TCFe& venda = *cfg.CFe();
    const cfecanc::TCFeCanc& canc = *cfg.CFeCanc();
    const bool lateral = cfg.ImprimeQRCodeLateral;
    serieVenda.Preencher(venda.ide.nserieSAT, venda.ide.DataHora(), !lateral);
    chaveVenda.Preencher(venda.infCFe.ID);
    // The last argument keeps the tax note hidden, as this report prints no item lines for it to
    // explain.
    qrVenda.Preencher(cfg.ImprimeQRCode, lateral, ConteudoQRCodeVenda(), ConsumidorLateral(), venda.ide.nserieSAT,
                      venda.ide.DataHora(), cfg.MsgAppQRCode, false);
    serieCanc.Preencher(canc.ide.nserieSAT, canc.ide.DataHora(), !lateral);
    chaveCanc.Preencher(canc.infCFe.ID);
    // This code is built from the cancellation's own key, date, total, consumer and signature. The
    // empty strings stand for the consumer and message, which have no memos in this block.
    qrCanc.Preencher(cfg.ImprimeQRCode, lateral,
                     TDAZoSATExtratoClass::CalcularConteudoQRCode(canc.infCFe.ID, canc.ide.DataHora(),
                                                                  canc.Total.vCFe.ToDouble(), canc.Dest.CNPJCPF,
                                                                  canc.ide.assinaturaQRCODE),
                     "", canc.ide.nserieSAT, canc.ide.DataHora(), "", false);
    mMsgAppQRCodeCanc.Visible = !lateral;
    mMsgAppQRCodeCanc.SetText(cfg.MsgAppQRCode);
    mSwHouseSiteCanc.SetText(SwHouseSite());
    // In the side layout the serial rows are hidden, so the gaps of 7 around them are dropped as
    // well.
    int y = serieVenda.Dispor(lateral ? 0 : 7, W);
    y = chaveVenda.Dispor(lateral ? y : y + 7, W) + 10;
    y = qrVenda.Dispor(y, W);
    y = Por(traco1, y, 0, W);
    y = Por(lTitCancelamento2, y, 0, W);
    y = serieCanc.Dispor(y, W);
    y = chaveCanc.Dispor(y, W) + 10;
    y = qrCanc.Dispor(y, W);
    y = Por(traco2, y, 0, W);
    y = Por(mMsgAppQRCodeCanc, y, 0, W);
    y = Por(mSwHouseSiteCanc, y, 0, W);
    espaco.Height = cfg.EspacoFinal;
    espaco.Visible = cfg.EspacoFinal > 0;
    b.Height = Por(espaco, y, 0, W);
  };
}

void TDAZoSATExtratoFortesFr::rlCancelamentoBeforePrint() {
  const TDAZoSATExtratoFortes& cfg = FOwner;
  FCliches[1]->Preencher(*this);
  // The environment is read from the sale and the number from the cancellation. The number prints
  // without padding here, so 123 stays 123.
  const std::string numero =
      cfg.CFe()->ide.tpAmb == taHomologacao ? "000000" : std::to_string(cfg.CFeCanc()->ide.nCFe);
  rlCancelamento.FindBand("rlbCabecalhoCan")
      ->Control<report::TMemo>("lNumeroExtratoCanc")
      .SetText("EXTRATO N° " + numero + " do CUPOM FISCAL ELETRÔNICO - SAT");
}

// ---- the printer ----

void TDAZoSATExtratoFortes::ImprimirExtrato(cfe::TCFe* ACFe) {
  // ImprimirRelatorio takes no argument and reads layout and documents from this object, so the
  // base method, which receives the document, has to run first.
  TDAZoSATExtratoReportClass::ImprimirExtrato(ACFe);
  ImprimirRelatorio();
}

void TDAZoSATExtratoFortes::ImprimirExtratoResumido(cfe::TCFe* ACFe) {
  TDAZoSATExtratoReportClass::ImprimirExtratoResumido(ACFe);
  ImprimirRelatorio();
}

void TDAZoSATExtratoFortes::ImprimirExtratoCancelamento(cfe::TCFe* ACFe, cfecanc::TCFeCanc* ACFeCanc) {
  TDAZoSATExtratoReportClass::ImprimirExtratoCancelamento(ACFe, ACFeCanc);
  ImprimirRelatorio();
}

void TDAZoSATExtratoFortes::ImprimirRelatorio() {
  // A new form for each job, so that it picks up the current settings and logo. It must live until
  // the end of this method because it owns the reports and the objects their callbacks refer to.
  auto form = std::make_unique<TDAZoSATExtratoFortesFr>(*this);
  report::TReport* relatorio = nullptr;
  if (LayOut() == lCancelamento) {
    relatorio = &form->rlCancelamento;
    // The title also becomes the file name when none is given, hence underscores in place of the
    // spaces that split the formatted key.
    relatorio->Title = "CFeCan-" + SubstituirTexto(FormatarChaveAcesso(CFeCanc()->infCFe.ID), " ", "_");
  } else {
    relatorio = &form->rlVenda;
    relatorio->Title = "CFe-" + SubstituirTexto(FormatarChaveAcesso(CFe()->infCFe.ID), " ", "_");
    // Can be set after the form is built because the callbacks read it when the bands print.
    form->Resumido = LayOut() == lResumido;
  }
  // A count of zero or less keeps the number of copies the report already has.
  if (NumCopias() > 0 && NumCopias() != relatorio->Printer.Copies) relatorio->Printer.Copies = NumCopias();
  relatorio->ShowPrintDialog = MostraSetup;
  relatorio->ShowProgress = false;
  // The printer matters just for direct output; an empty name leaves the report's own choice in
  // place.
  if (Filtro == fiNenhum && !Impressora.empty()) relatorio->Printer.PrinterName = Impressora;

  // Without a filter the job ends here in a preview or on the printer, and FArquivoPDF is left as
  // it was.
  if (Filtro == fiNenhum) {
    if (MostraPreview)
      relatorio->Preview();
    else
      relatorio->Print();
    return;
  }
  // A failed preparation raises here, before any file or ArquivoPDF changes.
  const report::TPreparedReport paginas = relatorio->Prepare();
  const bool html = Filtro == fiHTML;
  fs::path arquivo(NomeDocumento().empty() ? relatorio->Title : NomeDocumento());
  // A name that carries a folder is used as it stands; a bare name goes under PathPDF().
  if (!arquivo.has_parent_path()) arquivo = fs::path(PathPDF()) / arquivo;
  // Swaps whatever follows the last dot of the name: "nota.pdf" becomes "nota.html" for HTML, and
  // "venda.001" becomes "venda.pdf" for PDF.
  arquivo.replace_extension(html ? ".html" : ".pdf");
  // Creates the missing folders along the path and accepts ones that exist; a failure raises
  // before anything is written.
  fs::create_directories(arquivo.parent_path());
  if (html) {
    report::WriteHtmlFile(paginas, relatorio->Title, arquivo.string());
  } else {
    // A copy, so filling in a missing title does not alter the report's own PdfInfo.
    report::TPdfDocumentInfo info = relatorio->PdfInfo;
    if (info.Title.empty()) info.Title = relatorio->Title;
    report::WritePdfFile(paginas, info, arquivo.string());
  }
  // Stored last, so a writer that raises leaves the previous path in place. It receives the HTML
  // path as well.
  FArquivoPDF = arquivo.string();
}
