/*
 * Asks the operator for one value in a single-line window. The caller sets the limits, Operacao
 * and TipoCampo before showing it; showEvent turns them into masking or a starting amount, the
 * event filter screens typed keys, and Confirmar checks the minimum length before closing with
 * IDOK.
 */
#include "payments/forms/frm_obtem_campo_tef.h"

#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/file_routines.h"
#include "payments/forms/dialogo_cartao.h"
#include "platform/rtl/message_box_codes.h"

namespace {

// The program's decimal separator, whatever the process locale.
constexpr QChar kSeparadorDecimal = u',';

}  // namespace

TfrmObtemCampoTEF::TfrmObtemCampoTEF(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("frmObtemCampoTEF");
  setWindowTitle(QString::fromStdString(ApplicationTitle()));
  QVBoxLayout* layout = PrepararJanelaSiTef(this, 576, 150, Panel1);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setFixedWidth(510);
  // A masked field shows "*" whatever the style's own mask character.
  Edit1->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
  layout->addWidget(Edit1, 0, Qt::AlignHCenter);

  AdicionarBotoesSiTef(this, layout, btnConfirmar, btnCancelar, btnVoltar);
  connect(btnConfirmar, &QPushButton::clicked, this, &TfrmObtemCampoTEF::Confirmar);
  Edit1->installEventFilter(this);
}

// Closes with IDCANCEL instead of QDialog's own Rejected, which is 0, so the caller deals with one
// set of codes.
void TfrmObtemCampoTEF::reject() { done(IDCANCEL); }

void TfrmObtemCampoTEF::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  // Type 500 wins over tcDouble: a masked field gets no starting "0,00". For an unmasked tcDouble
  // that amount replaces text set earlier.
  if (TipoCampo == 500)
    Edit1->setEchoMode(QLineEdit::Password);
  else if (Operacao == tcDouble)
    Edit1->setText(QString("0") + kSeparadorDecimal + "00");
  Edit1->setFocus();
}

void TfrmObtemCampoTEF::Confirmar() {
  if (TamanhoMinimo > 0 && Edit1->text().size() < TamanhoMinimo) {
    Mensagem("O Tamanho Mínimo para este campo é: " + std::to_string(TamanhoMinimo), windowTitle().toStdString(),
             MB_ICONWARNING);
    Edit1->setFocus();
    return;
  }
  done(IDOK);
}

bool TfrmObtemCampoTEF::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto != Edit1 || evento->type() != QEvent::KeyPress) return QDialog::eventFilter(objeto, evento);
  const auto* tecla = static_cast<QKeyEvent*>(evento);
  switch (tecla->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: btnConfirmar->click(); return true;
    case Qt::Key_Escape: btnCancelar->click(); return true;
    case Qt::Key_Backspace: return false;
    default: break;
  }
  const QString texto = tecla->text();
  if (texto.isEmpty() || !texto.at(0).isPrint()) return false;  // cursor keys and the like
  const QChar c = texto.at(0);
  // Returning true swallows the key. Digits and the comma pass, letters and other printable
  // characters do not.
  if ((Operacao == tcDouble || Operacao == tcCMC7) && !(c >= u'0' && c <= u'9') && c != kSeparadorDecimal)
    return true;
  // The separator counts: with a maximum of 4 and "0,00" in the edit, a further digit is dropped.
  if (TamanhoMaximo > 0 && Edit1->text().size() >= TamanhoMaximo) return true;
  return false;
}
