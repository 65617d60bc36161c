#pragma once
// TrptMovimentacaoAnalitico "Movimentação Analítica": the effective fiscal and sale movements of a date-time range
// with their totals, optionally their items ("Analítico / Produtos"), their instalments ("Forma Pgto.") and a
// per-product summary of quantities ("Resumo"), closed by the entry and exit totals.
#include <memory>
#include <string>

#include "reports/forms/rpt_filtrado.h"
#include "reports/movimentacao_analitico.h"

class QCheckBox;
class QLineEdit;
class QToolButton;

class TrptMovimentacaoAnalitico : public TrptFiltrado {
  Q_OBJECT

 public:
  explicit TrptMovimentacaoAnalitico(QWidget* parent = nullptr);
  ~TrptMovimentacaoAnalitico() override;

  TDateEditEx* dpInicio;
  TDateEditEx* dpFim;
  TComboBoxEx2* cbOperacao;
  TComboBoxEx2* cbEspecie;
  TComboBoxEx2* cbNatOp;
  QLineEdit* edtPessoa;
  QToolButton* btnPessoa;
  QLineEdit* edtGrupoProdutos;
  QToolButton* btnGrupoProdutos;
  QCheckBox* cbDetalhamento;
  QLineEdit* edtProdutos;
  QToolButton* btnProdutos;
  QCheckBox* cbFormaPgto;
  TComboBoxEx2* cbTipoPg;
  QCheckBox* cbResumo;
  db::TQueryDataSet& zrqResumo() { return *fResumo; }
  const std::string& SQLItens() const { return fSQLItens; }
  const std::string& SQLRetorno() const { return fSQLRetorno; }
  // The entry and exit totals of the last layout.
  const relatorios::TTotaisMovimentacao& Totais() const { return fTotais; }

  // The lookups; a confirmed row shows "[id] name". A new group puts the product back to "[0] TODOS".
  void edtGrupoProdutosPropertiesButtonClick();
  void edtPessoaPropertiesButtonClick();
  void edtProdutosPropertiesButtonClick();
  // The product back to "[0] TODOS", usable while the box is checked.
  void cbDetalhamentoClick();
  // The first payment type chosen again, usable while the box is checked.
  void cbFormaPgtoClick();
  void BtnPrintClick() override;

 private:
  // The movements of the last layout, read a block at a time while it runs.
  std::unique_ptr<relatorios::TMovimentosEmBlocos> fBlocos;
  std::unique_ptr<db::TQueryDataSet> fResumo;
  std::string fSQLItens;
  std::string fSQLContas;
  std::string fSQLRetorno;
  relatorios::TTotaisMovimentacao fTotais;
};
