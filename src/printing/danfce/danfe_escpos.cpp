/*
 * Turns an NFC-e, its event or a number voiding into lines of tagged text and sends them to the
 * attached receipt printer. A print entry point picks the note, activates the printer and calls a
 * Gerar method, which passes a building function to ImprimirConstruido. The pieces of the receipt
 * collect in FLinhas, and the printer gets them when the whole text has been built. Column counts
 * come from the printer, so AtivarPosPrinter has to run before any building starts. The plain text
 * report follows the same path without the shared wrapper.
 */
#include "printing/danfce/danfe_escpos.h"

#include <algorithm>
#include <functional>

#include "dfe/date_encoding.h"
#include "dfe/dfe_exception.h"
#include "dfe/dfe_util.h"
#include "dfe/document_format.h"
#include "dfe/text_number.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/nfe_eventos.h"
#include "nfe/sefaz/nfe_mensagens.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

const std::string kCRLF = "\r\n";

// Applied to values coming from the note or the settings, not to the tags written here, which must
// reach the printer as they are.
std::string Esc(const std::string& ATexto) { return TDAZoPosPrinter::EscaparTexto(ATexto); }

std::string Dinheiro(const Currency& AValor) { return FormatarFloatBR(AValor.ToDouble()); }
std::string Dinheiro(double AValor) { return FormatarFloatBR(AValor); }

std::string Quebrar(const std::string& ATexto, int AColunas) { return QuebrarLinhas(ATexto, AColunas, U' '); }

// The '|' in the text marks where the filling spaces go, so "Troco R$|" followed by an amount puts
// the label at the left and the amount at the right of ALargura columns.
std::string Justificar(const std::string& ATexto, int ALargura) {
  return JustificarNoSeparador(ATexto, ALargura, U'|', U' ', false);
}

std::string PontoEVirgulaEmLinhas(const std::string& ATexto) { return SubstituirTextoRapido(ATexto, ";", kCRLF, true, false); }

// A protocol of spaces counts as none. The answer decides the contingency message, the "Via" text
// and whether an off-line note shows its protocol block.
bool SemProtocolo(const TNFe& ANFe) { return Trim(ANFe.procNFe.nProt).empty(); }

// An unset date is 0 and gives an empty string, so the label before it prints with nothing after
// it instead of a meaningless date.
std::string DataHora(TDateTime AValor) { return AValor == 0 ? "" : FormatarDataHoraBR(AValor); }

// One "%s" after another replaced by the values in order.
std::string Preencher(std::string AModelo, const std::vector<std::string>& AValores) {
  // The search restarts at the beginning after each replacement, so a value must not itself
  // contain "%s"; the callers pass formatted amounts. Spare values are ignored, and markers left
  // without a value stay in the text.
  for (const std::string& valor : AValores) {
    const size_t pos = AModelo.find("%s");
    if (pos == std::string::npos) break;
    AModelo.replace(pos, 2, valor);
  }
  return AModelo;
}

}  // namespace

TDAZoNFeDANFeESCPOS::TDAZoNFeDANFeESCPOS() = default;

// Going through the setter withdraws the removal notice registered with the printer, which may
// outlive this object.
TDAZoNFeDANFeESCPOS::~TDAZoNFeDANFeESCPOS() { SetPosPrinter(nullptr); }

// The printer is referenced, not owned. Setting the same one again returns early, so the notice is
// not registered twice; otherwise the old printer is released before the new one is registered.
void TDAZoNFeDANFeESCPOS::SetPosPrinter(TDAZoPosPrinter* AValue) {
  if (AValue == FPosPrinter) return;
  if (FPosPrinter) RemoveFreeNotification(FPosPrinter);
  FPosPrinter = AValue;
  if (AValue) FreeNotification(AValue);
}

// Forgets the printer when it is reported as removed, so that a later print raises the "não
// associado" error of AtivarPosPrinter instead of using a destroyed object.
void TDAZoNFeDANFeESCPOS::Notification(TDAZoComponent* AComponent, TOperation Operation) {
  TDAZoNFeDANFCEClass::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && FPosPrinter && AComponent == static_cast<TDAZoComponent*>(FPosPrinter))
    FPosPrinter = nullptr;
}

// This holds the null test for FPosPrinter. Largura, LateralPossivel, BlocoQRCode and
// ImprimirConstruido dereference the pointer directly and rely on this call having been made
// first.
void TDAZoNFeDANFeESCPOS::AtivarPosPrinter() {
  if (!FPosPrinter) throw EDAZoNFeException("Componente PosPrinter não associado");
  FPosPrinter->Ativar();
}

// The argument wins over the component's list, of which the first note is taken. The result refers
// to that object and is not a copy, so the note must stay alive until the print is finished.
// AMensagemSemNota is used when the component exists but its list is empty.
const TNFe& TDAZoNFeDANFeESCPOS::NotaParaImprimir(const TNFe* ANFe, const std::string& AMensagemSemNota) const {
  if (ANFe) return *ANFe;
  if (!DAZoNFe()) throw EDAZoNFeException("Componente DAZoNFe não atribuído");
  if (DAZoNFe()->NotasFiscais().Count() == 0) throw EDAZoNFeException(AMensagemSemNota);
  return DAZoNFe()->NotasFiscais().Items(0).NFe();
}

int TDAZoNFeDANFeESCPOS::Largura() const {
  return SuportaCondensado ? FPosPrinter->ColunasFonteCondensada() : FPosPrinter->ColunasFonteNormal;
}

