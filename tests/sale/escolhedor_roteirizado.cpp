/*
 * Answers the program's list choices from a queue while running their real SQL. Criar logs the
 * request and returns a choice; its Abrir does the capped first run and Escolher the shown list,
 * and both leave their rows in the chooser for the test to inspect. A choice refers back to its
 * chooser, which must outlive it.
 */
#include "escolhedor_roteirizado.h"

#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

class TEscolhaRoteirizada : public IEscolha {
 public:
  TEscolhaRoteirizada(TEscolhedorRoteirizado& dono, TPedidoEscolha pedido) : fDono(dono), fPedido(std::move(pedido)) {}

  std::vector<TLinhaEscolha> Abrir() override {
    auto linhas = Executar("", true);
    fDono.Aberturas.push_back(linhas);
    return linhas;
  }

  std::optional<TLinhaEscolha> Escolher() override {
    std::vector<TLinhaEscolha> linhas;
    // A list that opens blank runs its query from two search characters on; with fewer it shows no
    // rows.
    if (!fPedido.EmBranco || fDono.Busca.size() > 1) linhas = Executar(fDono.Busca, false);
    // Logged before the queue is looked at, so a list shown without a queued answer is still
    // recorded when the exception leaves.
    fDono.Exibicoes.push_back({fPedido, linhas});
    if (fDono.fRespostas.empty()) throw Exception("escolhedor: resposta não programada");
    const auto resposta = fDono.fRespostas.front();
    fDono.fRespostas.pop_front();
    switch (resposta.tipo) {
      case TEscolhedorRoteirizado::TResposta::Cancelar:
        return std::nullopt;
      case TEscolhedorRoteirizado::TResposta::Primeira:
        // Confirming an empty list gives a row without columns, which differs from the nullopt of
        // a cancel.
        return linhas.empty() ? TLinhaEscolha() : linhas.front();
      case TEscolhedorRoteirizado::TResposta::Chave:
        for (const auto& l : linhas)
          if (l.Colunas().front().second.AsInt64() == resposta.chave) return l;
        throw Exception("escolhedor: chave fora da lista");
    }
    return std::nullopt;
  }

 private:
  std::vector<TLinhaEscolha> Executar(const std::string& busca, bool primeira) {
    int marcadores = 0;
    std::string sql = TrocarMarcadoresBusca(fPedido.SQL, "buscaOperador", marcadores);
    if (primeira) sql += "\nLIMIT 10";
    db::TQuery q(*fPedido.Conector, sql);
    // The parameter exists just when the SQL had a search marker to replace.
    if (marcadores > 0) q.ParamByName("buscaOperador") = Concat("%", PadraoBuscaLike(busca), "%");
    for (const auto& [nome, valor] : fPedido.Parametros) q.ParamByName(nome) = valor;
    q.Open();
    std::vector<TLinhaEscolha> linhas;
    for (; !q.Eof(); q.Next()) {
      TLinhaEscolha l;
      for (int i = 0; i < q.FieldCount(); ++i) l.Add(q.FieldInfo(i).name, q.Field(i));
      linhas.push_back(std::move(l));
    }
    return linhas;
  }

  TEscolhedorRoteirizado& fDono;
  TPedidoEscolha fPedido;
};

std::unique_ptr<IEscolha> TEscolhedorRoteirizado::Criar(const TPedidoEscolha& pedido) {
  Pedidos.push_back(pedido);
  return std::make_unique<TEscolhaRoteirizada>(*this, pedido);
}

std::vector<int64_t> TEscolhedorRoteirizado::Chaves(const std::vector<TLinhaEscolha>& linhas) {
  std::vector<int64_t> chaves;
  // Takes the key from the first column, so each row needs at least one column and a numeric first
  // one.
  for (const auto& l : linhas) chaves.push_back(l.Colunas().front().second.AsInt64());
  return chaves;
}
