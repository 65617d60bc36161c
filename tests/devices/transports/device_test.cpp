/*
 * Checks TDAZoDevice above its transports: how a port string selects the kind of device, which
 * settings are kept, refused or copied, and what reaches the log. Setting the port deduces the
 * kind, and the kind selects the transport that later calls go to, so many tests set the port
 * before anything else. Where traffic matters, the DLL port hands sends and reads to lambdas that
 * record them, and the NULL port opens without any hardware. A fake spooler supplies the printer
 * names that bare port strings are compared with.
 */
#include "devices/transports/device.h"

#include <gtest/gtest.h>

#include "devices/transports/transports_fixture.h"
#include "devices/transports/device_lpt.h"
#include "devices/transports/device_serial.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

using devtest::LogLines;
using devtest::TFakeSpooler;

namespace {

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spooler_ = std::make_shared<TFakeSpooler>();
    spooler_->printers = {"Caixa", "\\\\server\\Balcao"};
    SetSpooler(spooler_);
  }
  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  // Shared with the program through SetSpooler, so a test can still change the printer list after
  // SetUp.
  std::shared_ptr<TFakeSpooler> spooler_;
  testsupport::TempDir dir_;
};

struct PortCase {
  const char* given;
  const char* stored;
  TDAZoDeviceType kind;
};

TEST_F(DeviceTest, PortStringsGiveTheirKindAndStoredForm) {
  using enum TDAZoDeviceType;
  // COM and LPT names are stored in upper case and outer spaces are dropped; other ports keep
  // their spelling. A bare name is a printer only if it equals a whole printer name, ignoring
  // case: "caixa" fits Caixa, but "BALCAO" does not fit the shared \\server\Balcao and gets no
  // kind.
  const PortCase cases[] = {
      {"com3", "COM3", dtSerial},
      {"lpt1", "LPT1", dtParallel},
      {" TCP:10.1.1.9:6001 ", "TCP:10.1.1.9:6001", dtTCP},
      {"tcp:printer.local", "tcp:printer.local", dtTCP},
      {"*", "*", dtRawPrinter},
      {"NULL", "NULL", dtNenhum},
      {"FILE:saida", "FILE:saida", dtFile},
      {"cupom.txt", "cupom.txt", dtFile},
      {"RAW:Caixa", "RAW:Caixa", dtRawPrinter},
      {"BTH:MPT", "BTH:MPT", dtBlueTooth},
      {"USB", "USB", dtUSB},
      {"USB:Epson", "USB:Epson", dtUSB},
      {"DLL", "DLL", dtHook},
      {"\\\\.\\COM12", "\\\\.\\COM12", dtSerial},
      {"\\\\?\\usb#vid_04b8&pid_0e03", "\\\\?\\usb#vid_04b8&pid_0e03", dtUSB},
      {"c:\\temp\\cupom.prn", "c:\\temp\\cupom.prn", dtFile},
      {"caixa", "caixa", dtRawPrinter},
      {"BALCAO", "BALCAO", dtNenhum},
      {"/dev/ttyUSB0", "/dev/ttyUSB0", dtSerial},
      {"/dev/usb/lp0", "/dev/usb/lp0", dtParallel},
      {"/dev/lp0", "/dev/lp0", dtParallel},
      {"/srv/pdv/cupom.prn", "/srv/pdv/cupom.prn", dtFile},
      {"xyz", "xyz", dtNenhum},
  };
  for (const PortCase& c : cases) {
    // A new device for each row, so a kind left from the row before cannot make a check pass.
    TDAZoDevice device;
    device.SetPorta(c.given);
    EXPECT_EQ(device.Porta(), c.stored) << c.given;
    EXPECT_EQ(device.DeviceType(), c.kind) << c.given;
  }
}

TEST_F(DeviceTest, DefaultPrinterPortNeedsNoInstalledPrinter) {
  // The kind comes from the star alone. A missing printer shows only when the port is opened, not
  // when it is set.
  spooler_->printers.clear();
  TDAZoDevice device;
  device.SetPorta("*");
  EXPECT_EQ(device.DeviceType(), TDAZoDeviceType::dtRawPrinter);
}

TEST_F(DeviceTest, EmptyOrUnknownPortsRefuseToOpenAndNullOpens) {
  for (const char* porta : {"", "xyz"}) {
    TDAZoDevice device;
    device.SetPorta(porta);
    try {
      device.Ativar();
      // Reached only if Ativar returns without raising. The failure is not fatal, so the other
      // port is still tried.
      ADD_FAILURE() << porta;
    } catch (const EDAZoDeviceException& e) {
      EXPECT_STREQ(e.what(), "Porta não definida");
    }
    EXPECT_FALSE(device.Ativo());
  }
  TDAZoDevice device;
  device.SetPorta("NULL");
  device.Ativar();
  EXPECT_TRUE(device.Ativo());
  device.EnviaString("discarded");
  EXPECT_EQ(device.LeString(10, 3), "");
  EXPECT_EQ(device.LeByte(10), 0);
  EXPECT_TRUE(device.EmLinha());
  device.Desativar();
  EXPECT_FALSE(device.Ativo());
}

