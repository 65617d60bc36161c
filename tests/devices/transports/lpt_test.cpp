#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "base/scripted_dialogs.h"
#include "devices/transports/transports_fixture.h"
#include "devices/transports/device.h"
#include "devices/transports/device_lpt.h"
#include "platform/rtl/file_error.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

using devtest::LogLines;
using devtest::ReadFile;

namespace {

class LptTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPastaDispositivos(dir_.Path().string()); }
  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  testsupport::TempDir dir_;
};

// A FIFO standing for the printer node, held open for reading; inotify counts the opens, writes and closes.
class TFifoPrinter {
 public:
  explicit TFifoPrinter(const std::filesystem::path& path) : path_(path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    watch_ = ::inotify_init1(IN_NONBLOCK);
    ::inotify_add_watch(watch_, path.c_str(), IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE);
  }
  ~TFifoPrinter() {
    ::close(reader_);
    ::close(watch_);
  }
  // "o", "w" and "c" for each open, write and close since the last call.
  std::string Events() {
    std::string events;
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    while ((n = ::read(watch_, buf, sizeof buf)) > 0) {
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if (e->mask & IN_OPEN) events += 'o';
        if (e->mask & IN_MODIFY) events += 'w';
        if (e->mask & IN_CLOSE_WRITE) events += 'c';
        p += sizeof(inotify_event) + e->len;
      }
    }
    return events;
  }
  std::string Read() {
    std::string data;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(reader_, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
    return data;
  }

 private:
  std::filesystem::path path_;
  int reader_ = -1;
  int watch_ = -1;
};

TEST_F(LptTest, FilePortStartsEmptyAndKeepsEverySendInOrder) {
  for (std::string prefix : {"FILE:", ""}) {
    std::filesystem::path file = dir_ / (prefix.empty() ? "cupom.txt" : "saida.prn");
    { std::ofstream(file) << "previous receipt"; }
    TDAZoDevice device;
    device.SetArqLOG((dir_ / "lpt.log").string());
    device.SetPorta(prefix + file.string());
    ASSERT_EQ(device.DeviceType(), TDAZoDeviceType::dtFile);
    device.Ativar();
    // The test send leaves the file there, empty.
    EXPECT_EQ(ReadFile(file), "");
    EXPECT_TRUE(std::filesystem::exists(file));
    device.EnviaString("LINHA 1\n");
    device.EnviaString("LINHA 2\n");
    EXPECT_EQ(ReadFile(file), "LINHA 1\nLINHA 2\n");
    std::vector<std::string> lines = LogLines(dir_ / "lpt.log");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  DeleteFile(" + file.string() + ")"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  NomeArq: " + file.string()), lines.end());
  }
}

TEST_F(LptTest, EverySendOpensWritesAndClosesTheNode) {
  TFifoPrinter printer(dir_ / "lp0");
  TDAZoDevice device;
  device.SetPorta("LPT1");
  device.Ativar();
  EXPECT_EQ(printer.Events(), "oc");
  device.EnviaString("\x1B@ABC");
  EXPECT_EQ(printer.Events(), "owc");
  device.EnviaString("DEF");
  EXPECT_EQ(printer.Events(), "owc");
  EXPECT_EQ(printer.Read(), "\x1B@ABCDEF");
  // Pieces go within the same open (inotify folds the writes of one open into one event).
  device.SetArqLOG((dir_ / "lpt.log").string());
  device.SetSendBytesCount(2);
  device.EnviaString("GHIJ");
  EXPECT_EQ(printer.Events(), "owc");
  EXPECT_EQ(printer.Read(), "GHIJ");
  std::vector<std::string> lines = LogLines(dir_ / "lpt.log");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  BytesToSend:2"), 2);
}

