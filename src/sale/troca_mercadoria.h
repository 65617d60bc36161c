#pragma once
// TTrocaMercadoria: the exchange of goods of a recent sale. The operator picks the sale, marks the items and
// quantities brought back and picks the new goods; the exchange then puts the new goods into the counter sale
// in progress, marks the returned quantities on the sold items, turns their value into a customer credit with
// its cash-book entry (or refunds the difference in cash) and takes the goods back into stock through an entry
// movement. Lists and messages go through the chooser and the dialog provider; the form only shows its state.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "sale/escolha.h"

class TItemVendaDto;
class TVendaDto;
class TVenda;
namespace db {
class TQueryDataSet;
}

// One new item the customer takes instead.
struct TItemNovoTroca {
  int64_t ID = 0;  // the product
  std::string Descricao;
  Currency Qtde;
  std::string UN;
  Currency ValUn;
  Currency SubTotal;
  int64_t IdGrade = 0;
  std::string Grade;
  int32_t TipoProd = 0;
};

// One returnable line of the chosen sale (one per variant row of an item with variants); Qtde is the quantity
// returned.
struct TItemTroca : TItemNovoTroca {
  bool Checked = false;
  int64_t IdMovimentacaoItem = 0;
  int32_t IdItem = 0;
  Currency QtdeTotal;  // what this row can still return: the item's rest, at most the variant row's quantity
  Currency QtdeItem;   // what the sold item can still return across all its rows
  int32_t IdEstoque = 0;
};

// What adding a new item came to.
enum class TAdicaoTroca { Adicionado, NaoAdicionado, SemCliente };
// What the cash refund came to.
enum class TDevolucaoTroca { Nada, AcimaDoLimite, Concluida };

class TTrocaMercadoria {
 public:
  static constexpr int32_t kTipoProdGrade = 7;
  // Font colours of the balance and of the refund button.
  static constexpr int32_t kCorLojaDeve = 2962130, kCorClientePaga = 32768;
  static constexpr int32_t kCorDevolucaoAtiva = 13388544, kCorDevolucaoInativa = 10066329;

  // Works on the connection (the program's, which the sale facade and the data module's movement queries share)
  // and puts the new goods into venda; both outlive the exchange. The settings are read here.
  TTrocaMercadoria(db::TConnection& conector, TVenda& venda, db::TQueryDataSet& movimentacao, db::TQueryDataSet& itens,
                   TDonoJanela* dono = nullptr);

  static constexpr const char* kCaption = "Troca de Mercadoria";

  // The chosen sale.
  int64_t IdVenda() const { return fIdVenda; }
  // "[" + id + "] " + name; empty while no sale is chosen.
  const std::string& Cliente() const { return fCliente; }
  TDateTime Data() const { return fData; }
  int32_t IdCliente() const { return fIdCliente; }
  Currency VVenda() const { return fVVenda; }
  Currency VCredito() const { return fVCredito; }
  Currency VNovos() const { return fVNovos; }
  Currency VTotal() const { return fVTotal; }
  // The colour of the balance: 0 stands for the window-text colour.
  int32_t CorAPagar() const;
  int32_t CorDevolucao() const { return fVTotal > Currency() ? kCorDevolucaoAtiva : kCorDevolucaoInativa; }
  const std::vector<TItemTroca>& ItensDevolvidos() const { return fDevolvidos; }
  const std::vector<TItemNovoTroca>& ItensNovos() const { return fNovos; }
  // Troca/LimiteDespesa: the largest cash refund; 0 sets no limit.
  Currency LimiteDespesa() const { return fLimiteDespesa; }

  // "Pesquisar" (or Enter on an empty id): the list of the window's sales; true when one was chosen and loaded.
  bool PesquisarVenda();
  // Enter on a typed id: clears the chosen sale and loads the movement of that id within the window, whatever
  // its kind; true when it had returnable items.
  bool CarregarVenda(int64_t idMovimentacao);
  // The chosen sale, its items and the totals forgotten; the date back to today.
  void LimparVenda();

  // Edits of the returned-items list (rows out of range are ignored). The rows of one sold item share what it
  // can still return: a marked row takes at most what the other marked rows left, and a row with nothing left
  // stays unmarked with a message.
  void MarcarItem(size_t linha, bool marcado);
  // A quantity above the returnable one becomes 1 (or what is left of the item, when less).
  void SetQtdeDevolvida(size_t linha, Currency qtde);
  // A quantity above 999999 is refused with a message and becomes 1.
  void SetQtdeNovo(size_t linha, Currency qtde);

