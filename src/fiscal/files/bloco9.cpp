/*
 * Counts the file's lines by record code and writes the closing block from those counts. SetBlocos
 * takes the lines of the other blocks and must run before GetStrings, which turns each count into
 * a 9900 line and adds the totals.
 */
#include "fiscal/files/bloco9.h"

#include <unordered_map>

#include "platform/rtl/exception.h"

namespace efd {

TReg9900::TReg9900(db::TConnection* conector, std::string Registro, int64_t Quantidade)
    : Registro(std::move(Registro)), Quantidade(Quantidade) {
  if (!conector) throw Exception("Informe um conector.");
}

void TBloco9::AddReg9900(const std::string& registro, int64_t quantidade) {
  for (auto& r : lstReg9900)
    if (r->Registro == registro) {
      r->Quantidade += quantidade;
      return;
    }
  lstReg9900.push_back(std::make_unique<TReg9900>(&Conector(), registro, quantidade));
}

void TBloco9::SetBlocos(const TLinhas& Value) {
  lstReg9900.clear();
  // A month has tens of thousands of lines of a few codes: count by code, keep the order of first appearance.
  std::unordered_map<std::string, size_t> posicao;
  for (const std::string& linha : Value) {
    // Skips the leading delimiter; an empty line would make substr throw.
    std::string codigo = linha.substr(1, 4);
    auto [it, novo] = posicao.try_emplace(codigo, lstReg9900.size());
    if (novo)
      lstReg9900.push_back(std::make_unique<TReg9900>(&Conector(), std::move(codigo), 1));
    else
      ++lstReg9900[it->second]->Quantidade;
  }
  AddReg9900("9001", 1);
  // The 3 stands for the 9900 lines of 9900, 9990 and 9999, not listed yet: codes 0000 and C100
  // plus 9001 make 3, so 6 is written.
  AddReg9900("9900", static_cast<int64_t>(lstReg9900.size()) + 3);
  AddReg9900("9990", 1);
  AddReg9900("9999", 1);
  FTotalLinhasArquivo = static_cast<int64_t>(Value.size());
}

const TBaseEFD& TBloco9::GetStrings() {
  Limpar();
  Add("|9001|1|");
  for (const auto& r : lstReg9900) Add("|9900|" + GetStrEFD(r->Registro) + GetStrEFD(r->Quantidade));
  // The 2 covers this line and the 9999 line.
  Add("|9990|" + GetStrEFD(static_cast<int64_t>(Count()) + 2));
  // Count() now includes the 9990 line, so the 1 covers only this one.
  Add("|9999|" + GetStrEFD(static_cast<int64_t>(Count()) + FTotalLinhasArquivo + 1));
  AjustarAbertura(0, 3);
  return *this;
}

}  // namespace efd
