/*
 * Runs the loader that copies CSV files into the shared base_sistema schema and from there into
 * the company databases it is given, against a real server. The tests take the project's own data
 * folder or write small CSV files into a temporary one, call the loader, then read both schemas
 * back with SQL. The returned load result holds a situation and a message per file, or one text
 * when the reference schema itself does not fit. Company tables must exist before rows can reach
 * them, so the tests that read those tables call Rodar first.
 */
#include "database/schema/base_sistema.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "database/schema/def_vlmr.h"
#include "platform/db/query.h"
#include "schema_fixture.h"
#include "support/temp_dir.h"

namespace {

using schematest::Esquema;

// The reference schema has a fixed name: each case drops it before and after (the program's cases hold a lock).
class BaseSistema : public Esquema {
 protected:
  void SetUp() override {
    Esquema::SetUp();
    Exec("DROP DATABASE IF EXISTS base_sistema");
  }
  // A failing drop, for instance on a connection the test left broken, is swallowed so that
  // Esquema::TearDown still runs.
  void TearDown() override {
    try {
      Conn().ExecDirect("DROP DATABASE IF EXISTS base_sistema");
    } catch (...) {
    }
    Esquema::TearDown();
  }
  // Binary mode keeps "\r\n" and "\n" exactly as the test wrote them. The temporary stream closes
  // at the end of the statement, so the text is on disk before the loader opens it, and a second
  // call replaces the earlier file.
  void Gravar(const std::string& arquivo, const std::string& conteudo) {
    std::ofstream(pasta_ / arquivo, std::ios::binary) << conteudo;
  }
  TCargaBaseSistema Carregar(const std::string& pasta) { return CarregarBaseSistema(Conn(), pasta, {DatabaseName()}); }
  TCargaBaseSistema Carregar() { return Carregar(pasta_.Path().string()); }
  // A file absent from the result fails the test but lets it go on, so the value returned then is
  // only a filler. Mensagem gives an empty text in that case.
  static TCargaArquivo::TSituacao Situacao(const TCargaBaseSistema& c, const std::string& arquivo) {
    for (const TCargaArquivo& a : c.arquivos)
      if (a.arquivo == arquivo) return a.situacao;
    ADD_FAILURE() << arquivo << " não foi visto";
    return TCargaArquivo::SemMudanca;
  }
  static std::string Mensagem(const TCargaBaseSistema& c, const std::string& arquivo) {
    for (const TCargaArquivo& a : c.arquivos)
      if (a.arquivo == arquivo) return a.mensagem;
    return {};
  }
  testsupport::TempDir pasta_;
};

// The project's own files: every table loads, a new company database copies them at its first start.
TEST_F(BaseSistema, ProjectFilesFillTheSchemaAndANewCompanyCopiesThem) {
  const std::string dados = std::string(VELMORA_SOURCE_DIR) + "/data/base_sistema";
  // No such company exists yet, so this load can fill only the reference schema and must still end
  // well.
  const TCargaBaseSistema c = CarregarBaseSistema(Conn(), dados, {"velmora_ainda_nao_existe"});
  ASSERT_TRUE(c.Ok()) << c.incompativel;
  ASSERT_EQ(c.arquivos.size(), TabelasBaseSistema().size());
  for (const TCargaArquivo& a : c.arquivos) EXPECT_EQ(a.situacao, TCargaArquivo::Carregado) << a.arquivo;
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM base_sistema.cidades"), 5571);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM base_sistema.paises"), 231);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM base_sistema.ncm"), 10452);
  EXPECT_GT(Contar("SELECT COUNT(*) FROM base_sistema.cest"), 1000);
  EXPECT_GT(Contar("SELECT COUNT(*) FROM base_sistema.cfops"), 500);

  Rodar(false);
  // The company tables were created after the load, so the cities, NCM codes and countries read
  // below can have come only through this copy.
  TDefVLMR::ConfigInicial(Conn());
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', uf, cidade) FROM cidades WHERE codCidade = '3550308'"), "SP|São Paulo");
  EXPECT_EQ(Valor("SELECT cidade FROM cidades WHERE codCidade = '5105507'"), "Vila Bela da Santíssima Trindade");
  EXPECT_EQ(Valor("SELECT descricao FROM ncm WHERE codNcm = '96081000'").rfind("Canetas esferográficas", 0), 0u);
  // CONCAT_WS skips NULL arguments: without IFNULL a missing idNatOp would give "1" instead of
  // "1|-".
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', estoque, IFNULL(idNatOp, '-')) FROM cfops WHERE codCfop = '6108'"), "1|-");
  // A CFOP the new database seeds with its nature keeps its own row.
  EXPECT_EQ(Valor("SELECT IFNULL(idNatOp, '-') FROM cfops WHERE codCfop = '5102'"), "2");
  EXPECT_EQ(Valor("SELECT pais FROM paises WHERE codPais = '1058'"), "Brasil");
  // Nothing changed: a second run loads nothing again.
  const TCargaBaseSistema d = CarregarBaseSistema(Conn(), dados, {DatabaseName()});
  for (const TCargaArquivo& a : d.arquivos) EXPECT_EQ(a.situacao, TCargaArquivo::SemMudanca) << a.arquivo;
}

