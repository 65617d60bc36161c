/*
 * Checks operators' passwords, opens and closes their logins, and stores their records and rights.
 * A login goes from Login through LerLinha and the hash check to Concluir, with a detour through
 * ConcluirTrocaObrigatoria when a temporary password was used; refusals leave through Recusar.
 * Concluir writes the row in acesso_logados, takes a server lock named after it and installs the
 * rights that the rest of the program asks about; Logoff undoes this. The methods share one
 * connection and its open transaction, so helpers such as GravarSenha and GravarLog leave the
 * commit to their caller.
 */
#include "platform/access/access_control.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "platform/access/extra_rights.h"
#include "platform/access/password_hash.h"
#include "platform/access/tentativas.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace access_control {
namespace {

// keyUsers: a pending temporary password ("tmp$" + expiry "yyyymmddhhnnss" + "$" + hash), or the mark of a
// password change owed after logging in with one, or nothing.
constexpr std::string_view kPrefixoTemporaria = "tmp$";
// Does not start with kPrefixoTemporaria, so Login cannot take the mark for a temporary password.
constexpr const char* kTrocaObrigatoria = "trocar";
// The server lock a running program holds for each of its logins (server lock names are at most 64 long).
const std::string kPrefixoTravaLogin = "acesso_logados:";

// The numbers are stored in logs.NIVEL: renumbering would change what existing rows mean.
enum TNivelLog { nlInformacao = 0, nlAviso = 1, nlRecusa = 2 };

// Each part is zero-padded to a fixed width, so the text is 14 characters long and compares as
// text in time order: 9 o'clock gives "09", which sorts before "10". Login relies on both the
// length and the order.
std::string Carimbo(TDateTime quando) {
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(quando, d, t);
  char texto[32];
  std::snprintf(texto, sizeof texto, "%04d%02d%02d%02d%02d%02d", d.year, d.month, d.day, t.hour, t.minute, t.second);
  return texto;
}

// "dd/mm/yyyy"; nothing when the text is no date.
std::optional<TDateTime> LerData(const std::string& texto) {
  int dia = 0, mes = 0, ano = 0;
  char barra1 = 0, barra2 = 0;
  // The widths are upper limits, so one-digit days and months are read too ("5/3/" as well as
  // "05/03/"). Fewer than five items read means the text is no date.
  if (std::sscanf(Trim(texto).c_str(), "%2d%c%2d%c%4d", &dia, &barra1, &mes, &barra2, &ano) != 5) return {};
  if (barra1 != '/' || barra2 != '/') return {};
  TDateTime data;
  // The scan takes any numbers, so a 31/02 gets this far and it is left to TryEncodeDate to turn
  // it down.
  if (!TryEncodeDate(ano, mes, dia, data)) return {};
  return data;
}

// The expiry day itself still counts as valid: with day 10 stored, the login works through day 10
// and is refused from day 11. The date is only looked at when Expira is set.
bool ContaExpirada(const TOperador& o) {
  if (!o.Expira) return false;
  auto data = LerData(o.DataExpiracao);
  // An unreadable date on an expiring account refuses rather than lets in.
  return !data || DateOf(Now()) > *data;
}

// The provider in place while nobody is logged in: controls on the extra-rights list are refused,
// the others stay allowed.
class TNenhumDireito : public IRightsProvider {
 public:
  bool ControleLiberado(const std::string& nomeForm, const std::string& nomeControle) const override {
    return FindControleExtra(nomeForm, nomeControle) == nullptr;
  }
};

// The result is joined into the SQL text of OperadorLibera, where a column name cannot be a
// parameter, so it must come from these fixed literals.
const char* ColunaLiberacao(TLiberacao liberacao) {
  return liberacao == TLiberacao::lbCliente ? "liberaCliente" : "liberaDesconto";
}

}  // namespace

// Empty when the new password may be used.
std::string RecusaNovaSenha(const std::string& nova, const std::string& repetida, int tamanhoMinimo) {
  if (nova != repetida) return "A nova senha e a confirmação não conferem.";
  // Counts characters, not bytes: "ação" has 4 characters but takes 6 bytes in UTF-8. With a
  // minimum of 1 only the empty password is too short.
  if (static_cast<int>(Utf8Length(nova)) < tamanhoMinimo)
    return "A senha deve ter no mínimo " + std::to_string(tamanhoMinimo) + " caractere(s).";
  return {};
}

// A new password ends whatever temporary password or owed change was pending.
void GravarSenha(db::TConnection& conexao, int id, const std::string& senha) {
  // Does not commit: the callers do, together with their own changes. Hash and keyUsers change in
  // one statement, so a new password cannot be stored with the old key still pending.
  db::TQuery q(conexao, "UPDATE acesso_operadores SET senha = :senha, keyUsers = NULL WHERE idOperador = :id");
  q.ParamByName("senha") = GerarHashSenha(senha);
  q.ParamByName("id") = id;
  q.ExecSQL();
}

