/*
 * Validates a state registration by data instead of one routine per state. RegraDaUF picks a table
 * row from the UF and the text as it was typed, AjustarRegraDaUF changes a private copy of that
 * row for special number ranges, and VerificarPelaRegra then tests length, characters and up to
 * two check digits. The order matters: the row depends on the length before padding, and the later
 * steps index into text that has passed the character test. An empty message means success at
 * every level, and the text in the caller's struct is padded or cut on the way.
 */
#include "dfe/state_registration.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "dfe/text_number.h"

namespace {

// Aligning to the right lets a weight be found by its distance from the end, whatever the length.
// No row may be longer than this, or the blank count in VerificarPelaRegra would go negative.
constexpr int kPlaces = 14;

// Weight of each place counted from the right of the registration right-aligned in 14 places (column 1 = last).
constexpr int kWeights[14][kPlaces] = {
    {0, 2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5, 6},  {0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5},
    {2, 0, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5, 6},  {0, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0},  {0, 2, 3, 4, 5, 6, 7, 0, 0, 8, 9, 0, 0, 0},
    {0, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5},  {0, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7, 8},
    {0, 0, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7},  {0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 1, 2, 1, 0},
    {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 0}, {0, 0, 0, 0, 10, 8, 7, 6, 5, 4, 3, 1, 0, 0},
    {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2, 3, 0, 0}, {0, 0, 2, 3, 4, 5, 6, 7, 8, 3, 4, 5, 6, 7},
};

// Letters: "A" adds the tens of every product, "B" multiplies the sum by 10, "C" adds 5 + 4 x the value for 11,
// "E" takes modulus - remainder; "D" has no effect of its own. Weight row 0: no such step.
struct TPassoIE {
  std::string_view letras = "E";
  int modulo = 11;
  // Counts from 1; CalcularPasso subtracts one to index kWeights, and 0 ends the list of steps.
  int linha = 1;
};

enum class TVariante {
  Unica,
  Tamanho,       // the cleaned registration has exactly `tamanhoVariante` characters
  ComecaComP,    // a rural producer registration
  OutroTamanho,  // any registration the rows before did not take
};

// The table itself stays constant; each check works on a copy, because AjustarRegraDaUF writes to
// the fields.
struct TRegraIE {
  std::string_view uf;
  TVariante variante = TVariante::Unica;
  int tamanhoVariante = 0;
  int tamanho = 0;
  // Entries from the first to the last character, "|"-separated; "6*0-9" repeats an entry six times.
  std::string_view padrao;
  TPassoIE primeiro;
  TPassoIE segundo{"", 0, 0};
  // Digit to expect when a step yields 10, which no single digit can show.
  int valorPara10 = 0;
  // The same for a result of 11, reached when modulus 11 leaves remainder 0 under "E". The "C"
  // letter also reads it.
  int valorPara11 = 0;
};

constexpr TPassoIE E11(int linha) { return {"E", 11, linha}; }

// Rows of one UF are tried in order, so an OutroTamanho row must come last or it would hide the
// ones after it. The first step is compared with DVX and the second with DVY wherever they stand:
// BA computes its last digit first, then feeds it with weight 2 into the digit before it.
const TRegraIE kRegras[] = {
    {"AC", TVariante::Tamanho, 9, 9, "0|1|6*0-9|DVX", E11(1)},
    {"AC", TVariante::OutroTamanho, 0, 13, "0|1|9*0-9|DVX|DVY", E11(2), E11(1)},
    {"AL", TVariante::Unica, 0, 9, "2|4|6*0-9|DVX", {"BD", 11, 1}},
    {"AP", TVariante::Unica, 0, 9, "0|3|6*0-9|DVX", {"CE", 11, 1}},
    {"AM", TVariante::Unica, 0, 9, "8*0-9|DVX", E11(1)},
    // The modulus of both steps follows the second digit (AjustarRegraDaUF).
    {"BA", TVariante::Unica, 0, 9, "7*0-9|DVY|DVX", E11(2), E11(3)},
    {"CE", TVariante::Unica, 0, 9, "0|7*0-9|DVX", E11(1)},
    {"DF", TVariante::Unica, 0, 13, "0|7,8|9*0-9|DVX|DVY", E11(2), E11(1)},
    {"ES", TVariante::Unica, 0, 9, "8*0-9|DVX", E11(1)},
    {"GO", TVariante::Unica, 0, 9, "1|0,1,5|6*0-9|DVX", E11(1)},
    {"MA", TVariante::Unica, 0, 9, "1|2|6*0-9|DVX", E11(1)},
    {"MT", TVariante::Unica, 0, 11, "10*0-9|DVX", E11(1)},
    {"MS", TVariante::Unica, 0, 9, "2|8|6*0-9|DVX", E11(1)},
    {"MG", TVariante::Unica, 0, 13, "11*0-9|DVX|DVY", {"AE", 10, 10}, E11(11)},
    {"PA", TVariante::Unica, 0, 9, "1|5|6*0-9|DVX", E11(1)},
    {"PB", TVariante::Unica, 0, 9, "1|6|6*0-9|DVX", E11(1)},
    {"PR", TVariante::Unica, 0, 10, "8*0-9|DVX|DVY", E11(9), E11(8)},
    {"PE", TVariante::Tamanho, 14, 14, "1|8|1-9|10*0-9|DVX", E11(7), {"", 0, 0}, 0, 1},
    {"PE", TVariante::OutroTamanho, 0, 9, "7*0-9|DVX|DVY", E11(14), E11(7)},
    {"PI", TVariante::Unica, 0, 9, "1|9|6*0-9|DVX", E11(1)},
    {"RJ", TVariante::Unica, 0, 8, "1,7,8,9|6*0-9|DVX", E11(8)},
    {"RN", TVariante::Tamanho, 9, 9, "2|0|6*0-9|DVX", {"BD", 11, 1}},
    {"RN", TVariante::OutroTamanho, 0, 10, "2|0|7*0-9|DVX", {"BD", 11, 11}},
    {"RS", TVariante::Unica, 0, 10, "9*0-9|DVX", E11(1)},
    {"RO", TVariante::Tamanho, 9, 9, "1-9|7*0-9|DVX", E11(4), {"", 0, 0}, 0, 1},
    {"RO", TVariante::OutroTamanho, 0, 14, "13*0-9|DVX", E11(1), {"", 0, 0}, 0, 1},
    {"RR", TVariante::Unica, 0, 9, "2|4|6*0-9|DVX", {"D", 9, 5}},
    {"SC", TVariante::Unica, 0, 9, "8*0-9|DVX", E11(1)},
    {"SE", TVariante::Unica, 0, 9, "8*0-9|DVX", E11(1)},
    {"SP", TVariante::ComecaComP, 0, 13, "P|8*0-9|DVX|3*0-9", {"D", 11, 12}},
    {"SP", TVariante::OutroTamanho, 0, 12, "8*0-9|DVX|2*0-9|DVY", {"D", 11, 12}, {"D", 11, 13}},
    {"TO", TVariante::Tamanho, 11, 11, "2|9|0,9|1,2,3,9|6*0-9|DVX", E11(6)},
    {"TO", TVariante::OutroTamanho, 0, 9, "8*0-9|DVX", E11(1)},
    // No registration is valid abroad: size 0 fails the size test.
    {"EX", TVariante::Unica, 0, 0, "", E11(1)},
};

// Its size of 0 makes an unknown UF fail the length test instead of needing a separate error path.
const TRegraIE kSemRegra{};

// Expects the length before any padding. An 8-digit RO text, for example, takes the 14-character
// row, not the 9-character one.
const TRegraIE& RegraDaUF(const std::string& uf, const std::string& ie) {
  for (const TRegraIE& regra : kRegras) {
    if (regra.uf != uf) continue;
    switch (regra.variante) {
      case TVariante::Unica:
      case TVariante::OutroTamanho:
        return regra;
      case TVariante::Tamanho:
        if (static_cast<int>(ie.size()) == regra.tamanhoVariante) return regra;
        break;
      case TVariante::ComecaComP:
        if (!ie.empty() && ie[0] == 'P') return regra;
        break;
    }
  }
  return kSemRegra;
}

// Entry k (1 = last character) of the pattern; places left of the registration hold "" (a blank).
std::array<std::string, kPlaces + 1> EntradasDoPadrao(std::string_view padrao) {
  std::vector<std::string> daEsquerda;
  size_t inicio = 0;
  while (inicio < padrao.size()) {
    size_t fim = padrao.find('|', inicio);
    if (fim == std::string_view::npos) fim = padrao.size();
    std::string_view entrada = padrao.substr(inicio, fim - inicio);
    int repeticoes = 1;
    if (size_t vezes = entrada.find('*'); vezes != std::string_view::npos) {
      repeticoes = std::stoi(std::string(entrada.substr(0, vezes)));
      entrada.remove_prefix(vezes + 1);
    }
    daEsquerda.insert(daEsquerda.end(), repeticoes, std::string(entrada));
    inicio = fim + 1;
  }
  std::array<std::string, kPlaces + 1> entradas;
  const size_t n = daEsquerda.size();
  // Turns the left-to-right list around: "0|1|6*0-9|DVX" gives nine entries, with "DVX" at 1 and
  // the leading "0" at 9, while 10 to 14 stay empty.
  for (size_t k = 1; k <= n && k <= kPlaces; ++k) entradas[k] = daEsquerda[n - k];
  return entradas;
}

// The order of the tests counts: the digit classes come before the general range test, and lists
// before single characters. For a range such as "1-9" the bounds are read at indexes 0 and 2.
bool ConfereEntrada(char c, const std::string& entrada) {
  if (entrada.empty()) return c == ' ';
  if (entrada == "0-9" || entrada == "DVX" || entrada == "DVY") return CaractereDigito(c);
  if (entrada.find(',') != std::string::npos) return entrada.find(c) != std::string::npos;
  if (entrada.find('-') != std::string::npos && entrada.size() >= 3) return c >= entrada[0] && c <= entrada[2];
  return c == entrada[0];
}

// The ranges some UFs treat apart, and the paddings BA and MT apply whatever AjustarTamanho says.
void AjustarRegraDaUF(TRegraIE& regra, std::string& ie) {
  // String order equals numeric order here for nine-digit text.
  if (regra.uf == "AP") {
    if (ie >= "030170010" && ie <= "030190229") {
      // Has two effects: the "C" constant grows from 5 to 9, and a result of 11 becomes 1 instead
      // of 0.
      regra.valorPara11 = 1;
    } else if (ie >= "030190230") {
      // Replaces "CE", so the added constant disappears for this range.
      regra.primeiro.letras = "E";
    }
  } else if (regra.uf == "GO") {
    if (ie >= "101031050" && ie <= "101199979") regra.valorPara10 = 1;
  } else if (regra.uf == "BA") {
    // Padding must precede the look at ie[1]: an eight-digit text gains a zero, and its original
    // first digit becomes the second.
    if (ie.size() < 9) ie = PreencherEsquerda(ie, 9, '0');
    const int modulo = std::string_view("0123458").find(ie[1]) != std::string_view::npos ? 10 : 11;
    regra.primeiro.modulo = modulo;
    regra.segundo.modulo = modulo;
  } else if (regra.uf == "MT") {
    if (ie.size() == 9) ie = PreencherEsquerda(ie, 11, '0');
  }
}

bool Contem(std::string_view letras, char letra) { return letras.find(letra) != std::string_view::npos; }

// Weight 0 keeps the digit being computed out of its own sum.
int CalcularPasso(const TPassoIE& passo, const TRegraIE& regra, const std::string& alinhado) {
  int soma = 0;
  int dezenas = 0;
  for (int k = 1; k <= kPlaces; ++k) {
    const char c = alinhado[kPlaces - k];
    // Skips the blanks on the left and a leading "P".
    if (!CaractereDigito(c)) continue;
    const int produto = (c - '0') * kWeights[passo.linha - 1][k - 1];
    soma += produto;
    dezenas += produto / 10;
  }
  if (Contem(passo.letras, 'A')) {
    // Equals summing the digits of each product under modulus 10: 9 x 2 = 18 adds 18 + 1 = 19,
    // which leaves 9, as does 1 + 8.
    soma += dezenas;
  } else if (Contem(passo.letras, 'B')) {
    // Under modulus 11 this gives the complement directly, with 0 where "E" would give 11: a sum
    // of 25 gives 250 mod 11 = 8, the same as 11 - 3.
    soma *= 10;
  } else if (Contem(passo.letras, 'C')) {
    soma += 5 + 4 * regra.valorPara11;
  }
  int valor = soma % passo.modulo;
  // Remainder 0 yields the modulus itself, so modulus 10 relies on valorPara10 just as modulus 11
  // relies on valorPara11.
  if (Contem(passo.letras, 'E')) valor = passo.modulo - valor;
  if (valor == 10) {
    valor = regra.valorPara10;
  } else if (valor == 11) {
    valor = regra.valorPara11;
  }
  return valor;
}

std::string VerificarPelaRegra(TVerificacaoIE& v, const TRegraIE& regra) {
  const int tamanho = static_cast<int>(v.ie.size());
  if (regra.tamanho <= 0 || tamanho != regra.tamanho) {
    return "Tamanho inválido: Esperado " + std::to_string(regra.tamanho) + " caracteres, mas foram digitados somente " +
           std::to_string(tamanho) + " caracteres.";
  }

  const std::string alinhado = std::string(kPlaces - tamanho, ' ') + v.ie;
  const auto entradas = EntradasDoPadrao(regra.padrao);
  int dvx = -1;
  int dvy = -1;
  for (int k = kPlaces; k >= 1; --k) {
    const char c = alinhado[kPlaces - k];
    if (!ConfereEntrada(c, entradas[k])) {
      // Converts the place from the right into a position from the left: with nine characters, k =
      // 9 is digit 1.
      return "Dígito " + std::to_string(tamanho + 1 - k) + " deveria ser " + entradas[k] + " ";
    }
    if (entradas[k] == "DVX") dvx = c - '0';
    if (entradas[k] == "DVY") dvy = c - '0';
  }

  // Both arrays share an index. An entry absent from the pattern stays -1, which no computed value
  // equals.
  const TPassoIE* passos[] = {&regra.primeiro, &regra.segundo};
  const int esperados[] = {dvx, dvy};
  for (int i = 0; i < 2; ++i) {
    if (passos[i]->linha <= 0) break;
    const int valor = CalcularPasso(*passos[i], regra, alinhado);
    v.digitoCalculado = std::to_string(valor);
    if (valor != esperados[i]) {
      std::string mensagem = "Dígito verificador inválido.";
      if (v.exibeDigitoCorreto) mensagem += ".. Calculado: " + v.digitoCalculado;
      return mensagem;
    }
  }
  return "";
}

// Two characters are the minimum because AjustarRegraDaUF reads ie[1] for BA.
bool CaracteresValidos(const std::string& ie) {
  if (ie.size() < 2 || !(CaractereDigito(ie[0]) || ie[0] == 'P')) return false;
  for (size_t i = 1; i < ie.size(); ++i) {
    if (!CaractereDigito(ie[i])) return false;
  }
  return true;
}

}  // namespace

std::string VerificarInscricaoEstadual(TVerificacaoIE& v) {
  if (!CaracteresValidos(v.ie)) return "Caracteres inválidos na Inscrição Estadual";

  TRegraIE regra = RegraDaUF(v.uf, v.ie);
  AjustarRegraDaUF(regra, v.ie);
  // Comes after the row is chosen, since it changes the length. Longer text is cut at its right
  // end, and size 0 empties it, so the length test then fails.
  if (v.ajustarTamanho) v.ie = PreencherEsquerda(v.ie, regra.tamanho, '0');

  const std::string mensagem = VerificarPelaRegra(v, regra);
  if (mensagem.empty()) return "";
  return "Insc.Estadual inválida para " + v.uf + " " + mensagem;
}