// A newer file: new codes and new texts reach the company, except where the company edited or deleted a row.
TEST_F(BaseSistema, ANewerFileUpdatesWhatTheCompanyDidNotEdit) {
  Rodar(false);
  // The first file ends its lines with CRLF and the second with LF; both must be read alike.
  Gravar("cidades.csv",
         "codCidade;uf;cidade\r\n2304400;CE;Fortaleza\r\n3550308;SP;Sao Paulo\r\n3304557;RJ;Rio de Janeiro\r\n"
         "4106902;PR;Curitiba\r\n");
  ASSERT_TRUE(Carregar().Ok());
  // The company has a row 9999999 that is not in the file, so the four cities are counted without
  // it.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM cidades WHERE codCidade <> '9999999'"), 4);
  // Three changes follow: an edited text, an edit of case only and a deletion. Against the second
  // file, 2304400 keeps "FORTALEZA - CE", 4106902 stays deleted, the untouched 3304557 takes its
  // new text and 5300108 arrives as new.
  Exec("UPDATE cidades SET cidade = 'FORTALEZA - CE' WHERE codCidade = '2304400'");
  // A comparison that ignores case would take this row for unedited and overwrite it with "São
  // Paulo".
  Exec("UPDATE cidades SET cidade = 'SAO PAULO' WHERE codCidade = '3550308'");  // the case alone differs
  Exec("DELETE FROM cidades WHERE codCidade = '4106902'");
  Exec("COMMIT");
  Gravar("cidades.csv",
         "codCidade;uf;cidade\n2304400;CE;Fortaleza Nova\n3550308;SP;São Paulo\n3304557;RJ;Rio de Janeiro (novo)\n"
         "4106902;PR;Curitiba\n5300108;DF;Brasília\n");
  const TCargaBaseSistema c = Carregar();
  ASSERT_TRUE(c.Ok());
  EXPECT_EQ(Situacao(c, "cidades.csv"), TCargaArquivo::Carregado);
  EXPECT_EQ(Coluna("SELECT CONCAT_WS('|', codCidade, cidade) FROM cidades WHERE codCidade <> '9999999' ORDER BY 1"),
            (std::vector<std::string>{"2304400|FORTALEZA - CE", "3304557|Rio de Janeiro (novo)", "3550308|SAO PAULO",
                                      "5300108|Brasília"}));
  // The reference schema follows the newest file in full, including the rows the company edited or
  // deleted.
  EXPECT_EQ(Coluna("SELECT CONCAT_WS('|', codCidade, cidade) FROM base_sistema.cidades ORDER BY 1"),
            (std::vector<std::string>{"2304400|Fortaleza Nova", "3304557|Rio de Janeiro (novo)", "3550308|São Paulo",
                                      "4106902|Curitiba", "5300108|Brasília"}));
  // Committed: another session sees it.
  auto outra = Connect();
  db::TQuery q(*outra, "SELECT COUNT(*) FROM base_sistema.cidades");
  q.Open();
  EXPECT_EQ(q.Field(0).AsInt64(), 5);
}

