/*
 * Prints a card for one customer, optionally with the purchases of a period. The lookup stores the
 * customer twice, as the name shown in edtPessoas and as fIdPessoa, and printing tests the first
 * and queries with the second. Two datasets are used: the inherited zqMestre for the customer and
 * fMov for the purchases, so both can be open while the layout is built. The check box controls
 * both the visibility of the dates and whether the purchase lines reach the report.
 */
#include "reports/forms/rpt_ficha_cliente.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/date_edit_ex.h"
#include "database/data_module.h"
#include "database/forms/lst_auxiliar.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/ui/qt_text.h"
#include "reports/ficha_cliente.h"

using ui::Q;

TrptFichaCliente::TrptFichaCliente(QWidget* parent)
    : TrptFiltrado("Ficha do Cliente", relatorios::kSQLFichaCliente, parent),
      fMov(std::make_unique<db::TQueryDataSet>(DM1->FDConnection, "zqMov")) {
  edtPessoas = NovaEscolha(0, "edtPessoas", "Selecione o Cliente:", "", BitBtn1);
  edtPessoas->setMinimumWidth(360);
  BitBtn1->setObjectName("BitBtn1");
  cbDetalhamento = new QCheckBox("Detalhamento", PanelForm);
  cbDetalhamento->setObjectName("cbDetalhamento");
  lgFiltros->addWidget(cbDetalhamento, 1, 1);
  dtpInicio = new TDateEditEx(PanelForm);
  dtpInicio->setObjectName("dtpInicio");
  dtpFim = new TDateEditEx(PanelForm);
  dtpFim->setObjectName("dtpFim");
  dtpInicio->SetDate(InicioDoMes());
  dtpFim->SetDate(FimDoMes());
  lblDe = Rotulo("De ", dtpInicio);
  lblA = Rotulo("a", dtpFim);
  auto* periodo = new QHBoxLayout;
  periodo->addWidget(lblDe);
  periodo->addWidget(dtpInicio);
  periodo->addWidget(lblA);
  periodo->addWidget(dtpFim);
  periodo->addStretch();
  lgFiltros->addLayout(periodo, 2, 1);
  // The fixed window keeps the period's room while it is hidden.
  for (QWidget* w : std::initializer_list<QWidget*>{lblDe, lblA, dtpInicio, dtpFim}) {
    QSizePolicy politica = w->sizePolicy();
    // sizePolicy returns a copy, so the changed policy has to be set back on the widget.
    politica.setRetainSizeWhenHidden(true);
    w->setSizePolicy(politica);
  }
  form_support::Ligar(BitBtn1, &QToolButton::clicked, this, [this] { BitBtn1Click(); });
  connect(cbDetalhamento, &QCheckBox::toggled, this, [this] { cbDetalhamentoClick(); });
  // The box starts unchecked and toggled has not fired yet, so this call hides the period for the
  // first display.
  cbDetalhamentoClick();
  FixarTamanho();
}

TrptFichaCliente::~TrptFichaCliente() = default;

void TrptFichaCliente::cbDetalhamentoClick() {
  const bool visivel = cbDetalhamento->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{lblDe, lblA, dtpInicio, dtpFim}) w->setVisible(visivel);
}

void TrptFichaCliente::BitBtn1Click() {
  TlstAuxiliar busca(this, true, DM1->FDConnection);
  busca.setWindowTitle("Lista auxiliar de Clientes");
  busca.zrqAuxiliar().SetSQLText(relatorios::kSQLBuscaClientes);
  if (busca.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& q = busca.zrqAuxiliar();
  // The text and the identifier are set together because BtnPrintClick takes a non-empty text as
  // proof that fIdPessoa is valid.
  edtPessoas->setText(Q(q.FieldByName("RazaoSocial").AsString()).toUpper());
  fIdPessoa = q.FieldByName("ID").AsInteger();
  // With the customer chosen, the focus goes straight to the print button.
  BtnPrint->setFocus();
}

void TrptFichaCliente::BtnPrintClick() {
  TBusyCursor ampulheta;
  if (edtPessoas->text().isEmpty()) {
    Mensagem("Selecione um Cliente", windowTitle().toStdString(), MB_ICONWARNING);
    return;
  }
  relatorios::ComandoFichaCliente(SQLBase(), fIdPessoa).Abrir(zqMestre());
  // The editors keep their dates while hidden, so these values exist whether or not the box is
  // checked.
  const TDateTime inicio = dtpInicio->Date(), fim = dtpFim->Date();
  relatorios::ComandoComprasCliente(fIdPessoa, inicio, fim).Abrir(*fMov);
  // Only the customer query decides whether there is something to print; a customer without
  // purchases still gets a card.
  if (SemDados(zqMestre())) return;
  const bool detalhamento = cbDetalhamento->isChecked();
  // Without the detail an empty list of lines is passed, whatever rows fMov holds.
  auto relatorio = relatorios::RelatorioFichaCliente(
      zqMestre(), detalhamento,
      detalhamento ? relatorios::LinhasCompras(relatorios::ComprasDe(*fMov)) : std::vector<std::string>{},
      relatorios::FiltroFichaCliente(inicio, fim), DadosEmpresa);
  Visualizar(*relatorio);
}
