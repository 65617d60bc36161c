// The whole emission run on a movement the builder turns into a note, sent to the loopback SEFAZ simulator
// through the in-process back-end: authorisation, confirmed duplicate, denial and rejection, with the mail and
// print steps recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "fakes/sefaz_simulator.h"
#include "fiscal/nfe/emission/builder/emissao_nfe_blo.h"
#include "fiscal/nfe/emission/emissor_nfe.h"
#include "fiscal/nfe/sefaz/ssl/dfe_win_crypt.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/message_box_codes.h"
#include "raiz_fixture.h"
#include "support/schema_validation.h"

namespace {

using raiztest::RaizXMLBase;

// Works with two database connections: Conn() prepares and checks the rows, dm_ belongs to the
// code under test. Each sees the other's work only after a commit, which explains the commits and
// rollbacks throughout.
class EmissaoNFeExecucaoTest : public RaizXMLBase {
 protected:
  void SetUp() override {
    RaizXMLBase::SetUp();
    // A fatal failure in the base only returns from its own SetUp, so without this check the rest
    // would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // Emitters and PINs are kept outside the fixture, so what an earlier test left is dropped
    // before the new certificate and settings apply.
    nfe::TEmissorNFe::DescartarTudo();
    TDFeWinCrypt::EsquecerPINs();
    // An empty handler takes the place of real sleeping, so waits cost the tests no time.
    SetSleepHandler([](int) {});
    escopo_ = std::make_unique<TDialogProviderScope>(dialogos_);
    const auto programa = pasta_.Path() / "programa";
    std::filesystem::create_directories(programa);
    SetApplicationFolder(programa.string());
    // The endpoint table and the CA go into the folder just set as the program's, which sends the
    // run to the loopback simulator and lets it trust its server certificate.
    sim_.WriteEndpointFile(programa / "DAZoNFeServicos.ini", true);
    std::filesystem::copy_file(sim_.CaFile(), programa / "CertificadosConfiaveis.pem");
    // Issued to the same CNPJ that DadosEmpresa gets below, so certificate and issuer of the note
    // agree.
    cert_ = sim_.IssueTaxpayer("11444777000161");
    std::ofstream(pasta_.Path() / "certificado.pfx", std::ios::binary) << cert_.pkcs12;
    DadosEmpresa.CNPJ = "11444777000161";
    DadosEmpresa.Enviadas = (pasta_.Path() / "enviadas").string() + "/";
    DadosEmpresa.Retorno = (pasta_.Path() / "retorno").string() + "/";
    std::filesystem::create_directories(DadosEmpresa.Enviadas);
    std::filesystem::create_directories(DadosEmpresa.Retorno);
    for (const auto& [chave, valor] :
         std::map<std::string, std::string>{{"EmissorNFe", "0"},
                                            {"pastaSchemas", testsupport::PastaSchemasNFe()},
                                            {"TipoCertificado", "0"},
                                            {"CaminhoCertificado", (pasta_.Path() / "certificado.pfx").string()},
                                            {"SenhaCertificado", cert_.password}})
      SetConfig("NFe", chave, valor, Conn(), true);
    // The callbacks capture this, so TearDown has to clear them before the fixture is gone.
    nfe::SetEntregaNFe({[this](const std::string& tp, const std::string& chave, const std::string& email) {
                          entregas_.push_back("mail " + tp + " " + chave + " " + email);
                        },
                        [this](const std::string& tp, const std::string& chave) {
                          entregas_.push_back("print " + tp + " " + chave);
                        }});
    dm_ = std::make_unique<TDM1>();
    dm_->FDConnection.SetParams(Params());
    dm_->FDConnection.Open();
  }
  // Goes backwards through SetUp: callbacks first, then the data module with its connection, and
  // the base last.
  void TearDown() override {
    nfe::SetEntregaNFe({});
    dm_.reset();
    nfe::TEmissorNFe::DescartarTudo();
    escopo_.reset();
    SetApplicationFolder("");
    SetSleepHandler({});
    RaizXMLBase::TearDown();
  }

  // Movement 1 in assembly with one item and the recipient's address, and the run on the shared queries.
  void Emitir() {
    Movimento(1, {{"stMov", "M"}, {"docProprio", "S"}, {"emial", "cliente@example.com"}});
    Item(1, 1);
    // Makes the rows visible to the data module's connection. It also commits whatever a test
    // prepared on Conn() before calling Emitir.
    Conn().Commit();
    dm_->zqMovimentacao.Open();
    // A failed ASSERT leaves only this helper; the test itself goes on.
    ASSERT_TRUE(dm_->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{1})}));
    dm_->zqItens.Open();
    nfe::TEmissaoNFeBlo(dm_->zqMovimentacao, dm_->zqItens).EmitirNFe();
  }
  std::string Coluna(const std::string& coluna) {
    // Ends the current transaction so that the query sees what the other connection has committed
    // since. Uncommitted changes on Conn() are lost.
    Conn().Rollback();
    db::TQuery q(Conn(), "SELECT " + coluna + " FROM movimentacao WHERE idMovimentacao = 1");
    q.Open();
    return q.Field(0).AsString();
  }
  std::vector<std::string> Caixas() const {
    std::vector<std::string> textos;
    for (const TDialogCall& c : dialogos_.CallsOf(TDialogCallKind::Mensagem)) textos.push_back(c.Texto);
    return textos;
  }

  fakes::TSefazSimulator sim_;
  fakes::TTaxpayerCertificate cert_;
  testsupport::TempDir pasta_;
  TScriptedDialogs dialogos_;
  std::unique_ptr<TDialogProviderScope> escopo_;
  std::unique_ptr<TDM1> dm_;
  std::vector<std::string> entregas_;
};

