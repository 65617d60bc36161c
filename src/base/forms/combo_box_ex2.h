#pragma once
// A fixed-list combo box whose items carry a code in brackets ("[12]  Dinheiro"); it drops down on focus and
// raises its change event for code selections only on request. A click beside its open list closes the list and
// still reaches what it was aimed at in the same window (a list opened by the focus would otherwise swallow it).
#include <QComboBox>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"

class TComboBoxEx2 : public QComboBox {
  Q_OBJECT

 public:
  explicit TComboBoxEx2(QWidget* parent = nullptr);

  bool AutoDrop() const { return fAutoDrop; }
  void SetAutoDrop(bool v) { fAutoDrop = v; }
  bool ActiveChangeIndex() const { return fActiveChangeIndex; }
  void SetActiveChangeIndex(bool v) { fActiveChangeIndex = v; }

  // The code of the current text; the integer -1 when it has no "]".
  Variant GetCode() const;
  // The description of the current text, without its bracketed code.
  std::string GetText() const;
  // Selects the first item whose code equals the code's text, else the default index.
  void SetIndexByCode(const Variant& code, int defaultIndex);
  // Raises Change only while ActiveChangeIndex is true.
  void SetItemIndex(int index);
  // Empties items and text without raising Change.
  void Clear();

  void showPopup() override;
  void hidePopup() override;

 signals:
  void Change();

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  // The open list's presses outside it: the list closed, the press passed to the widget under it.
  bool eventFilter(QObject* objeto, QEvent* e) override;

 private:
  void SelectQuietly(int index);

  bool fAutoDrop = true;
  bool fAutoDropFocus = true;
  bool fAutoDropMouse = true;
  bool fActiveChangeIndex = false;
  bool fQuiet = false;
  int fIndex = -1;
  bool fActiveIndexOld = false;
  bool fPopupOpen = false;
  QWidget* fLista = nullptr;  // the list's popup window, once watched
};

// What the forms read of any combo whose items carry bracketed codes.
namespace combo_ex2 {
// The items' texts, in order.
std::vector<std::string> Itens(const QComboBox& cb);
// The bracketed code of the selected item; empty with none selected.
std::string Codigo(const QComboBox& cb);
}  // namespace combo_ex2
