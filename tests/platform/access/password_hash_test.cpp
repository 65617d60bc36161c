/*
 * Checks how passwords are hashed and verified, and the random values made for logins and
 * temporary passwords. A stored hash is one text of the form pbkdf2-sha256$iterations$salt$value,
 * with the last two parts in Base64, and verification must reject any text that departs from it.
 * The tests take a real hash apart and rebuild it with one defect at a time.
 */
#include "platform/access/password_hash.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/access/access_control.h"

using namespace access_control;

TEST(PasswordHash, StoresASaltedPbkdf2StringThatVerifiesOnlyTheSamePassword) {
  const std::string hash = GerarHashSenha("qelvir");
  std::smatch m;
  // The groups are iterations, salt and derived value. They point into hash, so hash has to
  // outlive m.
  ASSERT_TRUE(std::regex_match(hash, m, std::regex(R"(pbkdf2-sha256\$(\d+)\$([A-Za-z0-9+/=]+)\$([A-Za-z0-9+/=]+))")))
      << hash;
  EXPECT_GE(std::stoi(m[1]), 100000);
  std::string sal, valor;
  ASSERT_TRUE(DecodificarBase64(m[2].str(), sal));
  ASSERT_TRUE(DecodificarBase64(m[3].str(), valor));
  // 16 bytes of salt and 32 of derived value, the size of a SHA-256 digest.
  EXPECT_EQ(sal.size(), 16u);
  EXPECT_EQ(valor.size(), 32u);
  EXPECT_EQ(hash.find("qelvir"), std::string::npos);

  EXPECT_TRUE(ConferirHashSenha("qelvir", hash));
  EXPECT_FALSE(ConferirHashSenha("Qelvir", hash));
  EXPECT_FALSE(ConferirHashSenha("qelvi", hash));
  EXPECT_FALSE(ConferirHashSenha("", hash));
  EXPECT_NE(GerarHashSenha("qelvir"), hash);  // a fresh salt every time
}

TEST(PasswordHash, AnythingButAWellFormedHashNeverMatches) {
  const std::string bom = GerarHashSenha("1234");
  const std::string semPrefixo = bom.substr(bom.find('$') + 1);
  const std::string partes = bom.substr(std::string("pbkdf2-sha256$").size());
  const std::string iteracoes = partes.substr(0, partes.find('$'));
  // Keeps its leading "$", giving "$salt$value", so a changed iteration count can be put straight
  // in front.
  const std::string resto = partes.substr(partes.find('$'));
  // Each entry spoils one thing: the prefix, the length by one Base64 group either way, the
  // iteration count, the number of fields, or the salt's alphabet. The password is the right one
  // throughout, so only the stored text can cause the refusal.
  for (const std::string& armazenada : {std::string(), std::string("1234"), semPrefixo,
                                        "pbkdf2-sha1$" + partes, bom.substr(0, bom.size() - 4),
                                        bom + "AAAA", "pbkdf2-sha256$99999" + resto,
                                        "pbkdf2-sha256$" + iteracoes + "x" + resto,
                                        "pbkdf2-sha256$" + iteracoes + "$$" + resto.substr(1),
                                        "pbkdf2-sha256$" + iteracoes + "$!!!!" + resto.substr(resto.find('$', 1))}) {
    EXPECT_FALSE(ConferirHashSenha("1234", armazenada)) << armazenada;
  }
}

TEST(PasswordHash, InstalledCheckServesOtherLayers) {
  // Installs a process-wide check that SenhaConfere() consults. It is removed at the end, after
  // which even a correct hash no longer matches.
  InstalarConferenciaSenha();
  const std::string hash = GerarHashSenha("5678");
  EXPECT_TRUE(SenhaConfere("5678", hash));
  EXPECT_FALSE(SenhaConfere("5678", "5678"));
  SetPasswordCheck(nullptr);
  EXPECT_FALSE(SenhaConfere("5678", hash));
}

TEST(PasswordHash, LoginIdsAreBracedRandomGuids) {
  std::set<std::string> vistos;
  for (int i = 0; i < 50; ++i) {
    const std::string id = NovoIdLogin();
    // 32 hex digits, 4 hyphens and 2 braces make 38. The pattern also fixes the version digit 4
    // and a variant digit from 8 to B.
    EXPECT_EQ(id.size(), 38u);
    EXPECT_TRUE(std::regex_match(id, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})")))
        << id;
    vistos.insert(id);
  }
  EXPECT_EQ(vistos.size(), 50u);
}

TEST(PasswordHash, TemporaryPasswordsUseTheUnambiguousAlphabet) {
  for (size_t tamanho : {1u, 10u, 64u}) {
    const std::string s = GerarSenhaTemporaria(tamanho);
    EXPECT_EQ(s.size(), tamanho);
    // The alphabet has no I, O, l, o, 0 or 1, which are easily misread when copied by hand.
    EXPECT_EQ(s.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789"), std::string::npos) << s;
  }
  EXPECT_NE(GerarSenhaTemporaria(), GerarSenhaTemporaria());
}

TEST(PasswordHash, Base64RoundTripAndRefusals) {
  // Lengths 1, 2 and 3 cover two, one and no padding signs. The last value needs its explicit
  // length because it starts with a zero byte.
  for (const std::string& bytes : {std::string("a"), std::string("ab"), std::string("abc"), std::string("\0\xff\x10", 3)}) {
    std::string volta;
    ASSERT_TRUE(DecodificarBase64(CodificarBase64(bytes), volta));
    EXPECT_EQ(volta, bytes);
  }
  std::string lixo;
  EXPECT_FALSE(DecodificarBase64("", lixo));
  EXPECT_FALSE(DecodificarBase64("abc", lixo));
  EXPECT_FALSE(DecodificarBase64("ab!d", lixo));
}
