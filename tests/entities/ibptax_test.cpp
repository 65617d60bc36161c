/*
 * Exercises TDAZoIBPTax in three areas: loading its table from a file, list, stream or download,
 * searching and exporting what was loaded, and querying the web API. The table tests share one CSV
 * fixture giving seven records and three rejected lines, so its codes and rates recur in the
 * search and export expectations. A table must be loaded before it is searched or exported, and a
 * missing file, null list or failed download leaves the earlier one in place. HTTP calls go to a
 * local stub that receives its replies before the call and records the requests for checking.
 */
#include "entities/ibptax.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dfe/date_encoding.h"
#include "dfe/format_settings.h"
#include "dfe/text_number.h"
#include "fakes/http_stub.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Errors = std::vector<std::pair<std::string, std::string>>;

fs::path Fixture() { return fs::path(VELMORA_ENTITIES_TEST_DATA) / "ibptax_sp.csv"; }

// Binary mode keeps CR LF pairs and Windows-1252 bytes exactly as they are on disk; the record
// offsets and line-ending checks in the export tests depend on that.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs the call and turns its EDAZoIBPTax into text, so a message can be compared in one line. A
// call that raises nothing gives the placeholder, which then shows in the failed comparison. An
// exception of an unrelated type passes through and fails the test.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EDAZoIBPTax& e) {
    return e.Message();
  }
  return "(no EDAZoIBPTax)";
}

// Thirteen column names, the field count a data line must match. Loading skips this line and
// counts data lines from the one after it.
const std::string kCabecalho =
    "codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;vigenciainicio;vigenciafim;"
    "chave;versao;fonte";

// A component with the fixture loaded and the error lines it reported.
class IbptaxTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler has to be in place before AbrirTabela, because rejected lines are reported while
    // the table is being read.
    table_.OnErroImportacao = [this](const std::string& line, const std::string& error) {
      errors_.emplace_back(line, error);
    };
    // A load with rejected lines still returns true. If it did not, this fatal assertion in SetUp
    // would keep the test body from running on an empty table.
    ASSERT_TRUE(table_.AbrirTabela(Fixture().string()));
  }

  TDAZoIBPTax table_;
  Errors errors_;
};

TEST_F(IbptaxTable, LoadsTheGoodLinesAndReportsTheOthersByDataLineNumber) {
  // Seven records stay although three lines are rejected: a bad line is dropped by itself and
  // reading goes on with the next.
  ASSERT_EQ(7, table_.Itens().Count());
  const TDAZoIBPTaxRegistro& first = *table_.Itens()[0];
  EXPECT_EQ("01012100", first.NCM);
  EXPECT_EQ("", first.Excecao);
  EXPECT_EQ(TDAZoIBPTaxTabela::tabNCM, first.Tabela);
  EXPECT_EQ("Cavalos reprodutores de raça pura", first.Descricao);
  EXPECT_DOUBLE_EQ(13.45, first.FederalNacional);
  EXPECT_DOUBLE_EQ(4.2, first.FederalImportado);
  EXPECT_DOUBLE_EQ(18, first.Estadual);
  EXPECT_DOUBLE_EQ(0, first.Municipal);

  // The quotes around Ex broke the field count; without them the description is one field again.
  const TDAZoIBPTaxRegistro& beer = *table_.Itens()[1];
  EXPECT_EQ("22030000", beer.NCM);
  EXPECT_EQ("01", beer.Excecao);
  EXPECT_EQ("Cerveja Ex 01; chope", beer.Descricao);
  EXPECT_DOUBLE_EQ(25, beer.Estadual);

  EXPECT_EQ(TDAZoIBPTaxTabela::tabLST, table_.Itens()[3]->Tabela);
  EXPECT_EQ(TDAZoIBPTaxTabela::tabNBS, table_.Itens()[4]->Tabela);
  EXPECT_EQ("Parafuso \"sextavado\" & porca", table_.Itens()[6]->Descricao);

  ASSERT_EQ(3u, errors_.size());
  EXPECT_EQ("Linha 3: Registro inválido, quantidade de colunas \"12\" diferente do esperado \"13\"!",
            errors_[0].second);
  // Arquivo() keeps the header at index 0, so the number in a message is also the index of its
  // line: "Linha 3" is Arquivo()[3]. The handler gets that line unchanged.
  EXPECT_EQ(table_.Arquivo()[3], errors_[0].first);
  EXPECT_EQ("Linha 4: Registro inválido, registro em branco!", errors_[1].second);
  EXPECT_EQ("", errors_[1].first);
  EXPECT_TRUE(errors_[2].second.starts_with("Linha 5: ")) << errors_[2].second;
  // The text after the prefix comes from the failed conversion, so the test requires that there is
  // some without fixing its wording.
  EXPECT_GT(errors_[2].second.size(), std::string("Linha 5: ").size());
  EXPECT_TRUE(errors_[2].first.starts_with("22042100;")) << errors_[2].first;
  // The line whose kind did not convert leaves no record behind.
  for (int i = 0; i < table_.Itens().Count(); ++i) EXPECT_NE("22042100", table_.Itens()[i]->NCM);
}

