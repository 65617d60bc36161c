/*
 * Runs operator accounts, logins, rights, mail notices and password changes against a database
 * with the program's tables, checking both the answers and the rows left behind. The fixture
 * replaces the clock, the station name and the mail sender with ones the tests control, so times,
 * stations and messages can be compared exactly. Its helpers create operators and profiles through
 * TAccessControl and read single values back with SQL. A test that puts a new TAccessControl in
 * fAcesso loses the station name, sender and mail settings given in SetUp and must set again those
 * it needs. A derived fixture adds an operator with an e-mail address for the temporary password
 * tests.
 */
#include "platform/access/access_control.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/access/password_hash.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "recording_notice_sender.h"
#include "support/schema_db_test.h"

using namespace access_control;

namespace {

// Tests move the time or the station by assigning fAgora or fHost: the sources installed in SetUp
// read the members at each call, so a change takes effect without installing them again.
class AccessControlTest : public testsupport::SchemaDbTest {
 protected:
  // The base class goes first because the connection that TAccessControl is built on comes from
  // it.
  void SetUp() override {
    SchemaDbTest::SetUp();
    // The clock is not set on fAcesso, so it stays in force when a test replaces that object; the
    // host name source does not.
    SetNowSource([this] { return fAgora; });
    fAcesso = std::make_unique<TAccessControl>(Conn());
    fAcesso->SetHostNameSource([this] { return fHost; });
    fAcesso->SetNoticeSender(fSender);
    fAcesso->SetMailSettings(testsupport::EmailCompleto());
  }
  // fAcesso goes before the base class tears down: destroying it while somebody is logged in
  // deletes the row in acesso_logados, which needs the connection still open.
  void TearDown() override {
    fAcesso.reset();
    SchemaDbTest::TearDown();
  }

  // Relies on SalvarOperador writing the new id into the record it is given. A perfil of 0 means
  // no profile. With an e-mail address and the fixture's mail settings, the save also sends a
  // notice, so tests that count messages must allow for it.
  int Novo(const std::string& login, const std::string& senha, const std::string& email = {}, int perfil = 0) {
    TOperador o;
    o.Nome = "Nome " + login;
    o.Login = login;
    o.Email = email;
    o.IdPerfil = perfil;
    fAcesso->SalvarOperador(o, senha);
    return o.Id;
  }
  // A profile is saved without login and password, which would be refused for a new ordinary
  // operator.
  int NovoPerfil(const std::string& nome) {
    TOperador p;
    p.Perfil = true;
    p.Nome = nome;
    fAcesso->SalvarOperador(p);
    return p.Id;
  }
  std::string Valor(const std::string& sql, const std::string& coluna) {
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Eof() ? "<none>" : q.FieldByName(coluna).AsString();
  }
  int64_t Conta(const std::string& tabela) { return std::stoll(Valor("SELECT COUNT(*) AS n FROM " + tabela, "n")); }

