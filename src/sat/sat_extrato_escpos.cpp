/*
 * Builds a CF-e extract as lines of printer markup and sends it to a POS printer. The entry points
 * let the base class select documents and layout, then run the sections in paper order; each
 * section reads the selected document and appends to the printer's buffer, which is printed once
 * at the end. Lines without tags depend on the font and alignment set by the lines before them, so
 * the order inside a section matters. Text that is wrapped or padded is escaped afterwards, so
 * that markup is not counted as columns. GerarImpressaoFiscalMFe runs the same sections but
 * returns plain text.
 */
#include "sat/sat_extrato_escpos.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "devices/posprinter/pos_printer.h"
#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/document_format.h"
#include "dfe/fsc_conversao_document.h"
#include "dfe/fsc_conversao_payments.h"
#include "dfe/text_number.h"
#include "platform/rtl/text.h"
#include "sat/sat_class.h"

namespace {

// Keeps a document's own characters from being read as tags: a < becomes </lt>, which
// GerarImpressaoFiscalMFe turns back.
std::string Esc(const std::string& texto) { return TDAZoPosPrinter::EscaparTexto(texto); }

std::string Dinheiro(Currency valor) { return FormatarFloatBR(valor.ToDouble()); }

// The | marks where the filling spaces go, so "left|right" puts its two halves at the margins.
std::string Justificar(const std::string& texto, int colunas) {
  return JustificarNoSeparador(texto, colunas, U'|', U' ', true);
}

std::string Quebrar(const std::string& texto, int colunas) { return QuebrarLinhas(texto, colunas, U' '); }

// Breaks plus one, so a text that ends in a break counts the empty last line too: "a\nb\n" gives
// 3.
int ContarLinhas(const std::string& texto) { return static_cast<int>(std::count(texto.begin(), texto.end(), '\n')) + 1; }

std::string Serie(int nserieSAT) { return FormatarFloatBR(nserieSAT, "000,000,000"); }

std::string DataHora(TDateTime valor) { return FormatarDataHoraBR(valor, "DD/MM/YYYY - hh:nn:ss"); }

std::string TagQRCode(const std::string& conteudo) {
  return "<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode>" + Esc(conteudo) + "</qrcode>";
}

}  // namespace

// The printer is not owned. Registering for its removal lets Notification drop the pointer before
// a section could use it.
void TDAZoSATExtratoESCPOS::SetPosPrinter(TDAZoPosPrinter* AValue) {
  if (AValue == FPosPrinter) return;
  if (FPosPrinter) RemoveFreeNotification(FPosPrinter);
  FPosPrinter = AValue;
  if (FPosPrinter) FreeNotification(FPosPrinter);
}

void TDAZoSATExtratoESCPOS::Notification(TDAZoComponent* AComponent, TOperation Operation) {
  TDAZoSATExtratoClass::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && FPosPrinter && AComponent == static_cast<TDAZoComponent*>(FPosPrinter))
    FPosPrinter = nullptr;
}

// The sections use FPosPrinter without testing it, so this check has to run before them.
void TDAZoSATExtratoESCPOS::AtivarImpressora() {
  if (!FPosPrinter) throw Exception("Componente PosPrinter não associado");
  FPosPrinter->Ativar();
}

void TDAZoSATExtratoESCPOS::ImprimirBuffer() { FPosPrinter->Imprimir("", false, true, true, NumCopias()); }

// Needs page mode, <mp>, to set two regions side by side. A printer that lists the tag as
// unsupported gets the stacked header whatever the switch says.
bool TDAZoSATExtratoESCPOS::LogoLateralAtivo() const {
  return !FPosPrinter->ConfigLogo.IgnorarLogo && ImprimeLogoLateral &&
         !TextoNaLista("<mp>", FPosPrinter->TagsNaoSuportadas());
}

// Several sections ask this and must get the same answer: when true, MontarCabecalho leaves out
// the consumer and MontarRodape writes it beside the code. A switch changed between the two would
// print the consumer twice or not at all.
bool TDAZoSATExtratoESCPOS::QRCodeLateralAtivo() const {
  return ImprimeQRCode && ImprimeQRCodeLateral && !TextoNaLista("<mp>", FPosPrinter->TagsNaoSuportadas());
}

