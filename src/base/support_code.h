#pragma once
// The support access code of the day, the pause after wrong codes and the check that asks for one.
#include <chrono>
#include <functional>
#include <string>

#include "platform/rtl/datetime.h"

namespace db {
class TConnection;
}

// The support code's keys in the settings file: the vendor's support key, which keys the code when present, and
// the installation's own secret (32 random bytes, stored protected), made the first time a code is needed.
inline constexpr const char* kSecaoSuporte = "Suporte";
inline constexpr const char* kChaveSenhaDoDia = "ChaveSenhaDoDia";
inline constexpr const char* kSegredoSenhaDoDia = "SegredoSenhaDoDia";

// Six digits of an HMAC-SHA-256 of the date ("yyyy-mm-dd") under the key: one code cannot be told from another
// day's without the key.
std::string SenhaDoDiaComChave(const std::string& chave, TDateTime data);
// The support access code of a date (when 0, today on the computer's own calendar, whatever zone the program's
// clock runs in), under the vendor's key or the installation's secret.
std::string SenhaDoDia(TDateTime data = 0);

// The pause after wrong support codes: after three wrong in a row, no try is taken for 30 seconds.
class TEsperaSenhaSuporte {
 public:
  using TRelogio = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr int kTentativas = 3;
  static constexpr std::chrono::seconds kEspera{30};
  // The steady clock unless another is given.
  explicit TEsperaSenhaSuporte(TRelogio relogio = {});
  // Whole seconds, rounded up, until a try is taken again; 0 when one is taken now.
  int SegundosRestantes() const;
  // A try taken: a right one clears the count, the third wrong one in a row starts the pause.
  void Registrar(bool certa);

 private:
  TRelogio fRelogio;
  int fErradas = 0;
  std::chrono::steady_clock::time_point fAte{};
};
// The process's pause, which ConferirSenhaDoSuporte keeps.
TEsperaSenhaSuporte& EsperaSenhaSuporte();

// Asks for the support code ("Por favor digite a senha."); a wrong one shows "Somente o suporte técnico tem
// acesso."; during the pause no code is asked and the box says how long to wait. Every attempt is logged with
// its date, time and operator, never with the code. With a connection the tries are also counted in the
// database per station and operator, with the same limit and pause, so that a restart does not end the pause;
// the longer of the two pauses holds.
bool ConferirSenhaDoSuporte(const std::string& operador, db::TConnection* conexao = nullptr);