// A row of acesso_operadores with its password hash and keyUsers. These stay outside TOperador so
// that the public methods returning an operator do not hand them out.
struct TAccessControl::TLinha {
  TOperador Operador;
  std::string Senha;
  std::string Chave;
};

bool TDireitos::ControleLiberado(const std::string& nomeForm, const std::string& nomeControle) const {
  // The set is searched with the names as the extra-rights list spells them, not as the caller
  // passed them, so the stored rows must use the list's spelling.
  const TControleExtra* extra = FindControleExtra(nomeForm, nomeControle);
  if (!extra || Master) return true;
  return Controles.count({extra->NomeForm, extra->Componente}) > 0;
}

void InstalarConferenciaSenha() { SetPasswordCheck(std::make_shared<TPbkdf2PasswordCheck>()); }

bool OperadorLibera(db::TConnection& conexao, TLiberacao liberacao, const std::string& digitada) {
  // An empty text (a cancelled box) never stands for an operator's password.
  if (digitada.empty()) return false;
  // DISTINCT because an operator can belong to several sectors that grant the release, and each
  // extra row would cost another slow hash check.
  db::TQuery q(conexao, std::string("SELECT DISTINCT o.idOperador, o.senha FROM acesso_operadores o "
                                    "JOIN setores_por_operador s ON s.idOperador = o.idOperador WHERE s.") +
                            ColunaLiberacao(liberacao) + " = :libera");
  q.ParamByName("libera") = int32_t{1};
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const Variant& senha = q.FieldByName("senha");
    // Rows without a password are passed over: SalvarOperador stores an empty one for a profile
    // created without it.
    if (!senha.IsNull() && !senha.AsString().empty() && SenhaConfere(digitada, senha.AsString())) return true;
  }
  return false;
}

// fDireitos starts as an empty set of rights and is replaced but not cleared, so Direitos() can
// dereference it before the first login too.
TAccessControl::TAccessControl(db::TConnection& conexao, TAccessSettings settings)
    : fConexao(conexao), fSettings(std::move(settings)), fDireitos(std::make_shared<TDireitos>()) {
  InstalarConferenciaSenha();
  SetRightsProvider(std::make_shared<TNenhumDireito>());
}

TAccessControl::~TAccessControl() {
  // An exception leaving a destructor would end the program, so a failed logoff is dropped here.
  try {
    Encerrar();
  } catch (...) {
  }
  // Has to follow Encerrar, whose Logoff installs a TNenhumDireito provider again.
  SetRightsProvider(nullptr);
}

void TAccessControl::Encerrar() {
  // What the windows left uncommitted is dropped, as closing the connection would, rather than committed with
  // the logoff.
  if (Logado()) Rollback();
  Logoff();
}

void TAccessControl::TomarTrava(const std::string& idLogin) {
  // The timeout of 0 makes the server answer at once instead of waiting. The lock belongs to the
  // session and not to the transaction, so later commits and rollbacks do not release it.
  db::TQuery trava(fConexao, "SELECT GET_LOCK(:nome, 0)");
  trava.ParamByName("nome") = kPrefixoTravaLogin + idLogin;
  trava.Open();
}

void TAccessControl::RetomarTrava() {
  if (Logado()) TomarTrava(fIdLogin);
}

int TAccessControl::RemoverLoginsEncerrados() {
  std::vector<std::string> encerrados;
  try {
    // IS_FREE_LOCK gives 1 for a free lock, 0 for a held one and NULL on an error; comparing with
    // 1 keeps the row in the last two cases. The lock name must be built exactly as in TomarTrava,
    // or running logins would look abandoned.
    db::TQuery q(fConexao,
                 "SELECT idLogin FROM acesso_logados WHERE maquina = :maquina AND modulo = :modulo AND "
                 "IS_FREE_LOCK(CONCAT('" + kPrefixoTravaLogin + "', idLogin)) = 1");
    q.ParamByName("maquina") = HostName();
    q.ParamByName("modulo") = fSettings.ApplicationID;
    q.Open();
    // The ids are collected first so that the deletes do not run on the same connection while this
    // result is still being read.
    for (; !q.Eof(); q.Next()) encerrados.push_back(q.Field(0).AsString());
    for (const std::string& id : encerrados) {
      db::TQuery d(fConexao, "DELETE FROM acesso_logados WHERE idLogin = :idLogin");
      d.ParamByName("idLogin") = id;
      d.ExecSQL();
    }
    // One commit for all the rows: if any delete fails, none is removed and the caller gets the
    // exception instead of a count.
    Commit();
  } catch (...) {
    Rollback();
    throw;
  }
  return static_cast<int>(encerrados.size());
}