void TDAZoSATExtratoESCPOS::Linha(const std::string& ALinha) { FPosPrinter->AdicionarLinhaBuffer(ALinha); }

int TDAZoSATExtratoESCPOS::Condensada() const { return FPosPrinter->ColunasFonteCondensada(); }
int TDAZoSATExtratoESCPOS::Normal() const { return FPosPrinter->ColunasFonteNormal; }
int TDAZoSATExtratoESCPOS::Expandida() const { return FPosPrinter->ColunasFonteExpandida(); }

// Blank parts are skipped together with their separators: "Rua A", "10", no complement, "Centro"
// and "Campinas" give "Rua A, 10 Centro Campinas-SP" and then the CEP. The state comes from
// ide.cUF, not from the address.
std::string TDAZoSATExtratoESCPOS::MontarEnderecoEmitente() const {
  const cfe::TenderEmit& e = CFe()->Emit.EnderEmit;
  std::string texto = Trim(e.xLgr);
  if (!Trim(e.nro).empty()) texto += ", " + Trim(e.nro);
  texto += " ";
  if (!Trim(e.xCpl).empty()) texto += Trim(e.xCpl) + " ";
  if (!Trim(e.xBairro).empty()) texto += Trim(e.xBairro) + " ";
  return texto + Trim(e.xMun) + "-" + CUFParaUF(CFe()->ide.cUF) + " " + FormatarCEPInteiro(e.CEP);
}

// In a cancellation only the extract number comes from CFeCanc; issuer, environment and consumer
// are still the sale's, so both documents must be selected.
void TDAZoSATExtratoESCPOS::MontarCabecalho(bool Cancelamento) {
  const cfe::TCFe& c = *CFe();
  const cfe::TEmit& emit = c.Emit;
  if (LogoLateralAtivo()) {
    // Half the condensed columns less 2, for the right-hand region: 64 columns give 30.
    const int largura = Condensada() / 2 - 2;
    std::string texto;
    if (!Trim(emit.xFant).empty()) texto = emit.xFant + "\n";
    // Wrap, escape, then tag. Tagging earlier would make the wrap count the tag as text and the
    // escape disable it. The name is escaped as well, so that it matches the escaped text it is
    // looked up in.
    texto = Esc(Quebrar(texto + emit.xNome + "\n" + MontarEnderecoEmitente(), largura));
    texto = AplicarTag(texto, Esc(Trim(Trim(emit.xFant).empty() ? emit.xNome : emit.xFant)), "<n>");
    // Both regions share this height; a short address still leaves the logo 230.
    const int altura = std::max(FPosPrinter->CalcularAlturaTexto(ContarLinhas(texto)), 230);
    // Page mode opens here and closes on the next line, so the two lines belong together. The logo
    // region spans 0 to 290 and the text region starts at 290.
    Linha("</zera><mp>" + FPosPrinter->ConfigurarRegiaoModoPagina(0, 0, altura, 290) + "</logo>");
    Linha(FPosPrinter->ConfigurarRegiaoModoPagina(290, 0, altura, 325) + "</ae><c>" + texto + "</mp>");
  } else {
    Linha("</zera></ce></logo>");
    Linha("<n>" + Esc(emit.xFant) + "</n>");
    Linha("<c>" + Esc(emit.xNome));
    Linha(Esc(Quebrar(MontarEnderecoEmitente(), Condensada())));
  }
  std::string registro = "</ce><c>CNPJ:" + FormatarCNPJ(emit.CNPJ) + " IE:" + Esc(Trim(emit.IE));
  // An IM of "0" counts as not given.
  if (!Trim(emit.IM).empty() && Trim(emit.IM) != "0") registro += " IM:" + Esc(Trim(emit.IM));
  Linha(registro);

  const bool homologacao = c.ide.tpAmb == taHomologacao;
  const int nCFe = Cancelamento ? CFeCanc()->ide.nCFe : c.ide.nCFe;
  // A test document shows 000000 whatever its number; otherwise 123 prints as 000123.
  const std::string numero = homologacao ? "000000" : Int64ComZeros(nCFe, 6);
  Linha("</ce><c><n>EXTRATO No. <e>" + numero + "</e> do CUPOM FISCAL ELETRÔNICO - SAT</n>");
  if (Cancelamento) {
    Linha("</ce></fn><n>CANCELAMENTO</n>");
    Linha("<c><n>DADOS DO CUPOM FISCAL ELETRÔNICO CANCELADO</n>");
  }
  if (homologacao) {
    Linha("</ce></fn>");
    Linha(" = T E S T E =");
    Linha(" ");
    // The clamp matters because a negative column count cast to size_t would ask for an enormous
    // string.
    for (int i = 0; i < 3; ++i) Linha(std::string(static_cast<size_t>(std::max(Normal(), 0)), '>'));
    Linha(" ");
  }
  if (QRCodeLateralAtivo()) return;

  bool escreveu = false;
  const std::string documento = Trim(c.Dest.CNPJCPF);
  if (ImprimeCPFNaoInformado || !documento.empty()) {
    Linha("</ae><c></linha_simples>");
    Linha("CPF/CNPJ do Consumidor: " +
          (documento.empty() ? std::string("CONSUMIDOR NÃO IDENTIFICADO") : Esc(FormatarCNPJouCPF(c.Dest.CNPJCPF))));
    escreveu = true;
  }
  if (!Trim(c.Dest.xNome).empty()) {
    Linha("Razão Social/Nome: " + Esc(c.Dest.xNome));
    escreveu = true;
  }
  // The closing rule is drawn only under a consumer line; a cancellation goes straight on to its
  // total.
  if (escreveu && !Cancelamento) Linha("</linha_simples>");
}

