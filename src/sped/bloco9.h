#pragma once
// Block 9: one 9900 counter per record code of the file, in the order the codes first appear, and the file's
// line count in 9999.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sped/base_efd.h"

namespace efd {

// Lines counted by record code, in the order the codes first appear.
class TContagemRegistros {
 public:
  void Contar(const std::string& linha);
  const std::vector<std::pair<std::string, int64_t>>& Codigos() const { return fCodigos; }
  int64_t Total() const { return fTotal; }

 private:
  std::vector<std::pair<std::string, int64_t>> fCodigos;
  std::unordered_map<std::string, size_t> fPosicao;
  int64_t fTotal = 0;
};

// A plain counter of one record code.
class TReg9900 {
 public:
  TReg9900(db::TConnection* conector, std::string Registro, int64_t Quantidade);
  std::string Registro;
  int64_t Quantidade;
};

class TBloco9 : public TBlocoEFD {
 public:
  explicit TBloco9(db::TConnection* conector) : TBlocoEFD(conector) {}
  // Counts the record codes of blocks 0 to 1.
  void SetBlocos(const TLinhas& Value);
  // The same from the counts of the lines as they were written.
  void SetContagem(const TContagemRegistros& contagem);
  const TBaseEFD& GetStrings() override;
  const std::vector<std::unique_ptr<TReg9900>>& Contadores() const { return lstReg9900; }

 private:
  void AddReg9900(const std::string& registro, int64_t quantidade);

  std::vector<std::unique_ptr<TReg9900>> lstReg9900;
  int64_t FTotalLinhasArquivo = 0;
};

}  // namespace efd
