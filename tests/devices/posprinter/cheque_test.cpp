/*
 * Runs cheque printing and band reading against a scripted printer on loopback, then compares the
 * bytes that arrived, the events raised and the log lines. The fixture primes identification and
 * status answers and opens the port; a test adds its slip and band answers, calls an operation and
 * waits for the expected tail before comparing. Expected streams keep one order, as far as each
 * case goes: identification, initialisation, preparation, status polls, band request, then a page
 * of fields placed in dots. The last test uses a file port instead, from which nothing can be read
 * back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "devices/transports/transports_fixture.h"
#include "devices/cheque/cmc7.h"
#include "devices/posprinter/escpos_bytes.h"
#include "devices/posprinter/pos_printer.h"
#include "fakes/escpos_printer.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "support/temp_dir.h"

namespace {

using Op = TDAZoPosOperacaoCheque;

// Identification requests in the order they are sent. They go out with the first cheque operation,
// not on activation, and a second operation does not repeat them.
const std::string kInfo = B({0x1D, 0x49, 0x42}) + B({0x1D, 0x49, 0x41}) + B({0x1D, 0x49, 0x43}) +
                          B({0x1D, 0x49, 0x44}) + B({0x1D, 0x49, 0x32});
const std::string kInicializa = B({0x1B, 0x32, 0x1B, 0x74, 0x02});
// The seventh byte is the operation's last argument times ten: zero here, 30 for an argument of 3.
// Streams with another value spell the command out.
const std::string kPreparaCheque = B({0x1B, 0x3D, 0x01, 0x1B, 0x66, 0x00, 0x00, 0x1B, 0x4A, 0x00});
const std::string kLeBanda = B({0x1C, 0x28, 0x66, 0x08, 0x00, 0x00, 0xFF, 0x01, 0x01, 0x02, 0x01, 0x03, 0x00}) +
                             B({0x1C, 0x61, 0x30, 0x01});
const std::string kCarregaFolha = B({0x1D, 0x28, 0x47, 0x02, 0x00, 0x30, 0x04, 0x1D, 0x28, 0x47, 0x02, 0x00, 0x54, 0x01});
// One full status poll. A poll breaks off at the first request left unanswered, so silence on 10
// 04 05 also keeps the fifth request from being sent.
const std::string kStatus = B({0x10, 0x04, 0x01}) + B({0x10, 0x04, 0x02}) + B({0x10, 0x04, 0x04}) +
                            B({0x10, 0x04, 0x05}) + B({0x10, 0x04, 0x08, 0x01});
const std::string kLeituraCheque = B({0x1C, 0x62});
const std::string kEjeta = B({0x10, 0x05, 0x03, 0x18, 0x1B, 0x53, 0x1C, 0x61, 0x32, 0x0C});
// Page mode, direction bottom to top, default spacing, a region of 540 x 858 dots from 0,0.
const std::string kPagina = B({0x1B, 0x4C, 0x1B, 0x54, 0x01, 0x1B, 0x32, 0x1B, 0x57, 0, 0, 0, 0, 0x1C, 0x02, 0x5A, 0x03});
const std::string kFimPagina = B({0x1B, 0x0C, 0x1B, 0x53, 0x0C});

// A field at a point in dots, then its text and a line feed.
std::string Campo(int x, int y, const std::string& texto) {
  // Coordinates travel low byte first: x 610 is 0x0262 and goes out as 62 02.
  return B({0x1B, 0x24, x & 0xFF, x >> 8, 0x1D, 0x24, y & 0xFF, y >> 8}) + texto + "\n";
}

// A slip-status byte: waiting for the slip, and with the slip at its top of form (bit 5 clear).
std::string Slip(bool aguardando, bool topo) { return B({(aguardando ? 0x08 : 0) | (topo ? 0 : 0x20)}); }

// An Epson printer with a cheque station and a MICR reader on loopback.
class ChequePrinting : public ::testing::Test {
 protected:
  // Answers are primed before the port opens. The slip request 10 04 05 gets none here because it
  // decides how a wait ends; tests that wait set their own.
  void SetUp() override {
    peer_.Answer(B({0x1D, 0x49, 0x42}), std::string("_EPSON") + '\0');
    peer_.Answer(B({0x1D, 0x49, 0x41}), std::string("_1.0") + '\0');
    peer_.Answer(B({0x1D, 0x49, 0x43}), std::string("_TM-H6000") + '\0');
    peer_.Answer(B({0x1D, 0x49, 0x44}), std::string("_X1") + '\0');
    Capacidades(0x08);
    peer_.Answer(B({0x10, 0x04, 0x01}), B({0x04}));
    peer_.Answer(B({0x10, 0x04, 0x02}), B({0x00}));
    peer_.Answer(B({0x10, 0x04, 0x04}), B({0x00}));
    peer_.Answer(B({0x10, 0x04, 0x08, 0x01}), Slip(true, false));
    impressora_.SetModelo(TDAZoPosPrinterModelo::ppEscPosEpson);
    impressora_.SetPorta(peer_.PortString());
    impressora_.OnGravarLog = [this](const std::string& l, bool&) { log_.push_back(l); };
    // The event is recorded before the test's hook runs, so events caused by the hook follow it in
    // operacoes_. This handler leaves the cancel flag alone.
    impressora_.OnAguardarCheque = [this](const TDAZoPosPrinterStatus&, Op op, bool&) {
      operacoes_.push_back(op);
      if (aoAguardar_) aoAguardar_(op);
    };
    impressora_.Ativar();
  }
  // Closes the port while log_, operacoes_ and aoAguardar_ still exist: they are declared after
  // impressora_, so they are destroyed before it, and its callbacks use them.
  void TearDown() override { impressora_.Desativar(); }
  // The identification's option byte: cheque station and MICR share bit 3.
  void Capacidades(int bits) { peer_.Answer(B({0x1D, 0x49, 0x32}), B({bits})); }
  void Banda(const std::string& banda) { peer_.Answer(kLeituraCheque, "_\x01" + banda + '\0'); }
  // What the printer got, once the bytes sent so far have all arrived.
  std::string Recebido(const std::string& final) {
    // Polls for up to five seconds (500 x 10 ms). The tail must be one that ends the whole
    // exchange, as a tail that also occurs earlier would stop the wait too soon. On timeout the
    // bytes at hand are returned, so the caller's comparison fails instead of hanging.
    for (int i = 0; i < 500 && !peer_.Received().ends_with(final); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return peer_.Received();
  }
  bool Logou(const std::string& linha) const {
    for (const std::string& l : log_)
      if (l == linha) return true;
    return false;
  }

  // The program's folder is set before the printer takes its layout file name from it.
  struct TPastaPrograma {
    explicit TPastaPrograma(const std::string& pasta) { SetApplicationFolder(pasta); }
    ~TPastaPrograma() { SetApplicationFolder(""); }
  };
  testsupport::TempDir dir_;
  TPastaPrograma pasta_{dir_.Path().string()};
  fakes::TEscPosPrinterPeer peer_;
  devtest::TFakeClock clock_;
  TDAZoPosPrinter impressora_;
  std::vector<std::string> log_;
  std::vector<Op> operacoes_;
  std::function<void(Op)> aoAguardar_;
};

// The band wins over the argument: bank 341 is asked, the band says 237, and 237's layout is used.
// The band is requested only after the poll that finds the cheque in place.
TEST_F(ChequePrinting, WaitsForTheChequeReadsItsBandAndPrintsTheBanksLayout) {
  // The cheque arrives at its top of form at the second status reading.
  peer_.AnswerInTurn(B({0x10, 0x04, 0x05}), {Slip(true, false), Slip(true, true)});
  TDAZoCMC7 cmc7;
  cmc7.MontaCMC7("237", "2345", "123456", "123", "18", "5");
  std::string banda = cmc7.CMC7();
  for (char& c : banda) c = c == '<' ? '=' : c == '>' ? '^' : c == ':' ? '/' : c;
  Banda(banda);

  // The name holds a tag that must come out as literal text, unlike in ImprimirTextoCheque, where
  // tags act.
  impressora_.ImprimirCheque(341, 1234.5, EncodeDate(2026, 3, 5), "Fulano <n>& Cia", "São Paulo", "", true, 0);

  // Bank 237's points on a cheque of 154 x 93 mm: (154 - X) x 5.65 and (93 - Y) x 6.2 dots, cut; a point past
  // the edge (X 165) stands at 1 mm.
  const std::string pagina =
      kPagina + Campo(610, 161, "#1.234,50#") +
      Campo(22, 217, "#Hum Mil e Duzentos e Trinta e Quatro Reais e Cinquenta Centavos#") +
      Campo(5, 297, "Fulano <n>& Cia") + Campo(276, 341, "S\xC6o Paulo") + Campo(491, 341, "05") +
      Campo(559, 341, "Mar\x87o") + Campo(774, 341, "2026") + Campo(5, 489, "") + kFimPagina;
  // The page is expected in code page 850, chosen by ESC t 2, so ã is C6 and ç is 87. The first
  // poll finds the printer still waiting, the second finds the cheque.
  const std::string esperado = kInfo + kInicializa + kPreparaCheque + kLeBanda + kCarregaFolha + kStatus + kStatus +
                               kLeituraCheque + pagina;
  EXPECT_EQ(Recebido(pagina), esperado);
  // One pass of 500 ms in pauses of 50 ms before the second reading.
  std::vector<Op> ops{Op::agcImpressao};
  ops.insert(ops.end(), 10, Op::agcSleep);
  ops.push_back(Op::agcConcluido);
  EXPECT_EQ(operacoes_, ops);
  EXPECT_TRUE(Logou("   Usando CodBanco 237, lido do CMC7"));
  EXPECT_TRUE(Logou("ImprimirCheque( 341, 1.234,50, 05/03/2026, Fulano <n>& Cia, São Paulo, , LerCMC7, 0 )"));
  EXPECT_TRUE(Logou("GetLeituraCheque"));
}

TEST_F(ChequePrinting, BankWithoutLayoutPrintsWithTheDefaultBanksWithoutWaiting) {
  impressora_.ImprimirCheque(999, 10, EncodeDate(2026, 12, 31), "Beltrano", "Recife", "Ref. 12", false, 3);
  EXPECT_TRUE(Logou("   Banco 999 nao encontrado, usando Banco: 341"));
  // Bank 341: Valor 45,67, Extenso 150,60, Favorecido 165,47, Cidade 95,40, Dia 60,40, Mes 50,40, Ano 18,40,
  // Complemento 165,10.
  const std::string pagina = kPagina + Campo(615, 161, "#10,00#") + Campo(22, 204, "#Dez Reais#") +
                             Campo(5, 285, "Beltrano") + Campo(333, 328, "Recife") + Campo(531, 328, "31") +
                             Campo(587, 328, "Dezembro") + Campo(768, 328, "2026") + Campo(5, 514, "Ref. 12") +
                             kFimPagina;
  // Fractions are cut, not rounded: Valor at 45,67 gives (154 - 45) x 5.65 = 615.85, hence 615,
  // and (93 - 67) x 6.2 = 161.2, hence 161.
  const std::string carrega = B({0x1B, 0x3D, 0x01, 0x1B, 0x66, 0x00, 30, 0x1B, 0x4A, 0x00}) + kCarregaFolha;
  EXPECT_EQ(Recebido(pagina), kInfo + kInicializa + carrega + pagina);
  EXPECT_TRUE(operacoes_.empty());
}

// The band is cut short, so its bank is not used. Its digits begin with 001, the very bank asked,
// so the log rather than the page shows that it was left aside.
TEST_F(ChequePrinting, UnreadableBandKeepsTheBankAsked) {
  peer_.Answer(B({0x10, 0x04, 0x05}), Slip(true, true));
  Banda("=0012345");
  impressora_.ImprimirCheque(1, 5, EncodeDate(2026, 1, 2), "A", "B", "C", true, 5);
  EXPECT_NE(Recebido(kFimPagina).find(kPagina + Campo(627, 186, "#5,00#")), std::string::npos);
  for (const std::string& l : log_) EXPECT_EQ(l.find("lido do CMC7"), std::string::npos) << l;
}

// Neither waiting nor at top of form ends the operation after one poll, with no event, ejection or
// exception. Both slip answers are replaced because SetUp leaves 10 04 08 01 reporting a wait.
TEST_F(ChequePrinting, NoChequeInsertedPrintsNothing) {
  peer_.Answer(B({0x10, 0x04, 0x05}), Slip(false, false));
  peer_.Answer(B({0x10, 0x04, 0x08, 0x01}), Slip(false, false));
  EXPECT_NO_THROW(impressora_.ImprimirCheque(1, 5, EncodeDate(2026, 1, 2), "A", "B", "C", true, 5));
  const std::string esperado = kInfo + kInicializa + kPreparaCheque + kLeBanda + kCarregaFolha + kStatus;
  EXPECT_EQ(Recebido(kStatus), esperado);
  EXPECT_TRUE(operacoes_.empty());
}

TEST_F(ChequePrinting, EjectingFromTheWaitCancelsIt) {
  peer_.Answer(B({0x10, 0x04, 0x05}), Slip(true, false));
  // Ejects on agcImpressao alone; agcCancelado reaches this hook too and would otherwise eject
  // again.
  aoAguardar_ = [this](Op op) {
    if (op == Op::agcImpressao) impressora_.EjetarCheque();
  };
  impressora_.ImprimirCheque(1, 5, EncodeDate(2026, 1, 2), "A", "B", "C", true, 5);
  EXPECT_EQ(operacoes_, (std::vector<Op>{Op::agcImpressao, Op::agcCancelado}));
  const std::string esperado =
      kInfo + kInicializa + kPreparaCheque + kLeBanda + kCarregaFolha + kStatus + kEjeta + kEjeta;
  // Waits for the pair, since a single kEjeta already matches after the first ejection. One comes
  // from the hook, the other from the cancelled wait.
  EXPECT_EQ(Recebido(kEjeta + kEjeta), esperado);
  EXPECT_TRUE(Logou("EjetarCheque"));
  // A cancel flag set by the event ends the wait the same way.
  operacoes_.clear();
  aoAguardar_ = nullptr;
  impressora_.OnAguardarCheque = [this](const TDAZoPosPrinterStatus&, Op op, bool& cancelar) {
    operacoes_.push_back(op);
    cancelar = op == Op::agcSleep;
  };
  impressora_.ImprimirCheque(1, 5, EncodeDate(2026, 1, 2), "A", "B", "C", true, 5);
  EXPECT_EQ(operacoes_, (std::vector<Op>{Op::agcImpressao, Op::agcSleep, Op::agcCancelado}));
}

TEST_F(ChequePrinting, PrinterThatStopsAnsweringEndsTheWait) {
  // The empty second answer stands for silence: after the ten pauses the next poll fails and the
  // wait ends as cancelled.
  peer_.AnswerInTurn(B({0x10, 0x04, 0x05}), {Slip(true, false), ""});
  impressora_.ImprimirCheque(1, 5, EncodeDate(2026, 1, 2), "A", "B", "C", true, 5);
  std::vector<Op> ops{Op::agcImpressao};
  ops.insert(ops.end(), 10, Op::agcSleep);
  ops.push_back(Op::agcCancelado);
  EXPECT_EQ(operacoes_, ops);
  const std::string semResposta = B({0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x04, 0x10, 0x04, 0x05});
  EXPECT_EQ(Recebido(kEjeta), kInfo + kInicializa + kPreparaCheque + kLeBanda + kCarregaFolha + kStatus +
                                  semResposta + kEjeta);
}

TEST_F(ChequePrinting, TextAtAPointAndTheBandOnItsOwn) {
  peer_.Answer(B({0x10, 0x04, 0x05}), Slip(true, true));
  // On the default cheque of 154 x 93 mm, (154 - 100) x 5.65 = 305.1 and (93 - 50) x 6.2 = 266.6
  // are cut to 305 and 266. The bold tags become ESC ! 08 and ESC ! 00.
  impressora_.ImprimirTextoCheque(100, 50, "<n>Pago</n>", true, 2);
  const std::string texto = kPagina + Campo(305, 266, B({0x1B, 0x21, 0x08}) + "Pago" + B({0x1B, 0x21, 0x00})) +
                            kFimPagina;
  const std::string carrega = B({0x1B, 0x3D, 0x01, 0x1B, 0x66, 0x00, 20, 0x1B, 0x4A, 0x00}) + kCarregaFolha;
  EXPECT_EQ(Recebido(texto), kInfo + kInicializa + carrega + kStatus + texto);
  EXPECT_EQ(operacoes_, (std::vector<Op>{Op::agcConcluido}));
  EXPECT_TRUE(Logou("ImprimirTextoCheque( 100, 50, <n>Pago</n> )"));

  // Marks where the second operation's bytes begin; Recebido has already seen the first stream
  // complete.
  const size_t antes = peer_.Received().size();
  operacoes_.clear();
  impressora_.LerCMC7(true, 4);
  const std::string leitura = B({0x1B, 0x3D, 0x01, 0x1B, 0x66, 0x00, 40, 0x1B, 0x4A, 0x00}) + kLeBanda;
  EXPECT_EQ(Recebido(leitura + kStatus).substr(antes), leitura + kStatus);
  EXPECT_EQ(operacoes_, (std::vector<Op>{Op::agcConcluido}));
  Banda("=00123451=0180001235^500001234566/");
  EXPECT_EQ(impressora_.LeituraCheque(), "=00123451=0180001235^500001234566/");
}

TEST_F(ChequePrinting, PrinterWithoutChequeStationOrReader) {
  // The answer can still change after activation because identification waits for the first cheque
  // operation. Bit 3 is clear in 02, so station and reader are both absent.
  Capacidades(0x02);
  struct TCaso {
    std::function<void()> operacao;
    const char* mensagem;
  } casos[] = {
      {[this] { impressora_.ImprimirCheque(1, 5, EncodeDate(2026, 1, 2), "A", "B", "C", true, 5); },
       "Sem Impressora de Cheques"},
      {[this] { impressora_.ImprimirTextoCheque(1, 2, "x", true, 5); }, "Sem Impressora de Cheques"},
      {[this] { impressora_.LerCMC7(true, 5); }, "Sem leitor MICR"},
  };
  for (const TCaso& c : casos) {
    try {
      c.operacao();
      ADD_FAILURE() << c.mensagem;
    } catch (const EPosPrinterException& e) {
      EXPECT_STREQ(e.what(), c.mensagem);
    }
  }
  // Zero means asked and absent; the file-port test below expects -1, where the printer cannot be
  // asked.
  EXPECT_EQ(impressora_.TemCheque, 0);
  EXPECT_EQ(impressora_.TemMICR, 0);
  EXPECT_EQ(Recebido(kInfo), kInfo);
}

TEST_F(ChequePrinting, LayoutFileBesideTheProgramAndAMissingBank) {
  // The temporary stream closes at the end of the statement, so the file is complete before Load
  // reads it.
  std::ofstream(dir_ / "DAZoPosCheque.ini") << "[Cheque]\nDimensao=100,50\n[7]\nNome=SETE\nValor=90,40\n";
  impressora_.PosCheques().Load();
  impressora_.ImprimirCheque(7, 1, EncodeDate(2026, 1, 2), "", "", "", false, 0);
  // The file's own dimensions apply: (100 - 90) x 5.65 = 56.5, cut to 56, and (50 - 40) x 6.2 =
  // 62.
  const std::string valor = Campo(56, 62, "#1,00#");
  EXPECT_NE(Recebido(kFimPagina).find(valor), std::string::npos);
  // A file that names a default bank but holds no bank: the "PADRAO" layout serves every bank.
  std::ofstream(dir_ / "DAZoPosCheque.ini") << "[Cheque]\nBancoPadrao=7\n";
  impressora_.PosCheques().Load();
  try {
    impressora_.ImprimirCheque(8, 1, EncodeDate(2026, 1, 2), "", "", "", false, 0);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  EXPECT_TRUE(Logou("   Banco 8 nao encontrado, usando Banco: 0"));
}

// A write-only port: the capabilities cannot be read, so the cheque prints without waiting or reading.
TEST(ChequePrintingOnAFile, PrintsWithoutWaitingAndRefusesTheBand) {
  testsupport::TempDir dir;
  SetApplicationFolder(dir.Path().string());
  const auto arquivo = dir / "cheque.txt";
  TDAZoPosPrinter impressora;
  impressora.SetModelo(TDAZoPosPrinterModelo::ppEscPosEpson);
  impressora.SetPorta(arquivo.string());
  bool aguardou = false;
  impressora.OnAguardarCheque = [&](const TDAZoPosPrinterStatus&, Op, bool&) { aguardou = true; };
  impressora.Ativar();
  // The band is asked for, yet the output holds neither kLeBanda nor a poll, and the bank stays
  // the one in the argument.
  impressora.ImprimirCheque(1, 2.5, EncodeDate(2026, 1, 2), "A", "B", "C", true, 0);
  EXPECT_EQ(impressora.TemCheque, -1);
  EXPECT_FALSE(aguardou);
  try {
    impressora.LerCMC7(true, 5);
    ADD_FAILURE();
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Leitura de Informações não disponível na porta: dtFile");
  }
  impressora.Desativar();
  const std::string conteudo = devtest::ReadFile(arquivo);
  // Bank 001: Valor 43,63.
  EXPECT_EQ(conteudo, kInicializa + kPreparaCheque + kCarregaFolha + kPagina + Campo(627, 186, "#2,50#") +
                          Campo(50, 204, "#Dois Reais e Cinquenta Centavos#") + Campo(5, 297, "A") +
                          Campo(305, 341, "B") + Campo(474, 341, "02") + Campo(559, 341, "Janeiro") +
                          Campo(774, 341, "2026") + Campo(5, 514, "C") + kFimPagina);
  SetApplicationFolder("");
}

}  // namespace
