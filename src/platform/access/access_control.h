#pragma once
// Operators and profiles, login and logoff, rights per menu item and per control, logged-in users and the log,
// on the tables acesso_operadores, acesso_menu, acesso_menuex, acesso_logados and logs.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/access/notices.h"
#include "platform/access/rights.h"

namespace db {
class TConnection;
}

namespace access_control {

// What the program hands the layer at start (its machine settings and the settings table).
struct TAccessSettings {
  std::string ApplicationID = "VLMR";  // the module of every right and logged-in row
  int TentativasLogin = 4;             // refused logins before the program ends
  // After TentativasLogin refused logins in a row of one login at one station, counted in the database across
  // runs, that login waits this long there.
  int EsperaLoginSegundos = 300;
  int TamanhoMinimoSenha = 1;
  // The privileged operator made on the first run, when no operator exists.
  std::string LoginInicial = "qelvir";
  std::string SenhaInicial = "qelvir";
  std::string EmailInicial;
};

struct TOperador {
  int Id = 0;
  bool Perfil = false;  // tipo "P": a profile, "U": an operator
  std::string Nome;     // nomeExibicao
  std::string Login;
  std::string Email;
  int IdPerfil = 0;  // idGrupoOperadores; 0 none
  bool Master = false;
  bool Inativo = false;
  bool Expira = false;          // userExpired
  std::string DataExpiracao;    // "dd/mm/yyyy"
};

// The rights of one operator as read at login.
class TDireitos : public IRightsProvider {
 public:
  bool Master = false;
  std::set<std::string> Menus;
  std::set<std::pair<std::string, std::string>> Controles;  // form name without "T", component

  bool MenuLiberado(const std::string& item) const { return Master || Menus.count(item) > 0; }
  // Controls outside the extra-rights list are always allowed.
  bool ControleLiberado(const std::string& nomeForm, const std::string& nomeControle) const override;
};

enum class TResultadoLogin { rlOk, rlTrocarSenha, rlRecusado, rlLimite };

struct TRespostaLogin {
  TResultadoLogin Resultado = TResultadoLogin::rlRecusado;
  std::string Mensagem;  // empty on success
};

struct TResultadoAcao {
  bool Ok = false;
  std::string Mensagem;
};

enum class TLiberacao { lbCliente, lbDesconto };

// Puts the PBKDF2 check behind SenhaConfere (rights.h).
void InstalarConferenciaSenha();
// True when an operator whose sector grants that release has the typed text as login password
// (the operator alternative of the supervisor passwords). The candidates are selected in SQL, each hash
// is verified through the installed check (SenhaConfere).
bool OperadorLibera(db::TConnection& conexao, TLiberacao liberacao, const std::string& digitada);

inline constexpr const char* kLoginInvalido = "Login ou senha inválidos.";
inline constexpr const char* kUsuarioInativo = "Usuário inativo. Procure o administrador do sistema.";
inline constexpr const char* kContaExpirada = "A conta deste usuário expirou. Procure o administrador do sistema.";
inline constexpr const char* kLimiteTentativas =
    "Número máximo de tentativas de login excedido. O sistema será encerrado.";
// Then the minutes left and " minuto(s).".
inline constexpr const char* kLoginEmEspera =
    "Número máximo de tentativas de login excedido neste terminal. Tente de novo em ";
inline constexpr const char* kSenhaEnviada = "A senha foi enviada para o seu email.";
inline constexpr const char* kUltimoPrivilegiado =
    "Deve existir ao menos um operador privilegiado ativo: sem ele ninguém poderia administrar os operadores.";

class TAccessControl {
 public:
  // The connection is the program's; it is not owned. Installs the password check.
  TAccessControl(db::TConnection& conexao, TAccessSettings settings = {});
  // Removes this login's row, quietly.
  ~TAccessControl();
  TAccessControl(const TAccessControl&) = delete;
  TAccessControl& operator=(const TAccessControl&) = delete;

  const TAccessSettings& Settings() const { return fSettings; }
  // Defaults to the machine's host name.
  void SetHostNameSource(std::function<std::string()> source) { fHostName = std::move(source); }
  void SetNoticeSender(std::shared_ptr<INoticeSender> sender) { fSender = std::move(sender); }
  void SetMailSettings(const TMailSettings& mail) { fMail = mail; }
  const TMailSettings& MailSettings() const { return fMail; }
  bool NoticesOn() const { return fSender && fMail.NoticesOn(); }
  // The last error of a notice whose sending did not stop its action; empty when it went out.
  const std::string& UltimoErroAviso() const { return fErroAviso; }