  // "Adicionar Item": the product list, the variant and its stock check, then a new row of quantity 1.
  TAdicaoTroca AdicionarItem();
  // "Remover": asks, then deletes that new row; true when removed.
  bool RemoverItem(size_t linha);

  // "Gerar Crédito": true when the exchange was written and the form is to close; the sale may then pay for
  // the new goods with that credit (TVendaDto::CreditoTroca). A failed credit-ledger or cash-book insert rolls
  // back, is shown, and takes the new goods back out of the sale. Other errors raise "TfrmTrocaMercadoria:" +
  // line break + text.
  bool GerarCredito();
  // "Devolução em Dinheiro": the returned quantities, the cash-book debit of the refund (the difference) and
  // the entry movement committed together; the rest of the returned goods' value pays for the new goods.
  // Errors raise as GerarCredito's.
  TDevolucaoTroca DevolucaoDinheiro();

  // The part of a cash refund's value kept for the new goods, given back in cash when the sale that was to use
  // it is cancelled: a cash-book debit of venda's CreditoTroca in the connection's transaction. Nothing when the
  // sale holds no such part (a store credit stays in the customer's ledger).
  static TReturnBoolean DevolverCreditoDinheiro(db::TConnection& conector, const TVendaDto& venda);
  static constexpr const char* kHistoricoDevolucaoCredito = "Devolução do crédito de troca da venda cancelada";

  // The variant picker of a product: true and the variant's id and name when one was chosen.
  bool SelecionarGrade(int64_t idProduto, int64_t& idGrade, std::string& grade);
  // The variant's stock covers quantidade, quantidade + the quantity of the variant already among the new items,
  // and that listed quantity + extra; otherwise the information message and false.
  bool ValidarEstoqueGrade(int64_t idGrade, Currency quantidade, Currency extra);
  Currency QtdeGradeListada(int64_t idGrade) const;

 private:
  void AtualizarTotais();
  // One list of the installed chooser, parented to the form: the chosen row, nothing when cancelled.
  std::optional<TLinhaEscolha> Escolher(const std::string& titulo, const char* sql,
                                        std::vector<std::pair<std::string, Variant>> parametros,
                                        bool realcarEstoque = false);
  bool CarregarItensVenda(int64_t idMovimentacao);
  // What the row may return now: its own limit, less what the other marked rows of its item take.
  Currency Disponivel(size_t linha) const;
  void PreencherVenda(int64_t id, int32_t idPessoa, const std::string& nome, TDateTime data, Currency valor);
  // The confirmation question of both endings (worded by whether new items were added); false on No.
  bool Confirmar();
  // Asks for a customer when the sale has none; false when there is still none.
  bool GarantirCliente();
  bool SelecionarCliente();
  // The new goods into the sale, as the sale holds them.
  std::vector<TItemVendaDto*> AdicionarItensVenda();
  void RetirarItensVenda(const std::vector<TItemVendaDto*>& adicionados);
  // The value of the returned goods the sale may pay with; the ledger's customer when it is a store credit.
  void EntregarCredito(Currency valor, int32_t idPessoa);
  void BaixarItensDevolvidos();
  // Inserts the credit and its cash-book entry and commits; the failing insert's message, after a rollback.
  bool GravarCredito(std::string& erro);
  // A cash-book row of the exchange: now, the sale's cash account, the operator, payment type "1".
  TReturnBoolean LancarCaixa(const std::string& tipo, Currency valor, const std::string& historico);
  // The cash-book debit of the refund, in the open transaction; raises the insert's message.
  void GravarDespesa();
  // The entry movement of the marked rows, with their variant rows, through the shared queries, committed. Any
  // error rolls back and raises "TfrmTrocaMercadoria.GeraEntrada:" + line break + text.
  void GeraEntrada();
  int32_t Operador() const;
  std::string Historico() const;
  TDateTime Hoje() const { return DateOf(::Date()); }
  // The last day of the window: the day a sale finished now is dated on (after 23:00 an NFC-e falls on tomorrow).
  TDateTime UltimoDia() const;

  db::TConnection& fConector;
  TVenda& fVenda;
  db::TQueryDataSet& fMovimentacao;
  db::TQueryDataSet& fItens;
  TDonoJanela* fDono;

  int32_t fQtdeDias = 0;
  bool fBloquearEstoqueNegativo = true;
  std::string fCodContasCaixaVenda;
  Currency fLimiteDespesa;

  int64_t fIdVenda = 0;
  std::string fCliente;
  TDateTime fData = 0;
  int32_t fIdCliente = 0;
  Currency fVVenda, fVCredito, fVNovos, fVTotal;
  std::vector<TItemTroca> fDevolvidos;
  std::vector<TItemNovoTroca> fNovos;
};
