/*
 * Checks the conversion of a .cfg file into a .cfgx file whose values are scrambled under another
 * key. A case writes an input file into the test folder, calls Convert, and then looks at the
 * returned TReturnString, at the new file (the old path plus "x") and at whether the old file
 * stayed or went to Log. kValores feeds both OldFile and the expected results, so a value added
 * there is written and checked without further changes.
 */
#include "database/cfg_to_cfgx.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/base_fixture.h"
#include "base/ini_file.h"
#include "base/scrambler.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/text.h"

namespace fs = std::filesystem;

namespace {

const int32_t kOld = CalcularChave("VLMR");
const int32_t kNew = CalcularChave("4VLMR");

struct TPlain {
  std::string secao, chave, valor;
  int alfabeto;
};

const std::vector<TPlain> kValores = {
    {"Connection", "Database", "loja_centro", kAlfabetoGeral}, {"Connection", "HostName", "db-1.local", kAlfabetoHost},
    {"Connection", "Password", "senha-Forte!", kAlfabetoGeral},   {"Connection", "Port", "3307", kAlfabetoGeral},
    {"Connection", "User", "caixa", kAlfabetoGeral},          {"Servidor", "Database", "matriz", kAlfabetoGeral},
    {"Servidor", "HostName", "10.0.0.5", kAlfabetoHost},       {"Servidor", "Password", "outra", kAlfabetoGeral},
    {"Servidor", "Port", "3306", kAlfabetoGeral},              {"Servidor", "User", "sinc", kAlfabetoGeral},
};

class CfgToCfgx : public TBaseEnvTest {
 protected:
  // An old-form file: the connection values under the old key, with lines the conversion must keep.
  static std::string OldFile(bool comSincronizar) {
    // The comment, BackupAutomatico and the [MiniImpressora] section stand outside kValores, so
    // they test that unrelated lines survive.
    std::string t = "; empresa do centro\r\n[Connection]\r\n";
    for (const TPlain& v : kValores)
      if (v.secao == "Connection") t += v.chave + "=" + Codificar(v.valor, kOld, v.alfabeto) + "\r\n";
    if (comSincronizar) t += "sincronizar=" + Codificar("S", kOld, kAlfabetoGeral) + "\r\n";
    t += "BackupAutomatico=True\r\n\r\n[Servidor]\r\n";
    for (const TPlain& v : kValores)
      if (v.secao == "Servidor") t += v.chave + "=" + Codificar(v.valor, kOld, v.alfabeto) + "\r\n";
    t += "[MiniImpressora]\r\nmensagem=Volte sempre, obrigado pela preferência\r\n";
    // The literals are UTF-8, but the file is built in Windows-1252, where the "ê" of
    // "preferência" takes one byte instead of two. A converter that re-encoded the text would
    // change these bytes.
    return Utf8ToWin1252(t, TUnmappable::Refuse);
  }
  TReturnString Convert(const std::string& path) const {
    TCfgToCfgx c;
    c.OldKey = kOld;
    c.NewKey = kNew;
    c.SetCfg(path);
    return c.GetCfgx();
  }
  // The lines that are not scrambled values.
  static std::vector<std::string> PlainLines(const std::string& bytes) {
    std::vector<std::string> r;
    for (const std::string& l : SplitLines(bytes)) {
      // For a line without "=", find gives npos and substr returns the whole line, so headers,
      // comments and blank lines are kept. The section plays no part: a known key name is dropped
      // wherever it stands.
      std::string chave = l.substr(0, l.find('='));
      bool codificada = SameText(chave, "sincronizar");
      for (const TPlain& v : kValores) codificada = codificada || chave == v.chave;
      if (!codificada) r.push_back(l);
    }
    return r;
  }
};

TEST_F(CfgToCfgx, CopiesReScramblesAndMovesTheOldFileAway) {
  const std::string p = PathOf("VLMRcentro.cfg");
  const std::string original = OldFile(true);
  WriteFile(p, original);

  TReturnString r = Convert(p);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(r.Value, p + "x");
  EXPECT_EQ(r.Mensage, "");

  TIniFile novo(p + "x");
  for (const TPlain& v : kValores)
    EXPECT_EQ(Decodificar(novo.ReadString(v.secao, v.chave, ""), kNew, v.alfabeto), v.valor) << v.secao << v.chave;
  EXPECT_EQ(Decodificar(novo.ReadString("Connection", "sincronizar", ""), kNew, kAlfabetoGeral), "S");
  EXPECT_EQ(PlainLines(ReadFile(p + "x")), PlainLines(original));

  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(ReadFile(PathOf("Log/VLMRcentro.cfg")), original);
}

TEST_F(CfgToCfgx, AMissingSynchronisationSwitchStaysMissingAndAnOldCopyIsReplaced) {
  const std::string p = PathOf("VLMR.cfg");
  WriteFile(p, OldFile(false));
  WriteFile(p + "x", "[Connection]\r\nDatabase=antigo\r\n");

  TReturnString r = Convert(p);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  TIniFile novo(p + "x");
  // Read returns an optional, which tells an absent key from an empty one; ReadString with a
  // default of "" could not.
  EXPECT_FALSE(novo.Read("Connection", "sincronizar").has_value());
  EXPECT_EQ(Decodificar(novo.ReadString("Connection", "Database", ""), kNew, kAlfabetoGeral), "loja_centro");
}

TEST_F(CfgToCfgx, AProtectedPasswordIsCarriedAsItIs) {
  const std::string p = PathOf("VLMR.cfg");
  const std::string protegida = crypto::ProtegerSegredo("senha-Forte!");
  // The password goes in without Codificar, unlike User, so one section holds both kinds of value
  // and the converter must tell them apart.
  WriteFile(p, "[Servidor]\r\nUser=" + Codificar("sinc", kOld, kAlfabetoGeral) + "\r\nPassword=" + protegida + "\r\n");

  TReturnString r = Convert(p);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  TIniFile novo(p + "x");
  EXPECT_EQ(novo.ReadString("Servidor", "Password", ""), protegida);
  EXPECT_EQ(Decodificar(novo.ReadString("Servidor", "User", ""), kNew, kAlfabetoGeral), "sinc");
}

TEST_F(CfgToCfgx, MissingPathsFailWithTheirMessages) {
  const std::string ausente = PathOf("VLMRnada.cfg");
  // A folder with a .cfg name exists on disk, yet must be reported as not found, so a plain
  // existence check in the converter would not pass.
  fs::create_directory(PathOf("VLMRpasta.cfg"));
  const struct {
    std::string path, mensagem;
  } casos[] = {
      {"", "Informe o arquivo .cfg"},
      {ausente, "O arquivo " + ausente + " não foi encontrado."},
      {PathOf("VLMRpasta.cfg"), "O arquivo " + PathOf("VLMRpasta.cfg") + " não foi encontrado."},
  };
  for (const auto& c : casos) {
    TReturnString r = Convert(c.path);
    EXPECT_TRUE(r.HasError) << c.path;
    EXPECT_EQ(r.Value, "") << c.path;
    EXPECT_EQ(r.Mensage, c.mensagem);
  }
  EXPECT_FALSE(fs::exists(PathOf("Log")));
}

TEST_F(CfgToCfgx, WhenTheMoveFailsBothFilesStay) {
  const std::string p = PathOf("VLMRcentro.cfg");
  WriteFile(p, OldFile(true));
  fs::create_directory(PathOf("Log"));
  // A file already stands at the target in Log, which makes the move fail. The conversion still
  // counts as a success, and the earlier file is not overwritten.
  WriteFile(PathOf("Log/VLMRcentro.cfg"), "anterior");

  TReturnString r = Convert(p);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(r.Value, p + "x");
  EXPECT_EQ(ReadFile(p), OldFile(true));
  EXPECT_TRUE(fs::exists(p + "x"));
  EXPECT_EQ(ReadFile(PathOf("Log/VLMRcentro.cfg")), "anterior");
}

TEST_F(CfgToCfgx, AValueThatCannotBeUnscrambledFailsAndKeepsTheOldFile) {
  const std::string p = PathOf("VLMR.cfg");
  // "@" is outside the host-name alphabet.
  WriteFile(p, "[Connection]\r\nHostName=db@casa\r\n");

  TReturnString r = Convert(p);
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Value, "");
  EXPECT_NE(r.Mensage.find("caractere inválido"), std::string::npos) << r.Mensage;
  EXPECT_TRUE(fs::exists(p));
  // The new file is left behind on failure, so its presence alone does not prove that a conversion
  // succeeded.
  EXPECT_TRUE(fs::exists(p + "x"));
}

}  // namespace