  // TDateTime counts in days, so tests add 1.0 / 24 for an hour and 1.0 / 86400 for a second.
  TDateTime fAgora = EncodeDateTime(2024, 5, 17, 9, 30, 15);
  std::string fHost = "caixa01";
  std::shared_ptr<testsupport::TRecordingNoticeSender> fSender = std::make_shared<testsupport::TRecordingNoticeSender>();
  std::unique_ptr<TAccessControl> fAcesso;
};

// The second call returns false because an operator exists by then, and the count of 1 confirms
// that it added nothing.
TEST_F(AccessControlTest, FirstRunCreatesThePrivilegedInitialOperatorOnce) {
  TAccessSettings s;
  s.EmailInicial = "suporte@example.com";
  fAcesso = std::make_unique<TAccessControl>(Conn(), s);
  EXPECT_TRUE(fAcesso->CriarOperadorInicial());
  EXPECT_FALSE(fAcesso->CriarOperadorInicial());
  EXPECT_EQ(Conta("acesso_operadores"), 1);
  const std::string senha = Valor("SELECT senha FROM acesso_operadores", "senha");
  // rfind with start position 0 can match only at the beginning, so this checks the prefix: the
  // password is stored as a hash and not as typed.
  EXPECT_EQ(senha.rfind("pbkdf2-sha256$", 0), 0u);
  EXPECT_EQ(Valor("SELECT email FROM acesso_operadores", "email"), "suporte@example.com");
  EXPECT_EQ(Valor("SELECT operadorMaster FROM acesso_operadores", "operadorMaster"), "1");

  EXPECT_EQ(fAcesso->Login("qelvir", "qelvir").Resultado, TResultadoLogin::rlOk);
  EXPECT_TRUE(fAcesso->Direitos().Master);
  EXPECT_EQ(fAcesso->NomeUsuario(), "qelvir");
}

TEST_F(AccessControlTest, AProfileIsNoOperatorOnTheFirstRun) {
  NovoPerfil("Caixa");
  EXPECT_TRUE(fAcesso->CriarOperadorInicial());  // a profile is no operator
  EXPECT_FALSE(fAcesso->CriarOperadorInicial());
}

// Equal stored texts would show which operators share a password. The check receives just the
// password and the stored text, so whatever makes the two hashes differ has to be readable from
// that text.
TEST_F(AccessControlTest, SamePasswordStoresDifferentHashes) {
  int a = Novo("ana", "1234");
  int b = Novo("bia", "1234");
  const auto ha = Valor("SELECT senha FROM acesso_operadores WHERE idOperador = " + std::to_string(a), "senha");
  const auto hb = Valor("SELECT senha FROM acesso_operadores WHERE idOperador = " + std::to_string(b), "senha");
  EXPECT_NE(ha, hb);
  EXPECT_TRUE(ConferirHashSenha("1234", ha));
  EXPECT_TRUE(ConferirHashSenha("1234", hb));
}

// An empty login, an empty password and an unknown login all get the same text, so the answer does
// not tell which part was wrong. All three count towards one limit, although the logins differ.
TEST_F(AccessControlTest, RefusedLoginsGiveOneNeutralMessageAndShareTheLimit) {
  Novo("ana", "1234");
  const std::vector<std::pair<std::string, std::string>> tentativas = {
      {"", "1234"}, {"ana", ""}, {"zeca", "1234"}};
  for (const auto& [login, senha] : tentativas) {
    TRespostaLogin r = fAcesso->Login(login, senha);
    EXPECT_EQ(r.Resultado, TResultadoLogin::rlRecusado) << login;
    EXPECT_EQ(r.Mensagem, kLoginInvalido) << login;
  }
  EXPECT_EQ(fAcesso->TentativasRecusadas(), 3);
  // The refusal that reaches the limit is itself answered with rlLimite and its own message. After
  // three refusals this is the fourth.
  TRespostaLogin quarta = fAcesso->Login("ana", "4321");
  EXPECT_EQ(quarta.Resultado, TResultadoLogin::rlLimite);
  EXPECT_EQ(quarta.Mensagem, kLimiteTentativas);
  // Even the right password no longer gets in.
  EXPECT_EQ(fAcesso->Login("ana", "1234").Resultado, TResultadoLogin::rlLimite);
  EXPECT_FALSE(fAcesso->Logado());
  EXPECT_EQ(Conta("acesso_logados"), 0);
}

// With a limit of 2 the first refusal gives rlRecusado and the second already rlLimite, not the
// third.
TEST_F(AccessControlTest, AttemptLimitIsASetting) {
  TAccessSettings s;
  s.TentativasLogin = 2;
  fAcesso = std::make_unique<TAccessControl>(Conn(), s);
  EXPECT_EQ(fAcesso->Login("x", "y").Resultado, TResultadoLogin::rlRecusado);
  EXPECT_EQ(fAcesso->Login("x", "y").Resultado, TResultadoLogin::rlLimite);
}

// Pasted into the SQL, the first login would make the condition true for every row and the second
// would comment out what follows it. The neutral answer shows that both were looked up as
// ordinary, unknown logins.
TEST_F(AccessControlTest, SqlInTheLoginIsJustText) {
  Novo("ana", "1234");
  EXPECT_EQ(fAcesso->Login("' OR '1'='1", "1234").Mensagem, kLoginInvalido);
  EXPECT_EQ(fAcesso->Login("ana' -- ", "1234").Mensagem, kLoginInvalido);
}

// The password is checked before the state of the account: an inactive operator with a wrong
// password gets the neutral message, so only someone who knows the password learns that the
// account is inactive.
TEST_F(AccessControlTest, InactiveAndExpiredAccountsAreRefusedWithTheirOwnMessage) {
  struct Caso {
    const char* nome;
    bool inativo, expira;
    std::string data;
    const char* senha;
    TResultadoLogin resultado;
    std::string mensagem;
  };
  // The clock stands at 17/05/2024. An account is valid through its expiry day, so 16/05 is
  // refused and 17/05 gets in. The date counts only while expiry is switched on, and a date that
  // cannot exist, such as 31/02, is treated as expired.
  const std::vector<Caso> casos = {
      {"inativo", true, false, "", "1234", TResultadoLogin::rlRecusado, kUsuarioInativo},
      {"inativo com senha errada", true, false, "", "0000", TResultadoLogin::rlRecusado, kLoginInvalido},
      {"expirou ontem", false, true, "16/05/2024", "1234", TResultadoLogin::rlRecusado, kContaExpirada},
      {"expira hoje", false, true, "17/05/2024", "1234", TResultadoLogin::rlOk, ""},
      {"data sem expirar ligado", false, false, "01/01/2000", "1234", TResultadoLogin::rlOk, ""},
      {"data ilegível", false, true, "31/02/2024", "1234", TResultadoLogin::rlRecusado, kContaExpirada},
  };
  int n = 0;
  for (const auto& c : casos) {
    // A new object for each case starts its count of refusals at zero; a count carried over could
    // turn a case's own answer into rlLimite.
    fAcesso = std::make_unique<TAccessControl>(Conn());
    const std::string login = "op" + std::to_string(n++);
    int id = Novo(login, "1234");
    // Written straight to the table because SalvarOperador refuses an impossible date, and one
    // case needs such a date stored. A status of 1 means inactive.
    db::TQuery q(Conn(),
                 "UPDATE acesso_operadores SET status = :s, userExpired = :e, dataExpiracao = :d WHERE idOperador = :id");
    q.ParamByName("s") = c.inativo ? 1 : 0;
    q.ParamByName("e") = c.expira ? 1 : 0;
    q.ParamByName("d") = c.data;
    q.ParamByName("id") = id;
    q.ExecSQL();
    TRespostaLogin r = fAcesso->Login(login, c.senha);
    EXPECT_EQ(r.Resultado, c.resultado) << c.nome;
    EXPECT_EQ(r.Mensagem, c.mensagem) << c.nome;
    fAcesso->Logoff();
  }
}

// The station name is made 60 characters long to check how it is stored in the logged-in row.
TEST_F(AccessControlTest, LoggedInRowAndLogLiveUntilLogoff) {
  fHost = std::string(60, 'h');
  int id = Novo("ana", "1234");
  ASSERT_EQ(fAcesso->Login("ana", "1234").Resultado, TResultadoLogin::rlOk);
  EXPECT_EQ(fAcesso->IdUsuario(), id);
  EXPECT_EQ(fAcesso->NomeUsuario(), "Nome ana");

  // Seen from a second station: the login is committed.
  auto outra = Connect();
  db::TQuery q(*outra, "SELECT idLogin, idOperador, modulo, maquina, data FROM acesso_logados");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("idLogin").AsString().size(), 38u);
  EXPECT_EQ(q.FieldByName("idLogin").AsString(), fAcesso->IdLogin());
  EXPECT_EQ(q.FieldByName("idOperador").AsInteger(), id);
  EXPECT_EQ(q.FieldByName("modulo").AsString(), "VLMR");
  // The name of 60 characters is kept cut to 50, and the login succeeds all the same.
  EXPECT_EQ(q.FieldByName("maquina").AsString(), std::string(50, 'h'));
  // The moment is stored as text, year first and without separators: 17 May 2024, 09:30:15 becomes
  // 20240517093015.
  EXPECT_EQ(q.FieldByName("data").AsString(), "20240517093015");
  q.Next();
  EXPECT_TRUE(q.Eof());
  q.Close();