// Runs AConstruir first and touches the printer afterwards, so an exception while building sends
// nothing. The lines are swapped out before sending, which leaves FLinhas empty even when the
// printer raises halfway.
void TDAZoNFeDANFeESCPOS::ImprimirConstruido(const std::function<void()>& AConstruir) {
  FLinhas.clear();
  try {
    AConstruir();
  } catch (...) {
    // Nothing of a half-built receipt may print in front of the next one.
    FLinhas.clear();
    throw;
  }
  std::vector<std::string> linhas;
  linhas.swap(FLinhas);
  for (const std::string& linha : linhas) FPosPrinter->AdicionarLinhaBuffer(linha);
  FPosPrinter->Imprimir("", false, true, true, NumCopias());
}

// The address stored in the note has priority, so a note that carries one prints without the NF-e
// component. The component is needed when the stored text is blank.
std::string TDAZoNFeDANFeESCPOS::URLConsulta(const TNFe& ANFe) const {
  if (!Trim(ANFe.infNFeSupl.urlChave).empty()) return ANFe.infNFeSupl.urlChave;
  if (!DAZoNFe()) throw EDAZoNFeException("Componente DAZoNFe não atribuído");
  return DAZoNFe()->GetURLConsultaNFCe(ANFe.Ide.cUF, ANFe.Ide.tpAmb, ANFe.infNFe.Versao());
}

// Uses the code stored in the note if there is one, otherwise has the component build it from the
// note's data. A foreign id takes precedence over CNPJCPF as the consumer, the same order
// GerarConsumidor follows.
std::string TDAZoNFeDANFeESCPOS::QRCodeTexto(const TNFe& ANFe) const {
  if (!Trim(ANFe.infNFeSupl.qrCode).empty()) return ANFe.infNFeSupl.qrCode;
  if (!DAZoNFe()) throw EDAZoNFeException("Componente DAZoNFe não atribuído");
  const std::string consumidor =
      !ANFe.Dest.idEstrangeiro.empty() ? ANFe.Dest.idEstrangeiro : ANFe.Dest.CNPJCPF;
  return DAZoNFe()->GetURLQRCode(ANFe.Ide.cUF, ANFe.Ide.tpAmb, ApenasDigitos(ANFe.infNFe.ID), consumidor,
                                 ANFe.Ide.dEmi, ANFe.Total.ICMSTot.vNF, ANFe.Total.ICMSTot.vICMS,
                                 ANFe.signature.DigestValue, ANFe.infNFe.Versao());
}

// The module width comes from the printer's settings, while the type and error values are fixed
// here. Both the side-by-side and the stacked layout use this block.
std::string TDAZoNFeDANFeESCPOS::BlocoQRCode(const std::string& AQRCode) const {
  return "<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode_largura>" +
         std::to_string(FPosPrinter->ConfigQRCode.LarguraModulo) + "</qrcode_largura><qrcode>" + Esc(AQRCode) +
         "</qrcode>";
}

// Side-by-side printing needs the condensed font, more than 47 columns (48 passes, 47 does not)
// and a printer that does not list "<mp>" as unsupported. Callers combine this with their own
// setting for the logo or the QR code.
bool TDAZoNFeDANFeESCPOS::LateralPossivel() const {
  const std::vector<std::string>& naoSuportadas = FPosPrinter->TagsNaoSuportadas();
  return SuportaCondensado && FPosPrinter->Colunas() > 47 &&
         std::find(naoSuportadas.begin(), naoSuportadas.end(), "<mp>") == naoSuportadas.end();
}

// Gives the homologation warning, the contingency warning, both or an empty string, which callers
// test before adding a line. A nonzero APreenchimento fills the "Pendente" line across the full
// width; 0 leaves it as plain text, as the side-by-side layout needs.
std::string TDAZoNFeDANFeESCPOS::MensagensAmbiente(const TNFe& ANFe, char32_t APreenchimento,
                                                   bool ALateral) const {
  const int W = Largura();
  std::vector<std::string> partes;
  if (ANFe.Ide.tpAmb == taHomologacao)
    partes.push_back("</ce>" + C() + "<n>" +
                     Quebrar("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", ALateral ? W / 2 : W) + "</n>");
  // The warning depends on the missing protocol as well as on the emission type, so a contingency
  // note that has since been authorised prints without it.
  if (ANFe.Ide.tpEmis != teNormal && SemProtocolo(ANFe)) {
    const std::string texto = "EMITIDA EM CONTINGÊNCIA";
    // These parts switch font with "</fn>", so they are wrapped by the normal font's columns
    // rather than by W. With 42 normal columns the text stays at normal size; with 48 it uses the
    // expanded font and that font's smaller column count.
    const int normal = FPosPrinter->ColunasFonteNormal;
    if (ALateral)
      partes.push_back("</ce></fn><n>" + Quebrar(texto, normal / 2) + "</n>");
    else if (normal < 46)
      partes.push_back("</ce></fn><n>" + Quebrar(texto, normal) + "</n>");
    else
      partes.push_back("</ce></fn><e><n>" + Quebrar(texto, FPosPrinter->ColunasFonteExpandida()) + "</n></e>");
    if (APreenchimento != 0) {
      partes.push_back(C() + "<n>" + Centralizar(" Pendente de autorização ", W, APreenchimento) + "</n>");
    } else {
      partes.push_back("</ce>" + C() + "<n>Pendente de autorização</n>");
    }
  }
  std::string texto;
  for (const std::string& parte : partes) texto += (texto.empty() ? "" : kCRLF) + parte;
  return texto;
}

