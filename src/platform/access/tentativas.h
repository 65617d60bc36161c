#pragma once
// Refused tries of a login or of the support code, counted per kind, station and operator in acesso_tentativas,
// so that a restart of the program neither clears the count nor ends the wait. The rows go through the
// connection's companion session (auto-commit): a count never waits on, nor commits, a window's work.
#include <string>

namespace db {
class TConnection;
}

namespace access_control {

// This machine's name, at most 50 characters: the station of the counts and of the logged-in rows.
std::string NomeEstacao();

enum class TTipoTentativa : char { Login = 'L', SenhaSuporte = 'S' };

struct TLimiteTentativas {
  int Tentativas = 3;      // wrong tries in a row that start the wait
  int EsperaSegundos = 30;
};

// Whole seconds, rounded up, until that operator may try again at that station; 0 when a try is taken now.
// The program's clock (Now) tells the time.
int SegundosDeEspera(db::TConnection& conexao, TTipoTentativa tipo, const std::string& maquina,
                     const std::string& operador);
// A try taken: a right one clears the count; the limit's wrong one in a row starts the wait and clears the count.
// True when the wait started. A failing database raises.
bool RegistrarTentativa(db::TConnection& conexao, TTipoTentativa tipo, const std::string& maquina,
                        const std::string& operador, bool certa, const TLimiteTentativas& limite);

}  // namespace access_control