  db::TQuery log(*outra, "SELECT APPLICATIONID, MSG, DATA FROM logs WHERE IDUSER = :id");
  log.ParamByName("id") = id;
  log.Open();
  EXPECT_EQ(log.FieldByName("APPLICATIONID").AsString(), "VLMR");
  EXPECT_EQ(log.FieldByName("MSG").AsString(), "Login");
  log.Close();

  // One hour later, so the logoff is logged at 10:30:15 and its row can be told from that of the
  // login at 09:30:15.
  fAgora += 1.0 / 24;
  fAcesso->Logoff();
  EXPECT_FALSE(fAcesso->Logado());
  outra->Commit();  // a fresh snapshot
  db::TQuery depois(*outra, "SELECT COUNT(*) AS n FROM acesso_logados");
  depois.Open();
  EXPECT_EQ(depois.FieldByName("n").AsInteger(), 0);
  // One log row per operator: the latest event replaced the login.
  log.Open();
  EXPECT_EQ(log.FieldByName("MSG").AsString(), "Logoff");
  EXPECT_EQ(log.FieldByName("DATA").AsString(), "20240517103015");
  log.Next();
  EXPECT_TRUE(log.Eof());
}

// One row per login, not per operator and machine: a second program on the same station logs the same
// operator in beside the first, and each logoff removes only its own row.
TEST_F(AccessControlTest, TheSameOperatorOnOneMachineHoldsOneRowPerLogin) {
  Novo("ana", "1234");
  auto outra = Connect();
  // Declared after its connection and therefore destroyed before it.
  TAccessControl segunda(*outra);
  segunda.SetHostNameSource([this] { return fHost; });
  ASSERT_EQ(fAcesso->Login("ana", "1234").Resultado, TResultadoLogin::rlOk);
  ASSERT_EQ(segunda.Login("ana", "1234").Resultado, TResultadoLogin::rlOk);
  EXPECT_NE(fAcesso->IdLogin(), segunda.IdLogin());
  // Ends the transaction of the fixture's connection, so that the next query sees what the second
  // connection has committed since.
  Conn().Commit();
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT idLogin) AS n FROM acesso_logados WHERE maquina = 'caixa01'", "n"), "2");
  segunda.Logoff();
  Conn().Commit();
  EXPECT_EQ(Valor("SELECT idLogin FROM acesso_logados", "idLogin"), fAcesso->IdLogin());
}

TEST_F(AccessControlTest, EndingTheProgramRemovesTheLoggedInRow) {
  Novo("ana", "1234");
  ASSERT_EQ(fAcesso->Login("ana", "1234").Resultado, TResultadoLogin::rlOk);
  // Left uncommitted on the same connection that fAcesso uses. Ending the program has to make the
  // removal of the login row last without committing this insert along with it.
  Conn().ExecDirect("INSERT INTO block (serial) VALUES ('trabalho pendente')");
  fAcesso.reset();
  EXPECT_EQ(Conta("acesso_logados"), 0);
  EXPECT_EQ(Conta("block"), 0) << "a window's uncommitted work is not committed by the logoff";
}

// At a program's start the station's logins whose program is gone go: one whose server session ended without a
// logoff and one written before logins held a lock. A running program's login on the same station, another
// station's and another application's stay.
TEST_F(AccessControlTest, AtTheStartTheStationsLoginsOfProgramsThatAreGoneAreRemoved) {
  const int id = Novo("ana", "1234");
  ASSERT_EQ(fAcesso->Login("ana", "1234").Resultado, TResultadoLogin::rlOk);
  std::string morto;
  {
    // caiu is destroyed at the end of this block, when its server session has already been killed.
    // Its logoff can then no longer delete the row, which stays behind as it would after a crash.
    auto conexao = Connect();
    TAccessControl caiu(*conexao);
    caiu.SetHostNameSource([this] { return fHost; });
    ASSERT_EQ(caiu.Login("ana", "1234").Resultado, TResultadoLogin::rlOk);
    morto = caiu.IdLogin();
    // The session has to name itself with CONNECTION_ID() before another connection can end it
    // with KILL.
    db::TQuery sessao(*conexao, "SELECT CONNECTION_ID()");
    sessao.Open();
    db::TQuery mata(Conn(), "KILL :id");
    mata.ParamByName("id") = sessao.Field(0).AsInt64();
    mata.ExecSQL();
  }
  // None of these rows has a session holding a lock for it. They differ in application and
  // station, and just the first matches both of those of the program that starts below.
  const struct {
    const char *idLogin, *modulo, *maquina;
  } antigos[] = {{"{antigo-desta-estacao}", "VLMR", "caixa01"},
                 {"{antigo-de-outra-estacao}", "VLMR", "caixa02"},
                 {"{antigo-de-outro-modulo}", "OUTRO", "caixa01"}};
  for (const auto& a : antigos) {
    db::TQuery q(Conn(), "INSERT INTO acesso_logados (idLogin, idOperador, modulo, maquina, data) "
                         "VALUES (:l, :o, :m, :q, '20240517080000')");
    q.ParamByName("l") = std::string(a.idLogin);
    q.ParamByName("o") = id;
    q.ParamByName("m") = std::string(a.modulo);
    q.ParamByName("q") = std::string(a.maquina);
    q.ExecSQL();
  }
  Conn().Commit();
  // The running login, the killed one and the three rows inserted by hand.
  ASSERT_EQ(Conta("acesso_logados"), 5);

  auto conexao = Connect();
  TAccessControl proximo(*conexao);
  proximo.SetHostNameSource([this] { return fHost; });
  // Two rows go: the killed login and the old one of this station and application. The login of
  // fAcesso is from the same station too but stays, because its session is alive.
  EXPECT_EQ(proximo.RemoverLoginsEncerrados(), 2);
  Conn().Commit();
  db::TQuery restam(Conn(), "SELECT idLogin FROM acesso_logados ORDER BY idLogin");
  restam.Open();
  std::set<std::string> ids;
  for (; !restam.Eof(); restam.Next()) ids.insert(restam.Field(0).AsString());
  EXPECT_EQ(ids, (std::set<std::string>{fAcesso->IdLogin(), "{antigo-de-outra-estacao}", "{antigo-de-outro-modulo}"}));
  EXPECT_EQ(ids.count(morto), 0u);
  // A logoff gives the lock back: the row is gone and nothing of it is left to find.
  fAcesso->Logoff();
  EXPECT_EQ(proximo.RemoverLoginsEncerrados(), 0);

  // A program whose session was lost and opened again takes its login's lock back: its row stays.
  auto religada = Connect();
  TAccessControl volta(*religada);
  volta.SetHostNameSource([this] { return fHost; });
  ASSERT_EQ(volta.Login("ana", "1234").Resultado, TResultadoLogin::rlOk);
  {
    // The session is ended from outside, so volta gets no chance to log off and its row stays in
    // the table.
    db::TQuery sessao(*religada, "SELECT CONNECTION_ID()");
    sessao.Open();
    db::TQuery mata(Conn(), "KILL :id");
    mata.ParamByName("id") = sessao.Field(0).AsInt64();
    mata.ExecSQL();
  }
  religada->Close();
  religada->Open();
  // The reopened connection is a new server session and does not hold the lock of the old one.
  // Without this call the next removal would take the row for that of a program that is gone,
  // although volta is still running.
  volta.RetomarTrava();
  EXPECT_EQ(proximo.RemoverLoginsEncerrados(), 0);
  Conn().Commit();
  EXPECT_EQ(Valor("SELECT COUNT(*) AS n FROM acesso_logados WHERE idLogin = '" + volta.IdLogin() + "'", "n"), "1");
}

