// The free settings window's work without a display on the whole schema: what it loads, what "Salvar" writes and
// commits, the checks, the secrets at rest and the certificate serial.
#include "registry/configuracoes_livres.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/config_ini.h"
#include "database/sql_helpers.h"
#include "platform/crypto/secret_protection.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/utf8_text.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace {

using configuracoes_livres::Carregar;
using configuracoes_livres::Configuracao;
using configuracoes_livres::Configuracoes;
using configuracoes_livres::TConfigLivre;
using configuracoes_livres::TConfiguracoesLivres;
using configuracoes_livres::TTipoConfig;

// Checks the load, the validation and the save of the free settings against a real settings table
// and a temporary program folder. Each test starts with that table empty, loads a set of values,
// usually alters some and saves them, then reads the stored text through a fresh connection, which
// shows committed rows only. Settings go to the table, while the external DANFE program goes to
// the machine's settings file. The folder, the settings-file instance and the key file are shared
// state of the process, so SetUp points them at the test's own directory before anything is
// loaded.
class ConfiguracoesLivres : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    SetApplicationFolder(pasta.Path().string());
    // Drops the instance that may remain from an earlier test, so the next access reads from the
    // folder just set.
    TConfigIni::DeleteInstance();
    // The key that protects the secrets also lives in the temporary directory, which keeps the
    // test off any key of the machine.
    crypto::SetArquivoChaveSegredos((pasta / "chave" / "segredos.chave").string());
    // Removes the rows that come with the schema, so that a test sees defaults unless it stores a
    // value itself.
    Exec("DELETE FROM configuracoes");
    Conn().Commit();
  }
  void TearDown() override {
    SchemaDbTest::TearDown();
  }
  // What another station reads: committed rows only, the value as stored.
  std::string Comitado(const std::string& grupo, const std::string& chave) {
    // A new connection for each read has no old snapshot, so it sees the latest commit and nothing
    // that is still pending.
    auto outra = Connect();
    db::TQuery q(*outra, "SELECT valor FROM configuracoes WHERE grupo = :g AND chave = :c");
    // Groups and keys are stored in upper case, while the tests name them in mixed case as the
    // settings list does.
    q.ParamByName("g") = UpperCaseUtf8(grupo);
    q.ParamByName("c") = UpperCaseUtf8(chave);
    q.Open();
    // Tells a missing row from a row holding NULL, since a test of "not written" must not pass on
    // an empty row.
    return q.Eof() ? "<none>" : q.Field(0).IsNull() ? "<null>" : q.Field(0).AsString();
  }
  int Linhas() {
    auto outra = Connect();
    db::TQuery q(*outra, "SELECT COUNT(*) FROM configuracoes");
    q.Open();
    return static_cast<int>(q.Field(0).AsInt64());
  }
  // Gives the text a loaded value should have in the table, chosen by the setting's type: True or
  // False for a flag, decimal digits for a number or certificate kind, and the text itself
  // otherwise. Comparing through it lets one loop cover settings of different types.
  static std::string Stored(const TConfigLivre& l, const TConfiguracoesLivres& c) {
    switch (l.Tipo) {
      case TTipoConfig::Booleano: return c.Booleano(l.Chave) ? "True" : "False";
      case TTipoConfig::Inteiro:
      case TTipoConfig::Certificado: return std::to_string(c.Inteiro(l.Chave));
      default: return c.Texto(l.Chave);
    }
  }
  // The moment is passed to the save instead of taken from the clock, so the stored contingency
  // time can be compared exactly.
  TDateTime Momento() { return EncodeDateTime(2024, 3, 5, 14, 30, 15, 0); }

  testsupport::TempDir pasta;
};