TEST_F(DeviceTest, DeducedKindIsLoggedAfterItsLine) {
  TDAZoDevice device;
  // The log has to be set before the port, because the lines looked for are written during
  // SetPorta.
  device.SetArqLOG((dir_ / "device.log").string());
  device.SetPorta("com3");
  std::vector<std::string> lines = LogLines(dir_ / "device.log");
  // SetPorta logs the port as given, com3, while the deduction logs the stored form, COM3. The
  // search therefore starts from the upper-case line and checks its neighbours.
  auto deduz = std::find(lines.begin(), lines.end(), "DeduzirTipoPorta(COM3)");
  ASSERT_NE(deduz, lines.end());
  ASSERT_NE(deduz + 1, lines.end());
  EXPECT_EQ(*(deduz + 1), "  dtSerial");
  EXPECT_EQ(*(deduz - 1), "SetPorta(com3)");
  EXPECT_EQ(*(deduz + 2), "SetDeviceType(dtSerial)");
}

TEST_F(DeviceTest, PortSetterKeepsTheCurrentValueAndRefusesWhileOpen) {
  TDAZoDevice device;
  device.SetPorta("NULL");
  device.SetArqLOG((dir_ / "device.log").string());
  device.SetPorta("NULL");
  // The log was set after the first SetPorta, so a missing file proves that setting the same port
  // again returns before it logs anything.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "device.log"));
  device.Ativar();
  try {
    device.SetPorta("COM1");
    ADD_FAILURE();
  } catch (const EDAZoDeviceException& e) {
    EXPECT_STREQ(e.what(), "Não é possível mudar a Porta com o Dispositivo Ativo");
  }
  EXPECT_EQ(device.Porta(), "NULL");
  EXPECT_TRUE(device.Ativo());
  // The error is logged with the class name before it is raised.
  std::vector<std::string> lines = LogLines(dir_ / "device.log");
  EXPECT_EQ(lines.back(), "TDAZoDevice: Não é possível mudar a Porta com o Dispositivo Ativo");
}

TEST_F(DeviceTest, KindMustFitThePort) {
  TDAZoDevice device;
  device.SetPorta("LPT1");
  try {
    // A refused kind leaves the deduced one in place. LPT1 takes neither serial nor TCP, whereas
    // COM1 further down accepts parallel, file and no kind at all.
    device.SetDeviceType(TDAZoDeviceType::dtSerial);
    ADD_FAILURE();
  } catch (const EDAZoDeviceException& e) {
    EXPECT_STREQ(e.what(), "Tipo de dispositivo informado não condiz com o valor da Porta");
  }
  EXPECT_EQ(device.DeviceType(), TDAZoDeviceType::dtParallel);
  EXPECT_THROW(device.SetDeviceType(TDAZoDeviceType::dtTCP), EDAZoDeviceException);

  device.SetPorta("COM1");
  device.SetDeviceType(TDAZoDeviceType::dtParallel);
  EXPECT_EQ(device.DeviceType(), TDAZoDeviceType::dtParallel);
  device.SetDeviceType(TDAZoDeviceType::dtFile);
  EXPECT_EQ(device.DeviceType(), TDAZoDeviceType::dtFile);
  device.SetDeviceType(TDAZoDeviceType::dtNenhum);
  EXPECT_EQ(device.DeviceType(), TDAZoDeviceType::dtNenhum);
}

TEST_F(DeviceTest, TimeOutsInSecondsAndMilliseconds) {
  TDAZoDevice device;
  EXPECT_EQ(device.TimeOutMilissegundos(), 3000);
  EXPECT_EQ(device.TimeOut(), 3);
  // Zero seconds is raised to one second, stored as 1000 ms.
  device.SetTimeOut(0);
  EXPECT_EQ(device.TimeOutMilissegundos(), 1000);
  // Whole seconds are cut, not rounded, and never drop below 1: 1999 ms gives 1, and 1 or 999 ms
  // would give 0 but also reads as 1. The first full step is 2000 ms.
  for (int ms : {1, 999, 1999}) {
    device.SetTimeOutMilissegundos(ms);
    EXPECT_EQ(device.TimeOut(), 1) << ms;
  }
  device.SetTimeOutMilissegundos(2000);
  EXPECT_EQ(device.TimeOut(), 2);
}

