// The receipt printer's cheque station: loading, waiting for the cheque, its page of fields and its CMC-7 band.
#include <algorithm>
#include <cstdio>

#include "devices/cheque/amount_words.h"
#include "devices/cheque/cmc7.h"
#include "devices/posprinter/pos_printer.h"
#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "platform/rtl/text.h"

namespace {

// Indexed by month minus one; the text goes through ComandoCampoCheque, which encodes it, so
// accents such as the one in "Março" reach the printer in its own code page.
const char* const kMeses[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                              "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

}  // namespace

// -2 marks a capability not read yet. One value still at -2 is enough to read them again, so code
// that tests these fields calls this first.
void TDAZoPosPrinter::LerCapacidadesPendentes() {
  if (TemGuilhotina == -2 || TemCheque == -2 || TemAutenticacao == -2 || TemMICR == -2) LerCapacidades();
}

// Builds the bytes that switch page mode on and set the region for a whole cheque. The values are
// written to the component's ConfigModoPagina, where they stay after the cheque and replace
// whatever the caller had set.
AnsiString TDAZoPosPrinter::ComandoPaginaCheque() {
  ConfigModoPagina.EspacoEntreLinhas = 0;
  ConfigModoPagina.Direcao = TDAZoPosDirecao::dirBaixoParaTopo;
  ConfigModoPagina.Esquerda = 0;
  ConfigModoPagina.Topo = 0;
  ConfigModoPagina.Largura = 540;
  ConfigModoPagina.Altura = 858;
  return fPosPrinter->Cmd.LigaModoPagina + fPosPrinter->ComandoConfiguraModoPagina();
}

// Positions one field and adds its text and a line feed. The distance is taken from the far edge,
// Dimensao minus P: with Dimensao.X 80 and P.X 10, 70 * 565 / 100 gives 395 dots. The minimum of 1
// keeps a point on or past that edge at a small positive position, 5 across and 6 down. Tags in
// ATexto are translated, so outside text has to be escaped by the caller.
AnsiString TDAZoPosPrinter::ComandoCampoCheque(TDAZoPosChequePonto P, const std::string& ATexto) {
  const TDAZoPosChequePonto& d = fPosCheques.Dimensao;
  // 5.65 and 6.2 dots a millimetre, in whole numbers so that the cut is exact.
  TDAZoPoint ponto;
  ponto.X = std::max(d.X - P.X, 1) * 565 / 100;
  ponto.Y = std::max(d.Y - P.Y, 1) * 62 / 10;
  return fPosPrinter->ComandoPosicionaModoPagina(ponto) +
         fTagProcessor.DecodificarTagsFormatacao(CodificarPaginaDeCodigo(ATexto)) + fPosPrinter->Cmd.PuloDeLinha;
}

// The page is printed while page mode is still on; leaving the mode and feeding the form come
// after.
AnsiString TDAZoPosPrinter::ComandoFimPaginaCheque() {
  const TDAZoPosComandos& c = fPosPrinter->Cmd;
  return c.ImprimePagina + c.DesligaModoPagina + c.PuloDePagina;
}

// Polls the dialect's status until stTOF shows the cheque in place, a handler cancels, or the
// status read fails. The early returns raise no event and eject nothing; a cancelled wait does
// both.
bool TDAZoPosPrinter::AguardarCheque(TDAZoPosOperacaoCheque Operacao) {
  using enum TDAZoPosOperacaoCheque;
  if (!ImpressoraPermiteLeitura()) return false;
  LerCapacidadesPendentes();
  if (TemCheque != 1) return false;
  TDAZoPosPrinterStatus status;
  fPosPrinter->LerStatus(status);
  if (!status.contains(TDAZoPosTipoStatus::stAguardandoSlip)) return false;

  // Bound to the member, not a local, so that EjetarCheque called from inside an event handler
  // ends this loop too.
  bool& cancelar = fCancelarAguardarCheque;
  // An EjetarCheque made outside a wait leaves the flag set, which would cancel this one before it
  // began.
  cancelar = false;
  auto evento = [&](TDAZoPosOperacaoCheque op) {
    if (OnAguardarCheque) OnAguardarCheque(status, op, cancelar);
  };
  while (!cancelar && !status.contains(TDAZoPosTipoStatus::stTOF)) {
    // The printer is asked about every 500 ms, while the 50 ms steps in between keep the handler
    // called, so a cancel does not wait for the next status query.
    const int64_t prazo = TickCount() + 500;
    evento(Operacao);
    while (!cancelar && TickCount() < prazo) {
      evento(agcSleep);
      Sleep(50);
    }
    if (cancelar) break;
    // Flags of the previous reading must not survive into the next test.
    status.clear();
    fPosPrinter->LerStatus(status);
    // A printer that stopped answering would hold the wait for ever.
    if (status.contains(TDAZoPosTipoStatus::stErroLeitura)) cancelar = true;
  }
  // Decided before the closing event, since a handler can still change the flag there without
  // altering the result.
  const bool noLugar = !cancelar;
  if (noLugar) {
    evento(agcConcluido);
  } else {
    evento(agcCancelado);
    EjetarCheque();
  }
  // EjetarCheque has just set the flag again on the cancelled path.
  cancelar = false;
  return noLugar;
}

void TDAZoPosPrinter::ImprimirCheque(int CodBanco, double AValor, TDateTime ADataEmissao,
                                     const std::string& AFavorecido, const std::string& ACidade,
                                     const std::string& AComplemento, bool LerCMC7, int SegundosEspera) {
  GravarLog("ImprimirCheque( " + std::to_string(CodBanco) + ", " + FormatarFloatBR(AValor) + ", " +
            FormatarDataBR(ADataEmissao) + ", " + AFavorecido + ", " + ACidade + ", " + AComplemento + ", " +
            (LerCMC7 ? "LerCMC7" : "NaoLerCMC7") + ", " + std::to_string(SegundosEspera) + " )");
  LerCapacidadesPendentes();
  if (TemCheque == 0) throw EPosPrinterException("Sem Impressora de Cheques");
  // Reading the band needs the request, a port that can be read and a MICR reader. When one is
  // lacking, the page is sent straight after the load command, without waiting.
  const bool lerBanda = LerCMC7 && ImpressoraPermiteLeitura() && TemMICR == 1;

  // ImprimirCmd prints the buffer first, so pending receipt lines are dropped to keep them off the
  // cheque.
  fBuffer.clear();
  ImprimirCmd(fPosPrinter->ComandoCarregaCheque(lerBanda, SegundosEspera));
  if (lerBanda) {
    if (!AguardarCheque(TDAZoPosOperacaoCheque::agcImpressao)) return;
    try {
      TDAZoCMC7 banda;
      banda.SetCMC7(LeituraCheque());
      // The bank on the paper wins over the argument, because it selects the layout; text that is
      // not a number throws and is caught below.
      const int lido = std::stoi(banda.Banco());
      if (lido != CodBanco) {
        GravarLog("   Usando CodBanco " + std::to_string(lido) + ", lido do CMC7");
        CodBanco = lido;
      }
    } catch (const std::exception&) {
      // A band that cannot be read leaves the bank as given.
    }
  }

  // The search may return another bank's layout, which is logged below; only a null result is an
  // error.
  const TDAZoPosCheque* layout = fPosCheques.FindPosCheque(CodBanco, true);
  if (!layout) throw EPosPrinterException("Erro ao ler coordenadas do Banco: " + std::to_string(CodBanco));
  if (layout->CodBanco != CodBanco)
    GravarLog("   Banco " + std::to_string(CodBanco) + " nao encontrado, usando Banco: " +
              std::to_string(layout->CodBanco));

  TDAZoExtenso extenso;
  extenso.SetValor(AValor);
  const TDateParts data = DecodeDate(ADataEmissao);
  char dia[8];
  std::snprintf(dia, sizeof dia, "%02d", data.day);
  // All fields are gathered in one string and sent in a single ImprimirCmd, between the page's
  // opening and closing commands.
  AnsiString pagina = ComandoPaginaCheque();
  pagina += ComandoCampoCheque(layout->Valor, Concat("#", FormatarFloatBR(AValor), "#"));
  pagina += ComandoCampoCheque(layout->Extenso, "#" + extenso.Texto() + "#");
  // Outside text: its "<" must not open a tag.
  pagina += ComandoCampoCheque(layout->Favorecido, EscaparTexto(AFavorecido));
  pagina += ComandoCampoCheque(layout->Cidade, EscaparTexto(ACidade));
  pagina += ComandoCampoCheque(layout->Dia, dia);
  // The clamp keeps the index inside the table: month 0 would give "Janeiro" and 13 "Dezembro".
  pagina += ComandoCampoCheque(layout->Mes, kMeses[std::clamp(data.month, 1, 12) - 1]);
  pagina += ComandoCampoCheque(layout->Ano, std::to_string(data.year));
  pagina += ComandoCampoCheque(layout->Complemento, EscaparTexto(AComplemento));
  pagina += ComandoFimPaginaCheque();
  ImprimirCmd(pagina);
}

// Unlike the names in ImprimirCheque, AString is not escaped, so its tags take effect. On a
// write-only port, or without AguardaCheque, it prints at once; a wait that returns false prints
// nothing.
void TDAZoPosPrinter::ImprimirTextoCheque(int X, int Y, const std::string& AString, bool AguardaCheque,
                                          int SegundosEspera) {
  GravarLog("ImprimirTextoCheque( " + std::to_string(X) + ", " + std::to_string(Y) + ", " + AString + " )");
  LerCapacidadesPendentes();
  if (TemCheque == 0) throw EPosPrinterException("Sem Impressora de Cheques");
  fBuffer.clear();
  ImprimirCmd(fPosPrinter->ComandoCarregaCheque(false, SegundosEspera));
  if (AguardaCheque && ImpressoraPermiteLeitura() && !AguardarCheque(TDAZoPosOperacaoCheque::agcImpressao)) return;
  ImprimirCmd(ComandoPaginaCheque() + ComandoCampoCheque({X, Y}, AString) + ComandoFimPaginaCheque());
}

// The flag is set even when no wait is running; AguardarCheque clears it on starting.
void TDAZoPosPrinter::EjetarCheque() {
  GravarLog("EjetarCheque");
  ImprimirCmd(fPosPrinter->ComandoEjetarCheque());
  fCancelarAguardarCheque = true;
}

// Only starts the reading and, if asked, waits; the wait's result is not reported, and the band
// itself is fetched with LeituraCheque.
void TDAZoPosPrinter::LerCMC7(bool AguardaCheque, int SegundosEspera) {
  GravarLog("LerCMC7");
  if (!ImpressoraPermiteLeitura())
    throw EPosPrinterException("Leitura de Informações não disponível na porta: " +
                               NomeTipoDispositivo(fDevice->DeviceType()));
  LerCapacidadesPendentes();
  if (TemMICR == 0) throw EPosPrinterException("Sem leitor MICR");
  ImprimirCmd(fPosPrinter->ComandoLerCMC7(SegundosEspera));
  if (AguardaCheque) AguardarCheque(TDAZoPosOperacaoCheque::agcLerCMC7);
}

std::string TDAZoPosPrinter::LeituraCheque() {
  GravarLog("GetLeituraCheque");
  return fPosPrinter->LeituraCheque();
}
