// Saving, deleting, keys, pictures and the version checks of the start-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "base/dialogs.h"
#include "base/file_routines.h"
#include "base/jpeg_image.h"
#include "base/scripted_dialogs.h"
#include "base/text_routines.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "support/db_test.h"
#include "support/jpeg_fixture.h"
#include "support/temp_dir.h"

namespace {

using testsupport::MakeJpeg;

// Base for the cases that save, delete, store pictures and check versions on a real database.
// getId is a fixed function here, 41 for pessoas and NULL for another table, so the expected key
// can be written into a test.
class FormHelpers : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    Conn().ExecScript(
        "CREATE TABLE pessoas (idPessoa INT AUTO_INCREMENT PRIMARY KEY, razaoSocial VARCHAR(60) NOT NULL, "
        "dtCadastro DATE);"
        "INSERT INTO pessoas VALUES (1, 'Mercado Central', NULL);"
        "CREATE TABLE produtos_imagem (idProduto INT, nome VARCHAR(50), base64 MEDIUMTEXT);"
        "CREATE TABLE grupo_produtos_imagem (idGrupoProduto INT, nome VARCHAR(50), base64 MEDIUMTEXT);"
        "CREATE TABLE configuracoes (grupo VARCHAR(50), chave VARCHAR(50), valor VARCHAR(500), "
        "PRIMARY KEY (grupo, chave));"
        "CREATE FUNCTION getId(t VARCHAR(64)) RETURNS INT DETERMINISTIC RETURN IF(t = 'pessoas', 41, NULL);");
    Conn().Commit();
  }

  TScriptedDialogs dialogs;
  TDialogProviderScope scope{dialogs};
};

TEST_F(FormHelpers, SaveAndDeleteWithMessages) {
  db::TQueryDataSet ds(Conn(), "zqPessoas");
  ds.SQL() = {"SELECT *", "", "FROM pessoas"};
  ds.BeforePost = [](db::TQueryDataSet& d) { AtribuirId(d); };
  ds.Open();
  EXPECT_TRUE(sttSalvar(ds));  // browse: nothing to save
  EXPECT_TRUE(dialogs.Calls().empty());
  ds.FieldByName("razaoSocial").DisplayLabel = "Razão Social";
  ds.Append();
  EXPECT_FALSE(sttSalvar(ds));  // the empty required field, not the empty auto-increment key
  EXPECT_EQ(dialogs.Last().Texto, "O campo Razão Social está vazio!");
  EXPECT_EQ(dialogs.Last().Titulo, "Ação cancelada");
  EXPECT_EQ(ds.State(), db::TDataSetState::dsInsert);
  ds.FieldByName("razaoSocial") = Variant("Padaria");
  EXPECT_TRUE(sttSalvar(ds));
  EXPECT_EQ(ds.FieldByName("idPessoa").AsInteger(), 41);
  ds.Append();
  ds.FieldByName("idPessoa") = Variant(int32_t{1});
  ds.FieldByName("razaoSocial") = Variant("Duplicada");
  // Key 1 belongs to Mercado Central. A duplicate is reported by a dialog and the row stays in
  // insert state, so the key can be corrected and the row saved again.
  EXPECT_FALSE(sttSalvar(ds));
  EXPECT_EQ(dialogs.Last().Texto, "Já existe um registro com esse código.");
  EXPECT_EQ(dialogs.Last().Titulo, "Registro");
  EXPECT_EQ(ds.State(), db::TDataSetState::dsInsert);
  ds.FieldByName("idPessoa") = Variant(int32_t{0});  // 0 is kept: only empty or negative keys are drawn
  ds.FieldByName("razaoSocial") = Variant(std::string(80, 'x'));  // too long in strict mode: another error
  // An error for which sttSalvar has no message of its own is not swallowed: it is thrown on, with
  // a first line that names the routine.
  try {
    sttSalvar(ds);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Erro em sttSalvar.\r", 0), 0u) << e.what();
  }
  ds.Cancel();
  try {
    // Called directly to check a conversion error: the text is turned into Portuguese and shown,
    // and nothing may be thrown.
    TratarErroSalvar(EConvertError("'31/02/2021' is not a valid date"));
  } catch (...) {
    FAIL();
  }
  EXPECT_EQ(dialogs.Last().Texto, "'31/02/2021' não é uma data válida.");

  dialogs.QueueMensagem(7);  // No
  // The result is true after No as well, so it cannot be read as "deleted". The count stays at 2,
  // Mercado Central and Padaria, because the duplicate was never stored.
  EXPECT_TRUE(sttApagar(ds));
  EXPECT_EQ(dialogs.Last().Texto, "Deseja apagar o registro atual?");
  EXPECT_EQ(dialogs.Last().Flags, 36);
  EXPECT_EQ(ds.RecordCount(), 2);
  dialogs.QueueMensagem(6);
  EXPECT_TRUE(sttApagar(ds));
  EXPECT_EQ(ds.RecordCount(), 1);
  dialogs.QueueMensagem(6);
  EXPECT_TRUE(sttApagar(ds));
  // With both rows gone there is nothing to ask about: no answer is queued, and the call returns
  // false with a notice.
  EXPECT_FALSE(sttApagar(ds));
  EXPECT_EQ(dialogs.Last().Texto, "A tabela não possui registros.");
  EXPECT_EQ(dialogs.Last().Titulo, "Aviso");
}

