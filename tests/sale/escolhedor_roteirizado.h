#pragma once
// A chooser for tests: runs each request's query on the real server (the operator's search bound as the Qt
// lists bind it) and answers the shown list from a queue: a row by its first column's value, the first row, or
// a cancel.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sale/escolha.h"

class TEscolhedorRoteirizado : public IEscolhedor {
 public:
  enum class TResposta { Cancelar, Primeira, Chave };
  struct TExibicao {
    TPedidoEscolha Pedido;
    std::vector<TLinhaEscolha> Linhas;  // what the list showed
  };

  void QueueCancelar() { fRespostas.push_back({TResposta::Cancelar, 0}); }
  // Confirms the current row: the first, or none in an empty list.
  void QueuePrimeira() { fRespostas.push_back({TResposta::Primeira, 0}); }
  void QueueChave(int64_t chave) { fRespostas.push_back({TResposta::Chave, chave}); }

  std::unique_ptr<IEscolha> Criar(const TPedidoEscolha& pedido) override;

  // Every request, in order.
  std::vector<TPedidoEscolha> Pedidos;
  // The rows of each first run.
  std::vector<std::vector<TLinhaEscolha>> Aberturas;
  // Every list shown modally.
  std::vector<TExibicao> Exibicoes;
  // The operator's search used by shown lists.
  std::string Busca;

  // The values of the first column of the rows.
  static std::vector<int64_t> Chaves(const std::vector<TLinhaEscolha>& linhas);

 private:
  friend class TEscolhaRoteirizada;
  struct TItem {
    TResposta tipo;
    int64_t chave;
  };
  std::deque<TItem> fRespostas;
};