// A bad line anywhere refuses the whole file, named with its line; the other files still load.
TEST_F(BaseSistema, ABadLineLoadsNothingOfItsFile) {
  Rodar(false);
  const struct {
    const char* conteudo;
    const char* esperado;
  } casos[] = {
      {"codNcm;descricao\n96081000;Canetas\n9608200;Curta\n", "ncm.csv, linha 3: codNcm \"9608200\" tem 7"},
      {"codNcm;descricao\n96081000;Canetas\n96082000;Marcadores;extra\n", "ncm.csv, linha 3: 3 colunas em vez de 2"},
      {"codNcm;descricao\n96081000;Canetas\n9608200A;Letra\n", "linha 3: codNcm \"9608200A\" não é um código"},
      {"codNcm;descricao\n96081000;Canetas\n96081000;De novo\n", "ncm.csv, linha 3: código repetido"},
      {"codNcm;descr\n96081000;Canetas\n", "ncm.csv, linha 1: as colunas são \"codNcm;descr\""},
      {"codNcm;descricao\n96081000;\"Canetas; e lápis\n", "ncm.csv, linha 2: aspas sem par"},
      {"codNcm;descricao\n96081000;Canetas\n\n", "ncm.csv, linha 3: 1 colunas em vez de 2"},
      {"codNcm;descricao\n96081000;Can\xE9tas\n", "ncm.csv, linha 2: texto que não é UTF-8"},
  };
  Gravar("paises.csv", "codPais;pais\n1058;Brasil\n");
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.conteudo);
    Gravar("ncm.csv", caso.conteudo);
    const TCargaBaseSistema c = Carregar();
    // One refused file makes the whole result not Ok, although paises.csv loads beside it.
    EXPECT_FALSE(c.Ok());
    EXPECT_EQ(Situacao(c, "ncm.csv"), TCargaArquivo::Recusado);
    EXPECT_NE(Mensagem(c, "ncm.csv").find(caso.esperado), std::string::npos) << Mensagem(c, "ncm.csv");
    // The valid row 96081000 before the fault must be in neither schema, so the sum of both counts
    // is zero.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM base_sistema.ncm") + Contar("SELECT COUNT(*) FROM ncm"), 0);
  }
  EXPECT_EQ(Valor("SELECT pais FROM paises WHERE codPais = '1058'"), "Brasil");
  // Quoted texts with ";" and doubled quotes are fields, not faults.
  Gravar("ncm.csv", "codNcm;descricao\n96081000;\"Canetas; \"\"esferográficas\"\"\"\n");
  ASSERT_TRUE(Carregar().Ok());
  EXPECT_EQ(Valor("SELECT descricao FROM ncm"), "Canetas; \"esferográficas\"");
}

// A reference schema made elsewhere without the columns the copy reads is reported and left as it is.
TEST_F(BaseSistema, ASchemaWithOtherColumnsIsLeftAlone) {
  Exec("CREATE DATABASE base_sistema");
  Exec("CREATE TABLE base_sistema.ncm (codigo VARCHAR(8) PRIMARY KEY, texto VARCHAR(50))");
  Exec("INSERT INTO base_sistema.ncm VALUES ('96081000', 'DELES')");
  Exec("COMMIT");
  Gravar("ncm.csv", "codNcm;descricao\n96081000;Canetas\n");
  Gravar("paises.csv", "codPais;pais\n1058;Brasil\n");
  const TCargaBaseSistema c = Carregar();
  EXPECT_FALSE(c.Ok());
  EXPECT_NE(c.incompativel.find("já existe com outras colunas (a tabela ncm não tem a coluna codNcm)"),
            std::string::npos)
      << c.incompativel;
  // The column check comes before any file is handled: even paises.csv, whose table would not
  // clash, gets no entry, and the next check finds no table added beside ncm.
  EXPECT_TRUE(c.arquivos.empty());
  EXPECT_EQ(Coluna("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'base_sistema'"),
            std::vector<std::string>{"ncm"});
  EXPECT_EQ(Valor("SELECT texto FROM base_sistema.ncm"), "DELES");
}

}  // namespace