// Cancelada is tested before anything else, because the cancelled receipt makes its own checks and
// activates the printer itself.
void TDAZoNFeDANFeESCPOS::ImprimirDANFE(const TNFe* ANFe) {
  if (Cancelada) {
    ImprimirDANFECancelado(ANFe);
    return;
  }
  AtivarPosPrinter();
  const TNFe& nota = NotaParaImprimir(ANFe, "XML da NFe não informado, obrigatório para o modelo ESCPOS");
  GerarDANFCe(nota);
}

// GerarDANFCe reads ImprimeItens from the object, so the summary is made by switching it off for
// one print. The previous value is restored on both the normal and the exception path; otherwise
// later full receipts would lose their items. The totals still count the omitted items.
void TDAZoNFeDANFeESCPOS::ImprimirDANFEResumido(const TNFe* ANFe) {
  AtivarPosPrinter();
  const TNFe& nota = NotaParaImprimir(ANFe, "XML da NFe não informado, obrigatório para o modelo ESCPOS");
  const bool imprimeItens = ImprimeItens;
  ImprimeItens = false;
  try {
    GerarDANFCe(nota);
  } catch (...) {
    ImprimeItens = imprimeItens;
    throw;
  }
  ImprimeItens = imprimeItens;
}

// The component is required even when a note is passed, because GerarEvento reads the event from
// it. The printer is activated last, so missing data raises before the device is used.
void TDAZoNFeDANFeESCPOS::ImprimirDANFECancelado(const TNFe* ANFe) {
  const TNFe& nota = NotaParaImprimir(ANFe, "XML da NFe não informado, obrigatório para o modelo ESCPOS");
  if (!DAZoNFe()) throw EDAZoNFeException("Arquivo de Evento não informado!");
  AtivarPosPrinter();
  GerarEvento(nota);
}

void TDAZoNFeDANFeESCPOS::ImprimirEVENTO(const TNFe* ANFe) { ImprimirDANFECancelado(ANFe); }

void TDAZoNFeDANFeESCPOS::ImprimirINUTILIZACAO(const TNFe* ANFe) {
  // With neither note nor component this raises, which is why the next step may use DAZoNFe()
  // whenever nota is null. The second test then catches a note passed without a component, since
  // the voiding data lives there. A missing note is allowed and just leaves out the issuer's
  // heading.
  if (!ANFe && !DAZoNFe()) throw EDAZoNFeException("Componente DAZoNFe não atribuído");
  const TNFe* nota = ANFe;
  if (!nota && DAZoNFe()->NotasFiscais().Count() > 0) nota = &DAZoNFe()->NotasFiscais().Items(0).NFe();
  if (!DAZoNFe()) throw EDAZoNFeException("Objeto de inutilização não atribuído.");
  AtivarPosPrinter();
  GerarInutilizacao(nota);
}

// Takes the number of copies and the paper cut from its arguments, where the receipts use
// NumCopias and CortaPapel. The caller's lines are added unescaped, so printer tags inside them
// take effect.
void TDAZoNFeDANFeESCPOS::ImprimirRelatorio(const std::vector<std::string>& ATexto, int ACopias, bool ACortaPapel,
                                            bool ALogo) {
  AtivarPosPrinter();
  FLinhas.clear();
  Linha(std::string("</zera>") + (ALogo ? "</ce></logo>" : "") + "</ae>");
  for (const std::string& linha : ATexto) Linha(linha);
  Linha(ACortaPapel ? "</corte>" : "</pular_linhas>");
  std::vector<std::string> linhas;
  linhas.swap(FLinhas);
  for (const std::string& linha : linhas) FPosPrinter->AdicionarLinhaBuffer(linha);
  FPosPrinter->Imprimir("", true, true, true, ACopias);
}

// ---- the DANFC-e ----

void TDAZoNFeDANFeESCPOS::GerarDANFCe(const TNFe& ANFe) {
  // The order of the calls is the order on paper. URLConsulta and QRCodeTexto can raise when the
  // note lacks their text and there is no component; that happens inside the build, so nothing has
  // been printed by then.
  ImprimirConstruido([&] {
    const int W = Largura();
    GerarCabecalho(ANFe);
    Linha("</ce>" + C() + "<n>" + Quebrar("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica", W) + "</n>");
    // The warnings come here with '=' filling and again from GerarIdentificacao next to the QR
    // code, so a contingency note shows them twice.
    const std::string ambiente = MensagensAmbiente(ANFe, U'=', false);
    if (!ambiente.empty()) Linha(ambiente);
    if (ImprimeItens) GerarItens(ANFe);
    GerarTotais(ANFe);
    GerarPagamentos(ANFe);
    Linha("</ce>" + C() + "<n>Consulte pela Chave de Acesso em</n>");
    Linha("</ce>" + C() + Esc(Quebrar(URLConsulta(ANFe), W)));
    Linha("</ce>" + C() + Quebrar(FormatarChaveAcesso(ApenasDigitos(ANFe.infNFe.ID)), W));
    GerarIdentificacao(ANFe, QRCodeTexto(ANFe));
    GerarObservacoes(ANFe);
    GerarTributos(ANFe);
    GerarRodape();
  });
}

