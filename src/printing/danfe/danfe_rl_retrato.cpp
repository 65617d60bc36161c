/*
 * Builds the DANFE as a set of named bands and fills them from the note; the default geometry is
 * portrait, and a derived layout passes its own. The constructor adds the bands and their
 * handlers. When the report starts, Preparar places the controls on its first run, then applies
 * the fonts and fills the boxes. During printing, the item source moves FNumItem and PreencherItem
 * rewrites one reused row, while the emitter band's handler switches the layout for the pages
 * after the first. Placing and filling are tied by control names, so a renamed control must change
 * on both sides.
 */
#include "printing/danfe/danfe_rl_retrato.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/document_format.h"
#include "dfe/format_settings.h"
#include "dfe/fsc_conversao_document.h"
#include "dfe/fsc_conversao_payments.h"
#include "dfe/text_number.h"
#include "nfe/model/fsc_conversao_nfe.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "platform/report/measure.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

using report::TAlignment;
using report::TBand;
using report::TBandType;
using report::TLabel;
using report::TMemo;
using report::TShape;

constexpr int kCaixaMarcaDaguaLargura = 327;
constexpr int kCaixaMarcaDaguaAltura = 234;

std::string Dinheiro(const Currency& AValor) { return FormatarFloatBR(AValor.ToDouble()); }
std::string Dinheiro(double AValor) { return FormatarFloatBR(AValor); }

// ", " + the number, left out when it is "0" or empty.
std::string Numero(const std::string& nro) {
  const std::string n = Trim(nro);
  return n.empty() || n == "0" ? std::string() : ", " + n;
}

// The mask is built with the system's separator, so a colon gives hh:nn:ss.
std::string Hora(TDateTime AValor) {
  const char s = CopiarFormatoSistema().TimeSeparator;
  return FormatarDataHoraBR(AValor, std::string("hh") + s + "nn" + s + "ss");
}

// A zero date means not informed and prints as blank.
std::string DataHora(TDateTime AValor) { return AValor > 0 ? FormatarDataHoraBR(AValor) : std::string(); }

// Returns null for controls that are neither label nor memo, which is how AplicarFonte passes over
// lines, images and bar codes. The pointer refers to the control's own font, so changes through it
// take effect directly.
report::TFont* FonteDe(report::TControl& AControle) {
  if (auto* l = dynamic_cast<TLabel*>(&AControle)) return &l->Font;
  if (auto* m = dynamic_cast<TMemo*>(&AControle)) return &m->Font;
  return nullptr;
}

// The floor of 1 keeps repeated reductions from reaching zero, and the loop that fits the access
// key relies on it to end.
void MenosUmPonto(report::TFont& AFonte, double APontos = 1) { AFonte.Size = std::max(1.0, AFonte.Size - APontos); }

}  // namespace

std::unique_ptr<TfrlDANFeRL> CriarDANFeRLRetrato() { return std::make_unique<TfrlDANFeRLRetrato>(); }

TfrlDANFeRLRetrato::TfrlDANFeRLRetrato() : TfrlDANFeRLRetrato(TGeometria{}) {}

TfrlDANFeRLRetrato::TfrlDANFeRLRetrato(const TGeometria& AGeometria) : G(AGeometria) {
  RLNFe.Name = G.Paisagem ? "Danfe Paisagem" : "DANFe";
  if (G.Paisagem) RLNFe.Page.SetOrientation(report::TOrientation::Landscape);
  // Bands start with height 0 and get their size later. Keep the headers and titles ahead of the
  // column headers: PosicionarMarcaDagua adds up heights in the order of Bands() and stops at the
  // first column header it knows.
  RLNFe.AddBand("rlbReciboHeader", TBandType::Header, 0);
  RLNFe.AddBand("rlbReciboHeaderBarra", TBandType::Header, 0);
  RLNFe.AddBand("rlbDivisaoRecibo", TBandType::Header, 0);
  RLNFe.AddBand("rlbEmitente", TBandType::Header, 0);
  RLNFe.AddBand("rlbDestinatario", TBandType::Title, 0);
  RLNFe.AddBand("rlbRetirada", TBandType::Title, 0);
  RLNFe.AddBand("rlbEntrega", TBandType::Title, 0);
  RLNFe.AddBand("rlbFaturaReal", TBandType::Title, 0);
  RLNFe.AddBand("rlbFatura", TBandType::Title, 0);
  RLNFe.AddBand("rlbPagamentoReal", TBandType::Title, 0);
  RLNFe.AddBand("rlbImposto", TBandType::Title, 0);
  RLNFe.AddBand("rlbTransp", TBandType::Title, 0);
  RLNFe.AddBand("rlbCanceladaDenegada", TBandType::ColumnHeader, 0);
  RLNFe.AddBand("rlbAvisoContingencia", TBandType::ColumnHeader, 0);
  RLNFe.AddBand("rlbCabecalhoItens", TBandType::ColumnHeader, 0);
  // The item bands belong to the sub-detail and not to the report itself, which is why B() and L()
  // have a second place to look.
  report::TSubDetail& itens = RLNFe.AddSubDetail("subItens");
  itens.AddBand("rlbItens", TBandType::Detail, 0);
  itens.AddBand("RLBandInfAd", TBandType::Detail, 0);
  RLNFe.AddBand("rlbContinuacaoInformacoesComplementares", TBandType::Summary, 0);
  RLNFe.AddBand("rlbISSQN", TBandType::Footer, 0).AlignToBottom = true;
  RLNFe.AddBand("rlbDadosAdicionais", TBandType::Footer, 0).AlignToBottom = true;
  // The stub at the page's bottom (PosCanhoto prRodape) follows the additional data.
  RLNFe.AddBand("rlbDivisaoReciboRodape", TBandType::Footer, 0).AlignToBottom = true;
  RLNFe.AddBand("rlbReciboRodape", TBandType::Footer, 0).AlignToBottom = true;

  RLNFe.BeforePrint = [this](report::TReport& relatorio, bool&) {
    // Everything that depends on the note or the options happens here, before the first band is
    // printed; the constructor has neither available.
    Preparar();
    relatorio.Title = ApenasDigitos(fpNFe->infNFe.ID);
  };
  itens.OnDataRecord = [this](int registro, bool& fim) {
    // Records count from 1 and items from 0: with three items, records 1 to 3 set FNumItem to 0, 1
    // and 2, and record 4 ends the detail.
    fim = registro > static_cast<int>(fpNFe->Det.Count());
    if (!fim) FNumItem = registro - 1;
  };
  // PreencherItem is virtual, so a derived layout adds to the row there without replacing this
  // handler.
  B("rlbItens").BeforePrint = [this](TBand&, bool&) { PreencherItem(*fpNFe->Det.Items(FNumItem)); };
  for (const char* nome :
       {"rlbReciboHeader", "rlbReciboHeaderBarra", "rlbDivisaoRecibo", "rlbDivisaoReciboRodape", "rlbReciboRodape"})
    B(nome).BeforePrint = [this](TBand&, bool& imprimir) { imprimir = RLNFe.PageNumber() == 1; };
  B("rlbEmitente").BeforePrint = [this](TBand&, bool&) {
    // The change is made before the header of the new page prints, so the footers hidden there no
    // longer take room on that page.
    if (RLNFe.PageNumber() > 1) PaginasSeguintes();
  };
  B("rlbDadosAdicionais").BeforePrint = [this](TBand&, bool&) { PosicionarMarcaDagua(); };
  B("rlbContinuacaoInformacoesComplementares").BeforePrint = [this](TBand& banda, bool&) {
    // The choice is made again at each printing: the continuation moves to a new page only when it
    // would start on page one and the option does not allow it there. On later pages it follows
    // the items directly.
    const bool novaPagina = RLNFe.PageNumber() == 1 && !fpDANFe->ImprimeContinuacaoDadosAdicionaisPrimeiraPagina;
    banda.PageBreaking = novaPagina ? report::TPageBreaking::BeforePrint : report::TPageBreaking::None;
  };
}

report::TBand& TfrlDANFeRLRetrato::B(const std::string& ANome) const {
  // Looks in the report and then in the item sub-detail. The name must be one added in the
  // constructor, because the result is dereferenced directly.
  report::TBand* banda = RLNFe.FindBand(ANome);
  if (!banda) banda = RLNFe.FindSubDetail("subItens")->FindBand(ANome);
  return *banda;
}

