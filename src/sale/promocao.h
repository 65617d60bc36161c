#pragma once
// The promotions of the moment: loaded with the date and hour ranges judged on loading, the weekday judged
// when a product is checked.
#include <cstdint>
#include <string>

#include "entities/lista_dto.h"
#include "platform/rtl/currency.h"

namespace db {
class TConnection;
}

// One loaded promotion item with the weekday flags of its promotion ("S" when it runs that day).
class TProduto {
 public:
  int64_t IdProduto = 0;
  Currency ValVenda;
  std::string Domingo;
  std::string Segunda;
  std::string Terca;
  std::string Quarta;
  std::string Quinta;
  std::string Sexta;
  std::string Sabado;

  // The flag of a weekday, 1 = Sunday ... 7 = Saturday.
  const std::string& Dia(int diaDaSemana) const;
};

class TPromocao {
 public:
  // The price found by the last successful check.
  Currency ValorVenda;
  // In load order: promotion key, then item key.
  TListaDto<TProduto> Produtos;

  // Replaces Produtos with the items whose promotion runs today on the server (dtInicio and dtFim inclusive)
  // and whose hour range holds the workstation's time of day, both ends included; an empty hrInicio or hrFim
  // is the start or the end of the day.
  void GetPromocao(db::TConnection& fConector);
  // True when a loaded item of the product runs on today's weekday; ValorVenda is then its price.
  bool VerificarPromocao(int64_t id);
};
