// The issue wizard's emission run up to the emitter: the item checks, the refusals before anything is written,
// the date checks and the numbering from the AIDF under a row lock shared by two stations.
#include "emission/builder/emissao_nfe_blo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/empresa.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/rtl/message_box_codes.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"
#include "support/textos_mensagens.h"

namespace {

// Seeds rows on the test's connection and runs the engine on the data module's, so each side sees
// the other's work only once it is committed. A test calls Movimento and Item first and Blo last,
// because Blo reads the movement at the moment it is called. Valor then checks what was really
// stored, and Caixas what the operator was told.
class EmissaoNFeBloTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    // The clock is fixed because the date cases are counted from this day: 21/12/2026 in an
    // expected message is today plus seven days.
    SetNowSource([] { return EncodeDateTime(2026, 12, 14, 10, 0, 0); });
    escopo_ = std::make_unique<TDialogProviderScope>(dialogos_);
    DadosEmpresa.UF = "SP";
    DadosEmpresa.Aguardando = (pasta_.Path() / "aguardando").string();
    // With ultimoNumero at 120, the next number taken from AIDF 3 is 121; the numbering test and
    // the "120" check both rest on this.
    Conn().ExecScript(
        "INSERT INTO aidfs (idAidf, especie, serie, aidf, numInicial, numFinal, ultimoNumero, dtInicio, dtFim)"
        " VALUES (3, 'NFE', '1', 'NFE', 1, 999999, 120, '2000-01-01', '2099-12-31');"
        "INSERT INTO produtos (idProduto, nome, un) VALUES (1, 'PRODUTO', 'UN');");
    Conn().Commit();
    dm_ = std::make_unique<TDM1>();
    dm_->FDConnection.SetParams(Params());
    dm_->FDConnection.Open();
  }
  void TearDown() override {
    dm_.reset();
    escopo_.reset();
    SchemaDbTest::TearDown();
  }

  // Movement 9 with the given columns over an own NF-e in assembly to SP, dated today, on AIDF 3, numbered 0.
  void Movimento(const std::map<std::string, Variant>& extra = {}) {
    std::map<std::string, Variant> c = {{"idMovimentacao", Variant(int64_t{9})}, {"tpNota", Variant("NFe")},
                                        {"stMov", Variant("M")},                {"docProprio", Variant("S")},
                                        {"modoMov", Variant("S")},              {"uf", Variant("SP")},
                                        {"idAidf", Variant(int64_t{3})},        {"numNF", Variant(int32_t{0})},
                                        {"chaveNFe", Variant("35261211222333000181550010000001211000001210")},
                                        {"dtEmissao", Variant("2026-12-14")},   {"dtMovimentacao", Variant("2026-12-14")}};
    // Given columns replace the defaults of the same name or add new ones. An earlier movement 9
    // is not removed, so tests that loop over cases empty the table first.
    for (const auto& [k, v] : extra) c[k] = v;
    std::string colunas, valores;
    // Column list and placeholders come from one pass over the same map, so they stay in step:
    // "chaveNFe, docProprio" goes with ":chaveNFe, :docProprio".
    for (const auto& [k, v] : c) {
      colunas += (colunas.empty() ? "" : ", ") + k;
      valores += (valores.empty() ? ":" : ", :") + k;
    }
    db::TQuery q(Conn(), "INSERT INTO movimentacao (" + colunas + ") VALUES (" + valores + ")");
    for (const auto& [k, v] : c) q.ParamByName(k) = v;
    q.ExecSQL();
    Conn().Commit();
  }
  // A `tanque` of 0 is stored as NULL, so the cases with 0 stand for an item with no tank chosen.
  void Item(int id, const std::string& cfop, const std::string& tipo = "P", int tanque = 0) {
    db::TQuery q(Conn(), "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, tipo, idTanque)"
                         " VALUES (9, :id, 1, :cfop, :tipo, :tanque)");
    q.ParamByName("id") = Variant(int32_t{id});
    q.ParamByName("cfop") = Variant(cfop);
    q.ParamByName("tipo") = Variant(tipo);
    q.ParamByName("tanque") = tanque ? Variant(int32_t{tanque}) : Variant();
    q.ExecSQL();
    Conn().Commit();
  }
  // The run engine on the shared movement and item queries of the data module, on movement 9.
  nfe::TEmissaoNFeBlo& Blo() {
    dm_->zqItens.Close();
    dm_->zqMovimentacao.Close();
    dm_->FDConnection.Rollback();  // a fresh read of what the test seeded
    dm_->zqMovimentacao.Open();
    EXPECT_TRUE(dm_->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{9})}));
    if (!dm_->zqItens.Active()) dm_->zqItens.Open();
    // Replaces the previous object, so a reference kept from an earlier Blo() call is no longer
    // valid.
    blo_ = std::make_unique<nfe::TEmissaoNFeBlo>(dm_->zqMovimentacao, dm_->zqItens);
    return *blo_;
  }
  std::string Valor(const std::string& sql) {
    Conn().Rollback();
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Eof() ? "<none>" : q.Field(0).AsString();
  }
  std::vector<std::string> Caixas() const { return testsupport::TextosMensagens(dialogos_); }

  testsupport::TempDir pasta_;
  TScriptedDialogs dialogos_;
  std::unique_ptr<TDialogProviderScope> escopo_;
  std::unique_ptr<TDM1> dm_;
  std::unique_ptr<nfe::TEmissaoNFeBlo> blo_;
};