report::TLabel& TfrlDANFeRLRetrato::L(const std::string& ANome) const {
  // The first band holding a label of that name wins. Names repeated in several stub bands, such
  // as rllNumNF0, are therefore filled by loops over those bands and not through here. The
  // fallback covers rlbItens, not RLBandInfAd.
  for (report::TBand* banda : RLNFe.Bands())
    if (auto* l = dynamic_cast<TLabel*>(banda->FindControl(ANome))) return *l;
  return RLNFe.FindSubDetail("subItens")->FindBand("rlbItens")->Control<TLabel>(ANome);
}

void TfrlDANFeRLRetrato::Valor(const std::string& ANome, const std::string& ATexto) { L(ANome).Caption = ATexto; }

const TfrlDANFeRLRetrato::TColuna* TfrlDANFeRLRetrato::Coluna(const std::string& ANome) const {
  // Returns null for a column the layout does not have. The pointer leads into FColunas, so it
  // must not be kept once the columns are defined again.
  for (const TColuna& c : FColunas)
    if (c.Nome == ANome) return &c;
  return nullptr;
}

report::TLabel& TfrlDANFeRLRetrato::Rotulo(report::TControlOwner& ADono, const std::string& ANome,
                                           const std::string& ATexto, int ALeft, int ATop, int AWidth, int AHeight,
                                           int ATag) {
  TLabel& l = ADono.Add<TLabel>(ANome, ALeft, ATop, AWidth, AHeight);
  l.Caption = ATexto;
  // The tag works twice: it picks the starting size just below, and AplicarFonte reads it later to
  // decide which font options reach the label.
  l.Tag = ATag;
  switch (ATag) {
    case tagCaption: l.Font.SetPixelHeight(7); break;
    case tagTitulo:
      l.Font.SetPixelHeight(8);
      l.Font.Bold = true;
      break;
    case tagCampo:
    case tagValorPaisagem:
      l.Font.SetPixelHeight(11);
      l.Font.Bold = true;
      break;
    case tagPortal: l.Font.SetPixelHeight(9); break;
    case tagRecebemos: l.Font.SetPixelHeight(7); break;
    case tagItem: l.Font.SetPixelHeight(8); break;
    default: l.Font.SetPixelHeight(9); break;
  }
  return l;
}

report::TShape& TfrlDANFeRLRetrato::Caixa(report::TControlOwner& ADono, const std::string& ANome, int ALeft, int ATop,
                                          int AWidth, int AHeight) {
  TShape& s = ADono.Add<TShape>(ANome, ALeft, ATop, AWidth, AHeight);
  s.Shape = TShape::Rectangle;
  return s;
}

report::TShape& TfrlDANFeRLRetrato::LinhaV(report::TControlOwner& ADono, const std::string& ANome, int ALeft, int ATop,
                                           int AHeight) {
  TShape& s = ADono.Add<TShape>(ANome, ALeft, ATop, 1, AHeight);
  s.Shape = TShape::VerticalLine;
  return s;
}

report::TShape& TfrlDANFeRLRetrato::LinhaH(report::TControlOwner& ADono, const std::string& ANome, int ALeft, int ATop,
                                           int AWidth) {
  TShape& s = ADono.Add<TShape>(ANome, ALeft, ATop, AWidth, 1);
  s.Shape = TShape::HorizontalLine;
  return s;
}

report::TLabel& TfrlDANFeRLRetrato::Celula(report::TControlOwner& ADono, const std::string& AValor,
                                           const std::string& ACaption, int ALeft, int ARight, int ARowTop,
                                           bool APrimeira, report::TAlignment AAlinhamento) {
  // One name gives three controls: rllDestNome also yields capDestNome for the caption and
  // sepDestNome for the line. PreencherImposto, DimensionarQuadro and PreencherTransporte find
  // their controls by these prefixes.
  const std::string sufixo = AValor.rfind("rll", 0) == 0 ? AValor.substr(3) : AValor;
  // The first cell of a row has the box's own border at its left, so it gets no separator, and
  // code that moves separators must skip it.
  if (!APrimeira) LinhaV(ADono, "sep" + sufixo, ALeft, ARowTop, H + 1);
  Rotulo(ADono, "cap" + sufixo, ACaption, ALeft + 3, ARowTop + 1, ARight - ALeft - 4, 9, tagCaption);
  // With H at 30 the value gets 21 pixels under the caption, aligned to the bottom, and 3 pixels
  // are kept free at both sides.
  TLabel& v = Rotulo(ADono, AValor, "", ALeft + 3, ARowTop + 9, ARight - ALeft - 6, H - 9, tagCampo);
  v.Layout = report::TLayout::Bottom;
  v.Alignment = AAlinhamento;
  return v;
}

// ---- Preparation ----

