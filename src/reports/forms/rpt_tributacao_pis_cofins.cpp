/*
 * Sums the products moved in one direction under one PIS code in a period. The direction decides
 * which codes can be chosen, so changing it refills the code list and clears the choice. The print
 * action therefore refuses to run until a code has been picked.
 */
#include "reports/forms/rpt_tributacao_pis_cofins.h"

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/date_edit_ex.h"
#include "base/text_routines.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/ui/qt_text.h"
#include "reports/pis_cofins.h"

using ui::Q;

TrptTributacaoPisCofins::TrptTributacaoPisCofins(QWidget* parent)
    : TrptFiltrado("Relatório de tributação PIS/COFINS", relatorios::kSQLPisCofins, parent) {
  cbMovimentacao = NovaLista(0, "cbMovimentacao", "Movimentacao", {"[E] Entrada", "[S] Saída"});
  // Starts on "[S] Saída". This happens before the signal is connected, so the constructor fills
  // the codes itself with an explicit Filtrar call.
  cbMovimentacao->setCurrentIndex(1);
  cbCST = NovaLista(1, "cbCST", "CST PIS\\COFINS", {});
  NovoPeriodo(2, dtpInicio, dtpFim);
  connect(cbMovimentacao, &QComboBox::currentIndexChanged, this, [this] { Filtrar(); });
  Filtrar();
  FixarTamanho();
}

void TrptTributacaoPisCofins::FormShow() {
  dtpInicio->SetDate(InicioDoMes());
  dtpFim->SetDate(FimDoMes());
}

// Index 1 is "[S] Saída"; any other index takes the entry codes. Leaving -1 selected keeps a code
// of the previous direction from being reused and makes the user choose again.
void TrptTributacaoPisCofins::Filtrar() {
  cbCST->Clear();
  const auto& lista =
      cbMovimentacao->currentIndex() == 1 ? relatorios::CstPisCofinsSaida() : relatorios::CstPisCofinsEntrada();
  for (const std::string& item : lista) cbCST->addItem(Q(item));
  cbCST->setCurrentIndex(-1);
}

void TrptTributacaoPisCofins::BtnPrintClick() {
  TBusyCursor ampulheta;
  // There is no "all" entry here, so a missing choice stops the print before the query.
  if (cbCST->currentIndex() < 0) {
    Mensagem("Selecione um CST.", windowTitle().toStdString(), MB_ICONINFORMATION);
    return;
  }
  const std::string operacao = cbMovimentacao->currentText().toStdString();
  const std::string cst = cbCST->currentText().toStdString();
  // The query gets the bare codes, while the title and filter line below use the full item texts.
  relatorios::ComandoPisCofins(SQLBase(), ExtrairCodigo(operacao), dtpInicio->Date(), dtpFim->Date(),
                               ExtrairCodigo(cst))
      .Abrir(zqMestre());
  if (SemDados(zqMestre())) return;
  auto relatorio = relatorios::RelatorioPisCofins(zqMestre(), DadosEmpresa, relatorios::TituloPisCofins(operacao),
                                                  relatorios::FiltroPisCofins(dtpInicio->Date(), dtpFim->Date(), cst));
  Visualizar(*relatorio);
}