// Each item takes one line or two, followed by its adjustments. All widths here are condensed
// columns, matching the <c> that opens the lines.
void TDAZoSATExtratoESCPOS::MontarItens() {
  const int colunas = Condensada();
  Linha("</ae><c>" + Justificar("#|COD|DESC|QTD|UN|VL UN R$|(VL TR R$)*|VL ITEM R$", colunas));
  Linha("</linha_simples>");
  const cfe::TDetCollection& itens = CFe()->Det;
  for (int i = 0; i < itens.Count(); ++i) {
    const cfe::TDetCollectionItem& item = *itens[i];
    const cfe::TProd& p = item.Prod;
    const std::string numero = Int64ComZeros(item.nItem, 3);
    // The switch only prefers the EAN: an item without one still shows cProd.
    const std::string codigo = ImprimeCodigoEan && !Trim(p.cEAN).empty() ? Trim(p.cEAN) : Trim(p.cProd);
    const std::string descricao = Trim(p.xProd);
    const double qCom = p.qCom.ToDouble();
    // A whole quantity loses its decimals, so 2.000 prints as 2, while 1.5 follows the configured
    // mask.
    const std::string quantidade = std::trunc(qCom) == qCom ? FormatarFloatBR(qCom, "0")
                                                             : FormatarFloatBR(qCom, CasasDecimais().MaskqCom);
    const std::string unidade = Trim(p.uCom);
    // Fuel keeps three decimals whatever the configured unit price mask.
    const std::string unitario = FormatarFloatBR(p.vUnCom, p.EhCombustivel ? ",0.000" : CasasDecimais().MaskvUnCom);
    // Without a tax value a single space remains, which keeps the unit price and the total apart.
    const std::string tributos =
        item.Imposto.vItem12741 > Currency() ? " (" + Dinheiro(item.Imposto.vItem12741) + ") " : " ";
    const std::string total = Dinheiro(p.vProd);

    if (ImprimeEmUmaLinha) {
      const std::string resto = " " + quantidade + " " + unidade + " X " + unitario + tributos + total;
      // The description gets the columns the other fields leave. "[DesProd]" only holds its place,
      // so its 9 characters are added back: with 64 columns and 40 taken by the rest, 64 - 49 + 9
      // = 24.
      const int largura = colunas - TamanhoTexto(numero + " " + codigo + " " + "[DesProd]" + resto) + 9;
      const std::string desc = PreencherDireita(descricao, largura, U' ');
      Linha("</ae><c>" + numero + " " + Esc(codigo) + " " + Esc(desc) + " " + quantidade + " " + Esc(unidade) +
            " X " + unitario + tributos + total);
    } else {
      Linha("</ae><c>" + numero + " " + Esc(codigo) + " " + Esc(descricao));
      // Fixed widths line the fields up from item to item: 15 + 1 + 6 + 3 + 13 = 38 columns before
      // the |, which leaves 10 for taxes and total on 48 columns.
      std::string segunda = PreencherDireita(quantidade, 15, U' ') + " " + PreencherDireita(unidade, 6, U' ') +
                            " X " + PreencherDireita(unitario, 13, U' ') + "|" + tributos + total;
      // The fixed fields only where they leave room for the total, which justifying would otherwise cut.
      if (colunas < 48 || TamanhoTexto(segunda) - 1 > colunas)
        segunda = quantidade + "|" + unidade + " X " + unitario + "|" + tributos + total;
      Linha("</ae><c>" + Esc(Justificar(segunda, colunas)));
    }

    bool escreveu = false;
    // Also records that the item has adjustment lines; a blank line then sets it off from the next
    // item, and the last item gets none.
    auto linhaValor = [&](const std::string& titulo, Currency valor, const char* mascara) {
      Linha("</ae><c>" + Justificar(titulo + "|" + FormatarFloatBR(valor.ToDouble(), mascara), colunas));
      escreveu = true;
    };
    if (ImprimeDescAcrescItem) {
      // The amounts are positive and the sign comes from the mask: a discount of 5 prints as
      // -5,00.
      if (p.vDesc > Currency()) linhaValor("desconto sobre item", p.vDesc, "-,0.00");
      if (p.vOutro > Currency()) linhaValor("acréscimo sobre item", p.vOutro, "+,0.00");
      if (p.vRatDesc > Currency()) linhaValor("rateio de desconto sobre subtotal", p.vRatDesc, "-,0.00");
      if (p.vRatAcr > Currency()) linhaValor("rateio de acréscimo sobre subtotal", p.vRatAcr, "+,0.00");
    }
    // Outside the ImprimeDescAcrescItem test, so the ISSQN deduction and its base print even with
    // that switch off.
    if (item.Imposto.ISSQN.vDeducISSQN > Currency()) {
      linhaValor("dedução para ISSQN", item.Imposto.ISSQN.vDeducISSQN, "-,0.00");
      linhaValor("base de cálculo ISSQN", item.Imposto.ISSQN.vBC, ",0.00");
    }
    if (escreveu && i < itens.Count() - 1) Linha(" ");
  }
}