// Three sources of rights are tried: ana takes them from her profile, bia from her own rows, and
// chefe has all through the privileged flag without any row saved.
TEST_F(AccessControlTest, RightsComeFromTheOperatorItsProfileOrThePrivilegedFlag) {
  int perfil = NovoPerfil("Caixa");
  fAcesso->GravarDireitos(perfil, {"VendaBalco1", "Vendas1"}, {{"TfrmVendaBalcao", "BtnCancel"}});
  int comPerfil = Novo("ana", "1", "", perfil);
  fAcesso->GravarDireitos(comPerfil, {"Pessoas1"}, {});  // ignored: the profile decides
  int proprio = Novo("bia", "1");
  fAcesso->GravarDireitos(proprio, {"Pessoas1", "Cadastro1"}, {{"lstPessoas", "BtnEdit"}});
  TOperador master;
  master.Nome = "Chefe";
  master.Login = "chefe";
  master.Master = true;
  fAcesso->SalvarOperador(master, "1");

  ASSERT_EQ(fAcesso->Login("ana", "1").Resultado, TResultadoLogin::rlOk);
  EXPECT_TRUE(fAcesso->Direitos().MenuLiberado("VendaBalco1"));
  EXPECT_FALSE(fAcesso->Direitos().MenuLiberado("Pessoas1"));
  // ControleLiberado receives no TAccessControl: it answers for whoever is logged in at the
  // moment, so the same question gets another answer after each login below.
  EXPECT_FALSE(ControleLiberado("frmVendaBalcao", "BtnCacelaItem"));
  EXPECT_TRUE(ControleLiberado("TfrmVendaBalcao", "BtnCancel"));

  ASSERT_EQ(fAcesso->Login("bia", "1").Resultado, TResultadoLogin::rlOk);
  EXPECT_TRUE(fAcesso->Direitos().MenuLiberado("Pessoas1"));
  EXPECT_FALSE(fAcesso->Direitos().MenuLiberado("VendaBalco1"));
  EXPECT_FALSE(ControleLiberado("TlstPessoas", "BtnAdd"));
  // The right was saved for "lstPessoas" and is asked for as "TlstPessoas": the leading T of the
  // form's name makes no difference.
  EXPECT_TRUE(ControleLiberado("TlstPessoas", "BtnEdit"));
  EXPECT_TRUE(ControleLiberado("TlstPessoas", "BtnFechar"));  // not a controlled control

  ASSERT_EQ(fAcesso->Login("chefe", "1").Resultado, TResultadoLogin::rlOk);
  EXPECT_TRUE(fAcesso->Direitos().MenuLiberado("QualquerItem"));
  EXPECT_TRUE(ControleLiberado("TlstPessoas", "BtnAdd"));

  // Without a login, controlled buttons are refused while those outside the control stay usable.
  fAcesso->Logoff();
  EXPECT_FALSE(ControleLiberado("TlstPessoas", "BtnAdd"));
  EXPECT_TRUE(ControleLiberado("TlstPessoas", "BtnFechar"));
}

TEST_F(AccessControlTest, RightsOfOtherApplicationsAreNotRead) {
  int id = Novo("ana", "1");
  // Written directly because GravarDireitos saves under the program's own application name, and
  // this row has to belong to another one.
  db::TQuery q(Conn(), "INSERT INTO acesso_menu (idOperador, modulo, menu) VALUES (:id, 'OUTR', 'Pessoas1')");
  q.ParamByName("id") = id;
  q.ExecSQL();
  EXPECT_TRUE(fAcesso->DireitosGravados(id).Menus.empty());
  // Saving replaces rows of the own application only: the count of 2 is the foreign row plus the
  // new one.
  fAcesso->GravarDireitos(id, {"Produtos1"}, {});
  EXPECT_EQ(Conta("acesso_menu"), 2);  // the other application's row stays
}

