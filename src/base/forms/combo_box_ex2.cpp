#include "base/forms/combo_box_ex2.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QWindow>

#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "platform/rtl/exception.h"

TComboBoxEx2::TComboBoxEx2(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
    if (!fQuiet) emit Change();
  });
}

Variant TComboBoxEx2::GetCode() const { return THelperString::GetCode(currentText().toStdString()); }

std::string TComboBoxEx2::GetText() const { return THelperString::RemoveCode(currentText().toStdString()); }

void TComboBoxEx2::SelectQuietly(int index) {
  bool old = fQuiet;
  fQuiet = true;
  setCurrentIndex(index);
  fQuiet = old;
}

void TComboBoxEx2::SetItemIndex(int index) {
  if (fActiveChangeIndex) setCurrentIndex(index);
  else SelectQuietly(index);
}

void TComboBoxEx2::SetIndexByCode(const Variant& code, int defaultIndex) {
  if (count() == 0) return;
  // Bytes are not a code.
  if (code.Kind() == TVarKind::vkBlob) {
    SetItemIndex(defaultIndex);
    return;
  }
  std::string texto = code.AsString();
  for (int i = 0; i < count(); ++i) {
    Variant itemCode = THelperString::GetCode(itemText(i).toStdString());
    if (itemCode.Kind() == TVarKind::vkString && itemCode.AsString() == texto) {
      SetItemIndex(i);
      return;
    }
    SetItemIndex(defaultIndex);
  }
}

void TComboBoxEx2::Clear() {
  bool old = fQuiet;
  fQuiet = true;
  QComboBox::clear();
  setCurrentIndex(-1);
  fQuiet = old;
}

void TComboBoxEx2::showPopup() {
  // Asked again while open (a focus drop and a click at once), the list keeps what it had to give back.
  if (!fPopupOpen) {
    fIndex = currentIndex();
    fActiveIndexOld = fActiveChangeIndex;
    fActiveChangeIndex = false;
    fPopupOpen = true;
    SelectQuietly(-1);
  }
  if (QWidget* lista = view()->window(); lista != fLista && lista != window()) {
    lista->installEventFilter(this);
    fLista = lista;
  }
  QComboBox::showPopup();
}

void TComboBoxEx2::hidePopup() {
  QComboBox::hidePopup();
  if (!fPopupOpen) return;
  fPopupOpen = false;
  if (currentIndex() < 0) SelectQuietly(fIndex);
  fActiveChangeIndex = fActiveIndexOld;
}

void TComboBoxEx2::focusInEvent(QFocusEvent* e) {
  QComboBox::focusInEvent(e);
  fAutoDropFocus = fAutoDrop;
  if (fAutoDrop) showPopup();
}

void TComboBoxEx2::focusOutEvent(QFocusEvent* e) {
  fAutoDrop = fAutoDropFocus;
  QComboBox::focusOutEvent(e);
}

void TComboBoxEx2::enterEvent(QEnterEvent* e) {
  // A click must not open the list a second time.
  fAutoDropMouse = fAutoDrop;
  fAutoDrop = false;
  QComboBox::enterEvent(e);
}

void TComboBoxEx2::leaveEvent(QEvent* e) {
  fAutoDrop = fAutoDropMouse;
  QComboBox::leaveEvent(e);
}

bool TComboBoxEx2::eventFilter(QObject* objeto, QEvent* e) {
  if (objeto != fLista || e->type() != QEvent::MouseButtonPress) return QComboBox::eventFilter(objeto, e);
  auto* clique = static_cast<QMouseEvent*>(e);
  const QPointF global = clique->globalPosition();
  // Inside the list it is a choice; on the combo itself the list's own handling stands (the click shuts it).
  if (fLista->rect().contains(clique->position().toPoint()) || rect().contains(mapFromGlobal(global.toPoint())))
    return false;
  // The press is given once, here: the toolkit's own replay, where a platform has one, stays off.
  fLista->setAttribute(Qt::WA_NoMouseReplay);
  hidePopup();
  QWidget* janela = window();
  QWindow* destino = janela->windowHandle();
  QWidget* modal = QApplication::activeModalWidget();
  if (destino == nullptr || (modal != nullptr && modal != janela) || QApplication::activePopupWidget() != nullptr ||
      !janela->rect().contains(janela->mapFromGlobal(global.toPoint())))
    return true;
  // Through the window, as the window system gives a press, so that the release that follows reaches the same
  // widget.
  const QPointF local = janela->mapFromGlobal(global);
  QMouseEvent repetido(QEvent::MouseButtonPress, local, local, global, clique->button(), clique->buttons(),
                       clique->modifiers(), clique->pointingDevice());
  QApplication::sendEvent(destino, &repetido);
  return true;
}

namespace combo_ex2 {

std::vector<std::string> Itens(const QComboBox& cb) {
  std::vector<std::string> itens;
  for (int i = 0; i < cb.count(); ++i) itens.push_back(cb.itemText(i).toStdString());
  return itens;
}

std::string Codigo(const QComboBox& cb) {
  return cb.currentIndex() < 0 ? std::string() : ExtrairCodigo(cb.currentText().toStdString());
}

}  // namespace combo_ex2
