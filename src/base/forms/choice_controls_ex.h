#pragma once
// Choice controls that select an option by the value it stands for: radio groups whose items carry values,
// a check list selected by item text, and check boxes on a transparent background.
#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QStringList>
#include <vector>

#include "platform/rtl/variant.h"
#include "platform/ui/field_data_link.h"

class QRadioButton;
class QVBoxLayout;

class TRadioGroupEx : public QGroupBox {
  Q_OBJECT

 public:
  explicit TRadioGroupEx(QWidget* parent = nullptr);

  void AddItem(const QString& caption, const Variant& value);
  int Count() const { return static_cast<int>(fItens.size()); }
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The selected item's value, or the integer -1 with none selected.
  Variant IndexByValue() const;
  // Selects the first item whose value, as text, equals the value as text; otherwise nothing changes.
  void SetIndexByValue(const Variant& value);
  // The captions, in order.
  QStringList GetItems() const;

 signals:
  void Changed();

 private:
  struct TItem {
    QRadioButton* botao;
    Variant valor;
  };
  std::vector<TItem> fItens;
  QVBoxLayout* fLayout;
};

// Shows the bound field's value as the selected item, and writes the chosen item's value while editing.
class TDBRadioGroupEx : public TRadioGroupEx {
  Q_OBJECT

 public:
  explicit TDBRadioGroupEx(QWidget* parent = nullptr);
  void SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName);
  ui::TFieldDataLink& DataLink() { return fLink; }

 private:
  ui::TFieldDataLink fLink;
  bool fLendo = false;
};

class TCheckListBoxEx : public QListWidget {
  Q_OBJECT

 public:
  explicit TCheckListBoxEx(QWidget* parent = nullptr);
  // The selected item's text, or an empty variant with none selected.
  Variant IndexByValue() const;
  // Selects the first item whose text equals the value as text.
  void SetIndexByValue(const Variant& value);
  QStringList GetItems() const;
  // One unchecked item per line.
  void SetItems(const QStringList& items);
};

class TCheckBoxEx : public QCheckBox {
  Q_OBJECT

 public:
  explicit TCheckBoxEx(QWidget* parent = nullptr);
};
