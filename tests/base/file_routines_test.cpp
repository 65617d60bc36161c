/*
 * Exercises the logging, version, Base64, hashing, file search and machine identity routines. The
 * fixture tests write files under PathOf, call a routine and check its return value, the files it
 * left or the dialog calls recorded in dialogs_. The title, status sink, version provider and
 * machine source are installed through free functions, so what a routine returns depends on what
 * was set before the call. The version comparison and Base64 tests need no such setup and use
 * plain TEST.
 */
#include "base/file_routines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "base_fixture.h"
#include "platform/rtl/exception.h"

namespace {

// The title becomes part of the error log's file name and heads its box, so it is set once the
// base is ready. TearDown drops the status sink because the last one installed by the status test
// throws.
class FileRoutines : public TBaseEnvTest {
 protected:
  void SetUp() override {
    TBaseEnvTest::SetUp();
    SetApplicationTitle("Caixa");
  }
  void TearDown() override {
    SetApplicationTitle("Velmora");
    SetLabelStatus(nullptr);
    TBaseEnvTest::TearDown();
  }
};

// The clock starts at 14:30:05 on 15 March 2021. The date picks the file and the time prefixes the
// entry; a line feed inside the message stays as it is, while the entry itself ends in CR LF.
TEST_F(FileRoutines, ErrorLogAppendsPerDayAndStartsANewFileNextDay) {
  GravarErro("primeiro");
  now_ = EncodeDateTime(2021, 3, 15, 16, 0, 1);
  GravarErro("segundo\nlinha");
  EXPECT_EQ(ReadFile(PathOf("Log/ErrosCaixa 2021_03_15.txt")),
            "14:30:05  primeiro\r\n16:00:01  segundo\nlinha\r\n");
  now_ = EncodeDateTime(2021, 3, 16, 8, 0, 0);
  GravarErro("outro dia");
  EXPECT_EQ(ReadFile(PathOf("Log/ErrosCaixa 2021_03_16.txt")), "08:00:00  outro dia\r\n");
  EXPECT_TRUE(dialogs_.Calls().empty());
}

TEST_F(FileRoutines, ErrorLogBoxBreaksAfterEveryColonAndBlank) {
  GravarErro("TDM1.Conectar: falhou: sem rede", true);
  ASSERT_EQ(dialogs_.Calls().size(), 1u);
  EXPECT_EQ(dialogs_.Last().Texto, "TDM1.Conectar: \nfalhou: \nsem rede");
  EXPECT_EQ(dialogs_.Last().Titulo, "Caixa");
  EXPECT_EQ(dialogs_.Last().Flags, MB_ICONWARNING);
}

// A plain file named Log keeps the folder from being created. The box must come before the
// exception, otherwise the operator would never see the message.
TEST_F(FileRoutines, ErrorLogThatCannotBeWrittenStillShowsTheBoxThenRaises) {
  WriteFile(PathOf("Log"), "a file where the folder should be");
  EXPECT_THROW(GravarErro("perdido", true), Exception);
  ASSERT_EQ(dialogs_.Calls().size(), 1u);
  EXPECT_EQ(dialogs_.Last().Texto, "perdido");
}

// Unlike GravarErro, a second call overwrites the file and a failed write is swallowed.
TEST_F(FileRoutines, SalvarLogReplacesAndIgnoresFailures) {
  EXPECT_EQ(SalvarLog("x.txt", {"a", "b"}), PathOf("Log/x.txt"));
  SalvarLog("x.txt", {"c"});
  EXPECT_EQ(ReadFile(PathOf("Log/x.txt")), "c\r\n");
  std::filesystem::remove_all(PathOf("Log"));
  WriteFile(PathOf("Log"), "");
  EXPECT_NO_THROW(SalvarLog("y.txt", {"z"}));
}

// 1 means the first version is newer, 2 the second, 0 neither. Parts compare as numbers, so 10
// beats 9 in the third place, and a fifth part is ignored. "01" against "1" gives 2 in either
// order, so callers cannot take 2 as strictly newer.
TEST(CompararVersao, Cases) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"1.2.10.0", "1.2.9.5", 1}, {"1.2.9.5", "1.2.10.0", 2}, {"3.9.1.5", "3.9.1.5", 0},
      {"01", "1", 2},             {"1", "01", 2},             {"1.2.3.4.9", "1.2.3.4.1", 0},
      {"10.0.0.1", "4.0.0.12", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CompararVersao(c.a, c.b), c.expected) << c.a << " / " << c.b;
  EXPECT_THROW(CompararVersao("1.2", "1.2.0"), EConvertError);
  EXPECT_THROW(CompararVersao("1.x", "1.2"), EConvertError);
}

TEST(Base64, LinesOf76AndRoundTrip) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i * 7);
  std::string text = StreamParaBase64(bytes);
  // 100 bytes make 34 groups of 4, which is 136 characters: a full line of 76, one CR LF and 60
  // more, with no line break at the end.
  ASSERT_EQ(text.size(), 76u + 2 + 60);
  EXPECT_EQ(text.substr(76, 2), "\r\n");
  EXPECT_EQ(text.find('\r', 78), std::string::npos);
  EXPECT_EQ(Base64ParaStream(text), bytes);
  EXPECT_EQ(StreamParaBase64(""), "");
  EXPECT_EQ(DecodificarBase64("w6dv"), "ço");
}