// The login row, the search for abandoned logins and the count of attempts all take the station
// name from here. They must keep using the same cut text, or their rows would no longer match.
std::string TAccessControl::HostName() const { return fHostName ? Utf8Left(fHostName(), 50) : NomeEstacao(); }

void TAccessControl::Commit() { fConexao.Commit(); }

// Called from catch blocks that rethrow: an exception from here would replace the error that
// caused the rollback.
void TAccessControl::Rollback() noexcept {
  try {
    fConexao.Rollback();
  } catch (...) {
  }
}

// The where text goes into the SQL as it is, so callers must pass fixed text only; what the user
// typed goes in valor, bound to the parameter called nome. Only the first row is read, and no row
// gives an empty result.
std::optional<TAccessControl::TLinha> TAccessControl::LerLinha(const std::string& where, const std::string& nome,
                                                                const std::string& valor) {
  db::TQuery q(fConexao,
               "SELECT idOperador, tipo, nomeExibicao, login, email, idGrupoOperadores, operadorMaster, status, "
               "userExpired, dataExpiracao, senha, keyUsers FROM acesso_operadores WHERE " +
                   where);
  q.ParamByName(nome) = valor;
  q.Open();
  if (q.Eof()) return {};
  TLinha l;
  l.Operador.Id = q.FieldByName("idOperador").AsInteger();
  l.Operador.Perfil = q.FieldByName("tipo").AsString() == "P";
  l.Operador.Nome = q.FieldByName("nomeExibicao").AsString();
  l.Operador.Login = q.FieldByName("login").AsString();
  l.Operador.Email = q.FieldByName("email").AsString();
  // NULL columns become the plain defaults: no profile, not privileged, active, not expiring. The
  // flags count as set only when they are exactly 1.
  l.Operador.IdPerfil = q.FieldByName("idGrupoOperadores").IsNull() ? 0 : q.FieldByName("idGrupoOperadores").AsInteger();
  l.Operador.Master = !q.FieldByName("operadorMaster").IsNull() && q.FieldByName("operadorMaster").AsInteger() == 1;
  l.Operador.Inativo = !q.FieldByName("status").IsNull() && q.FieldByName("status").AsInteger() == 1;
  l.Operador.Expira = !q.FieldByName("userExpired").IsNull() && q.FieldByName("userExpired").AsInteger() == 1;
  l.Operador.DataExpiracao = q.FieldByName("dataExpiracao").AsString();
  l.Senha = q.FieldByName("senha").AsString();
  l.Chave = q.FieldByName("keyUsers").AsString();
  return l;
}

bool TAccessControl::CriarOperadorInicial() {
  // Only operators are counted, so a table holding nothing but profiles still gets its initial
  // operator.
  db::TQuery conta(fConexao, "SELECT COUNT(*) AS n FROM acesso_operadores WHERE tipo = 'U'");
  conta.Open();
  if (conta.FieldByName("n").AsInt64() > 0) return false;
  TOperador o;
  o.Nome = fSettings.LoginInicial;
  o.Login = fSettings.LoginInicial;
  o.Email = fSettings.EmailInicial;
  o.Master = true;
  // Commits, and applies the usual checks: a SenhaInicial shorter than TamanhoMinimoSenha throws
  // EParamError and creates nobody.
  SalvarOperador(o, fSettings.SenhaInicial);
  return true;
}

void TAccessControl::GravarLog(int idUsuario, const std::string& mensagem, int nivel) {
  // The log keeps one row per application and operator; a failure here never stops the action.
  try {
    // Joins the caller's transaction, so the message is lost if the caller rolls back. A newer
    // message replaces the operator's previous one, as "Logoff" does with "Login".
    db::TQuery q(fConexao,
                 "INSERT INTO logs (APPLICATIONID, IDUSER, MSG, DATA, NIVEL) VALUES (:app, :id, :msg, :data, :nivel) "
                 "ON DUPLICATE KEY UPDATE MSG = VALUES(MSG), DATA = VALUES(DATA), NIVEL = VALUES(NIVEL)");
    q.ParamByName("app") = fSettings.ApplicationID;
    q.ParamByName("id") = idUsuario;
    q.ParamByName("msg") = Utf8Left(mensagem, 250);
    q.ParamByName("data") = Carimbo(Now());
    q.ParamByName("nivel") = nivel;
    q.ExecSQL();
  } catch (...) {
  }
}

