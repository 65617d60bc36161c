/*
 * Exercises the free routines that support document handling: cutting tags and declarations out of
 * XML text, telling XML, INI text and file names apart, reading and writing files, logging,
 * listing folders, comparing versions, running programs and loading libraries. Most file work
 * happens in a TempDir, so tests do not see each other's files. A few tests change process-wide
 * state, namely the application folder, the umask and errno; the first two are put back before
 * their test ends. Expected text with accents is UTF-8, while the bytes on disk may be
 * Windows-1252.
 */
#include "dfe/xml_routines.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/rtl/app_paths.h"
#include "platform/rtl/file_error.h"
#include "support/temp_dir.h"
#include "velmora_version.h"
#include "support/file_bytes.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

TEST(ExtrairTagXML, Cases) {
  const std::string prefixed =
      "<ns2:retConsStatServ xmlns:ns2=\"http://www.portalfiscal.inf.br/nfe\"><ns2:cStat>107</ns2:cStat>"
      "</ns2:retConsStatServ>";
  // The namespace address ends in nfe, so a search that ignores case could take it for the NFe
  // tag. The table expects the element itself.
  const std::string nfe =
      "<?xml version=\"1.0\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe><nNF>1</nNF></infNFe></NFe>";
  struct Case {
    const char* name;
    std::string xml;
    std::string tag;
    // These are passed on in this order: whole keeps the start and end tags in the result, retry
    // looks for a prefixed name once the plain one is not found, and ignoreCase affects the
    // matching but not the returned text.
    bool whole, retry, ignoreCase;
    std::string expected;
  } cases[] = {
      {"plain content", "<a><cStat>100</cStat></a>", "cStat", false, false, false, "100"},
      {"prefix retry", prefixed, "cStat", false, true, false, "107"},
      {"prefix without retry", prefixed, "cStat", false, false, false, ""},
      {"prefix retry whole", prefixed, "cStat", true, true, false, "<ns2:cStat>107</ns2:cStat>"},
      {"longer name skipped", "<nNFIni>1</nNFIni><nNF>5</nNF>", "nNF", false, false, false, "5"},
      {"longer name skipped whole", "<nNFIni>1</nNFIni><nNF>5</nNF>", "nNF", true, false, false, "<nNF>5</nNF>"},
      {"closing of longer name first", "<nNF>7</nNF><nNFFim>1</nNFFim>", "nNF", true, false, false,
       "<nNF>7</nNF>"},
      {"namespace uri ending in the tag", nfe, "NFe", true, false, true,
       "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe><nNF>1</nNF></infNFe></NFe>"},
      {"attributes before content", "<det nItem=\"1\"><x>2</x></det>", "det", false, false, false, "<x>2</x>"},
      {"ignore case", "<A><CSTAT>1</CSTAT></A>", "cStat", false, false, true, "1"},
      {"case kept without flag", "<A><CSTAT>1</CSTAT></A>", "cStat", false, false, false, ""},
      {"result cut from the text as given", "<a><CStat>Ok</CStat></a>", "cstat", false, false, true, "Ok"},
      {"empty element form not matched", "<a><cStat/></a>", "cStat", false, false, false, ""},
      {"missing closing, content", "<a><cStat>1</a>", "cStat", false, false, false, ""},
      {"missing closing, whole", "<a><cStat>1</a>", "cStat", true, false, false, ""},
      {"absent", "<a></a>", "b", false, true, false, ""},
  };
  // The name is printed on failure because the rows share a single assertion.
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, ExtrairTagXML(c.xml, c.tag, c.whole, c.retry, c.ignoreCase)) << c.name;
}

