/*
 * Lays out and fills the A4 receipt of an NF-e event on fixed bands of labels, memos and lines.
 * The constructor builds every control once with a fixed name, and the values are found by those
 * names later. When printing starts, the report's handler first chooses the bands for the event
 * type and places the watermark, then writes the texts. The handlers of the memo bands stretch
 * their boxes to the text as they print. The event and the print settings must be set before
 * printing, while the note may be null.
 */
#include "printing/danfe/danfe_evento_rl.h"

#include <algorithm>
#include <filesystem>

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/document_format.h"
#include "dfe/text_number.h"
#include "platform/report/measure.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"
#include "printing/danfe/danfe_rl_controles.h"

namespace nfe {

using namespace danferl;

namespace {

// Full width of the boxes in pixels. The cells of a row must add up to it, as in the first event
// row: 90 + 400 + 250 = 740.
constexpr int kLarguraEvento = 740;
// Stands in both titles from construction on, and stays there for an event type that
// PreencherCampos has no title for.
constexpr const char* kTituloPadrao = "NOME DO EVENTO";

// An 8 pixel font, to fit the 10 pixel height that Campo gives a caption.
report::TFont Legenda() { return FontePixels("Times New Roman", 8); }
report::TFont Valor() { return FontePixels("Times New Roman", 12, true); }

// A caption over its value, in a cell of a box row.
void Campo(report::TControlOwner& ABanda, const std::string& ANome, const std::string& ALegenda, int ALeft,
           int ATop, int AWidth, report::TAlignment AAlinhamento = report::TAlignment::Left) {
  // The cell keeps 3 pixels free at each side, hence the width less 6. Caption and value end 28
  // pixels below the cell's top (12 + 16), which leaves 2 pixels above the next line of a 30 pixel
  // row.
  Rotulo(ABanda, ANome + "_Legenda", ALegenda, ALeft + 3, ATop + 2, AWidth - 6, 10, Legenda(),
         report::TAlignment::Left, kTagLegenda);
  // The value label takes the plain name, without "_Legenda", because PreencherCampos and
  // PreencherParticipante look it up by that name. It stays empty until they fill it.
  Rotulo(ABanda, ANome, "", ALeft + 3, ATop + 12, AWidth - 6, 16, Valor(), AAlinhamento, kTagValor);
}

// A heading over a box of rows of 30 pixels; the cells' dividers go where the cells start.
void Caixa30(report::TControlOwner& ABanda, const std::string& ANome, int ATop, int ALinhas) {
  // The box starts at ATop, so the row tops that callers pass to Campo and Divisor are ATop, ATop
  // + 30 and so on. With ATop 18 and three rows they are 18, 48 and 78, and the box ends at 108.
  Caixa(ABanda, ANome, 0, ATop, kLarguraEvento, ALinhas * 30);
  // Starts at 1 because the box itself draws the top edge. Three rows get two lines and a single
  // row gets none.
  for (int i = 1; i < ALinhas; ++i) Linha(ABanda, ANome + "_Linha" + std::to_string(i), 0, ATop + i * 30, kLarguraEvento, 1);
}

// One row high, so ATop must be the top of a row. A divider over more rows needs its own Linha, as
// the one beside the bar code has.
void Divisor(report::TControlOwner& ABanda, const std::string& ANome, int ALeft, int ATop) {
  Linha(ABanda, ANome, ALeft, ATop, 1, 30, true);
}

// Ends 16 pixels down the band, which is why the boxes under a heading start at 18.
report::TLabel& Titulo(report::TControlOwner& ABanda, const std::string& ANome, const std::string& ATexto) {
  return Rotulo(ABanda, ANome, ATexto, 0, 2, kLarguraEvento, 14, FontePixels("Times New Roman", 10, true));
}

// The emitter's or recipient's box: name and document; address, district and postal code; municipality,
// phone, state and state registration.
void CaixaParticipante(report::TBand& ABanda, const std::string& APrefixo, const std::string& ATitulo) {
  // The prefix becomes part of every control name here. PreencherParticipante has to be called
  // with the same prefix, "Emit" or "Dest", to find the labels.
  Titulo(ABanda, "rllTitulo" + APrefixo, ATitulo);
  Caixa30(ABanda, "rls" + APrefixo, 18, 3);
  const std::string p = APrefixo;
  // First row: 530 + 210 = 740. Each divider stands at the left of the cell that follows it, so
  // moving a cell means changing both calls.
  Campo(ABanda, "rll" + p + "Nome", "NOME / RAZÃO SOCIAL", 0, 18, 530);
  Divisor(ABanda, "rls" + p + "D1", 530, 18);
  Campo(ABanda, "rll" + p + "CNPJ", "CNPJ / CPF", 530, 18, 210);
  // Second row: 390 + 230 + 120 = 740.
  Campo(ABanda, "rll" + p + "Endereco", "ENDEREÇO", 0, 48, 390);
  Divisor(ABanda, "rls" + p + "D2", 390, 48);
  Campo(ABanda, "rll" + p + "Bairro", "BAIRRO / DISTRITO", 390, 48, 230);
  Divisor(ABanda, "rls" + p + "D3", 620, 48);
  Campo(ABanda, "rll" + p + "CEP", "CEP", 620, 48, 120);
  // Third row: 310 + 190 + 60 + 180 = 740.
  Campo(ABanda, "rll" + p + "Cidade", "MUNICÍPIO", 0, 78, 310);
  Divisor(ABanda, "rls" + p + "D4", 310, 78);
  Campo(ABanda, "rll" + p + "Fone", "FONE / FAX", 310, 78, 190);
  Divisor(ABanda, "rls" + p + "D5", 500, 78);
  Campo(ABanda, "rll" + p + "UF", "UF", 500, 78, 60);
  Divisor(ABanda, "rls" + p + "D6", 560, 78);
  Campo(ABanda, "rll" + p + "IE", "INSCRIÇÃO ESTADUAL", 560, 78, 180);
}

// Writes into the labels that CaixaParticipante made in the same band. A field name passed to
// valor must match one used there, since the compiler can't check these strings.
void PreencherParticipante(report::TBand& ABanda, const std::string& APrefixo, const std::string& ANome,
                           const std::string& ACNPJCPF, const TEndereco& AEndereco, const std::string& AIE) {
  auto valor = [&](const std::string& ACampo, const std::string& ATexto) {
    ABanda.Control<report::TLabel>("rll" + APrefixo + ACampo).Caption = ATexto;
  };
  valor("Nome", ANome);
  valor("CNPJ", FormatarCNPJouCPF(ACNPJCPF));
  valor("Endereco", EnderecoCaixa(AEndereco));
  valor("Bairro", AEndereco.xBairro);
  valor("CEP", FormatarCEPInteiro(AEndereco.CEP));
  valor("Cidade", AEndereco.xMun);
  valor("Fone", FormatarFone(AEndereco.fone));
  valor("UF", AEndereco.UF);
  valor("IE", AIE);
}

// A box that grows with its memo's lines (at least AMinima pixels of text), and its band with it.
void CrescerComMemo(report::TBand& ABanda, report::TShape& ACaixa, report::TMemo& AMemo, int AMinima, int AFolga) {
  // The height is worked out anew from the text on each call, so a band that grew for a long text
  // shrinks again for a short one, down to AMinima.
  AMemo.Height = std::max(AMinima, report::MemoTextHeight(AMemo));
  // Measured from the memo, so it must come after the memo's new height. For the justification, a
  // text of 60 pixels gives a memo bottom of 16 + 60 = 76, a box of 80 and a band of 84.
  ACaixa.Height = AMemo.Bottom() + 4 - ACaixa.Top;
  // AFolga is the space kept under the box. With the minimum heights these sums give back the
  // sizes set in the constructor, such as 52 + 4 = 56 for the justification.
  ABanda.Height = ACaixa.Bottom() + AFolga;
}

// The mask asks for two decimals and at least one digit before them, so a zero value still prints
// as a number and not as a blank.
std::string ValorEPEC(const Currency& AValor) { return FormatarFloatBR(AValor.ToDouble(), "#,###,###,###,##0.00"); }

}  // namespace

// The bands are added in the order they print in, and CentralizarMarcaDagua adds up heights in
// band order. Moving a band here also moves the watermark.
TfrlDANFeEventoRLRetrato::TfrlDANFeEventoRLRetrato() {
  RLEvento.Name = "RLEvento";
  RLEvento.Page.SetMargins(7, 7, 7, 7);

  auto& cabecalho = RLEvento.AddBand("rlbCabecalho", report::TBandType::Header, 84);
  Caixa(cabecalho, "rlsCabecalho", 0, 0, kLarguraEvento, 78);
  auto& logo = cabecalho.Add<report::TImage>("rliLogo", 4, 6, 100, 66);
  logo.Center = true;
  logo.Proportional = true;
  logo.Stretch = true;
  Rotulo(cabecalho, "rllTitulo", kTituloPadrao, 8, 8, 730, 24, FontePixels("Times New Roman", 16, true),
         report::TAlignment::Center);
  Rotulo(cabecalho, "rllCabecalhoLinha1",
         "Não possui valor fiscal. Simples representação do evento indicado abaixo.", 8, 38, 730, 14,
         FontePixels("Times New Roman", 10), report::TAlignment::Center);
  Rotulo(cabecalho, "rllCabecalhoLinha2", "CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA.", 8, 56, 730, 14,
         FontePixels("Times New Roman", 10), report::TAlignment::Center);

  auto& nfe = RLEvento.AddBand("rlbNFe", report::TBandType::Title, 84);
  Titulo(nfe, "rllTituloNFe", "NOTA FISCAL ELETRÔNICA");
  // Two rows, but the cells fill only the left 430 pixels (70 + 70 + 130 + 160 above, the key
  // below). The remaining 310 belong to the bar code.
  Caixa30(nfe, "rlsNFe", 18, 2);
  Campo(nfe, "rllModeloNF", "MODELO", 0, 18, 70, report::TAlignment::Center);
  Divisor(nfe, "rlsNFeD1", 70, 18);
  Campo(nfe, "rllSerieNF", "SÉRIE", 70, 18, 70, report::TAlignment::Center);
  Divisor(nfe, "rlsNFeD2", 140, 18);
  Campo(nfe, "rllNumNF", "NÚMERO", 140, 18, 130, report::TAlignment::Center);
  Divisor(nfe, "rlsNFeD3", 270, 18);
  Campo(nfe, "rllMesAnoEmissaoNF", "MÊS / ANO DA EMISSÃO", 270, 18, 160, report::TAlignment::Center);
  Campo(nfe, "rllChaveNFe", "CHAVE DE ACESSO", 0, 48, 430);
  // The bar code's box covers both rows at the right.
  Linha(nfe, "rlsNFeD4", 430, 18, 1, 60, true);
  // Lies 10 pixels inside its area at the left and right (440 to 730 within 430 to 740) and 4
  // pixels inside the box at the top and bottom.
  auto& barras = nfe.Add<report::TBarcode>("rlbCodigoBarras", 440, 22, 290, 52);
  barras.Symbology = report::TBarcode::Code128C;

  auto& evento = RLEvento.AddBand("rlbEvento", report::TBandType::Title, 114);
  Titulo(evento, "rllNomeEvento", kTituloPadrao);
  // Each of the three rows adds up to 740: 90 + 400 + 250, then 90 + 400 + 125 + 125, then 390 +
  // 150 + 200.
  Caixa30(evento, "rlsEvento", 18, 3);
  Campo(evento, "rllOrgao", "ORGAO", 0, 18, 90, report::TAlignment::Center);
  Divisor(evento, "rlsEventoD1", 90, 18);
  Campo(evento, "rllAmbiente", "AMBIENTE", 90, 18, 400);
  Divisor(evento, "rlsEventoD2", 490, 18);
  Campo(evento, "rllDataHoraEvento", "DATA / HORA DO EVENTO", 490, 18, 250);
  Campo(evento, "rllEvento", "EVENTO", 0, 48, 90, report::TAlignment::Center);
  Divisor(evento, "rlsEventoD3", 90, 48);
  Campo(evento, "rllDescrEvento", "DESCRIÇÃO DO EVENTO", 90, 48, 400);
  Divisor(evento, "rlsEventoD4", 490, 48);
  Campo(evento, "rllSeqEvento", "SEQUÊNCIA DO EVENTO", 490, 48, 125, report::TAlignment::Center);
  Divisor(evento, "rlsEventoD5", 615, 48);
  Campo(evento, "rllVersaoEvento", "VERSÃO DO EVENTO", 615, 48, 125, report::TAlignment::Center);
  Campo(evento, "rllStatusEvento", "STATUS", 0, 78, 390);
  Divisor(evento, "rlsEventoD6", 390, 78);
  Campo(evento, "rllProtocoloEvento", "PROTOCOLO", 390, 78, 150, report::TAlignment::Center);
  Divisor(evento, "rlsEventoD7", 540, 78);
  Campo(evento, "rllDataHoraRegistro", "DATA / HORA DO REGISTRO", 540, 78, 200);

  auto& justificativa = RLEvento.AddBand("rlbJustificativa", report::TBandType::Title, 56);
  auto& caixaJust = Caixa(justificativa, "rlsJustificativa", 0, 0, kLarguraEvento, 52);
  Rotulo(justificativa, "rllJustificativa", "JUSTIFICATIVA", 4, 3, 300, 12, Legenda(), report::TAlignment::Left,
         kTagLegenda);
  auto& memoJust = justificativa.Add<report::TMemo>("rlmJustificativa", 4, 16, 732, 32);
  memoJust.Font = Valor();
  memoJust.Tag = kTagValor;
  // The height depends on a text that is known only when printing, so it can't be set here. The
  // handler refers to the band's own controls, which therefore have to live as long as the band.
  justificativa.BeforePrint = [&justificativa, &caixaJust, &memoJust](report::TBand&, bool&) {
    CrescerComMemo(justificativa, caixaJust, memoJust, 32, 4);
  };

  auto& emitente = RLEvento.AddBand("rlbEmitente", report::TBandType::Title, 112);
  CaixaParticipante(emitente, "Emit", "EMITENTE");
  auto& destinatario = RLEvento.AddBand("rlbDestinatario", report::TBandType::Title, 112);
  CaixaParticipante(destinatario, "Dest", "DESTINATÁRIO / REMETENTE");

  auto& condUso = RLEvento.AddBand("rlbCondUso", report::TBandType::Title, 90);
  Rotulo(condUso, "RLLabel21", "CONDIÇÕES DE USO", 0, 2, kLarguraEvento, 14, FontePixels("Times New Roman", 10, true));
  Caixa(condUso, "rlsCondUso", 0, 18, kLarguraEvento, 50);
  // Also used for the description of an EPEC, under another heading.
  auto& memoCond = condUso.Add<report::TMemo>("rlmCondUso", 4, 22, 732, 42);
  memoCond.Font = FontePixels("Times New Roman", 10);
  auto& rotuloCorrecao =
      Rotulo(condUso, "RLLabel6", "CORREÇÃO", 0, 72, 300, 14, FontePixels("Times New Roman", 10, true));
  // The box and the heading under it follow the memo's lines.
  condUso.BeforePrint = [&condUso, &memoCond, &rotuloCorrecao](report::TBand&, bool&) {
    report::TShape& caixa = condUso.Control<report::TShape>("rlsCondUso");
    // The 22 pixels under the box hold the heading: 4 of space, 14 of label and 4 below it.
    CrescerComMemo(condUso, caixa, memoCond, 42, 22);
    // Must follow CrescerComMemo, which sets the box's height. At the minimum size the box ends at
    // 68 and the heading stands at 72, its place from construction.
    rotuloCorrecao.Top = caixa.Bottom() + 4;
  };

  auto& correcao = RLEvento.AddBand("rlbCorrecao", report::TBandType::Summary, 40);
  auto& caixaCorr = Caixa(correcao, "rlsCorrecao", 0, 0, kLarguraEvento, 38);
  auto& memoCorr = correcao.Add<report::TMemo>("rlmCorrecao", 4, 4, 732, 30);
  memoCorr.Font = Valor();
  memoCorr.Tag = kTagValor;
  correcao.BeforePrint = [&correcao, &caixaCorr, &memoCorr](report::TBand&, bool&) {
    CrescerComMemo(correcao, caixaCorr, memoCorr, 30, 2);
  };

  // A footer, so CentralizarMarcaDagua leaves its height out of the sum.
  auto& usuario = RLEvento.AddBand("rlbUsuario", report::TBandType::Footer, 18);
  usuario.AlignToBottom = true;
  Rotulo(usuario, "rllUsuario", "", 0, 3, 450, 12, FontePixels("Times New Roman", 7));
  Rotulo(usuario, "rllSistema", "", 450, 3, 290, 12, FontePixels("Times New Roman", 7), report::TAlignment::Right);

  RLEvento.Watermark.Name = "rliMarcaDagua1";
  // The size matters before any picture is loaded, because both watermark positions are worked out
  // from these 353 by 245 pixels.
  RLEvento.Watermark.SetBounds(0, 0, 353, 245);
  RLEvento.Watermark.Center = true;
  RLEvento.Watermark.Proportional = true;
  RLEvento.Watermark.Stretch = true;

  // The handler keeps a pointer to this form, so the form must stay at the same address for as
  // long as its report can print.
  RLEvento.BeforePrint = [this](report::TReport&, bool&) { RLEventoBeforePrint(); };
}

// Runs when the report starts to print, so the event, note and settings are read then and not at
// construction. The memos must be filled here, before the handlers of their bands measure them.
void TfrlDANFeEventoRLRetrato::RLEventoBeforePrint() {
  AjustarLayout();
  PreencherCampos();
}

// Centres the watermark vertically between the top of the first band and the bottom of the named
// one. It reads visibility and height as they stand, so the bands must be shown or hidden before
// the call.
void TfrlDANFeEventoRLRetrato::CentralizarMarcaDagua(const std::string& ABanda) {
  int topo = 0;
  for (report::TBand* banda : RLEvento.Bands()) {
    if (banda->Name == ABanda) {
      // For a cancellation with its note, the bands above rlbDestinatario take 84 + 84 + 114 + 56
      // + 112 = 450. With its own 112 that makes 562, and 281 - 122 puts the top at 159. The named
      // band's height counts even when it is hidden.
      RLEvento.Watermark.Top = (topo + banda->Height) / 2 - RLEvento.Watermark.Height / 2;
      return;
    }
    // Hidden bands take no room on the page, so they add nothing.
    if (banda->Visible && banda->BandType != report::TBandType::Footer) topo += banda->Height;
  }
}

void TfrlDANFeEventoRLRetrato::AjustarLayout() {
  TDFeReportFortes::AjustarMargem(RLEvento, *fpDANFe);
  // The layout is adjusted at every print, but the font is applied just once per form, so that a
  // second print doesn't process controls already changed.
  if (!FFontesAplicadas) AplicarFonteDANFe(RLEvento, fpDANFe->Fonte, true);
  FFontesAplicadas = true;

  // Without the note there is nobody to name, so both boxes go. PreencherCampos makes the same
  // test before it fills them, and the two have to agree.
  RLEvento.FindBand("rlbEmitente")->Visible = fpNFe != nullptr;
  RLEvento.FindBand("rlbDestinatario")->Visible = fpNFe != nullptr;

  report::TBand& justificativa = *RLEvento.FindBand("rlbJustificativa");
  report::TBand& condUso = *RLEvento.FindBand("rlbCondUso");
  report::TBand& correcao = *RLEvento.FindBand("rlbCorrecao");
  report::TLabel& rotuloCorrecao = condUso.Control<report::TLabel>("RLLabel6");
  // Visibility is set both ways in each listed case, since the same form may have printed another
  // event type before.
  switch (fpEventoNFe->InfEvento.tpEvento) {
    case teCCe:
      justificativa.Visible = false;
      condUso.Visible = true;
      // The heading sits in the terms band but belongs to the correction band below it, so it is
      // shown or hidden together with that band.
      rotuloCorrecao.Visible = true;
      correcao.Visible = true;
      CentralizarMarcaDagua("rlbCorrecao");
      break;
    case teCancelamento:
    case teManifDestConfirmacao:
    case teManifDestCiencia:
    case teManifDestDesconhecimento:
    case teManifDestOperNaoRealizada:
      justificativa.Visible = true;
      condUso.Visible = false;
      correcao.Visible = false;
      CentralizarMarcaDagua("rlbDestinatario");
      break;
    // An EPEC borrows the terms band for its description. It has no correction text, so the
    // heading and the correction band are hidden.
    case teEPECNFe:
      justificativa.Visible = false;
      condUso.Visible = true;
      rotuloCorrecao.Visible = false;
      correcao.Visible = false;
      CentralizarMarcaDagua("rlbCorrecao");
      break;
    default:
      break;
  }
  // Centres across the printable width, after AjustarMargem has had its turn at the margins. With
  // 740 pixels the result is 370 - 176 = 194.
  RLEvento.Watermark.Left = RLEvento.Page.PrintableWidthPixels() / 2 - RLEvento.Watermark.Width / 2;
}

void TfrlDANFeEventoRLRetrato::PreencherCampos() {
  const TInfEvento& evento = fpEventoNFe->InfEvento;
  const TRetInfEvento& retorno = fpEventoNFe->RetInfEvento;
  report::TBand& cabecalho = *RLEvento.FindBand("rlbCabecalho");
  report::TBand& nfe = *RLEvento.FindBand("rlbNFe");
  report::TBand& bandaEvento = *RLEvento.FindBand("rlbEvento");
  report::TBand& justificativa = *RLEvento.FindBand("rlbJustificativa");
  report::TBand& condUso = *RLEvento.FindBand("rlbCondUso");
  report::TBand& correcao = *RLEvento.FindBand("rlbCorrecao");
  report::TBand& usuario = *RLEvento.FindBand("rlbUsuario");

  // Logo: the title and header lines make room for it.
  const bool comLogo = TDFeReportFortes::CarregarLogo(cabecalho.Control<report::TImage>("rliLogo"), fpDANFe->Logo);
  // Both places end at pixel 738 (88 + 650 and 8 + 730). They are set with and without a logo, so
  // a print without one gets the full width back after a print that had one.
  for (const char* nome : {"rllTitulo", "rllCabecalhoLinha1", "rllCabecalhoLinha2"}) {
    report::TLabel& linha = cabecalho.Control<report::TLabel>(nome);
    linha.Left = comLogo ? 88 : 8;
    linha.Width = comLogo ? 650 : 730;
  }
  if (!fpDANFe->MarcadAgua.empty() && std::filesystem::is_regular_file(fpDANFe->MarcadAgua)) {
    try {
      RLEvento.Watermark.LoadFromFile(fpDANFe->MarcadAgua);
    } catch (const std::exception&) {
      // A file that is no picture prints no watermark.
      RLEvento.Watermark.Clear();
    }
  }

  // The note's identification from the key alone, so it prints without the note too.
  const std::string chave = ApenasDigitos(evento.chNFe);
  // Positions count from 1. The length test comes first because substr throws when the start lies
  // past the end, so a key that is too short gives an empty text.
  auto trecho = [&chave](size_t APosicao, size_t ATamanho) {
    return chave.size() >= APosicao - 1 + ATamanho ? chave.substr(APosicao - 1, ATamanho) : std::string();
  };
  nfe.Control<report::TLabel>("rllModeloNF").Caption = trecho(21, 2);
  nfe.Control<report::TLabel>("rllSerieNF").Caption = trecho(23, 3);
  // The nine digits from position 26 print in groups of three: 000001234 becomes 000.001.234.
  nfe.Control<report::TLabel>("rllNumNF").Caption = trecho(26, 3) + "." + trecho(29, 3) + "." + trecho(32, 3);
  // The key holds the year before the month, so the two are swapped: 2403 from position 3 prints
  // as 03/24.
  nfe.Control<report::TLabel>("rllMesAnoEmissaoNF").Caption = trecho(5, 2) + "/" + trecho(3, 2);
  nfe.Control<report::TLabel>("rllChaveNFe").Caption = FormatarChaveAcesso(chave);
  // Set C carries digit pairs only: a key that is not all digits in pairs prints no bar code.
  report::TBarcode& barras = nfe.Control<report::TBarcode>("rlbCodigoBarras");
  barras.Text = chave;
  // The comparison with the event's own text fails as soon as ApenasDigitos had to drop a
  // character. A key of 44 digits passes, while one of 43 fails on the odd length.
  barras.Visible = !chave.empty() && chave.size() % 2 == 0 && chave == evento.chNFe;

  bandaEvento.Control<report::TLabel>("rllOrgao").Caption = std::to_string(evento.cOrgao());
  // Any environment other than production prints the notice that the document has no fiscal value.
  bandaEvento.Control<report::TLabel>("rllAmbiente").Caption =
      evento.tpAmb == taProducao ? "PRODUÇÃO" : "HOMOLOGAÇÃO - SEM VALOR FISCAL";
  bandaEvento.Control<report::TLabel>("rllDataHoraEvento").Caption = FormatarDataHoraBR(evento.dhEvento);
  bandaEvento.Control<report::TLabel>("rllEvento").Caption = evento.TipoEvento();
  bandaEvento.Control<report::TLabel>("rllDescrEvento").Caption = evento.DescEvento();
  bandaEvento.Control<report::TLabel>("rllSeqEvento").Caption = std::to_string(evento.nSeqEvento);
  bandaEvento.Control<report::TLabel>("rllVersaoEvento").Caption = evento.versaoEvento;
  bandaEvento.Control<report::TLabel>("rllStatusEvento").Caption =
      std::to_string(retorno.cStat) + " - " + retorno.xMotivo;
  bandaEvento.Control<report::TLabel>("rllProtocoloEvento").Caption = retorno.nProt;
  bandaEvento.Control<report::TLabel>("rllDataHoraRegistro").Caption = FormatarDataHoraBR(retorno.dhRegEvento);

  // The event alone doesn't give the names and addresses, so these fields depend on the note.
  if (fpNFe) {
    PreencherParticipante(*RLEvento.FindBand("rlbEmitente"), "Emit", fpNFe->Emit.xNome, fpNFe->Emit.CNPJCPF,
                          fpNFe->Emit.EnderEmit, fpNFe->Emit.IE);
    PreencherParticipante(*RLEvento.FindBand("rlbDestinatario"), "Dest", fpNFe->Dest.xNome, fpNFe->Dest.CNPJCPF,
                          fpNFe->Dest.EnderDest, fpNFe->Dest.IE);
  }

  const TDetEvento& detalhe = evento.detEvento;
  report::TMemo& memoJust = justificativa.Control<report::TMemo>("rlmJustificativa");
  report::TMemo& memoCond = condUso.Control<report::TMemo>("rlmCondUso");
  report::TLabel& tituloCond = condUso.Control<report::TLabel>("RLLabel21");
  std::string titulo = kTituloPadrao;
  switch (evento.tpEvento) {
    case teCCe:
      titulo = "CARTA DE CORREÇÃO ELETRÔNICA";
      tituloCond.Caption = "CONDIÇÕES DE USO";
      memoCond.SetText(SubstituirTexto(SubstituirTexto(detalhe.xCondUso(), ";", "\n"), ": I", ":\nI"));
      correcao.Control<report::TMemo>("rlmCorrecao").SetText(SubstituirTexto(detalhe.xCorrecao, ";", "\n"));
      break;
    case teCancelamento:
      titulo = "CANCELAMENTO DE NF-E";
      memoJust.SetText(detalhe.xJust);
      break;
    case teManifDestConfirmacao: titulo = "CONFIRMAÇÃO DA OPERAÇÃO"; break;
    case teManifDestCiencia: titulo = "CIÊNCIA DA EMISSÃO/OPERAÇÃO"; break;
    case teManifDestDesconhecimento: titulo = "DESCONHECIMENTO DA OPERAÇÃO"; break;
    case teManifDestOperNaoRealizada:
      titulo = "OPERAÇÃO NÃO REALIZADA";
      memoJust.SetText(detalhe.xJust);
      break;
    case teEPECNFe:
      titulo = "EVENTO PRÉVIO DE EMISSÃO EM CONTINGÊNCIA - EPEC";
      tituloCond.Caption = "DESCRIÇÃO";
      // These values come from the event's own details and not from the note, so an EPEC can be
      // printed while the note is null.
      memoCond.Lines = {"Destinatário    : " + detalhe.dest.CNPJCPF, "Valor da Nota   : " + ValorEPEC(detalhe.vNF),
                        "Valor do ICMS   : " + ValorEPEC(detalhe.vICMS), "Valor do ICMS ST: " + ValorEPEC(detalhe.vST)};
      break;
    case teCancSubst:
      titulo = "CANCELAMENTO DE NF-E POR SUBSTITUIÇÃO";
      // Prints two entries: the reason and, below it, the key held in chNFeRef.
      memoJust.Lines = {detalhe.xJust, detalhe.chNFeRef};
      break;
    default:
      break;
  }
  // The same title goes to the page header and to the heading of the event box, so the two can't
  // differ.
  cabecalho.Control<report::TLabel>("rllTitulo").Caption = titulo;
  bandaEvento.Control<report::TLabel>("rllNomeEvento").Caption = titulo;

  report::TLabel& sistema = usuario.Control<report::TLabel>("rllSistema");
  sistema.Caption = fpDANFe->Sistema;
  sistema.Visible = !fpDANFe->Sistema.empty();
  report::TLabel& rotuloUsuario = usuario.Control<report::TLabel>("rllUsuario");
  rotuloUsuario.Caption = "DATA / HORA DA IMPRESSÃO: " + FormatarDataHoraBR(Now()) + " - " + fpDANFe->Usuario;
  // The label also holds the time of printing, so that disappears too when no user is set.
  rotuloUsuario.Visible = !fpDANFe->Usuario.empty();
}

// Registers a way to make the form, not a form. Each call of the lambda builds a new one and hands
// over its ownership, so its fonts start out not yet applied.
void RegistrarLayoutEventoDANFeRetrato() {
  RegistrarLayoutEventoDANFe([] { return std::make_unique<TfrlDANFeEventoRLRetrato>(); });
}

}  // namespace nfe
