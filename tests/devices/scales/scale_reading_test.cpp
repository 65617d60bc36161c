/*
 * Drives whole readings, from request to weight, with the far end of the line played by the test.
 * The serial tests use a pseudo-terminal under the name of COM1 and a fake clock, whose sleep hook
 * is where the scale answers, so waits of seconds cost no real time. The last tests send the same
 * component through a TCP peer on loopback. A hand-driven timer replaces the program's own, so
 * monitoring happens only when a test calls Tick.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "devices/transports/transports_fixture.h"
#include "devices/scales/scale.h"
#include "devices/transports/serial_port.h"
#include "fakes/pty_peer.h"
#include "fakes/scale_tcp_peer.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

using devtest::TFakeClock;
using fakes::TPtyPeer;
using M = TDAZoBALModelo;

namespace {

class TManualTimer : public ITimerBAL {
 public:
  void SetOnTimer(std::function<void()> handler) override { fHandler = std::move(handler); }
  bool Enabled() const override { return fEnabled; }
  void SetEnabled(bool value) override { fEnabled = value; }
  int Interval() const override { return fInterval; }
  void SetInterval(int value) override { fInterval = value; }
  // One tick, as the program's timer would give it while enabled.
  void Tick() {
    // A disabled timer must do nothing, as a real one would; otherwise a tick could start a
    // reading that the component had suspended.
    if (fEnabled && fHandler) fHandler();
  }

 private:
  std::function<void()> fHandler;
  bool fEnabled = false;
  int fInterval = 100;
};

const std::string kStx = "\x02", kEtx = "\x03", kCr = "\r";

// The scale on COM1, a pseudo-terminal whose far end the test plays.
class ScaleReading : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPastaDispositivos(dir_.Path().string());
    // COM1 is looked up as ttyS0 in the device folder, so this link leads the program to the
    // pseudo-terminal. Other ports, such as COM7, have no node here and fail to open.
    std::filesystem::create_symlink(peer_.SlavePath(), dir_ / "ttyS0");
    auto timer = std::make_unique<TManualTimer>();
    // The plain pointer is taken before the move gives the timer to the component. It is good only
    // as long as bal_ lives.
    timer_ = timer.get();
    bal_ = std::make_unique<TDAZoBAL>(std::move(timer));
  }
  void TearDown() override {
    bal_.reset();
  }
  // Each pause of 200 ms (after a request) collects the request of `pedido` bytes and lets the scale answer
  // with the next frame.
  void AnswerAfterRequests(std::vector<std::string> frames, int pausa = 200, size_t pedido = 1) {
    // The hook owns a copy of the frames, and it is mutable because i must advance from one call
    // to the next.
    clock_.onSleep = [this, frames, pausa, pedido, i = size_t{0}](int ms) mutable {
      // Sleeps of another length are not the wait after a request and must not use up a frame.
      if (ms != pausa) return;
      if (pedido > 0) requests_ += peer_.Read(pedido);
      // After the last frame it is repeated: with one frame the index stays at 0 for every pass.
      // The list must not be empty, since size() - 1 would wrap around.
      const std::string& frame = frames[std::min(i, frames.size() - 1)];
      // The terminal hands written bytes to the reading side later; a loaded machine must not split the answer.
      const int antes = peer_.PendingAtSlave();
      // The count before the write is needed because older bytes may still be waiting; the wait
      // below then ends only when the whole new frame has joined them.
      peer_.Write(frame);
      WaitForBytesAtProgram(antes + static_cast<int>(frame.size()));
      ++i;
    };
  }
  void WaitForBytesAtProgram(int n) {
    // Gives up after 500 rounds without failing, leaving that to the caller's checks. Whatever the
    // program has sent meanwhile is read and dropped, so requests must be collected first.
    for (int i = 0; i < 500 && peer_.PendingAtSlave() < n; ++i) peer_.ReadSome(5);
  }
  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  testsupport::TempDir dir_;
  TPtyPeer peer_;
  TFakeClock clock_;
  TManualTimer* timer_ = nullptr;
  std::unique_ptr<TDAZoBAL> bal_;
  std::string requests_;
};

TEST_F(ScaleReading, UnstableScaleIsAskedUntilTheTimeRunsOut) {
  bal_->SetModelo(M::balFilizola);
  AnswerAfterRequests({kStx + "I" + kEtx});
  EXPECT_DOUBLE_EQ(bal_->LePeso(2000), -1);
  // Ten passes of 200 ms of clock time, each one request.
  EXPECT_EQ(requests_, std::string(10, '\x05'));
  // The reading opened the port by itself, so it closes it again.
  EXPECT_FALSE(bal_->Ativo());
}

TEST_F(ScaleReading, FirstWeightEndsTheWaitAtOnce) {
  bal_->SetModelo(M::balFilizola);
  AnswerAfterRequests({kStx + "001250" + kEtx});
  double evento = 0;
  bal_->OnLePeso = [&](double peso, const AnsiString&) { evento = peso; };
  EXPECT_DOUBLE_EQ(bal_->LePeso(2000), 1.25);
  // One request although ten passes would have fitted: a valid weight ends the loop.
  EXPECT_EQ(requests_, "\x05");
  EXPECT_DOUBLE_EQ(evento, 1.25);
}

TEST_F(ScaleReading, RequestsAsEachModelSendsThem) {
  // Marte's request is written as two literals because D05 would otherwise be read as more hex
  // digits of \x05.
  struct Caso {
    M modelo;
    std::string pedido;
  } casos[] = {{M::balMagna, "P"}, {M::balMagellan, "W"}, {M::balToledo2090, "\x05"}, {M::balMarte, "\x05" "D05"}};
  for (const Caso& c : casos) {
    requests_.clear();
    bal_->SetModelo(c.modelo);
    // The number of bytes collected at each pause has to match the length of this model's request.
    AnswerAfterRequests({"garbage"}, 200, c.pedido.size());
    bal_->LePeso(1000);
    // Garbage may lead to further passes that repeat the request, so only the first one is
    // compared.
    EXPECT_EQ(requests_.substr(0, c.pedido.size()), c.pedido) << static_cast<int>(c.modelo);
  }
}

TEST_F(ScaleReading, SilentModelsStillPauseEachPass) {
  bal_->SetModelo(M::balPrecision);
  // A request length of zero makes the hook only answer, as this model is sent nothing.
  AnswerAfterRequests({"A001250\r"}, 200, 0);
  EXPECT_DOUBLE_EQ(bal_->LePeso(1000), -1);
  EXPECT_EQ(peer_.ReadSome(50), "");
  // 1000 ms at 200 ms a pass makes five pauses.
  EXPECT_EQ(clock_.Sleeps(), std::vector<int>(5, 200));
}

TEST_F(ScaleReading, StaleBytesAreDroppedBeforeTheRequestExceptByToledo2090) {
  struct Caso {
    M modelo;
    std::string antigo, resposta;
    double esperado;
  } casos[] = {
      // The unstable frame left from before is emptied away; the answer to the request is read.
      {M::balFilizola, kStx + "I" + kEtx, kStx + "001250" + kEtx, 1.25},
      // Toledo 2090 reads its weight from the second line, so the line waiting before the request must stay.
      {M::balToledo2090, "header\r", kStx + "0x" + "0" + "0001250" + "abcde", 1.25},
  };
  for (const Caso& c : casos) {
    requests_.clear();
    bal_->SetModelo(c.modelo);
    // The port is opened ahead of the reading so that the old bytes are already waiting when the
    // request goes out.
    bal_->Ativar();
    peer_.Write(c.antigo);
    WaitForBytesAtProgram(static_cast<int>(c.antigo.size()));
    AnswerAfterRequests({c.resposta});
    EXPECT_DOUBLE_EQ(bal_->LePeso(2000), c.esperado) << static_cast<int>(c.modelo);
    EXPECT_EQ(requests_, "\x05");
    // The next row changes the model, which is refused while the port is open.
    bal_->Desativar();
  }
}

TEST_F(ScaleReading, ModelsThatNeverAsk) {
  // Lider sends by itself and is read without a pause.
  bal_->SetModelo(M::balLider);
  bal_->Ativar();
  peer_.Write("\x01" "001.250E" + kStx);
  // One start byte, the eight characters 001.250E and the closing byte make 10.
  WaitForBytesAtProgram(10);
  EXPECT_DOUBLE_EQ(bal_->LePeso(2000), 1.25);
  EXPECT_TRUE(clock_.Sleeps().empty());
  bal_->Desativar();
  // Lenke's request is silent, yet each pass pauses 200 ms.
  bal_->SetModelo(M::balLenkeLK2500);
  AnswerAfterRequests({kStx + "01.250 GS" + kCr}, 200, 0);
  EXPECT_DOUBLE_EQ(bal_->LePeso(2000), 1.25);
  EXPECT_EQ(clock_.Sleeps(), std::vector<int>{200});
  EXPECT_EQ(peer_.ReadSome(50), "");
}

TEST_F(ScaleReading, UranoPopReadsOnceAfter600Ms) {
  bal_->SetModelo(M::balUranoPOP);
  // The hook must wait for the 600 ms pause; with its usual 200 it would stay silent.
  AnswerAfterRequests({"PESO L: 1,250 kg"}, 600);
  EXPECT_DOUBLE_EQ(bal_->LePeso(2000), 1.25);
  EXPECT_EQ(clock_.Sleeps(), std::vector<int>{600});
  EXPECT_EQ(requests_, "\x05");
}

TEST_F(ScaleReading, LucasTecNeedsTheLastThreeOfFourEqual) {
  // One frame holds the weight twice, with a zero between the two.
  auto frame = [](const char* peso) {
    return kStx + " " + peso + " kg L 0.000 kg T " + peso + " kg B \r";
  };
  bal_->SetModelo(M::balLucasTec);
  // The first frame may differ: 1.100 is ignored because the three after it agree on 1.250.
  AnswerAfterRequests({frame("1.100") + frame("1.250") + frame("1.250") + frame("1.250")});
  EXPECT_DOUBLE_EQ(bal_->LePeso(2000), 1.25);
  requests_.clear();
  // Here 1.260 is among the last three, so the weight counts as unstable and the scale is asked
  // until the 2000 ms are used up.
  AnswerAfterRequests({frame("1.250") + frame("1.250") + frame("1.260") + frame("1.250")});
  EXPECT_DOUBLE_EQ(bal_->LePeso(2000), -1);
  EXPECT_EQ(requests_, std::string(10, '\x05'));
}

TEST_F(ScaleReading, LibratekReadsWithoutAsking) {
  bal_->SetModelo(M::balLibratek);
  bal_->SetPosIni(7);
  bal_->SetPosFim(9);
  bal_->SetArqLOG((dir_ / "bal.log").string());
  bal_->Ativar();
  peer_.Write("ST,GS,001.250");
  // The frame has 13 characters and must be complete, because this model neither asks nor waits
  // for it to arrive.
  WaitForBytesAtProgram(13);
  EXPECT_DOUBLE_EQ(bal_->LePeso(2000), 1.25);
  EXPECT_EQ(peer_.ReadSome(50), "");
  const auto log = devtest::ReadFile(dir_ / "bal.log");
  EXPECT_NE(log.find("- "), std::string::npos);
  EXPECT_NE(log.find(" , Resposta: 001"), std::string::npos) << log;
}

TEST_F(ScaleReading, SilenceOrAClosedPortReadsMinusNine) {
  bal_->SetArqLOG((dir_ / "bal.log").string());
  // An empty frame writes nothing, so the request goes out and the line stays silent.
  AnswerAfterRequests({""});
  bal_->SetPosIni(1);
  bal_->SetPosFim(6);
  EXPECT_DOUBLE_EQ(bal_->LePeso(300), -9);
  const auto log = devtest::ReadFile(dir_ / "bal.log");
  EXPECT_NE(log.find(std::string(80, '-')), std::string::npos);
  EXPECT_NE(log.find("ATIVAR - "), std::string::npos);
  EXPECT_NE(log.find(" - Modelo: Generica - Porta: COM1"), std::string::npos);
  EXPECT_NE(log.find("         Device: "), std::string::npos);
  // Control bytes are spelled out in the log: the 05 that was sent appears as [ENQ].
  EXPECT_NE(log.find(" TX -> [ENQ]"), std::string::npos);
  EXPECT_NE(log.find("              UltimoPesoLido: -9 - Resposta: "), std::string::npos);
}

TEST_F(ScaleReading, ModelCannotChangeWhileActive) {
  bal_->SetModelo(M::balToledo);
  bal_->Ativar();
  try {
    bal_->SetModelo(M::balFilizola);
    FAIL();
  } catch (const EDAZoException& e) {
    EXPECT_STREQ(e.what(), "Não é possível mudar o Modelo com DAZoBAL Ativo");
  }
  // The refusal comes before anything is altered, so the old driver is still in place.
  EXPECT_EQ(bal_->ModeloStr(), "Toledo");
}

TEST_F(ScaleReading, MonitorPicksUpWhatTheScaleSendsWithoutAsking) {
  bal_->SetModelo(M::balFilizola);
  bal_->SetMonitorarBalanca(true);
  // Asking for monitoring on a closed port only records the wish; the timer starts with the
  // activation.
  EXPECT_FALSE(timer_->Enabled());
  bal_->Ativar();
  EXPECT_TRUE(timer_->Enabled());
  std::vector<double> pesos;
  bal_->OnLePeso = [&](double peso, const AnsiString&) { pesos.push_back(peso); };
  timer_->Tick();  // nothing waiting: no reading
  EXPECT_TRUE(pesos.empty());
  peer_.Write(kStx + "001250" + kEtx);
  // Six digits between two control bytes make 8.
  WaitForBytesAtProgram(8);
  timer_->Tick();
  EXPECT_EQ(pesos, std::vector<double>{1.25});
  EXPECT_TRUE(timer_->Enabled());
  EXPECT_EQ(peer_.ReadSome(50), "");
}

TEST_F(ScaleReading, ReadingOnDemandSuspendsAndRestoresMonitoring) {
  bal_->SetModelo(M::balFilizola);
  bal_->SetMonitorarBalanca(true);
  bal_->Ativar();
  bool monitorando = true;
  // The pause falls in the middle of the reading, the one moment at which the suspended timer can
  // be seen.
  clock_.onSleep = [&](int) {
    monitorando = timer_->Enabled();
    peer_.Write(kStx + "001250" + kEtx);
  };
  EXPECT_DOUBLE_EQ(bal_->LePeso(2000), 1.25);
  EXPECT_FALSE(monitorando);
  // The port was open before the reading, so it stays open after it, unlike when the reading opens
  // it.
  EXPECT_TRUE(bal_->Ativo());
  EXPECT_TRUE(bal_->MonitorarBalanca());
  EXPECT_TRUE(timer_->Enabled());
}

TEST_F(ScaleReading, FailedActivationRestoresTheState) {
  bal_->SetPorta("COM7");  // no such node
  bal_->SetMonitorarBalanca(true);
  EXPECT_THROW(bal_->LePeso(1000), std::exception);
  EXPECT_FALSE(bal_->Ativo());
  EXPECT_TRUE(bal_->MonitorarBalanca());
  // The wish to monitor survives the failure, but with no open port the timer has to stay off.
  EXPECT_FALSE(timer_->Enabled());
}

// Ethernet scales: the same component over a TCP port, the scale a peer on loopback.
TEST(ScaleOverTcp, EthernetProtocolsAnswerTheRequest) {
  // Toledo's Ethernet frame: kStx, "02", the weight at the sixth place after kStx, kEtx at the sixtieth.
  const std::string eth = kStx + "02" + "xxx" + "001250" + std::string(48, ' ') + kEtx + "tail";
  struct Caso {
    M modelo;
    std::string frame;
    double esperado;
    std::string resultado;  // the end of the result log line
    size_t pedidos;
  } casos[] = {
      {M::balToledo, eth, 1.25, " - Resposta: [STX]02xxx001250" + std::string(48, ' ') + " - Protocolo: Protocolo Eth", 1},
      {M::balToledo, kStx + "1,250kg\r", 1.25, " - Resposta: [STX]1,250kg[CR] - Protocolo: Protocolo C", 1},
      {M::balWeightechWT27R_ETH, "ST,kg,GS 01.250", 1.25, " - Resposta: ST,kg,GS 01.250", 1},
      {M::balWeightechWT27R_ETH, "ST,lb,GS 999999", -10, " - Resposta: ST,lb,GS 999999", 1},
      // Unstable: asked again each 200 ms pass until the 2 s are over.
      {M::balWeightechWT27R_ETH, "I", -1, " - Resposta: I", 10},
  };
  for (const Caso& c : casos) {
    testsupport::TempDir dir;
    // The peer sends its frame in answer to each 05 it receives.
    fakes::TScaleTcpPeer peer("\x05", {c.frame});
    TFakeClock clock;
    TDAZoBAL bal(std::make_unique<TManualTimer>());
    bal.SetModelo(c.modelo);
    bal.SetPorta(peer.PortString());
    bal.SetArqLOG((dir / "bal.log").string());
    EXPECT_DOUBLE_EQ(bal.LePeso(2000), c.esperado) << c.frame;
    EXPECT_EQ(peer.Received(), std::string(c.pedidos, '\x05')) << c.frame;
    EXPECT_FALSE(bal.Ativo());
    const std::string log = devtest::ReadFile(dir / "bal.log");
    // Passes that are repeated can each leave a result, so the last one is searched for, and the
    // line is cut at its end before the comparison.
    const size_t inicio = log.rfind("              UltimoPesoLido: ");
    ASSERT_NE(inicio, std::string::npos) << log;
    const std::string resultado = log.substr(inicio, log.find_first_of("\r\n", inicio) - inicio);
    EXPECT_TRUE(resultado.ends_with(c.resultado)) << resultado;
  }
}

TEST(ScaleOverTcp, MonitorPicksUpWhatTheScaleTransmits) {
  // With no request and no answers given, this peer speaks only when the test calls Send.
  fakes::TScaleTcpPeer peer("", {});
  auto timer = std::make_unique<TManualTimer>();
  TManualTimer* t = timer.get();
  TDAZoBAL bal(std::move(timer));
  bal.SetModelo(M::balWeightechWT27R_ETH);
  bal.SetPorta(peer.PortString());
  bal.SetMonitorarBalanca(true);
  bal.Ativar();
  std::vector<double> pesos;
  bal.OnLePeso = [&](double peso, const AnsiString&) { pesos.push_back(peso); };
  t->Tick();  // nothing waiting yet
  EXPECT_TRUE(pesos.empty());
  peer.Send("ST,kg,GS 02.500");
  // The frame has 15 characters. A tick before all of them have arrived could read a broken
  // weight, so the loop waits for them, for 500 rounds at most.
  for (int i = 0; i < 500 && bal.Device().BytesParaLer() < 15; ++i) Sleep(10);
  t->Tick();
  EXPECT_EQ(pesos, std::vector<double>{2.5});
  EXPECT_TRUE(t->Enabled());
  // Monitoring only listens: the peer was sent nothing.
  EXPECT_EQ(peer.Received(), "");
  bal.Desativar();
}

}  // namespace
