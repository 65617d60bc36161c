/*
 * Edits one AIDF record and prepares the labels of its list. Most controls are bound to the shared
 * query, but the kind is held in a plain combo: FormCreate selects the stored kind and BtnOkClick
 * writes the chosen one back. The kind also governs the aidf field, which is typed for the two
 * kinds EspeciePapel names and otherwise filled with the kind itself.
 */
#include "registry/forms/fch_aidf.h"

#include <QPushButton>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "base/dialogs.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "database/data_module.h"

namespace {

// For these two kinds the user types the aidf value; for the others the code stores the kind's
// name in it.
bool EspeciePapel(const std::string& especie) { return especie == "NFVC" || especie == "NF1"; }

}  // namespace

void RotularCamposAIDF(db::TQueryDataSet& ds) {
  const struct {
    const char* campo;
    const char* rotulo;
    bool exigido;
  } campos[] = {{"idAidf", "ID", false},          {"especie", "especie", true},  {"serie", "Série", true},
                {"aidf", "AIDF", true},           {"ultimoNumero", "Último Nº", false},
                {"numInicial", "numInicial", false}, {"numFinal", "numFinal", false}, {"dtInicio", "dtInicio", false},
                {"dtFim", "dtFim", false},        {"inutInicialPendente", "inutInicialPendente", false},
                {"inutFinalPendente", "inutFinalPendente", false}};
  // A field that the query does not carry is skipped, so the function also works on a narrower
  // query.
  for (const auto& c : campos)
    if (db::TDataField* f = ds.FindField(c.campo)) {
      // rfind with position 0 matches only at the start of the name: numInicial, dtFim and
      // inutFinalPendente are hidden, while ultimoNumero stays visible.
      const std::string campo = c.campo;
      f->DisplayLabel = c.rotulo;
      // The voiding's own record is no column of the list.
      f->Visible = campo.rfind("num", 0) != 0 && campo.rfind("dt", 0) != 0 && campo.rfind("inut", 0) != 0;
      // Required is only turned on here; a field that is already required stays so.
      if (c.exigido) f->Required = true;
    }
}

// The order matters: FormCreate adds the kinds in this order and uses a position in this list as
// the combo's index.
const std::vector<std::string>& TfchAIDF::Especies() {
  static const std::vector<std::string> especies = {"CF", "CTE", "NF1", "NFE", "NFCE", "NFVC", "CFE", "MDFE"};
  return especies;
}

TfchAIDF::TfchAIDF() {
  setWindowTitle("AIDF");
  // The data module must exist before the form is built, since the controls bind to its query
  // here.
  db::TQueryDataSet* ds = &DM1->zqAIDFs;
  DBENumReg->SetDataBinding(ds, "idAidf");
  auto edit = [this, ds](const char* nome, const char* campo) {
    auto* e = new TDBEditEx(pnlCampos);
    e->setObjectName(nome);
    e->SetDataBinding(ds, campo);
    return e;
  };
  cbEspecie = new QComboBox(pnlCampos);
  cbEspecie->setObjectName("cbEspecie");
  edtSerie = edit("edtSerie", "serie");
  edtSerie->setMaxLength(5);
  edtAIDF = edit("edtAIDF", "aidf");
  edtAIDF->setMaxLength(25);
  auto data = [this, ds](const char* nome, const char* campo) {
    auto* d = new TDBDateEditEx(pnlCampos);
    d->setObjectName(nome);
    d->SetDataBinding(ds, campo);
    return d;
  };
  dtInicio = data("dtInicio", "dtInicio");
  dtFim = data("dtFim", "dtFim");
  edtNumInicial = edit("edtNumInicial", "numInicial");
  edtNumFinal = edit("edtNumFinal", "numFinal");
  edtUltimoNumero = edit("edtUltimoNumero", "ultimoNumero");
  for (TDBEditEx* e : {edtNumInicial, edtNumFinal, edtUltimoNumero}) e->SetDecimais(0);

  // Both dates share one row; the inner layout takes them over from pnlCampos.
  auto* validade = new QWidget(pnlCampos);
  auto* layValidade = new QHBoxLayout(validade);
  layValidade->setContentsMargins(0, 0, 0, 0);
  layValidade->addWidget(dtInicio);
  layValidade->addWidget(new QLabel("a", validade));
  layValidade->addWidget(dtFim);
  layValidade->addStretch(1);
  layCampos->addRow("Espécie", cbEspecie);
  layCampos->addRow("Série", edtSerie);
  layCampos->addRow("AIDF", edtAIDF);
  layCampos->addRow("Validade de:", validade);
  layCampos->addRow("Número Inicial", edtNumInicial);
  layCampos->addRow("Número Final", edtNumFinal);
  layCampos->addRow("Último Nùmero", edtUltimoNumero);
}

void TfchAIDF::FormCreate() {
  TfchBase::FormCreate();
  for (const std::string& e : Especies()) cbEspecie->addItem(QString::fromStdString(e));
  // Stays at -1, showing no kind, when the record has none or one outside the list. BtnOkClick
  // then asks for a choice.
  int indice = -1;
  if (FDQMestre) {
    const std::string atual = FDQMestre->FieldByName("especie").AsString();
    for (size_t i = 0; i < Especies().size(); ++i)
      if (Especies()[i] == atual) indice = static_cast<int>(i);
  }
  cbEspecie->setCurrentIndex(indice);
  // Connected only after the combo is filled and preselected, so that loading does not run the
  // handler for each step. The direct call afterwards sets the read-only state for the initial
  // kind.
  form_support::Ligar(cbEspecie, &QComboBox::currentIndexChanged, this, [this] { cbEspecieChange(); });
  cbEspecieChange();
}

void TfchAIDF::cbEspecieChange() {
  const std::string especie = cbEspecie->currentText().toStdString();
  const bool papel = EspeciePapel(especie);
  edtAIDF->SetReadOnlyEx(!papel);
  // A typed number is left alone for the two paper kinds, and the field is written only while the
  // record is being edited.
  if (papel || !FDQMestre || !FDQMestre->Editing()) return;
  // Going from NFE to NFCE, for example, replaces the aidf value "NFE" with "NFCE".
  FDQMestre->FieldByName("aidf") = especie.empty() ? Variant() : Variant(especie);
}

void TfchAIDF::BtnOkClick() {
  if (!form_support::Disponivel(BtnOk, *this) || !FDQMestre || !FDQMestre->Editing()) return;
  if (cbEspecie->currentIndex() < 0) {
    Mensagem("Selecione a Espécie do AIDF.", windowTitle().toStdString(), MB_ICONERROR);
    THelperControl::SetFocusSafe(cbEspecie);
    return;
  }
  db::TQueryDataSet& ds = *FDQMestre;
  const std::string especie = cbEspecie->currentText().toStdString();
  // The combo is not bound to the query, so its choice reaches the record here.
  ds.FieldByName("especie") = Variant(especie);
  // Repeats the rule of the change handler, so aidf agrees with the kind even if the combo was
  // never touched.
  if (!EspeciePapel(especie)) ds.FieldByName("aidf") = Variant(especie);
  // A last number left blank is stored as 0; an entered one is kept.
  if (ds.FieldByName("ultimoNumero").IsNull()) ds.FieldByName("ultimoNumero") = Variant(int32_t{0});
  // The required marks have to be set before the base class carries on with the confirmation.
  RotularCamposAIDF(ds);
  TfchBase::BtnOkClick();
}

void TfchAIDF::FormShow() {
  TfchBase::FormShow();
  THelperControl::SetFocusSafe(PrimeiroControle());
}