// The bad texts are a cut group, padding too early, data after padding, a foreign character and a
// group after a padded one. The stream form skips line breaks between groups.
TEST(Base64, InvalidTextGivesNoStream) {
  for (const char* bad : {"QUJ", "Q===", "QQ=A", "QU*D", "QQ==QUJD"}) EXPECT_FALSE(Base64ParaStream(bad)) << bad;
  EXPECT_THROW(DecodificarBase64("%%%%"), EConvertError);
  std::istringstream in("QUJD\r\nRA==");
  std::ostringstream out;
  DecodificarStreamBase64(in, out);
  EXPECT_EQ(out.str(), "ABCD");
}

TEST_F(FileRoutines, MD5OfAFileAndOfAMissingOne) {
  WriteFile(PathOf("abc.txt"), "abc");
  EXPECT_EQ(MD5Arquivo(PathOf("abc.txt")), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_THROW(MD5Arquivo(PathOf("missing.txt")), Exception);
}

TEST_F(FileRoutines, VersionInformationComesFromTheProviderForTheExecutableOnly) {
  WriteFile(PathOf("other.exe"), "MZ");
  EXPECT_EQ(GetVersionInfo("FileVersion", PathOf("other.exe")), "");
  EXPECT_EQ(GetVersionInfo("FileVersion", PathOf("none.exe")), "");
  // This has to run before the loop, whose provider answers only FileVersion and so turns the code
  // into an empty string.
  EXPECT_EQ(GetCOD(ApplicationFile()), "VLMR");
  for (const char* version : {"3.9.1.5", "4.0.0.12", "10.0.0.1"}) {
    SetExecutableVersionInfo([version](const std::string& key) { return key == "FileVersion" ? version : ""; });
    EXPECT_EQ(GetFileVersion(ApplicationFile()), version);
    EXPECT_EQ(GetCOD(ApplicationFile()), "");
  }
  // The executable as seen from the redirected folder.
  std::string inFolder = Folder() + std::filesystem::path(ApplicationFile()).filename().string();
  // The provider from the loop's last pass is still installed, hence 10.0.0.1.
  EXPECT_EQ(GetFileVersion(inFolder), "10.0.0.1");
}

// A blank answer is not cached, so the source is asked again; the first usable one is kept for
// good. Three requests therefore reach the source twice.
TEST_F(FileRoutines, MachineIdentifierIsUpperCasedWithoutBlanksAndCachedOnceNotBlank) {
  int calls = 0;
  std::string answer = "  \n";
  SetMachineIdSource([&] {
    ++calls;
    return answer;
  });
  EXPECT_EQ(GetSerialMaquina(), "");
  answer = " ab 12\tcd\n";
  EXPECT_EQ(GetSerialMaquina(), "AB12CD");
  answer = "changed";
  EXPECT_EQ(GetSerialMaquina(), "AB12CD");
  EXPECT_EQ(calls, 2);
}

TEST_F(FileRoutines, StatusLineOnlyWithASink) {
  AtualizarStatus("Estabelecendo Conexão");
  EXPECT_EQ(dialogs_.ProcessedMessages(), 0);
  std::string shown;
  SetLabelStatus([&](const std::string& t) { shown = t; });
  AtualizarStatus("Estabelecendo Conexão");
  EXPECT_EQ(shown, "Estabelecendo Conexão");
  EXPECT_EQ(dialogs_.ProcessedMessages(), 1);
  // An exception from the sink does not reach the caller: it becomes a simple message with the
  // status text and the error below it.
  SetLabelStatus([](const std::string&) { throw Exception("sem rótulo"); });
  AtualizarStatus("Abrindo");
  ASSERT_EQ(dialogs_.Calls().size(), 1u);
  EXPECT_EQ(dialogs_.Last().Kind, TDialogCallKind::MensagemSimples);
  EXPECT_EQ(dialogs_.Last().Texto, "Abrindo\nsem rótulo");
}

TEST_F(FileRoutines, ListAndLocateFiles) {
  WriteFile(PathOf("a.xml"), "");
  WriteFile(PathOf("c.XML"), "");
  WriteFile(PathOf("d.txt"), "");
  std::filesystem::create_directories(PathOf("b.xml/sub"));
  WriteFile(PathOf("b.xml/sub/alvo.txt"), "");
  std::vector<std::string> list = {"kept"};
  // Names are appended after what the list already holds. The extension matches in either case,
  // and the folder b.xml is left out because it is not a file.
  ListarArquivos(Folder(), "xml", list);
  EXPECT_EQ(list, (std::vector<std::string>{"kept", "a.xml", "c.XML"}));
  EXPECT_EQ(LocalizarArquivo(Folder(), "alvo.txt", false), "");
  EXPECT_EQ(LocalizarArquivo(dir_.Path().string(), "alvo.txt", true), PathOf("b.xml/sub/alvo.txt"));
  // The search for a whole name, unlike the extension filter, is case-sensitive.
  EXPECT_EQ(LocalizarArquivo(Folder(), "ALVO.txt", true), "");
}

}  // namespace