void TfrlDANFeRLRetrato::Preparar() {
  const TNFe& nfe = *fpNFe;
  TDAZoNFeDANFeRL& d = *fpDANFe;
  TDFeReportFortes::AjustarMargem(RLNFe, d);
  // The height must be known before the boxes are built, because the cells are measured from it;
  // zero or less in the option gives 30.
  H = d.AltLinhaComun > 0 ? d.AltLinhaComun : 30;
  FAlturaItem = d.EspacoEntreProdutos();
  FExibeEAN = G.Paisagem && d.ExibeEAN();
  // DefinirColunas depends on this flag and on FExibeEAN, so both are set before the Montar steps.
  FColunaDesconto = d.ManterColunaDesconto(nfe.Total.ICMSTot.vDesc.ToDouble());
  // The discount column cannot show a percentage and a net value at once, so the percentage wins.
  // This changes the component's own option, since d is a reference.
  if (d.ImprimeDescPorPercentual) d.ImprimeTotalLiquido = false;
  // Controls are added on the first run only; a further run would add them again under the same
  // names. MontarCanhoto goes first because the landscape version sets G.X0, the left edge of the
  // boxes.
  if (!FMontado) {
    FMontado = true;
    MontarCanhoto();
    MontarEmitente();
    MontarDestinatario();
    MontarLocal("rlbRetirada", "INFORMAÇÕES DO LOCAL DE RETIRADA", "Ret");
    MontarLocal("rlbEntrega", "INFORMAÇÕES DO LOCAL DE ENTREGA", "Ent");
    MontarFatura();
    MontarDuplicatas();
    MontarPagamentos();
    MontarImposto();
    MontarTransporte();
    MontarAvisos();
    MontarItens();
    MontarCabecalhoItens();
    MontarContinuacao();
    MontarISSQN();
    MontarDadosAdicionais();
  }
  // Starts hidden at each run; AplicarStatus shows it again for a cancelled or denied note.
  B("rlbCanceladaDenegada").Visible = false;

  // Logo, watermark.
  auto& logo = B("rlbEmitente").Control<report::TImage>("rliLogo");
  const bool temLogo = TDFeReportFortes::CarregarLogo(logo, d.Logo);
  auto& endereco = B("rlbEmitente").Control<TMemo>("rlmEndereco");
  auto& nome = B("rlbEmitente").Control<TMemo>("rlmEmitente");
  // Without a logo its room is free, so the address takes the left edge and width of the name.
  if (!temLogo) {
    endereco.Left = nome.Left;
    endereco.Width = nome.Width;
  }
  RLNFe.Watermark.Clear();
  if (!Trim(d.MarcadAgua).empty() && std::filesystem::exists(d.MarcadAgua)) {
    // An image that cannot be read leaves the note without a watermark but does not stop the
    // printing.
    try {
      RLNFe.Watermark.LoadFromFile(d.MarcadAgua);
    } catch (const std::exception&) {
      RLNFe.Watermark.Clear();
    }
  }
  // Centred over the boxes and not over the sheet: with X0 at 73 and a width of 998, the left edge
  // is 73 + 499 - 163 = 409. In portrait, PosicionarMarcaDagua later replaces the height of 427.
  RLNFe.Watermark.SetBounds(G.X0 + G.Largura / 2 - kCaixaMarcaDaguaLargura / 2, 427, kCaixaMarcaDaguaLargura,
                            kCaixaMarcaDaguaAltura);
  RLNFe.Watermark.Stretch = true;
  RLNFe.Watermark.Proportional = true;
  RLNFe.Watermark.Center = true;

  // The stub's summary line.
  const std::string resumo = !d.TextoResumoCanhoto.empty() ? d.TextoResumoCanhoto
                                                           : "EMISSÃO: " + FormatarDataBR(nfe.Ide.dEmi) + "  -  " +
                                                                 "DEST. / REM.: " + nfe.Dest.xNome + "  -  " +
                                                                 "VALOR TOTAL: R$ " + Dinheiro(nfe.Total.ICMSTot.vNF);
  // The stub can sit in different bands depending on layout and position. A band without the label
  // gives a null cast and is passed over.
  for (const char* banda : {"rlbReciboHeader", "rlbReciboHeaderBarra", "rlbReciboRodape", "rlbEmitente"})
    if (auto* l = dynamic_cast<TLabel*>(B(banda).FindControl("rllResumo"))) l->Caption = resumo;

  // Footer.
  TLabel& sistema = L("rllSistema");
  sistema.Caption = d.Sistema;
  sistema.Visible = !d.Sistema.empty();
  TLabel& usuario = L("rllUsuario");
  usuario.Caption = "DATA / HORA DA IMPRESSÃO: " + FormatarDataHoraBR(Now()) + " - " + d.Usuario;
  usuario.Visible = !d.Usuario.empty();
  TLabel& homologacao = L("rllHomologacao");
  homologacao.Caption = "AMBIENTE DE HOMOLOGAÇÃO - NF-E SEM VALOR FISCAL";
  homologacao.Visible = nfe.Ide.tpAmb == taHomologacao;

  AplicarStatus();

  if (G.Paisagem) L("rllDadosVariaveis2").Visible = false;
  // Hides frames, headings, logo and the issuer's texts, while the values of the note stay. The
  // search goes through the bands because the same name can occur in more than one of them.
  if (d.FormularioContinuo) {
    for (const char* nome :
         {"rllRecebemosDe",  "rllResumo",     "capDataRecebimento", "capIdentificacao", "rllNFe",
          "rliCanhoto",      "rliCanhoto1",   "rliCanhoto2",        "rliCanhoto3",      "rliDivisao",
          "rllDANFE",        "rllDocumento1", "rllDocumento2",      "rllTextoEntrada",  "rllTextoSaida",
          "rliEntradaSaida", "capEmitente",   "rliEmitente",        "rliLogo",          "rlmEmitente",
          "rlmEndereco",     "capChave",      "rliChave",           "rliChave2",        "rliIdentificacao"})
      for (report::TBand* banda : RLNFe.Bands())
        if (report::TControl* c = banda->FindControl(nome)) c->Visible = false;
  }
  // The enlarged logo takes the room of the issuer's name and address, so both are hidden.
  if (d.ExpandeLogoMarca) {
    nome.Visible = false;
    endereco.Visible = false;
    logo.SetBounds(2, 14, 268, 101);
    TDFeReportFortes::AjustarLogo(logo, d.ExpandeLogoMarcaConfig());
  }

  // Fonts must be applied before the fill steps, because several of them measure text: the access
  // key is shrunk to fit, installment numbers are wrapped and the additional data is split by
  // height.
  AplicarFontes();
  PreencherDadosAdicionais();
  PreencherIdentificacao();
  PreencherEmitente();
  PreencherDestinatario();
  PreencherLocal(nfe.Retirada, "Ret", "rlbRetirada");
  PreencherLocal(nfe.Entrega, "Ent", "rlbEntrega");
  PreencherImposto();
  PreencherISSQN();
  PreencherTransporte();
  PreencherFatura();
  PreencherDuplicatas();
  PreencherPagamentos();

  // Item headings by the note and the options.
  Valor("lblCST", nfe.Emit.CRT == crtSimplesNacional ? "CSOSN" : "CST");
  // The longer heading CSOSN gets a smaller font to stay within the narrow column.
  L("lblCST").Font.Size = nfe.Emit.CRT == crtSimplesNacional ? 4 : 5;
  if (FColunaDesconto) Valor("lblDescontoSup", d.ImprimeDescPorPercentual ? "PERC.(%)" : "VALOR");
  // With net totals the two columns change meaning: the total's column carries the discount and
  // the discount's column the net value. PreencherItem makes the same swap under the same
  // condition, so change both together.
  if (d.ImprimeTotalLiquido && FColunaDesconto) {
    Valor("lblValorTotalInf", "DESCONTO");
    Valor("lblDescontoInf", "LÍQUIDO");
  }

  // PaginasSeguintes reads this count to choose between a continued item heading and none.
  fpQuantItens = static_cast<int>(nfe.Det.Count());
  B("rlbCabecalhoItens").Visible = fpQuantItens > 0;

  // The landscape emitter box has room for the logo beside the name.
  if (d.LogoemCima && !d.ExpandeLogoMarca && !G.Paisagem) {
    // The logo ends at 16 + 42 = 58, where the name begins. Without a logo the address keeps the
    // name's left edge and width.
    logo.SetBounds(8, 16, 258, 42);
    nome.SetBounds(8, 58, 255, 28);
    endereco.SetBounds(temLogo ? 8 : nome.Left, 80, temLogo ? 255 : nome.Width, 25);
  }
}

// ---- Document status and identification ----

void TfrlDANFeRLRetrato::AplicarStatus() {
  const TNFe& nfe = *fpNFe;
  TLabel& status = L("rllXmotivo");
  TLabel& titulo = L("rllDadosVariaveis3_Descricao");
  TLabel& protocolo = L("rllDadosVariaveis3");
  TBand& faixa = B("rlbCanceladaDenegada");
  // Shown again at each run, since the branches below only hide them.
  titulo.Visible = true;
  protocolo.Visible = true;
  status.Visible = true;
  status.Caption.clear();
  // Writes the status beside the key and, when asked, the same text in the wide band above the
  // items.
  auto cancelarOuDenegar = [&](const std::string& texto, bool comFaixa) {
    status.Caption = texto;
    if (comFaixa) {
      faixa.Visible = true;
      faixa.Control<TLabel>("rllCanceladaDenegada").Caption = texto;
    }
  };
  const int cStat = nfe.procNFe.cStat;
  // The component's flag comes before the status code, so a cancellation made after the stored
  // authorisation still shows.
  if (fpDANFe->Cancelada) {
    cancelarOuDenegar("NF-e CANCELADA", true);
  } else if (cStat <= 0) {
    // No status yet. Only normal and SCAN emission say the note was not sent; under other types
    // the protocol fields stay visible for the data PreencherIdentificacao puts there.
    if (nfe.Ide.tpEmis == teNormal || nfe.Ide.tpEmis == teSCAN) {
      status.Caption = "NF-E NÃO ENVIADA PARA SEFAZ";
      titulo.Visible = false;
      protocolo.Visible = false;
    }
  } else if (cStat == 100 || cStat == 150) {
    // 150 is an authorisation given after the deadline: as valid as 100.
    status.Visible = false;
  } else if (cStat == 101 || cStat == 135 || cStat == 151 || cStat == 155) {
    cancelarOuDenegar("NF-e CANCELADA", false);
  } else if (cStat == 110 || cStat == 205 || cStat == 301 || cStat == 302) {
    cancelarOuDenegar("NF-e DENEGADA", true);
  } else {
    // Other codes print the reason received from SEFAZ, and the protocol fields are hidden.
    status.Caption = nfe.procNFe.xMotivo;
    titulo.Visible = false;
    protocolo.Visible = false;
  }
}

