#pragma once
// TNatOpBlo: the older registry business object of table nat_op, used by the imports to find or create the
// nature of operation of a note. It never commits.
#include <cstdint>
#include <string>
#include <vector>

#include "entities/udto_nat_op.h"
#include "platform/db/connection.h"
#include "platform/rtl/variant.h"

namespace ublo_nat_op {

using udto_nat_op::TNatOpDto;

class TNatOpBlo {
 public:
  // Creates an empty record, which is not freed with the business object: whoever takes it keeps it.
  explicit TNatOpBlo(db::TConnection& aConector);
  TNatOpBlo(const TNatOpBlo&) = delete;
  TNatOpBlo& operator=(const TNatOpBlo&) = delete;

  TNatOpDto* Registro() const { return registro_; }
  void Clear() { registro_->Clear(); }
  // Inserts (key 0 or less, with a key from getId) or updates the record. A failure raises
  // "TNatOpBlo.Gravar: Erro ao Gravar NatOp." + CR + the error; a failed insert leaves the key at 0.
  void Gravar();
  // The record filled from the row, or none. EParamError for an empty text or a negative id.
  // A CFOP without a nature of operation gives the record with id 0 and empty texts.
  TNatOpDto* SelectByCFOP(const std::string& codCfop);
  TNatOpDto* SelectByDescricao(const std::string& descricao);
  TNatOpDto* SelectById(int32_t idNatOp);
  // "[idNatOp] descricao" of the natures of operation of exits, by description (the NFVC form's choice).
  std::vector<std::string> ListaSaidas();

 private:
  TNatOpDto* Selecionar(const std::string& sql, const std::string& parametro, const Variant& valor);

  db::TConnection& conector_;
  TNatOpDto* registro_;
};

}  // namespace ublo_nat_op