TEST_F(IbptaxTable, TakesValidityKeyVersionAndSourceFromTheFirstDataLine) {
  EXPECT_EQ(EncodeDate(2026, 1, 1), table_.VigenciaInicio());
  EXPECT_EQ(EncodeDate(2026, 6, 30), table_.VigenciaFim());
  EXPECT_EQ("A1B2C3", table_.ChaveArquivo());
  EXPECT_EQ("26.1.A", table_.VersaoArquivo());
  EXPECT_EQ("IBPT/empresometro.com.br", table_.Fonte);
}

// Validity, key, version and source are taken from the first data line alone. Here it lacks the
// source and has 12 fields, so it gives neither a record nor table data, and the complete second
// line does not stand in for it.
TEST(Ibptax, AFirstDataLineOfTwelveFieldsLeavesTheTableDataEmpty) {
  TDAZoIBPTax table;
  // A previous load's table data must not survive a reload either.
  ASSERT_TRUE(table.AbrirTabela(Fixture().string()));
  const std::vector<std::string> lines = {
      kCabecalho,
      "22041010;;0;Vinho espumante;7.5;9.1;25;0;01/01/2026;30/06/2026;A1B2C3;26.1.A",
      "01012100;;0;Cavalos;13.45;4.2;18;0;01/01/2026;30/06/2026;A1B2C3;26.1.A;IBPT",
  };
  ASSERT_TRUE(table.AbrirTabela(&lines));
  ASSERT_EQ(1, table.Itens().Count());
  EXPECT_EQ("01012100", table.Itens()[0]->NCM);
  // Zero is the empty date. The fixture loaded just before had set both dates, so zero here also
  // shows that the reload cleared them.
  EXPECT_EQ(0, table.VigenciaInicio());
  EXPECT_EQ(0, table.VigenciaFim());
  EXPECT_EQ("", table.ChaveArquivo());
  EXPECT_EQ("", table.VersaoArquivo());
  EXPECT_EQ("", table.Fonte);
}

TEST(Ibptax, UnreadableLinesPassSilentlyWithoutAHandler) {
  TDAZoIBPTax table;
  // An empty line, a line of three fields and a valid one. The last has 12 semicolons and thus 13
  // fields, the five final ones empty, which is enough for a record.
  const std::vector<std::string> lines = {kCabecalho, "", "1;2;3", "01012100;;0;Cavalos;1;2;3;4;;;;;"};
  EXPECT_TRUE(table.AbrirTabela(&lines));
  EXPECT_EQ(1, table.Itens().Count());
  EXPECT_EQ(0, table.VigenciaInicio());
}

TEST(Ibptax, AnOutOfRangeKindIsAConversionError) {
  TDAZoIBPTax table;
  Errors errors;
  table.OnErroImportacao = [&](const std::string& line, const std::string& error) { errors.emplace_back(line, error); };
  const std::vector<std::string> lines = {kCabecalho, "01012100;;7;Cavalos;1;2;3;4;;;;;", "01012100;; 1 ;Cavalos;1;2;3;4;;;;;"};
  EXPECT_TRUE(table.AbrirTabela(&lines));
  ASSERT_EQ(1, table.Itens().Count());
  EXPECT_EQ(TDAZoIBPTaxTabela::tabNBS, table.Itens()[0]->Tabela);
  ASSERT_EQ(1u, errors.size());
  EXPECT_TRUE(errors[0].second.starts_with("Linha 1: ")) << errors[0].second;
}

TEST(Ibptax, ReadsStreamsByTheirByteOrderMarkAndListsAsText) {
  const std::string line = "01012100;;0;Cavalos de raça;1;2;3;4;;;;;";
  struct Case {
    std::string bytes;
    const char* what;
  };
  // The mark decides the decoding: with it the bytes are UTF-8, without it Windows-1252, where ç
  // is the single byte E7. The literal is split after \xE7 because the following "a" would
  // otherwise be read as another hex digit of the escape.
  const Case cases[] = {
      {"\xEF\xBB\xBF" + kCabecalho + "\r\n" + line + "\r\n", "UTF-8 with a mark"},
      {kCabecalho + "\n" + "01012100;;0;Cavalos de ra\xE7" "a;1;2;3;4;;;;;", "Windows-1252"},
  };
  for (const Case& c : cases) {
    TDAZoIBPTax table;
    std::istringstream in(c.bytes);
    ASSERT_TRUE(table.AbrirTabela(in)) << c.what;
    ASSERT_EQ(1, table.Itens().Count()) << c.what;
    EXPECT_EQ("Cavalos de raça", table.Itens()[0]->Descricao) << c.what;
    // Header plus one data line. The first input ends in a line break and the second does not, and
    // neither gains an extra empty line.
    EXPECT_EQ(2u, table.Arquivo().size()) << c.what;
  }

  TDAZoIBPTax table;
  const std::vector<std::string> onlyHeader = {kCabecalho};
  // A header without data lines is reported by returning false, not by an exception.
  EXPECT_FALSE(table.AbrirTabela(&onlyHeader));
  EXPECT_EQ(0, table.Itens().Count());
}