void TfrlDANFeRLRetrato::PreencherIdentificacao() {
  const TNFe& nfe = *fpNFe;
  TDAZoNFeDANFeRL& d = *fpDANFe;
  TBand& emitente = B("rlbEmitente");
  // The Id carries the letters NFe before the key; keeping the digits leaves what the bar code and
  // the grouped text need.
  const std::string chave = ApenasDigitos(nfe.infNFe.ID);

  TLabel& rotuloChave = L("rllChave");
  rotuloChave.Caption = FormatarChaveAcesso(chave);
  const int larguraChave = G.LarguraChave - 10;
  // Takes a point off until the key fits, or until size 1. In landscape the limit is 454 - 10 =
  // 444 pixels.
  while (rotuloChave.Font.Size > 1 && report::TextWidth(rotuloChave.Font, rotuloChave.Caption) > larguraChave)
    MenosUmPonto(rotuloChave.Font);
  // Code 128 C carries pairs of digits: a malformed key prints without its bar code instead of failing.
  const bool codificavel = !chave.empty() && chave.size() % 2 == 0;
  auto& barras = emitente.Control<report::TBarcode>("rlbCodigoBarras");
  barras.Text = chave;
  barras.Visible = codificavel;

  const std::string numero = TextoNumero();
  const std::string serie = TextoSerie();
  Valor("rllNumNF1", numero);
  Valor("rllSERIE1", serie);
  for (const char* banda : {"rlbReciboHeader", "rlbReciboHeaderBarra", "rlbReciboRodape", "rlbEmitente"}) {
    if (auto* l = dynamic_cast<TLabel*>(B(banda).FindControl("rllNumNF0"))) l->Caption = numero;
    if (auto* l = dynamic_cast<TLabel*>(B(banda).FindControl("rllSERIE0"))) l->Caption = serie;
    if (auto* b = dynamic_cast<report::TBarcode*>(B(banda).FindControl("rlbCodigoBarrasCanhoto"))) {
      b->Text = chave;
      b->Visible = codificavel;
    }
  }
  Valor("rllNatOperacao", nfe.Ide.natOp);
  Valor("rllEntradaSaida", TipoNFeParaStr(nfe.Ide.tpNF));

  Valor("rllEmissao", FormatarDataBR(nfe.Ide.dEmi));
  Valor("rllSaida", nfe.Ide.dSaiEnt > 0 ? FormatarDataBR(nfe.Ide.dSaiEnt) : std::string());
  std::string horaSaida;
  bool ok = false;
  // Version 2.00 has a separate field for the exit time and does not fall back to the date when it
  // is empty. Other versions take the time from the date itself, where midnight counts as no time
  // and prints blank.
  if (DblParaVersaoDF(ok, nfe.infNFe.Versao()) == ve200 && ok) {
    if (nfe.Ide.hSaiEnt > 0) horaSaida = Hora(nfe.Ide.hSaiEnt);
  } else if (nfe.Ide.dSaiEnt > 0 && TimeOf(nfe.Ide.dSaiEnt) > 0) {
    horaSaida = Hora(nfe.Ide.dSaiEnt);
  }
  Valor("rllHoraSaida", horaSaida);

  TLabel& titulo = L("rllDadosVariaveis3_Descricao");
  TLabel& protocolo = L("rllDadosVariaveis3");
  titulo.Caption = "PROTOCOLO DE AUTORIZAÇÃO DE USO";
  auto& barrasFS = emitente.Control<report::TBarcode>("rlbCodigoBarrasFS");
  const TfscTipoEmissao tpEmis = nfe.Ide.tpEmis;
  barrasFS.Visible = tpEmis == teContingencia || tpEmis == teFSDA;
  TBand& aviso = B("rlbAvisoContingencia");
  // The contingency band shows for every emission type but the normal one; the text set below is
  // the default, which the DPEC case may replace.
  aviso.Visible = tpEmis != teNormal;
  aviso.Control<TLabel>("rllContingencia").Caption =
      "DANFE em Contingência - Impresso em decorrência de problemas técnicos";
  TLabel& portal1 = L("rllDadosVariaveis1a");
  TLabel& portal2 = L("rllDadosVariaveis1b");
  TLabel& portal3 = L("rllDadosVariaveis2");
  // Portal lines start hidden, and the cases below turn on those that apply.
  portal1.Visible = portal2.Visible = portal3.Visible = false;
  const std::string textoProtocolo = nfe.procNFe.nProt + " " + DataHora(nfe.procNFe.dhRecbto);
  switch (tpEmis) {
    case teContingencia:
    case teFSDA: {
      titulo.Caption = "DADOS DA NF-E";
      // In these two types the field meant for the protocol shows the contingency data instead,
      // both as grouped digits and as a second bar code. The bar code needs an even number of
      // digits, as for the main key.
      const std::string contingencia = TDAZoNFe::GerarChaveContingencia(nfe);
      barrasFS.Text = contingencia;
      barrasFS.Visible = !contingencia.empty() && contingencia.size() % 2 == 0;
      protocolo.Caption = FormatarChaveAcesso(contingencia);
      break;
    }
    case teDPEC:
      portal1.Visible = portal2.Visible = true;
      // Without a protocol in the note, the registration number comes from the component's
      // Protocolo and the title changes to match. Once a protocol exists, the note prints like an
      // authorised one.
      if (Trim(nfe.procNFe.nProt).empty()) {
        aviso.Visible = true;
        aviso.Control<TLabel>("rllContingencia").Caption =
            "DANFE impresso em contingência - DPEC regularmente recebida pela Receita Federal do Brasil";
        titulo.Caption = "NÚMERO DE REGISTRO DO EPEC";
        protocolo.Caption = d.Protocolo;
      } else {
        protocolo.Caption = textoProtocolo;
      }
      break;
    case teNormal:
    case teSCAN:
    case teSVCAN:
    case teSVCRS:
    case teSVCSP:
      // The portal lines show once SEFAZ has returned a status.
      if (nfe.procNFe.cStat > 0) portal1.Visible = portal2.Visible = portal3.Visible = true;
      if (G.Paisagem) portal3.Visible = false;
      // A protocol given to the component takes precedence over the one stored in the note.
      protocolo.Caption = !d.Protocolo.empty() ? d.Protocolo : textoProtocolo;
      break;
    case teOffLine: break;
  }
  // The reason is printed when both the time of entry and the justification are present.
  if (nfe.Ide.dhCont > 0 && !nfe.Ide.xJust.empty())
    aviso.Control<TLabel>("rllContingencia2").Caption =
        "Data / Hora da entrada em contingência: " + FormatarDataHoraBR(nfe.Ide.dhCont) +
        " Motivo contingência: " + nfe.Ide.xJust;
}

// Padded to nine digits, so 1234 reads Nº 000001234; the landscape form overrides this with a
// grouped number.
std::string TfrlDANFeRLRetrato::TextoNumero() const { return "Nº " + InteiroComZeros(fpNFe->Ide.nNF, 9); }

std::string TfrlDANFeRLRetrato::TextoSerie() const { return "SÉRIE " + InteiroComZeros(fpNFe->Ide.serie, 3); }

void TfrlDANFeRLRetrato::PreencherEmitente() {
  const TNFe& nfe = *fpNFe;
  TDAZoNFeDANFeRL& d = *fpDANFe;
  const auto& e = nfe.Emit.EnderEmit;
  for (const char* banda : {"rlbReciboHeader", "rlbReciboHeaderBarra", "rlbReciboRodape", "rlbEmitente"}) {
    auto* l = dynamic_cast<TLabel*>(B(banda).FindControl("rllRecebemosDe"));
    if (!l) continue;
    // The first caption found is kept as the template. Once %s has been replaced it is gone from
    // the label, so a later run with another issuer must start again from this copy.
    if (FRecebemoDe.empty()) FRecebemoDe = l->Caption;
    l->Caption = SubstituirTexto(FRecebemoDe, "%s", nfe.Emit.xNome);
  }
  auto& nome = B("rlbEmitente").Control<TMemo>("rlmEmitente");
  nome.SetText(d.ManterNomeImpresso(nfe.Emit.xNome, nfe.Emit.xFant));
  // Street, number and complement come together as in Rua A, 10 Sala 2; an empty number or 0 drops
  // out together with its comma.
  std::string linha1 = Trim(e.xLgr) + Numero(e.nro);
  if (!Trim(e.xCpl).empty()) linha1 += " " + Trim(e.xCpl);
  linha1 += " - " + Trim(e.xBairro) + (G.Paisagem ? " CEP:" : " - CEP:") + FormatarCEPInteiro(e.CEP) + " - " + e.xMun +
            " - " + e.UF;
  // Optional lines are added only when filled, so the address block has no blank rows in it.
  std::vector<std::string> linhas{linha1};
  std::string fone = "TEL: " + FormatarFone(e.fone);
  if (!d.Fax.empty()) fone += " - FAX: " + FormatarFone(d.Fax);
  linhas.push_back(fone);
  if (!d.Site.empty()) linhas.push_back(d.Site);
  if (!d.Email.empty()) linhas.push_back(d.Email);
  B("rlbEmitente").Control<TMemo>("rlmEndereco").Lines = linhas;
  Valor("rllInscricaoEstadual", nfe.Emit.IE);
  Valor("rllInscrEstSubst", nfe.Emit.IEST);
  Valor("rllCNPJ", FormatarCNPJouCPF(nfe.Emit.CNPJCPF));
}

// ---- Boxes ----

void TfrlDANFeRLRetrato::PreencherDestinatario() {
  const TNFe& nfe = *fpNFe;
  const auto& e = nfe.Dest.EnderDest;
  Valor("rllDestNome", nfe.Dest.xNome);
  // A foreign identification replaces the CNPJ or CPF when it is present.
  Valor("rllDestCNPJ", !nfe.Dest.idEstrangeiro.empty() ? nfe.Dest.idEstrangeiro : FormatarCNPJouCPF(nfe.Dest.CNPJCPF));
  std::string endereco = e.xLgr + Numero(e.nro);
  if (!e.xCpl.empty()) endereco += " " + e.xCpl;
  Valor("rllDestEndereco", endereco);
  Valor("rllDestBairro", e.xBairro);
  // A postal code of zero stands for not informed and prints blank.
  Valor("rllDestCEP", e.CEP > 0 ? FormatarCEPInteiro(e.CEP) : std::string());
  Valor("rllDestCidade", e.xMun);
  Valor("rllDestFone", FormatarFone(e.fone));
  Valor("rllDestUF", e.UF);
  Valor("rllDestIE", nfe.Dest.IE);
}

