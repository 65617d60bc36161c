/*
 * Checks that a secret passed through ProtegerSegredo cannot be read in the INI file or the
 * configuracoes table that stores it, and comes back whole through RevelarSegredo. The fixture
 * points the key file into a temporary directory first, so protecting and revealing use the same
 * key within a test. Each store is inspected raw as well as through its normal reader.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/ini_file.h"
#include "database/sql_helpers.h"
#include "platform/crypto/secret_protection.h"
#include "platform/db/query.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace {

class SecretStores : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    crypto::SetArquivoChaveSegredos((dir / "chave" / "segredos.chave").string());
  }
  testsupport::TempDir dir;
  const std::string segredo = "Senha do SAT ç 123456";
};

TEST_F(SecretStores, IniFileKeepsTheProtectedValue) {
  auto arquivo = dir / "VLMR.cfgx";
  TIniFile(arquivo.string()).WriteString("sat", "CodigoAtivacao", crypto::ProtegerSegredo(segredo));
  // Reads the raw bytes, since the INI reader would show only the parsed value and could miss
  // plain text elsewhere.
  std::ifstream in(arquivo, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::string::npos, bytes.find("Senha do SAT"));
  TIniFile lido(arquivo.string());
  EXPECT_EQ(segredo, crypto::RevelarSegredo(lido.ReadString("sat", "CodigoAtivacao", "")));
}

TEST_F(SecretStores, SettingsTableKeepsTheProtectedValue) {
  SetConfig("PIX", "ClientSecret", Variant(crypto::ProtegerSegredo(segredo)), Conn(), true);
  db::TQuery q(Conn(), "SELECT valor FROM configuracoes WHERE grupo = :grupo AND chave = :chave");
  q.ParamByName("grupo") = Variant("PIX");
  q.ParamByName("chave") = Variant("CLIENTSECRET");
  q.Open();
  ASSERT_FALSE(q.Eof());
  std::string valor = q.FieldByName("valor").AsString();
  EXPECT_TRUE(crypto::EhSegredoProtegido(valor));
  EXPECT_EQ(std::string::npos, valor.find("Senha do SAT"));
  EXPECT_EQ(segredo, crypto::RevelarSegredo(GetConfig("PIX", "ClientSecret", Variant(""), Conn()).AsString()));
}

TEST_F(SecretStores, TooLongForTheColumnFailsInsteadOfBeingCut) {
  std::string longo = crypto::ProtegerSegredo(std::string(400, 's'));
  // Without this length the throw below would prove nothing about overlong values. The final read
  // gets its default, so no shortened value was left.
  ASSERT_GT(longo.size(), 500u);
  EXPECT_THROW(SetConfig("PIX", "Token", Variant(longo), Conn(), true), Exception);
  EXPECT_EQ("", GetConfig("PIX", "Token", Variant(""), Conn()).AsString());
}

}  // namespace