void TDAZoSATExtratoESCPOS::MontarTotais(bool Cancelamento) {
  const cfe::TTotal& t = CFe()->Total;
  if (Cancelamento) {
    Linha("</ae></fn><n>TOTAL R$</n> " + Dinheiro(t.vCFe));
    return;
  }
  const int colunas = Condensada();
  // Net item adjustment: vOutro 2 and vDesc 5 give -3. Equal amounts cancel to zero and then count
  // as no item adjustment, for the gross line as well.
  const Currency d = t.ICMSTot.vOutro - t.ICMSTot.vDesc;
  const Currency zero;
  Linha("</ae><c> ");
  if (d != zero || t.DescAcrEntr.vDescSubtot != zero || t.DescAcrEntr.vAcresSubtot != zero)
    Linha(Justificar("Total Bruto de Itens|" + Dinheiro(t.ICMSTot.vProd), colunas));
  // fabs drops the sign and the mask puts it back, so -3 prints as -3,00 and 3 as +3,00.
  if (d != zero)
    Linha(Justificar("Total de descontos/acréscimos sobre item|" +
                         FormatarFloatBR(std::fabs(d.ToDouble()), d >= zero ? "+,0.00" : "-,0.00"),
                     colunas));
  if (t.DescAcrEntr.vDescSubtot > zero)
    Linha(Justificar("Desconto sobre subtotal|" + FormatarFloatBR(t.DescAcrEntr.vDescSubtot.ToDouble(), "-,0.00"),
                     colunas));
  if (t.DescAcrEntr.vAcresSubtot > zero)
    Linha(Justificar("Acréscimo sobre subtotal|" + FormatarFloatBR(t.DescAcrEntr.vAcresSubtot.ToDouble(), "+,0.00"),
                     colunas));
  // Justified to Expandida() because the text stands inside <e>; the condensed count used above
  // would not fit that font.
  Linha("</ae></fn><e>" + Justificar("TOTAL R$|" + Dinheiro(t.vCFe), Expandida()) + "</e>");
}

