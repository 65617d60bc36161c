/*
 * Turns item rows, passed one at a time, into correction notices for blank tax codes. The set of
 * keys already seen lasts as long as the object, so a repeated row adds nothing in a later call
 * either.
 */
#include "sped/verificacao_tributos.h"

#include <algorithm>
#include <iterator>

#include "platform/rtl/text.h"

void TVerificacaoTributos::Conferir(const TLinhaTributos& l) {
  // The table refers to the row's own strings without copying them, and a code's position in it
  // becomes the last part of the duplicate key.
  const struct {
    const std::string& valor;
    TCampos campo, campoEntrada;
    const char* nome;
  } codigos[] = {{l.cstICMS, TCampos::cstICMS, TCampos::cstICMS, "CST do ICMS"},
                 {l.cstPIS, TCampos::cstPIS, TCampos::cstPISEnt, "CST do PIS"},
                 {l.cstCOFINS, TCampos::cstCOFINS, TCampos::cstCOFINSEnt, "CST do COFINS"}};
  // Nearly every row has its codes: the product's text only for a notice.
  if (std::none_of(std::begin(codigos), std::end(codigos), [](const auto& c) { return Trim(c.valor).empty(); }))
    return;
  const std::string produto = "Produto " + std::to_string(l.idProduto) + (l.nome.empty() ? "" : " " + Trim(l.nome));
  for (int i = 0; i < 3; ++i) {
    const auto& c = codigos[i];
    if (!Trim(c.valor).empty()) continue;
    if (fDoProduto) {
      // Zeros replace the movement and item: product 7 with a blank PIS code in forty rows gives
      // {7, 0, 0, 1} each time, hence one notice.
      if (!fVistos.insert({l.idProduto, 0, 0, i}).second) continue;
      fAvisos.push_back(TCorrecao::GetMsg("PRODUTO", produto + ": " + c.nome + " em branco", TTelas::produtos,
                                          fEntradas ? c.campoEntrada : c.campo, std::to_string(l.idProduto), ""));
    } else {
      // The full key keeps two items of the same product apart.
      if (!fVistos.insert({l.idProduto, l.idMovimentacao, l.idItem, i}).second) continue;
      fAvisos.push_back(TCorrecao::GetMsg("ITEM",
                                          produto + " (Id. Mov " + std::to_string(l.idMovimentacao) + " Item " +
                                              std::to_string(l.idItem) + "): " + c.nome + " em branco",
                                          TTelas::movimentacaoItens, c.campo, std::to_string(l.idMovimentacao),
                                          std::to_string(l.idItem)));
    }
  }
}