TEST_F(DeviceTest, ReadWithoutTimeOutUsesTheDeviceTimeOut) {
  TDAZoDevice device;
  int asked = -1;
  // The routine notes the time-out it is handed and answers one byte, which satisfies a read of
  // one byte at once. A time-out of 0 arrives here as the device's own value, 3000 and later 1500.
  device.SetHookLeString([&](int, int timeOut, AnsiString& retorno) {
    asked = timeOut;
    retorno = "x";
  });
  device.SetPorta("DLL");
  device.Ativar();
  device.LeString(0, 1);
  EXPECT_EQ(asked, 3000);
  device.SetTimeOutMilissegundos(1500);
  device.LeByte(0);
  EXPECT_EQ(asked, 1500);
}

TEST_F(DeviceTest, BandwidthOfTheNullTransportIsNotKept) {
  TDAZoDevice device;
  // No port is set yet, so the null transport gets this value and drops it. Code that sets a
  // bandwidth has to choose the port first.
  device.SetMaxBandwidth(1200);
  EXPECT_EQ(device.MaxBandwidth(), 0);
  device.SetPorta("COM1");
  device.SetMaxBandwidth(1200);
  EXPECT_EQ(device.MaxBandwidth(), 1200);
}

TEST_F(DeviceTest, DocumentNameIsTrimmedAndDefaultsToTheClassName) {
  TDAZoDevice device;
  EXPECT_EQ(device.NomeDocumento(), "TDAZoDevice");
  device.SetNomeDocumento("  Cupom 12 ");
  EXPECT_EQ(device.NomeDocumento(), "Cupom 12");
}

TEST_F(DeviceTest, AssignCopiesSettingsButNotPortTimeOutDocumentOrLog) {
  TDAZoDevice source;
  // The port comes before the parameters; without a real transport MAXBANDWIDTH=800 would be lost
  // and the copy would have nothing to show.
  source.SetPorta("COM2");
  source.SetParamsString("BAUD=19200 DATA=7 PARITY=E STOP=2 HANDSHAKE=DTR/DSR MAXBANDWIDTH=800 "
                         "SENDBYTESCOUNT=16 SENDBYTESINTERVAL=20");
  source.SetProcessMessages(false);
  source.SetTimeOutMilissegundos(7000);
  source.SetNomeDocumento("Outro");
  source.SetArqLOG((dir_ / "source.log").string());
  int hooks = 0;
  source.SetHookAtivar([&](const std::string&, const std::string&) { ++hooks; });
  source.SetHookDesativar([&](const std::string&) { ++hooks; });
  source.SetHookEnviaString([&](const AnsiString&) { ++hooks; });
  source.SetHookLeString([&](int, int, AnsiString&) { ++hooks; });
  int status = 0;
  source.SetOnStatus([&](const std::string&, const std::string&) { ++status; });

  TDAZoDevice copy;
  copy.SetPorta("COM5");
  copy.Assign(source);
  EXPECT_EQ(copy.DeviceToString(false), source.DeviceToString(false));
  EXPECT_EQ(copy.MaxBandwidth(), 800);
  EXPECT_FALSE(copy.ProcessMessages());
  EXPECT_EQ(copy.Porta(), "COM5");
  EXPECT_EQ(copy.TimeOutMilissegundos(), 3000);
  EXPECT_EQ(copy.NomeDocumento(), "TDAZoDevice");
  EXPECT_EQ(copy.ArqLOG(), "");
  AnsiString r;
  // The copied routines are called directly through their getters, with no port opened. Each adds
  // one to the counter captured from the source, so 4 means that all four were copied.
  copy.HookAtivar()("", "");
  copy.HookDesativar()("");
  copy.HookEnviaString()("");
  copy.HookLeString()(1, 1, r);
  EXPECT_EQ(hooks, 4);
  copy.OnStatus()("", "");
  EXPECT_EQ(status, 1);
}

TEST_F(DeviceTest, ParameterStringReadsAndWrites) {
  struct Case {
    const char* written;
    const char* read;
  };
  // Only values that differ from the defaults are written back, so BAUD=9600 vanishes. Spaces
  // around the equals sign and lower case are accepted, RTS/CTS adds HARDFLOW and XON/XOFF adds
  // SOFTFLOW. Unknown keys and values are skipped without an error, which leaves the last row
  // empty.
  const Case cases[] = {
      {"baud = 19200 parity=e", "BAUD=19200 PARITY=E"},
      {"BAUD=9600 HANDSHAKE=RTS/CTS", "HANDSHAKE=RTS/CTS HARDFLOW"},
      {"", ""},
      {"BAUD=38400 HANDSHAKE=DTR/DSR", "BAUD=38400 HANDSHAKE=DTR/DSR"},
      {"DATA=7 STOP=1,5 PARITY=S", "DATA=7 PARITY=S STOP=1,5"},
      {"PARITY=MARK STOP=2 HANDSHAKE=XON/XOFF", "PARITY=M STOP=2 HANDSHAKE=XON/XOFF SOFTFLOW"},
      {"SENDBYTESCOUNT=10 SENDBYTESINTERVAL=50", "SENDBYTESCOUNT=10 SENDBYTESINTERVAL=50"},
      {"COLOR=3 PARITY=X STOP=3 HANDSHAKE=HW", ""},
  };
  for (const Case& c : cases) {
    TDAZoDevice device;
    device.SetParamsString(c.written);
    EXPECT_EQ(device.ParamsString(), c.read) << c.written;
  }
  TDAZoDevice device;
  device.SetParamsString("baud = 19200 parity=e");
  EXPECT_EQ(device.Baud(), 19200);
  EXPECT_EQ(device.Parity(), TDAZoSerialParity::pEven);
  EXPECT_EQ(device.Data(), 8);
  EXPECT_EQ(device.Stop(), TDAZoSerialStop::s1);
}

