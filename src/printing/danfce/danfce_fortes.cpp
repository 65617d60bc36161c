/*
 * Lays out and prints the receipt of an NFC-e, in a sale and a cancelled form, as a preview, a
 * print job, a PDF file or a PDF stream. The public print methods pick the note with EscolherNota
 * and hand flags to Imprimir, which computes the printable width, builds a form for that one run
 * and picks one of its two reports. The form's constructor builds bands and controls by name,
 * mostly without data; BeforePrint handlers then look them up, fill in the note's text, measure it
 * and set the heights. OnDataRecord moves the item and payment indexes these handlers read, and
 * fResumido drops the item bands.
 */
#include "printing/danfce/danfce_fortes.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "devices/posprinter/image.h"
#include "dfe/date_encoding.h"
#include "dfe/dfe_exception.h"
#include "dfe/dfe_util.h"
#include "dfe/document_format.h"
#include "dfe/text_number.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/report/measure.h"
#include "platform/rtl/text.h"
#include "printing/danfe/danfe_rl.h"
#include "printing/danfe/danfe_rl_controles.h"

namespace nfe {

using danferl::FontePixels;

namespace {

// Pixels: the height of one text row, used for labels and as the starting height of memos, which
// Empilhar later resizes. Fixed rows such as the totals count in multiples of it.
constexpr int kLinha = 12;
constexpr int kQRCode = 140;
constexpr int kQRLateral = 110;

std::string Dinheiro(const Currency& AValor) { return FormatarFloatBR(AValor.ToDouble()); }
std::string DataHora(TDateTime AValor) { return AValor == 0 ? "" : FormatarDataHoraBR(AValor); }
// "A;B" becomes "A\rB": a semicolon in the note's texts stands for a line break. The observations
// are joined with the same mark.
std::string PontoEVirgulaEmLinhas(const std::string& ATexto) { return SubstituirTextoRapido(ATexto, ";", "\r", true, false); }

report::TFont FonteRelatorio(bool ANegrito = false) { return FontePixels("Arial", 9, ANegrito); }

report::TMemo& Memo(report::TControlOwner& ADono, const std::string& ANome, int ALeft, int AWidth,
                    const report::TFont& AFonte, report::TAlignment AAlinhamento = report::TAlignment::Center) {
  report::TMemo& memo = ADono.Add<report::TMemo>(ANome, ALeft, 0, AWidth, kLinha);
  memo.Font = AFonte;
  memo.Alignment = AAlinhamento;
  return memo;
}

// The visible memos one under another from ATopo, each as tall as its lines; returns the bottom.
int Empilhar(const std::vector<report::TMemo*>& AMemos, int ATopo = 0) {
  // Hidden memos are skipped and keep their old position, so turning Visible off closes the gap.
  // Heights of 12 and 24 from a top of 4 give tops 4 and 16 and return 40. An empty but visible
  // memo still takes at least a pixel. Text, font and width must be set before the call, since the
  // heights are measured from the memos.
  int topo = ATopo;
  for (report::TMemo* memo : AMemos) {
    if (!memo->Visible) continue;
    memo->Top = topo;
    memo->Height = std::max(1, report::MemoTextHeight(*memo));
    topo += memo->Height;
  }
  return topo;
}

report::TMemo* MemoDe(const report::TControlOwner& ADono, const std::string& ANome) {
  return &ADono.Control<report::TMemo>(ANome);
}

// The left caption and the right value of one row of a total or adjustment band.
void Linha(report::TControlOwner& ADono, const std::string& ACaption, const std::string& AValor, int ATopo, int ALargura,
           const report::TFont& AFonte, const std::string& ANomeCaption = "") {
  // AValor is the name of the right label, not its text, which a handler sets later. At a width of
  // 280 the caption takes 0 to 186 and the value 93 to 280, overlapping in the middle so that a
  // long one of either may use the space. Subtracting from ALargura instead of taking two thirds
  // (187, not 186) makes the value end at the edge.
  danferl::Rotulo(ADono, ANomeCaption, ACaption, 0, ATopo, ALargura * 2 / 3, kLinha, AFonte);
  danferl::Rotulo(ADono, AValor, "", ALargura / 3, ATopo, ALargura - ALargura / 3, kLinha, AFonte,
                  report::TAlignment::Right);
}

// Street, number, complement, district, municipality, state, postal code, phone and state registration.
std::string EnderecoEmitente(const TEmit& AEmit) {
  // Each part after the street brings its own separator, so a missing one leaves no stray comma or
  // dash. CEP is a number, and 0 means none.
  const TEndereco& e = AEmit.EnderEmit;
  std::string texto = e.xLgr;
  if (!e.nro.empty()) texto += ", " + e.nro;
  if (!e.xCpl.empty()) texto += " " + e.xCpl;
  if (!e.xBairro.empty()) texto += " " + e.xBairro;
  if (!e.xMun.empty()) texto += " - " + e.xMun;
  if (!e.UF.empty()) texto += " - " + e.UF;
  if (e.CEP > 0) texto += " " + FormatarCEPInteiro(e.CEP);
  if (!e.fone.empty()) texto += " Fone: " + FormatarFone(e.fone);
  if (!AEmit.IE.empty()) texto += " I.E.: " + FormatarIE(AEmit.IE, e.UF);
  return texto;
}

std::string EnderecoConsumidor(const TDest& ADest) {
  const TEndereco& e = ADest.EnderDest;
  // With no address part filled in, only the joining spaces remain and the outer Trim removes
  // them, so PreencherConsumidor can hide the memo by testing for an empty text.
  return Trim(Trim(e.xLgr) + " " + Trim(e.nro) + " " + Trim(e.xCpl) + " " + Trim(e.xBairro) + " " + Trim(e.xMun));
}

bool Homologacao(const TNFe& ANFe) { return ANFe.Ide.tpAmb == taHomologacao; }
bool SemProtocolo(const TNFe& ANFe) { return Trim(ANFe.procNFe.nProt).empty(); }

}  // namespace

// ---- the form ----

TDAZoNFeDANFCeFortesFr::TDAZoNFeDANFCeFortesFr(TDAZoNFeDANFCeFortes& AOwner, const TNFe& ANFe, int ALargura)
    : fDAZoNFeDANFCeFortes(AOwner), fpNFe(ANFe), fLargura(ALargura) {
  rlVenda.Name = "rlVenda";
  rlVenda.Page.SetCustomSize(80, 400);
  rlVenda.Page.SetMargins(1, 2, 1, 20);
  rlCancelamento.Name = "rlCancelamento";
  rlCancelamento.Page.SetCustomSize(74, 400);
  rlCancelamento.Page.SetMargins(1, 2, 1, 0);
  // Both reports are built though a print uses one. Their handlers capture this, so the form must
  // stay at its address until the report has run.
  MontarVenda();
  MontarCancelamento();
}

void TDAZoNFeDANFCeFortesFr::Resetar() {
  fNumItem = 0;
  fNumPagto = 0;
}

// The text already in the note's supplement wins; otherwise the component computes it from the
// key, the consumer, the totals and the digest, and without a component this raises.
std::string TDAZoNFeDANFCeFortesFr::QRCodeTexto() const {
  if (!Trim(fpNFe.infNFeSupl.qrCode).empty()) return fpNFe.infNFeSupl.qrCode;
  TDAZoNFe* componente = fDAZoNFeDANFCeFortes.DAZoNFe();
  if (!componente) throw EDAZoNFeException("Componente DAZoNFe não atribuído");
  const std::string consumidor =
      !fpNFe.Dest.idEstrangeiro.empty() ? fpNFe.Dest.idEstrangeiro : ApenasDigitos(fpNFe.Dest.CNPJCPF);
  return componente->GetURLQRCode(fpNFe.Ide.cUF, fpNFe.Ide.tpAmb, ApenasDigitos(fpNFe.infNFe.ID), consumidor,
                                  fpNFe.Ide.dEmi, fpNFe.Total.ICMSTot.vNF, fpNFe.Total.ICMSTot.vICMS,
                                  fpNFe.signature.DigestValue, fpNFe.infNFe.Versao());
}

std::string TDAZoNFeDANFCeFortesFr::URLConsulta() const {
  if (!fpNFe.infNFeSupl.urlChave.empty()) return fpNFe.infNFeSupl.urlChave;
  TDAZoNFe* componente = fDAZoNFeDANFCeFortes.DAZoNFe();
  if (!componente) throw EDAZoNFeException("Componente DAZoNFe não atribuído");
  return componente->GetURLConsultaNFCe(fpNFe.Ide.cUF, fpNFe.Ide.tpAmb, fpNFe.infNFe.Versao());
}

// Both receipts right-align this credit, so the eight trailing spaces belong to its text. Without
// a Sistema it stays empty rather than eight spaces.
std::string TDAZoNFeDANFCeFortesFr::SistemaTexto() const {
  return fDAZoNFeDANFCeFortes.Sistema.empty() ? "" : fDAZoNFeDANFCeFortes.Sistema + std::string(8, ' ');
}

// Creates the sale receipt's bands and controls. Their names are the link to the handlers, which
// look them up as strings, so renaming one here means renaming it there. The heights given here
// are starting values for the bands whose handler sets its own.
void TDAZoNFeDANFCeFortesFr::MontarVenda() {
  const int L = fLargura;
  const report::TFont fonte = FonteRelatorio();
  const report::TFont negrito = FonteRelatorio(true);
  rlVenda.BeforePrint = [this](report::TReport&, bool&) { rlVendaBeforePrint(); };

  report::TSubDetail& cabecalho = rlVenda.AddSubDetail("rlbsCabecalho");
  // Records count from 1: the first is let through and the second ends the section, so its bands
  // print once.
  cabecalho.OnDataRecord = [](int registro, bool& fim) { fim = registro > 1; };
  report::TBand& cliche = cabecalho.AddBand("rlbDadosCliche", report::TBandType::Detail, 60);
  auto& logo = cliche.Add<report::TPanel>("pLogo", 0, 0, L, 0);
  auto& imgLogo = logo.Add<report::TImage>("imgLogo", 0, 0, 0, 0);
  imgLogo.Stretch = true;
  imgLogo.Proportional = true;
  imgLogo.Center = true;
  auto& painel = cliche.Add<report::TPanel>("pCliche", 0, 0, L, 0);
  Memo(painel, "lNomeFantasia", 0, L, FontePixels("Arial", 12, true));
  Memo(painel, "lRazaoSocial", 0, L, fonte);
  Memo(painel, "lEndereco", 0, L, fonte);

  report::TBand& msg = cabecalho.AddBand("rlbMsgDANFe", report::TBandType::Detail, 12);
  danferl::Rotulo(msg, "lMsgDANFCe", "DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA", 0, 1, L, 10,
                  FontePixels("Arial", 7, true), report::TAlignment::Center);

  report::TBand& contingencia = cabecalho.AddBand("rlbMsgContingencia", report::TBandType::Detail, 24);
  contingencia.Color = report::clSilver;
  contingencia.Transparent = false;
  Memo(contingencia, "lMsgContingencia", 0, L, negrito);
  contingencia.BeforePrint = [this](report::TBand& b, bool& p) { rlbMsgContingenciaBeforePrint(b, p); };

  report::TBand& legenda = cabecalho.AddBand("rlbLegenda", report::TBandType::Detail, 12);
  danferl::Rotulo(legenda, "lLegendaItens", "", 0, 0, L, kLinha, negrito, report::TAlignment::Right);
  legenda.BeforePrint = [this](report::TBand& b, bool& p) { rlbLegendaBeforePrint(b, p); };

  report::TSubDetail& itens = rlVenda.AddSubDetail("rlsbDetItem");
  // Turns the 1-based record into the 0-based fNumItem the item handlers read. With 2 items,
  // records 1 and 2 set indexes 0 and 1; record 3 sets index 2 and ends the section, so the index
  // is past the list from then on.
  itens.OnDataRecord = [this](int registro, bool& fim) {
    fNumItem = registro - 1;
    fim = fpNFe.Det.Count() < registro;
  };
  report::TBand& item = itens.AddBand("rlbDetItem", report::TBandType::Detail, 24);
  Memo(item, "mLinhaItem", 0, L, fonte, report::TAlignment::Left);
  Memo(item, "mLinhaTotalItem", 0, L, fonte, report::TAlignment::Right);
  item.BeforePrint = [this](report::TBand& b, bool& p) { rlbDetItemBeforePrint(b, p); };
  // Builds an adjustment band of two rows, the amount and the net value after it. It returns the
  // band so that the caller can attach the handler, which may cut it to one row.
  auto ajuste = [&](const std::string& ABanda, const std::string& ACaption, const std::string& AValor,
                    const std::string& ALiquido, const std::string& ACaptionLiquido) {
    report::TBand& banda = itens.AddBand(ABanda, report::TBandType::Detail, 24);
    Linha(banda, ACaption, AValor, 0, L, fonte);
    Linha(banda, "Valor Líquido", ALiquido, kLinha, L, fonte, ACaptionLiquido);
    return &banda;
  };
  // The order is part of the arithmetic: discount, freight, then the rest. A band leaves out its
  // net value when a later one will show it, so the net appears once, under the item's last
  // adjustment.
  ajuste("rlbDescItem", "Desconto", "lDesconto", "lDescValLiq", "lTitDescValLiq")->BeforePrint =
      [this](report::TBand& b, bool& p) { rlbDescItemBeforePrint(b, p); };
  ajuste("rlbFreteItem", "Frete", "lFreteItem", "lFreteItemValLiq", "lTitFreteValLiq")->BeforePrint =
      [this](report::TBand& b, bool& p) { rlbFreteItemBeforePrint(b, p); };
  ajuste("rlbOutroItem", "Acréscimo", "lOutro", "lOutroValLiq", "lTitOutroValLiq")->BeforePrint =
      [this](report::TBand& b, bool& p) { rlbOutroItemBeforePrint(b, p); };
  itens.AddBand("rlbGap", report::TBandType::Summary, 2).BeforePrint = [this](report::TBand&, bool& p) {
    p = !fResumido;
  };

  report::TSubDetail& pagamentos = rlVenda.AddSubDetail("rlsbPagamentos");
  pagamentos.OnDataRecord = [this](int registro, bool& fim) {
    fNumPagto = registro - 1;
    fim = fpNFe.pag.Count() < registro;
  };
  report::TBand& total = pagamentos.AddBand("rlbTotal", report::TBandType::Header, 24);
  Linha(total, "QTD. TOTAL DE ITENS", "lQtdTotalItensVal", 0, L, negrito);
  Linha(total, "VALOR TOTAL R$", "lTotal", kLinha, L, negrito);
  total.BeforePrint = [this](report::TBand& b, bool&) { rlbTotalBeforePrint(b); };
  // The handlers below keep this reference beyond this function; it points into the note, which
  // must outlive the form's printing.
  const TICMSTot& tot = fpNFe.Total.ICMSTot;
  report::TBand& desconto = pagamentos.AddBand("rlbTotalDesconto", report::TBandType::Header, kLinha);
  Linha(desconto, "Descontos R$", "lTotalDesconto", 0, L, negrito);
  desconto.BeforePrint = [this, &tot](report::TBand& b, bool& p) {
    p = tot.vDesc > Currency(0);
    if (p) b.Control<report::TLabel>("lTotalDesconto").Caption = "-" + Dinheiro(tot.vDesc);
  };
  report::TBand& frete = pagamentos.AddBand("rlbTotalFrete", report::TBandType::Header, kLinha);
  Linha(frete, "Frete R$", "lTotalFrete", 0, L, negrito);
  frete.BeforePrint = [&tot](report::TBand& b, bool& p) {
    p = tot.vFrete > Currency(0);
    if (p) b.Control<report::TLabel>("lTotalFrete").Caption = "+" + Dinheiro(tot.vFrete);
  };
  report::TBand& acrescimo = pagamentos.AddBand("rlbTotalAcrescimo", report::TBandType::Header, kLinha);
  Linha(acrescimo, "Acréscimos R$", "lTotalAcrescimo", 0, L, negrito);
  acrescimo.BeforePrint = [&tot](report::TBand& b, bool& p) {
    p = tot.vSeg + tot.vOutro > Currency(0);
    if (p) b.Control<report::TLabel>("lTotalAcrescimo").Caption = "+" + Dinheiro(tot.vSeg + tot.vOutro);
  };
  report::TBand& aPagar = pagamentos.AddBand("rlbTotalAPagar", report::TBandType::Header, kLinha);
  Linha(aPagar, "VALOR A PAGAR R$", "lTotalAPagar", 0, L, negrito);
  aPagar.BeforePrint = [&tot](report::TBand& b, bool& p) {
    // Appears when at least one adjustment row does. vNF is taken from the note as it stands, not
    // computed from the rows above.
    p = tot.vFrete + tot.vSeg + tot.vOutro > Currency(0) || tot.vDesc > Currency(0);
    if (p) b.Control<report::TLabel>("lTotalAPagar").Caption = Dinheiro(tot.vNF);
  };
  report::TBand& titulo = pagamentos.AddBand("rlbPagamentoTitulo", report::TBandType::Header, kLinha);
  Linha(titulo, "FORMA DE PAGAMENTO", "lTitValorPago", 0, L, negrito);
  titulo.Control<report::TLabel>("lTitValorPago").Caption = "Valor Pago";
  report::TBand& pagamento = pagamentos.AddBand("rlbPagamento", report::TBandType::Detail, kLinha);
  danferl::Rotulo(pagamento, "lMeioPagamento", "", 0, 0, L * 2 / 3, kLinha, fonte);
  danferl::Rotulo(pagamento, "lPagamento", "", L / 3, 0, L - L / 3, kLinha, fonte, report::TAlignment::Right);
  pagamento.BeforePrint = [this](report::TBand& b, bool&) { rlbPagamentoBeforePrint(b); };
  report::TBand& troco = pagamentos.AddBand("rlbTroco", report::TBandType::Footer, kLinha);
  Linha(troco, "Troco R$", "lTroco", 0, L, fonte);
  troco.BeforePrint = [this](report::TBand& b, bool& p) {
    // The note's own change wins when positive; otherwise the component's vTroco is used. With 0
    // in the note and 5.00 in the component 5.00 prints, and with both at 0 the band is dropped.
    const Currency valor = fpNFe.pag.vTroco > Currency(0) ? fpNFe.pag.vTroco : fDAZoNFeDANFCeFortes.vTroco;
    p = valor > Currency(0);
    if (p) b.Control<report::TLabel>("lTroco").Caption = Dinheiro(valor);
  };

  report::TBand& chave = rlVenda.AddBand("rlbChaveDeAcesso", report::TBandType::Summary, 40);
  Memo(chave, "lTitConsulteChave", 0, L, negrito).Lines = {"Consulte pela Chave de Acesso em"};
  Memo(chave, "lURLConsulta", 0, L, FontePixels("Arial", 13));
  Memo(chave, "lChaveDeAcesso", 0, L, fonte);
  // The texts are filled before Empilhar measures them; the other order would size the band for
  // the previous contents. The 2 pixels keep it apart from the next band.
  chave.BeforePrint = [this](report::TBand& b, bool&) {
    rlbChaveDeAcessoBeforePrint();
    b.Height = Empilhar({MemoDe(b, "lTitConsulteChave"), MemoDe(b, "lURLConsulta"), MemoDe(b, "lChaveDeAcesso")}) + 2;
  };

  report::TBand& consumidor = rlVenda.AddBand("rlbConsumidor", report::TBandType::Summary, 80);
  for (const char* nome : {"lConsumidor", "lNomeConsumidor", "lEnderecoConsumidor", "lNumeroSerie", "lProtocolo",
                           "lDataAutorizacao", "lContingencia"}) {
    const std::string n = nome;
    const bool forte = n == "lConsumidor" || n == "lNumeroSerie" || n == "lContingencia";
    Memo(consumidor, n, 0, L, forte ? negrito : fonte);
  }
  consumidor.BeforePrint = [this](report::TBand& b, bool&) {
    rlbChaveDeAcessoBeforePrint();
    std::vector<report::TMemo*> memos;
    for (const char* nome : {"lConsumidor", "lNomeConsumidor", "lEnderecoConsumidor", "lNumeroSerie", "lProtocolo",
                             "lDataAutorizacao", "lContingencia"})
      memos.push_back(MemoDe(b, nome));
    b.Height = Empilhar(memos) + 2;
  };

  report::TBand& fiscal = rlVenda.AddBand("rlbMensagemFiscal", report::TBandType::Summary, 24);
  Memo(fiscal, "lCancelada", 0, L, negrito).Lines = {"NFC-e CANCELADA"};
  Memo(fiscal, "lMensagemFiscal", 0, L, fonte);
  fiscal.BeforePrint = [this](report::TBand& b, bool&) {
    rlbChaveDeAcessoBeforePrint();
    b.Height = Empilhar({MemoDe(b, "lCancelada"), MemoDe(b, "lMensagemFiscal")}) + 2;
  };

  report::TBand& qr = rlVenda.AddBand("rlbQRCode", report::TBandType::Summary, kQRCode + 4);
  // Centred: at a width of 280 the image starts at (280 - 140) / 2 = 70. The band's 4 extra pixels
  // leave 2 above and 2 below.
  auto& imgQR = qr.Add<report::TImage>("imgQRCode", (L - kQRCode) / 2, 2, kQRCode, kQRCode);
  imgQR.Stretch = true;
  imgQR.Proportional = true;
  imgQR.Center = true;

  // The alternative to rlbConsumidor and rlbQRCode together: the image panel takes 110 pixels at
  // the left and the text panel what remains, 170 at a width of 280. rlVendaBeforePrint shows one
  // arrangement and hides the other.
  report::TBand& lateral = rlVenda.AddBand("rlbQRLateral", report::TBandType::Summary, kQRLateral);
  auto& painelQR = lateral.Add<report::TPanel>("rlpImgQRCodeLateral", 0, 0, kQRLateral, kQRLateral);
  auto& imgLateral = painelQR.Add<report::TImage>("imgQRCodeLateral", 0, 0, kQRLateral, kQRLateral);
  imgLateral.Stretch = true;
  imgLateral.Proportional = true;
  imgLateral.Center = true;
  auto& dados = lateral.Add<report::TPanel>("rlpDadosQRCodeLateral", kQRLateral, 0, L - kQRLateral, kQRLateral);
  // Names end in 1 so that PreencherConsumidor can fill either arrangement by adding a suffix.
  // rlbQRLateralBeforePrint has its own list for the stacking, so a memo added here must be added
  // there too.
  for (const char* nome : {"lConsumidor1", "lNomeConsumidor1", "lEnderecoConsumidor1", "lNumeroSerie1", "lProtocolo1",
                           "lDataAutorizacao1", "lContingencia1", "lMensagemFiscal1"}) {
    const std::string n = nome;
    const bool forte = n != "lEnderecoConsumidor1" && n != "lMensagemFiscal1";
    Memo(dados, n, 0, L - kQRLateral, FontePixels("Arial", 8, forte), report::TAlignment::Left);
  }
  lateral.BeforePrint = [this](report::TBand& b, bool&) { rlbQRLateralBeforePrint(b); };

  report::TBand& rodape = rlVenda.AddBand("rlbRodape", report::TBandType::Summary, 40);
  auto& gap = rodape.Add<report::TPanel>("pGap6", 0, 0, L, 0);
  Memo(gap, "lObservacoes", 0, L, fonte);
  Memo(gap, "lTitLei12741", 0, L, fonte);
  report::TFont credito = FontePixels("Arial", 8, true);
  credito.Italic = true;
  Memo(gap, "lSistema", 0, L, credito, report::TAlignment::Right);
  rodape.Add<report::TPanel>("pGapEspacofinalVenda", 0, 0, L, 0);
  rodape.BeforePrint = [this](report::TBand& b, bool&) { rlbRodapeBeforePrint(b); };
}

void TDAZoNFeDANFCeFortesFr::MontarCancelamento() {
  const int L = fLargura;
  const report::TFont fonte = FonteRelatorio();
  const report::TFont negrito = FonteRelatorio(true);
  const report::TFont pequeno = FontePixels("Arial", 8, true);
  rlCancelamento.BeforePrint = [this](report::TReport&, bool&) { rlCancelamentoBeforePrint(); };
  // A rule across the full width, 2 thick. The bands whose rule stays at the top stack their memos
  // from 4, which clears it.
  auto regra = [L](report::TControlOwner& ADono, const std::string& ANome, int ATopo) {
    danferl::Linha(ADono, ANome, 0, ATopo, L, 2).PenWidth = 2;
  };

  report::TSubDetail& sub = rlCancelamento.AddSubDetail("RLSubDetail3");
  sub.OnDataRecord = [](int registro, bool& fim) { fim = registro > 1; };
  report::TBand& emitente = sub.AddBand("RLBand11", report::TBandType::Detail, 80);
  emitente.Add<report::TImage>("RLImage2", 0, 0, 0, 0);
  Memo(emitente, "lNomeFantasiaCanc", 0, L, FontePixels("Arial", 15, true));
  Memo(emitente, "lRazaoSocialCanc", 0, L, fonte);
  Memo(emitente, "lEmitCNPJ_IE_IM_Camc", 0, L, fonte);
  Memo(emitente, "lEnderecoCanc", 0, L, fonte);
  regra(emitente, "RLDraw1", 0);

  report::TBand& titulo = sub.AddBand("RLBand10", report::TBandType::Detail, 42);
  Memo(titulo, "RLLabel1", 0, L, FontePixels("Arial", 11, true)).Lines = {
      "DANFE NFC-e - Documento Auxiliar", "da Nota Fiscal Eletrônica para Consumidor Final", "DOCUMENTO CANCELADO"};
  titulo.BeforePrint = [](report::TBand& b, bool&) { b.Height = Empilhar({MemoDe(b, "RLLabel1")}) + 2; };

  report::TBand& regraTitulo = sub.AddBand("RLBand12", report::TBandType::Detail, 4);
  regra(regraTitulo, "RLDraw2", 0);
  // Borrows the legend's handler for its print flag alone: this band has no lLegendaItens, so the
  // caption step finds nothing. The public methods pass AResumido true for a cancelled receipt, so
  // this rule is left out there.
  regraTitulo.BeforePrint = [this](report::TBand& b, bool& p) { rlbLegendaBeforePrint(b, p); };

  report::TBand& contribuinte = rlCancelamento.AddBand("rlbMensagemContribuinteCanc", report::TBandType::Summary, 30);
  regra(contribuinte, "RLDraw3", 0);
  Memo(contribuinte, "RLLabel2", 0, L, pequeno).Lines = {"AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE"};
  Memo(contribuinte, "lObservacoesCanc", 0, L, fonte);
  contribuinte.BeforePrint = [this](report::TBand& b, bool& p) { rlbMensagemContribuinteCancBeforePrint(b, p); };

  report::TBand& consumidor = rlCancelamento.AddBand("rlbConsumidorCanc", report::TBandType::Summary, 40);
  regra(consumidor, "RLDraw4", 0);
  Memo(consumidor, "RLLabel3", 0, L, negrito).Lines = {"CONSUMIDOR"};
  Memo(consumidor, "lCPF_CNPJ_ID_Canc", 0, L, fonte);
  Memo(consumidor, "lEnderecoConsumidorCanc", 0, L, fonte);
  consumidor.BeforePrint = [this](report::TBand& b, bool&) { rlbConsumidorCancBeforePrint(b); };

  report::TBand& fiscal = rlCancelamento.AddBand("rlbMensagemFiscalCanc", report::TBandType::Summary, 100);
  regra(fiscal, "RLDraw5", 0);
  Memo(fiscal, "lMensagemFiscalCanc", 0, L, pequeno);
  Memo(fiscal, "lNumeroSerieCanc", 0, L, fonte);
  Memo(fiscal, "lEmissaoViaCanc", 0, L, fonte);
  regra(fiscal, "RLDraw6", 0);
  Memo(fiscal, "lTitConsulteChaveCanc", 0, L, fonte);
  Memo(fiscal, "RLLabel4", 0, L, negrito).Lines = {"CHAVE DE ACESSO"};
  Memo(fiscal, "lChaveDeAcessoCanc", 0, L, fonte);
  Memo(fiscal, "lCanceladaCanc", 0, L, negrito);
  Memo(fiscal, "rllFisco", 0, L, fonte);
  fiscal.BeforePrint = [this](report::TBand& b, bool&) { rlbMensagemFiscalCancBeforePrint(b); };

  report::TBand& rodape = rlCancelamento.AddBand("rlbRodapeCanc", report::TBandType::Summary, kQRCode + 60);
  regra(rodape, "RLDraw7", 0);
  Memo(rodape, "RLLabel5", 0, L, fonte).Lines = {"Consulta via leitor de QR Code"};
  auto& imgQR = rodape.Add<report::TImage>("imgQRCodeCanc", (L - kQRCode) / 2, 0, kQRCode, kQRCode);
  imgQR.Stretch = true;
  imgQR.Proportional = true;
  imgQR.Center = true;
  Memo(rodape, "lProtocoloCanc", 0, L, pequeno);
  report::TFont credito = pequeno;
  credito.Italic = true;
  Memo(rodape, "lSistemaCanc", 0, L, credito, report::TAlignment::Right);
  rodape.Add<report::TPanel>("pGapEspacofinalCancelamento", 0, 0, L, 0);
  rodape.BeforePrint = [this](report::TBand& b, bool&) {
    // Each step starts where the last ended. If the caption is 12 high it ends at 16, the image
    // goes from 18 to 158 and the protocol starts at 160.
    int topo = Empilhar({MemoDe(b, "RLLabel5")}, 4);
    report::TImage& img = b.Control<report::TImage>("imgQRCodeCanc");
    img.Top = topo + 2;
    topo = Empilhar({MemoDe(b, "lProtocoloCanc"), MemoDe(b, "lSistemaCanc")}, img.Bottom() + 2);
    report::TControl& espaco = *b.FindControl("pGapEspacofinalCancelamento");
    espaco.Top = topo;
    b.Height = espaco.Bottom();
  };
}

// ---- the sale receipt ----

void TDAZoNFeDANFCeFortesFr::rlVendaBeforePrint() {
  // Applies the configuration before the bands print: item fonts, alignment, logo, the QR
  // arrangement and the space at the end. Handlers such as rlbDetItemBeforePrint and
  // rlbRodapeBeforePrint rely on the fonts, widths and heights set here.
  const TDAZoNFeDANFCeFortes& cfg = fDAZoNFeDANFCeFortes;
  Resetar();
  const int L = fLargura;

  report::TBand& item = *rlVenda.FindSubDetail("rlsbDetItem")->FindBand("rlbDetItem");
  for (const char* banda : {"rlbDetItem", "rlbDescItem", "rlbOutroItem"}) {
    report::TBand& b = *rlVenda.FindSubDetail("rlsbDetItem")->FindBand(banda);
    for (const auto& controle : b.Controls()) {
      if (auto* memo = dynamic_cast<report::TMemo*>(controle.get())) memo->Font = cfg.FonteLinhaItem;
      if (auto* rotulo = dynamic_cast<report::TLabel*>(controle.get())) rotulo->Font = cfg.FonteLinhaItem;
    }
  }
  report::TMemo& linhaItem = item.Control<report::TMemo>("mLinhaItem");
  report::TMemo& linhaTotal = item.Control<report::TMemo>("mLinhaTotalItem");
  linhaItem.Width = L;
  linhaTotal.Width = L;
  linhaTotal.Visible = !cfg.ImprimeEmUmaLinha();
  linhaItem.Alignment = cfg.ImprimeEmUmaLinha() ? report::TAlignment::Center : report::TAlignment::Left;

  // The emitter's cliché, with the logo above or beside it.
  report::TBand& cliche = *rlVenda.FindSubDetail("rlbsCabecalho")->FindBand("rlbDadosCliche");
  auto& pLogo = cliche.Control<report::TPanel>("pLogo");
  auto& pCliche = cliche.Control<report::TPanel>("pCliche");
  report::TMemo& fantasia = pCliche.Control<report::TMemo>("lNomeFantasia");
  report::TMemo& razao = pCliche.Control<report::TMemo>("lRazaoSocial");
  report::TMemo& endereco = pCliche.Control<report::TMemo>("lEndereco");
  fantasia.Visible = cfg.ImprimeNomeFantasia;
  fantasia.SetText(fpNFe.Emit.xFant);
  razao.SetText("CNPJ: " + FormatarCNPJ(fpNFe.Emit.CNPJCPF) + " " + fpNFe.Emit.xNome);
  endereco.SetText(EnderecoEmitente(fpNFe.Emit));
  auto& imgLogo = pLogo.Control<report::TImage>("imgLogo");
  // CarregarLogo's answer decides the layout: without a logo the panel is hidden, and
  // ImprimeLogoLateral has no effect on the next line.
  pLogo.Visible = TDFeReportFortes::CarregarLogo(imgLogo, cfg.Logo);
  const bool lateral = pLogo.Visible && cfg.ImprimeLogoLateral;
  const report::TAlignment alinhamento = lateral ? report::TAlignment::Left : report::TAlignment::Center;
  for (report::TMemo* m : {&fantasia, &razao, &endereco}) m->Alignment = alinhamento;
  int alturaLogo = 0;
  if (pLogo.Visible) {
    imgLogo.AutoSize = cfg.ExpandeLogoMarca;
    // Beside the text the logo panel takes its own width. Above it the panel spans the paper, the
    // image is centred, at 90 for a logo 100 wide on 280, and alturaLogo moves the text down.
    if (lateral) {
      pLogo.SetBounds(0, 0, cfg.TamanhoLogoWidth, cfg.TamanhoLogoHeight);
      imgLogo.SetBounds(0, 0, cfg.TamanhoLogoWidth, cfg.TamanhoLogoHeight);
    } else {
      pLogo.SetBounds(0, 0, L, cfg.TamanhoLogoHeight);
      imgLogo.SetBounds((L - cfg.TamanhoLogoWidth) / 2, 0, cfg.TamanhoLogoWidth, cfg.TamanhoLogoHeight);
      alturaLogo = cfg.TamanhoLogoHeight;
    }
  }
  // The text starts 2 pixels right of a side logo: one 100 wide puts it at 102 with a width of
  // 178. The widths are set before Empilhar measures the memos just below.
  const int esquerda = lateral ? cfg.TamanhoLogoWidth + 2 : 0;
  for (report::TMemo* m : {&fantasia, &razao, &endereco}) m->Width = L - esquerda;
  pCliche.SetBounds(esquerda, alturaLogo, L - esquerda, Empilhar({&fantasia, &razao, &endereco}));
  // The taller of logo and text rules the band: a side logo of 60 beside 48 of text gives 62. A
  // hidden logo counts as 0, whatever bounds it has.
  cliche.Height = std::max(pCliche.Bottom(), pLogo.Visible ? pLogo.Bottom() : 0) + 2;

  // The QR beside the data or under it.
  const bool qrLateral = cfg.ImprimeQRCodeLateral;
  rlVenda.FindBand("rlbConsumidor")->Visible = !qrLateral;
  rlVenda.FindBand("rlbQRCode")->Visible = !qrLateral;
  rlVenda.FindBand("rlbQRLateral")->Visible = qrLateral;
  report::TImage& imagem = qrLateral ? rlVenda.FindBand("rlbQRLateral")->Control<report::TImage>("imgQRCodeLateral")
                                     : rlVenda.FindBand("rlbQRCode")->Control<report::TImage>("imgQRCode");
  // Drawn here, ahead of the band handlers. It raises when the note has no QR text and there is no
  // component to compute it, so such a print stops before its first band.
  DesenharQRCode(QRCodeTexto(), imagem.Picture, qrUTF8SemBOM);
  PreencherConsumidor(qrLateral ? "1" : "");

  report::TPanel& espaco = rlVenda.FindBand("rlbRodape")->Control<report::TPanel>("pGapEspacofinalVenda");
  espaco.Height = cfg.EspacoFinal;
}

// An empty suffix fills rlbConsumidor, "1" the panel beside the QR, where the memos carry the same
// names plus that digit. Visible is set for the optional memos because the stacking later skips
// hidden ones.
void TDAZoNFeDANFCeFortesFr::PreencherConsumidor(const std::string& ASufixo) {
  const std::string bandaNome = ASufixo.empty() ? "rlbConsumidor" : "rlbQRLateral";
  report::TBand& banda = *rlVenda.FindBand(bandaNome);
  auto memo = [&](const std::string& ANome) -> report::TMemo& {
    return banda.Control<report::TMemo>(ANome + ASufixo);
  };
  const TDest& dest = fpNFe.Dest;
  report::TMemo& consumidor = memo("lConsumidor");
  report::TMemo& nome = memo("lNomeConsumidor");
  // A foreign document goes before CNPJCPF. Otherwise the length of the trimmed text tells the two
  // apart: 11 digits are a CPF, 14 a CNPJ, with the border at 12. It counts characters, so it
  // expects no punctuation.
  if (!dest.idEstrangeiro.empty() || !dest.CNPJCPF.empty()) {
    if (!dest.idEstrangeiro.empty())
      consumidor.SetText("CONSUMIDOR Id. Estrangeiro: " + dest.idEstrangeiro);
    else if (TamanhoTexto(Trim(dest.CNPJCPF)) < 12)
      consumidor.SetText("CONSUMIDOR CPF: " + FormatarCPF(dest.CNPJCPF));
    else
      consumidor.SetText("CONSUMIDOR CNPJ: " + FormatarCNPJ(dest.CNPJCPF));
    nome.SetText(dest.xNome);
    nome.Visible = !Trim(dest.xNome).empty();
  } else {
    consumidor.SetText("CONSUMIDOR NÃO IDENTIFICADO");
    nome.Visible = false;
  }
  report::TMemo& endereco = memo("lEnderecoConsumidor");
  endereco.SetText(EnderecoConsumidor(dest));
  endereco.Visible = !Trim(endereco.Text()).empty();
  report::TMemo& protocolo = memo("lProtocolo");
  report::TMemo& data = memo("lDataAutorizacao");
  if (SemProtocolo(fpNFe)) {
    protocolo.Lines.clear();
    data.Lines.clear();
    protocolo.Visible = false;
    data.Visible = false;
  } else {
    protocolo.SetText("Protocolo de Autorização: " + fpNFe.procNFe.nProt);
    protocolo.Visible = true;
    data.SetText("Data de Autorização " + DataHora(fpNFe.procNFe.dhRecbto));
    data.Visible = fpNFe.procNFe.dhRecbto != 0;
  }
}

void TDAZoNFeDANFCeFortesFr::rlbMsgContingenciaBeforePrint(report::TBand& ABanda, bool& PrintIt) {
  // Shown for any emission other than normal and for any test-environment note. Both may hold, and
  // without a protocol the memo then gets four lines.
  PrintIt = fpNFe.Ide.tpEmis != teNormal || Homologacao(fpNFe);
  if (!PrintIt) return;
  report::TMemo& memo = ABanda.Control<report::TMemo>("lMsgContingencia");
  memo.Lines.clear();
  if (Homologacao(fpNFe)) memo.Lines = {"EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO", "SEM VALOR FISCAL"};
  if (fpNFe.Ide.tpEmis != teNormal && SemProtocolo(fpNFe)) {
    memo.Lines.push_back("EMITIDA EM CONTINGÊNCIA");
    memo.Lines.push_back("Pendente de Autorização");
  }
  // A note emitted in contingency that has since got its protocol leaves the memo empty outside
  // the test environment; the band then still takes at least 12 / 2 = 6 pixels.
  ABanda.Height = std::max(kLinha / 2, Empilhar({&memo}));
}

// Also attached to the cancelled receipt's rule band, hence the cast that tolerates a band without
// the label. The bars in the legend separate its columns.
void TDAZoNFeDANFCeFortesFr::rlbLegendaBeforePrint(report::TBand& ABanda, bool& PrintIt) {
  PrintIt = !fResumido;
  if (!PrintIt) return;
  if (auto* legenda = dynamic_cast<report::TLabel*>(ABanda.FindControl("lLegendaItens")))
    legenda->Caption = TDFeReportFortes::EspacejarTextoGrafico("#|Cód|Descrição|Qtd|Un|Vl Unit.|Vl Total",
                                                              legenda->Width - 10, legenda->Font);
}

// Writes one item in one of three shapes: a single line, a cut description with the values under
// it, or the full description and its additional text with the values under them. fNumItem must
// already point at the record's item, which the OnDataRecord of rlsbDetItem sees to.
void TDAZoNFeDANFCeFortesFr::rlbDetItemBeforePrint(report::TBand& ABanda, bool& PrintIt) {
  PrintIt = !fResumido;
  if (!PrintIt) return;
  const TDAZoNFeDANFCeFortes& cfg = fDAZoNFeDANFCeFortes;
  const TDetCollectionItem& det = *fpNFe.Det.Items(fNumItem);
  const TProd& prod = det.Prod;
  const std::string numero = ZerosFixos(prod.nItem, 3);
  const std::string codigo = cfg.ManterCodigo(prod.cEAN, prod.cProd);
  const std::string quantidade = cfg.FormatarQuantidade(prod.qCom.ToDouble(), false);
  const std::string unidade = Trim(prod.uCom);
  const std::string unitario = cfg.FormatarValorUnitario(prod.vUnCom);
  const std::string total = Dinheiro(prod.vProd);
  report::TMemo& linha = ABanda.Control<report::TMemo>("mLinhaItem");
  report::TMemo& linhaTotal = ABanda.Control<report::TMemo>("mLinhaTotalItem");
  linha.Lines.clear();
  // The description cut or padded until the line, in the memo's font, takes the width but 40 pixels.
  auto ajustar = [&linha, &prod](const std::string& AModelo) -> std::string {
    if (linha.Width <= 40) return "";
    const std::string descricao = Trim(prod.xProd);
    std::string texto;
    // Tries description lengths from 10 to 409 characters and keeps the first whose whole line
    // reaches the width less 40. At 280 the goal is 240 pixels: with 6 pixels a character and 20
    // characters besides the description, 10 gives 180 and 20 gives 240, where it stops. If even
    // 10 is too wide, 10 is what prints.
    for (int n = 10; n < 10 + 400; ++n) {
      texto = SubstituirTextoRapido(AModelo, "[DesProd]", PreencherDireita(descricao, n, U' '), true, false);
      if (report::TextWidth(linha.Font, texto) >= linha.Width - 40) break;
    }
    return texto;
  };
  const std::string valores = "|" + quantidade + "|" + unidade + " X " + unitario + "|" + total;
  if (cfg.ImprimeEmUmaLinha()) {
    linha.SetText(ajustar(numero + " " + codigo + " " + "[DesProd] " + quantidade + " " + unidade + " X " + unitario +
                          " " + total));
  } else if (cfg.ImprimeEmDuasLinhas()) {
    linha.SetText(ajustar(numero + " " + codigo + " " + "[DesProd]"));
    linhaTotal.SetText(TDFeReportFortes::EspacejarTextoGrafico(valores, linhaTotal.Width - 10, linhaTotal.Font));
  } else {
    std::string texto = numero + " " + codigo + " " + Trim(prod.xProd);
    const std::string adicional = cfg.ManterinfAdProd(fpNFe, fNumItem);
    if (!Trim(adicional).empty()) texto += adicional;
    linha.SetText(texto);
    linhaTotal.SetText(TDFeReportFortes::EspacejarTextoGrafico(valores, linhaTotal.Width - 10, linhaTotal.Font));
  }
  ABanda.Height = Empilhar({&linha, &linhaTotal});
}

// Prints under an item that has a discount, when adjustments are enabled and items are not
// suppressed. With vProd 10.00, vDesc 1.00 and nothing else it is 24 high and the net is 9.00;
// with a vFrete of 2.00 it shrinks to 12 and leaves the net to the freight band.
void TDAZoNFeDANFCeFortesFr::rlbDescItemBeforePrint(report::TBand& ABanda, bool& PrintIt) {
  const TProd& prod = fpNFe.Det.Items(fNumItem)->Prod;
  PrintIt = !fResumido && fDAZoNFeDANFCeFortes.ImprimeDescAcrescItem && prod.vDesc > Currency(0);
  if (!PrintIt) return;
  ABanda.Control<report::TLabel>("lDesconto").Caption = FormatarFloatBR(prod.vDesc.ToDouble(), "-,0.00");
  const bool semLiquido = prod.vFrete + prod.vSeg + prod.vOutro > Currency(0);
  ABanda.Control<report::TLabel>("lTitDescValLiq").Visible = !semLiquido;
  ABanda.Control<report::TLabel>("lDescValLiq").Visible = !semLiquido;
  ABanda.Height = semLiquido ? kLinha : 2 * kLinha;
  ABanda.Control<report::TLabel>("lDescValLiq").Caption = Dinheiro(prod.vProd - prod.vDesc);
}

// Continues the discount's example: 10.00 plus 2.00 of freight less 1.00 gives a net of 11.00.
// With vSeg or vOutro above zero the net is left out here too and passes to rlbOutroItem.
void TDAZoNFeDANFCeFortesFr::rlbFreteItemBeforePrint(report::TBand& ABanda, bool& PrintIt) {
  const TProd& prod = fpNFe.Det.Items(fNumItem)->Prod;
  PrintIt = !fResumido && fDAZoNFeDANFCeFortes.ImprimeDescAcrescItem && prod.vFrete > Currency(0);
  if (!PrintIt) return;
  ABanda.Control<report::TLabel>("lFreteItem").Caption = FormatarFloatBR(prod.vFrete.ToDouble(), "+,0.00");
  const bool semLiquido = prod.vSeg + prod.vOutro > Currency(0);
  ABanda.Control<report::TLabel>("lTitFreteValLiq").Visible = !semLiquido;
  ABanda.Control<report::TLabel>("lFreteItemValLiq").Visible = !semLiquido;
  ABanda.Height = semLiquido ? kLinha : 2 * kLinha;
  ABanda.Control<report::TLabel>("lFreteItemValLiq").Caption = Dinheiro(prod.vProd + prod.vFrete - prod.vDesc);
}

// The last of the three, so it carries the net whenever it prints: with 0.50 of vOutro on top of
// that example, 0.50 + 2.00 + 10.00 - 1.00 = 11.50.
void TDAZoNFeDANFCeFortesFr::rlbOutroItemBeforePrint(report::TBand& ABanda, bool& PrintIt) {
  const TProd& prod = fpNFe.Det.Items(fNumItem)->Prod;
  const Currency outros = prod.vSeg + prod.vOutro;
  PrintIt = !fResumido && fDAZoNFeDANFCeFortes.ImprimeDescAcrescItem && outros > Currency(0);
  if (!PrintIt) return;
  ABanda.Control<report::TLabel>("lOutro").Caption = FormatarFloatBR(outros.ToDouble(), "+,0.00");
  ABanda.Control<report::TLabel>("lOutroValLiq").Caption = Dinheiro(outros + prod.vFrete + prod.vProd - prod.vDesc);
}

// The count is of item rows, not of the quantities sold: two rows of 3 units count as 2. The total
// adds products and services before discount, freight and additions, which have rows of their own.
void TDAZoNFeDANFCeFortesFr::rlbTotalBeforePrint(report::TBand& ABanda) {
  ABanda.Control<report::TLabel>("lQtdTotalItensVal").Caption = ZerosFixos(fpNFe.Det.Count(), 3);
  ABanda.Control<report::TLabel>("lTotal").Caption =
      Dinheiro(fpNFe.Total.ICMSTot.vProd + fpNFe.Total.ISSQNtot.vServ);
}

void TDAZoNFeDANFCeFortesFr::rlbPagamentoBeforePrint(report::TBand& ABanda) {
  const TpagCollectionItem& pagamento = *fpNFe.pag.Items(fNumPagto);
  ABanda.Control<report::TLabel>("lMeioPagamento").Caption =
      fDAZoNFeDANFCeFortes.ManterDescricaoPagamentos(pagamento);
  ABanda.Control<report::TLabel>("lPagamento").Caption = Dinheiro(pagamento.vPag);
}

// Fills the key, the number, the messages and the contingency notice, across several bands. The
// handlers of four bands call it before measuring, so it runs more than once in a print; that is
// why memos are cleared before lines are added, and the key's colour and the address's font are
// set anew.
void TDAZoNFeDANFCeFortesFr::rlbChaveDeAcessoBeforePrint() {
  const TDAZoNFeDANFCeFortes& cfg = fDAZoNFeDANFCeFortes;
  const bool lateral = cfg.ImprimeQRCodeLateral;
  report::TBand& banda = *rlVenda.FindBand(lateral ? "rlbQRLateral" : "rlbConsumidor");
  report::TBand& fiscalBanda = *rlVenda.FindBand("rlbMensagemFiscal");
  std::string via;
  if (SemProtocolo(fpNFe)) via = std::string(" Via ") + (cfg.ViaConsumidor ? "Consumidor" : "Empresa");

  report::TMemo& contingencia = banda.Control<report::TMemo>(lateral ? "lContingencia1" : "lContingencia");
  report::TMemo& fiscal = lateral ? banda.Control<report::TMemo>("lMensagemFiscal1")
                                  : fiscalBanda.Control<report::TMemo>("lMensagemFiscal");
  contingencia.Lines.clear();
  fiscal.Lines.clear();
  // The assignment must come before the push_back below, or it would drop the note's xMsg.
  if (Homologacao(fpNFe)) fiscal.Lines = {"EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO", "SEM VALOR FISCAL"};
  if (!fpNFe.procNFe.xMsg.empty()) fiscal.Lines.push_back(fpNFe.procNFe.xMsg);
  if (fpNFe.Ide.tpEmis != teNormal && SemProtocolo(fpNFe))
    contingencia.Lines = {"EMITIDA EM CONTINGÊNCIA", "Pendente de Autorização"};
  contingencia.Visible = !Trim(contingencia.Text()).empty();
  fiscal.Visible = !Trim(fiscal.Text()).empty();

  const std::string numero = ZerosFixos(fpNFe.Ide.nNF, 9);
  const std::string serie = ZerosFixos(fpNFe.Ide.serie, 3);
  if (lateral)
    banda.Control<report::TMemo>("lNumeroSerie1").SetText("NFC-e nº " + numero + " \nSérie " + serie + " \n" +
                                                          DataHora(fpNFe.Ide.dEmi) + "\n" + Trim(via));
  else
    banda.Control<report::TMemo>("lNumeroSerie").SetText("NFC-e nº " + numero + " Série " + serie + " " +
                                                         DataHora(fpNFe.Ide.dEmi) + via);

  report::TBand& chave = *rlVenda.FindBand("rlbChaveDeAcesso");
  report::TMemo& url = chave.Control<report::TMemo>("lURLConsulta");
  url.SetText(URLConsulta());
  // Back to 13 before shrinking, since this runs several times and would otherwise start from a
  // font the last call had reduced.
  url.Font = FontePixels("Arial", 13);
  TDFeReportFortes::DiminuirFonteSeNecessario(url, 5);
  report::TMemo& memoChave = chave.Control<report::TMemo>("lChaveDeAcesso");
  // A normally emitted note with cStat 0 has no answer from SEFAZ recorded, so a red notice takes
  // the key's place. In contingency the key prints even with cStat 0.
  if (fpNFe.Ide.tpEmis == teNormal && fpNFe.procNFe.cStat == 0) {
    memoChave.SetText("NFC-E NÃO ENVIADA PARA SEFAZ");
    memoChave.Font.Color = report::clRed;
  } else {
    memoChave.SetText(FormatarChaveAcesso(ApenasDigitos(fpNFe.infNFe.ID)));
    memoChave.Font.Color = report::clBlack;
  }
  fiscalBanda.Control<report::TMemo>("lCancelada").Visible = cfg.Cancelada;
}

// Fills the side panel's last memos, then stacks them. The band is as tall as the higher of the
// two panels: 96 of text leaves it at the image's 110, 130 of text makes it 130.
void TDAZoNFeDANFCeFortesFr::rlbQRLateralBeforePrint(report::TBand& ABanda) {
  rlbChaveDeAcessoBeforePrint();
  auto& painelQR = ABanda.Control<report::TPanel>("rlpImgQRCodeLateral");
  auto& dados = ABanda.Control<report::TPanel>("rlpDadosQRCodeLateral");
  std::vector<report::TMemo*> memos;
  for (const char* nome : {"lConsumidor1", "lNomeConsumidor1", "lEnderecoConsumidor1", "lNumeroSerie1", "lProtocolo1",
                           "lDataAutorizacao1", "lContingencia1", "lMensagemFiscal1"})
    memos.push_back(MemoDe(dados, nome));
  const int alturaMemos = Empilhar(memos);
  dados.Height = alturaMemos;
  ABanda.Height = std::max(painelQR.Height, alturaMemos);
}

void TDAZoNFeDANFCeFortesFr::rlbRodapeBeforePrint(report::TBand& ABanda) {
  const TDAZoNFeDANFCeFortes& cfg = fDAZoNFeDANFCeFortes;
  auto& gap = ABanda.Control<report::TPanel>("pGap6");
  report::TMemo& lei = gap.Control<report::TMemo>("lTitLei12741");
  std::string tributos;
  const Currency soma = cfg.vTribFed + cfg.vTribEst + cfg.vTribMun;
  // The split by level needs both the trbSeparadamente setting and a positive sum of the
  // component's three amounts. With that setting but a sum of 0 the next branch applies, and the
  // note's vTotTrib prints as a single total if positive. With trbNenhum no text is made and the
  // memo is hidden.
  if (cfg.ImprimeTributos == trbSeparadamente && soma > Currency(0)) {
    tributos = "Tributos Incidentes Lei Federal 12.741/12 - Total R$ " + Dinheiro(soma) + " Federal R$ " +
               Dinheiro(cfg.vTribFed) + " Estadual R$ " + Dinheiro(cfg.vTribEst) + " Municipal R$ " +
               Dinheiro(cfg.vTribMun);
  } else if (cfg.ImprimeTributos != trbNenhum && fpNFe.Total.ICMSTot.vTotTrib > Currency(0)) {
    tributos = "Tributos Totais Incidentes(Lei Federal 12.741/12): R$ " + Dinheiro(fpNFe.Total.ICMSTot.vTotTrib);
  }
  lei.SetText(tributos);
  lei.Visible = !tributos.empty();

  report::TMemo& observacoes = gap.Control<report::TMemo>("lObservacoes");
  observacoes.Lines.clear();
  std::string texto;
  if (cfg.ImprimeInfContr)
    for (int i = 0; i < fpNFe.InfAdic.obsCont.Count(); ++i) {
      const TobsContCollectionItem& obs = *fpNFe.InfAdic.obsCont.Items(i);
      // Fields A with x and B with y become "A: x\rB: y", the mark being added just from the
      // second on.
      texto += Concat(texto.empty() ? "" : "\r", PontoEVirgulaEmLinhas(obs.xCampo + ": " + obs.xTexto));
    }
  if (!fpNFe.InfAdic.infCpl.empty())
    texto += (texto.empty() ? "" : "\r") + PontoEVirgulaEmLinhas(fpNFe.InfAdic.infCpl);
  observacoes.SetText(texto);
  observacoes.Visible = !observacoes.Lines.empty();

  report::TMemo& sistema = gap.Control<report::TMemo>("lSistema");
  sistema.SetText(SistemaTexto());
  gap.Height = Empilhar({&observacoes, &lei, &sistema});
  auto& espaco = ABanda.Control<report::TPanel>("pGapEspacofinalVenda");
  espaco.Top = gap.Bottom();
  ABanda.Height = espaco.Bottom();
}

// ---- the cancelled receipt ----

void TDAZoNFeDANFCeFortesFr::rlCancelamentoBeforePrint() {
  // Fills the emitter's data and the footer's texts and image before the bands print. The footer
  // is positioned later, by the handler set in MontarCancelamento, which needs the height of the
  // blank panel set at the end here.
  Resetar();
  const TEmit& emit = fpNFe.Emit;
  report::TBand& emitente = *rlCancelamento.FindSubDetail("RLSubDetail3")->FindBand("RLBand11");
  emitente.Control<report::TMemo>("lNomeFantasiaCanc").SetText(emit.xFant);
  emitente.Control<report::TMemo>("lRazaoSocialCanc").SetText(emit.xNome);
  std::string documentos = "CNPJ:" + emit.CNPJCPF;
  if (!emit.IE.empty()) documentos += " IE:" + emit.IE;
  if (!emit.IM.empty()) documentos += " IM:" + emit.IM;
  emitente.Control<report::TMemo>("lEmitCNPJ_IE_IM_Camc").SetText(documentos);
  emitente.Control<report::TMemo>("lEnderecoCanc").SetText(EnderecoEmitente(emit));
  const int fim = Empilhar({MemoDe(emitente, "lNomeFantasiaCanc"), MemoDe(emitente, "lRazaoSocialCanc"),
                            MemoDe(emitente, "lEmitCNPJ_IE_IM_Camc"), MemoDe(emitente, "lEnderecoCanc")});
  // The rule sits right under the last memo; 4 pixels hold its 2 and a margin of 2.
  emitente.FindControl("RLDraw1")->Top = fim;
  emitente.Height = fim + 4;

  report::TBand& rodape = *rlCancelamento.FindBand("rlbRodapeCanc");
  DesenharQRCode(QRCodeTexto(), rodape.Control<report::TImage>("imgQRCodeCanc").Picture, qrUTF8SemBOM);
  rodape.Control<report::TMemo>("lProtocoloCanc")
      .SetText("Protocolo de Autorização: " + fpNFe.procNFe.nProt + " " + DataHora(fpNFe.procNFe.dhRecbto));
  rodape.Control<report::TMemo>("lSistemaCanc").SetText(SistemaTexto());
  rodape.FindControl("pGapEspacofinalCancelamento")->Height = fDAZoNFeDANFCeFortes.EspacoFinal;
}

void TDAZoNFeDANFCeFortesFr::rlbMensagemContribuinteCancBeforePrint(report::TBand& ABanda, bool& PrintIt) {
  PrintIt = !fpNFe.InfAdic.infCpl.empty();
  if (!PrintIt) return;
  report::TMemo& memo = ABanda.Control<report::TMemo>("lObservacoesCanc");
  memo.SetText(PontoEVirgulaEmLinhas(fpNFe.InfAdic.infCpl));
  ABanda.Height = Empilhar({MemoDe(ABanda, "RLLabel2"), &memo}, 4) + 2;
}

void TDAZoNFeDANFCeFortesFr::rlbConsumidorCancBeforePrint(report::TBand& ABanda) {
  const TDest& dest = fpNFe.Dest;
  std::string texto;
  // One line holds document and name, with the same precedence and length test as
  // PreencherConsumidor. The address memo is not hidden when empty; it still counts in the
  // stacking.
  if (dest.idEstrangeiro.empty() && dest.CNPJCPF.empty())
    texto = "CONSUMIDOR NÃO IDENTIFICADO";
  else if (!dest.idEstrangeiro.empty())
    texto = "CONSUMIDOR ID Estrangeiro: " + dest.idEstrangeiro + " " + dest.xNome;
  else if (TamanhoTexto(Trim(dest.CNPJCPF)) < 12)
    texto = "CONSUMIDOR CPF: " + FormatarCPF(dest.CNPJCPF) + " " + dest.xNome;
  else
    texto = "CONSUMIDOR CNPJ: " + FormatarCNPJ(dest.CNPJCPF) + " " + dest.xNome;
  ABanda.Control<report::TMemo>("lCPF_CNPJ_ID_Canc").SetText(texto);
  report::TMemo& endereco = ABanda.Control<report::TMemo>("lEnderecoConsumidorCanc");
  endereco.SetText(EnderecoConsumidor(dest));
  ABanda.Height =
      Empilhar({MemoDe(ABanda, "RLLabel3"), MemoDe(ABanda, "lCPF_CNPJ_ID_Canc"), &endereco}, 4) + 2;
}

void TDAZoNFeDANFCeFortesFr::rlbMensagemFiscalCancBeforePrint(report::TBand& ABanda) {
  const TDAZoNFeDANFCeFortes& cfg = fDAZoNFeDANFCeFortes;
  std::string mensagem;
  // One message at most: the test environment hides the contingency notice, unlike in the sale
  // receipt, where both can appear.
  if (Homologacao(fpNFe))
    mensagem = "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL";
  else if (fpNFe.Ide.tpEmis != teNormal)
    mensagem = "EMITIDA EM CONTINGÊNCIA";
  ABanda.Control<report::TMemo>("lMensagemFiscalCanc").SetText(mensagem);
  ABanda.Control<report::TMemo>("lNumeroSerieCanc")
      .SetText("Número " + ZerosFixos(fpNFe.Ide.nNF, 9) + " - Série " + ZerosFixos(fpNFe.Ide.serie, 3));
  ABanda.Control<report::TMemo>("lEmissaoViaCanc")
      .SetText("Emissão " + DataHora(fpNFe.Ide.dEmi) + " - Via " +
               (cfg.ViaConsumidor ? "Consumidor" : "Estabelecimento"));
  report::TMemo& consulte = ABanda.Control<report::TMemo>("lTitConsulteChaveCanc");
  consulte.SetText("Consulte pela Chave de Acesso em " + URLConsulta());
  TDFeReportFortes::DiminuirFonteSeNecessario(consulte, 5);
  report::TMemo& chave = ABanda.Control<report::TMemo>("lChaveDeAcessoCanc");
  if (fpNFe.procNFe.cStat == 0) {
    chave.SetText("NFC-E NÃO ENVIADA PARA SEFAZ");
    chave.Font.Color = report::clRed;
  } else {
    chave.SetText(FormatarChaveAcesso(ApenasDigitos(fpNFe.infNFe.ID)));
  }
  report::TMemo& cancelada = ABanda.Control<report::TMemo>("lCanceladaCanc");
  cancelada.SetText(cfg.Cancelada ? "NFC-e CANCELADA" : "");
  ABanda.Control<report::TMemo>("rllFisco").SetText(fpNFe.procNFe.xMsg);

  // Two stacks with a rule between. Three memos of 12 from 4 end at 40, RLDraw6 goes there and the
  // second stack begins at 44.
  int topo = Empilhar({MemoDe(ABanda, "lMensagemFiscalCanc"), MemoDe(ABanda, "lNumeroSerieCanc"),
                       MemoDe(ABanda, "lEmissaoViaCanc")},
                      4);
  ABanda.FindControl("RLDraw6")->Top = topo;
  topo = Empilhar({&consulte, MemoDe(ABanda, "RLLabel4"), &chave, &cancelada, MemoDe(ABanda, "rllFisco")}, topo + 4);
  ABanda.Height = topo + 2;
}

// ---- the component ----

TDAZoNFeDANFCeFortes::TDAZoNFeDANFCeFortes() {
  FonteLinhaItem.Name = "Lucida Console";
  FonteLinhaItem.Size = 7;
}

// Keeps a pointer, not a copy: the note, or the component's first one when none is given, must
// stay alive through Imprimir. A component without notes raises like a missing component.
const TNFe& TDAZoNFeDANFCeFortes::EscolherNota(const TNFe* ANFe) {
  if (ANFe) {
    FpNFe = ANFe;
  } else if (DAZoNFe() && DAZoNFe()->NotasFiscais().Count() > 0) {
    FpNFe = &DAZoNFe()->NotasFiscais().Items(0).NFe();
  } else {
    throw EDAZoNFeException("Componente DAZoNFe não atribuído");
  }
  return *FpNFe;
}

// EscolherNota must have run, as FpNFe is used without a test. AFiltro 0 previews or prints; any
// other value makes a PDF, into AStream when given and otherwise to a file. ACancelado picks the
// report and AResumido leaves out the items.
void TDAZoNFeDANFCeFortes::Imprimir(bool ACancelado, bool AResumido, std::ostream* AStream, int AFiltro) {
  const TNFe& nota = *FpNFe;
  // A page setup just for the arithmetic: the form places its controls by the printable width as
  // it is built, before its reports have their final pages. The same width and margins go to the
  // chosen report below, and the two must agree or the controls would not match the paper.
  report::TPageSetup pagina;
  pagina.SetCustomSize(80, 400);
  pagina.SetPaperWidthPixels(LarguraBobina);
  pagina.SetMargins(MargemEsquerda, MargemSuperior, MargemDireita, MargemInferior);
  // The form lives for this print only, also when it fails.
  auto form = std::make_unique<TDAZoNFeDANFCeFortesFr>(*this, nota, pagina.PrintableWidthPixels());
  form->fFiltro = AFiltro;
  report::TReport& relatorio = ACancelado ? form->rlCancelamento : form->rlVenda;
  AjustarEscalaDANFe(relatorio, *this);
  form->fResumido = AResumido || !ImprimeItens;

  if (NumCopias() > 0 && NumCopias() != relatorio.Printer.Copies) relatorio.Printer.Copies = NumCopias();
  if (!Impressora.empty()) relatorio.Printer.PrinterName = Impressora;
  std::string titulo = NomeDocumento();
  // Without a document name the key's digits make one, ending in -nfe.xml, or in
  // -cancelado-nfe.xml for a cancelled receipt. It also names the PDF file, where .xml gives way
  // to .pdf.
  if (titulo.empty()) titulo = ApenasDigitos(nota.infNFe.ID) + (ACancelado ? "-cancelado" : "") + "-nfe.xml";
  relatorio.Title = titulo;
  relatorio.ShowProgress = MostraStatus;
  relatorio.ShowPrintDialog = !MostraPreview && Impressora.empty();

  // The height is read after AjustarEscalaDANFe, so whatever it did to that is kept, while the
  // width and margins are written again to match the form's layout.
  const double alturaMm = relatorio.Page.HeightMm();
  relatorio.Page.SetCustomSize(80, alturaMm);
  relatorio.Page.SetPaperWidthPixels(LarguraBobina);
  relatorio.Page.SetMargins(MargemEsquerda, MargemSuperior, MargemDireita, MargemInferior);
  relatorio.Page.SetUnlimitedHeight(FormularioContinuo);

  if (AFiltro == 0) {
    if (MostraPreview)
      relatorio.Preview();
    else
      relatorio.Print();
    return;
  }

  // Emptied before the work, so that a failure or an output to a stream does not leave the path of
  // an earlier PDF behind.
  FArquivoPDF.clear();
  const std::string& criador = DFeReportIdentificacao().CriadorPDF;
  if (!criador.empty()) relatorio.PdfInfo.Creator = criador;
  if (relatorio.PdfInfo.Title.empty()) relatorio.PdfInfo.Title = titulo;
  const report::TPreparedReport paginas = relatorio.Prepare();
  if (paginas.Pages.empty()) throw EDAZoNFeException("Erro ao gerar o PDF do DANFC-e: o relatório não foi preparado");
  form->RLPDFFilter1.ShowProgress = MostraStatus;
  if (AStream) {
    *AStream << report::RenderPdf(paginas, relatorio.PdfInfo);
    return;
  }
  // filename() drops folders from the title, so the file lands in PathPDF: "x/venda.xml" gives
  // venda.pdf. Whatever follows the last dot is taken as the extension and replaced.
  std::filesystem::path arquivo = std::filesystem::path(PathPDF()) / std::filesystem::path(titulo).filename();
  arquivo.replace_extension(".pdf");
  TDFeReportFortes::AjustarFiltroPDF(form->RLPDFFilter1, *this, arquivo.string());
  report::WritePdfFile(paginas, relatorio.PdfInfo, form->RLPDFFilter1.FileName);
  FArquivoPDF = form->RLPDFFilter1.FileName;
}

// The public methods differ in the arguments they give Imprimir: cancelled, summarised, stream and
// filter. EscolherNota goes first, since Imprimir takes the note from FpNFe.
void TDAZoNFeDANFCeFortes::ImprimirDANFE(const TNFe* ANFe) {
  EscolherNota(ANFe);
  Imprimir(false, false, nullptr, 0);
}

void TDAZoNFeDANFCeFortes::ImprimirDANFEResumido(const TNFe* ANFe) {
  EscolherNota(ANFe);
  Imprimir(false, true, nullptr, 0);
}

void TDAZoNFeDANFCeFortes::ImprimirDANFEPDF(const TNFe* ANFe) {
  EscolherNota(ANFe);
  Imprimir(false, false, nullptr, 1);
}

void TDAZoNFeDANFCeFortes::ImprimirDANFEPDF(std::ostream& AStream, const TNFe* ANFe) {
  EscolherNota(ANFe);
  Imprimir(false, false, &AStream, 1);
}

void TDAZoNFeDANFCeFortes::ImprimirDANFEResumidoPDF(const TNFe* ANFe) {
  EscolherNota(ANFe);
  Imprimir(false, true, nullptr, 1);
}

void TDAZoNFeDANFCeFortes::ImprimirDANFEResumidoPDF(std::ostream& AStream, const TNFe* ANFe) {
  EscolherNota(ANFe);
  Imprimir(false, true, &AStream, 1);
}

// Cancelled receipts go as summarised too, which keeps out the band tied to the item legend.
void TDAZoNFeDANFCeFortes::ImprimirDANFECancelado(const TNFe* ANFe) {
  EscolherNota(ANFe);
  Imprimir(true, true, nullptr, 0);
}

// An event prints as the cancelled receipt; the PDF variants below differ from it in the filter
// value and the stream.
void TDAZoNFeDANFCeFortes::ImprimirEVENTO(const TNFe* ANFe) { ImprimirDANFECancelado(ANFe); }

void TDAZoNFeDANFCeFortes::ImprimirEVENTOPDF(const TNFe* ANFe) {
  EscolherNota(ANFe);
  Imprimir(true, true, nullptr, 1);
}

void TDAZoNFeDANFCeFortes::ImprimirEVENTOPDF(std::ostream& AStream, const TNFe* ANFe) {
  EscolherNota(ANFe);
  Imprimir(true, true, &AStream, 1);
}

}  // namespace nfe
