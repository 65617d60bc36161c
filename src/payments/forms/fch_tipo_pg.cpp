/*
 * Edits one payment type through text boxes bound to the data module's query and combos that are
 * bound to nothing. FormCreate fills the combos and selects their items from the codes stored in
 * the row; BtnOkClick goes the other way, copying the selected codes into the fields before the
 * base form's handler runs. In between, the change handlers keep the PIX group, its rows and the
 * key's input rule in step with the selected codes.
 */
#include "payments/forms/fch_tipo_pg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QStringList>

#include "base/dialogs.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_edit_ex.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "database/forms/form_support.h"
#include "payments/tipo_pg.h"
#include "platform/rtl/text.h"

namespace {

// Keeps the combo's order, so a position found in the vector can be used directly as the combo's
// index.
std::vector<std::string> Itens(const QComboBox& cb) {
  std::vector<std::string> itens;
  for (int i = 0; i < cb.count(); ++i) itens.push_back(cb.itemText(i).toStdString());
  return itens;
}

void Preencher(QComboBox& cb, const std::vector<std::string>& itens) {
  for (const std::string& item : itens) cb.addItem(QString::fromStdString(item));
}

// With nothing selected the code is the empty string; cbTipoChave can be in that state, since its
// index may be set to -1.
std::string Codigo(const QComboBox& cb) { return cb.currentIndex() < 0 ? std::string() : ExtrairCodigo(cb.currentText().toStdString()); }

}  // namespace

TfchTipoPg::TfchTipoPg() {
  setWindowTitle("Ficha de Formas de Pgto.");
  DBENumReg->SetDataBinding(&DM1->zqTipoPg, "idTipoPg");

  edtCodigo = new TDBEditEx(pnlCampos);
  edtCodigo->setObjectName("edtCodigo");
  edtCodigo->SetDataBinding(&DM1->zqTipoPg, "codTipoPg");
  edtCodigo->setMaxLength(2);
  edtDescricao = new TDBEditEx(pnlCampos);
  edtDescricao->setObjectName("edtDescricao");
  edtDescricao->SetDataBinding(&DM1->zqTipoPg, "descricao");
  edtDescricao->setMaxLength(20);
  cbParcelado = new QComboBox(pnlCampos);
  cbParcelado->setObjectName("cbParcelado");
  cbPagNFCe = new QComboBox(pnlCampos);
  cbPagNFCe->setObjectName("cbPagNFCe");
  layCampos->addRow("Cód. Pgto.", edtCodigo);
  layCampos->addRow("Descrição", edtDescricao);
  layCampos->addRow("Parcelado", cbParcelado);
  layCampos->addRow("Pag. NFCe/CFe", cbPagNFCe);

  lgPix = new QGroupBox(pnlCampos);
  lgPix->setObjectName("lgPix");
  auto* pix = new QFormLayout(lgPix);
  cbTpPix = new QComboBox(lgPix);
  cbTpPix->setObjectName("cbTpPix");
  cbTipoChave = new QComboBox(lgPix);
  cbTipoChave->setObjectName("cbTipoChave");
  dbeChavePix = new TDBEditEx(lgPix);
  dbeChavePix->setObjectName("dbeChavePix");
  dbeChavePix->SetDataBinding(&DM1->zqTipoPg, "chavePix");
  dbeChavePix->setMaxLength(200);
  // The key keeps the letter case that the operator types.
  dbeChavePix->SetCharCase(TEditCharCase::ecNormal);
  pix->addRow("Tipo Pix", cbTpPix);
  pix->addRow("TipoChave", cbTipoChave);
  pix->addRow("Chave Pix", dbeChavePix);
  layCampos->addRow(lgPix);
}