TEST_F(AccessControlTest, DeletingRemovesRightsAndLoginsButRefusesSelfAndProfilesInUse) {
  int perfil = NovoPerfil("Caixa");
  int ana = Novo("ana", "1", "", perfil);
  int bia = Novo("bia", "1");
  fAcesso->GravarDireitos(bia, {"Pessoas1"}, {{"lstPessoas", "BtnAdd"}});
  db::TQuery q(Conn(), "INSERT INTO acesso_logados (idLogin, idOperador, modulo) VALUES ('{x}', :id, 'VLMR')");
  q.ParamByName("id") = bia;
  q.ExecSQL();
  // Committed first, so that a rollback during the deletion could not be what makes the counts
  // below zero.
  Conn().Commit();

  // ana still uses this profile; deleting it would leave her pointing to a profile that does not
  // exist.
  EXPECT_THROW(fAcesso->ApagarOperador(perfil), EParamError);
  fAcesso->ApagarOperador(bia);
  EXPECT_EQ(Conta("acesso_menu"), 0);
  EXPECT_EQ(Conta("acesso_menuex"), 0);
  EXPECT_EQ(Conta("acesso_logados"), 0);

  ASSERT_EQ(fAcesso->Login("ana", "1").Resultado, TResultadoLogin::rlOk);
  // ana is the one logged in. Nobody else is privileged or uses her record, so the refusal is
  // about deleting oneself.
  EXPECT_THROW(fAcesso->ApagarOperador(ana), EParamError);
  EXPECT_TRUE(fAcesso->Operador(ana).has_value());
}

// Nobody may be locked out of operator management: the last active privileged operator keeps its privilege.
TEST_F(AccessControlTest, TheLastActivePrivilegedOperatorCannotBeDemotedDeactivatedOrDeleted) {
  ASSERT_TRUE(fAcesso->CriarOperadorInicial());
  const int qelvir = fAcesso->Operadores().front().Id;
  ASSERT_EQ(fAcesso->Login("qelvir", "qelvir").Resultado, TResultadoLogin::rlOk);
  // The lambdas capture nothing and so convert to plain function pointers. Each makes one change
  // that would leave no active privileged operator.
  struct TCaso {
    const char* nome;
    void (*mudar)(TOperador&);
  };
  const TCaso casos[] = {{"demoted", [](TOperador& o) { o.Master = false; }},
                         {"inactive", [](TOperador& o) { o.Inativo = true; }}};
  for (const TCaso& caso : casos) {
    TOperador o = *fAcesso->Operador(qelvir);
    caso.mudar(o);
    // A try block instead of EXPECT_THROW because the text counts as well: SalvarOperador throws
    // EParamError for several reasons, and only this one is wanted.
    try {
      fAcesso->SalvarOperador(o);
      ADD_FAILURE() << caso.nome;
    } catch (const EParamError& e) {
      EXPECT_NE(std::string(e.what()).find("ao menos um operador privilegiado"), std::string::npos) << e.what();
    }
    // Read again from the database, since o still holds the refused change.
    EXPECT_TRUE(fAcesso->Operador(qelvir)->Master) << caso.nome;
    EXPECT_FALSE(fAcesso->Operador(qelvir)->Inativo) << caso.nome;
  }
  // An inactive privileged operator does not count; an active one lets the first go.
  int velho = Novo("velho", "1");
  TOperador v = *fAcesso->Operador(velho);
  v.Master = true;
  v.Inativo = true;
  // Saved without a password, which is allowed for an operator that exists already.
  fAcesso->SalvarOperador(v);
  // Logged off first, so that the refusal below comes from the rule on the last privileged
  // operator and not from the one against deleting oneself.
  fAcesso->Logoff();
  EXPECT_THROW(fAcesso->ApagarOperador(qelvir), EParamError);
  int chefe = Novo("chefe", "1");
  TOperador c = *fAcesso->Operador(chefe);
  c.Master = true;
  // From here two operators are active and privileged, so the first can be demoted. That makes
  // chefe the last one, who cannot be deleted, while the demoted operator now can.
  fAcesso->SalvarOperador(c);
  TOperador q = *fAcesso->Operador(qelvir);
  q.Master = false;
  fAcesso->SalvarOperador(q);
  EXPECT_FALSE(fAcesso->Operador(qelvir)->Master);
  EXPECT_THROW(fAcesso->ApagarOperador(chefe), EParamError);
  fAcesso->ApagarOperador(qelvir);
  EXPECT_FALSE(fAcesso->Operador(qelvir).has_value());
}

TEST_F(AccessControlTest, RefusedRecords) {
  Novo("ana", "1");
  // Each record breaks one rule and is otherwise acceptable, so the refusal has a single cause.
  // "ANA" collides with the saved "ana": logins are compared without regard to case.
  const std::vector<std::pair<std::string, TOperador>> casos = {
      {"sem nome", {0, false, "", "x", "", 0, false, false, false, ""}},
      {"sem login", {0, false, "X", "", "", 0, false, false, false, ""}},
      {"login repetido", {0, false, "X", "ANA", "", 0, false, false, false, ""}},
      {"perfil inexistente", {0, false, "X", "x", "", 999, false, false, false, ""}},
      {"data inválida", {0, false, "X", "x", "", 0, false, false, true, "32/01/2024"}},
  };
  // The pair is copied because SalvarOperador takes a record it can change, and the elements of
  // casos are const.
  for (auto [nome, o] : casos) EXPECT_THROW(fAcesso->SalvarOperador(o, "1"), EParamError) << nome;
  TOperador semSenha{0, false, "X", "x", "", 0, false, false, false, ""};
  EXPECT_THROW(fAcesso->SalvarOperador(semSenha), EParamError);
  // Only ana is there: no refused record was left in the table.
  EXPECT_EQ(Conta("acesso_operadores"), 1);
}

