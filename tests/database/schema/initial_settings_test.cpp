/*
 * Checks the settings and reference rows that ConfigInicial writes at a first start, and the way
 * AtualizaTimeOut lifts timings that are too low. The writes go through the test's own connection
 * and are mostly read back through a second one, where uncommitted work would be missing. The
 * TPEMISSAO row is the marker of a finished first start, so a test that wants ConfigInicial to
 * work again must delete it. The application folder, the key file and the supplier's mailbox
 * belong to the whole process, so the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "database/schema/def_vlmr.h"
#include "database/sql_helpers.h"
#include "platform/crypto/secret_protection.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "schema_fixture.h"
#include "support/temp_dir.h"

namespace {

using schematest::Esquema;

// Names 19 keys. PASTASCHEMAS has a row only if the Schemas folder was there when the settings
// were written, so a plain first start gives 18.
const char* const kPadroes =
    "SELECT CONCAT(grupo, '/', chave, '=', valor) FROM configuracoes WHERE grupo IN ('NFE', 'INFOGERAL', 'EMAIL') "
    "AND chave IN ('PASTASCHEMAS', 'IMPSAIDAICMS', 'IMPSAIDAICMSST', 'SAIDAPIS', 'SAIDACOFINS', 'SAIDAIPI', "
    "'RECALCPRECOVENDA', 'BLOQUEARESTOQUENEGATIVO', 'OBRIGADOSPEDA', 'ALTERARPRECOCOMPRA', "
    "'BLOQUEARCPFCNPJREPETIDO', 'NAOEXIGIRCPFCNPJ', 'TPEMISSAO', 'NOMEREMETENTE', 'EMAILREMETENTE', "
    "'USUARIOEMAIL', 'SENHAEMAIL', 'PORTAEMAIL', 'SERVIDORSMTP') ORDER BY grupo, chave";

class Inicial : public Esquema {
 protected:
  // Both paths point into the temporary folder, so the key file is kept there and a Schemas folder
  // exists only when the test makes one.
  void SetUp() override {
    Esquema::SetUp();
    SetApplicationFolder(pasta_.Path().string());
    crypto::SetArquivoChaveSegredos((pasta_ / "segredos.chave").string());
  }
  // These values outlive the fixture. A mailbox left set, for example, could reach the
  // FornecedorEmail test, which expects none in the same process.
  void TearDown() override {
    crypto::SetArquivoChaveSegredos("");
    SetApplicationFolder("");
    SetEmailFornecedor({});
    Esquema::TearDown();
  }
  // What another station sees: only committed rows.
  std::vector<std::string> Outra(const std::string& sql) {
    auto outra = Connect();
    std::vector<std::string> out;
    db::TQuery q(*outra, sql);
    for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.Field(0).AsString());
    return out;
  }
  testsupport::TempDir pasta_;
};

TEST_F(Inicial, DefaultsAreWrittenOnceAndCommitted) {
  Rodar(false);
  TEmailFornecedor email;
  email.EmailRemetente = "caixa@fornecedor.example";
  email.SenhaEmail = "segredo-13chr";
  email.ServidorSMTP = "smtp.fornecedor.example";
  // Must come before ConfigInicial, which takes the mailbox rows from here; the sender's address
  // also becomes USUARIOEMAIL.
  SetEmailFornecedor(email);
  TDefVLMR::ConfigInicial(Conn());
  // The mailbox password is stored protected, like every write of it.
  const std::vector<std::string> senha = Outra("SELECT valor FROM configuracoes WHERE chave = 'SENHAEMAIL'");
  // Stops the test when the row is missing, because senha[0] is read next.
  ASSERT_EQ(senha.size(), 1u);
  EXPECT_TRUE(crypto::EhSegredoProtegido(senha[0]));
  // GetConfig gives the password back in clear, so the stored form is reversible, and it finds the
  // upper-case keys from mixed-case names.
  EXPECT_EQ(GetConfig("Email", "SenhaEmail", Variant(), Conn()).AsString(), "segredo-13chr");
  std::vector<std::string> padroes = Outra(kPadroes);
  // The protected text is swapped for a fixed one so that the whole list can be compared; its real
  // content was checked above.
  for (std::string& p : padroes)
    if (p.rfind("EMAIL/SENHAEMAIL=", 0) == 0) p = "EMAIL/SENHAEMAIL=(protegida)";
  EXPECT_EQ(padroes,
            (std::vector<std::string>{
                "EMAIL/EMAILREMETENTE=caixa@fornecedor.example", "EMAIL/NOMEREMETENTE=Dravenholt",
                "EMAIL/PORTAEMAIL=587", "EMAIL/SENHAEMAIL=(protegida)", "EMAIL/SERVIDORSMTP=smtp.fornecedor.example",
                "EMAIL/USUARIOEMAIL=caixa@fornecedor.example", "INFOGERAL/ALTERARPRECOCOMPRA=False",
                "INFOGERAL/BLOQUEARCPFCNPJREPETIDO=True", "INFOGERAL/BLOQUEARESTOQUENEGATIVO=True",
                "INFOGERAL/NAOEXIGIRCPFCNPJ=True", "INFOGERAL/OBRIGADOSPEDA=True", "INFOGERAL/RECALCPRECOVENDA=False",
                "INFOGERAL/TPEMISSAO=1", "NFE/IMPSAIDAICMS=False", "NFE/IMPSAIDAICMSST=False", "NFE/SAIDACOFINS=False",
                "NFE/SAIDAIPI=False", "NFE/SAIDAPIS=False"}));
  // The marker stops a second run, even with other keys missing; a new Schemas folder is not noticed either.
  Exec("DELETE FROM configuracoes WHERE chave IN ('SAIDAPIS', 'SENHAEMAIL')");
  std::filesystem::create_directory(pasta_ / "Schemas");
  TDefVLMR::ConfigInicial(Conn());
  // 18 rows less the two deleted: neither they nor PASTASCHEMAS were written.
  EXPECT_EQ(Outra(kPadroes).size(), 16u);
  // Without the marker: the folder beside the executable is written too.
  Exec("DELETE FROM configuracoes WHERE chave = 'TPEMISSAO'");
  TDefVLMR::ConfigInicial(Conn());
  // Fifteen rows were left after the marker went; SAIDAPIS, SENHAEMAIL, TPEMISSAO and PASTASCHEMAS
  // bring them to 19.
  EXPECT_EQ(Outra(kPadroes).size(), 19u);
  // The folder is stored with a slash at its end.
  EXPECT_EQ(Outra("SELECT valor FROM configuracoes WHERE chave = 'PASTASCHEMAS'"),
            std::vector<std::string>{(pasta_ / "Schemas").string() + "/"});
}

// Only the sender's name and the port have defaults. Address, password and server stay empty until
// SetEmailFornecedor supplies them.
TEST(FornecedorEmail, NoMailboxIsBuiltIn) {
  TEmailFornecedor padrao = EmailFornecedor();
  EXPECT_EQ(padrao.NomeRemetente, "Dravenholt");
  EXPECT_EQ(padrao.PortaEmail, "587");
  EXPECT_TRUE(padrao.EmailRemetente.empty() && padrao.SenhaEmail.empty() && padrao.ServidorSMTP.empty());
}

// Touches the fixed-name reference schema: it creates and drops it itself.
TEST_F(Inicial, ReferenceRowsComeFromBaseSistemaWhenItExists) {
  Rodar(false);
  // The first round runs without a reference schema: ConfigInicial must still finish and set its
  // marker, leaving cest and ncm empty.
  Exec("DROP DATABASE IF EXISTS base_sistema");
  TDefVLMR::ConfigInicial(Conn());
  EXPECT_EQ(Outra("SELECT valor FROM configuracoes WHERE chave = 'TPEMISSAO'"), std::vector<std::string>{"1"});
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM cest") + Contar("SELECT COUNT(*) FROM ncm"), 0);

  Exec("CREATE DATABASE base_sistema");
  // Drops the schema on every way out of the test, including a failed ASSERT or an exception, and
  // before TearDown runs. The function it calls swallows errors, because an exception leaving a
  // destructor would end the program.
  struct Apagar {
    std::function<void()> f;
    ~Apagar() { f(); }
  } apagar{[this] {
    try {
      Conn().ExecDirect("DROP DATABASE IF EXISTS base_sistema");
    } catch (...) {
    }
  }};
  // cest has one column more than the copy needs, which must not disturb it. The rows 5102 and
  // 9999999 repeat codes the company already has, with other texts, to show which side wins.
  for (const char* sql : {
           "CREATE TABLE base_sistema.cest (codNcm VARCHAR(8), codCest VARCHAR(7), descricao TEXT, extra INT)",
           "CREATE TABLE base_sistema.cfops (codCfop VARCHAR(4), idNatOp INT, descricao VARCHAR(500), estoque INT)",
           "CREATE TABLE base_sistema.cidades (codCidade VARCHAR(7), uf VARCHAR(2), cidade VARCHAR(30))",
           "CREATE TABLE base_sistema.nat_receita (idNatReceita INT, cst VARCHAR(2), natReceita VARCHAR(3), "
           "descricao TEXT)",
           "CREATE TABLE base_sistema.ncm (codNcm VARCHAR(8), descricao TEXT, pInternacional DECIMAL(5,2), "
           "pNacional DECIMAL(5,2), pEstadual DECIMAL(5,2), pMunicipal DECIMAL(5,2))",
           "CREATE TABLE base_sistema.paises (codPais VARCHAR(4), pais VARCHAR(60))",
           "INSERT INTO base_sistema.cest VALUES ('22021000', '0300700', 'ÁGUA', 9)",
           "INSERT INTO base_sistema.cfops VALUES ('5102', 2, 'OUTRA DESCRICAO', 1), ('5949', 2, 'OUTRA SAIDA', 0)",
           "INSERT INTO base_sistema.cidades VALUES ('2304400', 'CE', 'FORTALEZA'), ('9999999', 'XX', 'OUTRA')",
           "INSERT INTO base_sistema.nat_receita VALUES (1, '04', '101', 'X')",
           "INSERT INTO base_sistema.ncm VALUES ('22021000', 'ÁGUAS', 1, 2, 3, 4)",
           "INSERT INTO base_sistema.paises VALUES ('1058', 'BRASIL')",
       })
    Exec(sql);
  // Without this the marker from the first round would make the next call return with nothing
  // copied.
  Exec("DELETE FROM configuracoes WHERE chave = 'TPEMISSAO'");
  // Keeps the company's own text for 5102, to be compared after the copy.
  std::string descricao = Valor("SELECT descricao FROM cfops WHERE codCfop = '5102'");
  TDefVLMR::ConfigInicial(Conn());
  EXPECT_EQ(Outra("SELECT CONCAT_WS('|', codNcm, codCest, descricao) FROM cest"),
            std::vector<std::string>{"22021000|0300700|ÁGUA"});
  // A code the company already has keeps its row, while 5949, new to it, arrives with nature, text
  // and stock flag as they stand in the reference table.
  EXPECT_EQ(Outra("SELECT descricao FROM cfops WHERE codCfop = '5102'"), std::vector<std::string>{descricao});
  EXPECT_EQ(Outra("SELECT CONCAT_WS('|', idNatOp, descricao, estoque) FROM cfops WHERE codCfop = '5949'"),
            std::vector<std::string>{"2|OUTRA SAIDA|0"});
  // 9999999 keeps "EX|EXTERIOR" although the reference row says "XX" and "OUTRA"; only the missing
  // city is added.
  EXPECT_EQ(Outra("SELECT CONCAT_WS('|', codCidade, uf, cidade) FROM cidades ORDER BY 1"),
            (std::vector<std::string>{"2304400|CE|FORTALEZA", "9999999|EX|EXTERIOR"}));
  EXPECT_EQ(Outra("SELECT CONCAT_WS('|', idNatReceita, cst, natReceita) FROM nat_receita"),
            std::vector<std::string>{"1|04|101"});
  EXPECT_EQ(Outra("SELECT CONCAT_WS('|', codNcm, pInternacional, pMunicipal) FROM ncm"),
            std::vector<std::string>{"22021000|1.00|4.00"});
  EXPECT_EQ(Outra("SELECT pais FROM paises"), std::vector<std::string>{"BRASIL"});
}

// Makes just the configuracoes table by hand, since AtualizaTimeOut needs no other, and so spares
// the full build.
class TempoLimite : public Esquema {
 protected:
  void SetUp() override {
    Esquema::SetUp();
    Exec("CREATE TABLE configuracoes (grupo VARCHAR(50) NOT NULL, chave VARCHAR(50) NOT NULL, "
         "valor VARCHAR(500) NOT NULL, PRIMARY KEY (grupo, chave))");
  }
};

TEST_F(TempoLimite, TimingsRiseToTheirMinimums) {
  // The minimums are 30000 for TIMEOUT, 4 for TENTATIVAEMISSAO and 1500 for the two others. A
  // lower value is raised to the minimum, an equal or higher one stays, so 15000 becomes 30000 and
  // 45000 is kept. A missing key must not be created.
  const struct {
    const char* chave;
    const char* guardado;  // nullptr: no row
    const char* esperado;
  } casos[] = {
      {"TIMEOUT", "15000", "30000"},       {"TIMEOUT", "45000", "45000"},
      {"TENTATIVAEMISSAO", "3", "4"},      {"TENTATIVAEMISSAO", "4", "4"},
      {"AGUARDAREMISSAO", "1000", "1500"}, {"INTERVALOEMISSAO", "1500", "1500"},
      {"TIMEOUT", nullptr, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.chave) + " " + (c.guardado ? c.guardado : "-"));
    // Several cases use the same key, and grupo with chave is the primary key, so the previous row
    // has to go first.
    Exec("DELETE FROM configuracoes");
    if (c.guardado) Exec(std::string("INSERT INTO configuracoes VALUES ('NFE', '") + c.chave + "', '" + c.guardado + "')");
    TDefVLMR definicao(Conn(), false);
    definicao.AtualizaTimeOut();
    auto outra = Connect();
    db::TQuery q(*outra, "SELECT valor FROM configuracoes WHERE chave = :chave");
    q.ParamByName("chave") = c.chave;
    q.Open();
    if (c.esperado) {
      // An ASSERT, so that the field is not read when there is no row.
      ASSERT_FALSE(q.Eof());
      EXPECT_EQ(q.Field(0).AsString(), c.esperado);
    } else {
      EXPECT_TRUE(q.Eof());
    }
  }
}

TEST_F(TempoLimite, AValueThatIsNoWholeNumberNamesItsKey) {
  // "30s" starts with digits but is no whole number, so it must be refused rather than read as 30.
  // TENTATIVAEMISSAO is handled before it and goes from 2 to 4.
  Exec("INSERT INTO configuracoes VALUES ('NFE', 'TENTATIVAEMISSAO', '2'), ('NFE', 'TIMEOUT', '30s')");
  TDefVLMR definicao(Conn(), false);
  try {
    definicao.AtualizaTimeOut();
    FAIL() << "accepted";
  } catch (const EConvertError& e) {
    // The message must name group and key, so that the bad row can be found in the table.
    EXPECT_NE(e.Message().find("NFE/TIMEOUT"), std::string::npos) << e.Message();
  }
  // The keys before it were raised and committed.
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE chave = 'TENTATIVAEMISSAO'"), "4");
}

}  // namespace