void TDAZoNFeDANFeESCPOS::GerarCabecalho(const TNFe& ANFe) {
  const int W = Largura();
  const TEmit& emit = ANFe.Emit;
  const TEndereco& ender = emit.EnderEmit;
  // The side-by-side heading opens "<mp>" with the logo region and closes it at the end of the
  // text region, so these two lines must stay together and in this order.
  if (LateralPossivel() && ImprimeLogoLateral) {
    const int W2 = W / 2;
    std::string texto = C();
    if (!Trim(emit.xFant).empty() && ImprimeNomeFantasia) texto += Quebrar("<n>" + Esc(emit.xFant) + " </n>", W2);
    texto += Quebrar("<n>" + Esc(emit.xNome) + "</n>" + " CNPJ:" + FormatarCNPJ(emit.CNPJCPF) + " IE:" +
                         Esc(FormatarIE(emit.IE, ender.UF)),
                     W2) +
             kCRLF;
    // Separators are added together with the part they belong to, so an empty number or complement
    // leaves no stray comma or double space.
    std::string endereco = Trim(ender.xLgr);
    if (!Trim(ender.nro).empty()) endereco += ", " + ender.nro;
    endereco += " ";
    if (!Trim(ender.xCpl).empty()) endereco += ender.xCpl + " ";
    if (!Trim(ender.xBairro).empty()) endereco += ender.xBairro + " ";
    endereco += ender.xMun + "-" + ender.UF + " ";
    std::string fone;
    if (!Trim(ender.fone).empty()) fone = "<n>" + Esc(FormatarFone(ender.fone)) + "</n>";
    // Just the address is escaped here. The phone was escaped when it was built and carries its
    // own bold tags, which have to survive.
    texto += Quebrar(Trim(Esc(endereco) + fone), W2);
    // Counting pieces between '\n' gives the number of lines: three line breaks make four. The
    // height is at least 250, so a short address does not shrink the logo's region. The logo takes
    // 270 in width from 0, and the text starts at 270 with 325.
    const int linhas = static_cast<int>(SepararDelimitado(U'\n', texto).size());
    const int altura = std::max(250, FPosPrinter->CalcularAlturaTexto(linhas));
    Linha("</zera><mp>" + FPosPrinter->ConfigurarRegiaoModoPagina(0, 0, altura, 270) + "</logo>");
    Linha(FPosPrinter->ConfigurarRegiaoModoPagina(270, 0, altura, 325) + texto + "</mp>");
    return;
  }
  Linha("</zera></ce></logo>");
  if (!Trim(emit.xFant).empty() && ImprimeNomeFantasia) Linha("</ce>" + C() + "<n>" + Esc(emit.xFant) + "</n>");
  Linha("</ce>" + C() + Quebrar("CNPJ: " + FormatarCNPJ(emit.CNPJCPF) + " <n>" + Esc(emit.xNome) + "</n>", W));
  Linha(C() + Esc(Quebrar(Trim(ender.xLgr) + ", " + Trim(ender.nro) + " " + Trim(ender.xCpl) + " " +
                              Trim(ender.xBairro) + " " + Trim(ender.xMun) + "-" + Trim(ender.UF) + " " +
                              FormatarCEPInteiro(ender.CEP),
                          W)));
  if (Trim(ender.fone).empty())
    Linha("</ce></fn>" + C() + "I.E.: " + Esc(FormatarIE(emit.IE, ender.UF)));
  else
    Linha("</ce></fn>" + C() +
          Quebrar("Fone:<n>" + Esc(FormatarFone(ender.fone)) + "</n> I.E.:" + Esc(FormatarIE(emit.IE, ender.UF)), W));
}

