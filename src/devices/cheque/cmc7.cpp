/*
 * Splits a cheque's 34-character magnetic band into its fields, or builds the band from fields or
 * blocks. Both MontaCMC7 forms assemble a string and pass it to SetCMC7, so a built band meets the
 * same checks as one that was read. SetCMC7 clears the object before checking, so a band it
 * rejects leaves the fields empty.
 */
#include "devices/cheque/cmc7.h"

#include <cstdio>

#include "dfe/check_digit.h"
#include "dfe/text_number.h"
#include "platform/rtl/text.h"

namespace {

// A 9 stands for a digit; any other character is a delimiter, and at its position either model's
// one is accepted.
const std::string kModelo1 = "<99999999<9999999999>999999999999:";
const std::string kModelo2 = "=99999999=9999999999^999999999999/";

// Left-padded with zeros, or cut keeping the left part.
std::string Ajustar(const std::string& s, size_t n) {
  const std::string t = Trim(s);
  return t.size() >= n ? t.substr(0, n) : std::string(n - t.size(), '0') + t;
}

// Weights w1, w2 alternating from the left; non-digits keep their place.
int Modulo10(const std::string& s, int w1, int w2) {
  // The digits of a two-digit product are added, so 7 * 2 counts as 5. "123" with weights 1, 2
  // gives 1 + 4 + 3 = 8 and the digit 2; the last modulo turns 10 into 0.
  int total = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') continue;
    int p = (s[i] - '0') * (i % 2 == 0 ? w1 : w2);
    total += p > 9 ? p / 10 + p % 10 : p;
  }
  return (10 - total % 10) % 10;
}

int C(const std::string& s, size_t tamanho, const char* nome) {
  if (s.size() != tamanho) throw EDAZoException(std::string("Parâmetros inválidos para o cálculo do ") + nome + ".");
  return std::stoi(CalcularModulo11(s, 2, 9));
}

}  // namespace

void TDAZoCMC7::Limpar() {
  FCMC7.clear();
  FCMC7Bloco1.clear();
  FCMC7Bloco2.clear();
  FCMC7Bloco3.clear();
  FBanco.clear();
  FAgencia.clear();
  FComp.clear();
  FNumero.clear();
  FConta.clear();
  FDvCCT = FTipificacao = FDvBcoAg = FDvCMC7 = ' ';
  FC1 = FC2 = FC3 = 0;
}

void TDAZoCMC7::SetCMC7(const std::string& valor) {
  Limpar();
  const std::string V = Trim(valor);
  if (V.empty()) return;
  if (V.size() != 34) throw EDAZoException("Banda CMC7 deve ter 34 caracteres");
  for (size_t i = 0; i < 33; ++i) {
    char buf[160];
    if (kModelo1[i] == '9') {
      if (V[i] < '0' || V[i] > '9') {
        std::snprintf(buf, sizeof buf, "Caracter da posição %d da Banda deve ser numérico", static_cast<int>(i + 1));
        throw EDAZoException(buf);
      }
    } else if (V[i] != kModelo1[i] && V[i] != kModelo2[i]) {
      std::snprintf(buf, sizeof buf, "Caracter da posição %d da Banda deve ser %c ou %c", static_cast<int>(i + 1),
                    kModelo1[i], kModelo2[i]);
      throw EDAZoException(buf);
    }
  }
  // d[7], at the end of block 1, verifies block 2, and d[18], at the start of block 3, verifies
  // the first seven digits. The starting weight differs so that the rightmost digit is weighted 2
  // in each case.
  const std::string d = ApenasDigitos(V.substr(0, 33));
  if (d.size() != 30 || Modulo10(d.substr(8, 10), 1, 2) != d[7] - '0' || Modulo10(d.substr(0, 7), 2, 1) != d[18] - '0' ||
      Modulo10(d.substr(19, 10), 1, 2) != d[29] - '0')
    throw EDAZoException("CMC7 Inválido");
  try {
    FCMC7Bloco1 = V.substr(1, 8);
    FCMC7Bloco2 = V.substr(10, 10);
    FCMC7Bloco3 = V.substr(21, 12);
    FBanco = V.substr(1, 3);
    FAgencia = V.substr(4, 4);
    FDvCCT = V[8];
    FComp = V.substr(10, 3);
    FNumero = V.substr(13, 6);
    FTipificacao = V[19];
    FDvBcoAg = V[21];
    const int banco = std::stoi(FBanco);
    // Leading digits of the ten-digit account area that are left out of FConta: bank 1 skips 2 and
    // keeps 8, a bank not listed skips 3 and keeps 7.
    size_t prefixo = 3;
    if (banco == 1 || banco == 33 || banco == 479) prefixo = 2;
    else if (banco == 41 || banco == 104) prefixo = 0;
    else if (banco == 341 || banco == 399) prefixo = 4;
    else if (banco == 389) prefixo = 1;
    FConta = V.substr(22 + prefixo, 10 - prefixo);
    FDvCMC7 = V[32];
    FC1 = C(FComp + FBanco + FAgencia, 10, "C1");
    FC2 = C(PreencherEsquerda(FConta, 10, U'0'), 10, "C2");
    FC3 = C(PreencherEsquerda(FNumero, 6, U'0'), 6, "C3");
    FCMC7 = V;
  } catch (const std::exception&) {
    // A failure here is not raised; the caller finds the fields empty.
    Limpar();
  }
}

void TDAZoCMC7::MontaCMC7(const std::string& pBanco, const std::string& pAgencia, const std::string& pConta,
                          const std::string& pNrCheque, const std::string& pCamaraCompesacao,
                          const std::string& pTipificacao) {
  const std::string banco = Ajustar(pBanco, 3), agencia = Ajustar(pAgencia, 4), conta = Ajustar(pConta, 10),
                    numero = Ajustar(pNrCheque, 6), comp = Ajustar(pCamaraCompesacao, 3);
  int tipo = 0;
  try {
    tipo = std::stoi(Trim(pTipificacao));
  } catch (const std::exception&) {
    tipo = 0;
  }
  // Text that is not a number became 0 above and is refused here too.
  if (tipo < 5 || tipo > 9) throw EDAZoException("Campo Tipificação deve estar na faixa 5..9");
  const int d2 = Modulo10(comp + numero + pTipificacao, 1, 2);
  const int d1 = Modulo10(banco + agencia, 2, 1);
  const int d3 = Modulo10(conta, 1, 2);
  SetCMC7("<" + banco + agencia + std::to_string(d2) + "<" + comp + numero + pTipificacao + ">" + std::to_string(d1) +
          conta + std::to_string(d3) + ":");
}

// The blocks must already carry their check digits; none is computed here, and SetCMC7 raises when
// they do not match.
void TDAZoCMC7::MontaCMC7(const std::string& Bloco1, const std::string& Bloco2, const std::string& Bloco3) {
  SetCMC7(Concat("<", Ajustar(Bloco1, 8), "<", Ajustar(Bloco2, 10), ">", Ajustar(Bloco3, 12), ":"));
}
