/*
 * Turns values into the delimited fields of EFD record lines and keeps the lines and error notices
 * that a block gathers. Each GetStrEFD overload ends its field with the delimiter and returns the
 * delimiter alone when informar is false, so that later fields keep their position. Encerrar
 * counts the lines already added, so it has to come after all of them.
 */
#include "fiscal/files/base_efd.h"

#include <cstdlib>

#include "base/dialogs.h"
#include "base/text_routines.h"
#include "fiscal/toolkit/date_encoding.h"
#include "platform/rtl/exception.h"

namespace efd {

std::string TBaseEFD::GetStrEFD(const std::string& valor, bool informar) {
  if (!informar) return "|";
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
  // Negating raw + 1 and adding 1 afterwards keeps the lowest int64_t from overflowing.
  uint64_t magnitude = raw < 0 ? static_cast<uint64_t>(-(raw + 1)) + 1 : static_cast<uint64_t>(raw);
  if (qDecimais <= 4) {
    uint64_t divisor = 1;
    for (int i = qDecimais; i < 4; ++i) divisor *= 10;
    // Raw() carries four decimals, and halves go to the even digit: at two decimals 12350 gives q
    // 123 and r 50 and becomes 1,24, while 12250 stays 1,22. Without the divisor > 1 test, four
    // decimals (r and metade both 0) would round odd values up.
    const uint64_t q = magnitude / divisor, r = magnitude % divisor, metade = divisor / 2;
    magnitude = q + ((divisor > 1 && (r > metade || (r == metade && (q & 1u)))) ? 1 : 0);
  } else {
    for (int i = 4; i < qDecimais; ++i) magnitude *= 10;
  }
  std::string digitos = std::to_string(magnitude);
  // Raw 500 at two decimals leaves "5", padded to "005" and written as 0,05.
  if (digitos.size() <= static_cast<size_t>(qDecimais))
    digitos.insert(0, static_cast<size_t>(qDecimais) + 1 - digitos.size(), '0');
  // A negative value that rounds to zero loses its sign.
  std::string s = (raw < 0 && magnitude != 0) ? "-" : "";
  if (qDecimais == 0) return s + digitos + "|";
  const size_t inteiros = digitos.size() - static_cast<size_t>(qDecimais);
  return s + digitos.substr(0, inteiros) + "," + digitos.substr(inteiros) + "|";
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

void TBaseEFD::AjustarAbertura(size_t indice, size_t minimo) {
  // Index 6 is the flag in an opening line such as |9001|1|.
  if (fLinhas.size() > minimo && indice < fLinhas.size() && fLinhas[indice].size() > 6) fLinhas[indice][6] = '0';
}

void TBaseEFD::Encerrar(const std::string& registro) {
  // The added 1 is the closing line itself.
  Add("|" + registro + "|" + GetStrEFD(static_cast<int64_t>(fLinhas.size() + 1)));
}

TBlocoEFD::TBlocoEFD(db::TConnection* conector) : fConector(conector) {
  if (!conector) throw Exception("Informe um conector.");
}

void TBlocoEFD::Detalhe(const std::string& registro) { MostrarProgresso("", "", "Gerando Registro " + registro, 0); }

}  // namespace efd