TEST_F(AccessControlTest, NoticesForAddedAndChangedOperators) {
  int perfil = NovoPerfil("Caixa");
  EXPECT_TRUE(fSender->Enviados.empty());  // profiles get no mail
  int id = Novo("ana", "1234", "ana@example.com", perfil);
  ASSERT_EQ(fSender->Enviados.size(), 1u);
  // Used only before the next save: a further message added to Enviados may move its elements.
  const TAviso& inclusao = fSender->Enviados[0];
  EXPECT_EQ(inclusao.Assunto, "Inclusão de usuário");
  EXPECT_EQ(inclusao.Para, "ana@example.com");
  EXPECT_EQ(inclusao.Servidor.ServidorSMTP, "smtp.example.com");
  for (const char* parte : {"Nome ana", "ana@example.com", "Caixa"})
    EXPECT_NE(inclusao.Corpo.find(parte), std::string::npos) << parte;
  // A placeholder has a name directly after its colon. If one came first in the body, find(':')
  // would stop at it while find(": ") went on, and the two positions would differ.
  EXPECT_EQ(inclusao.Corpo.find(':'), inclusao.Corpo.find(": "));  // no placeholder left
  EXPECT_EQ(inclusao.Corpo.find("1234"), std::string::npos);

  TOperador o = *fAcesso->Operador(id);
  o.Nome = "Ana Maria";
  fAcesso->SalvarOperador(o);
  ASSERT_EQ(fSender->Enviados.size(), 2u);
  EXPECT_EQ(fSender->Enviados[1].Assunto, "Alteração de usuário");

  ASSERT_EQ(fAcesso->Login("ana", "1234").Resultado, TResultadoLogin::rlOk);
  // A password change sends a notice with its own subject, and the new password must not appear in
  // its text.
  EXPECT_TRUE(fAcesso->TrocarSenha("1234", "5678", "5678").Ok);
  ASSERT_EQ(fSender->Enviados.size(), 3u);
  EXPECT_EQ(fSender->Enviados[2].Assunto, "Alteração de senha");
  EXPECT_EQ(fSender->Enviados[2].Corpo.find("5678"), std::string::npos);
}

// Each operator lacks one half of what a notice needs: ana has an address but no server is set,
// bia has a server but no address. Both saves succeed without sending.
TEST_F(AccessControlTest, NoNoticeWithoutAServerOrAnEmail) {
  TMailSettings semServidor = testsupport::EmailCompleto();
  semServidor.ServidorSMTP = "";
  fAcesso->SetMailSettings(semServidor);
  Novo("ana", "1", "ana@example.com");
  fAcesso->SetMailSettings(testsupport::EmailCompleto());
  Novo("bia", "1");
  EXPECT_TRUE(fSender->Enviados.empty());
}

// The sender's error does not reach the caller of SalvarOperador; its text is kept in
// UltimoErroAviso and the operator stays saved.
TEST_F(AccessControlTest, AFailingSenderDoesNotUndoTheSavedOperator) {
  fSender->Falhar = true;
  Novo("ana", "1", "ana@example.com");
  EXPECT_EQ(fAcesso->UltimoErroAviso(), "servidor recusou");
  EXPECT_EQ(Conta("acesso_operadores"), 1);
}

TEST_F(AccessControlTest, PasswordChangeRules) {
  TAccessSettings s;
  s.TamanhoMinimoSenha = 4;
  fAcesso = std::make_unique<TAccessControl>(Conn(), s);
  EXPECT_FALSE(fAcesso->TrocarSenha("1234", "5678", "5678").Ok);  // nobody logged in
  Novo("ana", "1234");
  ASSERT_EQ(fAcesso->Login("ana", "1234").Resultado, TResultadoLogin::rlOk);
  // Each row breaks one rule: a wrong current password, a repetition that differs, and a new
  // password of 3 characters where the setting asks for 4.
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> recusas = {
      {"0000", "5678", "5678", "A senha atual não confere."},
      {"1234", "5678", "5679", "A nova senha e a confirmação não conferem."},
      {"1234", "567", "567", "A senha deve ter no mínimo 4 caractere(s)."},
  };
  for (const auto& [atual, nova, repetida, mensagem] : recusas) {
    TResultadoAcao r = fAcesso->TrocarSenha(atual, nova, repetida);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Mensagem, mensagem);
  }
  EXPECT_TRUE(fAcesso->TrocarSenha("1234", "5678", "5678").Ok);
  fAcesso->Logoff();
  EXPECT_EQ(fAcesso->Login("ana", "1234").Mensagem, kLoginInvalido);
  EXPECT_EQ(fAcesso->Login("ana", "5678").Resultado, TResultadoLogin::rlOk);
}

// Every test here starts with ana, whose password is "antiga", and an empty list of sent messages.
class TemporaryPasswordTest : public AccessControlTest {
 protected:
  void SetUp() override {
    AccessControlTest::SetUp();
    fId = Novo("ana", "antiga", "ana@example.com");
    // Adding ana has already sent her a notice, and PedirTemporaria expects the temporary
    // password's message to be the only one.
    fSender->Enviados.clear();
  }
  // Asks for the reminder as an operator would and reads the password from the mail, the only
  // place where a test can get it in plain text.
  std::string PedirTemporaria() {
    TResultadoAcao r = fAcesso->EsqueciSenha("ana");
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Mensagem, kSenhaEnviada);
    EXPECT_EQ(fSender->Enviados.size(), 1u);
    // A failed EXPECT does not end the function, and ASSERT cannot be used in one that returns a
    // value. Without this return, back() would be called on an empty list.
    if (fSender->Enviados.empty()) return {};
    const std::string& corpo = fSender->Enviados.back().Corpo;
    const std::string marca = "Senha temporária: ";
    size_t p = corpo.find(marca);
    EXPECT_NE(p, std::string::npos);
    // Takes what stands between the marker and the end of its line. In UTF-8 the marker has 19
    // bytes: found at 40 with the line ending at 69, the password starts at 59 and has 69 - 40 -
    // 19 = 10 characters.
    return corpo.substr(p + marca.size(), corpo.find('\n', p) - p - marca.size());
  }
  int fId = 0;
};