TRespostaLogin TAccessControl::Recusar(int idUsuario, const std::string& mensagem, const std::string& login,
                                      bool contar) {
  // Counts even when contar is false: that flag only spares the count kept in the database.
  ++fRecusas;
  // As the log: a count that cannot be written never hides the refusal; this run's limit still holds.
  if (contar) {
    try {
      RegistrarTentativa(fConexao, TTipoTentativa::Login, HostName(), login, false,
                         {fSettings.TentativasLogin, fSettings.EsperaLoginSegundos});
    } catch (const std::exception&) {
    }
  }
  GravarLog(idUsuario, "Login recusado: " + mensagem, nlRecusa);
  try {
    Commit();
  } catch (...) {
  }
  // With a limit of 4, the first three refusals return their own message and the fourth returns
  // rlLimite.
  if (fRecusas >= fSettings.TentativasLogin) return {TResultadoLogin::rlLimite, kLimiteTentativas};
  return {TResultadoLogin::rlRecusado, mensagem};
}

TRespostaLogin TAccessControl::Login(const std::string& login, const std::string& senha) {
  // fRecusas goes back to zero only in Concluir, so once the limit is reached every further call
  // on this object ends here, even with the right password.
  if (fRecusas >= fSettings.TentativasLogin) return {TResultadoLogin::rlLimite, kLimiteTentativas};
  // The current operator leaves before the new password is checked, so a refused attempt leaves
  // nobody logged in.
  if (Logado()) Logoff();
  fPendente.reset();
  const std::string digitado = Trim(login);
  // Seconds are rounded up to whole minutes: 61 gives (61 + 59) / 60 = 2, and 300 gives 5. The
  // refusal passes contar as false, so trying again during the wait does not add to that login's
  // count.
  if (const int segundos = SegundosDeEspera(fConexao, TTipoTentativa::Login, HostName(), digitado); segundos > 0)
    return Recusar(0, kLoginEmEspera + std::to_string((segundos + 59) / 60) + " minuto(s).", digitado, false);
  std::optional<TLinha> linha;
  if (!Trim(login).empty()) linha = LerLinha("login = :login AND tipo = 'U'", "login", Trim(login));
  if (!linha || senha.empty()) {
    // The same work as a real check, so the answer's delay does not tell an unknown login.
    static const std::string ficticio = GerarHashSenha("velmora");
    ConferirHashSenha(senha, ficticio);
    return Recusar(0, kLoginInvalido, digitado);
  }
  TOperador& o = linha->Operador;
  bool temporaria = false;
  if (!ConferirHashSenha(senha, linha->Senha)) {
    std::string_view chave = linha->Chave;
    // The prefix fills positions 0 to 3 and the expiry 4 to 17, so the second "$" is at 18 and the
    // hash starts at 19. A length above 19 means that there is a hash at all.
    if (chave.substr(0, kPrefixoTemporaria.size()) == kPrefixoTemporaria && chave.size() > 19 && chave[18] == '$') {
      std::string validade(chave.substr(4, 14));
      // Both stamps have 14 digits, so comparing them as text compares the times. The cheap test
      // comes first: an expired password is not hashed.
      temporaria = validade >= Carimbo(Now()) && ConferirHashSenha(senha, chave.substr(19));
    }
    // An expired temporary password gets the same answer as a wrong password or an unknown login.
    if (!temporaria) return Recusar(o.Id, kLoginInvalido, digitado);
  }
  // Checked after the password, so only someone who knows it learns that the account is inactive
  // or expired. Both refusals still count towards the limit.
  if (o.Inativo) return Recusar(o.Id, kUsuarioInativo, digitado);
  if (ContaExpirada(o)) return Recusar(o.Id, kContaExpirada, digitado);
  // The password was right: the guesses at this login from this station are over.
  RegistrarTentativa(fConexao, TTipoTentativa::Login, HostName(), digitado, true, {});

  if (temporaria) {
    // The temporary password now replaces the old one, and a new password is owed before going on.
    db::TQuery q(fConexao, "UPDATE acesso_operadores SET senha = :senha, keyUsers = :chave WHERE idOperador = :id");
    // The hash is moved as it is; the plain text is not needed again.
    q.ParamByName("senha") = std::string(std::string_view(linha->Chave).substr(19));
    q.ParamByName("chave") = kTrocaObrigatoria;
    q.ParamByName("id") = o.Id;
    q.ExecSQL();
    // Committed before the new password is chosen: if the program ends now, the next login with
    // this password finds the mark and asks again, with no expiry any more.
    Commit();
    // Keeps the row in memory equal to the table, so the next test treats this login like one that
    // comes back with the mark already stored.
    linha->Chave = kTrocaObrigatoria;
  }
  if (linha->Chave == kTrocaObrigatoria) {
    // Nobody is logged in yet: no row, lock or rights exist until ConcluirTrocaObrigatoria reaches
    // Concluir.
    fPendente = o;
    return {TResultadoLogin::rlTrocarSenha, "É necessário trocar a senha antes de continuar."};
  }
  if (!linha->Chave.empty()) {
    // Logged in with the old password: the reminder is no longer needed.
    db::TQuery q(fConexao, "UPDATE acesso_operadores SET keyUsers = NULL WHERE idOperador = :id");
    q.ParamByName("id") = o.Id;
    q.ExecSQL();
  }
  return Concluir(o);
}