// A refused opening must fail before the current table is touched, so both the raw lines and the
// records are compared with their state before the attempts.
TEST(Ibptax, OpeningRefusalsChangeNothing) {
  testsupport::TempDir dir;
  TDAZoIBPTax table;
  ASSERT_TRUE(table.AbrirTabela(Fixture().string()));
  const std::vector<std::string> before = table.Arquivo();
  const std::string missing = (dir / "x.csv").string();
  EXPECT_EQ("Arquivo informado \"" + missing + "\" não encontrando!", ErrorOf([&] { table.AbrirTabela(missing); }));
  try {
    // The cast selects the list overload for the null pointer. This refusal is an EReadError, so
    // it is caught here instead of through ErrorOf, which handles EDAZoIBPTax.
    table.AbrirTabela(static_cast<const std::vector<std::string>*>(nullptr));
    ADD_FAILURE() << "no error for a missing list";
  } catch (const EReadError& e) {
    EXPECT_EQ("TStringList não pode ser vazio!", e.Message());
  }
  EXPECT_EQ(before, table.Arquivo());
  EXPECT_EQ(7, table.Itens().Count());

  TDAZoIBPTax empty;
  // An empty or blank file name means "download instead", so without an address the complaint is
  // about the URL and not about a missing file. DownloadTabela called directly words the same lack
  // differently.
  EXPECT_EQ("URL para download da tabela IBPT não foi informada!", ErrorOf([&] { empty.AbrirTabela(""); }));
  EXPECT_EQ("URL para download da tabela IBPT não foi informada!", ErrorOf([&] { empty.AbrirTabela("   "); }));
  EXPECT_EQ("URL do arquivo .csv não foi informado em \"URLDownload!\"", ErrorOf([&] { empty.DownloadTabela(); }));
  empty.URLDownload = "  ";
  EXPECT_EQ("URL do arquivo .csv não foi informado em \"URLDownload!\"", ErrorOf([&] { empty.DownloadTabela(); }));
}

TEST(Ibptax, OpeningWithoutAFileDownloadsOnceFromTheAddress) {
  fakes::THttpStub stub;
  const std::string csv = ReadBytes(Fixture());
  // A handler answers however many requests arrive, so the request counts below depend on the
  // component alone and not on how many replies were queued.
  stub.SetHandler([&](const fakes::TStubRequest&) {
    return fakes::Reply(200, "OK", csv, {{"Content-Type", "text/csv"}});
  });
  TDAZoIBPTax table;
  table.URLDownload = stub.BaseUrl() + "/index.php?sdmon=files/TabelaIBPTaxSP.csv";
  ASSERT_TRUE(table.AbrirTabela(""));
  EXPECT_EQ(7, table.Itens().Count());
  EXPECT_EQ("Cavalos reprodutores de raça pura", table.Itens()[0]->Descricao);
  ASSERT_EQ(1u, stub.RequestCount());
  EXPECT_EQ("/index.php?sdmon=files/TabelaIBPTaxSP.csv", stub.Requests()[0].target);

  // Once a table is loaded, an empty name returns true without asking the server again, and the
  // count stays at 1. DownloadTabela fetches regardless of what is loaded, which raises it to 2.
  EXPECT_TRUE(table.AbrirTabela(""));
  EXPECT_EQ(1u, stub.RequestCount());
  EXPECT_TRUE(table.DownloadTabela());
  EXPECT_EQ(2u, stub.RequestCount());
}

TEST(Ibptax, AFailedDownloadKeepsWhatTheTableHeld) {
  fakes::THttpStub stub;
  // A single queued 404. The HTTP error must leave DownloadTabela as EDAZoHTTPError before the
  // lines and records from the fixture are replaced.
  stub.Enqueue(fakes::Reply(404, "Not Found", "sem tabela"));
  TDAZoIBPTax table;
  ASSERT_TRUE(table.AbrirTabela(Fixture().string()));
  const std::vector<std::string> before = table.Arquivo();
  table.URLDownload = stub.BaseUrl() + "/TabelaIBPTaxSP.csv";
  EXPECT_THROW(table.DownloadTabela(), EDAZoHTTPError);
  EXPECT_EQ(before, table.Arquivo());
  EXPECT_EQ(7, table.Itens().Count());
}

// Both forms of Procurar and both forms of Exportar share the same precondition and the same
// message when nothing has been loaded.
TEST(Ibptax, SearchesBeforeAnyLoadAreRefused) {
  TDAZoIBPTax table;
  std::string ex, descricao;
  int tabela = 0;
  double a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ("Tabela de itens ainda não foi aberta!",
            ErrorOf([&] { table.Procurar("0101", "", TDAZoIBPTaxTabela::tabNCM, true); }));
  EXPECT_EQ("Tabela de itens ainda não foi aberta!",
            ErrorOf([&] { table.Procurar("0101", ex, descricao, tabela, a, b, c, d, true); }));
  testsupport::TempDir dir;
  EXPECT_EQ("Tabela de itens ainda não foi aberta!",
            ErrorOf([&] { table.Exportar((dir / "x.txt").string(), TDAZoIBPTaxExporta::exTXT); }));
  EXPECT_EQ("Tabela de itens ainda não foi aberta!",
            ErrorOf([&] { table.Exportar((dir / "x.txt").string(), "|", false); }));
  // The check for a loaded table comes before the output is opened, so a refused export does not
  // leave an empty file behind.
  EXPECT_FALSE(fs::exists(dir / "x.txt"));
}