void TfrlDANFeRLRetrato::PreencherLocal(const TLocal& ALocal, const std::string& APrefixo, const std::string& ABanda) {
  // The street alone decides whether the box shows. The prefix completes the label names, so Ret
  // gives rllRetNome and Ent gives rllEntNome.
  B(ABanda).Visible = !Trim(ALocal.xLgr).empty();
  Valor("rll" + APrefixo + "Nome", ALocal.xNome);
  Valor("rll" + APrefixo + "CNPJ", FormatarCNPJouCPF(ALocal.CNPJCPF));
  Valor("rll" + APrefixo + "IE", ALocal.IE);
  std::string endereco = ALocal.xLgr + Numero(ALocal.nro);
  if (!ALocal.xCpl.empty()) endereco += " - " + ALocal.xCpl;
  Valor("rll" + APrefixo + "Endereco", endereco);
  Valor("rll" + APrefixo + "Bairro", ALocal.xBairro);
  Valor("rll" + APrefixo + "CEP", ALocal.CEP > 0 ? FormatarCEPInteiro(ALocal.CEP) : std::string());
  Valor("rll" + APrefixo + "Cidade", ALocal.xMun);
  Valor("rll" + APrefixo + "UF", ALocal.UF);
  Valor("rll" + APrefixo + "Fone", FormatarFone(ALocal.fone));
}

void TfrlDANFeRLRetrato::PreencherFatura() {
  const TNFe& nfe = *fpNFe;
  TBand& banda = B("rlbFaturaReal");
  const auto& fat = nfe.Cobr.Fat;
  const bool comFatura = !Trim(fat.nFat).empty();
  bool ok = false;
  const bool v4 = DblParaVersaoDF(ok, nfe.infNFe.Versao()) == ve400 && ok;
  banda.Visible = fpDANFe->ExibeCampoFatura;
  // From version 4.00 the payment indicator is not used here: the cell becomes a plain heading and
  // the box needs a bill number to show.
  if (v4) {
    Valor("capIndPag", "");
    Valor("rllIndPag", "DADOS DA FATURA");
    banda.Visible = banda.Visible && comFatura;
  } else {
    Valor("capIndPag", "PAGAMENTO");
    // For cash and term payment the box shows even without a bill, since the indicator is worth
    // printing by itself; other values need a bill number.
    switch (nfe.Ide.indPag) {
      case ipVista: Valor("rllIndPag", G.Paisagem ? "PAGAMENTO À VISTA" : "PAGAMENTO A VISTA"); break;
      case ipPrazo: Valor("rllIndPag", "PAGAMENTO A PRAZO"); break;
      default:
        Valor("rllIndPag", "OUTROS");
        banda.Visible = banda.Visible && comFatura;
        break;
    }
  }
  const char* captions[][2] = {{"capFatNumero", "NÚMERO"},
                               {"capFatOriginal", "VALOR ORIGINAL"},
                               {"capFatDesconto", "VALOR DESCONTO"},
                               {"capFatLiquido", "VALOR LÍQUIDO"}};
  // Without a bill the captions are blanked with their values, which leaves the payment text alone
  // in the box.
  for (const auto& c : captions) Valor(c[0], comFatura ? c[1] : "");
  Valor("rllFatNumero", comFatura ? fat.nFat : "");
  Valor("rllFatOriginal", comFatura ? Dinheiro(fat.vOrig) : "");
  Valor("rllFatDesconto", comFatura ? Dinheiro(fat.vDesc) : "");
  Valor("rllFatLiquido", comFatura ? Dinheiro(fat.vLiq) : "");
}

void TfrlDANFeRLRetrato::PreencherDuplicatas() {
  const auto& dup = fpNFe->Cobr.Dup;
  TBand& banda = B("rlbFatura");
  banda.Visible = dup.Count() > 0;
  // Landscape has 15 places in rows of five and portrait 60 in rows of four. Installments beyond
  // the places are not printed.
  const int slots = G.Paisagem ? 15 : 60;
  const int porLinha = G.Paisagem ? 5 : 4;
  const int passo = G.Paisagem ? 12 : 13;
  // A number longer than its field (up to 60 characters) wraps, and its row grows by the lines it takes.
  int acrescimo = 0;
  // Empty places are also written, which clears what an earlier run left. acrescimo holds the
  // growth of the rows above, so it is updated only after the current row has been placed.
  for (int linha = 0; linha * porLinha < slots; ++linha) {
    int extra = 0;
    for (int i = linha * porLinha; i < std::min(slots, (linha + 1) * porLinha); ++i) {
      const std::string n = std::to_string(i + 1);
      const bool preenche = i < static_cast<int>(dup.Count());
      const TDupCollectionItem* item = preenche ? dup.Items(i) : nullptr;
      Valor("rllFatNum" + n, item ? item->nDup : "");
      Valor("rllFatData" + n, item ? FormatarDataBR(item->dVenc) : "");
      Valor("rllFatValor" + n, item ? Dinheiro(item->vDup) : "");
      TLabel& numero = L("rllFatNum" + n);
      // An empty place counts as one line. A number that wraps to three lines at 9 pixels a line
      // makes the row 18 pixels taller.
      const int linhas = item ? static_cast<int>(report::WrapText(numero.Font, item->nDup, numero.Width).size()) : 1;
      numero.WordWrap = linhas > 1;
      numero.Height = 11 + report::LineHeight(numero.Font) * (linhas - 1);
      extra = std::max(extra, report::LineHeight(numero.Font) * (linhas - 1));
      // Positions are computed from the frame and not from the current Top, so running again does
      // not move them further. In portrait, the second row under a growth of 18 sits at 13 + 13 +
      // 18 = 44 below the frame's top.
      for (const char* campo : {"rllFatNum", "rllFatData", "rllFatValor"})
        L(campo + n).Top = B("rlbFatura").Control<TShape>("rliFatura").Top + 13 + passo * linha + acrescimo;
    }
    acrescimo += extra;
  }
  DimensionarQuadro(banda, "Fatura", std::min(static_cast<int>(dup.Count()), slots), porLinha, "DUPL", "DUPLICATAS",
                    acrescimo);
}

void TfrlDANFeRLRetrato::PreencherPagamentos() {
  const auto& pag = fpNFe->pag;
  TBand& banda = B("rlbPagamentoReal");
  // The payment frame needs both the option that asks for a frame and at least one payment.
  banda.Visible = fpDANFe->ExibeCampoDePagamento == eipQuadro && pag.Count() > 0;
  const int slots = G.Paisagem ? 15 : 16;
  const int porLinha = G.Paisagem ? 5 : 4;
  for (int i = 0; i < slots; ++i) {
    // Payment labels are numbered from 0, unlike the installments, which are numbered from 1.
    const std::string n = std::to_string(i);
    const TpagCollectionItem* item = i < static_cast<int>(pag.Count()) ? pag.Items(i) : nullptr;
    Valor("RLPagDescricao" + n, item ? FormaPagamentoParaDescricao(item->tPag, item->xPag).substr(0, 22) : "");
    Valor("RLPagValor" + n, item ? Dinheiro(item->vPag) : "");
  }
  DimensionarQuadro(banda, "Pagamento", std::min(static_cast<int>(pag.Count()), slots), porLinha, "PAGT", "PAGAMENTO");
}

