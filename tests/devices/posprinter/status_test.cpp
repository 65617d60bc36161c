/*
 * Runs the printer component against a fake ESC/POS printer and checks status reading, verified
 * printing, logging, identification, port control and cheque reading. A test scripts the fake with
 * a request and its reply, calls the component, then compares the result, the bytes the fake
 * received or the captured log. The tests on PosPrinterLink run once over TCP and once over a
 * pseudo-terminal. A request without a scripted reply stands for a printer that stays silent.
 */
#include <gtest/gtest.h>

#include "devices/posprinter/dialects/escpos_epson.h"
#include "devices/posprinter/pos_printer.h"
#include "devices/posprinter/escpos_bytes.h"
#include "devices/transports/serial_port.h"
#include "fakes/escpos_printer.h"
#include "platform/rtl/datetime.h"
#include "support/temp_dir.h"

namespace {

using enum TDAZoPosTipoStatus;

const std::string kStatus1 = B({0x10, 0x04, 0x01});
const std::string kStatus2 = B({0x10, 0x04, 0x02});
const std::string kStatus4 = B({0x10, 0x04, 0x04});

using TLigacao = fakes::TEscPosPrinterPeer::TLigacao;

// The component on the fake printer: over loopback TCP, or as serial port COM1 whose node is the pseudo-terminal.
struct TImpressora {
  // The serial branch points the program-wide device folder at the temporary one and links ttyS0
  // there to the fake's slave side, so COM1 leads to the fake and not to a real device.
  explicit TImpressora(TLigacao ligacao = TLigacao::Tcp) : peer(ligacao) {
    impressora.SetModelo(TDAZoPosPrinterModelo::ppEscPosEpson);
    if (ligacao == TLigacao::Tcp) {
      impressora.SetPorta(peer.PortString());
    } else {
      SetPastaDispositivos(pasta.Path().string());
      std::filesystem::create_symlink(peer.SlavePath(), pasta.Path() / "ttyS0");
      impressora.SetPorta("COM1");
    }
    impressora.OnGravarLog = [this](const std::string& l, bool&) { log.push_back(l); };
  }
  // Drops the folder set for COM1, which would otherwise still name a deleted folder in the next
  // test.
  ~TImpressora() { SetPastaDispositivos(""); }
  testsupport::TempDir pasta;
  fakes::TEscPosPrinterPeer peer;
  TDAZoPosPrinter impressora;
  std::vector<std::string> log;
};

// The readings, on both links the printers come on.
class PosPrinterLink : public ::testing::TestWithParam<TLigacao> {};
INSTANTIATE_TEST_SUITE_P(Links, PosPrinterLink, ::testing::Values(TLigacao::Tcp, TLigacao::Pty),
                         [](const auto& info) { return info.param == TLigacao::Tcp ? "Tcp" : "Pty"; });

TEST_P(PosPrinterLink, AnswerBitsSetTheirMembers) {
  // 0x04 in the first reply is a closed drawer, so 0x00 there gives stGavetaAberta. In the third
  // reply 0x0C gives stPoucoPapel, but 0x04 alone sets nothing.
  struct TCaso {
    std::string r1, r2, r4;
    TDAZoPosPrinterStatus esperado;
  } casos[] = {
      {B({0x04}), B({0x00}), B({0x00}), {}},
      {B({0x00}), B({0x00}), B({0x00}), {stGavetaAberta}},
      {B({0x04 | 0x08 | 0x20 | 0x40}), B({0x00}), B({0x00}), {stOffLine, stErro, stImprimindo}},
      {B({0x04}), B({0x04 | 0x08 | 0x20 | 0x40}), B({0x00}), {stTampaAberta, stImprimindo, stSemPapel, stErro}},
      {B({0x04}), B({0x00}), B({0x0C}), {stPoucoPapel}},
      {B({0x04}), B({0x00}), B({0x60}), {stSemPapel}},
      {B({0x04}), B({0x00}), B({0x04}), {}},
  };
  for (const TCaso& c : casos) {
    TImpressora t(GetParam());
    t.peer.Answer(kStatus1, c.r1);
    t.peer.Answer(kStatus2, c.r2);
    t.peer.Answer(kStatus4, c.r4);
    EXPECT_EQ(t.impressora.LerStatusImpressora(0), c.esperado);
    // Zero tries read once: the three requests, each once.
    EXPECT_EQ(std::count_if(t.log.begin(), t.log.end(), [](const std::string& l) { return l.starts_with("TX -> "); }),
              3);
  }
}

TEST(PosPrinterStatus, InvertedSignalReadsAClosedDrawerAsOpen) {
  TImpressora t;
  t.peer.Answer(kStatus1, B({0x04}));
  t.peer.Answer(kStatus2, B({0x00}));
  t.peer.Answer(kStatus4, B({0x00}));
  // With the signal inverted 0x04 means open, so replies that otherwise give an empty set now give
  // stGavetaAberta.
  t.impressora.ConfigGaveta.SinalInvertido = true;
  EXPECT_EQ(t.impressora.LerStatusImpressora(0), TDAZoPosPrinterStatus{stGavetaAberta});
  // The test never activates the port: the reading opened it and closed it again.
  EXPECT_FALSE(t.impressora.Ativo());
}

TEST_P(PosPrinterLink, SilenceStopsTheReadingAndKeepsEarlierMembers) {
  TImpressora t(GetParam());
  // The first request alone is answered: 0x00 yields the open drawer, the second request times out
  // and adds stErroLeitura, and the third is not sent. The log therefore holds two TX lines and
  // one RX line.
  t.peer.Answer(kStatus1, B({0x00}));
  t.impressora.Device().SetTimeOutMilissegundos(700);
  t.impressora.Device().SetSendBytesInterval(3);
  EXPECT_EQ(t.impressora.LerStatusImpressora(0), (TDAZoPosPrinterStatus{stGavetaAberta, stErroLeitura}));
  // The caller's timeout and send interval must survive the reading, even when it ends early on an
  // error.
  EXPECT_EQ(t.impressora.Device().TimeOutMilissegundos(), 700);
  EXPECT_EQ(t.impressora.Device().SendBytesInterval(), 3);
  auto comeca = [&](const std::string& marca) {
    return std::count_if(t.log.begin(), t.log.end(), [&](const std::string& l) { return l.starts_with(marca); });
  };
  EXPECT_EQ(comeca("TX -> "), 2);
  EXPECT_EQ(comeca("RX <- "), 1);
}

TEST(PosPrinterStatus, VerifiedPrintRefusesAPrinterWithoutPaper) {
  TImpressora t;
  t.peer.Answer(kStatus1, B({0x04}));
  t.peer.Answer(kStatus2, B({0x20}));
  t.peer.Answer(kStatus4, B({0x00}));
  // Makes Imprimir query the status first; 0x20 in the second reply means no paper, so it raises
  // before the text is sent.
  t.impressora.VerificarImpressora = true;
  t.impressora.Ativar();
  try {
    t.impressora.Imprimir("texto");
    FAIL() << "no error";
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Impressora Sem Papel");
  }
  t.impressora.Desativar();
  EXPECT_EQ(t.peer.Received().find("texto"), std::string::npos);
}

TEST(PosPrinterStatus, VerifiedPrintNamesTheFirstProblem) {
  // The rows take away one problem at a time to show the precedence: open cover (0x04 in the
  // second reply), then missing paper (0x20), then off-line, then the error bit (0x40).
  struct TCaso {
    int r1, r2;
    const char* erro;
  } casos[] = {
      {0x04 | 0x08 | 0x20, 0x04 | 0x20 | 0x40, "Impressora com Tampa Aberta"},
      {0x04 | 0x08 | 0x20, 0x20 | 0x40, "Impressora Sem Papel"},
      {0x04 | 0x08 | 0x20, 0x40, "Impressora Desligada"},
      {0x04, 0x40, "Impressora em Erro"},
  };
  for (const TCaso& c : casos) {
    TImpressora t;
    t.peer.Answer(kStatus1, B({c.r1}));
    t.peer.Answer(kStatus2, B({c.r2}));
    t.peer.Answer(kStatus4, B({0x00}));
    t.impressora.VerificarImpressora = true;
    t.impressora.Ativar();
    // Left in the buffer to show below that a refused print discards it, so it cannot turn up in a
    // later receipt.
    t.impressora.AdicionarLinhaBuffer("linha");
    try {
      t.impressora.Imprimir("texto");
      ADD_FAILURE() << c.erro;
    } catch (const EPosPrinterException& e) {
      EXPECT_STREQ(e.what(), c.erro);
    }
    EXPECT_TRUE(t.impressora.Buffer().empty()) << c.erro;
    t.impressora.Desativar();
    EXPECT_EQ(t.peer.Received().find("texto"), std::string::npos) << c.erro;
  }
}

TEST(PosPrinterStatus, TheLogShowsThePortAndEverySend) {
  TImpressora t;
  t.impressora.ControlePorta = true;
  t.impressora.Imprimir("a");
  t.impressora.Imprimir("<n>b");
  auto linha = [&](const std::string& inicio) {
    return std::find_if(t.log.begin(), t.log.end(), [&](const std::string& l) { return l.starts_with(inicio); });
  };
  const auto ativar = std::find_if(t.log.begin(), t.log.end(),
                                   [](const std::string& l) { return l.find("ATIVAR - ") != std::string::npos; });
  ASSERT_NE(ativar, t.log.end());
  EXPECT_NE(ativar->find("  - Modelo.: EscPosEpson\r\n"), std::string::npos);
  EXPECT_NE(ativar->find("  - Porta..: " + t.peer.PortString() + "\r\n"), std::string::npos);
  EXPECT_NE(ativar->find("  - Tipo...: TCP"), std::string::npos);
  EXPECT_NE(linha("Ativando a porta: " + t.peer.PortString()), t.log.end());
  EXPECT_NE(linha("Desativando a porta: " + t.peer.PortString()), t.log.end());
  // The second send on TCP begins with the initialisation again; the n tag becomes ESC ! with
  // 0x08, and the log writes control bytes by name, 0x02 as [STX].
  EXPECT_NE(linha("EnviarStringDevice([ESC]2[ESC]t[STX][ESC]![BS]b)"), t.log.end());
}

TEST_P(PosPrinterLink, InformationAndCapabilities) {
  TImpressora t(GetParam());
  // Text replies carry a leading underscore and a closing NUL, and both are stripped: _EPSON is
  // listed as EPSON.
  t.peer.Answer(B({0x1D, 0x49, 0x42}), std::string("_EPSON") + '\0');
  t.peer.Answer(B({0x1D, 0x49, 0x41}), std::string("_1.0") + '\0');
  t.peer.Answer(B({0x1D, 0x49, 0x43}), std::string("_TM-T20") + '\0');
  t.peer.Answer(B({0x1D, 0x49, 0x44}), std::string("_X123") + '\0');
  // 0x02 reports a cutter and nothing else, hence Guilhotina=1 and zeros for the other three
  // entries.
  t.peer.Answer(B({0x1D, 0x49, 0x32}), B({0x02}));
  t.impressora.Ativar();
  EXPECT_EQ(t.impressora.LerInfoImpressora(),
            "Fabricante=EPSON\r\nFirmware=1.0\r\nModelo=TM-T20\r\nSerial=X123\r\nGuilhotina=1\r\nCheque=0\r\n"
            "Autenticacao=0\r\n MICR=0\r\n");
  t.impressora.LerCapacidades();
  EXPECT_EQ(t.impressora.TemGuilhotina, 1);
  EXPECT_EQ(t.impressora.TemCheque, 0);
}

TEST(PosPrinterStatus, PortControlInitialisesEverySendOnTcp) {
  TImpressora t;
  t.impressora.ControlePorta = true;
  t.impressora.Imprimir("a");
  t.impressora.Imprimir("b");
  EXPECT_FALSE(t.impressora.Device().Ativo());
  // Five bytes go ahead of each print, so the loop waits for 2 * 5 + 2 = 12 bytes; after 500
  // rounds it gives up and the comparison fails.
  const std::string inicia = B({0x1B, 0x32, 0x1B, 0x74, 0x02});
  // Each send has its own connection; the peer may still be reading the last one.
  for (int i = 0; i < 500 && t.peer.Received().size() < 2 * inicia.size() + 2; ++i) Sleep(10);
  // Two connections: the peer may record them in either order.
  const std::string recebido = t.peer.Received();
  EXPECT_TRUE(recebido == inicia + "a" + inicia + "b" || recebido == inicia + "b" + inicia + "a") << recebido;
}

TEST(PosPrinterStatus, PortControlInitialisesASerialPortOnce) {
  TImpressora t(TLigacao::Pty);
  t.impressora.ControlePorta = true;
  // On a serial port the second print sends no initialisation, which makes seven bytes in all. The
  // first wait is for six of them, the initialisation and the a.
  const std::string esperado = B({0x1B, 0x32, 0x1B, 0x74, 0x02}) + "ab";
  t.impressora.Imprimir("a");
  // Opening the port again empties the terminal's queue: the peer must have taken the first print by then.
  for (int i = 0; i < 500 && t.peer.Received().size() < esperado.size() - 1; ++i) Sleep(10);
  t.impressora.Imprimir("b");
  EXPECT_FALSE(t.impressora.Device().Ativo());
  for (int i = 0; i < 500 && t.peer.Received().size() < esperado.size(); ++i) Sleep(10);
  EXPECT_EQ(t.peer.Received(), esperado);
}

TEST_P(PosPrinterLink, ChequeReading) {
  // The first reply holds 0x01 after the underscore, then 12 34=5678 and a NUL, and yields the
  // part from the equals sign on. The second has 0x20 in that place and the third has no leading
  // underscore; both yield an empty text.
  struct TCaso {
    std::string resposta, esperado;
  } casos[] = {
      {B({0x5F, 0x01, 0x31, 0x32, 0x20, 0x33, 0x34, 0x3D, 0x35, 0x36, 0x37, 0x38, 0x00}), "=5678"},
      {B({0x5F, 0x20, 0x31, 0x32, 0x00}), ""},
      {"X123" + std::string(1, '\0'), ""},
  };
  for (const TCaso& c : casos) {
    TImpressora t(GetParam());
    t.peer.Answer(B({0x1C, 0x62}), c.resposta);
    t.impressora.Ativar();
    EXPECT_EQ(t.impressora.PosPrinter().LeituraCheque(), c.esperado);
  }
}

}  // namespace
