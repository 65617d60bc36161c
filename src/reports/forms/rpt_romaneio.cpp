/*
 * Previews the packing list of a single movement and then closes its window. IdNota decides what
 * is printed, while the edit merely describes it; both are set by the lookup, or IdNota and the
 * mode come from a caller. The print action opens the header and item queries with the same id and
 * hands both to the report.
 */
#include "reports/forms/rpt_romaneio.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "database/data_module.h"
#include "database/forms/lst_auxiliar.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/ui/qt_text.h"
#include "reports/relatorio_filtrado.h"
#include "reports/romaneio.h"

using ui::Q;

TrptRomaneio::TrptRomaneio(QWidget* parent)
    : TrptFiltrado("Romaneio", relatorios::kSQLRomaneio, parent),
      fDetalhe(std::make_unique<db::TQueryDataSet>(DM1->FDConnection, "zqDetalhe")) {
  fDetalhe->SetSQLText(relatorios::kSQLItensRomaneio);
  edtNotaFiscal = new QLineEdit(PanelForm);
  edtNotaFiscal->setObjectName("edtNotaFiscal");
  // Read-only because printing uses IdNota: typed text would not change the movement.
  edtNotaFiscal->setReadOnly(true);
  edtNotaFiscal->setMinimumWidth(360);
  Button1 = new QToolButton(PanelForm);
  Button1->setObjectName("Button1");
  Button1->setText("...");
  lgFiltros->addWidget(Rotulo("Nota Fiscal", edtNotaFiscal), 0, 0);
  lgFiltros->addWidget(edtNotaFiscal, 0, 1);
  lgFiltros->addWidget(Button1, 0, 2);
  form_support::Ligar(Button1, &QToolButton::clicked, this, [this] { Button1Click(); });
  FixarTamanho();
}

TrptRomaneio::~TrptRomaneio() = default;

// Translates a caller's letter into the direction text; the lookup skips this step because its
// rows already carry the text.
void TrptRomaneio::SetModo(const std::string& modo) { fModo = relatorios::ModoRomaneio(modo); }

void TrptRomaneio::Button1Click() {
  TlstAuxiliar busca(this, true, DM1->FDConnection);
  busca.setWindowTitle("Lista auxiliar de Cidades");
  busca.zrqAuxiliar().SetSQLText(relatorios::kSQLBuscaRomaneio);
  if (busca.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& q = busca.zrqAuxiliar();
  // Id, description and direction are replaced together from the confirmed row, so they describe
  // the same movement.
  IdNota = q.FieldByName("ID").AsString();
  edtNotaFiscal->setText(
      Q(q.FieldByName("Fornecedor").AsString() + " NF: " + q.FieldByName("Numero NF").AsString()).toUpper());
  // The lookup's own text ("Entrada" or "Saída") is the direction.
  fModo = q.FieldByName("Modo").AsString();
  BtnPrint->setFocus();
}

// Without an id no query runs and the window stays open, as it does when the movement is not
// found.
void TrptRomaneio::BtnPrintClick() {
  TBusyCursor ampulheta;
  if (IdNota.empty()) {
    Mensagem("Selecione uma nota fiscal de Entrada", windowTitle().toStdString(), MB_ICONERROR);
    return;
  }
  relatorios::TComandoRelatorio comando(SQLBase());
  comando.Condicao("m.idMovimentacao = :idMovimentacao", "idMovimentacao", Variant(IdNota));
  comando.Abrir(zqMestre());
  // Closed first so that the reopening runs with the new id instead of keeping the rows of an
  // earlier print.
  fDetalhe->Close();
  fDetalhe->ParamByName("idMovimentacao") = Variant(IdNota);
  fDetalhe->Open();
  if (SemDados(zqMestre())) return;
  relatorios::TRelatorioRomaneio romaneio(zqMestre(), *fDetalhe, DadosEmpresa, fModo, Status);
  Visualizar(romaneio.Report());
  // Reached after Visualizar returns; the report object and the datasets it reads are still alive
  // during the preview.
  form_support::Fechar(*this);
}