// The first line leaves the condensed font, so these lines are justified to Normal().
void TDAZoSATExtratoESCPOS::MontarPagamentos() {
  const cfe::TMPCollection& pagamentos = CFe()->Pagto;
  Linha("</ae></fn> ");
  for (int i = 0; i < pagamentos.Count(); ++i)
    Linha(Esc(Justificar(CodigoMPParaDescricao(pagamentos[i]->cMP) + "|" + Dinheiro(pagamentos[i]->vMP), Normal())));
  if (pagamentos.vTroco > Currency()) Linha(Justificar("Troco R$|" + Dinheiro(pagamentos.vTroco), Normal()));
}

// The blank line is written once, ahead of whichever notes follow; with no notes the section adds
// nothing.
void TDAZoSATExtratoESCPOS::MontarObsFisco() {
  const cfe::TCFe& c = *CFe();
  const bool simples = c.Emit.cRegTrib == RTSimplesNacional;
  if (c.obsFisco.Count() > 0 || simples) Linha("</ae><c> ");
  if (simples) Linha("ICMS a ser recolhido conforme LC 123/2006 - Simples Nacional");
  for (int i = 0; i < c.obsFisco.Count(); ++i) Linha(Esc(c.obsFisco[i]->xCampo + "-" + c.obsFisco[i]->xTexto));
}

void TDAZoSATExtratoESCPOS::MontarEntrega() {
  const cfe::TEntrega& e = CFe()->Entrega;
  // The state alone does not count as an address: with these five fields blank the section is
  // skipped even if UF is filled.
  if (Trim(e.xLgr).empty() && Trim(e.nro).empty() && Trim(e.xCpl).empty() && Trim(e.xBairro).empty() &&
      Trim(e.xMun).empty())
    return;
  std::string texto = "ENDEREÇO DE ENTREGA: " + Trim(e.xLgr) + " ";
  if (!Trim(e.nro).empty()) texto += ", " + Trim(e.nro);
  texto += " ";
  if (!Trim(e.xCpl).empty()) texto += Trim(e.xCpl) + " ";
  if (!Trim(e.xBairro).empty()) texto += Trim(e.xBairro) + " ";
  texto += Trim(e.xMun) + "-" + e.UF;
  Linha("</ae><c> ");
  Linha(AplicarTag(Esc(Quebrar(texto, Condensada())), "ENDEREÇO DE ENTREGA:", "<n>"));
}

void TDAZoSATExtratoESCPOS::MontarObsContribuinte(bool Resumido) {
  const cfe::TCFe& c = *CFe();
  const std::string infCpl = Trim(c.InfAdic.infCpl);
  const bool olhoNoImposto = ImprimeMsgOlhoNoImposto && c.Total.vCFeLei12741 > Currency();
  // Either part is enough to bring out the heading; with neither, the section stays empty.
  if (infCpl.empty() && !olhoNoImposto) return;
  Linha("</ae></fn> ");
  Linha("OBSERVAÇÕES DO CONTRIBUINTE");
  // A ; in the text is a line break: "A;B" prints on two lines. It is replaced before wrapping, so
  // each piece wraps on its own.
  if (!infCpl.empty()) Linha("<c>" + Esc(Quebrar(SubstituirTexto(infCpl, ";", "\n"), Condensada())));
  // With the QR code at the side MontarRodape writes this note, and a summary lists no items it
  // could refer to.
  if (!Resumido && !QRCodeLateralAtivo()) Linha("<c>*Valor aproximado dos tributos do item");
  if (olhoNoImposto) {
    // Justified before the value turns bold: counted as characters, the tags would be cut on narrow paper.
    const std::string valor = Dinheiro(c.Total.vCFeLei12741);
    std::string linha = Justificar("Valor aproximado dos tributos deste cupom R$|" + valor, Condensada());
    // Bold is applied only if the line still ends in the whole value; a line cut by the justifying
    // stays plain.
    if (linha.size() >= valor.size() && linha.compare(linha.size() - valor.size(), valor.size(), valor) == 0)
      linha = linha.substr(0, linha.size() - valor.size()) + "<n>" + valor + "</n>";
    Linha("<c>" + linha);
    Linha("(conforme Lei Fed. 12.741/2012)");
  }
}