void TDAZoNFeDANFeESCPOS::GerarItens(const TNFe& ANFe) {
  const int W = Largura();
  Linha("</ae>" + C() + Justificar("#|Código|Descrição|Qtde|Un|Valor unit.|Valor total", W));
  for (int i = 0; i < ANFe.Det.Count(); ++i) {
    const TDetCollectionItem& det = *ANFe.Det.Items(i);
    const TProd& prod = det.Prod;
    const std::string numero = ZerosFixos(prod.nItem, 3);
    const std::string codigo = ManterCodigo(prod.cEAN, prod.cProd);
    const std::string descricao = ManterXProd(ANFe, i);
    const std::string quantidade = FormatarQuantidade(prod.qCom.ToDouble());
    const std::string unidade = Trim(prod.uCom);
    const std::string valorUnitario = FormatarValorUnitario(prod.vUnCom);
    const std::string total = Dinheiro(prod.vProd);
    if (ImprimeEmUmaLinha()) {
      const std::string antes = numero + " " + codigo + " ";
      const std::string depois = " " + quantidade + " " + unidade + " X " + valorUnitario + " " + total;
      // "[DesProd]" stands in for the description and is 9 characters long, hence the 9 taken off
      // below. With W 64, 11 columns before and 25 after, the line measures 45, and 64 - (45 - 9)
      // leaves 28 columns for the description.
      const std::string linha = antes + "[DesProd]" + depois;
      std::string primeira = descricao;
      std::string resto;
      const size_t quebra = descricao.find(kCRLF);
      // A description with line breaks shares its first line with the values. The remainder goes
      // below, indented by the width of the number and code so that it starts under the
      // description; the 2 skips the CR and LF.
      if (quebra != std::string::npos) {
        primeira = descricao.substr(0, quebra);
        resto = descricao.substr(quebra + 2);
      }
      const int livre = W - (TamanhoTexto(linha) - 9);
      // The padding is worked out on the raw description and escaping follows, so whatever
      // escaping changes cannot shift the value columns.
      std::string texto = Esc(antes) + Esc(PreencherDireita(primeira, livre, U' ')) + Esc(depois);
      if (!resto.empty()) texto += kCRLF + Espacos(TamanhoTexto(antes)) + Esc(resto);
      Linha("</ae>" + C() + texto);
    } else {
      Linha("</ae>" + C() + Esc(numero + " " + codigo + " " + descricao));
      std::string valores;
      // Narrow paper spreads three groups over the line. From 48 columns the quantity, unit and
      // price have fixed widths, 15 + 1 + 6 + 3 + 13 = 38, which line up from item to item and
      // leave 10 columns for the total at W 48.
      if (W < 48)
        valores = quantidade + "|" + unidade + " X " + valorUnitario + "|" + total;
      else
        valores = PreencherDireita(quantidade, 15, U' ') + " " + PreencherDireita(unidade, 6, U' ') + " X " +
                  PreencherDireita(valorUnitario, 13, U' ') + "|" + total;
      Linha("</ae>" + C() + Esc(Justificar(valores, W)));
    }
    if (ImprimeDescAcrescItem) {
      const Currency acrescimos = prod.vSeg + prod.vOutro;
      // The item's net value: 2 units at 10,00 with freight 3,00 and discount 1,00 give 20 + 3 - 1
      // = 22,00.
      const double liquido = prod.qCom.ToDouble() * prod.vUnCom + prod.vFrete.ToDouble() + acrescimos.ToDouble() -
                             prod.vDesc.ToDouble();
      // The net value appears once, on the last adjustment line printed. With a discount and
      // freight but no other charge, the discount line has no net value and the freight line ends
      // with it; each condition looks ahead to the lines that may still follow.
      if (prod.vDesc > Currency(0)) {
        std::string texto = "Desconto " + PreencherEsquerda(FormatarFloatBR(prod.vDesc.ToDouble(), "-,0.00"), 15, U' ');
        if (!(prod.vFrete + acrescimos > Currency(0))) texto += "|" + Dinheiro(liquido);
        Linha("</ae>" + C() + Justificar(texto, W));
      }
      if (prod.vFrete > Currency(0)) {
        std::string texto = "Frete " + PreencherEsquerda(FormatarFloatBR(prod.vFrete.ToDouble(), "+,0.00"), 15, U' ');
        if (!(acrescimos > Currency(0))) texto += "|" + Dinheiro(liquido);
        Linha("</ae>" + C() + Justificar(texto, W));
      }
      if (acrescimos > Currency(0)) {
        const std::string texto = "Acréscimo " +
                                  PreencherEsquerda(FormatarFloatBR(acrescimos.ToDouble(), "+,0.00"), 15, U' ') + "|" +
                                  Dinheiro(liquido);
        Linha("</ae>" + C() + Justificar(texto, W));
      }
    }
    if (ExibeInforAdicProduto == infSeparadamente && !Trim(det.infAdProd).empty()) Linha(C() + Esc(det.infAdProd));
  }
}

void TDAZoNFeDANFeESCPOS::GerarTotais(const TNFe& ANFe) {
  const int W = Largura();
  const TICMSTot& tot = ANFe.Total.ICMSTot;
  // Expanded text takes two columns per character, so its line is justified to half the width: W
  // 64 gives 32. Below 46 columns the divisor is 1 and the "<e>" tags are left out.
  const bool semExpandido = W < 46;
  const int E = semExpandido ? 1 : 2;
  const std::string S = ImprimeDescAcrescItem ? " total" : "";
  const Currency acrescimos = tot.vOutro + tot.vSeg;
  // Decides which amount is emphasised. Without adjustments the gross total is the emphasised line
  // and no "Valor a Pagar" follows. With a discount, surcharge or freight the gross total prints
  // plainly, the adjustments come next and vNF closes the block emphasised.
  const bool ajustado = tot.vDesc > Currency(0) || acrescimos + tot.vFrete > Currency(0);
  const std::string valorTotal = "Valor total R$|" + Dinheiro(tot.vProd + ANFe.Total.ISSQNtot.vServ);

  // This is the number of item entries in the note, not the sum of their quantities: one entry of
  // 5 units prints 001.
  Linha(C() + Justificar("Qtde. total de itens|" + ZerosFixos(ANFe.Det.Count(), 3), W));
  if (ajustado)
    Linha(C() + Justificar(valorTotal, W));
  else
    Linha("</ae>" + C() + (semExpandido ? "" : "<e>") + Justificar(valorTotal, W / E) + (semExpandido ? "" : "</e>"));
  if (tot.vDesc > Currency(0))
    Linha(C() + Justificar("Desconto" + S + "|" + FormatarFloatBR(tot.vDesc.ToDouble(), "-,0.00"), W));
  if (acrescimos > Currency(0))
    Linha(C() + Justificar("Acréscimo" + S + "|" + FormatarFloatBR(acrescimos.ToDouble(), "+,0.00"), W));
  if (tot.vFrete > Currency(0))
    Linha(C() + Justificar("Frete" + S + "|" + FormatarFloatBR(tot.vFrete.ToDouble(), "+,0.00"), W));
  if (ajustado)
    Linha("</ae>" + C() + (semExpandido ? "" : "<e>") + Justificar("Valor a Pagar R$|" + Dinheiro(tot.vNF), W / E) +
          (semExpandido ? "" : "</e>"));
}

void TDAZoNFeDANFeESCPOS::GerarPagamentos(const TNFe& ANFe) {
  const int W = Largura();
  Linha(C() + Justificar("FORMA DE PAGAMENTO | VALOR PAGO R$", W));
  for (int i = 0; i < ANFe.pag.Count(); ++i) {
    const TpagCollectionItem& pagamento = *ANFe.pag.Items(i);
    Linha(C() + Esc(Justificar(ManterDescricaoPagamentos(pagamento) + "|" + Dinheiro(pagamento.vPag), W)));
  }
  // Change recorded in the note wins over the component's vTroco, which serves notes that carry
  // none. When neither is positive the line is omitted.
  const Currency troco = ANFe.pag.vTroco > Currency(0) ? ANFe.pag.vTroco : vTroco;
  if (troco > Currency(0)) Linha(C() + Justificar("Troco R$|" + Dinheiro(troco), W));
}

