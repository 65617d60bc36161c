#pragma once
// The check of the month's item rows that the EFD and the accounting export both make before writing: an item
// whose ICMS, PIS or COFINS situation code is blank (a product created by the XML import without taxes) stops
// the file, with a correction notice that opens the screen and field where the code is set.
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "registry/correcoes.h"

// One item row as the writers read it, with its codes from the origin the run uses.
struct TLinhaTributos {
  int64_t idMovimentacao = 0, idItem = 0, idProduto = 0;
  std::string nome, cstICMS, cstPIS, cstCOFINS;
};

class TVerificacaoTributos {
 public:
  // doProduto: the codes come from the product registry, so the notice opens the product, once per product and
  // field; otherwise from the movement's item, and the notice opens that item. entradas: the registry's entry
  // codes (cstPISEnt, cstCOFINSEnt) are the ones read.
  TVerificacaoTributos(bool doProduto, bool entradas = false) : fDoProduto(doProduto), fEntradas(entradas) {}

  // Adds a notice for each blank code of the row.
  void Conferir(const TLinhaTributos& linha);
  // The notices so far, in the order found.
  const std::vector<std::string>& Avisos() const { return fAvisos; }

 private:
  bool fDoProduto, fEntradas;
  std::set<std::tuple<int64_t, int64_t, int64_t, int>> fVistos;
  std::vector<std::string> fAvisos;
};