void TfrlDANFeRLRetrato::DimensionarQuadro(report::TBand& ABanda, const std::string& AQuadro, int AEntradas,
                                           int APorLinha, const std::string& ATituloCurto,
                                           const std::string& ATituloLongo, int AAcrescimo) {
  // Rounds up to whole rows: five entries at four a row give (5 + 3) / 4 = 2. No entries still
  // give one row, so the frame keeps its smallest height.
  const int linhas = std::max(1, (AEntradas + APorLinha - 1) / APorLinha);
  auto& caixa = ABanda.Control<TShape>("rli" + AQuadro);
  // Two portrait rows give 27 + 13 = 40, plus what wrapped texts added.
  caixa.Height = 27 + (G.Paisagem ? 12 : 13) * (linhas - 1) + AAcrescimo;
  ABanda.Height = caixa.Top + caixa.Height + (G.Paisagem ? 1 : 5);
  // The separators run the whole height of the frame and must follow it; they are found by the
  // frame's name after sep.
  for (const auto& c : ABanda.Controls())
    if (c->Name.rfind("sep" + AQuadro, 0) == 0) c->Height = caixa.Height;
  if (G.Paisagem) {
    // Up to five entries fill a single landscape row, too short for the long title turned on its
    // side.
    ABanda.Control<TLabel>("rllTitulo" + AQuadro).Caption = AEntradas <= 5 ? ATituloCurto : ATituloLongo;
    AjustarSecao(ABanda, "rllTitulo" + AQuadro, caixa.Height);
  }
}

void TfrlDANFeRLRetrato::PreencherImposto() {
  const TICMSTot& t = fpNFe->Total.ICMSTot;
  const bool tributos = t.vTotTrib.ToDouble() > 0;
  Valor("rllBaseICMS", Dinheiro(t.vBC));
  Valor("rllValorICMS", Dinheiro(t.vICMS));
  Valor("rllBaseICMSST", Dinheiro(t.vBCST));
  Valor("rllValorICMSST", Dinheiro(t.vST));
  Valor("rllTotalTributos", tributos ? Dinheiro(t.vTotTrib) : "");
  Valor("rllTotalProdutos", Dinheiro(t.vProd));
  Valor("rllFrete", Dinheiro(t.vFrete));
  Valor("rllSeguro", Dinheiro(t.vSeg));
  Valor("rllDescontos", Dinheiro(t.vDesc));
  Valor("rllAcessorias", Dinheiro(t.vOutro));
  Valor("rllValorIPI", Dinheiro(t.vIPI));
  Valor("rllTotalNF", Dinheiro(t.vNF));
  // The first row's cells move with the approximate taxes' cell.
  TBand& banda = B("rlbImposto");
  // bordas holds six edges for five cells, and cell i lies between edges i and i + 1. Without the
  // approximate taxes the last two edges are equal, which leaves the fifth cell without width
  // while the other four share the row.
  const int fim = X(573);
  std::vector<int> bordas;
  if (G.Paisagem) {
    // Landscape: the fifth cell from 638, the three before it 152 wide, or 190 without the fifth.
    bordas = tributos ? std::vector<int>{X(0), G.X0 + 182, G.X0 + 334, G.X0 + 486, G.X0 + 638, fim}
                      : std::vector<int>{X(0), fim - 570, fim - 380, fim - 190, fim, fim};
  } else {
    bordas = tributos ? std::vector<int>{X(0), X(112), X(228), X(344), X(460), fim}
                      : std::vector<int>{X(0), X(141), X(285), X(429), fim, fim};
  }
  const char* nomes[] = {"rllBaseICMS", "rllValorICMS", "rllBaseICMSST", "rllValorICMSST", "rllTotalTributos"};
  for (int i = 0; i < 5; ++i) {
    const int left = bordas[i];
    const int right = bordas[i + 1];
    const std::string n = nomes[i];
    const std::string sufixo = n.substr(3);
    const bool visivel = tributos || i < 4;
    for (const std::string& nome : {"cap" + sufixo, n}) {
      TLabel& l = banda.Control<TLabel>(nome);
      l.Left = left + 3;
      // A cell without width would give -6 here, so the width stops at zero.
      l.Width = std::max(0, right - left - 6);
      l.Visible = visivel;
    }
    // The first cell has no separator; Celula did not create one for it.
    if (i > 0) {
      report::TControl& sep = *banda.FindControl("sep" + sufixo);
      sep.Left = left;
      // Set both ways, so the separator comes back when a later note has the taxes.
      sep.Visible = visivel;
    }
  }
}

void TfrlDANFeRLRetrato::PreencherISSQN() {
  const TNFe& nfe = *fpNFe;
  const TISSQNtot& t = nfe.Total.ISSQNtot;
  const double soma = t.vServ.ToDouble() + t.vBC.ToDouble() + t.vISS.ToDouble();
  // The service tax box shows when the option asks for it, or when there are amounts and a
  // municipal registration. PaginasSeguintes hides it again after page one.
  B("rlbISSQN").Visible = fpDANFe->ExibeDadosISSQN || (soma > 0 && !Trim(nfe.Emit.IM).empty());
  Valor("rllISSQNInscricao", nfe.Emit.IM);
  Valor("rllISSQNValorServicos", Dinheiro(t.vServ));
  Valor("rllISSQNBaseCalculo", Dinheiro(t.vBC));
  Valor("rllISSQNValor", Dinheiro(t.vISS));
}

void TfrlDANFeRLRetrato::PreencherTransporte() {
  const TTransp& tr = fpNFe->Transp;
  Valor("rllTransNome", tr.Transporta.xNome);
  // The description of the freight mode depends on the layout version; a version that cannot be
  // read is treated as 4.00.
  Valor("rllTransModFrete", ModalidadeFreteParaDescricao(tr.modFrete, [&] {
          bool ok = false;
          const TfscVersaoDF v = DblParaVersaoDF(ok, fpNFe->infNFe.Versao());
          return ok ? v : ve400;
        }()));
  Valor("rllTransCodigoANTT", tr.veicTransp.RNTC);
  Valor("rllTransPlaca", tr.veicTransp.placa);
  Valor("rllTransUFPlaca", tr.veicTransp.UF);
  Valor("rllTransCNPJ", Trim(tr.Transporta.CNPJCPF).empty() ? "" : FormatarCNPJouCPF(tr.Transporta.CNPJCPF));
  Valor("rllTransEndereco", tr.Transporta.xEnder);
  Valor("rllTransCidade", tr.Transporta.xMun);
  Valor("rllTransUF", tr.Transporta.UF);
  Valor("rllTransIE", tr.Transporta.IE);

  TBand& banda = B("rlbTransp");
  const char* campos[] = {"rllTransQTDE",      "rllTransEspecie",   "rllTransMarca",
                          "rllTransNumeracao", "rllTransPesoBruto", "rllTransPesoLiquido"};
  // Fills six fields from one volume, or blanks them when given null. The labels come through a
  // function, so the same code serves the fixed row and the added ones. Zero quantities and
  // weights print blank.
  auto preencher = [&](const TVolCollectionItem* vol, auto&& rotulo) {
    const std::string peso = "#,##0.000";
    rotulo(0).Caption = vol && vol->qVol > 0 ? std::to_string(vol->qVol) : "";
    rotulo(1).Caption = vol ? vol->esp : "";
    rotulo(2).Caption = vol ? vol->marca : "";
    rotulo(3).Caption = vol ? vol->nVol : "";
    rotulo(4).Caption = vol && vol->pesoB.ToDouble() > 0 ? FormatarFloatBR(vol->pesoB.ToDouble(), peso) : "";
    rotulo(5).Caption = vol && vol->pesoL.ToDouble() > 0 ? FormatarFloatBR(vol->pesoL.ToDouble(), peso) : "";
  };
  // The volume fields are one text line high at the row's bottom; each further volume one line lower.
  const int alturaLinha = report::LineHeight(L(campos[0]).Font);
  for (const char* campo : campos) {
    TLabel& l = L(campo);
    // The bottom edge stays in place: a field at 100 with height 21 and a line of 9 moves to 112
    // with height 9, still ending at 121. Running it again changes nothing.
    l.Top = l.Top + l.Height - alturaLinha;
    l.Height = alturaLinha;
  }
  preencher(tr.Vol.Count() > 0 ? tr.Vol.Items(0) : nullptr, [&](int i) -> TLabel& { return L(campos[i]); });
  const int extras = std::max(0, static_cast<int>(tr.Vol.Count()) - 1);
  for (int v = 1; v <= extras; ++v) {
    auto rotulo = [&](int i) -> TLabel& {
      const std::string nome = std::string(campos[i]) + std::to_string(v);
      // A label made in an earlier run, such as rllTransQTDE1, is used again, so a name is not
      // added twice.
      if (auto* existe = dynamic_cast<TLabel*>(banda.FindControl(nome))) return *existe;
      const TLabel& modelo = L(campos[i]);
      TLabel& copia = banda.Add<TLabel>(nome, modelo.Left, modelo.Top + v * alturaLinha, modelo.Width, modelo.Height);
      copia.Alignment = modelo.Alignment;
      copia.AutoSize = modelo.AutoSize;
      // The model already went through AplicarFontes, so the copy takes the final font and needs
      // no pass of its own.
      copia.Font = modelo.Font;
      copia.Tag = modelo.Tag;
      copia.Layout = modelo.Layout;
      return copia;
    };
    preencher(tr.Vol.Items(v), rotulo);
  }
  auto& caixa = banda.Control<TShape>("rliTransp");
  // Three rows of cells plus one line per further volume: with H at 30 and two extra lines of 9,
  // 91 + 18 = 109.
  caixa.Height = 3 * H + 1 + extras * alturaLinha;
  banda.Height = caixa.Top + caixa.Height + 2;
  // Only the separators of the volume row stretch; those of the two rows above keep their height.
  for (const auto& c : banda.Controls())
    if (c->Name.rfind("sepVol", 0) == 0) c->Height = H + 1 + extras * alturaLinha;
  if (G.TituloLateral > 0) AjustarSecao(banda, "rllTituloTransp", caixa.Height);
}