TEST_F(EmissaoNFeExecucaoTest, AnAuthorisationStoresKeyAndStatusMailsAndPrints) {
  Emitir();
  // The message is evaluated only on failure, when there is at least one box, so front() is valid.
  EXPECT_TRUE(Caixas().empty()) << Caixas().front();
  const std::string chave = Coluna("chaveNFe");
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(Coluna("stMov"), "E");
  EXPECT_EQ(sim_.Note(chave).cStat, 100);
  // Comparing the whole list also fixes the order, mail before print, and that each happens once.
  EXPECT_EQ(entregas_, (std::vector<std::string>{"mail NFe " + chave + " cliente@example.com", "print NFe " + chave}));
}

TEST_F(EmissaoNFeExecucaoTest, ADenialIsStoredAsDAndShown) {
  // Scripts the result code for the one note in the batch; 302 is a denial, 225 in the next test a
  // rejection.
  sim_.Script("NfeAutorizacao", fakes::TSefazScript::Items({302}));
  Emitir();
  EXPECT_EQ(Coluna("stMov"), "D");
  ASSERT_EQ(Caixas().size(), 1u);
  EXPECT_NE(Caixas()[0].find("DENEGADA"), std::string::npos) << Caixas()[0];
  EXPECT_TRUE(entregas_.empty());
}

TEST_F(EmissaoNFeExecucaoTest, ARejectionShowsTheMessageAndKeepsStatusButNumberAndKeyStay) {
  sim_.Script("NfeAutorizacao", fakes::TSefazScript::Items({225}));
  Emitir();
  EXPECT_EQ(Coluna("stMov"), "M");
  // The key stays on the movement although the note was refused, so a later attempt finds it
  // there.
  EXPECT_EQ(Coluna("chaveNFe").size(), 44u);
  ASSERT_EQ(Caixas().size(), 1u);
  EXPECT_FALSE(Caixas()[0].empty());
  EXPECT_TRUE(entregas_.empty());
}

}  // namespace

namespace {

TEST_F(EmissaoNFeExecucaoTest, ADuplicateConfirmedByTheConsultationEndsLikeAnAuthorisation) {
  // Authorised at SEFAZ, but the station went down before recording it.
  Emitir();
  // Only the status goes back; number and key stay, so the second run sends a note the simulator
  // already holds.
  Conn().ExecDirect("UPDATE movimentacao SET stMov = 'M' WHERE idMovimentacao = 1");
  Conn().Commit();
  entregas_.clear();
  dm_->zqMovimentacao.Close();
  // Together with the close and the reopening this starts a new transaction, in which the data
  // module sees the status as "M" again.
  dm_->FDConnection.Rollback();
  dm_->zqMovimentacao.Open();
  ASSERT_TRUE(dm_->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{1})}));
  nfe::TEmissaoNFeBlo(dm_->zqMovimentacao, dm_->zqItens).EmitirNFe();
  EXPECT_TRUE(Caixas().empty()) << Caixas().front();
  // Exactly one consultation: the first run needed none, and the duplicate is settled by a single
  // one.
  EXPECT_EQ(sim_.RequestsOf("NfeConsultaProtocolo").size(), 1u);
  const std::string chave = Coluna("chaveNFe");
  EXPECT_EQ(Coluna("stMov"), "E");
  EXPECT_EQ(entregas_, (std::vector<std::string>{"mail NFe " + chave + " cliente@example.com", "print NFe " + chave}));
}

TEST_F(EmissaoNFeExecucaoTest, ANumberedMovementKeepsItsNumberAndAnUnnumberedOneTakesTheAidfsNext) {
  // The next free number is then 41. Movement 2 has numNF 0, which counts as unnumbered, while
  // movement 1 already carries 123.
  Conn().ExecDirect("UPDATE aidfs SET ultimoNumero = 40 WHERE idAidf = 901");
  Movimento(2, {{"stMov", "M"}, {"docProprio", "S"}, {"numNF", int32_t{0}}});
  Item(2, 1);
  // Emits movement 1 and, through its commit, also makes movement 2 visible to the data module.
  Emitir();
  EXPECT_EQ(Coluna("numNF"), "123");
  Conn().Rollback();
  db::TQuery q(Conn(), "SELECT m.numNF, m.stMov, a.ultimoNumero FROM movimentacao m JOIN aidfs a ON a.idAidf = m.idAidf"
                       " WHERE m.idMovimentacao = 2");
  // Both queries are still open from Emitir, so moving to the second row is enough.
  ASSERT_TRUE(dm_->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{2})}));
  nfe::TEmissaoNFeBlo(dm_->zqMovimentacao, dm_->zqItens).EmitirNFe();
  Conn().Rollback();
  q.Open();
  EXPECT_EQ(q.FieldByName("numNF").AsString(), "41");
  // The counter went from 40 to 41 over both runs, so the numbered movement took nothing from it.
  EXPECT_EQ(q.FieldByName("ultimoNumero").AsString(), "41");
  EXPECT_EQ(q.FieldByName("stMov").AsString(), "E");
}

}  // namespace
