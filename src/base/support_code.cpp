/*
 * Works out a six-digit support code from the date and a secret key, and asks the operator for it.
 * ConferirSenhaDoSuporte first checks the pause kept in memory and, with a connection, the one in
 * the database; only then does it prompt, compare with SenhaDoDia and report the result to both
 * counters and the log. Failures of the database counter or the log are swallowed, so they do not
 * stop the check.
 */
#include "base/support_code.h"

#include <algorithm>
#include <cstdio>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/file_routines.h"
#include "dfe/date_encoding.h"
#include "platform/access/tentativas.h"
#include "platform/crypto/openssl_util.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/variant.h"

namespace {

// Equal texts of equal length, in a time that does not tell where they differ.
bool Iguais(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diferenca = 0;
  // Differences gather over the whole length instead of stopping at the first; one differing bit
  // leaves the result non-zero.
  for (size_t i = 0; i < a.size(); ++i) diferenca |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diferenca == 0;
}

}  // namespace

std::string SenhaDoDiaComChave(const std::string& chave, TDateTime data) {
  const TDateParts d = DecodeDate(data);
  char texto[16];
  std::snprintf(texto, sizeof texto, "%04d-%02d-%02d", d.year, d.month, d.day);
  const std::string mac = crypto::HmacBytes(crypto::DigestByName("sha256"), chave, texto);
  // The dynamic truncation of HOTP (RFC 4226): four bytes at an offset the last byte picks.
  const size_t deslocamento = static_cast<unsigned char>(mac.back()) & 0x0F;
  // The offset is 0 to 15, so the last byte read is at most index 18, within the 32 bytes of the
  // SHA-256 result.
  uint32_t numero = 0;
  for (size_t i = 0; i < 4; ++i) numero = (numero << 8) | static_cast<unsigned char>(mac[deslocamento + i]);
  char codigo[8];
  // Dropping the top bit and taking the remainder gives 0 to 999999, padded to six digits: 1234
  // becomes 001234.
  std::snprintf(codigo, sizeof codigo, "%06u", (numero & 0x7FFFFFFFu) % 1000000u);
  return codigo;
}

std::string SenhaDoDia(TDateTime data) {
  // The computer's own day, not the shop's clock: the installer's tool, which reads no shop, gets the same code.
  if (data == 0) data = DateOf(ComputerNow());
  TBaseConfig config;
  // This key wins when present; the installation's own secret is then neither read nor made.
  std::string chave = crypto::RevelarSegredo(config.LerValor(kSecaoSuporte, kChaveSenhaDoDia, ""));
  if (chave.empty()) {
    chave = crypto::RevelarSegredo(config.LerValor(kSecaoSuporte, kSegredoSenhaDoDia, ""));
    if (chave.empty()) {
      std::string bytes = crypto::RandomBytes(32);
      // The hex text, not the raw bytes, is the key, and the same text is what gets stored for
      // later runs.
      chave = BytesParaHex(bytes);
      crypto::Cleanse(bytes);
      config.GravarValor(kSecaoSuporte, kSegredoSenhaDoDia, crypto::ProtegerSegredo(chave));
    }
  }
  std::string codigo = SenhaDoDiaComChave(chave, data);
  crypto::Cleanse(chave);
  return codigo;
}

TEsperaSenhaSuporte::TEsperaSenhaSuporte(TRelogio relogio)
    : fRelogio(relogio ? std::move(relogio) : TRelogio([] { return std::chrono::steady_clock::now(); })) {}

int TEsperaSenhaSuporte::SegundosRestantes() const {
  const auto agora = fRelogio();
  if (agora >= fAte) return 0;
  // Rounded up so that 0.2 seconds left reads as 1; the caller takes 0 as no pause.
  return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(fAte - agora).count());
}

void TEsperaSenhaSuporte::Registrar(bool certa) {
  if (certa) {
    fErradas = 0;
    return;
  }
  if (++fErradas >= kTentativas) {
    // The count restarts with the pause, so after it three more wrong codes are needed for the
    // next one.
    fErradas = 0;
    fAte = fRelogio() + kEspera;
  }
}

TEsperaSenhaSuporte& EsperaSenhaSuporte() {
  static TEsperaSenhaSuporte espera;
  return espera;
}

namespace {

void LogarTentativa(const std::string& operador, const char* resultado) {
  try {
    AcrescentarLog("AcessoSuporte.txt", DateTimeToISO(Now()) + "  operador: " + operador + "  " + resultado);
  } catch (const std::exception&) {
    // The check stands whether or not the log can be written.
  }
}

}  // namespace

bool ConferirSenhaDoSuporte(const std::string& operador, db::TConnection* conexao) {
  using namespace access_control;
  TEsperaSenhaSuporte& espera = EsperaSenhaSuporte();
  int segundos = espera.SegundosRestantes();
  if (conexao) {
    try {
      // The longer pause holds; if the database cannot be asked, segundos keeps the value from
      // memory.
      segundos = std::max(segundos, SegundosDeEspera(*conexao, TTipoTentativa::SenhaSuporte, NomeEstacao(), operador));
    } catch (const std::exception&) {
      // The pause of this run stands alone.
    }
  }
  // A try during the pause is logged but not counted, so it does not lengthen the wait.
  if (segundos > 0) {
    LogarTentativa(operador, "acesso recusado (em espera após senhas erradas)");
    Mensagem("Senha errada três vezes. Tente de novo em " + std::to_string(segundos) + " segundos.", "Acesso restrito",
             MB_ICONERROR);
    return false;
  }
  const std::string digitada = InputSenha("Configurações", "Por favor digite a senha.", "");
  const std::string codigo = SenhaDoDia();
  // Any other length (a blank typed, a digit missing) is simply wrong.
  const bool liberado = Iguais(digitada, codigo);
  espera.Registrar(liberado);
  if (conexao) {
    try {
      RegistrarTentativa(*conexao, TTipoTentativa::SenhaSuporte, NomeEstacao(), operador, liberado,
                         {TEsperaSenhaSuporte::kTentativas, static_cast<int>(TEsperaSenhaSuporte::kEspera.count())});
    } catch (const std::exception&) {
    }
  }
  LogarTentativa(operador, liberado ? "acesso liberado" : "acesso recusado");
  if (!liberado) Mensagem("Somente o suporte técnico tem acesso.", "Acesso restrito", MB_ICONERROR);
  return liberado;
}