TEST_F(LptTest, UnopenableFileRaisesTheSystemsDescription) {
  std::filesystem::path missing = dir_ / "missing" / "cupom.prn";
  TDAZoDevice device;
  device.SetPorta("FILE:" + missing.string());
  try {
    device.Ativar();
    ADD_FAILURE();
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find(std::strerror(ENOENT)), std::string::npos) << e.what();
  }
  EXPECT_FALSE(device.Ativo());

  // A folder where no file can be made, whoever runs the test.
  std::string refused = "/proc/velmora-cupom.prn";
  int fd = ::open(refused.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_LT(fd, 0);
  std::string expected = std::strerror(errno);
  TDAZoDevice other;
  other.SetPorta("FILE:" + refused);
  try {
    other.Ativar();
    ADD_FAILURE();
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
  }
}

TEST_F(LptTest, MissingParallelNodeIsNotCreated) {
  TDAZoDevice device;
  device.SetPorta("LPT3");
  EXPECT_THROW(device.Ativar(), EFileError);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "lp2"));

  device.DeviceLPT().UsarStream = true;
  try {
    device.Ativar();
    ADD_FAILURE();
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "Porta LPT3 não acessível");
  }
  EXPECT_FALSE(device.Ativo());
}

TEST_F(LptTest, StreamModeAppendsToAFilePort) {
  std::filesystem::path file = dir_ / "saida.txt";
  TDAZoDevice device;
  device.DeviceLPT().UsarStream = true;
  device.SetPorta(file.string());
  device.Ativar();
  device.EnviaString("A");
  device.EnviaString("B");
  EXPECT_EQ(ReadFile(file), "AB");
}

// Opens the gate the first time the waiting side lets window messages run.
class TGateDialogs : public TScriptedDialogs {
 public:
  void ProcessarMensagens() override {
    TScriptedDialogs::ProcessarMensagens();
    gate = true;
  }
  std::atomic<bool> gate{false};
};

TEST_F(LptTest, ThreadedSendWritesEverythingAndLetsMessagesRun) {
  TFifoPrinter printer(dir_ / "lp0");
  TGateDialogs dialogs;
  TDialogProviderScope scope(dialogs);
  TDAZoDevice device;
  device.SetPorta("LPT1");
  device.DeviceLPT().UsarThread = true;
  device.Ativar();
  // More than the FIFO holds: the writer waits for the printer, which starts reading only once the waiting
  // side has let messages run.
  std::string text(200 * 1024, 'x');
  std::string received;
  std::thread reader([&] {
    for (int i = 0; i < 10000 && !dialogs.gate; ++i) ::poll(nullptr, 0, 1);
    for (int i = 0; i < 100000 && received.size() < text.size(); ++i) {
      std::string part = printer.Read();
      if (part.empty()) ::poll(nullptr, 0, 1);
      received += part;
    }
  });
  device.EnviaString(text);
  reader.join();
  EXPECT_EQ(received.size(), text.size());
  EXPECT_EQ(received, text);
  EXPECT_GE(dialogs.ProcessedMessages(), 1);
}

TEST_F(LptTest, ThreadedSendToAStalledPortEndsAfterTheDeadline) {
  TFifoPrinter printer(dir_ / "lp0");
  TScriptedDialogs dialogs;
  TDialogProviderScope scope(dialogs);
  TDAZoDevice device;
  device.SetPorta("LPT1");
  device.DeviceLPT().UsarThread = true;
  device.Ativar();
  // Nobody reads: the FIFO fills and the writer thread stops making progress.
  try {
    device.EnviaString(std::string(512 * 1024, 'x'));
    ADD_FAILURE();
  } catch (const EDAZoDeviceException& e) {
    EXPECT_STREQ(e.what(), "Erro gravando em: LPT1 ");
  }
  // The thread has finished: the port takes a new send at once.
  printer.Read();
  device.DeviceLPT().UsarThread = false;
  device.EnviaString("after");
  EXPECT_EQ(printer.Read(), "after");
}

TEST_F(LptTest, ThreadedSendThatFailsIsReported) {
  auto printer = std::make_unique<TFifoPrinter>(dir_ / "lp0");
  TDAZoDevice device;
  device.SetPorta("LPT1");
  device.SetProcessMessages(false);
  device.DeviceLPT().UsarThread = true;
  device.Ativar();
  printer.reset();
  std::filesystem::remove(dir_ / "lp0");
  EXPECT_THROW(device.EnviaString("lost receipt"), EDAZoDeviceException);
}

}  // namespace