TEST_F(ConfiguracoesLivres, MissingRowsShowTheirDefaultsAndASaveAtOnceCreatesThem) {
  const TConfiguracoesLivres c = Carregar(Conn(), 3);
  const struct {
    const char* chave;
    const char* padrao;
  } padroes[] = {{"AlterarPrecoCompra", "False"}, {"GerarObsAuto", "True"}, {"NumeroAdm", ""},
                 {"QtdeLoteABS", "30"},           {"QtdeDias", "0"},       {"TempoEstoque", "0"},
                 {"tpEmissao", "1"},              {"TipoCertificado", "1"}, {"PortaEmail", "587"},
                 {"TimeOut", "0"},                {"NomeRemetente", ""},   {"EmailRemetente", ""},
                 {"UsuarioEmail", ""},            {"SenhaEmail", ""},      {"ServidorSMTP", ""},
                 {"SenhaIfood", ""},              {"AtivarDeliveryWeb", "False"}};
  for (const auto& p : padroes) EXPECT_EQ(Stored(*Configuracao(p.chave), c), p.padrao) << p.chave;
  EXPECT_EQ(c.EmissorNFe, 1);
  EXPECT_EQ(c.InfCplNFe, "") << "only a Simples Nacional company gets the text";
  EXPECT_EQ(Carregar(Conn(), 1).InfCplNFe,
            "EMPRESA OPTANTE PELO SIMPLES NACIONAL.\r\nDOCUMENTO FISCAL NÃO GERA DIREITO A CRÉDITO FISCAL DE ICMS.");
  EXPECT_EQ(c.NaturezasSaida.empty(), false) << "the seeded natures";
  EXPECT_EQ(Linhas(), 0) << "reading stores nothing";

  configuracoes_livres::Salvar(c, Conn(), Momento());
  // One row per listed setting, and no more: values that are loaded for the window but are not in
  // the list must not create rows.
  EXPECT_EQ(Linhas(), static_cast<int>(Configuracoes().size()));
  for (const TConfigLivre& l : Configuracoes()) {
    // The contingency time is written from the moment passed to Salvar and not from the loaded
    // values, so it has its own check below.
    if (l.Tipo == TTipoConfig::DataHora) continue;
    EXPECT_EQ(Comitado(l.Grupo, l.Chave), Stored(l, c)) << l.Chave;
  }
  EXPECT_EQ(Comitado("InfoGeral", "dhEntradaContingencia"), "2024-03-05 14:30:15");
  // These are shown by the window without being in its list, so the save leaves them out.
  // EmissorNFe is looked up under NFe, the others under InfoGeral.
  for (const char* chave : {"NatOpEnt", "NatOpSai", "especie", "marca", "infCplNFe", "EmissorNFe"})
    EXPECT_EQ(Comitado(chave == std::string("EmissorNFe") ? "NFe" : "InfoGeral", chave), "<none>") << chave;
}

TEST_F(ConfiguracoesLivres, StoredValuesComeBackAndASaveAtOnceKeepsThemButTheContingencyTime) {
  const struct {
    const char* grupo;
    const char* chave;
    const char* armazenado;
    const char* lido;
  } casos[] = {
      {"INFOGERAL", "ALTERARPRECOCOMPRA", "True", "True"},
      {"INFOGERAL", "GERAROBSAUTO", "False", "False"},
      {"INFOGERAL", "NUMEROADM", "85988887777", "85988887777"},
      {"POSTO", "QTDELOTEABS", "12", "12"},
      {"GIROESTOQUE", "TEMPOESTOQUE", "45", "45"},
      {"INFOGERAL", "TPEMISSAO", "9", "9"},
      {"NFE", "TIPOCERTIFICADO", "0", "0"},
      {"EMAIL", "SERVIDORSMTP", "smtp.Loja.example", "smtp.Loja.example"},
      {"DELIVERYWEB", "MAQUINADELIVERYWEB", "CAIXA 1", "CAIXA 1"},
      // Values that do not read as their type show the default, and are written back so.
      {"INFOGERAL", "RATEARDESCONTO", "talvez", "False"},
      {"EMAIL", "PORTAEMAIL", "5x87", "587"},
      {"TROCA", "QTDEDIAS", "", "0"},
      {"NFE", "TIPOCERTIFICADO", "7", "1"},
      {"INFOGERAL", "TPEMISSAO", "4", "1"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.chave);
    // Each case starts from an empty table, so a value saved by the case before cannot stand in
    // for a default.
    Exec("DELETE FROM configuracoes");
    Configurar(c.grupo, c.chave, c.armazenado);
    // An old time that the save must replace, although every other stored value is kept.
    Configurar("INFOGERAL", "DHENTRADACONTINGENCIA", "2020-01-01 00:00:00");
    Conn().Commit();
    const TConfiguracoesLivres lidos = Carregar(Conn(), 3);
    const TConfigLivre* l = nullptr;
    // The case names are in upper case, so the listed names are raised before comparing. Group and
    // key must both match, as a key is only meaningful within its group.
    for (const TConfigLivre& x : Configuracoes())
      if (UpperCaseUtf8(x.Chave) == c.chave && UpperCaseUtf8(x.Grupo) == c.grupo) l = &x;
    // A misspelt case would otherwise go on with a null pointer.
    ASSERT_TRUE(l);
    EXPECT_EQ(Stored(*l, lidos), c.lido);
    configuracoes_livres::Salvar(lidos, Conn(), Momento());
    // What is written back is the value as it was read, not the raw text: a port stored as 5x87
    // loads as 587 and is saved as 587.
    EXPECT_EQ(Comitado(c.grupo, c.chave), c.lido);
    EXPECT_EQ(Comitado("InfoGeral", "dhEntradaContingencia"), "2024-03-05 14:30:15");
  }
}