// This form of Procurar filters by code, Ex and kind together and returns null when no record
// meets all three. The test reads through the returned pointer and does not delete it.
TEST_F(IbptaxTable, FindsByCodeExAndKind) {
  struct Case {
    std::string codigo, ex;
    TDAZoIBPTaxTabela tabela;
    bool parcial;
    std::string ncm, descricao;  // empty: nothing found
  };
  // Code and Ex are trimmed before comparing. An empty Ex is no wildcard: 22030000 without Ex
  // skips the earlier "01" record and finds "Cervejas de malte". A partial code may sit anywhere
  // in the stored one, as 7130 does inside 84713012, but the kind still has to match.
  const Case cases[] = {
      {"22030000", "01", TDAZoIBPTaxTabela::tabNCM, false, "22030000", "Cerveja Ex 01; chope"},
      {" 22030000 ", "", TDAZoIBPTaxTabela::tabNCM, false, "22030000", "Cervejas de malte"},
      {"22030000", " 01 ", TDAZoIBPTaxTabela::tabNCM, false, "22030000", "Cerveja Ex 01; chope"},
      {"22030000", "02", TDAZoIBPTaxTabela::tabNCM, false, "", ""},
      {"7130", "", TDAZoIBPTaxTabela::tabNCM, false, "", ""},
      {"7130", "", TDAZoIBPTaxTabela::tabLST, false, "7130", "Serviço de manutenção"},
      {"7130", "", TDAZoIBPTaxTabela::tabNCM, true, "84713012", "Máquinas portáteis de processamento de dados"},
      {"0101", "", TDAZoIBPTaxTabela::tabNCM, true, "01012100", "Cavalos reprodutores de raça pura"},
      {"0101", "", TDAZoIBPTaxTabela::tabNCM, false, "", ""},
      {"1.0101", "", TDAZoIBPTaxTabela::tabNBS, false, "1.0101", "Serviços de construção de edificações"},
      {"1.0101", "", TDAZoIBPTaxTabela::tabNCM, false, "", ""},
  };
  for (const Case& c : cases) {
    TDAZoIBPTaxRegistro* found = table_.Procurar(c.codigo, c.ex, c.tabela, c.parcial);
    if (c.ncm.empty()) {
      EXPECT_EQ(nullptr, found) << c.codigo << "/" << c.ex;
      continue;
    }
    ASSERT_NE(nullptr, found) << c.codigo << "/" << c.ex;
    EXPECT_EQ(c.ncm, found->NCM) << c.codigo;
    EXPECT_EQ(c.descricao, found->Descricao) << c.codigo;
  }
}

// In this form Ex and kind are outputs, not filters, so the code alone decides. For 22030000 that
// gives the record with Ex 01, where the other form with an empty Ex gives the plain one.
TEST_F(IbptaxTable, TheSecondSearchTakesTheFirstCodeWhateverItsExAndKind) {
  struct Case {
    std::string codigo;
    bool parcial;
    std::string ex, descricao;
    int tabela;
    double nac, imp, est, mun;
  };
  // The numeric kinds are 0 for tabNCM, 1 for tabNBS and 2 for tabLST. With partial matching, 7130
  // yields 84713012 of kind 0 even though a record with exactly that code exists.
  const Case cases[] = {
      {"22030000", false, "01", "Cerveja Ex 01; chope", 0, 7.5, 9.1, 25, 0},
      {"7130", false, "", "Serviço de manutenção", 2, 0, 0, 0, 2.5},
      {"7130", true, "", "Máquinas portáteis de processamento de dados", 0, 15.1, 17.3, 12, 0},
      {"1.0101", false, "", "Serviços de construção de edificações", 1, 8.3, 0, 0, 3},
  };
  for (const Case& c : cases) {
    // Start values that no expected row contains, so an output left unwritten shows up even where
    // the right answer is empty or zero.
    std::string ex = "x", descricao = "x";
    int tabela = -1;
    double nac = -1, imp = -1, est = -1, mun = -1;
    ASSERT_TRUE(table_.Procurar(c.codigo, ex, descricao, tabela, nac, imp, est, mun, c.parcial)) << c.codigo;
    EXPECT_EQ(c.ex, ex) << c.codigo;
    EXPECT_EQ(c.descricao, descricao) << c.codigo;
    EXPECT_EQ(c.tabela, tabela) << c.codigo;
    EXPECT_DOUBLE_EQ(c.nac, nac) << c.codigo;
    EXPECT_DOUBLE_EQ(c.imp, imp) << c.codigo;
    EXPECT_DOUBLE_EQ(c.est, est) << c.codigo;
    EXPECT_DOUBLE_EQ(c.mun, mun) << c.codigo;
  }

  // On a miss the function returns false and leaves the caller's variables alone; a caller that
  // ignores the result would go on with its old values.
  std::string ex = "kept", descricao = "kept";
  int tabela = 9;
  double nac = 1, imp = 2, est = 3, mun = 4;
  EXPECT_FALSE(table_.Procurar("99999999", ex, descricao, tabela, nac, imp, est, mun, true));
  EXPECT_EQ("kept", ex);
  EXPECT_EQ("kept", descricao);
  EXPECT_EQ(9, tabela);
  EXPECT_EQ(4, mun);
}

class IbptaxExport : public IbptaxTable {
 protected:
  // The file's lines, read back from Windows-1252.
  std::vector<std::string> Export(TDAZoIBPTaxExporta kind, const std::string& name = "out") {
    const fs::path file = dir_ / name;
    table_.Exportar(file.string(), kind);
    // Decoding to UTF-8 comes first so that the lines compare with the literals of this source.
    // The line break that ends the last record does not add an empty element.
    return SplitLines(AnsiParaTexto(ReadBytes(file)));
  }

  testsupport::TempDir dir_;
};