// Appends its parts to AParte instead of adding lines, because the callers differ: the
// side-by-side layout puts them inside a page region, the stacked one joins them into a single
// line entry, and the event receipt adds them one by one. Without an id there is just the "não
// identificado" part, even if the note has a name.
void TDAZoNFeDANFeESCPOS::GerarConsumidor(const TNFe& ANFe, int ALargura, std::vector<std::string>& AParte) const {
  const TDest& dest = ANFe.Dest;
  if (dest.idEstrangeiro.empty() && dest.CNPJCPF.empty()) {
    AParte.push_back(C() + "CONSUMIDOR NÃO IDENTIFICADO");
    return;
  }
  std::string titulo;
  // A foreign id comes first. Otherwise the length tells the document apart: a CPF of 11 digits is
  // below 12, a CNPJ of 14 is not.
  if (!dest.idEstrangeiro.empty())
    titulo = "CONSUMIDOR - Id. Estrangeiro " + dest.idEstrangeiro;
  else if (TamanhoTexto(Trim(dest.CNPJCPF)) < 12)
    titulo = "CONSUMIDOR - CPF " + FormatarCPF(dest.CNPJCPF);
  else
    titulo = "CONSUMIDOR - CNPJ " + FormatarCNPJ(dest.CNPJCPF);
  AParte.push_back("</ce>" + C() + "<n>" + Esc(Quebrar(titulo, ALargura)) + "</n> ");
  AParte.push_back(Esc(Quebrar(Trim(dest.xNome), ALargura)));
  const TEndereco& e = dest.EnderDest;
  // The number is used only along with a street. If all parts are blank the outer Trim reduces the
  // joining spaces to nothing, and no address part is added.
  const std::string endereco = Trim(Trim(e.xLgr) + " " + (Trim(e.xLgr).empty() ? "" : Trim(e.nro)) + " " +
                                    Trim(e.xCpl) + " " + Trim(e.xBairro) + " " + Trim(e.xMun) + " " + Trim(e.UF));
  if (!endereco.empty()) AParte.push_back(C() + Esc(Quebrar(endereco, ALargura)));
}

std::string TDAZoNFeDANFeESCPOS::GerarIdentificacaoNota(const TNFe& ANFe, int ALargura, bool ALateral) const {
  // '|' in the texts below marks a possible break: a new line in the narrow side column, a space
  // on the full width. The number and date therefore stand on two lines beside the QR code and on
  // one above it.
  const std::string barra = ALateral ? kCRLF : " ";
  auto semBarra = [&barra](const std::string& ATexto) { return SubstituirTextoRapido(ATexto, "|", barra, true, false); };
  std::string via;
  if (SemProtocolo(ANFe)) via = ViaConsumidor ? "|Via Consumidor" : "|Via Empresa";
  std::string texto = "</ce>" + C() + "<n>" +
                      Quebrar(semBarra("NFC-e nº " + ZerosFixos(ANFe.Ide.nNF, 9) + " Série " +
                                       ZerosFixos(ANFe.Ide.serie, 3) + "|" + DataHora(ANFe.Ide.dEmi) + "</n>" + via),
                              ALargura) +
                      kCRLF;
  // An off-line note still waiting for its protocol has no authorisation to show, so number and
  // date are skipped. The date of authorisation additionally needs a nonzero dhRecbto.
  const bool offlineSemProtocolo = ANFe.Ide.tpEmis == teOffLine && SemProtocolo(ANFe);
  if (!offlineSemProtocolo) {
    texto += C() + "<n>" +
             Quebrar(semBarra("Protocolo de Autorização:</n>|" + Esc(Trim(ANFe.procNFe.nProt))), ALargura) + kCRLF;
    if (ANFe.procNFe.dhRecbto != 0)
      texto += C() + "<n>" + Quebrar(semBarra("Data de Autorização</n>|" + DataHora(ANFe.procNFe.dhRecbto)), ALargura) +
               kCRLF;
  }
  return texto + "</fn>";
}

// The break goes between the two messages only if both exist, and the result is empty if neither
// does, which both layouts test. Semicolons become line breaks in infAdFisco but not in xMsg.
std::string TDAZoNFeDANFeESCPOS::GerarMensagensFiscais(const TNFe& ANFe) const {
  std::string texto;
  const std::string fisco = Trim(ANFe.InfAdic.infAdFisco);
  if (!fisco.empty()) texto += C() + Esc(PontoEVirgulaEmLinhas(fisco));
  const std::string mensagem = Trim(ANFe.procNFe.xMsg);
  if (!mensagem.empty()) texto += (texto.empty() ? "" : kCRLF) + C() + Esc(mensagem);
  return texto;
}

