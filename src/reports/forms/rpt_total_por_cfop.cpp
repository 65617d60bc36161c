/*
 * Totals a period's movement items by CFOP and previews the result. The print action reads the
 * dates and the CFOP text from the window, opens the master query and stops if it is empty. The
 * detail dataset is prepared once in the constructor and handed to the report together with the
 * check box state.
 */
#include "reports/forms/rpt_total_por_cfop.h"

#include <QCheckBox>
#include <QGridLayout>

#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/date_edit_ex.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "platform/rtl/busy_cursor.h"
#include "reports/total_por_cfop.h"

TrptTotalPorCFOP::TrptTotalPorCFOP(QWidget* parent)
    : TrptFiltrado("Relatório de total por CFOP", relatorios::kSQLTotalPorCFOP, parent),
      fDetalhe(std::make_unique<db::TQueryDataSet>(DM1->FDConnection, "zqDetalhe")) {
  // The statement is set but not opened here; the report receives the dataset along with the
  // "Detalhamento" flag.
  fDetalhe->SetSQLText(relatorios::kSQLDetalheCFOP);
  cbCFOP = NovaLista(0, "cbCFOP", "CFOP",
                     ListaCodigoDescricao(DM1->FDConnection, "SELECT * FROM cfops ORDER BY codCfop", "codCfop",
                                          "descricao", "Todos"));
  cbCFOP->setCurrentIndex(0);
  NovoPeriodo(1, dtpInicio, dtpFim);
  cbDetalhamento = new QCheckBox("Detalhamento", PanelForm);
  cbDetalhamento->setObjectName("cbDetalhamento");
  lgFiltros->addWidget(cbDetalhamento, 2, 1);
  FixarTamanho();
}

TrptTotalPorCFOP::~TrptTotalPorCFOP() = default;

// Showing the window puts the period back to the current month, replacing dates chosen earlier.
void TrptTotalPorCFOP::FormShow() {
  dtpInicio->SetDate(InicioDoMes());
  dtpFim->SetDate(FimDoMes());
}

void TrptTotalPorCFOP::BtnPrintClick() {
  TBusyCursor ampulheta;
  // The whole item text goes to both the command and the filter line, so they work from the same
  // choice.
  const std::string cfop = cbCFOP->currentText().toStdString();
  relatorios::ComandoTotalPorCFOP(SQLBase(), dtpInicio->Date(), dtpFim->Date(), cfop).Abrir(zqMestre());
  if (SemDados(zqMestre())) return;
  auto relatorio = relatorios::RelatorioTotalPorCFOP(
      zqMestre(), *fDetalhe, cbDetalhamento->isChecked(), dtpInicio->Date(), dtpFim->Date(), DadosEmpresa,
      relatorios::FiltroTotalPorCFOP(dtpInicio->Date(), dtpFim->Date(), cfop));
  Visualizar(*relatorio);
}