// Writes the key as text and as bar code. Cancelamento is true only for the cancellation's own
// key: MontarRodape passes false for the sale's key even inside a cancellation extract.
void TDAZoSATExtratoESCPOS::MontarChaveCodBarras(const std::string& ID, bool Cancelamento) {
  const int colunas = Condensada();
  std::string chave = FormatarChaveAcesso(ID);
  // The key steps down to what the paper holds: grouped digits, then bare digits, then, for a
  // sale, two rows of 22.
  if (TamanhoTexto(chave) > colunas) chave = ApenasDigitos(ID);
  if (Cancelamento) {
    Linha("<c>" + Esc(chave));
  } else if (TamanhoTexto(chave) > colunas) {
    Linha(Esc(ID.substr(0, 22)));
    // substr throws when the start lies past the end, so a short ID gives an empty second half.
    Linha(Esc(ID.size() > 22 ? ID.substr(22, 22) : std::string()));
  } else {
    Linha("</ce><c>" + Esc(chave));
  }

  const std::string tipo = TextoNaLista("<code128c>", FPosPrinter->TagsNaoSuportadas()) ? "code128" : "code128c";
  // Left to rAuto, one bar code needs code128c, which packs two digits into a symbol, and for a
  // sale's key also two spare normal columns: 44 digits fit 46 columns, while 42 columns split
  // them into two codes of 22.
  const bool umaLinha =
      ImprimeChaveEmUmaLinha == rSim ||
      (ImprimeChaveEmUmaLinha == rAuto && tipo == "code128c" &&
       (Cancelamento || static_cast<int>(ID.size()) <= Normal() - 2));
  auto barras = [&](const std::string& codigo) { Linha("<" + tipo + ">" + Esc(codigo) + "</" + tipo + ">"); };
  if (umaLinha) {
    barras(ID);
  } else {
    barras(ID.substr(0, 22));
    barras(ID.size() > 22 ? ID.substr(22, 22) : std::string());
  }
}

// Texto must come wrapped, escaped and tagged: its breaks are counted for the height and it is
// written as it stands.
void TDAZoSATExtratoESCPOS::MontarQRCodeLateral(const std::string& Conteudo, const std::string& Texto,
                                                bool AlturaDoTexto) {
  const int q = FPosPrinter->CalcularAlturaQRCodeAlfaNumM(Conteudo);
  const int altura = AlturaDoTexto ? std::max(FPosPrinter->CalcularAlturaTexto(ContarLinhas(Texto)), q) : q;
  // The left offset shrinks as the code grows: q = 200 gives (290 - 100) / 2 = 95, and from 580 up
  // it is 0. The width is reduced by the same amount, so the region still ends at 290, where the
  // text begins.
  const int esquerda = std::max(0, 290 - q / 2) / 2;
  Linha("<mp>" + FPosPrinter->ConfigurarRegiaoModoPagina(esquerda, 0, altura, 290 - esquerda) + TagQRCode(Conteudo));
  Linha(FPosPrinter->ConfigurarRegiaoModoPagina(290, 0, altura, 325) + "</ce><c>" + Texto + "</mp>");
}

