#include "reports/forms/rpt_produtos_tributacao.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "database/forms/lst_auxiliar.h"
#include "entities/cst.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/text.h"
#include "platform/ui/qt_text.h"
#include "reports/produtos_tributacao.h"

using ui::Q;

namespace {

// The edits show this text when they filter nothing. CodigoEscolhido compares against it to return
// an empty code, so writer and reader have to share it.
constexpr const char* kTodos = "TODOS";

std::vector<std::string> ComTodos(std::vector<std::string> lista) {
  lista.insert(lista.begin(), "Todos");
  return lista;
}

// The code of a chosen list item; empty for the first ("Todos", "- Todos").
std::string Codigo(const QComboBox* cb) {
  // Nothing selected (-1) and the first item (0) both give an empty code, so each list needs its
  // "all" entry first.
  return cb->currentIndex() <= 0 ? std::string() : ExtrairCodigo(cb->currentText().toStdString());
}

// The code of an edit that shows "[code] text"; empty while it shows "TODOS".
std::string CodigoEscolhido(const QLineEdit* edit) {
  const std::string texto = edit->text().toStdString();
  return SameText(Trim(texto), kTodos) ? std::string() : ExtrairCodigo(texto);
}

}  // namespace

// Rows 0 to 7 of the filter grid hold the filters and row 8 the reset button. The lookup buttons
// are filled in by NovaEscolha, so their names and signals are set after that call.
TrptProdutosTributacao::TrptProdutosTributacao(QWidget* parent)
    : TrptFiltrado("Produtos por Tributação", relatorios::kSQLProdutosTributacao, parent) {
  edtProduto = NovaEscolha(0, "edtProduto", "Produto", kTodos, BitBtn1);
  BitBtn1->setObjectName("BitBtn1");
  cbGrupoProduto = NovaLista(1, "cbGrupoProduto", "Grupo de Produtos",
                             ListaCodigoDescricao(DM1->FDConnection, "SELECT * FROM grupo_produtos ORDER BY descricao",
                                                  "idGrupoProduto", "descricao", "Todos"));
  edNCM = NovaEscolha(2, "edNCM", "NCM", kTodos, bitNCM);
  bitNCM->setObjectName("bitNCM");
  cbStatus = NovaLista(3, "cbStatus", "Status", {"Todos", "[A] Ativo", "[I] Inativo"});
  cbICMS = NovaLista(4, "cbICMS", "CST ICMS", ComTodos(TCst::Icms()));
  cbPIS = NovaLista(5, "cbPIS", "CST PIS", relatorios::CstPisProdutos());
  cbCOFINS = NovaLista(6, "cbCOFINS", "CST COFINS", relatorios::CstCofinsProdutos());
  cbTabelaPrecos = NovaLista(
      7, "cbTabelaPrecos", "Tabela de preços",
      ListaCodigoDescricao(DM1->FDConnection, "SELECT idTabelaPreco, nome FROM tabela_precos ORDER BY idTabelaPreco",
                           "idTabelaPreco", "nome", "Padrão"));
  // Set here because Button1Click leaves the price table alone: "Limpar" keeps the table the user
  // chose.
  cbTabelaPrecos->setCurrentIndex(0);
  Button1 = new QPushButton("Limpar", PanelForm);
  Button1->setObjectName("Button1");
  lgFiltros->addWidget(Button1, 8, 1, Qt::AlignRight);
  form_support::Ligar(BitBtn1, &QToolButton::clicked, this, [this] { BitBtn1Click(); });
  form_support::Ligar(bitNCM, &QToolButton::clicked, this, [this] { bitNCMClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // Runs after all the lists exist, since it uses their pointers. It also makes "[A] Ativo" the
  // initial status.
  Button1Click();
  FixarTamanho();
}

void TrptProdutosTributacao::Button1Click() {
  edtProduto->setText(kTodos);
  edNCM->setText(kTodos);
  for (QWidget* w : std::initializer_list<QWidget*>{cbGrupoProduto, edNCM, bitNCM, cbStatus, cbICMS, cbPIS, cbCOFINS})
    w->setEnabled(true);
  cbGrupoProduto->setCurrentIndex(0);
  cbICMS->setCurrentIndex(0);
  cbPIS->setCurrentIndex(0);
  cbCOFINS->setCurrentIndex(0);
  cbStatus->setCurrentIndex(1);
}

// Cancelling the lookup returns before anything changes, so the earlier filters survive.
void TrptProdutosTributacao::BitBtn1Click() {
  TlstAuxiliar busca(this, true, DM1->FDConnection);
  busca.setWindowTitle("Lista Auxiliar de Produtos");
  busca.zrqAuxiliar().SetSQLText(relatorios::kSQLBuscaProdutosTributacao);
  if (busca.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& q = busca.zrqAuxiliar();
  const std::string escolhido = Concat("[", q.FieldByName("ID").AsString(), "] ", q.FieldByName("Produto").AsString());
  Button1Click();
  for (QWidget* w : std::initializer_list<QWidget*>{cbGrupoProduto, edNCM, bitNCM, cbStatus, cbICMS, cbPIS, cbCOFINS})
    w->setEnabled(false);
  edtProduto->setText(Q(escolhido).toUpper());
}

void TrptProdutosTributacao::bitNCMClick() {
  TlstAuxiliar busca(this, true, DM1->FDConnection);
  busca.setWindowTitle("Lista Auxiliar de NCMs");
  busca.zrqAuxiliar().SetSQLText(relatorios::kSQLBuscaNcm);
  if (busca.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& q = busca.zrqAuxiliar();
  edNCM->setText(
      Q(Concat("[", q.FieldByName("NCM").AsString(), "] ", q.FieldByName("Descrição").AsString())).toUpper());
}

// Both guard objects last until the method returns, so they also cover the early exit on an empty
// result and the preview.
void TrptProdutosTributacao::BtnPrintClick() {
  TSemCancelar semCancelar(*this);
  TBusyCursor ampulheta;
  relatorios::TFiltrosTributacao f;
  f.Produto = CodigoEscolhido(edtProduto);
  f.Grupo = Codigo(cbGrupoProduto);
  f.Ncm = CodigoEscolhido(edNCM);
  f.Status = Codigo(cbStatus);
  f.CstIcms = Codigo(cbICMS);
  f.CstPis = Codigo(cbPIS);
  f.CstCofins = Codigo(cbCOFINS);
  f.TabelaPreco = Codigo(cbTabelaPrecos);
  relatorios::ComandoProdutosTributacao(SQLBase(), f, DadosEmpresa.CRT).Abrir(zqMestre());
  if (SemDados(zqMestre())) return;
  // The cast gives null for a widget that is not a combo box, which is then taken as a QLineEdit;
  // pass this lambda no other kind of widget.
  auto texto = [](const QWidget* w) {
    if (auto* cb = qobject_cast<const QComboBox*>(w)) return cb->currentText().toStdString();
    return static_cast<const QLineEdit*>(w)->text().toStdString();
  };
  auto relatorio = relatorios::RelatorioProdutosTributacao(
      zqMestre(), DadosEmpresa,
      relatorios::FiltroProdutosTributacao(texto(edtProduto), texto(cbGrupoProduto), texto(edNCM), texto(cbStatus),
                                           texto(cbICMS), texto(cbPIS), texto(cbCOFINS)));
  Visualizar(*relatorio);
}