void TfrlDANFeRLRetrato::PreencherDadosAdicionais() {
  TDAZoNFeDANFeRL& d = *fpDANFe;
  TBand& banda = B("rlbDadosAdicionais");
  TMemo& memo = banda.Control<TMemo>("rlmDadosAdicionais");
  const std::string texto = d.ManterInformacoesDadosAdicionais(*fpNFe);
  // A memo outside the report does the measuring, with the same font and width, so trial texts do
  // not touch the printed one.
  TMemo medida;
  medida.Font = memo.Font;
  medida.Width = memo.Width;
  medida.Height = memo.Height;
  medida.SetText(texto);
  banda.Control<TMemo>("rlmDadosFisco").SetText(fpNFe->procNFe.xMsg);
  TBand& continuacao = B("rlbContinuacaoInformacoesComplementares");
  // Replaces the text held by medida, so after a call it contains the last text tried and not
  // necessarily the whole one.
  auto cabe = [&](const std::string& t) {
    medida.SetText(t);
    return report::MemoTextHeight(medida) <= memo.Height;
  };
  FTextoContinuacao.clear();
  // With automatic expansion the first test decides and cabe is not called, so medida still holds
  // the whole text when its height is read further down.
  if (d.ExpandirDadosAdicionaisAuto || cabe(texto)) {
    continuacao.Visible = false;
    FTextoDadosAdicionais = texto;
  } else {
    continuacao.Visible = true;
    // The longest head cut at a blank or line break that fits; without any, everything continues.
    std::vector<size_t> cortes;
    for (size_t i = 0; i < texto.size(); ++i)
      if (texto[i] == ' ' || texto[i] == '\r' || texto[i] == '\n') cortes.push_back(i);
    // Binary search for how many cuts can be kept: lo counts those known to fit, 0 being none. It
    // relies on the height not falling as the text grows.
    size_t lo = 0, hi = cortes.size();
    while (lo < hi) {
      // Rounding up is needed to end the loop: with lo 3 and hi 4, rounding down would give 3
      // again and again. With cuts at 4, 9 and 15, where 9 fits and 15 does not, the tries are 2
      // and 3 and the cut falls at 9.
      const size_t meio = (lo + hi + 1) / 2;
      if (cabe(texto.substr(0, cortes[meio - 1])))
        lo = meio;
      else
        hi = meio - 1;
    }
    const size_t corte = lo == 0 ? 0 : cortes[lo - 1];
    FTextoDadosAdicionais = texto.substr(0, corte);
    // Blanks and line breaks at the cut are dropped, so the continuation starts with a word and
    // not with an empty line.
    size_t resto = corte;
    while (resto < texto.size() && (texto[resto] == ' ' || texto[resto] == '\r' || texto[resto] == '\n')) ++resto;
    FTextoContinuacao = texto.substr(resto);
  }
  memo.SetText(FTextoDadosAdicionais);
  TMemo& memoContinuacao = continuacao.Control<TMemo>("rlmContinuacaoDadosAdicionais");
  memoContinuacao.SetText(FTextoContinuacao);
  if (continuacao.Visible) {
    // The sizes are chained: the memo takes its text's height, the frame ends 2 pixels below it
    // and the band 1 pixel below the frame.
    const int altura = report::MemoTextHeight(memoContinuacao);
    memoContinuacao.Height = altura;
    const int fundo = memoContinuacao.Top + altura + 2;
    continuacao.Control<TShape>("rliContinuacao").Height = fundo - continuacao.Control<TShape>("rliContinuacao").Top;
    continuacao.Height = fundo + 1;
  }
  if (d.ExpandirDadosAdicionaisAuto) {
    memo.AutoSize = true;
    // The memo can grow but does not get shorter than its present height.
    const int altura = std::max(memo.Height, report::MemoTextHeight(medida));
    memo.Height = altura;
    auto& caption = banda.Control<TLabel>("capDadosAdicionais");
    // With the caption at 2, the memo at 12 and a height of 100, the frame is 120 tall and the
    // footer texts go to 123. The tax authority's frame gets the same height to stay level.
    const int frame = memo.Top + altura - caption.Top + 10;
    for (const char* nome : {"rliDadosAdicionais", "rliDadosFisco"}) banda.Control<TShape>(nome).Height = frame;
    const int abaixo = caption.Top + frame + 1;
    L("rllUsuario").Top = abaixo;
    L("rllSistema").Top = abaixo;
    banda.AutoExpand = true;
    banda.Height = abaixo + L("rllUsuario").Height + 1;
  }
}

// ---- Fonts ----

void TfrlDANFeRLRetrato::AplicarFonte(report::TControl& c) {
  const TFonte& f = fpDANFe->Fonte;
  // A panel has no font to set here, so the pass goes on to the controls inside it; the landscape
  // stub is built from panels.
  if (auto* painel = dynamic_cast<report::TPanel*>(&c)) {
    for (const auto& filho : painel->Controls()) AplicarFonte(*filho);
    return;
  }
  report::TFont* fonte = FonteDe(c);
  if (!fonte) return;
  // Values follow the component's bold option and size, one point larger in landscape. The address
  // is kept out of bold, and its size is set at the end of AplicarFontes.
  if (c.Tag == tagCampo || c.Tag == tagValorPaisagem || c.Tag == tagEndereco) {
    fonte->Bold = c.Tag == tagEndereco ? false : f.Negrito;
    if (c.Tag != tagEndereco) fonte->Size = f.TamanhoFonteDemaisCampos + (G.Paisagem ? 1 : 0);
  }
  if (c.Tag == tagInfCompl) fonte->Size = f.TamanhoFonteInformacoesComplementares;
  if (f.Nome == nfCourierNew) {
    fonte->Name = "Courier New";
    // Courier New has wide characters, so these tags lose a point. Item texts also move up a pixel
    // to sit right in their row.
    if (c.Tag == tagOutro || c.Tag == tagCampo || c.Tag == tagPortal || c.Tag == tagItem || c.Tag == tagCaption)
      MenosUmPonto(*fonte);
    if (c.Tag == tagItem) c.Top -= 1;
  } else if (c.Tag != tagInfCompl) {
    // Complementary information keeps the typeface it was built with unless Courier New is chosen.
    fonte->Name = f.NomeFamilia();
    if (c.Tag == tagEndereco) MenosUmPonto(*fonte);
  }
  // Narrows the left-aligned values by fpAuxDiferencaPDF, stopping at zero; centred and
  // right-aligned ones keep their width and so their position.
  if ((c.Tag == tagCampo || c.Tag == tagValorPaisagem) && fpAuxDiferencaPDF > 0) {
    if (auto* l = dynamic_cast<TLabel*>(&c); l && l->Alignment == TAlignment::Left)
      l->Width = std::max(0, l->Width - fpAuxDiferencaPDF);
  }
}

void TfrlDANFeRLRetrato::AplicarFontes() {
  const TFonte& f = fpDANFe->Fonte;
  // Set before the walk, so a point taken off there counts from the configured size.
  B("rlbEmitente").Control<TMemo>("rlmEmitente").Font.Size = f.TamanhoFonteRazaoSocial;
  for (report::TBand* banda : RLNFe.Bands())
    for (const auto& c : banda->Controls()) AplicarFonte(*c);
  if (f.Nome == nfCourierNew) {
    TLabel& numero = L("rllNumNF1");
    // The large number needs more than the usual single point to fit its box in Courier New.
    MenosUmPonto(numero.Font, G.Paisagem ? 2 : 3);
    numero.Top += 1;
    if (!G.Paisagem) MenosUmPonto(L("rllChave").Font);
  }
  // Set after the walk, so the configured size stands whatever the walk did to it; zero or less
  // gives 7.
  B("rlbEmitente").Control<TMemo>("rlmEndereco").Font.Size = f.TamanhoFonteEndereco > 0 ? f.TamanhoFonteEndereco : 7;
}