// The first digit of the CFOP must fit the recipient's state: 5 within SP, 6 for another state, 7
// for EX. For type "C" items the tank must lie from 1 to 1000, so both ends are tried along with
// no tank and 1001. An empty message with flags 0 means the item passed.
TEST_F(EmissaoNFeBloTest, ItemChecksOfCfopGroupAndTank) {
  const struct {
    std::string uf, tpNota, cfop, tipo;
    int tanque;
    std::string mensagem;
    int flags;
  } casos[] = {
      {"SP", "NFe", "", "P", 0, "Informe o CFOP do item 1", MB_ICONERROR},
      {"SP", "NFe", "6102", "P", 0, "CFOP inválido para operação dentro do estado.", MB_ICONERROR},
      {"SP", "NFe", "5102", "P", 0, "", 0},
      {"RJ", "NFe", "5102", "P", 0, "CFOP inválido para operação fora do estado.", MB_ICONERROR},
      {"RJ", "NFe", "6102", "P", 0, "", 0},
      {"EX", "NFe", "6102", "P", 0, "CFOP inválido para operação no exterior.", MB_ICONERROR},
      {"EX", "NFe", "7101", "P", 0, "", 0},
      {"SP", "NFCe", "6102", "P", 0, "", 0},  // no group check outside an NF-e
      {"SP", "NFe", "5656", "C", 0, "Selecione o Tanque do item 1", MB_ICONINFORMATION},
      {"SP", "NFe", "5656", "C", 1001, "Selecione o Tanque do item 1", MB_ICONINFORMATION},
      {"SP", "NFe", "5656", "C", 1, "", 0},
      {"SP", "NFe", "5656", "C", 1000, "", 0},
  };
  for (const auto& c : casos) {
    // Blo() looks for movement 9 and the item is always number 1, so the rows of the previous case
    // have to go first.
    Conn().ExecScript("DELETE FROM itens; DELETE FROM movimentacao;");
    Conn().Commit();
    Movimento({{"uf", Variant(c.uf)}, {"tpNota", Variant(c.tpNota)}});
    Item(1, c.cfop, c.tipo, c.tanque);
    const nfe::TFalhaItem f = Blo().VerificarItens();
    EXPECT_EQ(f.Mensagem, c.mensagem) << c.uf << " " << c.tpNota << " " << c.cfop << " " << c.tanque;
    EXPECT_EQ(f.Flags, c.flags);
  }
}

// Each case spoils one thing in an otherwise acceptable movement and expects the matching message.
// With today at 14/12/2026, an outbound movement date of 22/12 is one day past the limit of 21/12,
// while an inbound one is already refused on 15/12.
TEST_F(EmissaoNFeBloTest, RefusalsBeforeAnythingIsWritten) {
  const std::string chave = "35261211222333000181550010000001211000001210";
  std::filesystem::create_directories(pasta_.Path() / "aguardando" / "lote");
  // The file carries the default key of Movimento and lies in a subfolder of Aguardando. It stays
  // there for all the cases, yet only those with the setting absent or "1" expect the waiting
  // message; "0" and "2" go on to other checks.
  std::ofstream(pasta_.Path() / "aguardando" / "lote" / (chave + "-nfe.xml")) << "<NFe/>";
  const struct {
    std::map<std::string, Variant> colunas;
    const char* emissor;  // setting NFe/EmissorNFe; nullptr: absent
    std::string mensagem;
  } casos[] = {
      {{{"stMov", Variant("E")}}, "0", "A NFe/NFCe já foi emitida."},
      {{{"docProprio", Variant("N")}}, "0", "Informe D. Próprio sim para emitir a NFe."},
      {{}, nullptr, "NFe/NFCe aguardando processamento."},
      {{}, "1", "NFe/NFCe aguardando processamento."},
      {{{"dtEmissao", Variant("2026-12-15")}}, "2", "A data de emissão não pode ser superior a data atual."},
      {{{"dtEmissao", Variant("2024-12-31")}, {"dtMovimentacao", Variant("2024-12-31")}}, "0",
       "A data de emissão não pode ser inferior a 01/01/2025"},
      {{{"dtMovimentacao", Variant("2026-12-22")}}, "0",
       "A data de entrada/saída não pode ser superior a 21/12/2026"},
      {{{"modoMov", Variant("E")}, {"dtMovimentacao", Variant("2026-12-15")}}, "0",
       "A data de entrada/saída não pode ser superior a data atual."},
      {{{"dtEmissao", Variant("2026-12-10")}, {"dtMovimentacao", Variant("2026-12-09")}}, "0",
       "A data da emissão não pode ser superior a data de movimentação"},
  };
  for (const auto& c : casos) {
    // Removing the NFe settings is what makes the nullptr case a truly absent setting and not the
    // value left by the case before.
    Conn().ExecScript("DELETE FROM itens; DELETE FROM movimentacao; DELETE FROM configuracoes WHERE grupo = 'NFe';");
    Conn().Commit();
    if (c.emissor) SetConfig("NFe", "EmissorNFe", c.emissor, Conn(), true);
    Movimento(c.colunas);
    dialogos_.Clear();
    Blo().EmitirNFe();
    ASSERT_FALSE(Caixas().empty()) << c.mensagem;
    // Only the last box is compared, so a case may show other dialogs before its refusal.
    EXPECT_EQ(Caixas().back(), c.mensagem);
    EXPECT_EQ(Valor("SELECT numNF FROM movimentacao WHERE idMovimentacao = 9"), "0") << c.mensagem;
    // The AIDF row is not reset between cases, so a number taken and committed by one case would
    // also fail those after it.
    EXPECT_EQ(Valor("SELECT ultimoNumero FROM aidfs WHERE idAidf = 3"), "120");
  }
}