// Writes the sale's SAT serial, time, key and QR code. A cancellation extract runs it too, for the
// cancelled sale, before MontarCancelamento adds its own set.
void TDAZoSATExtratoESCPOS::MontarRodape(bool Cancelamento) {
  const cfe::TCFe& c = *CFe();
  const bool lateral = QRCodeLateralAtivo();
  if (lateral) {
    Linha(" ");
  } else {
    if (!Cancelamento) Linha("</fn></linha_simples>");
    Linha("</ce></fn>SAT No. <n>" + Serie(c.ide.nserieSAT) + "</n>");
    Linha(DataHora(c.ide.DataHora()));
  }
  MontarChaveCodBarras(c.infCFe.ID, false);
  // Nothing is lost by stopping here: a code at the side implies ImprimeQRCode, so the serial and
  // time were already written above.
  if (!ImprimeQRCode) return;

  const std::string conteudo = CalcularConteudoQRCode(c.infCFe.ID, c.ide.DataHora(), c.Total.vCFe.ToDouble(),
                                                      c.Dest.CNPJCPF, c.ide.assinaturaQRCODE);
  if (!lateral) {
    Linha(TagQRCode(conteudo));
    if (!Cancelamento && !MsgAppQRCode.empty()) Linha("</ce><c>" + Esc(Quebrar(MsgAppQRCode, Condensada())));
    return;
  }
  const std::string documento = Trim(c.Dest.CNPJCPF);
  std::string nome = Trim(c.Dest.xNome);
  // The placeholder appears only when name and document are both missing; a document without a
  // name prints alone.
  if (nome.empty() && ImprimeCPFNaoInformado && documento.empty()) nome = "NÃO IDENTIFICADO";
  std::string texto;
  if (!documento.empty() || !nome.empty()) {
    texto = "Consumidor: ";
    if (!documento.empty()) texto += FormatarCNPJouCPF(documento);
    if (!documento.empty() && !nome.empty()) texto += " - ";
    texto += nome + "\n";
  }
  texto += "No.Série do SAT:" + Serie(c.ide.nserieSAT) + "\n" + DataHora(c.ide.DataHora()) + "\n";
  if (!MsgAppQRCode.empty()) texto += "\n" + MsgAppQRCode + "\n";
  if (!Cancelamento) texto += "\n*Valor aproximado dos tributos do item";
  texto = Esc(Quebrar(texto, Condensada() / 2 - 2));
  // The labels turn bold last, since tags added before the wrap would take up columns and tags
  // added before the escape would print as text.
  texto = AplicarTag(AplicarTag(texto, "Consumidor:", "<n>"), "No.Série do SAT:", "<n>");
  MontarQRCodeLateral(conteudo, texto, true);
}

// Everything here, QR code content included, is read from the cancellation document, so its code
// differs from the sale's printed above it.
void TDAZoSATExtratoESCPOS::MontarCancelamento() {
  const cfecanc::TCFeCanc& canc = *CFeCanc();
  const bool lateral = QRCodeLateralAtivo();
  Linha("</fn></linha_simples>");
  Linha("</ce><n>DADOS DO CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO</n>");
  if (!lateral) {
    Linha("SAT No. <n>" + Serie(canc.ide.nserieSAT) + "</n>");
    Linha(DataHora(canc.ide.DataHora()));
  }
  MontarChaveCodBarras(canc.infCFe.ID, true);
  if (!ImprimeQRCode) return;

  const std::string conteudo = CalcularConteudoQRCode(canc.infCFe.ID, canc.ide.DataHora(), canc.Total.vCFe.ToDouble(),
                                                      canc.Dest.CNPJCPF, canc.ide.assinaturaQRCODE);
  if (lateral) {
    std::string texto = "No.Série do SAT:" + Serie(canc.ide.nserieSAT) + "\n" + DataHora(canc.ide.DataHora());
    texto = AplicarTag(Esc(Quebrar(texto, Condensada() / 2)), "No.Série do SAT:", "<n>");
    // The region takes the height of the code alone, the text being just the serial and the time.
    MontarQRCodeLateral(conteudo, texto, false);
    return;
  }
  Linha(TagQRCode(conteudo));
  if (!MsgAppQRCode.empty()) Linha("</ce><c>" + Esc(Quebrar(MsgAppQRCode, Condensada())));
}

// Must run last: it ends with the paper cut, or the line feed when CortaPapel is off, and then the
// reset. The dash appears only between a system name and a site that are both present.
void TDAZoSATExtratoESCPOS::MontarFechamento() {
  if (!Sistema.empty() || !Site.empty()) {
    Linha("</linha_simples>");
    std::string texto = Trim(Sistema);
    if (!Site.empty()) {
      if (!texto.empty()) texto += " - ";
      texto += Site;
    }
    Linha("</ce><c>" + Esc(Quebrar(texto, Condensada())));
  }
  Linha(FPosPrinter->CortaPapel ? "</corte>" : "</pular_linhas>");
  Linha("</reset>");
}

