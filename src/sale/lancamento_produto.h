#pragma once
// The item-entry language of the counter-sale window: what the operator types in the code field (a key or
// barcode, "qty*code", "amount/code", "qty*code/total", a scale label), the product looked up for the sale, the
// quantity from the entry, the quantity field or the scale, the stock blocks, kits, compositions and grades, the
// manual entry and the product search, ending in items handed to the sale facade. Plain C++: the window
// implements IJanelaLancamento for its fields and dialogs; lists (the product search, the grade picker) go
// through the installed chooser (sale/escolha.h), parented to the window's handle.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "entities/produto_dto.h"
#include "entities/venda_dto.h"
#include "persistence/result_records.h"
#include "platform/rtl/currency.h"
#include "sale/escolha.h"
#include "sale/tipos_venda.h"

class TBalancaDAZo;
class TEstoque;
class TVenda;
class TVendaBlo;

namespace db {
class TConnection;
}

// What the manual-entry dialog is opened with.
struct TPedidoEntradaManual {
  db::TConnection* Conector = nullptr;
  // The sale's business object (GetVendaBlo of the facade).
  TVendaBlo* Venda = nullptr;
  // The price table as text: the customer's, else the window's default.
  std::string TabelaPreco;
  TTipoEmissaoDocumento TipoEmissao = dNaoFiscal;
  bool AlterarValor = true;
};

// What the manual-entry dialog gave after Ok.
struct TEntradaManual {
  // A copy of the dialog's product with the entered Quantidade and its tiers; owned by the caller.
  std::unique_ptr<TProdutoDto> Produto;
  Currency ValorAcrescimo;
  Currency ValorDesconto;
};

// The product panel's texts by the display rule.
struct TValoresExibidos {
  // The unit price, three decimals for fuel (Tipo "C"), two otherwise.
  std::string ValorUn;
  // Price x quantity to two decimals, truncated for fuel, rounded otherwise.
  std::string TotalItem;
};

// What the entry needs of the counter-sale window.
class IJanelaLancamento {
 public:
  virtual ~IJanelaLancamento() = default;
  // The sale the window drives.
  virtual TVenda& Venda() = 0;
  // The document the next finish issues (dNaoFiscal, NFCe or CFe).
  virtual TTipoEmissaoDocumento TipoEmissao() const = 0;
  // The window's caption: the caption of the entry's messages.
  virtual std::string Caption() const = 0;
  // The handle the chooser parents the product list and the grade picker to.
  virtual TDonoJanela* Dono() = 0;
  // The code field edtLancamento.
  virtual std::string TextoCodigo() const = 0;
  virtual void SetTextoCodigo(const std::string& texto) = 0;
  // The quantity field edtQtde, with the decimal comma; a change notice its setter raises back into the entry
  // is harmless.
  virtual std::string TextoQuantidade() const = 0;
  virtual void SetTextoQuantidade(const std::string& texto) = 0;
  // The product panel: lbProduto, lbValorUn, lbTotalItem.
  virtual void SetNomeProduto(const std::string& texto) = 0;
  virtual void SetValorUn(const std::string& texto) = 0;
  virtual void SetTotalItem(const std::string& texto) = 0;
  // The unit of the shown product ("" when none), which the quantity field's filter follows.
  virtual void SetUnidade(const std::string& un) = 0;
  virtual void FocarCodigo() = 0;
  virtual void FocarQuantidade() = 0;
  // The window's start of a sale (first item): notice, customer fields, TEF pending file, VendaEmAndamento.
  virtual void IniciarVenda() = 0;
  // The total panels.
  virtual void AtualizarTotais() = 0;
  // The key of the price table marked as default in the price-table menu; padrao when it is no number.
  virtual int32_t TabelaPrecoPadrao(int32_t padrao) = 0;
  // Appends the item list's row of an item the facade took at that position.
  virtual void AdicionarLinha(const TItemVendaDto& item, int32_t indice) = 0;
  // The manual-entry dialog shown modally; nothing unless the operator pressed Ok.
  virtual std::optional<TEntradaManual> EntradaManual(const TPedidoEntradaManual& pedido) = 0;
  // The window's scale service; none for a window without one.
  virtual TBalancaDAZo* Balanca() = 0;
};

