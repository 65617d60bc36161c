/*
 * Prints a plain product list for a group and a price table, leaving the print sequence to the
 * base class. This class supplies the command and the report through two overrides, and passes the
 * filter line between them in fFiltro.
 */
#include "reports/forms/rpt_relacao_simples_produto.h"

#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "reports/relacao_simples_produto.h"

// The base receives an empty statement because ComandoRelatorio supplies the whole command.
TrptRelacaoSimplesProduto::TrptRelacaoSimplesProduto(QWidget* parent)
    : TrptFiltrado("Relação Simples de Produtos", "", parent) {
  cbGrupoProdutos = NovaLista(
      0, "cbGrupoProdutos", "Grupo de Produtos",
      ListaCodigoDescricao(DM1->FDConnection, "SELECT * FROM grupo_produtos", "idgrupoProduto", "descricao", "Todos"));
  cbGrupoProdutos->setCurrentIndex(0);
  cbTabelaPrecos = NovaLista(
      1, "cbTabelaPrecos", "Tabela de preços",
      ListaCodigoDescricao(DM1->FDConnection, "SELECT idTabelaPreco, nome FROM tabela_precos ORDER BY idTabelaPreco",
                           "idTabelaPreco", "nome", "Padrão"));
  cbTabelaPrecos->setCurrentIndex(0);
  FixarTamanho();
}

void TrptRelacaoSimplesProduto::BtnPrintClick() {
  // Has to be set before the base action, since MontarRelatorio puts fFiltro into the report.
  fFiltro = "Grupo de Produto: " + cbGrupoProdutos->currentText().toStdString();
  TrptFiltrado::BtnPrintClick();
}

relatorios::TComandoRelatorio TrptRelacaoSimplesProduto::ComandoRelatorio() {
  auto codigo = [](const TComboBoxEx2* cb) {
    return cb->currentIndex() <= 0 ? std::string() : ExtrairCodigo(cb->currentText().toStdString());
  };
  return relatorios::ComandoRelacaoSimples(codigo(cbGrupoProdutos), codigo(cbTabelaPrecos));
}

std::unique_ptr<report::TReport> TrptRelacaoSimplesProduto::MontarRelatorio() {
  return relatorios::RelatorioRelacaoSimples(zqMestre(), DadosEmpresa, "Relação Simples de Produtos", fFiltro);
}