TEST_F(FormHelpers, DeleteTellsWhetherTheRowWentAway) {
  db::TQueryDataSet ds(Conn(), "zqPessoas");
  ds.SQL() = {"SELECT *", "", "FROM pessoas"};
  ds.Open();
  const int linhas = ds.RecordCount();
  ASSERT_GT(linhas, 0);
  // Starts as true so that the No answer has to clear it; starting at false would pass even if
  // sttApagar never wrote to it.
  bool apagado = true;
  dialogs.QueueMensagem(7);  // No: answered, but nothing deleted
  EXPECT_TRUE(sttApagar(ds, apagado));
  EXPECT_FALSE(apagado);
  EXPECT_EQ(ds.RecordCount(), linhas);
  dialogs.QueueMensagem(6);
  EXPECT_TRUE(sttApagar(ds, apagado));
  EXPECT_TRUE(apagado);
  EXPECT_EQ(ds.RecordCount(), linhas - 1);
}

TEST_F(FormHelpers, AtribuirIdFailureShowsAndThePostGoesOn) {
  Conn().ExecScript("CREATE TABLE outra (id INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(10));");
  db::TQueryDataSet ds(Conn(), "zqOutra");
  ds.SQL() = {"SELECT *", "", "FROM outra"};
  ds.BeforePost = [](db::TQueryDataSet& d) { AtribuirId(d); };
  ds.Open();
  ds.Append();
  // A negative key counts as not yet assigned and makes AtribuirId call getId, which is dropped
  // below to make that call fail.
  ds.FieldByName("id") = Variant(int32_t{-1});
  ds.FieldByName("nome") = Variant("x");
  Conn().ExecDirect("DROP FUNCTION getId");
  ds.Post();  // the server's auto-increment gives the key after all
  EXPECT_EQ(dialogs.Last().Texto.rfind("Provavelmene falta um campo autoInc\r", 0), 0u);
  EXPECT_EQ(dialogs.Last().Titulo, "zqOutra");
}

TEST_F(FormHelpers, PicturesRoundTripAndSizeLimits) {
  testsupport::TempDir dir;
  EXPECT_THROW(CarregarImagem("", false, Conn()), Exception);
  // An id without a picture gives an empty image, while an empty id throws.
  EXPECT_TRUE(CarregarImagem("7", false, Conn()).Empty());
  std::string small = MakeJpeg(40, 30, false);
  std::string path = (dir / "Foto do Produto (1).jpg").string();
  std::ofstream(path, std::ios::binary) << small;
  SalvarImagemArquivo("7", path, false, Conn());
  TJPEGImage back = CarregarImagem("7", false, Conn());
  EXPECT_EQ(back.Bytes(), small);
  EXPECT_EQ(back.Width(), 40);
  db::TQuery nome(Conn(), "SELECT nome FROM produtos_imagem WHERE idProduto = 7");
  nome.Open();
  EXPECT_EQ(nome.Field(0).AsString(), RemoverCaracteresEspeciais("Foto do Produto (1).jpg"));

  std::string big = MakeJpeg(400, 400, true);
  // Makes sure the test picture really is above 307200 bytes; otherwise a missing refusal below
  // would say nothing about the size check.
  ASSERT_GT(big.size(), 307200u);
  std::string bigPath = (dir / "grande.jpg").string();
  std::ofstream(bigPath, std::ios::binary) << big;
  try {
    SalvarImagemArquivo("7", bigPath, false, Conn());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Tamanho da imagem excedeu 100 Kb.");
  }
  EXPECT_EQ(CarregarImagem("7", false, Conn()).Bytes(), small);  // nothing deleted
  TJPEGImage grande;
  grande.LoadFromBytes(big);
  SalvarImagem("7", grande, false, false, Conn());
  EXPECT_EQ(dialogs.Last().Texto, "Tamanho da imagem excedeu 100 Kb.");
  EXPECT_EQ(dialogs.Last().Titulo, "Aviso");
  TJPEGImage media;
  media.LoadFromBytes(MakeJpeg(60, 60, true));
  SalvarImagem("3", media, true, false, Conn());
  // The last flag decides whether an earlier picture is kept: the first call passes false and this
  // one true, so idGrupoProduto 3 ends with 2 rows. A picture saved without a file path is named
  // webcam.
  SalvarImagem("3", media, true, true, Conn());  // keeps the earlier one
  db::TQuery n(Conn(), "SELECT COUNT(*), MIN(nome) FROM grupo_produtos_imagem WHERE idGrupoProduto = 3");
  n.Open();
  EXPECT_EQ(n.Field(0).AsInt64(), 2);
  EXPECT_EQ(n.Field(1).AsString(), "webcam");
  // Nothing was committed: another station sees none of it.
  auto other = Connect();
  db::TQuery o(*other, "SELECT COUNT(*) FROM produtos_imagem");
  o.Open();
  EXPECT_EQ(o.Field(0).AsInt64(), 0);
  ApagarImagem("3", true, Conn());
  EXPECT_TRUE(CarregarImagem("3", true, Conn()).Empty());
  EXPECT_THROW(TJPEGImage().LoadFromBytes("not a jpeg"), EConvertError);
}

