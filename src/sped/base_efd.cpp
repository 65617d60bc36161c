#include "sped/base_efd.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/dialogs.h"
#include "base/text_routines.h"
#include "dfe/date_encoding.h"
#include "platform/rtl/exception.h"

namespace efd {

namespace {

// A text the cleaning below would leave as it is: printable ASCII without blanks at its ends, the signs
// RemoverCaracteresEspeciais takes out or the field separator. Most fields are codes and numbers like these.
bool JaLimpo(std::string_view s) {
  if (!s.empty() && (s.front() == ' ' || s.back() == ' ')) return false;
  for (const char c : s) {
    if (c < ' ' || c > '~') return false;
    switch (c) {
      case '.': case ',': case '-': case '/': case '\\': case '(': case ')': case '{': case '}': case '[': case ']':
      case '|':
        return false;
      default: break;
    }
  }
  return true;
}

}  // namespace

std::string TBaseEFD::GetStrEFD(const std::string& valor, bool informar) {
  if (!informar) return "|";
  if (JaLimpo(valor)) {
    std::string s;
    s.reserve(valor.size() + 1);
    return s.append(valor).append(1, '|');
  }
  std::string s = RemoverCaracteresEspeciais(valor);
  // A break inside a value would split the record line.
  for (char& c : s)
    if (c == '|' || c == '\r' || c == '\n' || c == '\t') c = ' ';
  return s + "|";
}

std::string TBaseEFD::GetStrEFD(Currency valor, int qDecimais, bool informar) {
  if (!informar) return "|";
  if (qDecimais < 0) qDecimais = 0;
  const int64_t raw = valor.Raw();
  uint64_t magnitude = raw < 0 ? static_cast<uint64_t>(-(raw + 1)) + 1 : static_cast<uint64_t>(raw);
  if (qDecimais <= 4) {
    uint64_t divisor = 1;
    for (int i = qDecimais; i < 4; ++i) divisor *= 10;
    const uint64_t q = magnitude / divisor, r = magnitude % divisor, metade = divisor / 2;
    magnitude = q + ((divisor > 1 && (r > metade || (r == metade && (q & 1u)))) ? 1 : 0);
  } else {
    for (int i = 4; i < qDecimais; ++i) magnitude *= 10;
  }
  // The digits backwards, then written out with their leading zeros, the comma and the separator in one text.
  char digitos[20];
  size_t n = 0;
  do {
    digitos[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  const bool negativo = raw < 0 && !(n == 1 && digitos[0] == '0');
  const size_t casas = static_cast<size_t>(qDecimais), total = std::max(n, casas + 1);
  std::string s;
  s.reserve(total + 3);
  if (negativo) s += '-';
  for (size_t i = total; i-- > 0;) {
    if (casas > 0 && i + 1 == casas) s += ',';
    s += i < n ? digitos[i] : '0';
  }
  s += '|';
  return s;
}

std::string TBaseEFD::GetStrEFD(int64_t valor, bool informar) {
  if (!informar) return "|";
  return std::to_string(valor) + "|";
}

std::string TBaseEFD::GetStrEFD(const Variant& valor, bool informar) {
  if (!informar || valor.IsNull()) return "|";
  return valor.AsString() + "|";
}

std::string TBaseEFD::GetStrEFD(TDateTime valor, const std::string& formato, bool informar) {
  if (!informar) return "|";
  return FormatarDataBR(valor, formato) + "|";
}

void TBaseEFD::AddErro(const std::string& registro, const std::string& campo, const std::string& mensagem) {
  fLstErros.push_back(CompletarEsquerda(registro, " ", 4) + ": " + CompletarEsquerda(campo, " ", 12) + " - " +
                      mensagem);
}

namespace {

// More lines than any block's frame holds (its opening, closing and fixed records): past them the block has
// records, so its opening indicator is "0".
constexpr size_t kLinhasDaMoldura = 4;

}  // namespace

void TBaseEFD::Add(std::string linha) {
  ++fContagem;
  if (!fSaida) {
    fLinhas.push_back(std::move(linha));
    return;
  }
  if (fRetidas.empty() && fContagem > kLinhasDaMoldura + 1) {
    fSaida->Linha(linha);
    return;
  }
  fRetidas.push_back(std::move(linha));
  if (fRetidas.size() <= kLinhasDaMoldura) return;
  // The opening record is the block's X001.
  for (std::string& l : fRetidas)
    if (l.size() > 6 && l.compare(2, 4, "001|") == 0) {
      l[6] = '0';
      break;
    }
  Despejar();
}

void TBaseEFD::Despejar() {
  if (fSaida)
    for (const std::string& l : fRetidas) fSaida->Linha(l);
  fRetidas.clear();
}

void TBaseEFD::Limpar() {
  fLinhas.clear();
  fRetidas.clear();
  fContagem = 0;
}

void TBaseEFD::AjustarAbertura(size_t indice, size_t minimo) {
  // Written lines were settled when they left; the waiting ones are settled now.
  if (fSaida && fContagem > kLinhasDaMoldura) return;
  TLinhas& linhas = fSaida ? fRetidas : fLinhas;
  if (fContagem > minimo && indice < linhas.size() && linhas[indice].size() > 6) linhas[indice][6] = '0';
  Despejar();
}

void TBaseEFD::Encerrar(const std::string& registro) {
  Add("|" + registro + "|" + GetStrEFD(static_cast<int64_t>(fContagem + 1)));
}

TBlocoEFD::TBlocoEFD(db::TConnection* conector) : fConector(conector) {
  if (!conector) throw Exception("Informe um conector.");
}

void TBlocoEFD::Detalhe(const std::string& registro) { MostrarProgresso("", "", "Gerando Registro " + registro, 0); }

}  // namespace efd