TRespostaLogin TAccessControl::ConcluirTrocaObrigatoria(const std::string& nova, const std::string& repetida) {
  if (!fPendente) return {TResultadoLogin::rlRecusado, kLoginInvalido};
  if (std::string recusa = RecusaNovaSenha(nova, repetida, fSettings.TamanhoMinimoSenha); !recusa.empty())
    return {TResultadoLogin::rlTrocarSenha, recusa};
  // Read again because Login has moved the temporary password's hash into senha, which is what the
  // new password must differ from. Refusals answered with rlTrocarSenha keep fPendente, so the
  // operator can try again.
  auto linha = LerLinha("idOperador = :id", "id", std::to_string(fPendente->Id));
  if (linha && ConferirHashSenha(nova, linha->Senha))
    return {TResultadoLogin::rlTrocarSenha, "A nova senha deve ser diferente da senha temporária."};
  // A copy, because fPendente is emptied before the notice and Concluir use the operator.
  TOperador o = *fPendente;
  try {
    GravarSenha(fConexao, o.Id, nova);
    GravarLog(o.Id, "Senha alterada", nlAviso);
    Commit();
  } catch (...) {
    Rollback();
    throw;
  }
  // Only after the commit: when the write fails, the change is still pending and can be repeated.
  fPendente.reset();
  EnviarAviso(TTipoAviso::taTrocaSenha, o);
  return Concluir(o);
}

void TAccessControl::CancelarLogin() { fPendente.reset(); }

TRespostaLogin TAccessControl::Concluir(const TOperador& operador) {
  // Read before anything is written, so an error here leaves no login row behind.
  auto direitos = std::make_shared<TDireitos>(LerDireitos(operador.Id));
  std::string idLogin = NovoIdLogin();
  try {
    db::TQuery q(fConexao,
                 "INSERT INTO acesso_logados (idLogin, idOperador, modulo, maquina, data) "
                 "VALUES (:idLogin, :id, :modulo, :maquina, :data)");
    q.ParamByName("idLogin") = idLogin;
    q.ParamByName("id") = operador.Id;
    q.ParamByName("modulo") = fSettings.ApplicationID;
    q.ParamByName("maquina") = HostName();
    q.ParamByName("data") = Carimbo(Now());
    q.ExecSQL();
    GravarLog(operador.Id, "Login", nlInformacao);
    Commit();
    // The session holds the login's lock while the program runs: a row whose lock is free belongs to a
    // program that is gone.
    TomarTrava(idLogin);
  } catch (...) {
    Rollback();
    throw;
  }
  // The state in memory changes only once the database work is done; an exception above leaves
  // nobody logged in and the refusals still counted.
  fRecusas = 0;
  fUsuario = operador;
  fIdLogin = idLogin;
  SetDireitos(std::move(direitos));
  return {TResultadoLogin::rlOk, {}};
}

// Direitos() and the installed provider share one object, so menus and controls are judged by the
// same rights.
void TAccessControl::SetDireitos(std::shared_ptr<TDireitos> direitos) {
  fDireitos = std::move(direitos);
  SetRightsProvider(fDireitos);
}

void TAccessControl::Logoff() {
  fPendente.reset();
  if (!Logado()) {
    SetRightsProvider(std::make_shared<TNenhumDireito>());
    return;
  }
  // Copied first because the fields are cleared before the database is touched: even when the
  // delete fails, the program is left with no user and no rights.
  const int id = fUsuario.Id;
  const std::string idLogin = fIdLogin;
  fUsuario = TOperador();
  fIdLogin.clear();
  fDireitos = std::make_shared<TDireitos>();
  SetRightsProvider(std::make_shared<TNenhumDireito>());
  try {
    db::TQuery q(fConexao, "DELETE FROM acesso_logados WHERE idLogin = :idLogin AND idOperador = :id");
    q.ParamByName("idLogin") = idLogin;
    q.ParamByName("id") = id;
    q.ExecSQL();
    GravarLog(id, "Logoff", nlInformacao);
    Commit();
    // Released only after the row's removal is committed. The other way round, the row would for a
    // moment have a free lock and look like the login of a program that is gone.
    db::TQuery trava(fConexao, "SELECT RELEASE_LOCK(:nome)");
    trava.ParamByName("nome") = kPrefixoTravaLogin + idLogin;
    trava.Open();
  } catch (...) {
    Rollback();
    throw;
  }
}

TDireitos TAccessControl::LerDireitos(int id) {
  auto linha = LerLinha("idOperador = :id", "id", std::to_string(id));
  if (!linha) return {};
  // The flag alone grants everything, so the sets stay empty and stored rows are not read.
  if (linha->Operador.Master) {
    TDireitos todos;
    todos.Master = true;
    return todos;
  }
  // A profile replaces the operator's own rows and does not add to them: operator 12 with profile
  // 7 gets the rows of 7 only.
  return DireitosGravados(linha->Operador.IdPerfil > 0 ? linha->Operador.IdPerfil : id);
}

