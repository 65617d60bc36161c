#pragma once
// The analytic movement report: the effective fiscal and sale movements of a date-time range with their totals,
// optionally each movement's items and instalments, the entry and exit totals and a fixed-width per-product
// summary of the quantities.
#include <memory>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "platform/report/report.h"
#include "platform/rtl/currency.h"
#include "reports/relatorio_filtrado.h"

namespace relatorios {

// The movements (SQLBase of the window), their items, their instalments and the per-product summary.
extern const char* const kSQLMovimentacaoAnalitico;
extern const char* const kSQLItensAnalitico;
extern const char* const kSQLContasAnalitico;
extern const char* const kSQLResumoAnalitico;

// The chosen filters; an empty code or "0" is no condition.
struct TFiltrosMovimentacao {
  TDateTime Inicio = 0;
  TDateTime Fim = 0;
  std::string Operacao;  // "E", "S" or empty
  std::string Especie;   // the document kind
  std::string NatOp;     // idNatOp
  std::string Pessoa;    // idPessoa
  std::string Grupo;     // idGrupoProduto
  bool Analitico = false;
  std::string Produto;  // idProduto, only with Analitico
  bool FormaPgto = false;
  std::string TipoPg;  // codTipoPg, only with FormaPgto
  bool Resumo = false;
};

// Only these kinds are listed; the summary leaves transfers out.
const std::vector<std::string>& TiposNotaAnalitico(bool resumo);
// "Notas Fiscais de Entrada", "Notas Fiscais de Saída" or "Notas Fiscais de Entrada/Saída".
std::string LabelNota(const std::string& operacao);

// The movements: joined to their items for a product or a group, one line per movement, entries first.
TComandoRelatorio ComandoMovimentacaoAnalitico(const std::string& base, const TFiltrosMovimentacao& f);
// The items of the listed movements (by idMovimentacao, then idItem), of the chosen product only when one is.
TComandoRelatorio ComandoItensAnalitico(const std::string& base, const TFiltrosMovimentacao& f);
// Every instalment of the listed movements, whatever their payment type, by movement.
TComandoRelatorio ComandoContasAnalitico(const std::string& base, const TFiltrosMovimentacao& f);
// The products of the listed movements (transfers left out, no group condition) with the quantities that
// entered and left, by product.
TComandoRelatorio ComandoResumoAnalitico(const std::string& base, const TFiltrosMovimentacao& f);

// The listed movements read one block at a time in the report's order, each block found from the last key of the
// one before: only one block's movements, items (with f.Analitico) and instalments (with f.FormaPgto) are held, so
// a month of any size lays out in the memory of one block.
class TMovimentosEmBlocos {
 public:
  TMovimentosEmBlocos(db::TConnection& conn, TFiltrosMovimentacao f, std::string baseMestre = kSQLMovimentacaoAnalitico,
                      std::string baseItens = kSQLItensAnalitico, std::string baseContas = kSQLContasAnalitico,
                      int tamanho = 1000);
  const TFiltrosMovimentacao& Filtros() const { return fFiltros; }
  // The block's movements, the current one the record's.
  db::TQueryDataSet& Mestre() { return fMestre; }
  // The block's items and instalments by movement; nullptr when the filters leave them out.
  db::TQueryDataSet* Itens() { return fFiltros.Analitico ? &fItens : nullptr; }
  db::TQueryDataSet* Contas() { return fFiltros.FormaPgto ? &fContas : nullptr; }
  // Makes the movement numbered `registro` (from 1, asked in order) current, opening the next block past the end
  // of this one; 1 starts again from the first block. False past the last movement.
  bool Registro(int registro);
  // Counts the blocks opened: the items and instalments held change with it.
  uint64_t Bloco() const { return fBloco; }

 private:
  // The block after fUltimo in its place of the order, or the first of the next place; false after the last.
  bool AbrirBloco();
  TFiltrosMovimentacao fFiltros;
  std::string fBaseMestre, fBaseItens, fBaseContas;
  int fTamanho;
  db::TQueryDataSet fMestre, fItens, fContas;
  int fFase = -1;  // -1 no direction, 0 entries, 1 exits: the order's first key
  Variant fUltimo;
  bool fFimDaFase = false;
  int fInicio = 1;  // the record number of the block's first movement
  uint64_t fBloco = 0;
};

// "Período de: " + start + " a " + end + " Operação: " + the operation item + " Espécie: " + the kind item's
// description + " Nat. Op.: " + the nature item's description; dates and times in the Brazilian form.
std::string FiltroMovimentacao(TDateTime inicio, TDateTime fim, const std::string& itemOperacao,
                               const std::string& itemEspecie, const std::string& itemNatOp);

// The six amounts of one direction, in the order the movement and the item give them.
struct TTotaisDirecao {
  Currency TotalBruto, BcIcms, ValIcms, OutrDesp, Desconto, ValorTotal;
};
// The entry and exit totals; a direction other than "E" counts as an exit.
struct TTotaisMovimentacao {
  TTotaisDirecao Entrada, Saida;
  void Somar(const std::string& modoMov, const TTotaisDirecao& valores);
  // "1.234,56": thousands separators and two decimals.
  static std::string Texto(Currency valor);
};

// One product of the summary.
struct TLinhaResumo {
  std::string IdProduto;
  std::string Nome;
  double Entrada = 0;
  double Saida = 0;
};
// The summary text: the column titles, 100 "=", per product the code, "-" and the name padded to 52 (never
// cut) and the entry, exit and balance each padded on the left to 14 after two blanks, then 100 "-".
std::vector<std::string> TextoResumo(const std::vector<TLinhaResumo>& linhas);
// The summary rows of the opened summary query (idProduto, nome, Entrada, Saida).
std::vector<TLinhaResumo> LinhasResumo(db::TQueryDataSet& resumo);

// What the layout prints beyond the movements.
struct TOpcoesAnalitico {
  // Over the whole month opened: the items and the instalments under each movement.
  db::TQueryDataSet* Itens = nullptr;
  db::TQueryDataSet* Contas = nullptr;
  // The totals come from the chosen product's item lines instead of the movement lines.
  bool ProdutoUnico = false;
  bool Resumo = false;
  std::vector<std::string> mResumo;
  std::string LabelNota;
  std::string Filtro;
};

// A4 landscape over the opened movements; the totals accumulate while it is laid out (from zero at each
// preparation) into totais.
std::unique_ptr<report::TReport> RelatorioMovimentacaoAnalitico(db::TQueryDataSet& mestre,
                                                                const TOpcoesAnalitico& opcoes, const TEmpresa& empresa,
                                                                TTotaisMovimentacao& totais);
// The same over the blocks, which give the items and instalments (opcoes.Itens and Contas are not read); the
// blocks outlive the report.
std::unique_ptr<report::TReport> RelatorioMovimentacaoAnalitico(TMovimentosEmBlocos& blocos,
                                                                const TOpcoesAnalitico& opcoes, const TEmpresa& empresa,
                                                                TTotaisMovimentacao& totais);

}  // namespace relatorios