TEST(ExtrairTagXML, ContentAndFirstOfSeveral) {
  const std::string xml = "<r><a> </a><b> 2 </b><c>3</c></r>";
  EXPECT_EQ("3", ConteudoTagXML(xml, "c"));
  // Names are tried in the order given. x is absent and a holds only a blank, so b is the first
  // with content, and its 2 comes back trimmed.
  EXPECT_EQ("2", ExtrairPrimeiraTagXML({"x", "a", "b", "c"}, xml, false, false, false));
  EXPECT_EQ("", ExtrairPrimeiraTagXML({"x", "y"}, xml, false, false, false));
}

TEST(XmlDeclaration, Utf8DetectionAndConversion) {
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>ç</a>";
  EXPECT_TRUE(XMLDeclaradoUTF8(utf8));
  // Text already declared as UTF-8 is returned unchanged, so converting it again does no harm.
  EXPECT_EQ(utf8, ConverterXMLParaUTF8(utf8));
  // The declaration must stand within the first 50 characters.
  EXPECT_FALSE(XMLDeclaradoUTF8("<?xml version=\"1.0\"                              encoding=\"utf-8\"?>"));
  // Having both words in the text is not enough to count as a declaration.
  EXPECT_FALSE(XMLDeclaradoUTF8("<a>utf-8 encoding</a>"));

  const std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>ç</a>";
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + latin, ConverterXMLParaUTF8(latin));

  // Decoding also removes the declaration. On the next line the lone byte E7 is not valid UTF-8
  // and is read as a single-byte character instead.
  EXPECT_EQ("<a>ç</a>", DecodificarXMLUTF8(utf8));
  EXPECT_EQ("<a>ç</a>", DecodificarXMLUTF8("<a>\xE7</a>"));
}

TEST(XmlDeclaration, FindRemoveInsert) {
  const std::string decl = "<?xml version=\"1.0\"?>";
  EXPECT_EQ(decl, DeclaracaoXML(decl + "<a/>"));
  // A declaration counts only when its closing mark is present; here the mark is missing and
  // nothing is returned.
  EXPECT_EQ("", DeclaracaoXML("<?xml version=\"1.0\"<a/>"));
  EXPECT_EQ("<a/>", RemoverDeclaracaoXML(decl + "<a/>"));
  EXPECT_EQ("<a/>", RemoverDeclaracaoXML("<a/>"));
  EXPECT_EQ(decl + "<a/>", InserirDeclaracaoXML("<a/>", decl));
  // An incomplete declaration is not inserted, and on the next line a text that already has one
  // keeps it, whatever version is offered.
  EXPECT_EQ("<a/>", InserirDeclaracaoXML("<a/>", "<?xml version=\"1.0\""));
  EXPECT_EQ(decl + "<a/>", InserirDeclaracaoXML(decl + "<a/>", "<?xml version=\"2.0\"?>"));
}

TEST(TextKinds, XmlIniOrFileName) {
  // Both angle brackets are needed for XML, and both a section and a key with its value for INI
  // text.
  EXPECT_TRUE(PareceXML("a<b>"));
  EXPECT_FALSE(PareceXML("a<b"));
  EXPECT_TRUE(PareceIni("[s]\nk=v"));
  EXPECT_FALSE(PareceIni("[s]"));
  // The limit lies between 254 and 255 characters. Empty text and text with angle brackets are
  // refused at any length.
  EXPECT_TRUE(PareceNomeArquivo(std::string(254, 'a')));
  EXPECT_FALSE(PareceNomeArquivo(std::string(255, 'a')));
  EXPECT_TRUE(PareceNomeArquivo(std::string(254, 'a').replace(0, 2, "ç")));  // characters, not bytes
  EXPECT_FALSE(PareceNomeArquivo(""));
  EXPECT_FALSE(PareceNomeArquivo("<a>"));
}

TEST(Paths, TrailingDelimiters) {
  // Empty text stays empty, since adding a slash would turn it into the root folder. Outer blanks
  // are trimmed, and an existing slash is not doubled.
  EXPECT_EQ("", ComBarraFinal(""));
  EXPECT_EQ("/tmp/", ComBarraFinal(" /tmp "));
  EXPECT_EQ("/tmp/", ComBarraFinal("/tmp/"));
  // The whole run of trailing slashes and backslashes is removed, so a path made only of slashes
  // becomes empty.
  EXPECT_EQ("/tmp", SemBarraFinal("/tmp/\\//\\"));
  EXPECT_EQ("", SemBarraFinal("//"));
}