  // The first run: when no operator exists, the privileged initial operator is created (committed).
  // True when it was created.
  bool CriarOperadorInicial();

  // Login: refused logins count towards the limit, whatever the reason. They are also counted per login and
  // station in acesso_tentativas; during that login's wait (EsperaLoginSegundos) it is refused with
  // kLoginEmEspera and its password is not even checked; a login that gets in clears its count.
  TRespostaLogin Login(const std::string& login, const std::string& senha);
  // After rlTrocarSenha (a temporary password was used): the new password completes the login.
  TRespostaLogin ConcluirTrocaObrigatoria(const std::string& nova, const std::string& repetida);
  // Gives up a login that waits for its forced password change.
  void CancelarLogin();
  bool TrocaPendente() const { return fPendente.has_value(); }
  int TentativasRecusadas() const { return fRecusas; }
  // Ends the login: its row of acesso_logados goes (committed) and no rights remain.
  void Logoff();
  // The program is closing: what its windows left uncommitted is dropped, then the login ends.
  void Encerrar();
  // At the program's start: the logins of this station and application whose program is gone (its server
  // session, which held the login's lock, ended: a crash, a restart of the server) are removed, committed.
  // Another station's logins are never touched. The number removed.
  int RemoverLoginsEncerrados();
  // After the connection was opened again (a lost session gave up the login's lock): the login takes it back.
  void RetomarTrava();

  bool Logado() const { return fUsuario.Id != 0; }
  const TOperador& Usuario() const { return fUsuario; }
  int IdUsuario() const { return fUsuario.Id; }
  const std::string& NomeUsuario() const { return fUsuario.Nome; }
  const std::string& IdLogin() const { return fIdLogin; }
  const TDireitos& Direitos() const { return *fDireitos; }

  // The current operator's password change.
  TResultadoAcao TrocarSenha(const std::string& atual, const std::string& nova, const std::string& repetida);
  // Mails a temporary password valid for a day; the old password stays valid until the temporary one is used.
  TResultadoAcao EsqueciSenha(const std::string& login);

  // Operator management. Everything commits.
  std::vector<TOperador> Operadores();
  std::optional<TOperador> Operador(int id);
  // Inserts when Id is 0 (and sets it), updates otherwise; a non-empty password is set (hashed).
  // EParamError for a refused record, also when it would leave no active privileged operator.
  void SalvarOperador(TOperador& operador, const std::string& senhaNova = {});
  // The foreign keys remove the rights and logins. EParamError for the logged-in operator, a profile in use or
  // the last active privileged operator.
  void ApagarOperador(int id);
  // The rows stored for that operator or profile (not those of its profile).
  TDireitos DireitosGravados(int id);
  void GravarDireitos(int id, const std::set<std::string>& menus,
                      const std::set<std::pair<std::string, std::string>>& controles);
  // The rights as a login of that operator gets them (profile's rows, or privileged).
  TDireitos LerDireitos(int id);

  std::string HostName() const;

 private:
  struct TLinha;
  // The server lock of that login on this connection's session.
  void TomarTrava(const std::string& idLogin);
  std::optional<TLinha> LerLinha(const std::string& where, const std::string& nome, const std::string& valor);
  // `contar` false: not counted for the login (it was refused during its wait).
  TRespostaLogin Recusar(int idUsuario, const std::string& mensagem, const std::string& login, bool contar = true);
  TRespostaLogin Concluir(const TOperador& operador);
  void GravarLog(int idUsuario, const std::string& mensagem, int nivel);
  void EnviarAviso(TTipoAviso tipo, const TOperador& operador, const std::string& senha = {});
  std::string NomePerfil(int idPerfil);
  void SetDireitos(std::shared_ptr<TDireitos> direitos);
  // EParamError when that operator is the last active privileged one.
  void RecusarSemPrivilegiado(int id);
  void Commit();
  void Rollback() noexcept;

  db::TConnection& fConexao;
  TAccessSettings fSettings;
  TMailSettings fMail;
  std::function<std::string()> fHostName;
  std::shared_ptr<INoticeSender> fSender;
  std::string fErroAviso;
  TOperador fUsuario;
  std::string fIdLogin;
  std::shared_ptr<TDireitos> fDireitos;
  std::optional<TOperador> fPendente;
  int fRecusas = 0;
};

}  // namespace access_control