class TLancamentoProduto {
 public:
  // Both must outlive the entry; the connection is the program's, on which the sale runs.
  TLancamentoProduto(IJanelaLancamento& janela, db::TConnection& conector);
  ~TLancamentoProduto();
  TLancamentoProduto(const TLancamentoProduto&) = delete;
  TLancamentoProduto& operator=(const TLancamentoProduto&) = delete;

  // Enter on a code-field text that is no command letter (trimmed, upper case). A bad prefix, amount or total
  // raises EConvertError before anything changes; a unit value or quantity the item refuses raises EParamError.
  void LancaProduto(const std::string& texto);
  // Enter on an empty code field: the manual-entry dialog; true when items were added.
  bool LancaProdutoManual();
  // Enter in the quantity field: adds the shown product with the field's quantity.
  void QuantidadeEnter();
  // Every change of the quantity field: the shown product's Quantidade and item total ("0,00" for a text that
  // cannot be read). Nothing while no product is shown.
  void QuantidadeAlterada();
  // The product search (F3, letter "P"): the picked product's key, after the typed quantity prefix, in the code
  // field, which keeps its text when nothing is picked.
  void PesquisarProduto();

  // The shown product waiting for its quantity; none.
  TProdutoDto* Produto() const { return fProduto.get(); }
  // Forgets the shown product and empties the product panel.
  void LimparProduto();

  // The look-up prepared for this sale: stock operation, price table, rounding for CF-e.
  TEstoque& ConfigurarEstoque();
  // The grade picker "Lista auxiliar Grades": Value the grade key and Mensage its name; failed with "Selecione
  // uma grade válida para esse produto." when nothing was picked.
  TReturnInt64 SelecionarGrade(int64_t idProduto);
  // The grade's stock covers quantidade + qtdeNaVenda (and, while a product is shown, its Quantidade and its
  // Quantidade + qtdeNaVenda); otherwise the information "Só existem … unidades disponíveis dessa grade.".
  bool VerificarEstoqueGrade(int32_t idGrade, Currency quantidade, Currency qtdeNaVenda);
  // The quantity of that grade among the sale's items, cancelled ones included.
  Currency QtdeGradeNaVenda(int64_t idGrade) const;

  // The window's AdicionarItem: EParamError for a unit value or quantity not above 0; the facade's refusal shown
  // as information (false, no row); otherwise the item list's row. True when the facade took the item.
  bool AdicionarItem(std::unique_ptr<TItemVendaDto> item);

  // The display rule of the product panel for the product's Quantidade.
  static TValoresExibidos ValoresExibidos(const TProdutoDto& produto);

 private:
  // The adding steps: stock blocks, kit expansion, the sale's start, the items with their grades and the
  // totals. A total from the entry prices the items; the look-up in use expands a kit (none: a new one).
  bool Adicionar(TProdutoDto& produto, TEstoque* estoque, const std::optional<Currency>& total, bool campoQuantidade);
  // The components of a kit, else a copy of the product; empty when the kit was refused or cancelled.
  std::unique_ptr<TListaProdutosDto> ListaDoProduto(const TProdutoDto& produto, TEstoque* estoque);
  void IniciarSeVazia();
  bool VerificarGrade(const TProdutoDto* mostrado, int64_t idGrade, Currency quantidade, Currency qtdeNaVenda);
  void MostrarProduto(const TProdutoDto& produto);
  bool BloquearEstoque() const;

  IJanelaLancamento& fJanela;
  db::TConnection& fConector;
  std::unique_ptr<TProdutoDto> fProduto;
};

// The grade picker's query "Lista auxiliar Grades": the product's grades (:idProduto) with their stock, by name.
extern const char* const kGradesSql;
