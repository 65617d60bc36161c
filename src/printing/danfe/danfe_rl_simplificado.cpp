/*
 * Lays out and fills a narrow one-column report of a single NF-e. The constructor creates the
 * bands and their named controls once and attaches the print handlers; it reads nothing from the
 * note. At print time the report's own handler sets the title, margins, invoice and duplicates,
 * while the band handlers find their controls by name and write captions from fpNFe and the
 * options in fpDANFe. The items sub-detail advances FNumItem, which the item handler uses to pick
 * its product. Control names are the contract between constructor and handlers, so a rename has to
 * be made in both places.
 */
#include "printing/danfe/danfe_rl_simplificado.h"

#include <algorithm>

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/document_format.h"
#include "dfe/fsc_conversao_icms.h"
#include "dfe/text_number.h"
#include "platform/report/measure.h"
#include "platform/rtl/text.h"
#include "printing/danfe/danfe_rl_controles.h"

namespace nfe {

using namespace danferl;

namespace {

// Usable width that the full-width controls share. The columns of the items table are placed by
// hand to end exactly here, for example 210 + 78 = 288, so a new width means moving those columns
// too.
constexpr int kLarguraSimplificado = 288;
constexpr int kDuplicatasImpressas = 15;
// Band height granted per printed duplicate, twice the text line. With n duplicates the rows need
// (n + 1) * 11 pixels, heading included, and the band gets n * 22, which is enough from n = 1
// upwards.
constexpr int kAlturaDuplicata = 22;
constexpr int kLinhaDuplicatas = 11;

report::TFont Courier(bool ANegrito = false) { return FontePixels("Courier New", 8, ANegrito); }

std::string Dinheiro(const Currency& AValor) { return FormatarFloatBR(AValor.ToDouble()); }

// Street, number (unless "0"), complement, district, municipality and state on one line.
std::string EnderecoLinha(const TEndereco& AEndereco) {
  std::string endereco = AEndereco.xLgr;
  if (AEndereco.nro != "0") endereco += ", " + AEndereco.nro;
  if (!AEndereco.xCpl.empty()) endereco += ", " + AEndereco.xCpl;
  if (!AEndereco.xBairro.empty()) endereco += ", " + AEndereco.xBairro;
  return endereco + ", " + AEndereco.xMun + "/ " + AEndereco.UF;
}

// Both emission types count as contingency. The heading of the general data and the message above
// the recipient depend on this one test, so they cannot disagree.
bool Contingencia(const TNFe& ANFe) { return ANFe.Ide.tpEmis == teContingencia || ANFe.Ide.tpEmis == teFSDA; }

// Shared by the protocol caption and the recipient's message: a code added here changes both.
bool StatusCancelada(int cStat) { return cStat == 101 || cStat == 151 || cStat == 155; }

// 150 is an authorisation given after the deadline: printed as 100.
bool StatusAutorizada(int cStat) { return cStat == 100 || cStat == 150; }

}  // namespace

// Handlers capture this, so the object has to stay at the same address for as long as RLNFe can
// print. They also dereference fpNFe and fpDANFe, which must be set before printing starts but are
// not needed here.
TfrlDANFeRLSimplificado::TfrlDANFeRLSimplificado() {
  RLNFe.Name = "RLNFe";
  RLNFe.Page.SetCustomSize(90, 280);
  const int L = kLarguraSimplificado;

  auto& chave = RLNFe.AddBand("rlb01_Chave", report::TBandType::Title, 112);
  Rotulo(chave, "RLLabel1", "DANFE Simplificado da NF-e", 0, 2, L, 14, FontePixels("Times New Roman", 11, true),
         report::TAlignment::Center);
  // Starts at 5 and is 278 wide, leaving 5 pixels free on each side of the 288.
  auto& barras = chave.Add<report::TBarcode>("RLBarcode1", 5, 20, 278, 40);
  barras.Symbology = report::TBarcode::Code128C;
  Rotulo(chave, "RLLabel2", "CHAVE DE ACESSO", 0, 64, L, 11, Courier(true), report::TAlignment::Center);
  Rotulo(chave, "rllChave", "", 0, 75, L, 11, Courier(), report::TAlignment::Center);
  // This caption is the fallback: it stays when the note was issued in another mode than normal or
  // SCAN, or when its status is none of those the handler knows.
  Rotulo(chave, "rllDescricao", "Protocolo de Autorização:", 0, 87, L, 11, Courier(true), report::TAlignment::Center);
  Rotulo(chave, "rllProtocolo", "", 0, 98, L, 11, Courier(), report::TAlignment::Center);
  chave.BeforePrint = [this](report::TBand&, bool& imprimir) {
    // The key belongs to the first page only.
    if (RLNFe.PageNumber() > 1) {
      imprimir = false;
      return;
    }
    rlb01_ChaveBeforePrint();
  };

  auto& emitente = RLNFe.AddBand("rlb02_Emitente", report::TBandType::Title, 112);
  emitente.Borders.Top = true;
  // Lets the band grow with the emitter's memo, whose address may wrap onto more lines than the
  // design height holds.
  emitente.AutoExpand = true;
  // The left edge works out as (288 - 88) / 2 = 100, which centres the logo. The handler replaces
  // these bounds when the expanded logo is chosen.
  auto& logo = emitente.Add<report::TImage>("rliLogo", (L - 88) / 2, 4, 88, 65);
  logo.Center = true;
  logo.Stretch = true;
  auto& memoEmit = emitente.Add<report::TMemo>("rlmEmitente", 0, 72, L, 36);
  memoEmit.Font = FontePixels("Times New Roman", 9);
  memoEmit.Alignment = report::TAlignment::Center;
  memoEmit.AutoSize = true;
  emitente.BeforePrint = [this](report::TBand&, bool&) { rlb02_EmitenteBeforePrint(); };

  auto& gerais = RLNFe.AddBand("rlb03_DadosGerais", report::TBandType::ColumnHeader, 62);
  gerais.Borders.Top = true;
  // Default text, overwritten by the handler only for a contingency emission.
  Rotulo(gerais, "rllTipoEmissao", "EMISSÃO NORMAL", 0, 3, L, 11, Courier(true), report::TAlignment::Center);
  auto& codigo = Rotulo(gerais, "rllEntradaSaida", "", 70, 16, 14, 14, Courier(true), report::TAlignment::Center);
  codigo.Borders.SetAll(true);
  codigo.Layout = report::TLayout::Middle;
  Rotulo(gerais, "RLLabel3", "0 - ENTRADA / 1 - SAÍDA", 90, 18, 198, 11, Courier());
  Rotulo(gerais, "lblNumero", "", 0, 34, L, 11, Courier(), report::TAlignment::Center);
  Rotulo(gerais, "rllEmissao", "", 0, 47, L, 11, Courier(), report::TAlignment::Center);
  gerais.BeforePrint = [this](report::TBand&, bool&) { rlb03_DadosGeraisBeforePrint(); };

  auto& destinatario = RLNFe.AddBand("rlb04_Destinatario", report::TBandType::ColumnHeader, 66);
  destinatario.Borders.Top = true;
  destinatario.AutoExpand = true;
  Rotulo(destinatario, "RLLabel4", "DESTINATÁRIO", 0, 3, L, 11, Courier(true), report::TAlignment::Center);
  // The message may wrap, so the position of the memo below is only provisional; the handler
  // recomputes it from the number of lines the message takes.
  auto& mensagem =
      Rotulo(destinatario, "rllMsgTipoEmissao", "", 0, 15, L, 11, Courier(true), report::TAlignment::Center);
  mensagem.WordWrap = true;
  mensagem.AutoSize = true;
  auto& memoDest = destinatario.Add<report::TMemo>("rlmDestinatario", 0, 28, L, 34);
  memoDest.Font = Courier();
  memoDest.Alignment = report::TAlignment::Center;
  memoDest.AutoSize = true;
  destinatario.BeforePrint = [this](report::TBand&, bool&) { rlb04_DestinatarioBeforePrint(); };

  // The two heading lines use the same left edges and widths as the item band's two lines below.
  // Move a column in both bands or the captions no longer stand over their values.
  auto& cabItens = RLNFe.AddBand("rlb05a_Cab_Itens", report::TBandType::ColumnHeader, 26);
  cabItens.Borders.Top = cabItens.Borders.Bottom = true;
  Rotulo(cabItens, "RLLabel5", "Item", 0, 2, 24, 11, Courier(true));
  Rotulo(cabItens, "RLLabel6", "Codigo", 26, 2, 70, 11, Courier(true));
  Rotulo(cabItens, "RLLabel7", "Descrição do Produto", 98, 2, 190, 11, Courier(true));
  Rotulo(cabItens, "RLLabel8", "Cfop", 0, 13, 26, 11, Courier(true));
  Rotulo(cabItens, "rlCST", "Cst", 28, 13, 30, 11, Courier(true));
  Rotulo(cabItens, "RLLabel9", "Qtd", 60, 13, 48, 11, Courier(true), report::TAlignment::Right);
  Rotulo(cabItens, "RLLabel10", "Und", 112, 13, 26, 11, Courier(true));
  Rotulo(cabItens, "RLLabel11", "V.Unit. (R$)", 138, 13, 70, 11, Courier(true), report::TAlignment::Right);
  Rotulo(cabItens, "RLLabel12", "V.Item (R$)", 210, 13, 78, 11, Courier(true), report::TAlignment::Right);

  auto& itens = RLNFe.AddSubDetail("subItens");
  // Records are counted from 1 and items from 0. With three items, records 1 to 3 give indexes 0
  // to 2, and record 4 ends the loop with FNumItem at 3, which is out of range and must not be
  // used to fetch an item. A note with no items ends at record 1.
  itens.OnDataRecord = [this](int registro, bool& fim) {
    FNumItem = registro - 1;
    fim = fpNFe->Det.Count() < registro;
  };
  auto& item = itens.AddBand("rlb05b_Desc_Itens", report::TBandType::Detail, 26);
  item.Borders.Bottom = true;
  item.AutoExpand = true;
  const report::TFont arial = FontePixels("Arial", 8);
  Rotulo(item, "rlmProdutoItem", "", 0, 1, 24, 11, arial);
  Rotulo(item, "rlmProdutoCodigo", "", 26, 1, 70, 11, arial);
  // The description is a memo because it can run over several lines; the controls of the second
  // line are pushed down by the handler to make room.
  auto& descricao = item.Add<report::TMemo>("rlmProdutoDescricao", 98, 1, 190, 11);
  descricao.Font = arial;
  descricao.AutoSize = true;
  Rotulo(item, "rlmProdutoCFOP", "", 0, 13, 26, 11, arial);
  Rotulo(item, "rlmProdutoCST", "", 28, 13, 30, 11, arial);
  Rotulo(item, "rlmProdutoQTDE", "", 60, 13, 48, 11, arial, report::TAlignment::Right);
  Rotulo(item, "rlmProdutoUnidade", "", 112, 13, 26, 11, arial);
  Rotulo(item, "rlmProdutoValor", "", 138, 13, 70, 11, arial, report::TAlignment::Right);
  Rotulo(item, "rlmProdutoTotal", "", 210, 13, 78, 11, arial, report::TAlignment::Right);
  item.BeforePrint = [this](report::TBand&, bool&) { rlb05b_Desc_ItensBeforePrint(); };

  auto& totais = RLNFe.AddBand("rlb06a_Totais", report::TBandType::Summary, 28);
  totais.Borders.Bottom = true;
  auto& pagDesc = totais.Add<report::TMemo>("rlmPagDesc", 0, 3, 180, 22);
  pagDesc.Font = Courier(true);
  auto& pagValor = totais.Add<report::TMemo>("rlmPagValor", 180, 3, 108, 22);
  pagValor.Font = Courier(true);
  pagValor.Alignment = report::TAlignment::Right;
  totais.BeforePrint = [this](report::TBand&, bool&) { rlb06a_TotaisBeforePrint(); };

  auto& faturaReal = RLNFe.AddBand("rlbFaturaReal", report::TBandType::Summary, 74);
  faturaReal.Borders.Bottom = true;
  Rotulo(faturaReal, "RLLabel13", "FATURA", 0, 3, L, 11, Courier(true), report::TAlignment::Center);
  // Each entry pairs a caption with the name of its value label. The caption's own label gets that
  // name plus "_Legenda", a suffix PreencherFatura relies on to find it again.
  const std::pair<const char*, const char*> linhasFatura[] = {{"PAGAMENTO", "RlbDadoPagamento"},
                                                                {"NÚMERO", "RlbDadoNumero"},
                                                                {"Valor", "RlbDadoValorOriginal"},
                                                                {"Desconto", "RlbDadoValorDesconto"},
                                                                {"Valor Liquido", "RlbDadoValorLiquido"}};
  // Five rows of 11 starting at 15 put the last one at 59 and its end at 70, inside the band's 74.
  // A sixth row needs a taller band.
  int topo = 15;
  for (const auto& [legenda, campo] : linhasFatura) {
    Rotulo(faturaReal, std::string(campo) + "_Legenda", legenda, 0, topo, 110, 11, Courier(true));
    Rotulo(faturaReal, campo, "", 110, topo, L - 110, 11, Courier(), report::TAlignment::Right);
    topo += 11;
  }

  // Created at full height, 22 * 15 = 330, and cut down by PreencherDuplicatas to what the note
  // uses.
  auto& fatura = RLNFe.AddBand("rlbFatura", report::TBandType::Summary, kAlturaDuplicata * kDuplicatasImpressas);
  // The heading shares the captions' line, so one duplicate fits the band's 22 pixels.
  Rotulo(fatura, "RLLabel14", "DUPLICATAS", 0, 0, 80, kLinhaDuplicatas, Courier(true));
  Rotulo(fatura, "RLLabel15", "Nº DUPLICATA", 84, 0, 84, kLinhaDuplicatas, Courier(true));
  Rotulo(fatura, "RLLabel16", "VENC.", 170, 0, 56, kLinhaDuplicatas, Courier(true));
  Rotulo(fatura, "RLLabel17", "VALOR", 228, 0, 60, kLinhaDuplicatas, Courier(true), report::TAlignment::Right);
  // Row 0 belongs to the captions, so duplicate i sits at i * 11: the first at 11, the fifteenth
  // at 165. The numbered names let PreencherDuplicatas address the slots in a loop with the same
  // 1-based index.
  for (int i = 1; i <= kDuplicatasImpressas; ++i) {
    const int linha = i * kLinhaDuplicatas;
    Rotulo(fatura, "rllFatNum" + std::to_string(i), "", 84, linha, 84, kLinhaDuplicatas, Courier());
    Rotulo(fatura, "rllFatData" + std::to_string(i), "", 170, linha, 56, kLinhaDuplicatas, Courier());
    Rotulo(fatura, "rllFatValor" + std::to_string(i), "", 228, linha, 60, kLinhaDuplicatas, Courier(),
           report::TAlignment::Right);
  }

  auto& tributos = RLNFe.AddBand("rlb06b_Tributos", report::TBandType::Summary, 16);
  tributos.Borders.Top = true;
  Rotulo(tributos, "rllTributos", "", 0, 3, L, 11, Courier());
  tributos.BeforePrint = [this](report::TBand&, bool&) { rlb06b_TributosBeforePrint(); };

  auto& fim = RLNFe.AddBand("rlb05c_Lin_Itens", report::TBandType::Footer, 3);
  Linha(fim, "RLDraw1", 0, 0, L, 2);

  RLNFe.BeforePrint = [this](report::TReport&, bool&) { RLNFeBeforePrint(); };
}

// Needs fpDANFe to be set already. The text is kept in the component and not in this layout, so it
// also applies to other notes printed through that component until it is changed.
void TfrlDANFeRLSimplificado::ProtocoloNFE(const std::string& AProtocolo) { fpDANFe->Protocolo = AProtocolo; }

// Holds the work that concerns whole bands or has no band handler of its own: the invoice and
// duplicates bands get their visibility, height and captions here, not in a BeforePrint of theirs.
void TfrlDANFeRLSimplificado::RLNFeBeforePrint() {
  RLNFe.Title = "NF-e: " + NumeroAgrupado(fpNFe->Ide.nNF);
  TDFeReportFortes::AjustarMargem(RLNFe, *fpDANFe);
  // The items' heading prints before the first item: the regime is the note's.
  RLNFe.FindBand("rlb05a_Cab_Itens")->Control<report::TLabel>("rlCST").Caption =
      fpNFe->Emit.CRT == crtSimplesNacional ? "Csosn" : "Cst";
  PreencherFatura();
  PreencherDuplicatas();
}

// Reduces the note's ID to its digits, which drops a textual prefix, and uses that one string for
// both the bar code and the readable key.
void TfrlDANFeRLSimplificado::rlb01_ChaveBeforePrint() {
  report::TBand& banda = *RLNFe.FindBand("rlb01_Chave");
  const std::string chave = ApenasDigitos(fpNFe->infNFe.ID);
  // Set C carries digit pairs only: a key of an odd length prints no bar code rather than failing the print.
  report::TBarcode& barras = banda.Control<report::TBarcode>("RLBarcode1");
  // A regular 44-digit key makes 22 pairs and is shown. An empty key is hidden too, since zero
  // would otherwise pass the even-length test.
  barras.Text = chave;
  barras.Visible = !chave.empty() && chave.size() % 2 == 0;
  banda.Control<report::TLabel>("rllChave").Caption = FormatarChaveAcesso(chave);

  const TProcNFe& proc = fpNFe->procNFe;
  // Only these modes choose the caption from the status; for the others the constructor's text
  // remains.
  if (fpNFe->Ide.tpEmis == teNormal || fpNFe->Ide.tpEmis == teSCAN) {
    report::TLabel& descricao = banda.Control<report::TLabel>("rllDescricao");
    if (StatusAutorizada(proc.cStat))
      descricao.Caption = "Protocolo de Autorização";
    else if (StatusCancelada(proc.cStat))
      descricao.Caption = "Protocolo de Homologação de Cancelamento";
    else if (proc.cStat == 110)
      descricao.Caption = "Protocolo de Denegação de Uso";
  }
  // A protocol text given through the component wins over the note's own number and date. The date
  // is added only when one was received, because 0 stands for an unset date and would print as a
  // meaningless day.
  std::string protocolo = fpDANFe->Protocolo;
  if (protocolo.empty()) {
    protocolo = proc.nProt + " ";
    if (proc.dhRecbto != 0) protocolo += FormatarDataHoraBR(proc.dhRecbto);
  }
  banda.Control<report::TLabel>("rllProtocolo").Caption = protocolo;
}

// Settles the geometry before the text. The expanded size is applied first and the failure to load
// a logo is handled last, so that a missing logo shrinks the band under either setting.
void TfrlDANFeRLSimplificado::rlb02_EmitenteBeforePrint() {
  report::TBand& banda = *RLNFe.FindBand("rlb02_Emitente");
  report::TImage& logo = banda.Control<report::TImage>("rliLogo");
  report::TMemo& memo = banda.Control<report::TMemo>("rlmEmitente");
  if (fpDANFe->ExpandeLogoMarca) {
    // The logo ends at 13 + 108 = 121, which puts the memo at 124; with its design height of 36 it
    // ends at 160, inside the band's 188.
    logo.SetBounds(2, 13, 284, 108);
    TDFeReportFortes::AjustarLogo(logo, fpDANFe->ExpandeLogoMarcaConfig());
    banda.Height = 188;
    memo.Top = logo.Bottom() + 3;
  }
  // Without a picture the memo moves up into the logo's place, at 4 in the normal layout or 13 in
  // the expanded one, instead of leaving a gap.
  if (!TDFeReportFortes::CarregarLogo(logo, fpDANFe->Logo)) {
    banda.Height = 80;
    memo.Top = logo.Top;
  }
  const TEmit& emit = fpNFe->Emit;
  // The component decides between the legal and the trade name; see ManterNomeImpresso.
  memo.Lines = {fpDANFe->ManterNomeImpresso(emit.xNome, emit.xFant), EnderecoLinha(emit.EnderEmit),
                "CNPJ: " + FormatarCNPJouCPF(emit.CNPJCPF) + " IE: " + emit.IE};
}

void TfrlDANFeRLSimplificado::rlb03_DadosGeraisBeforePrint() {
  report::TBand& banda = *RLNFe.FindBand("rlb03_DadosGerais");
  const TIde& ide = fpNFe->Ide;
  if (Contingencia(*fpNFe)) banda.Control<report::TLabel>("rllTipoEmissao").Caption = "CONTINGENCIA FS-DA";
  banda.Control<report::TLabel>("rllEntradaSaida").Caption = TipoNFeParaStr(ide.tpNF);
  banda.Control<report::TLabel>("lblNumero").Caption =
      "Número: " + NumeroAgrupado(ide.nNF) + " - Série: " + InteiroComZeros(ide.serie, 3);
  banda.Control<report::TLabel>("rllEmissao").Caption = "Emissão: " + FormatarDataHoraBR(ide.dEmi);
}

// Only one message fits above the recipient. Each later call to mostrar replaces the earlier text,
// so the order of the tests is the priority: contingency beats the status, and the status beats
// the test-environment notice.
void TfrlDANFeRLSimplificado::rlb04_DestinatarioBeforePrint() {
  report::TBand& banda = *RLNFe.FindBand("rlb04_Destinatario");
  const TDest& dest = fpNFe->Dest;
  banda.Control<report::TMemo>("rlmDestinatario").Lines = {
      dest.xNome, EnderecoLinha(dest.EnderDest), "CPF/CNPJ: " + FormatarCNPJouCPF(dest.CNPJCPF) + " IE: " + dest.IE};

  report::TLabel& mensagem = banda.Control<report::TLabel>("rllMsgTipoEmissao");
  mensagem.Visible = false;
  auto mostrar = [&mensagem](const std::string& ATexto) {
    mensagem.Caption = ATexto;
    mensagem.Visible = true;
  };
  if (fpNFe->Ide.tpAmb == taHomologacao) mostrar("HOMOLOGAÇÂO - SEM VALOR FISCAL");
  const TProcNFe& proc = fpNFe->procNFe;
  // A status of 0 or less is treated as no answer yet and leaves the message as it was. An
  // authorised note reaches none of the branches, so it shows no status text.
  if (proc.cStat > 0) {
    if (fpDANFe->Cancelada || StatusCancelada(proc.cStat))
      mostrar("NF-e CANCELADA");
    else if (proc.cStat == 110)
      mostrar("NF-e DENEGADA");
    else if (!StatusAutorizada(proc.cStat))
      mostrar(proc.xMotivo);
  }
  if (Contingencia(*fpNFe)) mostrar("DANFE em Contingencia - impresso em decorrencia de problemas tecnicos");
  // The recipient's lines follow the message, or take its place.
  banda.Control<report::TMemo>("rlmDestinatario").Top =
      mensagem.Visible
          ? 16 + static_cast<int>(report::WrapText(mensagem.Font, mensagem.Caption, mensagem.Width).size()) * 11
          : 15;
}

// Relies on OnDataRecord having set FNumItem to a valid index for this record. It writes the
// captions first, because the vertical layout at the end depends on the finished description.
void TfrlDANFeRLSimplificado::rlb05b_Desc_ItensBeforePrint() {
  report::TBand& banda = *RLNFe.FindBand("rlb05b_Desc_Itens");
  const TDetCollectionItem& det = *fpNFe->Det.Items(FNumItem);
  const TProd& prod = det.Prod;
  banda.Control<report::TLabel>("rlmProdutoItem").Caption = InteiroComZeros(FNumItem + 1, 3);
  banda.Control<report::TLabel>("rlmProdutoCodigo").Caption = fpDANFe->ManterCodigo(prod.cEAN, prod.cProd);
  report::TMemo& descricao = banda.Control<report::TMemo>("rlmProdutoDescricao");
  std::string texto = prod.xProd;
  // The additional information is appended here directly, so the component's ExibeInforAdicProduto
  // option has no influence on this layout.
  if (!det.infAdProd.empty()) texto += "\n\nInfAd: " + det.infAdProd;
  descricao.SetText(texto);
  banda.Control<report::TLabel>("rlmProdutoQTDE").Caption = fpDANFe->FormatarQuantidade(prod.qCom.ToDouble(), true);
  banda.Control<report::TLabel>("rlmProdutoCFOP").Caption = prod.CFOP;

  const TICMS& icms = det.Imposto.ICMS;
  // Same condition as the column heading in RLNFeBeforePrint; both must change together or "Csosn"
  // would stand over CST codes. The origin code goes in front of either one.
  const bool simples = fpNFe->Emit.CRT == crtSimplesNacional;
  banda.Control<report::TLabel>("rlmProdutoCST").Caption =
      OrigemMercadoriaParaStr(icms.orig) + (simples ? CSOSNIcmsParaStr(icms.CSOSN) : CSTIcmsParaStr(icms.CST));

  banda.Control<report::TLabel>("rlmProdutoValor").Caption = fpDANFe->FormatarValorUnitario(prod.vUnCom);
  banda.Control<report::TLabel>("rlmProdutoUnidade").Caption = prod.uCom;
  banda.Control<report::TLabel>("rlmProdutoTotal").Caption = Dinheiro(prod.vProd);

  // The second line goes under the description, however many lines it takes.
  const int segunda = descricao.Top + std::max(11, report::MemoTextHeight(descricao)) + 1;
  for (const char* nome : {"rlmProdutoCFOP", "rlmProdutoCST", "rlmProdutoQTDE", "rlmProdutoUnidade",
                           "rlmProdutoValor", "rlmProdutoTotal"})
    banda.Control<report::TLabel>(nome).Top = segunda;
  // The second line is 11 high plus a margin of 2. A one-line description 11 high gives 1 + 11 + 1
  // = 13 and a band of 26, the design values; one 33 high gives 35 and a band of 48.
  banda.Height = segunda + 13;
}

void TfrlDANFeRLSimplificado::rlb06a_TotaisBeforePrint() {
  report::TBand& banda = *RLNFe.FindBand("rlb06a_Totais");
  // The two memos are read side by side, so their lines must stay in the same order. The first
  // figure counts the item lines of the note, not the sum of their quantities.
  banda.Control<report::TMemo>("rlmPagDesc").Lines = {"Qtde Total de Itens", "Valor Total"};
  banda.Control<report::TMemo>("rlmPagValor").Lines = {std::to_string(fpNFe->Det.Count()),
                                                       Dinheiro(fpNFe->Total.ICMSTot.vNF)};
}

// Before version 4.00 the payment indicator chooses the caption, and cash or term payments show
// the band even without an invoice number. With "OUTROS", and from 4.00 on, the band appears only
// if there is an invoice. ExibeCampoFatura can hide it in every case.
void TfrlDANFeRLSimplificado::PreencherFatura() {
  report::TBand& banda = *RLNFe.FindBand("rlbFaturaReal");
  const TFat& fat = fpNFe->Cobr.Fat;
  const bool comFatura = !fat.nFat.empty();
  report::TLabel& pagamento = banda.Control<report::TLabel>("RlbDadoPagamento");
  banda.Visible = fpDANFe->ExibeCampoFatura;
  if (fpNFe->infNFe.Versao() < 4.00) {
    switch (fpNFe->Ide.indPag) {
      case ipVista: pagamento.Caption = "PAGAMENTO A VISTA"; break;
      case ipPrazo: pagamento.Caption = "PAGAMENTO A PRAZO"; break;
      case ipOutras:
        pagamento.Caption = "OUTROS";
        banda.Visible = comFatura && fpDANFe->ExibeCampoFatura;
        break;
      default: break;
    }
  } else {
    pagamento.Caption = "Fatura";
    banda.Visible = comFatura && fpDANFe->ExibeCampoFatura;
  }
  const std::pair<const char*, std::string> valores[] = {
      {"RlbDadoNumero", fat.nFat},
      {"RlbDadoValorOriginal", Dinheiro(fat.vOrig)},
      {"RlbDadoValorDesconto", Dinheiro(fat.vDesc)},
      {"RlbDadoValorLiquido", Dinheiro(fat.vLiq)}};
  // Without an invoice number the amounts are blanked together with their captions, leaving just
  // the payment line instead of a column of zeros.
  for (const auto& [campo, valor] : valores) {
    banda.Control<report::TLabel>(campo).Caption = comFatura ? valor : std::string();
    report::TLabel& legenda = banda.Control<report::TLabel>(std::string(campo) + "_Legenda");
    if (!comFatura) legenda.Caption.clear();
  }
}

// Prints at most fifteen duplicates; further ones are left out without notice. The loop still
// visits all fifteen slots, so the unused ones are emptied.
void TfrlDANFeRLSimplificado::PreencherDuplicatas() {
  report::TBand& banda = *RLNFe.FindBand("rlbFatura");
  const TDupCollection& duplicatas = fpNFe->Cobr.Dup;
  banda.Visible = duplicatas.Count() > 0;
  const int impressas = std::min(duplicatas.Count(), kDuplicatasImpressas);
  for (int i = 1; i <= kDuplicatasImpressas; ++i) {
    const bool preenchida = i <= impressas;
    const TDupCollectionItem* dup = preenchida ? duplicatas.Items(i - 1) : nullptr;
    banda.Control<report::TLabel>("rllFatNum" + std::to_string(i)).Caption = dup ? dup->nDup : "";
    banda.Control<report::TLabel>("rllFatData" + std::to_string(i)).Caption = dup ? FormatarDataBR(dup->dVenc) : "";
    banda.Control<report::TLabel>("rllFatValor" + std::to_string(i)).Caption = dup ? Dinheiro(dup->vDup) : "";
  }
  // Three duplicates give 66 pixels, of which the heading and rows take 44. With none the height
  // is 0 and the band is already hidden.
  banda.Height = kAlturaDuplicata * impressas;
}

void TfrlDANFeRLSimplificado::rlb06b_TributosBeforePrint() {
  const TICMSTot& tot = fpNFe->Total.ICMSTot;
  const double vNF = tot.vNF.ToDouble();
  // The guard avoids dividing by a zero total. Taxes of 250 on a note of 1000 give 250 / 1000 *
  // 100 = 25.
  const double percentual = vNF > 0 ? tot.vTotTrib.ToDouble() / vNF * 100 : 0;
  RLNFe.FindBand("rlb06b_Tributos")->Control<report::TLabel>("rllTributos").Caption =
      "Valor aprox. dos tributos: " + Dinheiro(tot.vTotTrib) + "(" + FormatarFloatBR(percentual) +
      "%)(Fonte: IBPT)";
}

// Registers a factory, not an instance, so each call of it yields a fresh layout with its own
// report and item index.
void RegistrarLayoutDANFeSimplificado() {
  RegistrarLayoutDANFe(TLayoutDANFe::Simplificado, [] { return std::make_unique<TfrlDANFeRLSimplificado>(); });
}

}  // namespace nfe