TEST_F(FormHelpers, VersionChecks) {
  // The suffixes after the number do not matter, and the parts must be compared as numbers: 10.11
  // passes although the text "10" sorts before "5".
  for (const char* ok : {"5.5.62", "5.5.62-log", "5.7.33", "8.0.28", "10.11.19-MariaDB-0+deb12u1"})
    EXPECT_TRUE(VersaoMySQLAceita(ok)) << ok;
  EXPECT_TRUE(dialogs.Calls().empty());
  EXPECT_FALSE(VersaoMySQLAceita("5.1.73"));
  EXPECT_EQ(dialogs.Last().Texto,
            "A versão atual do mysql é inferior a 5.5, por favor instale a versão 5.5 ou superior.");
  EXPECT_EQ(dialogs.Last().Titulo, "Versão");
  EXPECT_TRUE(VerificarVersaoMySQL(Conn()));

  SetExecutableVersionInfo([](const std::string& k) { return k == "FileVersion" ? std::string("4.0.0.12") : ""; });
  db::TConnection c;
  db::TConnectionParams p = Params();
  p.database = DatabaseName() + "_nao_existe";
  c.SetParams(p);
  // The result is 1 when the database does not exist, when no version is stored and, at the end of
  // the test, when the stored version is older than the program's 4.0.0.12. Equal versions give 0,
  // and a newer stored one gives 2.
  EXPECT_EQ(VerificarVersaoBanco("VLMR", c, 183), 1);
  c.SetParams(Params());
  EXPECT_EQ(VerificarVersaoBanco("VLMR", c, 183), 1);  // no version stored
  EXPECT_FALSE(c.Connected());
  // The check reads through c, another session, so the value has to be committed, which the final
  // true asks for. In the group further down the first calls pass false and the last one commits
  // them together.
  SetConfig("VLMR", "VersaoAtual", Variant("4.0.0.12"), Conn(), true);
  EXPECT_EQ(VerificarVersaoBanco("VLMR", c, 183), 0);
  SetConfig("VLMR", "VersaoAtual", Variant("4.0.0.13"), Conn(), true);
  dialogs.Clear();
  EXPECT_EQ(VerificarVersaoBanco("VLMR", c, 183), 2);
  EXPECT_EQ(dialogs.Last().Titulo, "Versão");
  SetConfig("VLMR", "VersaoAtual", Variant("4.0.0.11"), Conn(), false);
  SetConfig("MYSQL", "IDSERV", Variant(int32_t{2}), Conn(), false);
  SetConfig("MYSQL", "QTDESERV", Variant(int32_t{2}), Conn(), false);
  SetConfig("MYSQL", "VERSAO_BD", Variant(int32_t{180}), Conn(), true);
  EXPECT_EQ(VerificarVersaoBanco("VLMR", c, 183), 3);
  SetConfig("MYSQL", "VERSAO_BD", Variant(int32_t{183}), Conn(), true);
  EXPECT_EQ(VerificarVersaoBanco("VLMR", c, 183), 1);
}

}  // namespace
