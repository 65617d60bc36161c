/*
 * Counts the file's lines by record code and turns the counts into the closing block. SetBlocos or
 * SetContagem must run before GetStrings, which only prints the stored counters and adds its own
 * lines to the stored total.
 */
#include "sped/bloco9.h"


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

void TContagemRegistros::Contar(const std::string& linha) {
  ++fTotal;
  // Skips the opening bar: "|C100|..." gives "C100".
  std::string codigo = linha.substr(1, 4);
  auto [it, novo] = fPosicao.try_emplace(codigo, fCodigos.size());
  if (novo)
    fCodigos.emplace_back(std::move(codigo), 1);
  else
    ++fCodigos[it->second].second;
}

void TBloco9::SetBlocos(const TLinhas& Value) {
  TContagemRegistros contagem;
  for (const std::string& linha : Value) contagem.Contar(linha);
  SetContagem(contagem);
}

void TBloco9::SetContagem(const TContagemRegistros& contagem) {
  lstReg9900.clear();
  for (const auto& [codigo, quantidade] : contagem.Codigos())
    lstReg9900.push_back(std::make_unique<TReg9900>(&Conector(), codigo, quantidade));
  AddReg9900("9001", 1);
  // The list already holds 9001, and 9900, 9990 and 9999 are still to come. Ten codes make 11
  // entries here, so 14 lines of 9900.
  AddReg9900("9900", static_cast<int64_t>(lstReg9900.size()) + 3);
  AddReg9900("9990", 1);
  AddReg9900("9999", 1);
  FTotalLinhasArquivo = contagem.Total();
}

const TBaseEFD& TBloco9::GetStrings() {
  Limpar();
  Add("|9001|1|");
  for (const auto& r : lstReg9900) Add("|9900|" + GetStrEFD(r->Registro) + GetStrEFD(r->Quantidade));
  Add("|9990|" + GetStrEFD(static_cast<int64_t>(Count()) + 2));
  // Count now includes 9990; the 1 is this line itself.
  Add("|9999|" + GetStrEFD(static_cast<int64_t>(Count()) + FTotalLinhasArquivo + 1));
  AjustarAbertura(0, 3);
  return *this;
}

}  // namespace efd