TEST(Paths, ApplicationFolderCanBeRedirected) {
  TempDir dir;
  SetApplicationFolder(dir.Path().string());
  EXPECT_EQ(dir.Path().string() + "/", PastaAplicacao());
  // The redirection lasts for the whole process. The empty text brings back the folder of the
  // running program, without which later tests would use a temporary folder that is gone.
  SetApplicationFolder("");
  EXPECT_EQ(fs::path(ApplicationFile()).parent_path().string() + "/", PastaAplicacao());
}

TEST(CarregarIni, TextFileAndRefusals) {
  TMemIniFile ini;
  // The backslashes are doubled, so the routine receives the escapes as plain text and has to
  // decode them: \x0D\x0A becomes a line break and \xE3 becomes ã.
  CarregarIni("[Geral]\\x0D\\x0ANome=Jo\\xE3o\\x0D\\x0A[Outra]\\x0D\\x0AValor=1", ini);
  EXPECT_EQ("João", ini.ReadString("Geral", "Nome", ""));
  EXPECT_EQ(1, ini.ReadInteger("Outra", "Valor", 0));

  TempDir dir;
  fs::path file = dir / "conf.ini";
  WriteFileBytes(file, "[Sec]\r\nChave=Açaí\r\n");
  CarregarIni(file.string(), ini);
  // Section and key are found whatever their case: the file has Sec and Chave.
  EXPECT_EQ("Açaí", ini.ReadString("sec", "chave", ""));
  EXPECT_FALSE(ini.SectionExists("Geral"));  // content replaced
  WriteFileBytes(file, "[Sec]\r\nChave=A\xE7\x61\xED\r\n");  // Windows-1252
  CarregarIni(file.string(), ini);
  EXPECT_EQ("Açaí", ini.ReadString("Sec", "Chave", ""));

  // Text that can be neither INI nor a file name gets the first message. A plausible name without
  // a file behind it gets the second, which repeats the name.
  struct Refusal {
    std::string argument;
    std::string message;
  } refusals[] = {{"<a>", "String INI informada não é válida."},
                  {"", "String INI informada não é válida."},
                  {"x.ini", "Arquivo: x.ini não encontrado."},
                  {"abc", "Arquivo: abc não encontrado."}};
  for (const Refusal& r : refusals) {
    try {
      CarregarIni(r.argument, ini);
      ADD_FAILURE() << r.argument;
    } catch (const Exception& e) {
      EXPECT_EQ(r.message, e.Message());
    }
  }
}

TEST(GravarTextoArquivo, EmptyBytesAppendLineBreakAndFolders) {
  TempDir dir;
  fs::path existing = dir / "a.txt";
  // Empty data replaces what was there: the old content must not pass for the new one.
  WriteFileBytes(existing, "antigo");
  GravarArquivo(existing.string(), "");
  EXPECT_EQ("", ReadFileBytes(existing));
  WriteFileBytes(existing, "antigo");
  // The three flags are append, add a line break, and create missing folders. With empty text and
  // the second flag set, the file holds just the break.
  GravarTextoArquivo(existing.string(), "", false, true, false);
  EXPECT_EQ("\r\n", ReadFileBytes(existing));
  // Appending nothing leaves the file as it was.
  WriteFileBytes(existing, "antes");
  // Setting the time back five hours makes a rewrite visible: the content alone could not show
  // whether the file had been touched.
  auto old = fs::last_write_time(existing) - std::chrono::hours(5);
  fs::last_write_time(existing, old);
  GravarTextoArquivo(existing.string(), "", true, true, false);
  EXPECT_EQ("antes", ReadFileBytes(existing));
  EXPECT_EQ(old, fs::last_write_time(existing));

  fs::path missing = dir / "novo.txt";
  // Empty data still creates a file that did not exist.
  GravarArquivo(missing.string(), "");
  EXPECT_TRUE(fs::exists(missing));
  EXPECT_EQ("", ReadFileBytes(missing));

  // The break follows the text it was asked for, so antes and um share a line and dois starts the
  // next one.
  GravarTextoArquivo(existing.string(), "um", true, true, false);
  GravarTextoArquivo(existing.string(), "dois", true, false, false);
  EXPECT_EQ("antesum\r\ndois", ReadFileBytes(existing));
  GravarArquivo(existing.string(), "novo");
  EXPECT_EQ("novo", ReadFileBytes(existing));

  fs::path deep = dir / "x" / "y" / "z.txt";
  // The last argument creates both missing folders on the way to the file.
  GravarArquivo(deep.string(), "fundo", true);
  EXPECT_EQ("fundo", ReadFileBytes(deep));
  GravarArquivo("", "nada");  // an empty name does nothing
}