TEST_F(IbptaxExport, TxtRecordsAreFixedWidth) {
  const fs::path file = dir_ / "tabela.txt";
  table_.Exportar(file.string(), TDAZoIBPTaxExporta::exTXT);
  const std::string bytes = ReadBytes(file);
  // A record is 431 bytes: code 10, Ex 2, kind 1, four rates of 4 digits each, description 400,
  // then CR LF. The widths count Windows-1252 bytes, so the file is cut into records before it is
  // decoded.
  ASSERT_EQ(7u * 431u, bytes.size());
  const std::string first = AnsiParaTexto(bytes.substr(0, 431));
  EXPECT_EQ("01012100  ", first.substr(0, 10));
  EXPECT_EQ("  0", first.substr(10, 3));
  // Rates are hundredths padded with zeros to four digits and written without separators: 13.45,
  // 4.2, 18 and 0 become 1345, 0420, 1800 and 0000.
  EXPECT_EQ("1345042018000000", first.substr(13, 16));
  const std::string descricao = "Cavalos reprodutores de raça pura";
  // The description has 33 characters but 34 bytes in UTF-8 because of the ç. The decoded record
  // is therefore 432 bytes long, and the length is taken from first.size() instead of a fixed 400.
  EXPECT_EQ(descricao + std::string(400 - 33, ' '), first.substr(29, first.size() - 29 - 2));
  // Every record ends where the next begins.
  for (size_t r = 0; r < 7; ++r) EXPECT_EQ("\r\n", bytes.substr(r * 431 + 429, 2)) << r;
  EXPECT_EQ("22030000  01", AnsiParaTexto(bytes.substr(431, 12)));
  // The fourth record: 7130 is padded to ten, its empty Ex gives two more spaces, and kind 2 ends
  // the 13 bytes.
  EXPECT_EQ("7130        2", bytes.substr(3 * 431, 13));
  // 2.5 * 100 as the municipal rate.
  EXPECT_EQ("0000000000000250", bytes.substr(3 * 431 + 13, 16));
}

// The four forms differ in separator and quoting but share the field order, in which the
// description comes last, after the rates. Quoted output wraps empty and numeric fields too and
// doubles inner quotes; unquoted output leaves them as they are.
TEST_F(IbptaxExport, DelimitedFormsWriteTheEightFieldsInOrder) {
  struct Case {
    std::function<std::vector<std::string>()> write;
    std::string first, screw;
  };
  // The lambdas write when the loop calls them, not while the array is built. The first row's
  // t.csv stays on disk and is read again after the loop for its raw bytes.
  const Case cases[] = {
      {[&] { return Export(TDAZoIBPTaxExporta::exCSV, "t.csv"); },
       R"("01012100";"";"0";"13.45";"4.2";"18";"0";"Cavalos reprodutores de raça pura")",
       R"("73181500";"";"0";"11.2";"13.4";"18";"0";"Parafuso ""sextavado"" & porca")"},
      {[&] { return Export(TDAZoIBPTaxExporta::exDSV, "t.dsv"); },
       R"("01012100","","0","13.45","4.2","18","0","Cavalos reprodutores de raça pura")",
       R"("73181500","","0","11.2","13.4","18","0","Parafuso ""sextavado"" & porca")"},
      {[&] {
         table_.Exportar((dir_ / "t.txt").string(), "|", false);
         return SplitLines(AnsiParaTexto(ReadBytes(dir_ / "t.txt")));
       },
       "01012100||0|13.45|4.2|18|0|Cavalos reprodutores de raça pura",
       "73181500||0|11.2|13.4|18|0|Parafuso \"sextavado\" & porca"},
      {[&] {
         table_.Exportar((dir_ / "q.txt").string(), "\t", true);
         return SplitLines(AnsiParaTexto(ReadBytes(dir_ / "q.txt")));
       },
       "\"01012100\"\t\"\"\t\"0\"\t\"13.45\"\t\"4.2\"\t\"18\"\t\"0\"\t\"Cavalos reprodutores de raça pura\"",
       "\"73181500\"\t\"\"\t\"0\"\t\"11.2\"\t\"13.4\"\t\"18\"\t\"0\"\t\"Parafuso \"\"sextavado\"\" & porca\""},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = c.write();
    ASSERT_EQ(7u, lines.size()) << c.first;
    EXPECT_EQ(c.first, lines[0]);
    EXPECT_EQ(c.screw, lines[6]);
  }
  // Records end in CR LF, and the file is Windows-1252.
  const std::string bytes = ReadBytes(dir_ / "t.csv");
  EXPECT_NE(std::string::npos, bytes.find("ra\xE7" "a pura\"\r\n\"22030000\""));
}

TEST_F(IbptaxExport, ACsvWrittenWithDoubledQuotesReadsBackTheSame) {
  table_.Exportar((dir_ / "t.csv").string(), TDAZoIBPTaxExporta::exCSV);
  std::vector<std::string> lines = SplitLines(AnsiParaTexto(ReadBytes(dir_ / "t.csv")));
  std::vector<std::string> fields;
  // SepararCampos gets the same quote and separator that exCSV writes, so the doubled quotes
  // around "sextavado" must collapse to single ones in the eighth field.
  SepararCampos(lines[6], fields, U'"', U';');
  ASSERT_EQ(8u, fields.size());
  EXPECT_EQ("Parafuso \"sextavado\" & porca", fields[7]);
}