TEST_F(TemporaryPasswordTest, ReminderMailsATemporaryPasswordStoredOnlyAsAHash) {
  const std::string temporaria = PedirTemporaria();
  EXPECT_EQ(temporaria.size(), 10u);
  EXPECT_EQ(fSender->Enviados[0].Assunto, "Lembrete de senha");
  const std::string chave = Valor("SELECT keyUsers FROM acesso_operadores", "keyUsers");
  EXPECT_EQ(chave.find(temporaria), std::string::npos);
  // Searched for anywhere in the text and not just at its start, unlike the check of the senha
  // column.
  EXPECT_NE(chave.find("pbkdf2-sha256$"), std::string::npos);
}

// EsqueciSenha asks for nothing but a login, so anyone could request a reminder for ana. Her own
// password has to go on working until the temporary one is used.
TEST_F(TemporaryPasswordTest, OldPasswordStaysValidUntilTheTemporaryOneIsUsed) {
  PedirTemporaria();
  EXPECT_EQ(fAcesso->Login("ana", "antiga").Resultado, TResultadoLogin::rlOk);
}

// rlTrocarSenha lies between refused and logged in: the password was right, but there is no
// session and no logged-in row until ConcluirTrocaObrigatoria accepts a new password.
TEST_F(TemporaryPasswordTest, LoggingInWithItForcesANewPassword) {
  const std::string temporaria = PedirTemporaria();
  EXPECT_EQ(fAcesso->Login("ana", temporaria).Resultado, TResultadoLogin::rlTrocarSenha);
  EXPECT_FALSE(fAcesso->Logado());
  EXPECT_EQ(Conta("acesso_logados"), 0);

  // A repetition that differs, or the temporary password itself as the new one, is turned down
  // without losing the pending change, so the third call can still complete it.
  EXPECT_EQ(fAcesso->ConcluirTrocaObrigatoria("nova", "outra").Resultado, TResultadoLogin::rlTrocarSenha);
  EXPECT_EQ(fAcesso->ConcluirTrocaObrigatoria(temporaria, temporaria).Resultado, TResultadoLogin::rlTrocarSenha);
  EXPECT_EQ(fAcesso->ConcluirTrocaObrigatoria("nova", "nova").Resultado, TResultadoLogin::rlOk);
  EXPECT_TRUE(fAcesso->Logado());
  EXPECT_EQ(Conta("acesso_logados"), 1);
  EXPECT_EQ(fSender->Enviados.back().Assunto, "Alteração de senha");

  fAcesso->Logoff();
  // After the change only the new password works; the old and the temporary one get the neutral
  // message.
  EXPECT_EQ(fAcesso->Login("ana", "antiga").Mensagem, kLoginInvalido);
  EXPECT_EQ(fAcesso->Login("ana", temporaria).Mensagem, kLoginInvalido);
  EXPECT_EQ(fAcesso->Login("ana", "nova").Resultado, TResultadoLogin::rlOk);
}

// CancelarLogin drops the pending change, so it can no longer be completed without logging in
// again. The temporary password has been used, though, and from then on the old one is refused
// while the temporary one leads back to the change.
TEST_F(TemporaryPasswordTest, GivingUpTheChangeKeepsItOwed) {
  const std::string temporaria = PedirTemporaria();
  ASSERT_EQ(fAcesso->Login("ana", temporaria).Resultado, TResultadoLogin::rlTrocarSenha);
  fAcesso->CancelarLogin();
  EXPECT_EQ(fAcesso->ConcluirTrocaObrigatoria("nova", "nova").Resultado, TResultadoLogin::rlRecusado);
  EXPECT_EQ(fAcesso->Login("ana", "antiga").Mensagem, kLoginInvalido);
  EXPECT_EQ(fAcesso->Login("ana", temporaria).Resultado, TResultadoLogin::rlTrocarSenha);
}

TEST_F(TemporaryPasswordTest, ItExpiresAfterADay) {
  const std::string temporaria = PedirTemporaria();
  // One day and one second, just past the limit. The temporary password was not used before, so
  // the old one is still valid.
  fAgora += 1.0 + 1.0 / 86400;
  EXPECT_EQ(fAcesso->Login("ana", temporaria).Mensagem, kLoginInvalido);
  EXPECT_EQ(fAcesso->Login("ana", "antiga").Resultado, TResultadoLogin::rlOk);
}

TEST_F(TemporaryPasswordTest, NothingIsSentOrStoredWhenItCannotReachTheOperator) {
  Novo("bia", "1");  // no e-mail
  TMailSettings semServidor = testsupport::EmailCompleto();
  semServidor.ServidorSMTP = "";
  struct Caso {
    std::string login;
    bool servidor;
    bool falha;
  };
  // An unknown login, an operator without an address, an empty login, no mail server, and a sender
  // that fails.
  for (const Caso& c : {Caso{"zeca", true, false}, Caso{"bia", true, false}, Caso{"", true, false},
                        Caso{"ana", false, false}, Caso{"ana", true, true}}) {
    fAcesso->SetMailSettings(c.servidor ? testsupport::EmailCompleto() : semServidor);
    fSender->Falhar = c.falha;
    TResultadoAcao r = fAcesso->EsqueciSenha(c.login);
    EXPECT_FALSE(r.Ok) << c.login;
  }
  EXPECT_TRUE(fSender->Enviados.empty());
  // The failing sender matters most here: a temporary password must not stay stored when its mail
  // did not go out.
  EXPECT_EQ(Valor("SELECT COUNT(*) AS n FROM acesso_operadores WHERE keyUsers IS NOT NULL AND keyUsers <> ''", "n"),
            "0");
}

