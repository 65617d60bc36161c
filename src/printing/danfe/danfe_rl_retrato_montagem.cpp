// The portrait DANFE's controls, placed by the settings when the report is prepared.
#include <algorithm>
#include <cmath>

#include "platform/report/measure.h"
#include "printing/danfe/danfe_rl_retrato.h"

namespace nfe {

namespace {

using report::TAlignment;
using report::TBand;
using report::TLabel;
using report::TMemo;
using report::TShape;

// This grey backs the items heading and the note's total cell, while the lighter one below backs
// the notice bands.
constexpr report::TColor kCinzaCabecalho = report::ColorRGB(221, 221, 221);
constexpr report::TColor kCinzaAviso = report::ColorRGB(0xE5, 0xE5, 0xE5);
constexpr int kAlturaCodigoBarras = 35;
// Code 128 C packs two digits into an 11-module symbol and adds a start, a check and a 13-module
// stop symbol. So 44 digits take (1 + 22 + 1) × 11 + 13 = 277 modules, and 36 digits take (1 + 18
// + 1) × 11 + 13 = 233. Both widths must change if the number of digits does.
constexpr int kLarguraBarrasChave = 277;         // Code 128 C of 44 digits, one pixel a module
constexpr int kLarguraBarrasContingencia = 233;  // of 36 digits

// The pen takes the fill's colour too, so the shape shows as a plain grey area with no frame of
// its own.
void Cinza(TShape& AFundo, report::TColor ACor) {
  AFundo.Filled = true;
  AFundo.FillColor = ACor;
  AFundo.PenColor = ACor;
}

}  // namespace

// Scales a design position into the room right of the section title. In portrait inicio is 0 and X
// returns its argument. With X0 = 0, TituloLateral = 20 and Largura = 1060, X(370) is 20 + 370 ×
// 1040 / 740 = 540. X(0) is the box's left edge and X(740) is exactly X0 + Largura. The division
// truncates, so neighbouring cells must pass the same position for their edges to meet.
int TfrlDANFeRLRetrato::X(int APosicao) const {
  const int inicio = G.X0 + G.TituloLateral;
  return inicio + APosicao * (G.X0 + G.Largura - inicio) / 740;
}

// The 12 pixels are the 11 of the title label made by Secao and one of space. The Montar methods
// add this value to their row tops and band heights, which lets the same code serve both
// orientations.
int TfrlDANFeRLRetrato::TopoCaixa() const { return G.TituloLateral > 0 ? 0 : 12; }

report::TLabel& TfrlDANFeRLRetrato::Secao(report::TControlOwner& ADono, const std::string& ANome,
                                          const std::string& ATexto, int AAlturaCaixa) {
  // With the title above the box the height passed in plays no part, and no frame is created.
  if (G.TituloLateral == 0) return Rotulo(ADono, ANome, ATexto, G.X0, 0, G.Largura, 11, tagTitulo);
  // The frame's name is "rli" followed by the whole title name, and AjustarSecao finds it by the
  // same rule. Rename one and the other has to follow.
  Caixa(ADono, "rli" + ANome, G.X0, 0, G.TituloLateral, AAlturaCaixa);
  TLabel& titulo = Rotulo(ADono, ANome, ATexto, G.X0 + 1, 1, G.TituloLateral - 2, AAlturaCaixa - 3, tagTitulo);
  titulo.Angle = 90;
  titulo.Alignment = TAlignment::Center;
  titulo.Font.SetPixelHeight(7);
  return titulo;
}

// Needed when a box changes height after Secao has run, since the rotated title was sized for the
// old one. The frame exists only where TituloLateral is above 0, so each lookup is checked before
// use.
void TfrlDANFeRLRetrato::AjustarSecao(report::TBand& ABanda, const std::string& ANome, int AAlturaCaixa) {
  if (auto* moldura = ABanda.FindControl("rli" + ANome)) moldura->Height = AAlturaCaixa;
  if (auto* titulo = ABanda.FindControl(ANome)) titulo->Height = AAlturaCaixa - 3;
}

// ---- Stub and cutting line ----

void TfrlDANFeRLRetrato::MontarCanhoto() {
  const TDAZoNFeDANFeRL& d = *fpDANFe;
  const bool rodape = d.PosCanhoto == prRodape;
  const bool barra = d.PosCanhotoLayout == prlBarra;
  // Exactly one of the three stub bands is visible. The footer position wins over the form: with
  // prRodape and prlBarra together, the barcode stub is built inside rlbReciboRodape.
  B("rlbReciboHeader").Visible = !rodape && !barra;
  B("rlbReciboHeaderBarra").Visible = !rodape && barra;
  B("rlbDivisaoRecibo").Visible = !rodape;
  B("rlbReciboRodape").Visible = rodape;
  B("rlbDivisaoReciboRodape").Visible = rodape;
  // Only the visible band receives controls. Both builders use the same control names, such as
  // rllNumNF0 and rllSERIE0, so the code that fills them need not know which form was chosen.
  TBand& canhoto = B(rodape ? "rlbReciboRodape" : barra ? "rlbReciboHeaderBarra" : "rlbReciboHeader");
  if (barra)
    MontarCanhotoBarra(canhoto);
  else
    MontarCanhotoPadrao(canhoto);
  MontarDivisao(B(rodape ? "rlbDivisaoReciboRodape" : "rlbDivisaoRecibo"));
}

void TfrlDANFeRLRetrato::MontarDivisao(report::TBand& ABanda) {
  ABanda.Height = 12;
  // The line runs from 0 and not from X0, as the stub's own box does, so the two stay aligned with
  // each other.
  TShape& linha = LinhaH(ABanda, "rliDivisao", 0, 5, G.Largura);
  linha.PenStyle = report::TPenStyle::Dot;
}

// The standard stub has a fixed height of 50 pixels. The left 600 hold the receipt sentence, the
// optional summary and the two cells to fill in by hand; the 140 at the right hold the note's
// number and series over the full height.
void TfrlDANFeRLRetrato::MontarCanhotoPadrao(report::TBand& ABanda) {
  const bool resumo = fpDANFe->ExibeResumoCanhoto;
  ABanda.Height = 50;
  Caixa(ABanda, "rliCanhoto", 0, 0, G.Largura, 50);
  Rotulo(ABanda, "rllRecebemosDe", "RECEBEMOS DE %s OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADO AO LADO",
         3, 2, 594, 9, tagRecebemos);
  // The label is created even when the summary is off and is merely hidden, so its name exists in
  // both cases.
  TLabel& linhaResumo = Rotulo(ABanda, "rllResumo", "", 3, 13, 594, 9, tagRecebemos);
  linhaResumo.Visible = resumo;
  // The rule passes below the last text line. The sentence ends at 11 and the summary at 22,
  // giving 15 or 25. The cells under it take the rest, so they are 35 pixels high without the
  // summary and 25 with it.
  const int linha = resumo ? 25 : 15;
  LinhaH(ABanda, "rliCanhoto1", 0, linha, 600);
  LinhaV(ABanda, "rliCanhoto2", 120, linha, 50 - linha);
  Rotulo(ABanda, "capDataRecebimento", "DATA DE RECEBIMENTO", 3, linha + 3, 115, 9, tagCaption);
  Rotulo(ABanda, "capIdentificacao", "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR", 123, linha + 3, 470, 9, tagCaption);
  LinhaV(ABanda, "rliCanhoto3", 600, 0, 50);
  TLabel& nfe = Rotulo(ABanda, "rllNFe", "NF-e", 600, 3, 140, 14, tagOutro);
  nfe.Alignment = TAlignment::Center;
  nfe.Font.Bold = true;
  // Number and series are stacked under "NF-e", from 19 to 32 and from 33 to 46, inside the
  // 50-pixel box.
  for (auto [nome, topo] : {std::pair{"rllNumNF0", 19}, std::pair{"rllSERIE0", 33}}) {
    TLabel& l = Rotulo(ABanda, nome, "", 600, topo, 140, 13, tagOutro);
    l.Alignment = TAlignment::Center;
    l.Font.Bold = true;
  }
}

// The barcode stub splits at 447: date and signature cells at the left, number, series and access
// key bars at the right. The summary adds 20 pixels to the height and moves both inner rules down.
void TfrlDANFeRLRetrato::MontarCanhotoBarra(report::TBand& ABanda) {
  const bool resumo = fpDANFe->ExibeResumoCanhoto;
  const int altura = resumo ? 85 : 65;
  ABanda.Height = altura;
  Caixa(ABanda, "rliCanhoto", 0, 0, G.Largura, altura);
  Rotulo(ABanda, "rllRecebemosDe", "RECEBEMOS DE %s OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADO AO LADO",
         3, 1, 734, 9, tagRecebemos);
  Rotulo(ABanda, "rllResumo", "", 3, 16, 734, 9, tagRecebemos).Visible = resumo;
  // The barcode starts 3 pixels under this position and is 35 high. Without the summary it ends at
  // 26 + 3 + 35 = 64 of 65 pixels, with it at 74 of 85, so a taller barcode needs a taller stub.
  const int separacao = resumo ? 36 : 26;
  // With the summary the right part starts at 36 / 2 - 5 = 13, under the receipt sentence, which
  // ends at 10.
  const int topoDireita = resumo ? separacao / 2 - 5 : 1;
  LinhaH(ABanda, "rliCanhoto1", 0, separacao, 447);
  LinhaH(ABanda, "rliCanhoto3", 447, topoDireita, G.Largura - 447);
  LinhaV(ABanda, "rliCanhotoDireita", 447, topoDireita, altura - topoDireita);
  Rotulo(ABanda, "rllNFe", "NF-e", 450, topoDireita + 1, 38, 12, tagOutro).Font.Bold = true;
  Rotulo(ABanda, "rllNumNF0", "", 490, topoDireita + 1, 108, 12, tagOutro).Font.Bold = true;
  Rotulo(ABanda, "rllSERIE0", "", 600, topoDireita + 1, 130, 12, tagOutro);
  Rotulo(ABanda, "capDataRecebimento", "DATA DE RECEBIMENTO", 3, separacao + 1, 115, 9, tagCaption);
  LinhaV(ABanda, "rliCanhoto2", 120, separacao, altura - separacao);
  Rotulo(ABanda, "capIdentificacao", "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR", 123, separacao + 1, 320, 9, tagCaption);
  // Slightly narrower modules and centred in the right part, so that a reader finds its quiet zones.
  constexpr double kModulo = 0.9;
  const int largura = static_cast<int>(kLarguraBarrasChave * kModulo);
  // The width is 277 × 0.9, truncated to 249. In a 740-pixel box the right part is 293 wide, which
  // leaves 22 pixels at each side and puts the bars at 469.
  auto& barras = ABanda.Add<report::TBarcode>("rlbCodigoBarrasCanhoto", 447 + (G.Largura - 447 - largura) / 2,
                                              separacao + 3, largura, kAlturaCodigoBarras);
  barras.Symbology = report::TBarcode::Code128C;
  barras.ModuleWidth = kModulo;
}

// ---- Emitter and identification ----

void TfrlDANFeRLRetrato::MontarEmitente() {
  TBand& b = B("rlbEmitente");
  const int xE = G.X0;
  // Three boxes stand side by side with gaps of 2 pixels, and the key's box takes whatever is
  // left. In portrait that is 273 + 2 + 152 + 2, so xK is 429 and wK 311. Widening the emitter or
  // the identification box narrows the key's box and the room around its barcode.
  const int xI = xE + G.LarguraLogo + 2;
  const int xK = xI + G.LarguraIdentificacao + 2;
  const int wK = G.X0 + G.Largura - xK;
  Caixa(b, "rliEmitente", xE, 0, G.LarguraLogo, 117);
  Rotulo(b, "capEmitente", "IDENTIFICAÇAO DO EMITENTE", xE + 3, 1, G.LarguraLogo - 6, 9, tagCaption);
  TMemo& nome = b.Add<TMemo>("rlmEmitente", xE + 8, 18, G.LarguraLogo - 15, 32);
  // Memos are added directly and not through Rotulo, so their tag has to be set by hand. The tag
  // is what selects the font rule.
  nome.Tag = tagNome;
  nome.Alignment = TAlignment::Center;
  nome.Font.Bold = true;
  // The logo ends at xE + 75 and the address starts at xE + 80, both from 48 down. The address is
  // 117 - 15 - 48 + 12 = 66 high and ends at 114, inside the 117-pixel box.
  auto& logo = b.Add<report::TImage>("rliLogo", xE + 8, 48, 67, 63);
  logo.Center = true;
  logo.Proportional = true;
  logo.Stretch = true;
  TMemo& endereco = b.Add<TMemo>("rlmEndereco", xE + 80, 48, G.LarguraLogo - 88, 117 - 15 - 48 + 12);
  endereco.Tag = tagEndereco;
  endereco.Alignment = TAlignment::Center;

  const int wI = G.LarguraIdentificacao;
  Caixa(b, "rliIdentificacao", xI, 0, wI, 117);
  // Centres a line over the whole identification column and sets its pixel height, so a caller
  // gives only the top, the room and the size. The tops follow one another from 3 to 102; making
  // one line taller means moving those below it.
  auto centro = [&](const std::string& n, const std::string& t, int top, int h, int px, bool negrito) -> TLabel& {
    TLabel& l = Rotulo(b, n, t, xI, top, wI, h, tagOutro);
    l.Alignment = TAlignment::Center;
    l.Font.SetPixelHeight(px);
    l.Font.Bold = negrito;
    return l;
  };
  centro("rllDANFE", "DANFE", 3, 20, 18, true);
  centro("rllDocumento1", "DOCUMENTO AUXILIAR DA", 24, 10, 8, false);
  centro("rllDocumento2", "NOTA FISCAL ELETRÔNICA", 34, 10, 8, false);
  Rotulo(b, "rllTextoEntrada", "0 - ENTRADA", xI + 10, 48, 70, 10, tagOutro).Font.SetPixelHeight(8);
  Rotulo(b, "rllTextoSaida", "1 - SAÍDA", xI + 10, 59, 70, 10, tagOutro).Font.SetPixelHeight(8);
  Caixa(b, "rliEntradaSaida", xI + wI - 40, 48, 22, 21);
  // The digit's label covers the same rectangle as its box and is centred both ways, which keeps
  // the digit in the middle whatever its font.
  TLabel& es = Rotulo(b, "rllEntradaSaida", "", xI + wI - 40, 48, 22, 21, tagOutro);
  es.Alignment = TAlignment::Center;
  es.Layout = report::TLayout::Middle;
  es.Font.Bold = true;
  centro("rllNumNF1", "", 74, 14, 13, true);
  centro("rllSERIE1", "", 88, 13, 12, true);
  // The page number and page count come from the report engine and not from the note, so only the
  // prefix is given here.
  auto& pagina = b.Add<report::TSystemInfo>("rlSysInfoPagina", xI, 102, wI, 12);
  pagina.Caption = "fl. ";
  pagina.Info = report::TSystemInfo::PageOfLastPage;
  pagina.Alignment = TAlignment::Center;
  pagina.Font.SetPixelHeight(10);
  pagina.Font.Bold = true;

  Caixa(b, "rliChave", xK, 0, wK, 117);
  // The status text, from 8 to 34, lies within the barcode's area, from 3 to 38. The two cannot be
  // shown together legibly.
  TLabel& status = Rotulo(b, "rllXmotivo", "", xK, 8, wK, 26, tagOutro);
  status.Alignment = TAlignment::Center;
  status.Layout = report::TLayout::Middle;
  status.Font.SetPixelHeight(16);
  status.Font.Bold = true;
  // Centred with (311 - 277) / 2 = 17 free pixels at each side in portrait. Code 128 asks for a
  // quiet zone of 10 modules, so a key box narrower than 297 would be too tight for it at one
  // pixel a module.
  auto& barras = b.Add<report::TBarcode>("rlbCodigoBarras", xK + (wK - kLarguraBarrasChave) / 2, 3, kLarguraBarrasChave,
                                         kAlturaCodigoBarras);
  barras.Symbology = report::TBarcode::Code128C;
  LinhaH(b, "rliChave2", xK, 41, wK);
  Rotulo(b, "capChave", "CHAVE DE ACESSO", xK + 3, 42, wK - 6, 9, tagCaption);
  TLabel& chave = Rotulo(b, "rllChave", "", xK, 51, wK, 14, tagOutro);
  chave.Alignment = TAlignment::Center;
  chave.Font.Size = 9;
  chave.Font.Bold = true;
  LinhaH(b, "rliChave3", xK, 67, wK);
  const std::string portal = DFeReportIdentificacao().PortalNFe;
  const char* textos[] = {"Consulta de autenticidade no portal nacional da NF-e", "",
                          "ou no site da Sefaz Autorizadora"};
  const char* nomes[] = {"rllDadosVariaveis1a", "rllDadosVariaveis1b", "rllDadosVariaveis2"};
  for (int i = 0; i < 3; ++i) {
    // The middle line comes from the identification settings and takes the place of the array's
    // second entry. The three lines start at 72, 85 and 98.
    TLabel& l = Rotulo(b, nomes[i], i == 1 ? portal : textos[i], xK, 72 + 13 * i, wK, 12, tagPortal);
    l.Alignment = TAlignment::Center;
  }
  // The contingency barcode runs from 72 to 107 over the same area as the three portal lines, so
  // whoever shows it has to hide them. Visibility is not decided here.
  auto& fs = b.Add<report::TBarcode>("rlbCodigoBarrasFS", xK + (wK - kLarguraBarrasContingencia) / 2, 72,
                                     kLarguraBarrasContingencia, kAlturaCodigoBarras);
  fs.Symbology = report::TBarcode::Code128C;

  const int y = 119;
  // Two rows of H pixels and one more for the closing line: 61 with H at 30. The first row is
  // split at xK, so the protocol stands right under the access key's box.
  Caixa(b, "rliNatOpe", G.X0, y, G.Largura, 2 * H + 1);
  LinhaH(b, "rliNatOpe1", G.X0, y + H, G.Largura);
  Celula(b, "rllNatOperacao", "NATUREZA DE OPERAÇÃO", G.X0, xK, y, true);
  LinhaV(b, "sepProtocolo", xK, y, H + 1);
  // This cell is built by hand because its caption varies as well: the label has a name of its own
  // and no text yet. The offsets match an ordinary cell, with the caption 1 pixel under the row's
  // top and the value at the bottom.
  Rotulo(b, "rllDadosVariaveis3_Descricao", "", xK + 3, y + 1, wK - 6, 9, tagCaption);
  TLabel& protocolo = Rotulo(b, "rllDadosVariaveis3", "", xK + 3, y + 9, wK - 6, H - 9, tagCampo);
  protocolo.Layout = report::TLayout::Bottom;
  protocolo.Alignment = TAlignment::Center;
  // The division truncates: 740 / 3 is 246, giving edges at 246 and 492. The last cell runs to the
  // box's edge and takes the 2 pixels left over.
  const int terco = G.Largura / 3;
  Celula(b, "rllInscricaoEstadual", "INSCRIÇÃO ESTADUAL", G.X0, G.X0 + terco, y + H, true);
  Celula(b, "rllInscrEstSubst", "INSCRIÇÃO ESTADUAL DO SUBST. TRIB.", G.X0 + terco, G.X0 + 2 * terco, y + H, false);
  Celula(b, "rllCNPJ", "CNPJ / CPF", G.X0 + 2 * terco, G.X0 + G.Largura, y + H, false);
  b.Height = y + 2 * H + 1;
}

// ---- Boxes of the first page ----

void TfrlDANFeRLRetrato::MontarDestinatario() {
  TBand& b = B("rlbDestinatario");
  const int t = TopoCaixa();
  Secao(b, "rllTituloDestinatario", "DESTINATÁRIO / REMETENTE", 3 * H + 1);
  // Three rows share their dividing lines, and the extra pixel closes the frame: 3 × 30 + 1 = 91.
  // In portrait the box starts at 12, and with 2 pixels of space below it the band is 105 high.
  Caixa(b, "rliDestinatario", X(0), t, X(740) - X(0), 3 * H + 1);
  LinhaH(b, "rliDestinatario1", X(0), t + H, X(740) - X(0));
  LinhaH(b, "rliDestinatario2", X(0), t + 2 * H, X(740) - X(0));
  const auto R = TAlignment::Right;
  // The first cell of a row passes true because the box already draws its left side. The edge at
  // 647 is common to the three rows, which makes the right-hand column's separator continuous.
  Celula(b, "rllDestNome", "NOME / RAZÃO SOCIAL", X(0), X(522), t, true);
  Celula(b, "rllDestCNPJ", "CNPJ / CPF", X(522), X(647), t, false);
  Celula(b, "rllEmissao", "DATA DA EMISSÃO", X(647), X(740), t, false, R);
  Celula(b, "rllDestEndereco", "ENDEREÇO", X(0), X(410), t + H, true);
  Celula(b, "rllDestBairro", "BAIRRO / DISTRITO", X(410), X(574), t + H, false);
  Celula(b, "rllDestCEP", "CEP", X(574), X(647), t + H, false);
  Celula(b, "rllSaida", "DATA SAÍDA / ENTRADA", X(647), X(740), t + H, false, R);
  Celula(b, "rllDestCidade", "MUNICÍPIO", X(0), X(316), t + 2 * H, true);
  Celula(b, "rllDestFone", "FONE / FAX", X(316), X(473), t + 2 * H, false);
  Celula(b, "rllDestUF", "UF", X(473), X(522), t + 2 * H, false);
  Celula(b, "rllDestIE", "INSCRIÇÃO ESTADUAL", X(522), X(647), t + 2 * H, false);
  Celula(b, "rllHoraSaida", "HORA DA SAÍDA", X(647), X(740), t + 2 * H, false, R);
  b.Height = t + 3 * H + 1 + 2;
}

// Builds an address box for any band, with control names made from the prefix: a prefix P gives
// rllTituloP, rliP, rliP1 and rllPNome. The filling code has to be given the same prefix and band.
void TfrlDANFeRLRetrato::MontarLocal(const std::string& ABanda, const std::string& ATitulo,
                                     const std::string& APrefixo) {
  TBand& b = B(ABanda);
  const int t = TopoCaixa();
  const std::string p = "rll" + APrefixo;
  Secao(b, "rllTitulo" + APrefixo, ATitulo, 3 * H + 1);
  Caixa(b, "rli" + APrefixo, X(0), t, X(740) - X(0), 3 * H + 1);
  LinhaH(b, "rli" + APrefixo + "1", X(0), t + H, X(740) - X(0));
  LinhaH(b, "rli" + APrefixo + "2", X(0), t + 2 * H, X(740) - X(0));
  Celula(b, p + "Nome", "NOME / RAZÃO SOCIAL", X(0), X(524), t, true);
  Celula(b, p + "CNPJ", "CNPJ / CPF", X(524), X(647), t, false);
  Celula(b, p + "IE", "INSCRIÇÃO ESTADUAL", X(647), X(740), t, false);
  Celula(b, p + "Endereco", "ENDEREÇO", X(0), X(479), t + H, true);
  Celula(b, p + "Bairro", "BAIRRO / DISTRITO", X(479), X(647), t + H, false);
  Celula(b, p + "CEP", "CEP", X(647), X(740), t + H, false);
  Celula(b, p + "Cidade", "MUNICÍPIO", X(0), X(609), t + 2 * H, true);
  Celula(b, p + "UF", "UF", X(609), X(647), t + 2 * H, false);
  Celula(b, p + "Fone", "TELEFONE / FAX", X(647), X(740), t + 2 * H, false);
  b.Height = t + 3 * H + 1 + 2;
}

void TfrlDANFeRLRetrato::MontarFatura() {
  TBand& b = B("rlbFaturaReal");
  const int t = TopoCaixa();
  Secao(b, "rllTituloFaturaReal", "FATURA", H + 1);
  Caixa(b, "rliFaturaReal", X(0), t, X(740) - X(0), H + 1);
  const auto R = TAlignment::Right;
  // The five cells tile the row, each starting where the one before ends, so a moved edge has to
  // be changed in two calls.
  Celula(b, "rllIndPag", "PAGAMENTO", X(0), X(261), t, true);
  Celula(b, "rllFatNumero", "NÚMERO", X(261), X(436), t, false);
  Celula(b, "rllFatOriginal", "VALOR ORIGINAL", X(436), X(538), t, false, R);
  Celula(b, "rllFatDesconto", "VALOR DESCONTO", X(538), X(649), t, false, R);
  Celula(b, "rllFatLiquido", "VALOR LÍQUIDO", X(649), X(740), t, false, R);
  b.Height = t + H + 1 + 2;
}

void TfrlDANFeRLRetrato::MontarDuplicatas() {
  TBand& b = B("rlbFatura");
  const int t = TopoCaixa();
  // All slots are created up front: 15 rows of 4 in portrait, 3 rows of 5 in landscape. The box is
  // built for one row only, 27 pixels, so slots from the second row on lie below it until
  // DimensionarQuadro sizes the box for the entries.
  const int slots = G.Paisagem ? 15 : 60;
  const int porLinha = G.Paisagem ? 5 : 4;
  const int passo = G.Paisagem ? 12 : 13;
  Secao(b, "rllTituloFatura", "DUPLICATAS", 27);
  Caixa(b, "rliFatura", X(0), t, X(740) - X(0), 27);
  // In portrait a column is 740 / 4 = 185 pixels. The number starts at 3, the date at 3 + 55 = 58
  // and the value at 120, ending at 181. The products are taken before the divisions because 7 /
  // 20 alone would be 0 in integers.
  const int coluna = (X(740) - X(0)) / porLinha;
  for (int c = 0; c < porLinha; ++c) {
    const int x = X(0) + c * coluna;
    if (c > 0) LinhaV(b, "sepFatura" + std::to_string(c), x, t, 27);
    // The due date's field holds a whole "31/12/2018"; the number keeps the rest.
    Rotulo(b, "capFatNum" + std::to_string(c), "Nº DUPLICATA", x + 3, t + 1, coluna * 3 / 10, 9, tagCaption);
    Rotulo(b, "capFatData" + std::to_string(c), "VENC.", x + 3 + coluna * 3 / 10, t + 1, coluna * 7 / 20 - 3, 9,
           tagCaption);
    Rotulo(b, "capFatValor" + std::to_string(c), "VALOR", x + coluna * 13 / 20, t + 1, coluna * 7 / 20 - 3, 9,
           tagCaption)
        .Alignment = TAlignment::Right;
  }
  for (int i = 0; i < slots; ++i) {
    const int linha = i / porLinha;
    const int x = X(0) + (i % porLinha) * coluna;
    // The 13 pixels hold the caption line, and each row then adds passo. In portrait the last row,
    // linha 14, starts at t + 13 + 13 × 14 = t + 195.
    const int y = t + 13 + passo * linha;
    // Duplicate fields are numbered from 1, while the separators and captions above count columns
    // from 0.
    const std::string n = std::to_string(i + 1);
    auto campo = [&](const std::string& nome, int left, int width, TAlignment a) {
      TLabel& l = Rotulo(b, nome, "", left, y, width, 11, tagCampo);
      l.Alignment = a;
      l.Font.SetPixelHeight(9);
    };
    campo("rllFatNum" + n, x + 3, coluna * 3 / 10 - 2, TAlignment::Left);
    campo("rllFatData" + n, x + 3 + coluna * 3 / 10, coluna * 7 / 20 - 3, TAlignment::Left);
    campo("rllFatValor" + n, x + coluna * 13 / 20, coluna * 7 / 20 - 3, TAlignment::Right);
  }
  b.Height = t + 27 + 5;
}

void TfrlDANFeRLRetrato::MontarPagamentos() {
  TBand& b = B("rlbPagamentoReal");
  const int t = TopoCaixa();
  // The grid works as in MontarDuplicatas but with two fields an entry and fewer slots: 4 rows of
  // 4 in portrait, 3 rows of 5 in landscape. The description takes three fifths of the column, 111
  // of 185 pixels, and the value the rest.
  const int slots = G.Paisagem ? 15 : 16;
  const int porLinha = G.Paisagem ? 5 : 4;
  const int passo = G.Paisagem ? 12 : 13;
  Secao(b, "rllTituloPagamento", "PAGAMENTO", 27);
  Caixa(b, "rliPagamento", X(0), t, X(740) - X(0), 27);
  const int coluna = (X(740) - X(0)) / porLinha;
  for (int c = 0; c < porLinha; ++c) {
    const int x = X(0) + c * coluna;
    if (c > 0) LinhaV(b, "sepPagamento" + std::to_string(c), x, t, 27);
    Rotulo(b, "capPagDescricao" + std::to_string(c), "DESCRIÇÃO", x + 3, t + 1, coluna * 3 / 5, 9, tagCaption);
    Rotulo(b, "capPagValor" + std::to_string(c), "VALOR", x + coluna * 3 / 5, t + 1, coluna * 2 / 5 - 3, 9, tagCaption)
        .Alignment = TAlignment::Right;
  }
  for (int i = 0; i < slots; ++i) {
    const int x = X(0) + (i % porLinha) * coluna;
    const int y = t + 13 + passo * (i / porLinha);
    // Payment fields are numbered from 0, unlike the duplicates' fields, so a filling loop for one
    // cannot be copied to the other unchanged.
    const std::string n = std::to_string(i);
    TLabel& d = Rotulo(b, "RLPagDescricao" + n, "", x + 3, y, coluna * 3 / 5 - 3, 11, tagCampo);
    d.Font.SetPixelHeight(9);
    TLabel& v = Rotulo(b, "RLPagValor" + n, "", x + coluna * 3 / 5, y, coluna * 2 / 5 - 3, 11, tagCampo);
    v.Alignment = TAlignment::Right;
    v.Font.SetPixelHeight(9);
  }
  b.Height = t + 27 + 5;
}

void TfrlDANFeRLRetrato::MontarImposto() {
  TBand& b = B("rlbImposto");
  const int t = TopoCaixa();
  Secao(b, "rllTituloImposto", "CÁLCULO DO IMPOSTO", 2 * H + 1);
  Caixa(b, "rliImposto", X(0), t, X(740) - X(0), 2 * H + 1);
  LinhaH(b, "rliImposto1", X(0), t + H, X(740) - X(0));
  const auto R = TAlignment::Right;
  // Both rows use the edges 112, 228, 344, 460 and 573, so the separators run straight through the
  // box. Captions are shortened in portrait, where most of these cells are only about 115 pixels
  // wide.
  Celula(b, "rllBaseICMS", "BASE DE CÁLCULO DO ICMS", X(0), X(112), t, true, R);
  Celula(b, "rllValorICMS", "VALOR DO ICMS", X(112), X(228), t, false, R);
  Celula(b, "rllBaseICMSST", G.Paisagem ? "BASE CÁLC. ICMS SUBSTITUIÇÃO" : "BASE CÁLC. ICMS SUBST.", X(228), X(344), t,
         false, R);
  Celula(b, "rllValorICMSST", G.Paisagem ? "VALOR DO ICMS SUBSTITUIÇÃO" : "VALOR DO ICMS SUBST.", X(344), X(460), t,
         false, R);
  Celula(b, "rllTotalTributos", G.Paisagem ? "VALOR APROXIMADO DOS TRIBUTOS" : "VALOR APROX. DOS TRIBUTOS", X(460),
         X(573), t, false, R);
  Celula(b, "rllTotalProdutos", "VALOR TOTAL DOS PRODUTOS", X(573), X(740), t, false, R);
  // The fill lies inside the total's cell so that it leaves the lines around it uncovered. In
  // portrait it starts at 574 and is 165 wide, which spares the separator at 573 and the frame's
  // right line at 739.
  Cinza(Caixa(b, "rliTotalNF", X(573) + 1, t + H + 1, X(740) - X(573) - 2, H - 1), kCinzaCabecalho);
  Celula(b, "rllFrete", "VALOR DO FRETE", X(0), X(112), t + H, true, R);
  Celula(b, "rllSeguro", "VALOR DO SEGURO", X(112), X(228), t + H, false, R);
  Celula(b, "rllDescontos", "DESCONTO", X(228), X(344), t + H, false, R);
  Celula(b, "rllAcessorias", G.Paisagem ? "OUTRAS DESPESAS ACESSÓRIAS" : "OUTRAS DESP. ACESS.", X(344), X(460), t + H,
         false, R);
  Celula(b, "rllValorIPI", "VALOR DO IPI", X(460), X(573), t + H, false, R);
  Celula(b, "rllTotalNF", "VALOR TOTAL DA NOTA", X(573), X(740), t + H, false, R);
  b.Height = t + 2 * H + 1 + 2;
}

void TfrlDANFeRLRetrato::MontarTransporte() {
  TBand& b = B("rlbTransp");
  const int t = TopoCaixa();
  Secao(b, "rllTituloTransp", "TRANSPORTADOR / VOLUMES TRANSPORTADOS", 3 * H + 1);
  Caixa(b, "rliTransp", X(0), t, X(740) - X(0), 3 * H + 1);
  LinhaH(b, "rliTransp1", X(0), t + H, X(740) - X(0));
  LinhaH(b, "rliTransp2", X(0), t + 2 * H, X(740) - X(0));
  const auto R = TAlignment::Right;
  Celula(b, "rllTransNome", "RAZÃO SOCIAL", X(0), X(316), t, true);
  Celula(b, "rllTransModFrete", "FRETE POR CONTA", X(316), X(424), t, false);
  Celula(b, "rllTransCodigoANTT", "CÓDIGO ANTT", X(424), X(501), t, false);
  Celula(b, "rllTransPlaca", "PLACA DO VEÍCULO", X(501), X(581), t, false);
  Celula(b, "rllTransUFPlaca", "UF", X(581), X(615), t, false);
  // The edges 581 and 615 recur in the address row, and 615 again in the volumes row below, so
  // these separators line up.
  Celula(b, "rllTransCNPJ", "CNPJ / CPF", X(615), X(740), t, false);
  Celula(b, "rllTransEndereco", "ENDEREÇO", X(0), X(380), t + H, true);
  Celula(b, "rllTransCidade", "MUNICÍPIO", X(380), X(581), t + H, false);
  Celula(b, "rllTransUF", "UF", X(581), X(615), t + H, false);
  Celula(b, "rllTransIE", "INSCRIÇÃO ESTADUAL", X(615), X(740), t + H, false);
  const int y = t + 2 * H;
  const std::pair<const char*, const char*> vol[] = {
      {"rllTransQTDE", "QUANTIDADE"},     {"rllTransEspecie", "ESPÉCIE"},      {"rllTransMarca", "MARCA"},
      {"rllTransNumeracao", "NUMERAÇÃO"}, {"rllTransPesoBruto", "PESO BRUTO"}, {"rllTransPesoLiquido", "PESO LÍQUIDO"}};
  // Seven edges bound six cells: cell i lies between entries i and i + 1. A new cell needs an
  // entry in both arrays and a new loop limit.
  const int bordas[] = {0, 91, 226, 356, 487, 615, 740};
  for (int i = 0; i < 6; ++i) {
    const int left = X(bordas[i]);
    const int right = X(bordas[i + 1]);
    if (i > 0) LinhaV(b, "sepVol" + std::to_string(i), left, y, H + 1);
    // Skipping three characters drops the "rll" prefix, so rllTransQTDE gets the caption name
    // capTransQTDE. Names in the table must keep a prefix of that length.
    Rotulo(b, std::string("cap") + (vol[i].first + 3), vol[i].second, left + 3, y + 1, right - left - 4, 9, tagCaption);
    TLabel& v = Rotulo(b, vol[i].first, "", left + 3, y + 9, right - left - 6, H - 9, tagCampo);
    // Quantity and the two weights, indexes 0, 4 and 5, are aligned right; the descriptive cells
    // between them are aligned left.
    v.Alignment = i == 0 || i >= 4 ? R : TAlignment::Left;
    v.Layout = report::TLayout::Bottom;
  }
  b.Height = t + 3 * H + 1 + 2;
}

// ---- Notices, items heading, item rows ----

void TfrlDANFeRLRetrato::MontarAvisos() {
  // Both notice bands are built whatever the note's state, and neither their texts nor their
  // visibility is settled here. Each holds a grey area from 1 to 28 in a band of 30 pixels.
  TBand& cd = B("rlbCanceladaDenegada");
  cd.Height = 30;
  Cinza(Caixa(cd, "rliCanceladaDenegada", G.X0, 1, G.Largura, 27), kCinzaAviso);
  TLabel& texto = Rotulo(cd, "rllCanceladaDenegada", "", G.X0, 1, G.Largura, 27, tagOutro);
  texto.Alignment = TAlignment::Center;
  texto.Layout = report::TLayout::Middle;
  texto.Font.SetPixelHeight(20);
  texto.Font.Bold = true;
  TBand& av = B("rlbAvisoContingencia");
  av.Height = 30;
  Cinza(Caixa(av, "rliAvisoContingencia", G.X0, 1, G.Largura, 27), kCinzaAviso);
  TLabel& aviso = Rotulo(av, "rllContingencia", "", G.X0, 3, G.Largura, 12, tagOutro);
  aviso.Alignment = TAlignment::Center;
  aviso.Font.SetPixelHeight(10);
  aviso.Font.Bold = true;
  // The two contingency lines share the grey area: the first runs from 3 to 15 and this one from
  // 15 to 26.
  TLabel& segunda =
      Rotulo(av, "rllContingencia2", "Data / Hora da entrada em contingência: 00/00/0000 00:00:00  Motivo: ", G.X0, 15,
             G.Largura, 11, tagOutro);
  segunda.Alignment = TAlignment::Center;
  segunda.Font.SetPixelHeight(9);
}

void TfrlDANFeRLRetrato::DefinirColunas() {
  // The code column takes the configured width, at least 10, and the description the rest up to
  // 243. A setting of 60 puts the description at 62 with 181 pixels. The setting has to stay below
  // 241 for the description to keep any width.
  const int codigo = std::max(10, fpDANFe->LarguraCodProd);
  // The list is assigned afresh, so a second call does not add the columns twice. Positions are
  // pixels from X0 and are not scaled by X.
  FColunas = {{"Codigo", 0, codigo}, {"Descricao", codigo + 2, 243 - codigo - 2},
              {"NCM", 243, 39},      {"CST", 282, 25},
              {"CFOP", 307, 23},     {"Unidade", 330, 29}};
  if (FColunaDesconto) {
    FColunas.push_back({"Quantidade", 359, 45});
    FColunas.push_back({"ValorUnitario", 404, 51});
    FColunas.push_back({"ValorTotal", 455, 53});
    FColunas.push_back({"Desconto", 508, 46});
  } else {
    // Quantity, unit price and total share the room up to the discount column's right edge (553).
    const int w = static_cast<int>(std::lround((553.0 - 359 - 12) / 3));
    // Here w is 182 / 3 rounded, 61. The unit price then starts at 422 and the total at 422 + 2 +
    // 61 + 2 = 487, with 66 pixels to reach 553. The total takes up the rounding.
    const int unitario = 359 + w + 2;
    const int total = unitario + 2 + w + 2;
    FColunas.push_back({"Quantidade", 359, w + 2});
    FColunas.push_back({"ValorUnitario", unitario, w + 2});
    FColunas.push_back({"ValorTotal", total, 553 - total});
    // The discount column stays in the list but hidden: the drawing loops skip it, and a search by
    // name still finds it.
    FColunas.push_back({"Desconto", 508, 46, false});
  }
  // From here the columns are the same with or without the discount. Each starts where the
  // previous one ends, and the last closes the table at 714 + 26 = 740.
  FColunas.push_back({"BaseICMS", 554, 55});
  FColunas.push_back({"ValorICMS", 609, 41});
  FColunas.push_back({"ValorIPI", 650, 40});
  FColunas.push_back({"AliqICMS", 690, 24});
  FColunas.push_back({"AliqIPI", 714, 26});
}

void TfrlDANFeRLRetrato::MontarItens() {
  // The columns must be set before anything is drawn from them. MontarCabecalhoItens only reads
  // FColunas, so it has to run after this method. The call is virtual, which lets the landscape
  // layout supply its own columns.
  DefinirColunas();

  TBand& linha = B("rlbItens");
  linha.Height = FAlturaItem;
  for (const TColuna& c : FColunas) {
    if (!c.Visivel) continue;
    // A column at position 0 gets no separator, because the table's left side is drawn further
    // down.
    if (c.Left > 0) LinhaV(linha, "sepItem" + c.Nome, G.X0 + c.Left, 0, FAlturaItem);
    // A column named in neither of these two lists is aligned right, as the values are. A new text
    // column has to be added to one of them.
    const bool texto = c.Nome == "Codigo" || c.Nome == "Descricao" || c.Nome == "EAN";
    const bool centro = c.Nome == "NCM" || c.Nome == "CST" || c.Nome == "CFOP" || c.Nome == "Unidade";
    // The value columns: the designed inner widths (61, 61 and 64 without the discount column).
    const int inicio = G.X0 + c.Left + (c.Left > 0 ? 2 : 1);
    // The text starts 2 pixels after the separator and ends at the column's right edge: NCM, at
    // 243 with 39 pixels, gets 245 to 282. The first column gives up only one pixel.
    TLabel& l = Rotulo(linha, "txt" + c.Nome, "", inicio, 0, c.Width - (c.Left > 0 ? 2 : 1), FAlturaItem, tagItem);
    l.Alignment = texto ? TAlignment::Left : centro ? TAlignment::Center : TAlignment::Right;
    l.WordWrap = c.Nome == "Descricao";
  }
  // The table's sides at the box's edges (the band is the printable width).
  LinhaV(linha, "rliItemEsquerda", G.X0, 0, FAlturaItem);
  // One pixel less than the width keeps the line on the box's last pixel, 739 in portrait, in line
  // with the frames above.
  LinhaV(linha, "rliItemDireita", G.X0 + G.Largura - 1, 0, FAlturaItem);
  TBand& inf = B("RLBandInfAd");
  inf.Height = 12;
  TMemo& memo = inf.Add<TMemo>("rlmInfAd", G.X0 + 3, 0, G.Largura - 6, 11);
  memo.Tag = tagItem;
  memo.Font.SetPixelHeight(8);
  // The frame starts one pixel above the band and is 13 high, so its bottom line falls on the last
  // pixel of the 12-pixel band and its top line meets the item row above.
  Caixa(inf, "rliInfAd", G.X0, -1, G.Largura, 13);
}

void TfrlDANFeRLRetrato::MontarCabecalhoItens() {
  TBand& b = B("rlbCabecalhoItens");
  b.Height = 35;
  // The heading goes through Rotulo and not Secao, so it stands above the table in both
  // orientations, and the table uses the full width from X0.
  Rotulo(b, "rllTituloItens", "DADOS DO PRODUTO / SERVIÇOS", G.X0, 0, G.Largura, 11, tagTitulo);
  // Filled by hand and not with Cinza, which would give the pen the fill's colour and lose the
  // frame.
  TShape& fundo = Caixa(b, "rliCabecalhoItens", G.X0, 12, G.Largura, 23);
  fundo.Filled = true;
  fundo.FillColor = kCinzaCabecalho;
  // Places a caption one pixel inside its column at each side. It returns a pointer so that the
  // caller can turn on wrapping. Two-line captions use the tops 14 and 21, single ones 18, which
  // centres them in the 23-pixel heading.
  auto rotulo = [&](const TColuna& c, const std::string& nome, const std::string& texto, int topo, int altura) {
    TLabel& l = Rotulo(b, nome, texto, G.X0 + c.Left + 1, topo, c.Width - 2, altura, tagCaption);
    l.Alignment = TAlignment::Center;
    return &l;
  };
  // The captions are chosen by column name. A visible column whose name has no branch below gets
  // its separator but no caption.
  for (const TColuna& c : FColunas) {
    if (!c.Visivel) continue;
    if (c.Left > 0) LinhaV(b, "sepCab" + c.Nome, G.X0 + c.Left, 12, 23);
    const std::string n = c.Nome;
    if (n == "Codigo") {
      // The width decides both text and lines. At 60 pixels the short text wraps over two lines
      // from 14, at 100 it fits on one line at 18, and at 120 the long text is used. The limit of
      // 90 is repeated in three places and must stay the same in all of them.
      TLabel* l = rotulo(c, "lblCodigo", c.Width < 114 ? "CÓDIGO DO PROD. / SERV." : "CÓDIGO DO PRODUTO / SERVIÇO",
                         c.Width <= 90 ? 14 : 18, c.Width <= 90 ? 14 : 7);
      l->WordWrap = c.Width <= 90;
    } else if (n == "Descricao") {
      const int largura = c.Width - 3;
      // The same scheme with other limits. With a code column of 60 the description is 181 wide,
      // largura is 178 and the long text stays on one line. With 120 it is 121 wide, largura is
      // 118 and the long text wraps.
      TLabel* l = rotulo(c, "lblDescricao", largura < 73 ? "DESCR. PROD. / SERV." : "DESCRIÇÃO DO PRODUTO / SERVIÇO",
                         largura <= 128 ? 14 : 18, largura <= 128 ? 14 : 7);
      l->WordWrap = largura <= 128;
    } else if (n == "EAN") {
      rotulo(c, "lblEAN", "EAN", 18, 7);
    } else if (n == "NCM") {
      rotulo(c, "lblNCM", "NCM / SH", 18, 7);
    } else if (n == "CST") {
      rotulo(c, "lblCST", "CST", 18, 7);
    } else if (n == "CFOP") {
      rotulo(c, "lblCFOP", "CFOP", 18, 7);
    } else if (n == "Unidade") {
      rotulo(c, "lblUnidade", "UNID.", 18, 7);
    } else if (n == "Quantidade") {
      // With the discount column the width is 45, and 43 is under 48, so the short form is used.
      // Without it the width is 63 and the full word is written.
      rotulo(c, "lblQuantidade", c.Width - 2 < 48 ? "QUANT." : "QUANTIDADE", 18, 7);
    } else if (n == "ValorUnitario" || n == "ValorTotal") {
      const bool unitario = n == "ValorUnitario";
      const int limite = unitario ? 62 : 53;
      const std::string inferior = unitario ? "UNITÁRIO" : "TOTAL";
      // With the discount column both captions need two lines. Without it the unit price has 61
      // pixels against a limit of 62 and still takes two, while the total has 64 against 53 and
      // fits on one.
      const bool duas = c.Width - 2 < limite;
      rotulo(c, "lbl" + n + "Sup", duas ? "VALOR" : "VALOR " + inferior, duas ? 14 : 18, 7);
      // The lower label is created even when the caption fits on one line, and is then left
      // without text.
      rotulo(c, "lbl" + n + "Inf", duas ? inferior : "", 21, 7);
    } else if (n == "Desconto") {
      rotulo(c, "lblDescontoSup", "VALOR", 14, 7);
      rotulo(c, "lblDescontoInf", "DESCONTO", 21, 7);
    } else if (n == "BaseICMS") {
      rotulo(c, "lblBaseICMSSup", "BASE", 14, 7);
      rotulo(c, "lblBaseICMSInf", "CÁLC. ICMS", 21, 7);
    } else if (n == "BaseICMSST") {
      rotulo(c, "lblBaseICMSSTSup", "BASE CÁLC.", 14, 7);
      rotulo(c, "lblBaseICMSSTInf", "ICMS ST", 21, 7);
    } else if (n == "ValorICMSST") {
      rotulo(c, "lblValorICMSSTSup", "VALOR", 14, 7);
      rotulo(c, "lblValorICMSSTInf", "ICMS ST", 21, 7);
    } else if (n == "ValorICMS") {
      rotulo(c, "lblValorICMSSup", "VALOR", 14, 7);
      rotulo(c, "lblValorICMSInf", "I.C.M.S.", 21, 7);
    } else if (n == "ValorIPI") {
      rotulo(c, "lblValorIPISup", "VALOR", 14, 7);
      rotulo(c, "lblValorIPIInf", "I.P.I.", 21, 7);
    } else if (n == "AliqICMS") {
      // A copy is widened so that one heading spans both rate columns: 714 + 26 - 690 = 50 pixels.
      // The result of Coluna is used unchecked, so a column list with AliqICMS must also hold
      // AliqIPI, placed to its right.
      TColuna ambas = c;
      ambas.Width = Coluna("AliqIPI")->Left + Coluna("AliqIPI")->Width - c.Left;
      rotulo(ambas, "lblAliquotas", "ALÍQUOTAS", 14, 7);
      rotulo(c, "lblAliqICMS", "ICMS", 23, 7);
    } else if (n == "AliqIPI") {
      rotulo(c, "lblAliqIPI", "IPI", 23, 7);
    }
  }
}

void TfrlDANFeRLRetrato::MontarContinuacao() {
  TBand& b = B("rlbContinuacaoInformacoesComplementares");
  b.Height = 40;
  Rotulo(b, "rllTituloContinuacao", "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES", G.X0, 1, G.Largura, 11, tagTitulo);
  Caixa(b, "rliContinuacao", G.X0, 13, G.Largura, 25);
  TMemo& memo = b.Add<TMemo>("rlmContinuacaoDadosAdicionais", G.X0 + 3, 15, G.Largura - 6, 20);
  // Tag, font and size are those of rlmDadosAdicionais, so the continued text looks the same as
  // its beginning. Change them in both places.
  memo.Tag = tagInfCompl;
  memo.Font.Name = "Times New Roman";
  memo.Font.SetPixelHeight(9);
}

void TfrlDANFeRLRetrato::MontarISSQN() {
  TBand& b = B("rlbISSQN");
  const int t = TopoCaixa();
  Secao(b, "rllTituloISSQN", "CÁLCULO DO ISSQN", H + 1);
  Caixa(b, "rliISSQN", X(0), t, X(740) - X(0), H + 1);
  const auto R = TAlignment::Right;
  // Four equal cells of 185 design pixels in a single row.
  Celula(b, "rllISSQNInscricao", "INSCRIÇÃO MUNICIPAL", X(0), X(185), t, true);
  Celula(b, "rllISSQNValorServicos", "VALOR TOTAL DOS SERVIÇOS", X(185), X(370), t, false, R);
  Celula(b, "rllISSQNBaseCalculo", "BASE DE CÁLCULO DO ISSQN", X(370), X(555), t, false, R);
  Celula(b, "rllISSQNValor", "VALOR DO ISSQN", X(555), X(740), t, false, R);
  b.Height = t + H + 1 + 2;
}

void TfrlDANFeRLRetrato::MontarDadosAdicionais() {
  TBand& b = B("rlbDadosAdicionais");
  const int t = TopoCaixa();
  // The extra 15 pixels are the 11 above the memo for the caption and 4 below it. With
  // AlturaInfCompl at 120 the box is 135 high.
  const int alto = G.AlturaInfCompl + 15;
  Secao(b, "rllTituloDadosAdicionais", "DADOS ADICIONAIS", alto);
  const int largura = G.LarguraInfCompl + 4;
  Caixa(b, "rliDadosAdicionais", X(0), t, largura, alto);
  Rotulo(b, "capDadosAdicionais", "INFORMAÇÕES COMPLEMENTARES", X(0) + 3, t + 1, largura - 6, 9, tagCaption);
  TMemo& memo = b.Add<TMemo>("rlmDadosAdicionais", X(0) + 3, t + 11, G.LarguraInfCompl, G.AlturaInfCompl);
  memo.Tag = tagInfCompl;
  memo.WholeLinesOnly = true;
  memo.Font.Name = "Times New Roman";
  memo.Font.SetPixelHeight(9);
  // The tax office's box starts on the edge of the first one and takes the remaining width. In
  // portrait that is 740 - 462 = 278, so a wider LarguraInfCompl comes straight out of this box.
  const int xF = X(0) + largura;
  const int wF = G.X0 + G.Largura - xF;
  Caixa(b, "rliDadosFisco", xF, t, wF, alto);
  Rotulo(b, "capDadosFisco", "RESERVADO AO FISCO", xF + 3, t + 1, wF - 6, 9, tagCaption);
  TMemo& fisco = b.Add<TMemo>("rlmDadosFisco", xF + 3, t + 11, wF - 6, G.AlturaInfCompl);
  fisco.Tag = tagInfCompl;
  fisco.Font.Name = "Times New Roman";
  fisco.Font.SetPixelHeight(9);
  // Two lines follow under the box: this one from 1 to 13 pixels below it, and the user and system
  // texts from 14 to 24. The band's final 25 covers both.
  TLabel& homologacao = Rotulo(b, "rllHomologacao", "", X(0), t + alto + 1, G.X0 + G.Largura - X(0), 12, tagOutro);
  homologacao.Alignment = TAlignment::Center;
  homologacao.Font.Bold = true;
  homologacao.Font.SetPixelHeight(11);
  Rotulo(b, "rllUsuario", "", X(0), t + alto + 14, (G.Largura - X(0)) / 2, 10, tagOutro).Font.SetPixelHeight(8);
  // The right half's width is what remains after the left half, so it ends at the box's edge even
  // when the halving truncates.
  TLabel& sistema = Rotulo(b, "rllSistema", "", X(0) + (G.Largura - X(0)) / 2, t + alto + 14,
                           G.X0 + G.Largura - X(0) - (G.Largura - X(0)) / 2, 10, tagOutro);
  sistema.Alignment = TAlignment::Right;
  sistema.Font.SetPixelHeight(8);
  b.Height = t + alto + 25;
}

}  // namespace nfe
