/*
 * Exercises the password gate for customer and discount operations against a real database, with
 * scripted password boxes and a stub for the operator check. A request reads the stored supervisor
 * password, asks for one in a box if there is any, compares it with that password and then with
 * the operators of a releasing sector, and may replace the supervisor password after use.
 * Replacements stay in the open transaction, so the tests read them both through the working
 * connection and through a second one.
 */
#include "database/senha.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/file_routines.h"
#include "base/scrambler.h"
#include "base/scripted_dialogs.h"
#include "database/sql_helpers.h"
#include "platform/access/rights.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "support/schema_db_test.h"

namespace {

// The access layer's encoding stand-in: the stored form is "h:" + the password. Counts the checks of an empty text.
class TStubPasswordCheck : public access_control::IPasswordCheck {
 public:
  bool SenhaConfere(const std::string& digitada, const std::string& armazenada) const override {
    if (digitada.empty()) ++vazias;
    return armazenada == "h:" + digitada;
  }
  // Mutable because the counter is raised inside the const SenhaConfere.
  mutable int vazias = 0;
};

enum class TOperacao { Cliente, Desconto };

class Senha : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be tested
    // here before going on.
    if (HasFatalFailure()) return;
    // ChaveConfig is global and both scrambles and unscrambles the stored passwords. It is pinned
    // for the test so that Guardar and the two readers agree, and put back in TearDown for the
    // tests that follow.
    chaveAnterior_ = ChaveConfig;
    ChaveConfig = 48213;
  }
  void TearDown() override {
    ChaveConfig = chaveAnterior_;
    SchemaDbTest::TearDown();
  }

  // Stores a password scrambled, as TSenha expects to find it. The final true commits, so the row
  // survives a later Rollback and is visible to a second connection.
  void Guardar(const std::string& chave, const std::string& senha) {
    SetConfig("InfoGeral", chave, Variant(Codificar(senha, ChaveConfig, kAlfabetoGeral)), Conn(), true);
  }
  // The stored password as a second station sees it (committed only), unscrambled; nullopt without a row.
  std::optional<std::string> Guardada(const std::string& chave) {
    auto outra = Connect();
    db::TQuery q(*outra, "SELECT valor FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = :chave");
    q.ParamByName("chave") = chave;
    q.Open();
    if (q.Eof()) return std::nullopt;
    return Decodificar(q.Field(0).AsString(), ChaveConfig, kAlfabetoGeral);
  }
  // The same through this connection, uncommitted writes included.
  std::string GuardadaAqui(const std::string& chave) {
    return Decodificar(GetConfig("InfoGeral", chave, Variant(std::string()), Conn()).AsString(), ChaveConfig,
                       kAlfabetoGeral);
  }
  // Adds an operator in the stub's stored form, so "caixa1" is kept as "h:caixa1". With comSetor
  // false no sector row is written and the two release flags have no effect, which gives an
  // operator who belongs to no sector.
  void Operador(int id, const std::string& senha, int liberaCliente, int liberaDesconto, bool comSetor = true) {
    db::TQuery o(Conn(), "INSERT INTO acesso_operadores (idOperador, login, senha) VALUES (:id, :login, :senha)");
    o.ParamByName("id") = int32_t{id};
    o.ParamByName("login") = "op" + std::to_string(id);
    o.ParamByName("senha") = "h:" + senha;
    o.ExecSQL();
    if (comSetor) {
      db::TQuery s(Conn(),
                   "INSERT INTO setores_por_operador (idOperador, descricao, liberaCliente, liberaDesconto) "
                   "VALUES (:id, 'Caixa', :c, :d)");
      s.ParamByName("id") = int32_t{id};
      s.ParamByName("c") = int32_t{liberaCliente};
      s.ParamByName("d") = int32_t{liberaDesconto};
      s.ExecSQL();
    }
    Conn().Commit();
  }

  // Each scope is declared after the object it installs. Members are destroyed in reverse order,
  // so the scopes end before the dialogs and the check they refer to.
  TScriptedDialogs dialogs_;
  TDialogProviderScope dialogScope_{dialogs_};
  std::shared_ptr<TStubPasswordCheck> check_ = std::make_shared<TStubPasswordCheck>();
  access_control::TPasswordCheckScope checkScope_{check_};
  int32_t chaveAnterior_ = 0;
};

// A generated password cannot be predicted, so only its shape is tested: exactly four digits,
// where "0042" passes and "42" does not.
bool QuatroDigitos(const std::string& s) {
  return s.size() == 4 && s.find_first_not_of("0123456789") == std::string::npos;
}