TEST_F(IbptaxExport, XmlHasOneImpostoPerRecordWithTheEightElements) {
  // The test does not create the "sub" folder; Exportar has to make it before it writes the file.
  const fs::path file = dir_ / "sub" / "tabela.xml";
  table_.Exportar(file.string(), TDAZoIBPTaxExporta::exXML);
  const std::string xml = AnsiParaTexto(ReadBytes(file));
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><IBPTax><imposto>")) << xml.substr(0, 80);
  EXPECT_TRUE(xml.ends_with("</imposto></IBPTax>"));
  EXPECT_EQ(std::string::npos, xml.find('\n'));
  size_t count = 0;
  // Searching on from p + 1 finds the next opening tag. The closing tag has a slash and does not
  // match, so the count equals the number of records.
  for (size_t p = xml.find("<imposto>"); p != std::string::npos; p = xml.find("<imposto>", p + 1)) ++count;
  EXPECT_EQ(7u, count);
  EXPECT_NE(std::string::npos,
            xml.find("<imposto><ncm>01012100</ncm><ex></ex><tabela>0</tabela><aliqFedNac>13.45</aliqFedNac>"
                     "<aliqFedImp>4.2</aliqFedImp><aliqEst>18</aliqEst><aliqMun>0</aliqMun>"
                     "<descricao>Cavalos reprodutores de raça pura</descricao></imposto>"));
  EXPECT_NE(std::string::npos, xml.find("<descricao>Parafuso &quot;sextavado&quot; &amp; porca</descricao>"));
}

TEST_F(IbptaxExport, HtmlPageHasTheHeaderOneRowPerRecordAndTheClosingLines) {
  // Rates in the page follow the system decimal separator, unlike the point in the delimited
  // files, so the test switches to a comma to make that visible: 13.45 appears as 13,45.
  const TFormatSettings saved = CopiarFormatoSistema();
  TFormatSettings comma = saved;
  comma.DecimalSeparator = ',';
  comma.ThousandSeparator = '.';
  DefinirFormatoSistema(comma);
  const fs::path file = dir_ / "novo" / "tabela.html";
  table_.Exportar(file.string(), TDAZoIBPTaxExporta::exHTML);
  // The settings are shared by the whole process. They are put back before the fatal assertions
  // below, since one of those returning early would leave the comma in force for later tests.
  DefinirFormatoSistema(saved);

  const std::string bytes = ReadBytes(file);
  const std::vector<std::string> lines = SplitLines(AnsiParaTexto(bytes));
  const std::vector<std::string> header = {
      "<html>",
      "<head>",
      "    <title>Tabela Imposto no Cupom</title>",
      "    <style type=\"text/css\">",
      "        body{font-family: Arial;}",
      "        th{color:white; font-size:8pt; background-color: black;}",
      "        tr{font-size:8pt;}",
      "        tr:nth-child(2n+1) {background-color: #DCDCDC;}",
      "    </style>",
      "</head>",
      "<body>",
      "    <table>",
      "        <tr>",
      "          <th>NCM</th>",
      "          <th>Exceção</th>",
      "          <th>Tabela</th>",
      "          <th>Aliq. Federal Nacional</th>",
      "          <th>Aliq. Federal Importado</th>",
      "          <th>Aliq. Estadual</th>",
      "          <th>Aliq. Municipal</th>",
      "          <th>Descrição</th>",
      "        </tr>",
  };
  // 22 header lines, ten per record (the row tags around eight cells) and three closing lines, 95
  // in all.
  ASSERT_EQ(22u + 7u * 10u + 3u, lines.size());
  EXPECT_EQ(header, std::vector<std::string>(lines.begin(), lines.begin() + 22));
  const std::vector<std::string> firstRow = {"<tr>",           "<td>01012100</td>", "<td></td>",
                                             "<td>0</td>",     "<td>13,45</td>",    "<td>4,2</td>",
                                             "<td>18</td>",    "<td>0</td>",
                                             "<td>Cavalos reprodutores de raça pura</td>", "</tr>"};
  EXPECT_EQ(firstRow, std::vector<std::string>(lines.begin() + 22, lines.begin() + 32));
  // Index 90: past the header and six full rows, then the ninth line of the last row, which holds
  // the description.
  EXPECT_EQ("<td>Parafuso &quot;sextavado&quot; &amp; porca</td>", lines[22 + 6 * 10 + 8]);
  EXPECT_EQ((std::vector<std::string>{"    </table>", "</body>", "</html>"}),
            std::vector<std::string>(lines.end() - 3, lines.end()));
  EXPECT_TRUE(bytes.ends_with("</html>\r\n"));
  EXPECT_EQ(std::string::npos, bytes.find("\n\n"));
}

TEST_F(IbptaxExport, AnExportReplacesTheFile) {
  const fs::path file = dir_ / "t.csv";
  {
    // The inner block closes the stream, so the filler is on disk before the export. At 10000
    // bytes it is longer than the seven CSV records, and a file overwritten without truncation
    // would still end in '#'.
    std::ofstream old(file, std::ios::binary);
    old << std::string(10000, '#');
  }
  table_.Exportar(file.string(), TDAZoIBPTaxExporta::exCSV);
  EXPECT_EQ(std::string::npos, ReadBytes(file).find('#'));
}

// ---- Web API ----

constexpr const char* kCnpj = "11.222.333/0001-81";

