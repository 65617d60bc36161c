/*
 * Lets forms pick an option by its value instead of its position. Values are compared as text
 * through ComoTexto, in the radio groups and the check list alike. In the bound group, a chosen
 * button emits Changed, whose handler writes to the field, while a change in the field comes back
 * through the callback given to LigarCampo.
 */
#include "base/forms/choice_controls_ex.h"

#include <QRadioButton>
#include <QVBoxLayout>

#include "base/forms/db_edit_ex.h"

namespace {

// A value that has no text form counts as empty, so a search never throws; it can then match an
// item whose own text is empty.
std::string ComoTexto(const Variant& v) {
  try {
    return v.AsString();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

// ---- TRadioGroupEx

TRadioGroupEx::TRadioGroupEx(QWidget* parent) : QGroupBox(parent), fLayout(new QVBoxLayout(this)) {
  setAutoFillBackground(false);
  setFlat(true);
}

void TRadioGroupEx::AddItem(const QString& caption, const Variant& value) {
  auto* botao = new QRadioButton(caption, this);
  fLayout->addWidget(botao);
  fItens.push_back({botao, value});
  connect(botao, &QRadioButton::toggled, this, [this](bool marcado) {
    // Moving the choice toggles two buttons, the one left and the one taken; reacting only to the
    // checked one gives a single Changed. Clearing the group emits none.
    if (marcado) emit Changed();
  });
}

int TRadioGroupEx::ItemIndex() const {
  for (size_t i = 0; i < fItens.size(); ++i)
    if (fItens[i].botao->isChecked()) return static_cast<int>(i);
  return -1;
}

void TRadioGroupEx::SetItemIndex(int index) {
  if (index >= 0 && index < Count()) {
    fItens[index].botao->setChecked(true);
    return;
  }
  // No item: a radio button cannot be unchecked while it is exclusive.
  for (TItem& item : fItens) {
    item.botao->setAutoExclusive(false);
    item.botao->setChecked(false);
    item.botao->setAutoExclusive(true);
  }
}

Variant TRadioGroupEx::IndexByValue() const {
  const int i = ItemIndex();
  // An item whose value is itself -1 looks the same as no selection here; ItemIndex tells them
  // apart.
  return i < 0 ? Variant(int32_t{-1}) : fItens[i].valor;
}

void TRadioGroupEx::SetIndexByValue(const Variant& value) {
  const std::string texto = ComoTexto(value);
  for (size_t i = 0; i < fItens.size(); ++i)
    if (ComoTexto(fItens[i].valor) == texto) {
      SetItemIndex(static_cast<int>(i));
      return;
    }
}

QStringList TRadioGroupEx::GetItems() const {
  QStringList captions;
  for (const TItem& item : fItens) captions << item.botao->text();
  return captions;
}

// ---- TDBRadioGroupEx

TDBRadioGroupEx::TDBRadioGroupEx(QWidget* parent) : TRadioGroupEx(parent) {
  connect(this, &TRadioGroupEx::Changed, this, [this] {
    // Read before DeveGravar runs, so nothing that call does to the selection can alter the value
    // written.
    const Variant valor = IndexByValue();
    if (!DeveGravar(fLink, fLendo, *this)) return;
    fLink.SetValue(valor);
  });
}

void TDBRadioGroupEx::SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName) {
  // Selecting a button here emits Changed too and so reaches the constructor's handler, where
  // DeveGravar, given the same fLendo, decides whether to write.
  LigarCampo(fLink, fLendo, dataSet, fieldName, [this](const Variant& v) {
    if (v.IsNull()) SetItemIndex(-1);
    else SetIndexByValue(v);
  });
}

// ---- TCheckListBoxEx

TCheckListBoxEx::TCheckListBoxEx(QWidget* parent) : QListWidget(parent) {}

Variant TCheckListBoxEx::IndexByValue() const {
  const QListWidgetItem* item = currentItem();
  // The current item can be unselected in Qt, so both are tested. Check marks play no part in the
  // value.
  return item && item->isSelected() ? Variant(item->text().toStdString()) : Variant();
}

void TCheckListBoxEx::SetIndexByValue(const Variant& value) {
  const QString texto = QString::fromStdString(ComoTexto(value));
  for (int i = 0; i < count(); ++i)
    if (item(i)->text() == texto) {
      setCurrentRow(i);
      return;
    }
}

QStringList TCheckListBoxEx::GetItems() const {
  QStringList textos;
  for (int i = 0; i < count(); ++i) textos << item(i)->text();
  return textos;
}

void TCheckListBoxEx::SetItems(const QStringList& items) {
  clear();
  for (const QString& texto : items) {
    // Passing the list as parent both appends the item and gives the list ownership, so clear()
    // deletes it later.
    auto* novo = new QListWidgetItem(texto, this);
    novo->setFlags(novo->flags() | Qt::ItemIsUserCheckable);
    // Qt draws a check box only for an item that has a check state stored, so the unchecked state
    // must be set explicitly.
    novo->setCheckState(Qt::Unchecked);
  }
}

// ---- TCheckBoxEx

TCheckBoxEx::TCheckBoxEx(QWidget* parent) : QCheckBox(parent) { setAutoFillBackground(false); }
