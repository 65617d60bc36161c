/*
 * Runs TDownload against a local HTTP stub and checks three things: the bytes that reach the disk,
 * the progress reported on the way, and the result of Execute. A test that downloads queues its
 * reply in the stub first, then points URLDownload at the stub and FileName into a temporary
 * folder. Scripted dialogs, installed through a scope object, count the messages processed
 * meanwhile, which is how the tests see that the interface was kept alive. The last test calls the
 * progress callback by itself, with no network.
 */
#include "shell/download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/scripted_dialogs.h"
#include "fakes/http_stub.h"
#include "support/temp_dir.h"

using fakes::Reply;
using fakes::THttpStub;

namespace {

// A file that cannot be opened yields an empty string, so a caller that must tell a missing file
// from an empty one has to check separately.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Remembers what the download showed.
class TRecordingBar : public IProgressBar {
 public:
  void SetMax(int64_t value) override {
    // Only SetMax counts as a call; SetPosition leaves the counter alone.
    max = value;
    ++calls;
  }
  void SetPosition(int64_t value) override {
    EXPECT_GE(value, position) << "the bar went back";
    position = value;
  }
  // No test expects -1, so a maximum of 0 proves that SetMax was really called.
  int64_t max = -1;
  int64_t position = 0;
  int calls = 0;
};

std::string Package() {
  std::string bytes;
  // The values run 0, 7, 14 up to 252, then 3. As 7 shares no factor with 256, each byte value
  // turns up within 256 steps, zero bytes and line ends included, so a text-mode write or a stop
  // at a zero byte would show.
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7 % 256);
  return bytes;
}

}  // namespace

// Refusal comes as an exception, not as a false result. With both fields empty the address is the
// one reported, so it is checked first.
TEST(Download, MissingAddressOrFileIsRefused) {
  struct Case {
    const char* url;
    const char* file;
    const char* message;
  } cases[] = {
      {"", "/tmp/x", "Informe a URL"},
      {"", "", "Informe a URL"},
      {"http://127.0.0.1/x", "", "Informe o arquivo de destino"},
  };
  for (const Case& c : cases) {
    TDownload download;
    download.URLDownload = c.url;
    download.FileName = c.file;
    try {
      download.Execute();
      ADD_FAILURE() << "accepted " << c.url << "/" << c.file;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(Download, WritesTheWholeResourceShowingItOnTheBarWhileTheGuiRuns) {
  THttpStub stub;
  const std::string package = Package();
  stub.Enqueue(Reply(200, "OK", package));
  testsupport::TempDir dir;
  TScriptedDialogs dialogs;
  TDialogProviderScope scope(dialogs);
  TRecordingBar bar;
  TDownload download;
  download.URLDownload = stub.BaseUrl() + "/AtualizadorVLMR.zlib";
  download.FileName = (dir / "AtualizadorVLMR.zlib").string();
  download.ProgressBar = &bar;

  EXPECT_TRUE(download.Execute());
  EXPECT_EQ(ReadFile(dir / "AtualizadorVLMR.zlib"), package);
  EXPECT_EQ(bar.max, static_cast<int64_t>(package.size()));
  EXPECT_EQ(bar.position, static_cast<int64_t>(package.size()));
  // Above zero means messages were handled during the transfer.
  EXPECT_GT(dialogs.ProcessedMessages(), 0);
  EXPECT_EQ(stub.Requests().at(0).target, "/AtualizadorVLMR.zlib");
}

TEST(Download, WithoutABarTheDownloadIsTheSame) {
  THttpStub stub;
  stub.Enqueue(Reply(200, "OK", "conteudo"));
  testsupport::TempDir dir;
  TScriptedDialogs dialogs;
  TDialogProviderScope scope(dialogs);
  TDownload download;
  download.URLDownload = stub.BaseUrl() + "/p";
  download.FileName = (dir / "p").string();
  EXPECT_TRUE(download.Execute());
  EXPECT_EQ(ReadFile(dir / "p"), "conteudo");
  EXPECT_GT(dialogs.ProcessedMessages(), 0);
}

TEST(Download, FalseUnlessTheWholeResourceWasWritten) {
  int closedPort;
  {
    // The stub is destroyed at the closing brace, which leaves a real port number with this server
    // no longer behind it.
    THttpStub gone;
    closedPort = gone.Port();
  }
  struct Case {
    const char* name;
    bool serve;
    fakes::TStubResponse response;
  } cases[] = {
      {"not found", true, Reply(404, "Not Found", "pagina de erro")},
      {"server error", true, Reply(500, "Internal Server Error")},
      {"redirect", true, Reply(302, "Found", "", {{"Location", "/outro"}})},
      // Fewer bytes than announced: the connection was cut.
      {"cut", true, Reply(200, "OK", "metade", {{"Content-Length", "1000"}})},
      {"unreachable", false, {}},
  };
  testsupport::TempDir dir;
  TScriptedDialogs dialogs;
  TDialogProviderScope scope(dialogs);
  for (const Case& c : cases) {
    THttpStub stub;
    // The unreachable case queues nothing, as its address points at the closed port instead of
    // this stub.
    if (c.serve) stub.Enqueue(c.response);
    TDownload download;
    download.URLDownload = c.serve ? stub.BaseUrl() + "/p" : "http://127.0.0.1:" + std::to_string(closedPort) + "/p";
    download.FileName = (dir / c.name).string();
    EXPECT_FALSE(download.Execute()) << c.name;
    // An error page never passes for the resource.
    EXPECT_EQ(ReadFile(dir / c.name).find("pagina de erro"), std::string::npos) << c.name;
  }
}

TEST(Download, ATotalOfZeroSetsTheMaximumToZero) {
  TScriptedDialogs dialogs;
  TDialogProviderScope scope(dialogs);
  TRecordingBar bar;
  TBindStatusCallback callback;
  callback.FProgress = &bar;
  // With a total of 0 the position still goes through, so the bar stands at 512 of 0.
  callback.OnProgress(512, 0);
  EXPECT_EQ(bar.max, 0);
  EXPECT_EQ(bar.position, 512);
  callback.FProgress = nullptr;
  // Without a bar the callback must still process messages: two in total, while the bar's counter
  // stays at 1.
  callback.OnProgress(1024, 2048);
  EXPECT_EQ(bar.calls, 1);
  EXPECT_EQ(dialogs.ProcessedMessages(), 2);
}