// OperadorLibera gets a kind of release and a password but no login, so the password has to match
// the hash of an operator whose sector grants that kind. "1234" belongs to ana, whose row has
// liberaCliente 1 and liberaDesconto 0: it releases the first and not the second.
TEST_F(AccessControlTest, OperatorReleaseChecksTheSectorAndTheHash) {
  int ana = Novo("ana", "1234");
  int bia = Novo("bia", "5678");
  db::TQuery q(Conn(),
               "INSERT INTO setores_por_operador (idOperador, descricao, liberaCliente, liberaDesconto) "
               "VALUES (:id, 'Gerência', :cliente, :desconto)");
  // One query serves both operators; its parameters are set again before each run.
  for (auto [id, cliente, desconto] : {std::tuple{ana, 1, 0}, std::tuple{bia, 0, 1}}) {
    q.ParamByName("id") = id;
    q.ParamByName("cliente") = cliente;
    q.ParamByName("desconto") = desconto;
    q.ExecSQL();
  }
  EXPECT_TRUE(OperadorLibera(Conn(), TLiberacao::lbCliente, "1234"));
  EXPECT_FALSE(OperadorLibera(Conn(), TLiberacao::lbDesconto, "1234"));
  EXPECT_TRUE(OperadorLibera(Conn(), TLiberacao::lbDesconto, "5678"));
  EXPECT_FALSE(OperadorLibera(Conn(), TLiberacao::lbCliente, "5678"));
  // The whole password has to match: a correct beginning with one more character is refused, and
  // so is an empty one.
  EXPECT_FALSE(OperadorLibera(Conn(), TLiberacao::lbCliente, "12345"));
  EXPECT_FALSE(OperadorLibera(Conn(), TLiberacao::lbCliente, ""));
  // The stored text itself is no password.
  EXPECT_FALSE(OperadorLibera(Conn(), TLiberacao::lbCliente,
                              Valor("SELECT senha FROM acesso_operadores WHERE login = 'ana'", "senha")));
  EXPECT_TRUE(SenhaConfere("1234", Valor("SELECT senha FROM acesso_operadores WHERE login = 'ana'", "senha")));
}

}  // namespace

namespace {

// Refused logins are counted in the database per login and station: a restart of the program neither clears the
// count nor ends the wait, which holds for that login at that station only.
TEST_F(AccessControlTest, TheLoginsWaitOutlivesARestartForThatLoginAndStation) {
  Novo("ana", "1234");
  Novo("bia", "5678");
  // One short of the limit: the wait starts with the fourth refusal, which comes after the
  // restart.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fAcesso->Login("ana", "errada").Resultado, TResultadoLogin::rlRecusado);
  // The program starts again.
  fAcesso = std::make_unique<TAccessControl>(Conn());
  // Refusals are counted per station, so the new object must report the same name to find the
  // earlier ones.
  fAcesso->SetHostNameSource([this] { return fHost; });
  // This count belongs to the object and starts again at zero, while the three refusals in the
  // database remain.
  EXPECT_EQ(fAcesso->TentativasRecusadas(), 0);
  // Upper case and a trailing space do not make it another login. This refusal starts the wait but
  // still gets the neutral message; only later attempts are told about it.
  EXPECT_EQ(fAcesso->Login("ANA ", "errada").Mensagem, kLoginInvalido) << "the fourth in a row, however typed";
  const std::string espera = std::string(kLoginEmEspera) + "5 minuto(s).";
  // The remaining time is rounded up to whole minutes: after 4.5 of the 5 minutes half a minute is
  // left, shown as 1. At exactly 5 minutes the wait is over.
  struct {
    const char* quem;
    double minutos;  // after the fourth refusal
    std::string host;
    std::string login, senha;
    TResultadoLogin resultado;
    std::string mensagem;
  } casos[] = {
      {"the right password during the wait", 0, "caixa01", "ana", "1234", TResultadoLogin::rlRecusado, espera},
      {"near its end", 4.5, "caixa01", "ana", "1234", TResultadoLogin::rlRecusado, std::string(kLoginEmEspera) + "1 minuto(s)."},
      {"another login", 4.5, "caixa01", "bia", "5678", TResultadoLogin::rlOk, ""},
      {"another station", 4.5, "caixa02", "ana", "1234", TResultadoLogin::rlOk, ""},
      {"after the wait", 5, "caixa01", "ana", "1234", TResultadoLogin::rlOk, ""},
  };
  // Kept because fAgora moves in the loop: each case counts its minutes from the fourth refusal
  // and not from the case before.
  const TDateTime quarta = fAgora;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.quem);
    // Minutes become a fraction of a day: 4.5 / 1440 = 0.003125.
    fAgora = quarta + c.minutos / (24 * 60);
    // Every case is a restart of its own, so whatever holds a login back can come only from the
    // database.
    fAcesso = std::make_unique<TAccessControl>(Conn());
    fHost = c.host;
    fAcesso->SetHostNameSource([this] { return fHost; });
    const TRespostaLogin r = fAcesso->Login(c.login, c.senha);
    EXPECT_EQ(r.Resultado, c.resultado);
    EXPECT_EQ(r.Mensagem, c.mensagem);
  }
  // Getting in cleared the count: three more refusals do not start a wait.
  fAcesso = std::make_unique<TAccessControl>(Conn());
  fAcesso->SetHostNameSource([this] { return fHost; });
  // If the count had not been cleared, these refusals would add to the earlier four and start a
  // new wait, and the right password below would be turned away.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fAcesso->Login("ana", "errada").Mensagem, kLoginInvalido);
  // Another restart, so that the last answer rests on the count in the database and not on the
  // refusals this object has seen.
  fAcesso = std::make_unique<TAccessControl>(Conn());
  fAcesso->SetHostNameSource([this] { return fHost; });
  EXPECT_EQ(fAcesso->Login("ana", "1234").Resultado, TResultadoLogin::rlOk);
}

}  // namespace
