#pragma once
// TProdutosBlo of the older registry layer: the imports find a product by its key and insert or update it.
// It never commits.
#include <cstdint>

#include "entities/produto_dto.h"
#include "platform/db/connection.h"

namespace ublo_produtos {

class TProdutosBlo {
 public:
  // Creates an empty product on the same connection, which is not freed with the business object.
  explicit TProdutosBlo(db::TConnection& aConector);
  // On the program's one connection.
  TProdutosBlo();
  TProdutosBlo(const TProdutosBlo&) = delete;
  TProdutosBlo& operator=(const TProdutosBlo&) = delete;

  TProdutoDto* Registro() const { return registro_; }
  void Clear() { registro_->Clear(); }
  // Updates the record when its key is above 0, inserts it otherwise or when forceInsert is true; an insert
  // draws a key from getId and takes it only when the record has none. A failure raises
  // "TProdutosBlo.Gravar: Erro ao Gravar Produtos." + CR + the error; a failed insert leaves the key at 0.
  void Gravar(bool forceInsert);
  // The record filled from the row, or none. EParamError for a negative id.
  TProdutoDto* SelectById(int64_t idProduto);

 private:
  db::TConnection& conector_;
  TProdutoDto* registro_;
};

}  // namespace ublo_produtos