TEST_F(Senha, GrantsBySupervisorOrSectorOperatorAndReplacesOnlyTheSupervisorPassword) {
  const struct {
    const char* caso;
    TOperacao operacao;
    const char* senhaCliente;   // "" for none stored
    const char* senhaDesconto;
    std::optional<std::string> digitada;  // nullopt: the box is cancelled; no answer is queued without a box
    bool mudar;
    bool caixa;  // the box is shown
    bool valor;
    const char* mensagem;
    bool trocada;  // the supervisor password was replaced
  } casos[] = {
      {"nothing stored", TOperacao::Cliente, "", "Desc9", std::nullopt, true, false, true, "Sem Senha", false},
      {"exact password", TOperacao::Cliente, "Abc123", "", std::string("Abc123"), false, true, true,
       "Senha correta.", false},
      {"other letter case", TOperacao::Cliente, "Abc123", "", std::string("ABC123"), false, true, false,
       "Senha errada.", false},
      {"cancelled box", TOperacao::Cliente, "Abc123", "", std::nullopt, true, true, false, "Senha errada.", false},
      {"single use", TOperacao::Cliente, "Abc123", "", std::string("Abc123"), true, true, true, "Senha correta.",
       true},
      {"operator of a releasing sector", TOperacao::Cliente, "Abc123", "", std::string("caixa1"), true, true, true,
       "Senha correta.", false},
      {"operator whose sector releases only discounts", TOperacao::Cliente, "Abc123", "", std::string("desc2"),
       false, true, false, "Senha errada.", false},
      {"same operator on a discount", TOperacao::Desconto, "", "D-77", std::string("desc2"), true, true, true,
       "Senha correta.", false},
      {"operator without a sector", TOperacao::Cliente, "Abc123", "", std::string("solto3"), false, true, false,
       "Senha errada.", false},
      {"discount password", TOperacao::Desconto, "Abc123", "D-77", std::string("D-77"), true, true, true,
       "Senha correta.", true},
      {"customer password on a discount", TOperacao::Desconto, "Abc123", "D-77", std::string("Abc123"), false, true,
       false, "Senha errada.", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // Guardar and Operador commit, so the Rollback that ends a case leaves their rows behind. They
    // are deleted and the deletion committed, which gives each case the same start on every
    // connection.
    Conn().ExecDirect("DELETE FROM setores_por_operador");
    Conn().ExecDirect("DELETE FROM acesso_operadores");
    Conn().ExecDirect("DELETE FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave LIKE 'SENHA%'");
    Conn().Commit();
    Operador(1, "caixa1", 1, 0);
    Operador(2, "desc2", 0, 1);
    Operador(3, "solto3", 1, 1, false);
    Operador(4, "", 1, 1);  // a login without password: an empty text would match it
    // The first character decides: "" writes no row at all, which is different from storing an
    // empty password.
    if (*c.senhaCliente) Guardar("SenhaCliente", c.senhaCliente);
    if (*c.senhaDesconto) Guardar("SenhaDesconto", c.senhaDesconto);
    dialogs_.Clear();
    check_->vazias = 0;
    // An answer is queued just for the cases that expect a box; the number of boxes is checked
    // after the call.
    if (c.caixa) dialogs_.QueueSenha(c.digitada);

    TSenha senha(Conn());
    senha.Titulo = "Liberação";
    senha.Texto = "Senha do supervisor:";
    const TReturnBoolean r = c.operacao == TOperacao::Cliente ? senha.ParaCliente(c.mudar) : senha.ParaDesconto(c.mudar);

    // A refused password is an ordinary result: Value is false and the message says so, while
    // HasError is kept for failures of the look-up itself.
    EXPECT_FALSE(r.HasError) << r.Mensage;
    EXPECT_EQ(r.Value, c.valor);
    EXPECT_EQ(r.Mensage, c.mensagem);
    const auto caixas = dialogs_.CallsOf(TDialogCallKind::InputSenha);
    ASSERT_EQ(caixas.size(), c.caixa ? 1u : 0u);
    if (c.caixa) {
      EXPECT_EQ(caixas[0].Titulo, "Liberação");
      EXPECT_EQ(caixas[0].Texto, "Senha do supervisor:");
    }
    // Operator 4 is stored as plain "h:", which an empty text would match. A count of zero shows
    // that a cancelled box never gets as far as the operator comparison.
    EXPECT_EQ(check_->vazias, 0);

    const std::string chave = c.operacao == TOperacao::Cliente ? "SENHACLIENTE" : "SENHADESCONTO";
    const std::string antes = c.operacao == TOperacao::Cliente ? c.senhaCliente : c.senhaDesconto;
    const std::string agora = GuardadaAqui(chave);
    // In the "single use" case this connection already reads four new digits while a second one
    // still reads "Abc123". Making the change permanent is left to the caller's commit.
    if (c.trocada) {
      EXPECT_TRUE(QuatroDigitos(agora)) << agora;
      EXPECT_EQ(Guardada(chave).value_or(""), antes) << "written without commit";
    } else {
      EXPECT_EQ(agora, antes);
    }
    // Drops a replacement written by this case; the rows committed by the helpers remain until the
    // next case deletes them.
    Conn().Rollback();
  }
}

// The same TSenha object serves all three calls, so the test passes only if each call works from
// the password now stored. "Abc123" grants once and is replaced, is then refused, and the new
// digits read from the table grant in its place.
TEST_F(Senha, AReplacedSupervisorPasswordNoLongerGrants) {
  Guardar("SenhaCliente", "Abc123");
  TSenha senha(Conn());
  dialogs_.QueueSenha(std::string("Abc123"));
  ASSERT_TRUE(senha.ParaCliente(true).Value);
  dialogs_.QueueSenha(std::string("Abc123"));
  const TReturnBoolean r = senha.ParaCliente(false);
  EXPECT_FALSE(r.Value);
  EXPECT_EQ(r.Mensage, "Senha errada.");
  const std::string nova = GuardadaAqui("SENHACLIENTE");
  dialogs_.QueueSenha(nova);
  EXPECT_TRUE(senha.ParaCliente(false).Value);
}

// With no row, a reset returns false and must not create one, which the count of zero confirms.
// With "velha" stored under the discount key, the reset succeeds for that key alone, and the
// customer reset still returns false.
TEST_F(Senha, ResetReplacesOnlyAStoredPassword) {
  TSenha senha(Conn());
  EXPECT_FALSE(senha.ResetarSenhaCliente());
  EXPECT_FALSE(senha.ResetarSenhaDesconto());
  db::TQuery linhas(Conn(), "SELECT COUNT(*) FROM configuracoes WHERE chave IN ('SENHACLIENTE', 'SENHADESCONTO')");
  linhas.Open();
  EXPECT_EQ(linhas.Field(0).AsInt64(), 0);

  Guardar("SenhaDesconto", "velha");
  EXPECT_TRUE(senha.ResetarSenhaDesconto());
  EXPECT_TRUE(QuatroDigitos(GuardadaAqui("SENHADESCONTO")));
  EXPECT_EQ(Guardada("SENHADESCONTO").value_or(""), "velha") << "written without commit";
  EXPECT_FALSE(senha.ResetarSenhaCliente());
  EXPECT_TRUE(dialogs_.Calls().empty());
}

// Tables are dropped one by one to make each stage of the look-up fail. "outra" is not the
// supervisor password, so the search goes on to the operators and meets the missing sector table;
// the error comes back inside the result with the table's name.
TEST_F(Senha, DatabaseFailuresAreReportedOrRaised) {
  Guardar("SenhaCliente", "Abc123");
  Conn().ExecDirect("DROP TABLE setores_por_operador");
  TSenha senha(Conn());
  dialogs_.QueueSenha(std::string("outra"));
  TReturnBoolean r = senha.ParaCliente(true);
  EXPECT_TRUE(r.HasError);
  EXPECT_FALSE(r.Value);
  EXPECT_NE(r.Mensage.find("setores_por_operador"), std::string::npos) << r.Mensage;
  // The supervisor's own password needs no operator look-up.
  dialogs_.QueueSenha(std::string("Abc123"));
  EXPECT_TRUE(senha.ParaCliente(false).Value);

  // Now even the stored password cannot be read. The failure comes before any box, so no answer is
  // queued.
  Conn().ExecDirect("DROP TABLE configuracoes");
  r = senha.ParaDesconto(false);
  EXPECT_TRUE(r.HasError);
  EXPECT_FALSE(r.Value);
  EXPECT_NE(r.Mensage.find("configuracoes"), std::string::npos) << r.Mensage;
  // A reset does not report through TReturnBoolean, so the database failure reaches the caller as
  // an exception.
  EXPECT_THROW(senha.ResetarSenhaCliente(), Exception);
}

}  // namespace