void TDAZoNFeDANFeESCPOS::GerarIdentificacao(const TNFe& ANFe, const std::string& AQRCode) {
  const int W = Largura();
  if (LateralPossivel() && ImprimeQRCodeLateral) {
    const int W2 = W / 2;
    Linha(" ");
    std::vector<std::string> consumidor;
    GerarConsumidor(ANFe, W2, consumidor);
    std::string texto = kCRLF;
    for (const std::string& parte : consumidor) texto += parte + kCRLF;
    texto += GerarIdentificacaoNota(ANFe, W2, true);
    const std::string fiscais = GerarMensagensFiscais(ANFe);
    if (!fiscais.empty()) texto += kCRLF + fiscais;
    const std::string ambiente = MensagensAmbiente(ANFe, 0, true);
    if (!ambiente.empty()) texto += kCRLF + ambiente;
    // The text is assembled completely before this point because its line count sets the region's
    // height. The taller of QR code and text decides, and both regions share that height.
    const int linhas = static_cast<int>(SepararDelimitado(U'\n', texto).size());
    const int alturaQR = FPosPrinter->CalcularAlturaQRCodeAlfaNumM(AQRCode);
    const int altura = std::max(alturaQR, FPosPrinter->CalcularAlturaTexto(linhas));
    // Centres the code in the 270 wide left region. For a height of 300, 270 - 150 = 120 and half
    // of it gives a margin of 60 and a width of 210; from 540 on the margin is 0.
    const int esquerda = std::max(0, 270 - alturaQR / 2) / 2;
    Linha("<mp>" + FPosPrinter->ConfigurarRegiaoModoPagina(esquerda, 0, altura, 270 - esquerda) +
          BlocoQRCode(AQRCode));
    Linha(FPosPrinter->ConfigurarRegiaoModoPagina(270, 0, altura, 325) + texto + "</mp>");
    return;
  }
  std::vector<std::string> consumidor;
  GerarConsumidor(ANFe, W, consumidor);
  std::string parte;
  for (const std::string& linha : consumidor) parte += (parte.empty() ? "" : kCRLF) + linha;
  Linha(parte);
  Linha(GerarIdentificacaoNota(ANFe, W, false));
  const std::string fiscais = GerarMensagensFiscais(ANFe);
  if (!Trim(fiscais).empty()) Linha(fiscais);
  // The space filling centres the "Pendente" line without the '=' signs used at the top of the
  // receipt.
  const std::string ambiente = MensagensAmbiente(ANFe, U' ', false);
  if (!Trim(ambiente).empty()) Linha(ambiente);
  Linha(BlocoQRCode(AQRCode));
}

void TDAZoNFeDANFeESCPOS::GerarObservacoes(const TNFe& ANFe) {
  // ImprimeInfContr governs the named observations alone; infCpl prints whenever it has text.
  if (ImprimeInfContr)
    for (int i = 0; i < ANFe.InfAdic.obsCont.Count(); ++i) {
      const TobsContCollectionItem& obs = *ANFe.InfAdic.obsCont.Items(i);
      Linha(C() + Esc(PontoEVirgulaEmLinhas(Trim(obs.xCampo) + ": " + Trim(obs.xTexto))));
    }
  if (!Trim(ANFe.InfAdic.infCpl).empty()) Linha(C() + Esc(PontoEVirgulaEmLinhas(ANFe.InfAdic.infCpl)));
}

void TDAZoNFeDANFeESCPOS::GerarTributos(const TNFe& ANFe) {
  if (ImprimeTributos == trbNenhum) return;
  const int W = Largura();
  const Currency soma = vTribFed + vTribEst + vTribMun;
  // The separate form uses the three amounts set on this object, not the note: 3,00 federal, 2,00
  // state and 1,00 municipal print a total of 6,00 followed by each one. If they add up to zero,
  // it falls back to the note's vTotTrib, and with that at zero too nothing prints.
  if (ImprimeTributos == trbSeparadamente && soma > Currency(0)) {
    Linha(C() + Quebrar(Preencher("Tributos Incidentes Lei Federal 12.741/12 - Total R$ %s Federal R$ %s Estadual "
                                  "R$ %s Municipal R$ %s",
                                  {Dinheiro(soma), Dinheiro(vTribFed), Dinheiro(vTribEst), Dinheiro(vTribMun)}),
                        W));
  } else if (ANFe.Total.ICMSTot.vTotTrib > Currency(0)) {
    Linha(C() + Quebrar(Preencher("Tributos Totais Incidentes(Lei Federal 12.741/12): R$ %s",
                                  {Dinheiro(ANFe.Total.ICMSTot.vTotTrib)}),
                        W));
  }
}

// Has to come last, since it ends the paper with a cut or, when CortaPapel is off, with a feed.
void TDAZoNFeDANFeESCPOS::GerarRodape() {
  const int W = Largura();
  if (!Sistema.empty()) Linha("</ce>" + C() + Esc(Quebrar(Sistema, W)));
  if (!Site.empty()) Linha("</ce>" + C() + Esc(Quebrar(Site, W)));
  Linha(FPosPrinter->CortaPapel ? "</corte>" : "</pular_linhas>");
}

// ---- the event receipt ----

