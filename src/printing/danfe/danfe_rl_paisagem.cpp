/*
 * Turns the portrait DANFE into a landscape one by handing its base class another geometry and
 * overriding a few steps. The stub is built as a vertical strip beside the bands on page one, and
 * from page two its room is given to the boxes. That widening happens when the next page's header
 * runs, but a band that causes the page break is laid out before that header, so the class adds up
 * the heights printed on page one and widens such a band early. Lists and flags keep a band from
 * being widened twice.
 */
#include "printing/danfe/danfe_rl_paisagem.h"

#include <algorithm>
#include <cmath>

#include "dfe/text_number.h"

namespace nfe {

namespace {

using report::TAlignment;
using report::TBand;
using report::TLabel;

// The stub strip and the cutting strip beside it.
constexpr int kLarguraCanhoto = 57;
constexpr int kLarguraDivisao = 16;
constexpr int kRoomCanhoto = kLarguraCanhoto + kLarguraDivisao;
constexpr int kLarguraBandas = 998;

TfrlDANFeRLRetrato::TGeometria GeometriaPaisagem() {
  TfrlDANFeRLRetrato::TGeometria g;
  g.Largura = kLarguraBandas;
  g.LarguraLogo = 380;
  g.LarguraIdentificacao = 160;
  // Leaves 998 - 380 - 160 - 4 = 454 pixels; the 4 are the two gaps of 2 that PaginasSeguintes
  // counts again in xChave.
  g.LarguraChave = kLarguraBandas - 380 - 160 - 4;
  g.LarguraInfCompl = 640;
  g.AlturaInfCompl = 84;
  g.TituloLateral = 16;
  g.Paisagem = true;
  return g;
}

}  // namespace

std::unique_ptr<TfrlDANFeRL> CriarDANFeRLPaisagem() { return std::make_unique<TfrlDANFeRLPaisagem>(); }

TfrlDANFeRLPaisagem::TfrlDANFeRLPaisagem() : TfrlDANFeRLRetrato(GeometriaPaisagem()) {
  // The base constructor has already added these bands. Their printed heights are summed on page
  // one only, because AbrePaginaSeguinte answers false on later pages.
  for (const char* nome : {"rlbItens", "RLBandInfAd"})
    B(nome).AfterPrint = [this](TBand& banda) {
      if (RLNFe.PageNumber() == 1) FAlturaItensPagina1 += banda.Height;
    };
  B("RLBandInfAd").BeforePrint = [this](TBand& banda, bool&) {
    if (AbrePaginaSeguinte(banda.Height)) AlargarBanda("RLBandInfAd");
  };
  TBand& continuacao = B("rlbContinuacaoInformacoesComplementares");
  // The base handler is copied into the closure before the assignment replaces it. It must run
  // first, since it sets the PageBreaking value tested right after.
  continuacao.BeforePrint = [this, quebra = continuacao.BeforePrint](TBand& banda, bool& imprimir) {
    quebra(banda, imprimir);
    if (banda.PageBreaking == report::TPageBreaking::BeforePrint || AbrePaginaSeguinte(banda.Height))
      AlargarBanda(banda.Name);
  };
}

bool TfrlDANFeRLPaisagem::AbrePaginaSeguinte(int AAltura) const {
  if (RLNFe.PageNumber() != 1) return false;
  const double escala = RLNFe.Scale();
  auto px = [escala](int v) { return static_cast<int>(std::lround(v * escala)); };
  // topo grows down from the top margin with the visible headers and titles, while footers are
  // taken off the bottom. Summary bands are left out, as they follow the items.
  int topo = report::MmToPixels(RLNFe.Page.TopMarginMm());
  int reservado = 0;
  for (report::TBand* banda : RLNFe.Bands()) {
    if (!banda->Visible) continue;
    if (banda->BandType == report::TBandType::Footer)
      reservado += px(banda->Height);
    else if (banda->BandType != report::TBandType::Summary)
      topo += px(banda->Height);
  }
  const int limite = RLNFe.Page.HeightPixels() - report::MmToPixels(RLNFe.Page.BottomMarginMm()) - reservado;
  // With topo at 400, rows of 280 and a limit of 700, a band of 25 ends at 705 and starts page
  // two. Until a first row has been printed the answer is false.
  return FAlturaItensPagina1 > 0 && topo + FAlturaItensPagina1 + px(AAltura) > limite;
}

void TfrlDANFeRLPaisagem::PreencherItem(const TDetCollectionItem& AItem) {
  // The base call must come first: it sets the row's height, which the page test reads.
  TfrlDANFeRLRetrato::PreencherItem(AItem);
  if (AbrePaginaSeguinte(B("rlbItens").Height)) AlargarBanda("rlbItens");
}

void TfrlDANFeRLPaisagem::AlargarBanda(const std::string& ANome) {
  // A second pass would shift and widen the same controls again, and PaginasSeguintes later asks
  // for bands that may already be done here.
  if (std::find(FBandasAlargadas.begin(), FBandasAlargadas.end(), ANome) != FBandasAlargadas.end()) return;
  FBandasAlargadas.push_back(ANome);
  const bool itens = ANome == "rlbCabecalhoItens" || ANome == "rlbItens";
  // The item bands are cut at the NCM column, so the room goes to the part left of it; other bands
  // are cut at their right edge, so the boxes that reach it grow.
  Alargar(B(ANome), itens ? G.X0 + Coluna("NCM")->Left : G.X0 + G.Largura, kRoomCanhoto, G.X0);
}

std::string TfrlDANFeRLPaisagem::TextoNumero() const { return "Nº " + NumeroAgrupado(fpNFe->Ide.nNF); }

std::string TfrlDANFeRLPaisagem::TextoSerie() const { return "SÉRIE " + std::to_string(fpNFe->Ide.serie); }

void TfrlDANFeRLPaisagem::MontarCanhoto() {
  // Preparar calls this before the other Montar steps, and it sets G.X0: 73 with the stub at the
  // left, 0 with it at the right.
  const bool direita = fpDANFe->PosCanhoto == prRodape;
  // The boxes start after the stub, or at the left with the stub at the right edge.
  G.X0 = direita ? 0 : kRoomCanhoto;
  for (const char* nome :
       {"rlbReciboHeader", "rlbReciboHeaderBarra", "rlbDivisaoRecibo", "rlbReciboRodape", "rlbDivisaoReciboRodape"})
    B(nome).Visible = false;
  TBand& emitente = B("rlbEmitente");
  // The panels hang in the emitter band but run the page's whole height between the margins, not
  // the band's.
  const int altura = RLNFe.Page.HeightPixels() - report::MmToPixels(RLNFe.Page.TopMarginMm()) -
                     report::MmToPixels(RLNFe.Page.BottomMarginMm()) - 1;
  // At the right, the cutting strip takes 1003 to 1019 and the stub starts at 1024. At the left,
  // the stub ends at 57, the strip at 73, and the boxes begin there.
  const int xCanhoto = direita ? kLarguraBandas + 26 : 0;
  const int xDivisao = direita ? kLarguraBandas + 5 : kLarguraCanhoto;
  auto& canhoto = emitente.Add<report::TPanel>("pnlCanhoto", xCanhoto, 0, kLarguraCanhoto, altura);
  auto& divisao = emitente.Add<report::TPanel>("pnlDivisao", xDivisao, 0, kLarguraDivisao, altura);
  LinhaV(divisao, "rliDivisao", kLarguraDivisao / 2, 0, altura).PenStyle = report::TPenStyle::Dot;

  Caixa(canhoto, "rliCanhoto", 0, 0, kLarguraCanhoto, altura);
  constexpr int kTopo = 120;
  auto girado = [&](const std::string& nome, const std::string& texto, int left, int top, int width, int height,
                    int tag) -> TLabel& {
    TLabel& l = Rotulo(canhoto, nome, texto, left, top, width, height, tag);
    l.Angle = 90;
    l.Alignment = TAlignment::Center;
    return l;
  };
  girado("rllNFe", "NF-e", 3, 2, 14, kTopo - 4, tagOutro).Font.Bold = true;
  girado("rllNumNF0", "", 20, 2, 16, kTopo - 4, tagOutro).Font.Bold = true;
  girado("rllSERIE0", "", 38, 2, 16, kTopo - 4, tagOutro).Font.Bold = true;
  LinhaH(canhoto, "rliCanhoto3", 0, kTopo, kLarguraCanhoto);
  const bool resumo = fpDANFe->ExibeResumoCanhoto;
  // The inner rules start after the summary's column when it shows.
  const int regra = resumo ? 25 : 15;
  const int baixo = altura - kTopo;
  // PreencherEmitente finds this label by name and puts the issuer's name in place of %s.
  girado("rllRecebemosDe", "RECEBEMOS DE %s OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADO AO LADO", 2,
         kTopo + 2, 11, baixo - 4, tagRecebemos);
  girado("rllResumo", "", 13, kTopo + 2, 11, baixo - 4, tagRecebemos).Visible = resumo;
  LinhaV(canhoto, "rliCanhoto1", regra, kTopo, baixo);
  // Three fifths of the lower part go to the signature: with a height of 720, baixo is 600 and the
  // cut falls at 480, leaving 240 for the date.
  const int corte = kTopo + baixo * 3 / 5;
  LinhaH(canhoto, "rliCanhoto2", regra, corte, kLarguraCanhoto - regra);
  girado("rllIdentificacao", "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR", regra + 3, kTopo + 2, 10, corte - kTopo - 4,
         tagCaption)
      .Alignment = TAlignment::Left;
  girado("rllDataRecebimento", "DATA DE RECEBIMENTO", regra + 3, corte + 2, 10, altura - corte - 4, tagCaption)
      .Alignment = TAlignment::Left;
}

void TfrlDANFeRLPaisagem::DefinirColunas() {
  const bool ean = FExibeEAN;
  const int codigo = std::max(10, fpDANFe->LarguraCodProd);
  const int larguraEAN = ean ? 80 : 0;
  // The right panel's columns; the left one (code, EAN, description) takes the rest of the box.
  const std::pair<const char*, int> direita[] = {
      {"NCM", 44},           {"CST", 28},         {"CFOP", 28},     {"Unidade", 30},  {"Quantidade", 48},
      {"ValorUnitario", 50}, {"ValorTotal", 50},  {"Desconto", 46}, {"BaseICMS", 48}, {"ValorICMS", 44},
      {"BaseICMSST", 48},    {"ValorICMSST", 44}, {"ValorIPI", 40}, {"AliqICMS", 33}, {"AliqIPI", 33}};
  int larguraDireita = 0;
  for (const auto& c : direita) larguraDireita += c.second;
  // The right columns add up to 614, so they begin at 384. With a code column of 60 and the EAN
  // shown, the description starts at 142 and is 242 wide.
  const int inicioDireita = kLarguraBandas - larguraDireita;
  FColunas = {{"Codigo", 0, codigo}};
  if (ean) FColunas.push_back({"EAN", codigo + 2, larguraEAN - 2});
  FColunas.push_back({"Descricao", codigo + 2 + larguraEAN, inicioDireita - codigo - 2 - larguraEAN});
  int x = inicioDireita;
  for (const auto& [nome, largura] : direita) {
    FColunas.push_back({nome, x, largura});
    x += largura;
  }
  if (!FColunaDesconto) {
    // Quantity, unit price and total share the room up to the discount column's end.
    TColuna& q = FColunas[FColunas.size() - 11];
    TColuna& u = FColunas[FColunas.size() - 10];
    TColuna& t = FColunas[FColunas.size() - 9];
    TColuna& d = FColunas[FColunas.size() - 8];
    const int fim = d.Left + d.Width;
    // From 514 to 708 there are 194 pixels: w is (194 - 12) / 3 = 60, so the price starts at 578
    // and the total at 642, taking the remaining 66. The indices count from the end, so the
    // optional EAN column does not disturb them, but a new right-hand column would.
    const int w = (fim - q.Left - 12) / 3;
    u.Left = q.Left + w + 4;
    t.Left = u.Left + w + 4;
    q.Width = w + 4;
    u.Width = w + 4;
    t.Width = fim - t.Left;
    d.Visivel = false;
  }
}

void TfrlDANFeRLPaisagem::Alargar(report::TBand& ABanda, int ACorte, int ALargura, int ADesloca) {
  for (const auto& c : ABanda.Controls()) {
    if (c->Name == "pnlCanhoto" || c->Name == "pnlDivisao") continue;
    const int left = c->Left;
    c->Left -= ADesloca;
    // With a shift of 73 and a widening of 73, a control past the cut stays where it was, and one
    // that reaches the cut grows to the left.
    if (left >= ACorte)
      c->Left += ALargura;
    else if (c->Right() + ADesloca >= ACorte - 3)
      c->Width += ALargura;
  }
}

void TfrlDANFeRLPaisagem::PaginasSeguintes() {
  TfrlDANFeRLRetrato::PaginasSeguintes();
  B("rlbEmitente").Control<report::TPanel>("pnlCanhoto").Visible = false;
  B("rlbEmitente").Control<report::TPanel>("pnlDivisao").Visible = false;
  RLNFe.Watermark.Top = 300;
  // This runs on each following page, and the changes below are relative, so they are made once.
  if (FAlargado) return;
  FAlargado = true;
  // The stub's room goes to the boxes of the pages that follow.
  const int desloca = G.X0;
  const int xChave = G.X0 + G.LarguraLogo + 2 + G.LarguraIdentificacao + 2;
  TBand& emitente = B("rlbEmitente");
  std::vector<report::TControl*> superiores, inferiores;
  // The top row of boxes and the row under it follow different rules, and 119 separates them.
  for (const auto& c : emitente.Controls()) (c->Top < 119 ? superiores : inferiores).push_back(c.get());
  for (report::TControl* c : superiores) {
    if (c->Name == "pnlCanhoto" || c->Name == "pnlDivisao") continue;
    const int left = c->Left;
    c->Left -= desloca;
    if (left < xChave) continue;
    // The key's box takes the full 73 pixels, while its texts and bar code move by 36 to stay near
    // its middle.
    if (c->Kind() == report::TControlKind::Shape)
      c->Width += kRoomCanhoto;
    else
      c->Left += kRoomCanhoto / 2;
  }
  for (report::TControl* c : inferiores) {
    const int left = c->Left;
    c->Left -= desloca;
    if (left >= xChave)
      c->Left += kRoomCanhoto;
    else if (c->Right() + desloca >= xChave - 3)
      c->Width += kRoomCanhoto;
  }
  for (const char* nome : {"rlbCabecalhoItens", "rlbItens", "rlbCanceladaDenegada", "rlbAvisoContingencia",
                           "RLBandInfAd", "rlbContinuacaoInformacoesComplementares"})
    AlargarBanda(nome);
  // With the stub at the left the mark moves 36 - 73 = -37, from the centre of the old boxes to
  // that of the wide ones.
  RLNFe.Watermark.Left += kRoomCanhoto / 2 - desloca;
}

}  // namespace nfe
