/*
 * Builds the filter panel for a stock report and, on print, turns the chosen filters into one
 * query and one preview. The constructor fills the lists from the database, and the group list is
 * filled again on each FormShow. The brand comes from a lookup dialog and is kept as text in
 * edtMarca, which BtnPrintClick later reads back for its code. Printing replaces the base action:
 * it opens zqMestre from the filters, stops on an empty result and hands the dataset to the
 * layout.
 */
#include "reports/forms/rpt_estoque.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "base/empresa.h"
#include "base/forms/choice_controls_ex.h"
#include "base/forms/combo_box_ex2.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "database/forms/lst_auxiliar.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/text.h"
#include "platform/ui/qt_text.h"
#include "reports/estoque.h"

using ui::Q;

TrptEstoque::TrptEstoque(QWidget* parent) : TrptFiltrado("Posição do Estoque", "", parent) {
  BtnCancel->setText("Sair");
  // Created empty because MontaBomboGrupo fills it; the combo must exist before that call.
  ComboGrupo = NovaLista(0, "ComboGrupo", "Grupo de Produtos", {});
  MontaBomboGrupo();
  cbEstoque = NovaLista(1, "cbEstoque", "Estoque",
                        ListaCodigoDescricao(DM1->FDConnection,
                                             "SELECT idEstoque, descricao FROM estoque WHERE status = 'A'",
                                             "idEstoque", "descricao", "Todos"));
  cbEstoque->setCurrentIndex(0);
  cbTabelaPrecos = NovaLista(2, "cbTabelaPrecos", "Tabela de preços",
                             ListaCodigoDescricao(DM1->FDConnection,
                                                  "SELECT idTabelaPreco, nome FROM tabela_precos ORDER BY idTabelaPreco",
                                                  "idTabelaPreco", "nome", "Padrão"));
  cbTabelaPrecos->setCurrentIndex(0);
  edtMarca = new QLineEdit("TODOS", PanelForm);
  edtMarca->setObjectName("edtMarca");
  edtMarca->setReadOnly(true);
  btnVendedor = new QToolButton(PanelForm);
  btnVendedor->setObjectName("btnVendedor");
  btnVendedor->setText("...");
  auto* marca = new QHBoxLayout;
  marca->addWidget(edtMarca);
  marca->addWidget(btnVendedor);
  lgFiltros->addWidget(Rotulo("Marca", edtMarca), 3, 0);
  lgFiltros->addLayout(marca, 3, 1);
  rgStatus = new TRadioGroupEx(PanelForm);
  rgStatus->setObjectName("rgStatus");
  rgStatus->setTitle(QString::fromUtf8("Situação"));
  rgStatus->AddItem("Ativo", Variant("A"));
  rgStatus->AddItem("Inativo", Variant("I"));
  rgStatus->AddItem("Todos", Variant(""));
  rgStatus->SetItemIndex(0);
  lgFiltros->addWidget(rgStatus, 4, 1);
  cbExibirValores = new QCheckBox("Exibir valores", PanelForm);
  cbExibirValores->setObjectName("cbExibirValores");
  cbExibirValores->setChecked(true);
  lgFiltros->addWidget(cbExibirValores, 5, 1);
  form_support::Ligar(btnVendedor, &QToolButton::clicked, this, [this] { btnVendedorClick(); });
  // The size is taken from the contents of the panel, so this has to follow the last widget added.
  FixarTamanho();
}

void TrptEstoque::FormShow() { MontaBomboGrupo(); }

// Clearing first keeps a second call from doubling the entries. LPAD makes group 7 read as code
// 007.
void TrptEstoque::MontaBomboGrupo() {
  ComboGrupo->Clear();
  ComboGrupo->addItem("Todos");
  for (const std::string& item :
       ListaCodigoDescricao(DM1->FDConnection,
                            "SELECT LPAD(idgrupoProduto, 3, '0') AS codigo, descricao FROM grupo_produtos "
                            "ORDER BY descricao",
                            "codigo", "descricao"))
    ComboGrupo->addItem(Q(item));
  ComboGrupo->setCurrentIndex(0);
}

void TrptEstoque::btnVendedorClick() {
  TlstAuxiliar busca(this, true, DM1->FDConnection);
  busca.setWindowTitle("Lista auxiliar de Marcas");
  busca.zrqAuxiliar().SetSQLText(
      "SELECT idMarca AS `Id. Marca`, descricao AS `Descrição` FROM marcas\n"
      "WHERE idMarca LIKE \"%%\" OR descricao LIKE \"%%\"\n"
      "ORDER BY descricao");
  // A cancelled lookup leaves the previous brand in place.
  if (busca.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& q = busca.zrqAuxiliar();
  // The fields are read by position, so the SELECT must keep the identifier first and the
  // description second. Brand 12 "Azul" becomes "[12] AZUL", the bracketed form from which
  // BtnPrintClick extracts the code.
  edtMarca->setText(Q(Concat("[", q.Field(0).AsString(), "] ", q.Field(1).AsString())).toUpper());
}

void TrptEstoque::BtnPrintClick() {
  TBusyCursor ampulheta;
  relatorios::TFiltrosEstoque f;
  // Gives an empty code for an item that starts with "- " or that ItemTodos recognises; any other
  // item goes through ExtrairCodigo.
  auto codigo = [](const QComboBox* cb) {
    const std::string item = cb->currentText().toStdString();
    return item.rfind("- ", 0) == 0 || relatorios::ItemTodos(item) ? std::string() : ExtrairCodigo(item);
  };
  f.Grupo = codigo(ComboGrupo);
  f.Estoque = codigo(cbEstoque);
  f.TabelaPreco = codigo(cbTabelaPrecos);
  const std::string marca = edtMarca->text().toStdString();
  // This must match the initial text set in the constructor exactly, since that text carries no
  // bracketed code.
  f.Marca = marca == "TODOS" ? std::string() : ExtrairCodigo(marca);
  f.Status = rgStatus->IndexByValue().AsString();
  relatorios::ComandoEstoque(f).Abrir(zqMestre());
  if (SemDados(zqMestre())) return;
  // The layout receives the caption of the selected status, such as "Ativo", while the query
  // received its value, "A".
  auto relatorio = relatorios::RelatorioEstoque(zqMestre(), DadosEmpresa,
                                                rgStatus->GetItems().value(rgStatus->ItemIndex()).toStdString(),
                                                cbExibirValores->isChecked());
  Visualizar(*relatorio);
}