// The call order is the order on paper. A summary leaves out the items and the tax note that
// refers to them.
void TDAZoSATExtratoESCPOS::MontarCompleto(bool Resumido) {
  MontarCabecalho(false);
  if (!Resumido) MontarItens();
  MontarTotais(false);
  MontarPagamentos();
  MontarObsFisco();
  MontarEntrega();
  MontarObsContribuinte(Resumido);
  MontarRodape(false);
  MontarFechamento();
}

// The printer is activated before the sections run, and the buffer goes out only after the last
// one succeeds, so a failure prints no partial extract.
void TDAZoSATExtratoESCPOS::ImprimirSecoes(const std::function<void()>& Secoes) {
  AtivarImpressora();
  // A failed section leaves nothing behind for the next print.
  try {
    Secoes();
  } catch (...) {
    FPosPrinter->LimparBuffer();
    throw;
  }
  ImprimirBuffer();
}

void TDAZoSATExtratoESCPOS::ImprimirExtrato(cfe::TCFe* ACFe) {
  // The base call comes first because it selects the document that the sections read through
  // CFe().
  TDAZoSATExtratoClass::ImprimirExtrato(ACFe);
  ImprimirSecoes([this] { MontarCompleto(false); });
}

void TDAZoSATExtratoESCPOS::ImprimirExtratoResumido(cfe::TCFe* ACFe) {
  TDAZoSATExtratoClass::ImprimirExtratoResumido(ACFe);
  ImprimirSecoes([this] { MontarCompleto(true); });
}

void TDAZoSATExtratoESCPOS::ImprimirExtratoCancelamento(cfe::TCFe* ACFe, cfecanc::TCFeCanc* ACFeCanc) {
  TDAZoSATExtratoClass::ImprimirExtratoCancelamento(ACFe, ACFeCanc);
  // The cancelled sale comes first, with header, total and footer, then the cancellation's own
  // data; items and payments are not listed.
  ImprimirSecoes([this] {
    MontarCabecalho(true);
    MontarTotais(true);
    MontarRodape(true);
    MontarCancelamento();
    MontarFechamento();
  });
}

// Returns the full extract as text with CR LF line ends, without activating the printer or
// printing. A printer must still be assigned, since it supplies the column counts and collects the
// lines.
std::string TDAZoSATExtratoESCPOS::GerarImpressaoFiscalMFe(cfe::TCFe* ACFe) {
  // Tested before the base call, which would otherwise raise its own error about the missing
  // component.
  if (!ACFe && !DAZoSAT()) throw EDAZoSATErro("Nenhum CFe carregado na memória");
  TDAZoSATExtratoClass::ImprimirExtrato(ACFe);
  if (!CFe() || CFe()->infCFe.ID.empty()) throw EDAZoSATErro("Nenhum CFe carregado na memória");
  if (!FPosPrinter) throw Exception("Componente PosPrinter não associado");

  // Turning the switch off drops the QR code and also moves the consumer lines back into the
  // header, because QRCodeLateralAtivo becomes false. The caller's setting is restored on both
  // ways out.
  const bool imprimeQRCode = ImprimeQRCode;
  ImprimeQRCode = false;
  std::string texto;
  try {
    MontarCompleto(false);
    for (const std::string& linha : FPosPrinter->Buffer()) texto += linha + "\r\n";
  } catch (...) {
    FPosPrinter->LimparBuffer();
    ImprimeQRCode = imprimeQRCode;
    throw;
  }
  FPosPrinter->LimparBuffer();
  ImprimeQRCode = imprimeQRCode;

  // The escaped "<" of the document's texts come back once the markup is gone.
  std::string resultado;
  // The text is split at each </lt> before tags are removed, as RemoverTags would otherwise take
  // the escape for a tag: a</lt>b<n>c</n> gives a<bc.
  size_t inicio = 0;
  for (;;) {
    const size_t escape = texto.find("</lt>", inicio);
    resultado += RemoverTags(texto.substr(inicio, escape == std::string::npos ? std::string::npos : escape - inicio));
    if (escape == std::string::npos) break;
    resultado += "<";
    inicio = escape + 5;
  }
  return resultado;
}