TDireitos TAccessControl::DireitosGravados(int id) {
  TDireitos d;
  db::TQuery menus(fConexao, "SELECT menu FROM acesso_menu WHERE idOperador = :id AND modulo = :modulo");
  menus.ParamByName("id") = id;
  menus.ParamByName("modulo") = fSettings.ApplicationID;
  menus.Open();
  for (; !menus.Eof(); menus.Next()) d.Menus.insert(menus.FieldByName("menu").AsString());
  db::TQuery controles(fConexao,
                       "SELECT nomeForm, menu FROM acesso_menuex WHERE idOperador = :id AND modulo = :modulo");
  controles.ParamByName("id") = id;
  controles.ParamByName("modulo") = fSettings.ApplicationID;
  controles.Open();
  // In acesso_menuex the column menu holds the component name. The pair is form first, then
  // component, as ControleLiberado looks it up.
  for (; !controles.Eof(); controles.Next())
    d.Controles.insert({controles.FieldByName("nomeForm").AsString(), controles.FieldByName("menu").AsString()});
  return d;
}

void TAccessControl::GravarDireitos(int id, const std::set<std::string>& menus,
                                    const std::set<std::pair<std::string, std::string>>& controles) {
  try {
    // The sets replace whatever was stored, so empty sets remove all rights of this module; other
    // modules keep theirs. Deletes and inserts share one commit, so a failure leaves the old
    // rights in place. An operator already logged in keeps the rights read at login.
    for (const char* tabela : {"acesso_menu", "acesso_menuex"}) {
      db::TQuery apaga(fConexao, std::string("DELETE FROM ") + tabela + " WHERE idOperador = :id AND modulo = :modulo");
      apaga.ParamByName("id") = id;
      apaga.ParamByName("modulo") = fSettings.ApplicationID;
      apaga.ExecSQL();
    }
    db::TQuery menu(fConexao, "INSERT INTO acesso_menu (idOperador, modulo, menu) VALUES (:id, :modulo, :menu)");
    for (const auto& item : menus) {
      menu.ParamByName("id") = id;
      menu.ParamByName("modulo") = fSettings.ApplicationID;
      menu.ParamByName("menu") = item;
      menu.ExecSQL();
    }
    db::TQuery controle(fConexao,
                        "INSERT INTO acesso_menuex (idOperador, modulo, menu, nomeForm) "
                        "VALUES (:id, :modulo, :menu, :form)");
    for (const auto& [form, componente] : controles) {
      controle.ParamByName("id") = id;
      controle.ParamByName("modulo") = fSettings.ApplicationID;
      controle.ParamByName("menu") = componente;
      // Stored without the form's class prefix, the form in which TDireitos::Controles keeps its
      // names.
      controle.ParamByName("form") = NomeFormSemClasse(form);
      controle.ExecSQL();
    }
    Commit();
  } catch (...) {
    Rollback();
    throw;
  }
}

std::vector<TOperador> TAccessControl::Operadores() {
  // Descending tipo puts the operators ("U") before the profiles ("P").
  db::TQuery q(fConexao, "SELECT idOperador FROM acesso_operadores ORDER BY tipo DESC, nomeExibicao, idOperador");
  q.Open();
  std::vector<TOperador> lista;
  // Each record is read by its own query through LerLinha; one deleted in the meantime is left
  // out.
  for (; !q.Eof(); q.Next())
    if (auto o = Operador(q.FieldByName("idOperador").AsInteger())) lista.push_back(*o);
  return lista;
}

std::optional<TOperador> TAccessControl::Operador(int id) {
  auto linha = LerLinha("idOperador = :id", "id", std::to_string(id));
  if (!linha) return {};
  return linha->Operador;
}

std::string TAccessControl::NomePerfil(int idPerfil) {
  if (idPerfil <= 0) return {};
  auto perfil = Operador(idPerfil);
  return perfil ? perfil->Nome : std::string();
}