TEST_F(ConfiguracoesLivres, TheSixSecretsAreStoredProtectedAndComeBackInPlain) {
  TConfiguracoesLivres c = Carregar(Conn(), 3);
  const char* const segredos[] = {"SenhaCertificado", "SenhaEmail", "Chave2Me",
                                  "CredencialIfood",  "SenhaShIfood", "SenhaIfood"};
  // The common prefix makes any leak easy to find, both in the stored rows and in the files
  // searched below.
  for (const char* chave : segredos) c.Valores[chave] = Variant(std::string("Plano-") + chave);
  c.Valores["UsuarioEmail"] = Variant("caixa@loja.example");
  configuracoes_livres::Salvar(c, Conn(), Momento());
  for (const char* chave : segredos) {
    SCOPED_TRACE(chave);
    const std::string grupo = Configuracao(chave)->Grupo;
    const std::string bruto = Comitado(grupo, chave);
    EXPECT_TRUE(crypto::EhSegredoProtegido(bruto)) << bruto;
    EXPECT_EQ(bruto.find("Plano-"), std::string::npos);
    // GetConfig undoes the protection, so callers get the plain text and need not know how the row
    // is stored.
    EXPECT_EQ(GetConfig(grupo, chave, Variant(), Conn()).AsString(), std::string("Plano-") + chave);
  }
  EXPECT_EQ(Comitado("Email", "UsuarioEmail"), "caixa@loja.example") << "a non-secret key stays as typed";
  // The window loads them plain, and a second save does not protect them twice.
  const TConfiguracoesLivres lidos = Carregar(Conn(), 3);
  EXPECT_EQ(lidos.Texto("SenhaEmail"), "Plano-SenhaEmail");
  configuracoes_livres::Salvar(lidos, Conn(), Momento());
  // If the save had protected text that was already protected, one read would return a protected
  // value here and not the plain one.
  EXPECT_EQ(GetConfig("Email", "SenhaEmail", Variant(), Conn()).AsString(), "Plano-SenhaEmail");
  // Nothing in the program's logs holds a secret.
  std::error_code ec;
  // The error code form does not throw when the folder cannot be opened; the loop then has nothing
  // to visit. The walk covers everything below the program folder, the key file included.
  for (const auto& e : std::filesystem::recursive_directory_iterator(pasta.Path(), ec)) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path());
    std::stringstream s;
    s << f.rdbuf();
    EXPECT_EQ(s.str().find("Plano-"), std::string::npos) << e.path();
  }
}

TEST_F(ConfiguracoesLivres, TheMachineSettingsFileGetsTheExternalDanfeProgram) {
  TConfiguracoesLivres c = Carregar(Conn(), 3);
  EXPECT_FALSE(c.UsarUniDANFE);
  EXPECT_EQ(c.CaminhoUniDANFE, "");
  c.UsarUniDANFE = true;
  c.CaminhoUniDANFE = "/opt/unidanfe/UniDANFE.exe";
  configuracoes_livres::Salvar(c, Conn(), Momento());
  // Without this the values could come from the instance still in memory; dropping it forces them
  // to be read from the file.
  TConfigIni::DeleteInstance();
  EXPECT_TRUE(TConfigIni::GetInstance().NFE().UsarUniDANFE());
  EXPECT_EQ(TConfigIni::GetInstance().NFE().CaminhoUniDANFE(), "/opt/unidanfe/UniDANFE.exe");
  const TConfiguracoesLivres lidos = Carregar(Conn(), 3);
  EXPECT_TRUE(lidos.UsarUniDANFE);
  EXPECT_EQ(lidos.CaminhoUniDANFE, "/opt/unidanfe/UniDANFE.exe");
}

