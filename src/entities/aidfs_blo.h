#pragma once
// The AIDF business object: the NFVC ranges valid today, the look-up by AIDF number and the writing of one
// AIDF. It never commits.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entities/aidf_dto.h"
#include "platform/db/connection.h"

// Lines "[IdAidf] Aidf" with the record of each line at the same position; the records live as long as this.
struct TAidfsTexto {
  std::vector<std::string> Linhas;
  TListaAidfs Registros;
};

class TAidfsBlo {
 public:
  explicit TAidfsBlo(db::TConnection& conector);
  ~TAidfsBlo();
  TAidfsBlo(const TAidfsBlo&) = delete;
  TAidfsBlo& operator=(const TAidfsBlo&) = delete;

  TAidfDto& Registro() const { return *fRegistro; }
  // The record outlives the business object when taken here.
  std::shared_ptr<TAidfDto> RegistroCompartilhado() const { return fRegistro; }

  void Clear() { fRegistro->Clear(); }
  // The NFVC AIDFs valid today, in AIDF order.
  std::unique_ptr<TListaAidfs> GetAidfsNfvc();
  std::unique_ptr<TAidfsTexto> GetAidfsNfvcToStrings();
  // None when no row has that AIDF number.
  std::unique_ptr<TAidfDto> SelectByAidf(const std::string& aidf);
  // The last number used of the AIDF with that key; 0 when there is none.
  int64_t UltimoNumero(int32_t idAidf);
  // Inserts the record with a key from getId when its key is 0, else updates the row of its key. Raises
  // "TAidfsBlo.Gravar: Erro ao Gravar AIDF.\r" + the error; a failed insert leaves the key 0 again.
  void Gravar();

 private:
  db::TConnection& fConector;
  std::shared_ptr<TAidfDto> fRegistro;
};