void TAccessControl::SalvarOperador(TOperador& o, const std::string& senhaNova) {
  // The caller's record is changed in place, and stays trimmed even when a check below refuses it.
  o.Nome = Trim(o.Nome);
  o.Login = Trim(o.Login);
  o.Email = Trim(o.Email);
  if (o.Nome.empty()) throw EParamError("Informe o nome.");
  if (!o.Perfil) {
    if (o.Login.empty()) throw EParamError("Informe o login.");
    if (o.Id == 0 && senhaNova.empty()) throw EParamError("Informe a senha.");
    // An empty password on an existing operator means that it stays as it is. The same text is
    // passed twice because there is no confirmation to compare here.
    if (!senhaNova.empty())
      if (std::string recusa = RecusaNovaSenha(senhaNova, senhaNova, fSettings.TamanhoMinimoSenha); !recusa.empty())
        throw EParamError(recusa);
    if (o.Expira && !LerData(o.DataExpiracao)) throw EParamError("Data de expiração inválida.");
    // The operator's own row is excluded, so saving without changing the login is not taken for a
    // duplicate.
    db::TQuery dup(fConexao, "SELECT idOperador FROM acesso_operadores WHERE login = :login AND idOperador <> :id");
    dup.ParamByName("login") = o.Login;
    dup.ParamByName("id") = o.Id;
    dup.Open();
    if (!dup.Eof()) throw EParamError("Já existe um usuário com este login.");
  } else {
    // A profile only carries rights, so whatever belongs to a login is cleared. Having no IdPerfil
    // also means that profiles do not nest.
    o.Login.clear();
    o.Email.clear();
    o.IdPerfil = 0;
    o.Expira = false;
    o.DataExpiracao.clear();
  }
  if (o.IdPerfil != 0) {
    // The id must belong to an existing profile, not to another operator, and not to the record
    // being saved.
    auto perfil = Operador(o.IdPerfil);
    if (!perfil || !perfil->Perfil || perfil->Id == o.Id) throw EParamError("Perfil inválido.");
  }
  const bool novo = o.Id == 0;
  // Only a save that leaves the record as a profile, unprivileged or inactive can take away the
  // last active privileged operator, so the others skip the query.
  if (!novo && (o.Perfil || !o.Master || o.Inativo)) RecusarSemPrivilegiado(o.Id);
  try {
    db::TQuery q(fConexao);
    if (novo) {
      q.SetSQL(
          "INSERT INTO acesso_operadores (nomeExibicao, login, senha, dataExpiracao, userExpired, userDaySun, email, "
          "operadorMaster, tipo, idGrupoOperadores, keyUsers, status) VALUES (:nome, :login, :senha, :data, "
          ":expira, 0, :email, :master, :tipo, :perfil, NULL, :status)");
    } else {
      // Leaves senha and keyUsers alone: a new password goes through GravarSenha below, in the
      // same transaction.
      q.SetSQL(
          "UPDATE acesso_operadores SET nomeExibicao = :nome, login = :login, dataExpiracao = :data, "
          "userExpired = :expira, email = :email, operadorMaster = :master, tipo = :tipo, "
          "idGrupoOperadores = :perfil, status = :status WHERE idOperador = :id");
      q.ParamByName("id") = o.Id;
    }
    q.ParamByName("nome") = Utf8Left(o.Nome, 30);
    q.ParamByName("login") = Utf8Left(o.Login, 30);
    if (novo) q.ParamByName("senha") = senhaNova.empty() ? std::string() : GerarHashSenha(senhaNova);
    q.ParamByName("data") = o.Expira ? Trim(o.DataExpiracao) : std::string();
    q.ParamByName("expira") = o.Expira ? 1 : 0;
    q.ParamByName("email") = Utf8Left(o.Email, 150);
    q.ParamByName("master") = o.Master ? 1 : 0;
    q.ParamByName("tipo") = o.Perfil ? "P" : "U";
    q.ParamByName("perfil") = o.IdPerfil;
    q.ParamByName("status") = o.Inativo ? 1 : 0;
    q.ExecSQL();
    if (novo) o.Id = static_cast<int>(q.LastInsertId());
    if (!novo && !senhaNova.empty()) GravarSenha(fConexao, o.Id, senhaNova);
    Commit();
  } catch (...) {
    Rollback();
    // The insert was undone, so the id goes back to 0; otherwise a second try would update a row
    // that does not exist.
    if (novo) o.Id = 0;
    throw;
  }
  // After the commit, so a notice that fails cannot undo the saved record.
  if (!o.Perfil) EnviarAviso(novo ? TTipoAviso::taInclusao : TTipoAviso::taAlteracao, o);
  // Refreshes the name and other data of the logged-in operator; the rights stay as read at login.
  if (Logado() && o.Id == fUsuario.Id) fUsuario = o;
}

void TAccessControl::RecusarSemPrivilegiado(int id) {
  std::optional<TOperador> atual = Operador(id);
  // An operator that is not active and privileged now cannot be the last one, so changing or
  // deleting it is allowed.
  if (!atual || atual->Perfil || !atual->Master || atual->Inativo) return;
  // A NULL status counts as active, as in LerLinha. The operator itself is left out: a count of 0
  // means that nobody else could take over.
  db::TQuery outros(fConexao,
                    "SELECT COUNT(*) AS n FROM acesso_operadores WHERE tipo = 'U' AND operadorMaster = 1 AND "
                    "COALESCE(status, 0) <> 1 AND idOperador <> :id");
  outros.ParamByName("id") = id;
  outros.Open();
  if (outros.FieldByName("n").AsInt64() == 0) throw EParamError(kUltimoPrivilegiado);
}