TEST_F(ConfiguracoesLivres, TheChecksRefuseInTheirOrder) {
  // Kept in a named string because the table below stores its c_str(), which must stay valid for
  // as long as the loop runs.
  const std::string obrigatorio =
      "É obrigatório informar o WhatsApp do Administrador, se a opção \"Enviar Fechamento de Caixa pelo WhatsApp\" "
      "estiver marcada";
  const struct {
    const char* numero;
    bool enviar;
    bool giro;
    int tempo;
    const char* mensagem;
    const char* campo;
  } casos[] = {
      {"", false, false, 0, "", ""},
      {"85988887777", true, false, 0, "", ""},
      {"8598888777", false, false, 0, "O número do Administrador está invalido", "NumeroAdm"},
      {"859888877771", true, false, 0, "O número do Administrador está invalido", "NumeroAdm"},
      {"", true, false, 0, obrigatorio.c_str(), "NumeroAdm"},
      {"", false, true, 0, "O tempo de duração do estoque deve ser maior que zero.", "TempoEstoque"},
      {"", false, true, -3, "O tempo de duração do estoque deve ser maior que zero.", "TempoEstoque"},
      {"", false, true, 30, "", ""},
      {"", false, false, -3, "", ""},
  };
  TConfiguracoesLivres c = Carregar(Conn(), 3);
  // A number that is present needs 11 digits whether or not sending is on, so 10 and 12 both fail.
  // A missing one fails only with sending on. The stock time is checked only when the calculation
  // is active, which is why -3 passes in the last case.
  for (const auto& k : casos) {
    SCOPED_TRACE(std::string(k.numero) + "/" + std::to_string(k.tempo));
    // One object serves all the cases, so each pass sets all four values; leaving one out would
    // carry it over from the case before.
    c.Valores["NumeroAdm"] = Variant(k.numero);
    c.Valores["EnviarFechamentoWpp"] = Variant(k.enviar);
    c.Valores["AtivarCalculo"] = Variant(k.giro);
    c.Valores["TempoEstoque"] = Variant(int32_t{k.tempo});
    const configuracoes_livres::TValidacao v = configuracoes_livres::Validar(c);
    // An expected message without text stands for a case that passes.
    EXPECT_EQ(v.Resultado.HasError, *k.mensagem != 0);
    EXPECT_EQ(v.Resultado.Mensage, k.mensagem);
    EXPECT_EQ(v.Campo, k.campo);
  }
}

TEST_F(ConfiguracoesLivres, TheSerialButtonStoresTheCertificateKindWithoutCommitThenAsksTheChooser) {
  int chamadas = 0;
  // Stands in for the certificate chooser and counts its calls, so no window or certificate store
  // is needed.
  TReturnString r = configuracoes_livres::EscolherNumeroSerie(Conn(), 1, [&] {
    ++chamadas;
    TReturnString s;
    s.Clear();
    s.Value = "4F2A";
    s.HasError = false;
    return s;
  });
  EXPECT_EQ(chamadas, 1);
  EXPECT_FALSE(r.HasError);
  EXPECT_EQ(r.Value, "4F2A");
  // This connection sees its own pending row while a second one finds none: the kind is stored for
  // the chooser to use, and making it permanent is left to the caller.
  EXPECT_EQ(GetConfig("NFe", "TipoCertificado", Variant(), Conn()).AsString(), "1");
  EXPECT_EQ(Comitado("NFe", "TipoCertificado"), "<none>") << "not committed";
  // The emitter in force: an unknown back-end gives none, and then nothing comes back.
  SetConfig("NFe", "EmissorNFe", Variant(int32_t{7}), Conn(), false);
  // Now the chooser comes from the emitter setting, read on this same connection, where the value
  // 7 is still uncommitted.
  r = configuracoes_livres::EscolherNumeroSerie(Conn(), 0, configuracoes_livres::EscolhaDoEmissor(Conn()));
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Value, "");
  // The kind is stored before the chooser is asked, so it stays changed even though the choice
  // failed.
  EXPECT_EQ(GetConfig("NFe", "TipoCertificado", Variant(), Conn()).AsString(), "0");
}

// The decision rests on the text of the path alone; no file is created or opened here.
TEST(ArquivoUniNFe, BelongsToTheCompanyWhenItsPathHoldsTheCnpj) {
  using configuracoes_livres::ArquivoUniNFeDaEmpresa;
  EXPECT_TRUE(ArquivoUniNFeDaEmpresa("/uninfe/11222333000181/UniNfeConfig.xml", "11222333000181"));
  EXPECT_FALSE(ArquivoUniNFeDaEmpresa("/uninfe/99888777000166/UniNfeConfig.xml", "11222333000181"));
  EXPECT_FALSE(ArquivoUniNFeDaEmpresa("/uninfe/UniNfeConfig.xml", ""));
}

}  // namespace