TEST_F(DeviceTest, FullParameterStringWritesEveryPart) {
  TDAZoDevice device;
  // Unlike ParamsString, this form writes the defaults too, and a handshake of none appears as an
  // empty value.
  EXPECT_EQ(device.DeviceToString(false),
            "BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE= MAXBANDWIDTH=0 SENDBYTESCOUNT=0 SENDBYTESINTERVAL=0");
}

TEST_F(DeviceTest, NonNumbersAndRefusedValuesKeepTheCurrentOnes) {
  TDAZoDevice device;
  // Twelve is not the default of 0, so the check below shows that a bad number falls back to the
  // current value and not to the default.
  device.SetSendBytesCount(12);
  device.SetParamsString("BAUD=fast DATA=x SENDBYTESCOUNT=many");
  EXPECT_EQ(device.Baud(), 9600);
  EXPECT_EQ(device.Data(), 8);
  EXPECT_EQ(device.SendBytesCount(), 12);
  // A number the serial setter refuses raises its message and keeps the rate.
  EXPECT_THROW(device.SetParamsString("BAUD=10"), EDAZoDeviceException);
  EXPECT_EQ(device.Baud(), 9600);
}

TEST_F(DeviceTest, LinePrinterPositioning) {
  TDAZoDevice device;
  std::vector<AnsiString> sent;
  device.SetHookEnviaString([&](const AnsiString& s) { sent.push_back(s); });
  device.SetPorta("DLL");
  device.Ativar();
  // Moving from row 0, column 0 takes two line feeds and five spaces. X is the row, 2; Y is the
  // column after the text, 5 + 2 = 7.
  device.ImprimePos(2, 5, "AB");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "\n\n     AB");
  EXPECT_EQ(device.PosImp().X, 2);
  EXPECT_EQ(device.PosImp().Y, 7);

  // Row 1 lies above row 2, and paper cannot go back: a form feed goes out as a send of its own,
  // then one line feed from the top and a carriage return to column 0. After "C" the column is 1.
  device.ImprimePos(1, 0, "C");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1], "\x0C");
  EXPECT_EQ(sent[2], "\n\rC");
  EXPECT_EQ(device.PosImp().X, 1);
  EXPECT_EQ(device.PosImp().Y, 1);

  // Empty text and a negative row or column send nothing, so the count stays at three.
  device.ImprimePos(1, 0, "");
  device.ImprimePos(-1, 0, "D");
  device.ImprimePos(1, -1, "D");
  EXPECT_EQ(sent.size(), 3u);
}

TEST_F(DeviceTest, TransportsBelongToADevice) {
  TDAZoDevice device;
  TDAZoComponent other;
  // A null owner and a component of another class are both refused in the constructor, before a
  // transport exists.
  for (TDAZoComponent* owner : {static_cast<TDAZoComponent*>(nullptr), &other}) {
    try {
      TDAZoDeviceSerial serial(owner);
      ADD_FAILURE();
    } catch (const EDAZoDeviceException& e) {
      EXPECT_STREQ(e.what(), "Dono de TDAZoDeviceClass deve ser TDAZoDevice");
    }
  }
  try {
    // The thread accepts only the parallel transport; being handed the serial one raises in its
    // constructor, so nothing is sent.
    TDAZoThreadEnviaLPT thread(&device.DeviceSerial(), "x");
    ADD_FAILURE();
  } catch (const EDAZoDeviceException& e) {
    EXPECT_STREQ(e.what(), "Uso Inválido da TDAZoThreadEnviaLPT");
  }
}

TEST_F(DeviceTest, LogInAnUnwritableFolderLosesLinesSilently) {
  TDAZoDevice device;
  // The folder does not exist and logging does not create it. The lost lines raise nothing, so
  // opening and sending go on as usual.
  device.SetArqLOG((dir_ / "missing" / "device.log").string());
  device.SetPorta("NULL");
  device.Ativar();
  device.EnviaString("x");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

}  // namespace
