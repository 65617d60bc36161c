/*
 * Totals a period's items by ICMS code, with optional notes and products below each code. The
 * check boxes keep one rule, that item detail implies note detail, and the print action relies on
 * it when it prepares the detail queries. The master is opened here, whereas the detail datasets
 * get their SQL and are passed on unopened for the report to use.
 */
#include "reports/forms/rpt_total_por_cst.h"

#include <QCheckBox>
#include <QGridLayout>

#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/date_edit_ex.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "entities/cst.h"
#include "platform/rtl/busy_cursor.h"
#include "reports/total_por_cst.h"

// The detail statements are kept as unchanged base texts; each print builds its SQL from them, so
// clauses do not pile up between prints.
TrptTotalPorCST::TrptTotalPorCST(QWidget* parent)
    : TrptFiltrado("Relatório de total por CST", relatorios::kSQLTotalPorCST, parent),
      fNotas(std::make_unique<db::TQueryDataSet>(DM1->FDConnection, "zqNotas")),
      fItens(std::make_unique<db::TQueryDataSet>(DM1->FDConnection, "zqItens")),
      fSQLBaseNotas(relatorios::kSQLNotasCST),
      fSQLBaseItens(relatorios::kSQLItensCST) {
  cbOperacao = NovaLista(0, "cbOperacao", "Operação", {"Todos", "[E] Entrada", "[S] Saída"});
  cbOperacao->setCurrentIndex(0);
  std::vector<std::string> csts = TCst::Icms();
  csts.push_back("Todos");
  cbCST = NovaLista(1, "cbCST", "CST", csts);
  cbCST->setCurrentIndex(0);
  NovoPeriodo(2, dtpInicio, dtpFim);
  cbDetalheNotas = new QCheckBox("Detalhe Notas", PanelForm);
  cbDetalheNotas->setObjectName("cbDetalheNotas");
  cbDetalheItens = new QCheckBox("Detalhe Itens", PanelForm);
  cbDetalheItens->setObjectName("cbDetalheItens");
  lgFiltros->addWidget(cbDetalheNotas, 3, 1);
  lgFiltros->addWidget(cbDetalheItens, 4, 1);
  // The two handlers call each other through these signals but cannot loop: Qt emits toggled on a
  // real change of state, and each handler acts on one direction.
  connect(cbDetalheItens, &QCheckBox::toggled, this, [this] { cbDetalheItensClick(); });
  connect(cbDetalheNotas, &QCheckBox::toggled, this, [this] { cbDetalheNotasClick(); });
  FixarTamanho();
}

TrptTotalPorCST::~TrptTotalPorCST() = default;

void TrptTotalPorCST::FormShow() {
  dtpInicio->SetDate(InicioDoMes());
  dtpFim->SetDate(FimDoMes());
}

void TrptTotalPorCST::cbDetalheItensClick() {
  if (cbDetalheItens->isChecked()) cbDetalheNotas->setChecked(true);
}

void TrptTotalPorCST::cbDetalheNotasClick() {
  if (!cbDetalheNotas->isChecked()) cbDetalheItens->setChecked(false);
}

void TrptTotalPorCST::BtnPrintClick() {
  TBusyCursor ampulheta;
  const std::string operacao = cbOperacao->currentText().toStdString();
  const std::string cst = cbCST->currentText().toStdString();
  // An empty code means both directions; "[E] Entrada" gives its code.
  const std::string modo = relatorios::ItemTodos(operacao) ? std::string() : ExtrairCodigo(operacao);
  const TDateTime inicio = dtpInicio->Date(), fim = dtpFim->Date();
  relatorios::ComandoTotalPorCST(SQLBase(), inicio, fim, modo,
                                 relatorios::ItemTodos(cst) ? std::string() : ExtrairCodigo(cst), DadosEmpresa.CRT)
      .Abrir(zqMestre());
  relatorios::TDetalheCST detalhe;
  if (cbDetalheNotas->isChecked()) {
    // The same period and direction as in the master, so the notes come from the movements that
    // were totalled.
    relatorios::TComandoRelatorio notas(fSQLBaseNotas);
    relatorios::CondicoesCST(notas, inicio, fim, modo);
    notas.Linha("GROUP BY m.idMovimentacao");
    notas.Linha("ORDER BY m.dtMovimentacao");
    fNotas->Close();
    fNotas->SetSQLText(notas.SQL());
    // Parameters can be bound after SetSQLText, once the new statement defines their names.
    for (const auto& [nome, valor] : notas.Parametros()) fNotas->ParamByName(nome) = valor;
    // Being set is what marks this detail as wanted; unchecked boxes leave the member at its
    // default. The dataset belongs to the window and outlives the report.
    detalhe.Notas = fNotas.get();
  }
  if (cbDetalheItens->isChecked()) {
    fItens->Close();
    // Grouped by product, so a product repeated in a document gives one row.
    fItens->SetSQLText(fSQLBaseItens + "\nGROUP BY i.idProduto\nORDER BY i.idProduto");
    detalhe.Itens = fItens.get();
  }
  if (SemDados(zqMestre())) return;
  auto relatorio = relatorios::RelatorioTotalPorCST(zqMestre(), detalhe, DadosEmpresa,
                                                    relatorios::FiltroTotalPorCST(operacao, inicio, fim, cst));
  Visualizar(*relatorio);
}
