/*
 * Shows a modal list of options, with an optional text beside it, and turns Enter, Esc and the
 * buttons into a message-box code that the caller reads together with the list's current row.
 */
#include "payments/forms/frm_selecao_tef.h"

#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "payments/forms/dialogo_cartao.h"
#include "platform/rtl/message_box_codes.h"

TfrmSelecaoTEF::TfrmSelecaoTEF(QWidget* parent) : QDialog(parent) {
  setObjectName("frmSelecaoTEF");
  setWindowTitle(QString::fromUtf8("Menu Operação"));
  // Panel1 is assigned by this call, so it cannot be used earlier.
  QVBoxLayout* layout = PrepararJanelaSiTef(this, 598, 380, Panel1);
  Panel1->setFixedHeight(50);

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName("Splitter1");
  ListBox1 = new QListWidget(Splitter1);
  ListBox1->setObjectName("ListBox1");
  QFont negrito = font();
  negrito.setBold(true);
  ListBox1->setFont(negrito);
  ListBox1->setStyleSheet("QListWidget::item { height: 24px; }");
  Memo1 = new QPlainTextEdit(Splitter1);
  Memo1->setObjectName("Memo1");
  QFont fixa("Courier");
  fixa.setStyleHint(QFont::TypeWriter);
  fixa.setPixelSize(13);
  Memo1->setFont(fixa);
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->hide();
  layout->addWidget(Splitter1, 1);

  AdicionarBotoesSiTef(this, layout, btnConfirmar, btnCancelar, btnVoltar);
  connect(btnConfirmar, &QPushButton::clicked, this, [this] { done(IDOK); });
  ListBox1->installEventFilter(this);
  Memo1->installEventFilter(this);
}

// Replaces QDialog's own Rejected code, so closing the window gives the caller IDCANCEL too.
void TfrmSelecaoTEF::reject() { done(IDCANCEL); }

void TfrmSelecaoTEF::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  if (!Memo1->toPlainText().isEmpty()) {
    // In a window 598 wide the text takes 598 / 2 - 10 = 289 pixels.
    Memo1->setFixedWidth(width() / 2 - 10);
    Memo1->show();
  }
  ListBox1->setFocus();
  // Replaces any row selected before showing; an empty list is left without one.
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
}

bool TfrmSelecaoTEF::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      // Clicking the button keeps its enabled state in force: a disabled one does nothing, yet the
      // key is still consumed.
      btnConfirmar->click();
      return true;
    }
    if (tecla == Qt::Key_Escape) {
      btnCancelar->click();
      return true;
    }
  }
  return QDialog::eventFilter(objeto, evento);
}
