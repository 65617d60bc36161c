#pragma once
// TPessoasBlo of the older registry layer: the imports find a person by CPF or CNPJ and insert or update the
// supplier, customer or carrier of a note. It never commits.
#include <string>

#include "entities/pessoa_dto.h"
#include "platform/db/connection.h"

namespace ublo_pessoas {

class TPessoasBlo {
 public:
  // Creates an empty person on the same connection, which is not freed with the business object.
  explicit TPessoasBlo(db::TConnection& aConector);
  // On the program's one connection.
  TPessoasBlo();
  TPessoasBlo(const TPessoasBlo&) = delete;
  TPessoasBlo& operator=(const TPessoasBlo&) = delete;

  TPessoaDto* Registro() const { return registro_; }
  void Clear() { registro_->Clear(); }
  // Updates the person when its key is above 0, inserts it with a key from getId otherwise. The names are
  // written with their first 45 characters, the house number with its last 5, the city code only when there is
  // one. A failure raises "TPessoasBlo.Gravar: Erro ao Gravar Pessoas." + CR + the error; a failed insert leaves
  // the key at 0 and the rest of the record as it was.
  void Gravar();
  // The whole person (as its key loads it) with the columns of pessoas over it, or none; the first row wins
  // when several share the document. EParamError for an empty text.
  TPessoaDto* SelectByCpfCnpj(const std::string& cpfCnpj);

 private:
  db::TConnection& conector_;
  TPessoaDto* registro_;
};

}  // namespace ublo_pessoas
