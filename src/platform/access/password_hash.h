#pragma once
// Operators' passwords are kept only as salted slow hashes:
// "pbkdf2-sha256$" + iterations + "$" + Base64(salt) + "$" + Base64(PBKDF2-HMAC-SHA256).
#include <string>
#include <string_view>

#include "platform/access/rights.h"

namespace access_control {

inline constexpr int kIteracoesSenha = 120000;
inline constexpr int kIteracoesMinimas = 100000;

// A new hash with a fresh 16-byte salt: two calls for one password never give the same text.
std::string GerarHashSenha(std::string_view senha, int iteracoes = kIteracoesSenha);
// True when the typed text is the password of the stored hash; anything that is not a hash of this
// form (empty, clear text, cut, fewer iterations than the minimum) never matches. Constant-time compare.
bool ConferirHashSenha(std::string_view digitada, std::string_view armazenada);

// The check installed for other layers (supervisor passwords).
class TPbkdf2PasswordCheck : public IPasswordCheck {
 public:
  bool SenhaConfere(const std::string& digitada, const std::string& armazenada) const override;
};

// Random bytes from OpenSSL; Exception when the generator fails.
std::string BytesAleatorios(size_t quantidade);
// A password to be mailed once: letters and digits without the ones easily confused.
std::string GerarSenhaTemporaria(size_t tamanho = 10);
// A login identifier: a random GUID in braces, 38 characters ("{8-4-4-4-12}", upper-case hex).
std::string NovoIdLogin();

std::string CodificarBase64(std::string_view bytes);
// False when the text is not Base64.
bool DecodificarBase64(std::string_view texto, std::string& bytes);

}  // namespace access_control