TEST_F(EmissaoNFeBloTest, OldDatesAskBeforeGoingOnAndNoStopsTheRun) {
  // Two months back exactly asks nothing; one day more asks; 01/01/2025 passes the lower bound after asking.
  const struct {
    const char* data;
    bool pergunta;
  } casos[] = {{"2026-10-14", false}, {"2026-10-13", true}, {"2025-01-01", true}};
  for (const auto& c : casos) {
    Conn().ExecScript("DELETE FROM movimentacao; DELETE FROM configuracoes WHERE grupo = 'NFe';");
    Conn().Commit();
    SetConfig("NFe", "EmissorNFe", "0", Conn(), true);
    // The movement date stays at today, which keeps the other date checks from stopping the run
    // before the question.
    Movimento({{"dtEmissao", Variant(c.data)}, {"dtMovimentacao", Variant("2026-12-14")}});
    dialogos_.Clear();
    // Answers the question with No. Where none is asked the answer may be left over, and the Clear
    // of the next case comes before a new one is queued.
    dialogos_.QueueMensagem(IDNO);
    Blo().EmitirNFe();
    const auto caixas = Caixas();
    if (c.pergunta) {
      // Exactly one box shows that No ends the run without a further message.
      ASSERT_EQ(caixas.size(), 1u) << c.data;
      EXPECT_NE(caixas[0].find(" Dia(s) inferior a data atual.Deseja continuar?"), std::string::npos) << caixas[0];
      EXPECT_EQ(caixas[0].rfind("A data de emissão é ", 0), 0u);
      EXPECT_EQ(Valor("SELECT numNF FROM movimentacao WHERE idMovimentacao = 9"), "0");
    } else {
      // No items are seeded, so the run may still stop with some other message; only the question
      // itself must be missing.
      for (const std::string& t : caixas) EXPECT_EQ(t.find("Deseja continuar?"), std::string::npos) << t;
    }
  }
}

TEST_F(EmissaoNFeBloTest, TwoStationsNumberingFromOneAidfTakeConsecutiveNumbers) {
  Movimento();
  nfe::TEmissaoNFeBlo& primeira = Blo();
  // The new number is written but not committed, so the second station can't read 120 and also
  // arrive at 121.
  EXPECT_EQ(primeira.ProximoNumeroNF(3), 121);  // row locked until this station commits

  int64_t segundoNumero = 0;
  std::thread segunda([&] {
    auto conn = Connect();
    // These datasets get no SQL and are never opened: taking a number needs only their connection,
    // here one that belongs to the thread.
    db::TQueryDataSet mov(*conn), itens(*conn);
    nfe::TEmissaoNFeBlo blo(mov, itens);
    segundoNumero = blo.ProximoNumeroNF(3);
    conn->Commit();
  });
  // Must come before the join: the second station may be waiting for this row, and joining first
  // would leave both waiting. Whichever side gets there first, the second number is 122.
  dm_->FDConnection.Commit();
  segunda.join();
  EXPECT_EQ(segundoNumero, 122);
  EXPECT_EQ(Valor("SELECT ultimoNumero FROM aidfs WHERE idAidf = 3"), "122");

  // Both stations have committed by now, so the row is free for this update. An AIDF that has not
  // issued a number yet has NULL here, and its first number is 1.
  Conn().ExecDirect("UPDATE aidfs SET ultimoNumero = NULL WHERE idAidf = 3");
  Conn().Commit();
  EXPECT_EQ(primeira.ProximoNumeroNF(3), 1);
  // Gives up the number just taken and releases the row.
  dm_->FDConnection.Rollback();
}

}  // namespace