void TDAZoNFeDANFeESCPOS::GerarEvento(const TNFe& ANFe) {
  ImprimirConstruido([&] {
    // The component is dereferenced without a test because ImprimirDANFECancelado has already
    // checked it.
    const TEventoNFe& eventos = DAZoNFe()->EventoNFe();
    GerarCabecalho(ANFe);
    // The first event is the one printed. With an empty list the heading, consumer, QR code and
    // note protocol still come out, without the event's block.
    if (eventos.Evento.Count() > 0) {
      const TInfEventoCollectionItem& evento = *eventos.Evento.Items(0);
      const TInfEvento& inf = evento.InfEvento;
      const TRetInfEvento& ret = evento.RetInfEvento;
      Linha("</fn></ce><n>Nota Fiscal para Consumidor Final</n>");
      Linha("Número: " + ZerosFixos(ANFe.Ide.nNF, 9) + " Série: " + ZerosFixos(ANFe.Ide.serie, 3));
      Linha("Emissão: " + DataHora(ANFe.Ide.dEmi) + "</n>");
      if (ANFe.Total.ICMSTot.vNF > Currency(0))
        Linha("Valor Documento: R$ " + Dinheiro(ANFe.Total.ICMSTot.vNF) + "</n>");
      Linha(" ");
      Linha(C() + "CHAVE ACESSO");
      Linha(FormatarChaveAcesso(ApenasDigitos(ANFe.infNFe.ID)));
      Linha("</linha_simples>");
      Linha("</fn><n>EVENTO</n>");
      // Labels are padded to 11 columns so the values line up: "Evento:" has 7 characters and gets
      // 4 spaces. The prefix stays outside the padding because its tags take up no columns.
      auto rotulo = [this](const std::string& ARotulo, const std::string& AValor, const std::string& APrefixo = "") {
        Linha(APrefixo + PreencherDireita(ARotulo, 11, U' ') + Esc(AValor));
      };
      rotulo("Evento:", inf.TipoEvento(), "</fn></ae>");
      rotulo("Descrição:", inf.DescEvento());
      rotulo("Orgão:", std::to_string(inf.cOrgao()));
      rotulo("Ambiente:", ret.tpAmb == taProducao ? "PRODUCAO" : "HOMOLOGAÇÃO - SEM VALOR FISCAL");
      rotulo("Emissão:", DataHora(inf.dhEvento));
      rotulo("Sequencia:", std::to_string(inf.nSeqEvento));
      rotulo("Versão:", inf.versaoEvento);
      rotulo("Status:", ret.xMotivo);
      rotulo("Protocolo:", ret.nProt);
      rotulo("Registro:", DataHora(ret.dhRegEvento));
      Linha("</linha_simples>");
    }
    std::vector<std::string> consumidor;
    GerarConsumidor(ANFe, Largura(), consumidor);
    for (const std::string& linha : consumidor) Linha(linha);
    // Tested again because the consumer's data stands between the two event blocks and prints in
    // either case.
    if (eventos.Evento.Count() > 0) {
      const TDetEvento& det = eventos.Evento.Items(0)->InfEvento.detEvento;
      // At most one of the two texts prints, and a justification takes precedence over a
      // correction.
      if (!det.xJust.empty()) {
        Linha("</linha_simples>");
        Linha("</fn></ce><n>JUSTIFICATIVA</n>");
        Linha("</fn></ae>" + Esc(det.xJust));
      } else if (!det.xCorrecao.empty()) {
        Linha("</linha_simples>");
        Linha("</fn></ce><n>CORREÇÃO</n>");
        Linha("</fn></ae>" + Esc(det.xCorrecao));
      }
    }
    Linha("</fn></linha_simples>");
    Linha("</ce>Consulta via leitor de QR Code");
    Linha(BlocoQRCode(QRCodeTexto(ANFe)));
    Linha(C() + "Protocolo de Autorização");
    // This is the protocol that authorised the note; the event's own protocol is in the block
    // above.
    Linha(C() + Esc(Trim(ANFe.procNFe.nProt)) + " " + DataHora(ANFe.procNFe.dhRecbto) + "</fn>");
    Linha("</linha_simples>");
    GerarRodape();
  });
}

// ---- the voiding receipt ----

void TDAZoNFeDANFeESCPOS::GerarInutilizacao(const TNFe* ANFe) {
  ImprimirConstruido([&] {
    const int W = Largura();
    // The voiding data comes from the stored reply, ret. The note serves just for the issuer's
    // heading and may be null.
    const TRetInutNFe& ret = DAZoNFe()->InutNFe().RetInutNFe();
    Linha("</ce>" + C() + "<n>" + Quebrar("INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E", W) + "</n>");
    Linha("</ae> Não possui valor fiscal, simples representação do fato indicado abaixo.");
    Linha("CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA");
    Linha("</linha_simples>");
    if (ANFe) {
      GerarCabecalho(*ANFe);
      Linha("</linha_simples>");
    }
    Linha("</fn></ce><n>INUTILIZAÇÃO</n>");
    // Same scheme as on the event receipt with 18 columns, one more than the longest label, "NUM.
    // INUTILIZADA:", which has 17 characters.
    auto rotulo = [this](const std::string& ARotulo, const std::string& AValor, const std::string& APrefixo = "") {
      Linha(APrefixo + PreencherDireita(ARotulo, 18, U' ') + Esc(AValor));
    };
    rotulo("ÓRGÃO:", std::to_string(ret.cUF), "</fn></ae>");
    rotulo("AMBIENTE:", ret.tpAmb == taProducao ? "PRODUÇÃO" : "HOMOLOGAÇÃO - SEM VALOR FISCAL");
    rotulo("ANO:", std::to_string(ret.ano));
    rotulo("MODELO:", std::to_string(ret.Modelo));
    rotulo("SERIE:", std::to_string(ret.Serie));
    // The range is written in full even for a single number, so voiding number 5 prints "5 a 5".
    rotulo("NUM. INUTILIZADA:", std::to_string(ret.nNFIni) + " a " + std::to_string(ret.nNFFin));
    rotulo("STATUS:", std::to_string(ret.cStat) + " - " + ret.xMotivo);
    rotulo("NÚM. PROTOCOLO:", ret.nProt + " " + FormatarDataHoraBR(ret.dhRecbto));
    Linha("</linha_simples>");
    if (!ret.xJust.empty()) {
      Linha("</fn></ce><n>JUSTIFICATIVA</n>");
      Linha("</fn></ae>" + Esc(ret.xJust));
      Linha("</linha_simples>");
    }
    GerarRodape();
  });
}

}  // namespace nfe