// ---- Pages ----

void TfrlDANFeRLRetrato::PaginasSeguintes() {
  // These footers belong to page one, and hiding them gives their room to the items that follow.
  B("rlbISSQN").Visible = false;
  B("rlbDadosAdicionais").Visible = false;
  TBand& cabecalho = B("rlbCabecalhoItens");
  // Without items the later pages hold just the continued information, so the column headings are
  // dropped.
  if (fpQuantItens > 0) {
    if (!fpDANFe->ExpandirDadosAdicionaisAuto) cabecalho.Height = 35;
    cabecalho.Control<TLabel>("rllTituloItens").Caption = "CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS";
  } else {
    cabecalho.Visible = false;
  }
  RLNFe.Watermark.Top = 300;
}

void TfrlDANFeRLRetrato::PosicionarMarcaDagua() {
  // Runs from the additional data's handler, when the fill steps have already set the heights of
  // the bands. Landscape keeps the position given by Preparar.
  if (RLNFe.PageNumber() != 1 || G.Paisagem) return;
  // Between the item heading's top and the additional data's top, on the first page.
  int topo = 0;
  // Adds up what is printed above the items and stops at the first band that belongs to the item
  // area.
  for (report::TBand* banda : RLNFe.Bands()) {
    if (banda->Name == "rlbCabecalhoItens" || banda->Name == "rlbCanceladaDenegada" ||
        banda->Name == "rlbAvisoContingencia")
      break;
    if (banda->Visible && banda->BandType != TBandType::Footer) topo += banda->Height;
  }
  int rodape = 0;
  for (report::TBand* banda : RLNFe.Bands())
    if (banda->BandType == TBandType::Footer && banda->Visible) rodape += banda->Height;
  const int altura = RLNFe.Page.HeightPixels() - report::MmToPixels(RLNFe.Page.TopMarginMm()) -
                     report::MmToPixels(RLNFe.Page.BottomMarginMm()) - rodape;
  // Centres the mark between both limits: with topo 400, altura 900 and a box of 234 the top is
  // 400 + 250 - 117 = 533.
  RLNFe.Watermark.Top = topo + (altura - topo) / 2 - RLNFe.Watermark.Height / 2;
}

}  // namespace nfe

namespace nfe {

// ---- One item row ----

void TfrlDANFeRLRetrato::PreencherItem(const TDetCollectionItem& AItem) {
  TDAZoNFeDANFeRL& d = *fpDANFe;
  const TProd& p = AItem.Prod;
  const TICMS& icms = AItem.Imposto.ICMS;
  TBand& linha = B("rlbItens");
  // A column the layout does not have, such as EAN in portrait, is passed over, so the calls below
  // need no test of their own.
  auto texto = [&](const std::string& coluna, const std::string& valor) {
    if (auto* l = dynamic_cast<report::TLabel*>(linha.FindControl("txt" + coluna))) l->Caption = valor;
  };
  // Landscape can show the EAN in its own column, so its code column gets the plain code.
  texto("Codigo", G.Paisagem ? p.cProd : d.ManterCodigo(p.cEAN, p.cProd));
  texto("EAN", p.cEAN);
  texto("Descricao", d.ManterXProd(*fpNFe, FNumItem));
  texto("NCM", p.NCM);
  texto("CFOP", p.CFOP);
  const std::string situacao =
      fpNFe->Emit.CRT == crtSimplesNacional ? CSOSNIcmsParaStr(icms.CSOSN) : CSTIcmsParaStr(icms.CST);
  const bool servico = !Trim(AItem.Imposto.ISSQN.cListServ).empty();
  // The origin digit comes before the tax situation, so 0 and 00 print as 000. Portrait leaves the
  // cell blank for service items.
  texto("CST", servico && !G.Paisagem ? std::string() : OrigemMercadoriaParaStr(icms.orig) + situacao);
  switch (d.ImprimeValor) {
    case iuTributavel:
      texto("Unidade", p.uTrib);
      texto("Quantidade", d.FormatarQuantidade(p.qTrib.ToDouble(), true));
      texto("ValorUnitario", d.FormatarValorUnitario(p.vUnTrib));
      break;
    case iuComercialETributavel:
      // Equal units would print the same figures twice, so that case falls through to the
      // commercial values alone.
      if (p.uCom != p.uTrib) {
        texto("Unidade", d.ManterUnidades(p.uCom, p.uTrib));
        texto("Quantidade", d.ManterQuantidades(p.qCom.ToDouble(), p.qTrib.ToDouble()));
        texto("ValorUnitario", d.ManterValoresUnitarios(p.vUnCom, p.vUnTrib));
        break;
      }
      [[fallthrough]];
    case iuComercial:
      texto("Unidade", p.uCom);
      texto("Quantidade", d.FormatarQuantidade(p.qCom.ToDouble(), true));
      texto("ValorUnitario", d.FormatarValorUnitario(p.vUnCom));
      break;
  }
  const double desconto = d.ManterVDesc(p.vDesc.ToDouble(), p.vUnCom, p.qCom.ToDouble());
  // An item of 100 with a discount of 10 puts 10 in the total's column and 90 in the discount's,
  // matching the headings Preparar swaps under the same condition.
  if (d.ImprimeTotalLiquido && FColunaDesconto) {
    texto("ValorTotal", Dinheiro(desconto));
    texto("Desconto", Dinheiro(p.vProd.ToDouble() - desconto));
  } else {
    // Without the discount column the only value column shows the item's value.
    texto("ValorTotal", Dinheiro(p.vProd));
    texto("Desconto", Dinheiro(desconto));
  }
  texto("BaseICMS", Dinheiro(icms.vBC));
  texto("ValorICMS", Dinheiro(icms.vICMS));
  texto("BaseICMSST", Dinheiro(icms.vBCST));
  texto("ValorICMSST", Dinheiro(icms.vICMSST));
  texto("ValorIPI", Dinheiro(AItem.Imposto.IPI.vIPI));
  texto("AliqICMS", Dinheiro(icms.pICMS));
  texto("AliqIPI", Dinheiro(AItem.Imposto.IPI.pIPI));

  // Texts of more lines make the row taller; the lines follow.
  int linhas = 1;
  // The cell with the most lines sets the row's height. Wrapped labels are measured at their
  // width; in the others the line breaks in the text are counted.
  for (const auto& c : linha.Controls()) {
    auto* l = dynamic_cast<report::TLabel*>(c.get());
    if (!l) continue;
    const int n = l->WordWrap ? static_cast<int>(report::WrapText(l->Font, l->Caption, l->Width).size())
                              : 1 + static_cast<int>(std::count(l->Caption.begin(), l->Caption.end(), '\n'));
    linhas = std::max(linhas, n);
  }
  // Three lines of 9 pixels need 28; a smaller result gives way to the configured item height.
  const int altura = std::max(FAlturaItem, linhas * report::LineHeight(L("txtDescricao").Font) + 1);
  linha.Height = altura;
  // Separators are stretched along with the texts, so the vertical lines meet those of the next
  // row.
  for (const auto& c : linha.Controls()) c->Height = altura;

  // The index starts at 0, so the second, fourth and further even rows are shaded. Both properties
  // are set for each row because one band serves them all.
  const bool sombra = d.AlternaCoresProdutos && FNumItem % 2 == 1;
  linha.Transparent = !sombra;
  linha.Color = fpCorDestaqueProdutos;

  // This band comes after the row in the sub-detail, so its text, height and visibility must be
  // ready before the row is printed.
  TBand& inf = B("RLBandInfAd");
  // A semicolon in the item's information marks a line break.
  std::string adicional = SubstituirTexto(Trim(AItem.infAdProd), ";", "\r\n");
  inf.Visible = !adicional.empty() && d.ExibeInforAdicProduto == infSeparadamente;
  if (inf.Visible) {
    report::TMemo& memo = inf.Control<report::TMemo>("rlmInfAd");
    memo.SetText(adicional);
    // The memo takes the height of its text, the band adds 2 pixels, and the frame goes 1 pixel
    // past the band so its sides reach the next row.
    memo.Height = report::MemoTextHeight(memo);
    inf.Height = memo.Height + 2;
    inf.Control<report::TShape>("rliInfAd").Height = inf.Height + 1;
  }
}

}  // namespace nfe
