#pragma once
// TplanoVendasBlo: inserts a payment plan into plano_vendas and reads one back into the plan record. It never
// commits.
#include <cstdint>
#include <memory>
#include <vector>

#include "entities/venda_dto.h"
#include "platform/db/connection.h"

class TplanoVendasBlo {
 public:
  explicit TplanoVendasBlo(db::TConnection& aConector);
  // On the program's one connection.
  TplanoVendasBlo();
  ~TplanoVendasBlo();
  TplanoVendasBlo(const TplanoVendasBlo&) = delete;
  TplanoVendasBlo& operator=(const TplanoVendasBlo&) = delete;

  // The held plan; not freed by the object when it came from NewPlanoVenda.
  TPlanoVendasDto* Registro() const { return fRegistro; }

  void Clear() { fRegistro->Clear(); }
  // Clears the held plan, then holds planoVenda (the caller's), or a new empty record when none is given.
  void NewPlanoVenda(TPlanoVendasDto* planoVenda);
  // Inserts the held plan under a new key from getId. Raises "TplanoVendasBlo.Gravar: Erro ao Gravar plano de
  // venda.\r" + the error, the key back at 0.
  void Gravar();
  // The plan of that key (every member empty or 0 when there is none). Novo: a new record that the caller owns,
  // Registro untouched; otherwise Registro itself, cleared and filled.
  TPlanoVendasDto* SelectPlanoVenda(int32_t id, bool Novo);

 private:
  db::TConnection& fConector;
  // The records the object made itself.
  std::vector<std::unique_ptr<TPlanoVendasDto>> fProprios;
  TPlanoVendasDto* fRegistro = nullptr;
};