// Connects the component to a TLS stub with a usable token and CNPJ. The token contains a space
// and the CNPJ its punctuation, so the expected addresses also show the encoding and the reduction
// to digits.
class IbptaxApi : public ::testing::Test {
 protected:
  // Static because the constructor calls it to initialise stub_, before the fixture's members
  // exist.
  static fakes::TStubOptions Tls() {
    fakes::TStubOptions options;
    options.tls = true;
    return options;
  }

  IbptaxApi() : stub_(Tls()) {
    api_.URLAPI = stub_.BaseUrl();
    api_.HTTPSend().Settings().caFile = stub_.CaFile();
    api_.Token = "tok en";
    api_.CNPJEmpresa = kCnpj;
  }

  void Answer(const std::string& body) {
    stub_.Enqueue(fakes::Reply(200, "OK", body, {{"Content-Type", "application/json; charset=utf-8"}}));
  }

  // Declared ahead of api_, so the server exists before the component is pointed at it and
  // outlives it on destruction.
  fakes::THttpStub stub_;
  TDAZoIBPTax api_;
};

// The checks stop at the first problem: token, CNPJ present, CNPJ valid, code, UF, and for
// products the Ex number. Rows leave later arguments bad as well, so a changed order would produce
// a different message.
TEST_F(IbptaxApi, ConfigurationAndArgumentChecksComeInOrder) {
  struct Case {
    std::string token, cnpj, codigo, uf;
    int ex;
    std::string message;
  };
  // The second CNPJ differs from the valid one in its last check digit, 82 instead of 81. An Ex of
  // -1 is refused because 0 is the way to say that there is none.
  const Case product[] = {
      {"", "", "", "", -1, "Token não foi configurado no componente DAZoIBPTax."},
      {"  ", "", "", "", -1, "Token não foi configurado no componente DAZoIBPTax."},
      {"t", " ", "", "", -1, "CNPJ não foi configurado no componente DAZoIBPTax."},
      {"t", "11.222.333/0001-82", "", "", -1, "CNPJ configurado é inválido."},
      {"t", kCnpj, "", "", -1, "NCM não foi informado."},
      {"t", kCnpj, "22030000", "", -1, "UF não foi informado."},
      {"t", kCnpj, "22030000", "SP", -1, "Informe 0 quando não houver exceção ou o código da exceção."},
  };
  for (const Case& c : product) {
    TDAZoIBPTax api;
    api.Token = c.token;
    api.CNPJEmpresa = c.cnpj;
    EXPECT_EQ(c.message, ErrorOf([&] { api.API_ConsultarProduto(c.codigo, c.uf, c.ex, "", "", "", 0, ""); }));
  }
  const Case service[] = {
      {"", "", "", "", 0, "Token não foi configurado no componente DAZoIBPTax."},
      {"t", "", "", "", 0, "CNPJ não foi configurado no componente DAZoIBPTax."},
      {"t", "123", "", "", 0, "CNPJ configurado é inválido."},
      {"t", kCnpj, "", "", 0, "Código NBS/LC-116 não foi informado."},
      {"t", kCnpj, "1.0101", "", 0, "UF não foi informado."},
  };
  for (const Case& c : service) {
    TDAZoIBPTax api;
    api.Token = c.token;
    api.CNPJEmpresa = c.cnpj;
    EXPECT_EQ(c.message, ErrorOf([&] { api.API_ConsultarServico(c.codigo, c.uf, "", "", 0); }));
  }
  EXPECT_EQ(0u, stub_.RequestCount());
}

TEST_F(IbptaxApi, ProductQueryAsksWithTheKeysInOrderAndFillsTheAnswerByName) {
  // The description holds a colon, commas and escaped quotes, which a naive split of the text
  // would break on, and the unknown name "extra" must be ignored.
  const std::string body =
      R"({"codigo":"22030000","uf":"SP","ex":1,"descricao":"Cerveja: malte, \"puro\", lata","nacional":7.85,)"
      R"("estadual":25,"municipal":0,"importado":9.9,"vigenciaInicio":"01/01/2026","vigenciaFim":"30/06/2026",)"
      R"("chave":"A1B2C3","versao":"26.1.A","fonte":"IBPT/empresometro.com.br","valor":10.5,)"
      R"("valorTributoNacional":0.82426,"valorTributoEstadual":2.625,"valorTributoMunicipal":0,)"
      R"("valorTributoImportado":1.0395,"extra":"ignorado"})";
  Answer(body);
  const TDAZoIBPTaxProdutoDTO dto =
      api_.API_ConsultarProduto("22030000", "SP", 1, "CERV-01", "Cerveja lata", "UN", 10.5, "7891234567895");

  ASSERT_EQ(1u, stub_.RequestCount());
  // The internal code is an early argument but the last key of the query. Spaces become %20 and
  // the value keeps a decimal point.
  EXPECT_EQ("/api/v1/produtos?token=tok%20en&cnpj=11222333000181&codigo=22030000&uf=SP&ex=1"
            "&descricao=Cerveja%20lata&unidadeMedida=UN&valor=10.5&gtin=7891234567895&codigoInterno=CERV-01",
            stub_.Requests()[0].target);
  EXPECT_EQ("GET", stub_.Requests()[0].method);

  EXPECT_EQ("22030000", dto.Codigo);
  EXPECT_EQ("SP", dto.UF);
  EXPECT_EQ(1, dto.EX);
  EXPECT_EQ("Cerveja: malte, \"puro\", lata", dto.Descricao);
  EXPECT_DOUBLE_EQ(7.85, dto.Nacional);
  EXPECT_DOUBLE_EQ(25, dto.Estadual);
  EXPECT_DOUBLE_EQ(0, dto.Municipal);
  EXPECT_DOUBLE_EQ(9.9, dto.Importado);
  EXPECT_EQ(EncodeDate(2026, 1, 1), dto.VigenciaInicio);
  EXPECT_EQ(EncodeDate(2026, 6, 30), dto.VigenciaFim);
  EXPECT_EQ("A1B2C3", dto.Chave);
  EXPECT_EQ("26.1.A", dto.Versao);
  EXPECT_EQ("IBPT/empresometro.com.br", dto.Fonte);
  EXPECT_DOUBLE_EQ(10.5, dto.Valor);
  // Currency holds four decimals, so 0.82426 is rounded to 0.8243.
  EXPECT_EQ(Currency::Parse("0.8243"), dto.ValorTributoNacional);
  EXPECT_EQ(Currency::Parse("2.625"), dto.ValorTributoEstadual);
  EXPECT_EQ(Currency(), dto.ValorTributoMunicipal);
  EXPECT_EQ(Currency::Parse("1.0395"), dto.ValorTributoImportado);
  EXPECT_EQ(body, dto.JSON);
}

