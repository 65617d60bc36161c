/*
 * Edits one document that a movement refers to, over the row of zqNotasReferenciadas that was
 * appended or put into edit before the form opened. The constructor builds a group of fields for
 * each kind of document, FormCreate sets the two combos from the row, and cbTipoChange shows the
 * group that fits the type. The combos have no data binding, so their codes reach the row only in
 * BtnOkClick, which then clears the other types' columns and hands over to the base form.
 */
#include "movements/forms/fch_nf_referenciada.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>

#include "base/forms/combo_box_ex2.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"

namespace {

// A combo with nothing selected gives an empty code, which BtnOkClick turns into a cleared cUF.
std::string Codigo(const QComboBox& cb) {
  return cb.currentIndex() < 0 ? std::string() : ExtrairCodigo(cb.currentText().toStdString());
}

// The group must come from Grupo: the cast relies on its layout being a QFormLayout.
TDBEditEx* Campo(QGroupBox* grupo, const char* rotulo, const char* nome, const char* campo) {
  auto* e = new TDBEditEx(grupo);
  e->setObjectName(nome);
  e->SetDataBinding(&DM1->zqNotasReferenciadas, campo);
  static_cast<QFormLayout*>(grupo->layout())->addRow(rotulo, e);
  return e;
}

QGroupBox* Grupo(QWidget* pai, const char* titulo, const char* nome) {
  auto* g = new QGroupBox(titulo, pai);
  g->setObjectName(nome);
  new QFormLayout(g);
  return g;
}

}  // namespace

TfchNFReferenciada::TfchNFReferenciada() {
  setWindowTitle("NF. Referenciada");
  lblNumReg->setText("ID");
  DBENumReg->SetDataBinding(&DM1->zqNotasReferenciadas, "idNotasReferenciadas");
  cbTipo = new TComboBoxEx2(pnlCampos);
  cbTipo->setObjectName("cbTipo");
  layCampos->addRow("Tipo", cbTipo);

  grpChave = Grupo(pnlCampos, "NF-e", "grpChave");
  dbeRefNFe = Campo(grpChave, "Chave NF-e", "dbeRefNFe", "refNFe");
  dbeRefNFe->setMaxLength(44);
  // addRow made this label from the text, so it is fetched back for cbTipoChange to rename.
  lblChave = qobject_cast<QLabel*>(static_cast<QFormLayout*>(grpChave->layout())->labelForField(dbeRefNFe));
  layCampos->addRow(grpChave);

  grpNF = Grupo(pnlCampos, "NF 1, NF 1A, NFVC", "grpNF");
  cbUF = new TComboBoxEx2(grpNF);
  cbUF->setObjectName("cbUF");
  static_cast<QFormLayout*>(grpNF->layout())->addRow("Cód. UF", cbUF);
  auto* data = new TDBDateEditEx(grpNF);
  data->setObjectName("dbeDtEmissao");
  data->SetDataBinding(&DM1->zqNotasReferenciadas, "dtEmissao");
  static_cast<QFormLayout*>(grpNF->layout())->addRow("Dt. Emissão", data);
  Campo(grpNF, "CNPJ", "dbeCNPJ", "CNPJ");
  Campo(grpNF, "Modelo", "dbeModeloNF", "modelo");
  Campo(grpNF, "Série", "dbeSerie", "serie");
  Campo(grpNF, "Num. NF", "dbeNNF", "nNF");
  layCampos->addRow(grpNF);

  grpCupom = Grupo(pnlCampos, "Cupom Fiscal", "grpCupom");
  // The same column as in grpNF, which is why BtnOkClick keeps modelo for both type 2 and type 3.
  Campo(grpCupom, "Modelo", "dbeModeloCF", "modelo");
  Campo(grpCupom, "Num. ECF", "dbeNECF", "nECF");
  Campo(grpCupom, "COO", "dbeNCOO", "nCOO");
  layCampos->addRow(grpCupom);
}

void TfchNFReferenciada::FormCreate() {
  TfchBase::FormCreate();
  for (const char* item : {"[1] NF-e", "[2] NF (NF1, NFVC)", "[3] CF", "[4] NFC-e", "[5] CF-e"})
    cbTipo->addItem(QString::fromUtf8(item));
  std::vector<std::string> itens;
  for (int i = 0; i < cbTipo->count(); ++i) itens.push_back(cbTipo->itemText(i).toStdString());
  db::TQueryDataSet* ds = FDQMestre;
  cbTipo->setCurrentIndex(IndiceDoCodigo(itens, ds ? ds->FieldByName("tipo").AsString() : "", 0));
  // Called by hand, as the signal is connected only on the next line and the selection above
  // reached no handler.
  cbTipoChange();
  form_support::Ligar(cbTipo, &QComboBox::currentIndexChanged, this, [this] { cbTipoChange(); });

  // The state's code is the first two digits of its cities' codes; DISTINCT folds the cities of a
  // state into one row.
  for (const std::string& uf :
       ListaChaveValor(DM1->FDConnection, "SELECT DISTINCT LEFT(codCidade, 2) AS codigo, uf FROM cidades ORDER BY uf",
                       "uf", "codigo", ""))
    cbUF->addItem(QString::fromStdString(uf));
  std::vector<std::string> ufs;
  for (int i = 0; i < cbUF->count(); ++i) ufs.push_back(cbUF->itemText(i).toStdString());
  cbUF->setCurrentIndex(IndiceDoCodigo(ufs, ds ? ds->FieldByName("cUF").AsString() : "", -1));
}

void TfchNFReferenciada::cbTipoChange() {
  const std::string tipo = Codigo(*cbTipo);
  const bool chave = tipo == "1" || tipo == "4" || tipo == "5";
  if (chave) {
    const QString legenda = QString::fromStdString(ExtrairDescricao(cbTipo->currentText().toStdString(), 0));
    grpChave->setTitle(legenda);
    if (lblChave) lblChave->setText("Chave " + legenda);
  }
  grpChave->setVisible(chave);
  grpNF->setVisible(tipo == "2");
  grpCupom->setVisible(tipo == "3");
}

void TfchNFReferenciada::BtnOkClick() {
  if (!FDQMestre) return;
  db::TQueryDataSet& ds = *FDQMestre;
  // A row just appended takes the id of the current movement, which must therefore have been saved
  // before.
  if (ds.FieldByName("idMovimentacao").IsNull())
    ds.FieldByName("idMovimentacao") = DM1->zqMovimentacao.FieldByName("idMovimentacao").Value();
  const std::string tipo = Codigo(*cbTipo);
  ds.FieldByName("tipo") = Variant(tipo);
  const std::string uf = Codigo(*cbUF);
  if (uf.empty()) ds.FieldByName("cUF").Clear();
  else ds.FieldByName("cUF") = Variant(uf);
  // This comes after cUF was written, so types other than 2 lose it again. A row changed from type
  // 2 to 1 loses state, date, CNPJ, model, series and number, and keeps refNFe.
  std::vector<const char*> limpar;
  if (tipo == "2") limpar = {"refNFe", "nECF", "nCOO"};
  else if (tipo == "3") limpar = {"refNFe", "cUF", "dtEmissao", "CNPJ", "serie", "nNF"};
  else limpar = {"cUF", "dtEmissao", "CNPJ", "modelo", "serie", "nNF", "nECF", "nCOO"};
  for (const char* campo : limpar) ds.FieldByName(campo).Clear();
  TfchBase::BtnOkClick();
}