TEST(GravarTextoArquivo, NewFilesAreTheOwnersOnlyWhateverTheUmask) {
  TempDir dir;
  // With the mask at zero nothing is filtered by the system, so mode 0600 has to come from the
  // routine itself.
  const mode_t antes = umask(0);
  // The destructor restores the mask on every way out, including the early return of a failed
  // ASSERT. The mask belongs to the process and would otherwise reach other tests.
  struct Restaurar {
    mode_t m;
    ~Restaurar() { umask(m); }
  } restaurar{antes};
  for (const bool adicionar : {false, true}) {
    const fs::path nome = dir / (adicionar ? "log.txt" : "nota.xml");
    GravarTextoArquivo(nome.string(), "<CPF>12345678909</CPF>", adicionar, false, false);
    struct stat st {};
    ASSERT_EQ(stat(nome.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << nome;
  }
  // The same mode is expected when the folder has to be created first.
  GravarArquivo((dir / "pasta" / "copia.xml").string(), "x", true);
  EXPECT_EQ(fs::status(dir / "pasta" / "copia.xml").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(LerArquivoRecebido, OnlyRegularFilesUpToTheCapAreRead) {
  TempDir dir;
  WriteFileBytes(dir / "resposta.xml", "<Integrador/>");
  // The cap is inclusive: 1000 bytes pass a limit of 1000, and 1001 are refused.
  WriteFileBytes(dir / "limite.xml", std::string(1000, 'a'));
  WriteFileBytes(dir / "grande.xml", std::string(1001, 'a'));
  WriteFileBytes(dir / "mega.xml", std::string(kMaiorArquivoRecebido + 1, 'm'));
  // Nobody writes to this pipe, so a plain open for reading would block. It has to be refused by
  // its type.
  ASSERT_EQ(mkfifo((dir / "fifo.xml").c_str(), 0600), 0);
  // This device never reaches an end of file, so the refusal must come before any attempt to read
  // it to the end.
  fs::create_symlink("/dev/zero", dir / "zero.xml");
  fs::create_symlink(dir / "resposta.xml", dir / "link.xml");
  fs::create_symlink(dir / "falta.xml", dir / "quebrado.xml");
  fs::create_directory(dir / "pasta.xml");
  EXPECT_EQ(LerArquivoRecebido((dir / "resposta.xml").string()), "<Integrador/>");
  EXPECT_EQ(LerArquivoRecebido((dir / "limite.xml").string(), 1000), std::string(1000, 'a'));
  // A link is reported as a link whatever it points to: a device, an ordinary file or nothing at
  // all. The reason for an oversized file names the limit in bytes or in MB.
  const struct {
    std::string nome;
    size_t limite;
    const char* motivo;
  } recusados[] = {
      {"grande.xml", 1000, "tem mais de 1000 bytes."},
      {"mega.xml", kMaiorArquivoRecebido, "tem mais de 1 MB."},
      {"fifo.xml", kMaiorArquivoRecebido, "não é um arquivo comum."},
      {"pasta.xml", kMaiorArquivoRecebido, "não é um arquivo comum."},
      {"zero.xml", kMaiorArquivoRecebido, "é um link simbólico."},
      {"link.xml", kMaiorArquivoRecebido, "é um link simbólico."},
      {"quebrado.xml", kMaiorArquivoRecebido, "é um link simbólico."},
  };
  for (const auto& c : recusados) {
    const std::string nome = (dir / c.nome).string();
    try {
      LerArquivoRecebido(nome, c.limite);
      ADD_FAILURE() << nome << " was read";
    } catch (const EArquivoRecusado& e) {
      EXPECT_EQ(std::string(e.what()), "Arquivo " + nome + " desprezado: " + c.motivo);
    }
  }
  try {
    // Here the device is named directly, so the link check cannot catch it and the type check
    // must.
    LerArquivoRecebido("/dev/zero");
    ADD_FAILURE() << "a device was read";
  } catch (const EArquivoRecusado& e) {
    EXPECT_NE(std::string(e.what()).find("não é um arquivo comum"), std::string::npos) << e.what();
  }
  // A missing file is a different case from a refused one and raises EFileError.
  EXPECT_THROW(LerArquivoRecebido((dir / "falta.xml").string()), EFileError);
}

TEST(GravarTextoArquivo, SystemErrorCarriesTheFileName) {
  TempDir dir;
  // The folder sem does not exist and creating folders is turned off, so opening the file fails.
  std::string name = (dir / "sem" / "pasta.txt").string();
  try {
    GravarTextoArquivo(name, "x", false, false, false);
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_EQ(name, e.FileName());
    EXPECT_NE(std::string::npos, e.Message().find(name));
  }
}

TEST(LerArquivo, BytesAsTheyStandAndTheNameOfAMissingFile) {
  TempDir dir;
  const std::string name = (dir / "dados.bin").string();
  // The length is given because the second byte is zero. The CR LF pair and the two high bytes
  // would show any text conversion on the way.
  const std::string bytes("a\0\r\n\xe3\xff", 6);
  GravarArquivo(name, bytes);
  EXPECT_EQ(LerArquivo(name), bytes);
  const std::string missing = (dir / "falta.bin").string();
  try {
    LerArquivo(missing);
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_EQ(missing, e.FileName());
  }
}

TEST(GravarLog, AppendsLinesAndSwallowsErrors) {
  TempDir dir;
  fs::path log = dir / "log.txt";
  GravarLog(log.string(), "um");
  // The last flag writes control characters by name, so byte 02 appears as [STX]. The literal is
  // split because A is a hex digit and would be read as part of the escape.
  GravarLog(log.string(), "\x02" "A\x03", true);
  EXPECT_EQ("um\r\n[STX]A[ETX]\r\n", ReadFileBytes(log));
  // Logging neither raises nor creates folders, so a log that cannot be written does not stop the
  // caller.
  EXPECT_NO_THROW(GravarLog((dir / "nao" / "existe" / "log.txt").string(), "x"));
  EXPECT_FALSE(fs::exists(dir / "nao"));
  EXPECT_NO_THROW(GravarLog(dir.Path().string(), "a folder is not writable as a file"));
}

TEST(ListarArquivosMascara, MaskOrderAndFolder) {
  TempDir dir;
  for (const char* name : {"b.xml", "A.xml", "c.txt", "d.xml"}) WriteFileBytes(dir / name, name);
  fs::create_directory(dir / "e.xml");
  // The old entry shows that the list is replaced and not added to.
  std::vector<std::string> list = {"stale"};
  std::string folder = dir.Path().string() + "/";
  // The flag asks for full paths. The next argument selects the order, 2 by name and 1 by time,
  // and the last one the direction, 1 ascending and 2 descending. Folders that match the mask are
  // listed too.
  ListarArquivosMascara(folder + "*.xml", list, false, 2, 1);
  EXPECT_EQ((std::vector<std::string>{"A.xml", "b.xml", "d.xml", "e.xml"}), list);
  ListarArquivosMascara(folder + "*.xml", list, true, 2, 2);
  EXPECT_EQ((std::vector<std::string>{folder + "e.xml", folder + "d.xml", folder + "b.xml", folder + "A.xml"}), list);

  // The times are set to run d, b, A, e, which differs from the order by name, so the two cannot
  // be confused.
  auto base = fs::last_write_time(dir / "d.xml");
  fs::last_write_time(dir / "d.xml", base - std::chrono::hours(3));
  fs::last_write_time(dir / "b.xml", base - std::chrono::hours(2));
  fs::last_write_time(dir / "A.xml", base - std::chrono::hours(1));
  fs::last_write_time(dir / "e.xml", base);
  ListarArquivosMascara(folder + "*.xml", list, false, 1, 1);
  EXPECT_EQ((std::vector<std::string>{"d.xml", "b.xml", "A.xml", "e.xml"}), list);

  // With order 0 only the number of entries is checked, because no sequence is promised.
  ListarArquivosMascara(folder + "*.xml", list, false, 0, 1);
  EXPECT_EQ(4u, list.size());
  EXPECT_TRUE(ExistemArquivos(folder + "*.txt"));
  EXPECT_FALSE(ExistemArquivos(folder + "*.pdf"));
  // A folder that does not exist counts as having no files and does not raise.
  EXPECT_FALSE(ExistemArquivos(folder + "nada/*"));
}

TEST(CompararVersoes, Cases) {
  // Parts compare as numbers, so 10 is later than 9 and 2 is earlier than 10, and a missing part
  // counts as zero, making 1.0 equal to 1.0.0. The sign tells which version is later, and the
  // exact value is checked as well.
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {{"1.2.10", "1.2.9", 1}, {"2.0", "10.0", -10}, {"1.0", "1.0.0", 0}, {" 1.0 ", "1.0", 0},
               {"1.2.3", "1.2.3", 0},  {"1.3", "1.2.9", 9}, {"0.9", "1.0", -9},  {"1.0.a", "1.0.b", -1}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, CompararVersoes(c.a, c.b)) << c.a << " vs " << c.b;
  EXPECT_EQ(1, CompararVersoes("1-2-10", "1-2-9", '-'));
  // Numbers are padded to nine digits so that text order agrees with number order: 000000009 comes
  // before 000000010. Parts that are not numbers are only trimmed.
  EXPECT_EQ("000000000", NormalizarParteVersao(""));
  EXPECT_EQ("000000012", NormalizarParteVersao(" 12 "));
  EXPECT_EQ("beta", NormalizarParteVersao(" beta "));
}

// Runs a real shell script that reports the arguments it received, so the tests compare what
// arrives in the new process and not how the command was put together.
class ExecutarProgramaTest : public ::testing::Test {
 protected:
  // A script that writes each argument on a line of out.txt.
  std::string Script() {
    fs::path script = dir_ / "args.sh";
    // The output is written under another name and then renamed, so that once out.txt exists it is
    // complete. The test that does not wait relies on this.
    WriteFileBytes(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + Out().string() + ".tmp\"\n"
                      "mv \"" + Out().string() + ".tmp\" \"" + Out().string() + "\"\n");
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  fs::path Out() const { return dir_ / "out.txt"; }
  TempDir dir_;
};

TEST_F(ExecutarProgramaTest, WaitsAndKeepsQuotedParametersWhole) {
  fs::path marker = dir_ / "injected";
  // The parameter text is split at blanks, and the quoted stretch stays one argument without its
  // quotes. No shell reads it, so the semicolon is plain text and the marker file is not created.
  ExecutarPrograma(" " + Script() + " ", " um \"dois tres; touch " + marker.string() + "\" quatro ", true);
  EXPECT_EQ("um\ndois tres; touch " + marker.string() + "\nquatro\n", ReadFileBytes(Out()));
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ExecutarProgramaTest, TheArgumentVectorKeepsEachArgumentAsGiven) {
  fs::path marker = dir_ / "injected";
  // With a vector nothing is split or unquoted: inner quotes, an empty argument and a command
  // substitution arrive as they are. The empty one shows up as a blank line.
  const std::vector<std::string> argumentos = {"a=/notas/a \"b\" c.xml", "", "$(touch " + marker.string() + ")"};
  ExecutarPrograma(Script(), argumentos, true);
  EXPECT_EQ("a=/notas/a \"b\" c.xml\n\n$(touch " + marker.string() + ")\n", ReadFileBytes(Out()));
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ExecutarProgramaTest, WithoutWaitRunsDetached) {
  // The call may return before the script has finished, so the output cannot be read straight
  // away.
  ExecutarPrograma(Script(), "solto", false);
  // The script renames its output into place when done; wait for it without a deadline of our own.
  for (int i = 0; i < 6000 && !fs::exists(Out()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ("solto\n", ReadFileBytes(Out()));
}

TEST_F(ExecutarProgramaTest, MissingProgramIsNotReported) {
  // A program that cannot be started raises nothing, even when waiting was requested, so callers
  // get no sign of it here.
  EXPECT_NO_THROW(ExecutarPrograma((dir_ / "nao-existe").string(), "", true));
  EXPECT_NO_THROW(ExecutarPrograma("", "x", true));
}

TEST(SystemRoutines, LibrariesDevicesErrorsAndVersions) {
  // Libraries load by full path; a bare name only from the program's folder, never from the search path.
  Dl_info libc{};
  // The path of the C library differs between systems, so it is looked up from the address of a
  // function the library contains.
  ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&getpid), &libc));
  const std::string caminhoLibc = libc.dli_fname;
  // Starting from a value that is not null proves that a failed lookup clears the pointer; a stale
  // address could be called by mistake.
  void* address = reinterpret_cast<void*>(1);
  EXPECT_TRUE(CarregarFuncaoDLL(caminhoLibc, "strlen", address));
  EXPECT_NE(nullptr, address);
  EXPECT_FALSE(CarregarFuncaoDLL(caminhoLibc, "funcao_que_nao_existe", address));
  EXPECT_EQ(nullptr, address);
  EXPECT_TRUE(DescarregarDLL(caminhoLibc));
  // The system loader would find this name on its search path, so the failure shows that the path
  // is not used.
  EXPECT_FALSE(CarregarFuncaoDLL("libc.so.6", "strlen", address));
  EXPECT_EQ(nullptr, address);
  EXPECT_FALSE(CarregarFuncaoDLL("libnao_existe.so", "f", address));
  // Unloading a library that was not loaded counts as success.
  EXPECT_TRUE(DescarregarDLL("libnao_carregada.so"));
  EXPECT_EQ(nullptr, CarregarBlockInput());

  TempDir dir;
  WriteFileBytes(dir / "dev", "x");
  EXPECT_TRUE(DescarregarDispositivo((dir / "dev").string()));
  EXPECT_FALSE(DescarregarDispositivo((dir / "nada").string()));

  EXPECT_EQ("000000FF", CodigoErroHex(255));
  // A code of 0 means that errno is used instead. The result has eight hex digits, so 2 gives
  // 00000002.
  errno = 2;
  EXPECT_EQ("00000002", CodigoErroHex(0));

  // The running program reports the build's version constant with a fourth part of 0. A file
  // without version data and an empty name both give empty text.
  EXPECT_EQ(std::string(VELMORA_VERSION) + ".0", VersaoArquivo(ApplicationFile()));
  EXPECT_EQ("", VersaoArquivo((dir / "dev").string()));
  EXPECT_EQ("", VersaoArquivo(""));
}