void TfchTipoPg::FormCreate() {
  TfchBase::FormCreate();
  db::TQueryDataSet* ds = FDQMestre;
  // A missing dataset reads as empty text, so the combos can still be filled.
  auto valor = [ds](const char* campo) { return ds ? ds->FieldByName(campo).AsString() : std::string(); };

  Preencher(*cbParcelado, {"[S] SIM", "[N] NÃO"});
  cbParcelado->setCurrentIndex(IndiceDoCodigo(Itens(*cbParcelado), valor("parcelado"), 1));

  connect(cbPagNFCe, &QComboBox::currentIndexChanged, this, [this] { cbPagNFCeChange(); });
  Preencher(*cbPagNFCe, TextosTipoNFCe());
  const int tPag = ds ? ds->FieldByName("tPag").AsInteger() : 0;
  // tPag is a number in the row, but the search needs a two-digit code: 1 is padded to "01", while
  // 17 stays "17".
  cbPagNFCe->setCurrentIndex(IndiceDoCodigo(Itens(*cbPagNFCe), CompletarEsquerda(std::to_string(tPag), "0", 2), 0));
  // Called directly because Qt sends no currentIndexChanged when the index set is already the
  // current one, as with 0 after the filling.
  cbPagNFCeChange();

  connect(cbTpPix, &QComboBox::currentIndexChanged, this, [this] { cbTpPixChange(); });
  Preencher(*cbTpPix, {"[E] Estático", "[D] Dinâmico"});
  // Only static codes are built: every saved row is a static PIX.
  cbTpPix->setCurrentIndex(0);
  cbTpPix->setEnabled(false);
  cbTpPixChange();

  Preencher(*cbTipoChave, {"[A] Aleatória", "[C] CPF/CNPJ", "[E] Email", "[T] Telefone"});
  cbTipoChave->setCurrentIndex(IndiceDoCodigo(Itens(*cbTipoChave), valor("tpChave"), -1));
  // Only the operator's changes set the key's input rule; the filling above does not.
  connect(cbTipoChave, &QComboBox::currentIndexChanged, this, [this] { cbTipoChaveChange(); });
}

void TfchTipoPg::FormShow() {
  TfchBase::FormShow();
  // isVisibleTo looks only at what is hidden below the form, so it works even if the form is not
  // on screen yet. It is false while the PIX group is hidden.
  if (cbTipoChave->isVisibleTo(this)) cbTipoChaveChange();
}

void TfchTipoPg::cbPagNFCeChange() { lgPix->setVisible(Codigo(*cbPagNFCe) == "17"); }

void TfchTipoPg::cbTpPixChange() {
  const bool estatico = Codigo(*cbTpPix) == "E";
  for (QWidget* w : {static_cast<QWidget*>(cbTipoChave), static_cast<QWidget*>(dbeChavePix)}) {
    w->setVisible(estatico);
    // The label is a separate widget in the form layout and would stay behind if only the field
    // were hidden.
    if (auto* rotulo = static_cast<QFormLayout*>(lgPix->layout())->labelForField(w)) rotulo->setVisible(estatico);
  }
}

void TfchTipoPg::cbTipoChaveChange() {
  const std::string tipo = Codigo(*cbTipoChave);
  // Telefone and CPF/CNPJ keys are typed as numbers only; the other kinds, and no selection, lift
  // that restriction.
  dbeChavePix->SetNumbersOnly(tipo == "T" || tipo == "C");
}

void TfchTipoPg::Recusar(const char* texto, int flags, QWidget* foco) {
  Mensagem(texto, windowTitle().toStdString(), flags);
  THelperControl::SetFocusSafe(foco);
}

// The checks come before the first SetValue, so a refusal leaves the combos' codes out of the row.
void TfchTipoPg::BtnOkClick() {
  if (!form_support::Disponivel(BtnOk, *this) || !FDQMestre) return;
  db::TQueryDataSet& ds = *FDQMestre;
  const std::string codigo = ds.FieldByName("codTipoPg").AsString();
  if (Trim(codigo).empty()) return Recusar("Informe o Cód. Pgto.", MB_ICONERROR, edtCodigo);
  if (Trim(ds.FieldByName("descricao").AsString()).empty())
    return Recusar("Informe a Descrição.", MB_ICONERROR, edtDescricao);
  TTipoPgBlo blo(ds.Connection());
  // A row without an id yet is passed as 0.
  const int32_t id = ds.FieldByName("idTipoPg").IsNull() ? 0 : ds.FieldByName("idTipoPg").AsInteger();
  if (blo.CodigoEmUso(codigo, id))
    return Recusar("Já existe um tipo de pagamento com esse código.", MB_ICONINFORMATION, edtCodigo);

  ds.FieldByName("parcelado").SetValue(Variant(Codigo(*cbParcelado)));
  // Reverses the padding done on loading: "01" goes back to the row as 1.
  ds.FieldByName("tPag").SetValue(Variant(static_cast<int32_t>(std::stoi(Codigo(*cbPagNFCe)))));
  const std::string tpPix = Codigo(*cbTpPix);
  const std::string tpChave = Codigo(*cbTipoChave);
  ds.FieldByName("tpPix").SetValue(Variant(tpPix));
  ds.FieldByName("tpChave").SetValue(Variant(tpChave));
  const std::string chave = ds.FieldByName("chavePix").AsString();
  // An empty key is left as it is. Otherwise the kind just read from the combo decides the
  // rewriting, not the one loaded with the row.
  if (tpPix == "E" && !chave.empty()) ds.FieldByName("chavePix").SetValue(Variant(NormalizarChavePix(tpChave, chave)));
  // Runs last, so that the base handler finds the combos' codes and the normalised key already in
  // the row.
  TfchBase::BtnOkClick();
}