void TAccessControl::ApagarOperador(int id) {
  if (Logado() && id == fUsuario.Id) throw EParamError("Não é possível apagar o usuário conectado.");
  RecusarSemPrivilegiado(id);
  // Matches only when the id is a profile that operators still point to; removing it would leave
  // them without their rights.
  db::TQuery uso(fConexao, "SELECT COUNT(*) AS n FROM acesso_operadores WHERE idGrupoOperadores = :id");
  uso.ParamByName("id") = id;
  uso.Open();
  if (uso.FieldByName("n").AsInt64() > 0) throw EParamError("Este perfil está em uso por um ou mais usuários.");
  try {
    db::TQuery q(fConexao, "DELETE FROM acesso_operadores WHERE idOperador = :id");
    q.ParamByName("id") = id;
    q.ExecSQL();
    Commit();
  } catch (...) {
    Rollback();
    throw;
  }
}

TResultadoAcao TAccessControl::TrocarSenha(const std::string& atual, const std::string& nova,
                                           const std::string& repetida) {
  if (!Logado()) return {false, "Nenhum usuário conectado."};
  auto linha = LerLinha("idOperador = :id", "id", std::to_string(fUsuario.Id));
  // The current password is asked even though the operator is logged in, and is checked against
  // the row read just now.
  if (!linha || !ConferirHashSenha(atual, linha->Senha)) return {false, "A senha atual não confere."};
  if (std::string recusa = RecusaNovaSenha(nova, repetida, fSettings.TamanhoMinimoSenha); !recusa.empty())
    return {false, recusa};
  try {
    GravarSenha(fConexao, fUsuario.Id, nova);
    GravarLog(fUsuario.Id, "Senha alterada", nlAviso);
    Commit();
  } catch (...) {
    Rollback();
    throw;
  }
  EnviarAviso(TTipoAviso::taTrocaSenha, linha->Operador);
  return {true, "Senha alterada com sucesso."};
}

TResultadoAcao TAccessControl::EsqueciSenha(const std::string& login) {
  // One answer for a blank or unknown login, a missing address, an inactive operator and notices
  // being off, so it does not tell which of them applied.
  const TResultadoAcao falha{false,
                             "Não foi possível enviar a senha: verifique o login e o e-mail cadastrado para ele."};
  if (Trim(login).empty() || !NoticesOn()) return falha;
  auto linha = LerLinha("login = :login AND tipo = 'U'", "login", Trim(login));
  if (!linha || linha->Operador.Email.empty() || linha->Operador.Inativo) return falha;
  const std::string temporaria = GerarSenhaTemporaria();
  try {
    db::TQuery q(fConexao, "UPDATE acesso_operadores SET keyUsers = :chave WHERE idOperador = :id");
    // A TDateTime counts days, so adding 1.0 gives the same time tomorrow. Only the hash is
    // stored; the plain text exists just for the mail. The write replaces an earlier temporary
    // password not yet used.
    q.ParamByName("chave") = std::string(kPrefixoTemporaria) + Carimbo(Now() + 1.0) + "$" + GerarHashSenha(temporaria);
    q.ParamByName("id") = linha->Operador.Id;
    q.ExecSQL();
    TDadosAviso dados{linha->Operador.Nome, linha->Operador.Login, linha->Operador.Email,
                      NomePerfil(linha->Operador.IdPerfil), temporaria};
    // Sent before the commit: a temporary password nobody received is not kept.
    fSender->Enviar({TTipoAviso::taLembrete, linha->Operador.Email, AssuntoAviso(TTipoAviso::taLembrete),
                     CorpoAviso(TTipoAviso::taLembrete, dados), fMail});
    Commit();
  } catch (const std::exception& e) {
    Rollback();
    return {false, std::string("Não foi possível enviar a senha: ") + e.what()};
  }
  return {true, kSenhaEnviada};
}

void TAccessControl::EnviarAviso(TTipoAviso tipo, const TOperador& o, const std::string& senha) {
  // Cleared on every call, so UltimoErroAviso speaks of the latest notice only; it is empty too
  // when notices are off or the operator has no address.
  fErroAviso.clear();
  if (!NoticesOn() || o.Email.empty()) return;
  try {
    TDadosAviso dados{o.Nome, o.Login, o.Email, NomePerfil(o.IdPerfil), senha};
    fSender->Enviar({tipo, o.Email, AssuntoAviso(tipo), CorpoAviso(tipo, dados), fMail});
  } catch (const std::exception& e) {
    // Kept instead of thrown: the callers have already committed their change and go on without
    // the notice.
    fErroAviso = e.what();
  }
}

}  // namespace access_control
