/*
 * Counts wrong tries in rows of acesso_tentativas and reads from them how long an operator must
 * wait. RegistrarTentativa does not look at a running wait, so a caller must ask SegundosDeEspera
 * before taking a try and record the result afterwards.
 */
#include "platform/access/tentativas.h"

#include <unistd.h>

#include <cmath>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace access_control {

namespace {

// Fills the three key parameters alike for every statement. The cuts to 50 and the trim must stay
// in one place, or a count could be written to one row and looked up in another.
void Chave(db::TQuery& q, TTipoTentativa tipo, const std::string& maquina, const std::string& operador) {
  q.ParamByName("tipo") = Variant(std::string(1, static_cast<char>(tipo)));
  q.ParamByName("maquina") = Variant(Utf8Left(maquina, 50));
  q.ParamByName("operador") = Variant(Utf8Left(Trim(operador), 50));
}

}  // namespace

std::string NomeEstacao() {
  char buffer[256] = {};
  // The last byte is held back and stays zero, since a cut name may come without its terminator.
  if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return Utf8Left(buffer, 50);
}

int SegundosDeEspera(db::TConnection& conexao, TTipoTentativa tipo, const std::string& maquina,
                     const std::string& operador) {
  db::TQuery q(conexao.Companion(),
               "SELECT esperaAte FROM acesso_tentativas WHERE tipo = :tipo AND maquina = :maquina AND "
               "operador = :operador");
  Chave(q, tipo, maquina, operador);
  q.Open();
  if (q.Eof() || q.Field(0).IsNull()) return 0;
  const double restante = (q.Field(0).AsDateTime() - Now()) * 86400.0;
  // Takes off a microsecond before rounding up, so that arithmetic noise such as 30.0000001 gives
  // 30 and not 31; 0.2 still gives 1.
  return restante <= 0 ? 0 : static_cast<int>(std::ceil(restante - 1e-6));
}

bool RegistrarTentativa(db::TConnection& conexao, TTipoTentativa tipo, const std::string& maquina,
                        const std::string& operador, bool certa, const TLimiteTentativas& limite) {
  db::TConnection& c = conexao.Companion();
  if (certa) {
    db::TQuery d(c, "DELETE FROM acesso_tentativas WHERE tipo = :tipo AND maquina = :maquina AND operador = :operador");
    Chave(d, tipo, maquina, operador);
    d.ExecSQL();
    return false;
  }
  // One statement, so that two programs of the station count both their tries.
  db::TQuery conta(c,
                   "INSERT INTO acesso_tentativas (tipo, maquina, operador, erradas, esperaAte) "
                   "VALUES (:tipo, :maquina, :operador, 1, NULL) "
                   "ON DUPLICATE KEY UPDATE erradas = erradas + 1");
  Chave(conta, tipo, maquina, operador);
  conta.ExecSQL();
  // Runs after the count: with a limit of 3, the third wrong try finds erradas at 3, sets it to 0
  // and starts the wait, so a row is affected and the result is true. The second finds no row.
  db::TQuery limiteAtingido(c,
                            "UPDATE acesso_tentativas SET erradas = 0, esperaAte = :ate WHERE tipo = :tipo AND "
                            "maquina = :maquina AND operador = :operador AND erradas >= :limite");
  Chave(limiteAtingido, tipo, maquina, operador);
  limiteAtingido.ParamByName("ate") = Variant::DateTime(Now() + limite.EsperaSegundos / 86400.0);
  limiteAtingido.ParamByName("limite") = Variant(int32_t{limite.Tentativas});
  limiteAtingido.ExecSQL();
  return limiteAtingido.RowsAffected() > 0;
}

}  // namespace access_control