TEST_F(IbptaxApi, TheValueIsWrittenWithAtMostTwoDecimalsAndTheInternalCodeOnlyWhenGiven) {
  struct Case {
    double valor;
    std::string codigoProprio, tail;
  };
  // Trailing zeros are dropped and 1234.567 rounds to 1234.57. An empty gtin still sends its key,
  // whereas a blank internal code sends none; comparing the end of the address proves that
  // absence.
  const Case cases[] = {
      {10, "", "&valor=10&gtin="},
      {1234.567, "  ", "&valor=1234.57&gtin="},
      {0.1, "", "&valor=0.1&gtin="},
      {2.5, "A&B", "&valor=2.5&gtin=&codigoInterno=A%26B"},
  };
  // One reply is queued per case before the first call. An empty object is enough, since the test
  // looks at the requests and not at the answers.
  for (size_t i = 0; i < std::size(cases); ++i) Answer("{}");
  for (const Case& c : cases) {
    const size_t before = stub_.RequestCount();
    api_.API_ConsultarProduto("22030000", "SP", 0, c.codigoProprio, "", "", c.valor, "");
    ASSERT_EQ(before + 1, stub_.RequestCount());
    EXPECT_TRUE(stub_.Requests().back().target.ends_with(c.tail)) << stub_.Requests().back().target;
  }
}

TEST_F(IbptaxApi, ServiceQueryReadsTheKindAndMissingNamesGiveDefaults) {
  // Names start with a capital here, unlike in the product answer, and the rate is a string with a
  // decimal comma that must read as 8.3. The names left out give zero, an empty date or empty
  // text.
  const std::string body = R"({"Codigo":"1.0101","UF":"RJ","Descricao":"Obras","Tipo":"NBS","Nacional":"8,3"})";
  Answer(body);
  const TDAZoIBPTaxServicoDTO dto = api_.API_ConsultarServico("1.0101", "RJ", "Obra civil", "H", 100);
  ASSERT_EQ(1u, stub_.RequestCount());
  EXPECT_EQ("/api/v1/servicos?token=tok%20en&cnpj=11222333000181&codigo=1.0101&uf=RJ&descricao=Obra%20civil"
            "&unidadeMedida=H&valor=100",
            stub_.Requests()[0].target);
  EXPECT_EQ("1.0101", dto.Codigo);
  EXPECT_EQ("RJ", dto.UF);
  EXPECT_EQ("Obras", dto.Descricao);
  EXPECT_EQ("NBS", dto.Tipo);
  EXPECT_DOUBLE_EQ(8.3, dto.Nacional);
  EXPECT_DOUBLE_EQ(0, dto.Estadual);
  EXPECT_EQ(0, dto.VigenciaInicio);
  EXPECT_EQ("", dto.Chave);
  EXPECT_EQ(Currency(), dto.ValorTributoNacional);
  EXPECT_EQ(body, dto.JSON);
}

// A 200 reply that is not a JSON object raises no error. The fields keep their defaults, and the
// raw text in JSON is what tells the caller that nothing was parsed.
TEST_F(IbptaxApi, AnAnswerThatIsNoObjectGivesDefaultsAndKeepsTheText) {
  Answer("sem dados");
  const TDAZoIBPTaxProdutoDTO dto = api_.API_ConsultarProduto("22030000", "SP", 0, "", "", "", 1, "");
  EXPECT_EQ("", dto.Codigo);
  EXPECT_EQ(0, dto.EX);
  EXPECT_EQ("sem dados", dto.JSON);
}

// A failed status raises the transport's EDAZoHTTPError, so callers have to handle it apart from
// the EDAZoIBPTax of the argument checks.
TEST_F(IbptaxApi, HttpFailuresArriveUnchanged) {
  stub_.Enqueue(fakes::Reply(401, "Unauthorized", R"({"message":"token inválido"})"));
  try {
    api_.API_ConsultarProduto("22030000", "SP", 0, "", "", "", 1, "");
    ADD_FAILURE() << "no error";
  } catch (const EDAZoHTTPError& e) {
    EXPECT_TRUE(e.Message().starts_with("Erro HTTP: 401 Unauthorized")) << e.Message();
  }
}

}  // namespace
