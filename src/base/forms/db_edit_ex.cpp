#include "base/forms/db_edit_ex.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QToolTip>
#include <cmath>

#include "platform/rtl/exception.h"

namespace {

// Decimals a bound has, read from its shortest exact text.
int CasasDecimais(double value) {
  QString s = QString::number(value, 'f', 10);
  while (s.endsWith(QLatin1Char('0'))) s.chop(1);
  const int dot = s.indexOf(QLatin1Char('.'));
  return dot < 0 ? 0 : static_cast<int>(s.size()) - dot - 1;
}

// Drops the digits beyond the decimals, without rounding.
double Truncar(double value, int decimais) {
  try {
    QString s = QString::number(value, 'f', 10);
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0) s = decimais > 0 ? s.left(dot + 1 + decimais) : s.left(dot);
    bool ok = false;
    const double cut = s.toDouble(&ok);
    if (!ok) throw EConvertError("'" + s.toStdString() + "' não é um número");
    return cut;
  } catch (const std::exception& e) {
    throw Exception(std::string("Truncamento: \r") + e.what());
  }
}

QString ComDecimais(double value, int decimais) {
  return QString::number(value, 'f', std::max(decimais, 0)).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The text as a number; 0 when it is not one.
double ComoNumero(const QString& texto) {
  bool ok = false;
  const double v = QString(texto).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  return ok ? v : 0;
}

}  // namespace

bool IniciarEdicao(ui::TFieldDataLink& link, QWidget& control) {
  try {
    return link.BeginEdit();
  } catch (const std::exception& e) {
    MostrarErroCampo(control, QString::fromUtf8(e.what()));  // never across Qt's event handling
    return false;
  }
}

void LigarCampo(ui::TFieldDataLink& link, QLineEdit& edit, db::TDataSet* dataSet, const std::string& fieldName) {
  link.OnDataChange = [&link, &edit] {
    const QString texto = link.EditText();
    if (edit.text() != texto) edit.setText(texto);
  };
  // The edit that starts shows the field again; what the operator typed is put back. A second binding of the
  // same edit adds a handler that finds the row already edited.
  QObject::connect(&edit, &QLineEdit::textEdited, &edit, [&link, &edit](const QString& digitado) {
    if (link.Editing()) return;
    const int cursor = edit.cursorPosition();
    if (!IniciarEdicao(link, edit) || edit.text() == digitado) return;
    edit.setText(digitado);
    edit.setCursorPosition(cursor);
  });
  link.SetField(dataSet, fieldName);
}

void LigarCampo(ui::TFieldDataLink& link, bool& lendo, db::TDataSet* dataSet, const std::string& fieldName,
                std::function<void(const Variant& valor)> mostrar) {
  link.OnDataChange = [&link, &lendo, mostrar = std::move(mostrar)] {
    lendo = true;
    try {
      mostrar(link.Value());
    } catch (...) {
      lendo = false;
      throw;
    }
    lendo = false;
  };
  link.SetField(dataSet, fieldName);
}

bool DeveGravar(ui::TFieldDataLink& link, bool lendo, QWidget& control) {
  if (lendo || !link.HasField()) return false;
  if (link.Editing()) return true;
  // A change the program makes to a control of a browsing row writes nothing; the operator's starts the edit.
  // The control's own popup (the date edit's calendar) is a window of its own, so the parents are walked.
  const auto doControle = [&control](const QWidget* w) {
    for (; w; w = w->parentWidget())
      if (w == &control) return true;
    return false;
  };
  const bool operador = doControle(QApplication::focusWidget()) || doControle(QApplication::activePopupWidget());
  return operador && IniciarEdicao(link, control);
}

QString GravarCampo(ui::TFieldDataLink& link, const QString& texto) {
  if (texto.isEmpty() || !link.Editing() || !link.HasField()) return {};
  try {
    link.SetText(texto);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());  // never across Qt's event handling
  }
  return {};
}

void MostrarErroCampo(QWidget& control, const QString& erro) {
  if (!erro.isEmpty()) QToolTip::showText(control.mapToGlobal(QPoint(control.width() / 2, control.height())), erro, &control);
}

// ---- TDBEditEx

TDBEditEx::TDBEditEx(QWidget* parent) : TCustomEditEx(parent) { SetCharCase(TEditCharCase::ecUpperCase); }

void TDBEditEx::SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName) {
  LigarCampo(fLink, *this, dataSet, fieldName);
  fLink.OnDataChange = [this] {
    const QString texto = TextoDoCampo();
    if (text() != texto) setText(texto);
  };
  fLink.OnDataChange();
}

QString TDBEditEx::TextoDoCampo() const {
  const db::TFieldType tipo = fLink.HasField() ? fLink.Display().type : db::TFieldType::ftUnknown;
  if (tipo != db::TFieldType::ftFloat && tipo != db::TFieldType::ftBCD) return fLink.EditText();
  const Variant v = fLink.Value();
  return v.IsNull() ? QString() : ComDecimais(v.AsFloat(), fDecimais);
}

void TDBEditEx::SetDecimais(int value) {
  fDecimais = value;
  fMinValue = Truncar(fMinValue, value);
  fMaxValue = Truncar(fMaxValue, value);
  if (fLink.OnDataChange) fLink.OnDataChange();
}

void TDBEditEx::SetMinValue(double value) {
  fMinValue = value;
  fDecimais = std::max(fDecimais, CasasDecimais(value));
}

void TDBEditEx::SetMaxValue(double value) {
  fMaxValue = value;
  fDecimais = std::max(fDecimais, CasasDecimais(value));
}

void TDBEditEx::focusInEvent(QFocusEvent* e) {
  TCustomEditEx::focusInEvent(e);
  if (Numerico()) selectAll();
}

void TDBEditEx::mouseReleaseEvent(QMouseEvent* e) {
  TCustomEditEx::mouseReleaseEvent(e);
  if (Numerico()) selectAll();
}

bool TDBEditEx::AceitaTeclaNumerica(const QKeyEvent& e) const {
  const bool ctrl = e.modifiers() & Qt::ControlModifier;
  if (ctrl && e.key() == Qt::Key_C) return true;
  // Selecting the whole text types nothing.
  if (e.matches(QKeySequence::SelectAll)) return true;
  if (e.key() == Qt::Key_Backspace) return true;
  const QString t = e.text();
  // Keys without a character (arrows, Delete, Home) are no typed characters.
  if (!ctrl && (t.isEmpty() || !t[0].isPrint())) return true;
  if (ctrl || t.size() != 1) return false;
  const QChar c = t[0];
  const QString atual = text();
  const bool tudoSelecionado = !atual.isEmpty() && selectedText() == atual;
  if (fDecimais > 0 && !tudoSelecionado) {
    const int virgula = atual.indexOf(QLatin1Char(','));
    if (virgula >= 0 && atual.size() - virgula - 1 >= fDecimais) return false;
  }
  if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return true;
  if (c == QLatin1Char(',')) return fDecimais > 0 && !atual.contains(QLatin1Char(','));
  if (c == QLatin1Char('-')) return !atual.contains(QLatin1Char('-')) && (fMinValue < 0 || !(fMaxValue > 0));
  return false;
}

void TDBEditEx::keyPressEvent(QKeyEvent* e) {
  if (Numerico() && !AceitaTeclaNumerica(*e)) {
    e->accept();
    return;
  }
  TCustomEditEx::keyPressEvent(e);
}

void TDBEditEx::keyReleaseEvent(QKeyEvent* e) { e->ignore(); }

void TDBEditEx::Avisa(const QString& texto) {
  const QString titulo = QStringLiteral("Alerta");
  QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())),
                     QStringLiteral("<b>%1</b><br>%2").arg(titulo, texto.toHtmlEscaped()), this, QRect(), 2000);
  QApplication::beep();
  emit Balloon(titulo, texto);
}

bool TDBEditEx::ConfereLimites() {
  if (!Numerico() || isReadOnly()) return true;
  if (!((!text().isEmpty() && fMaxValue != 0) || fMinValue != 0)) return true;
  const double valor = ComoNumero(text());
  QString limite, aviso;
  if (fMaxValue != 0 && valor > fMaxValue) {
    limite = ComDecimais(fMaxValue, fDecimais);
    aviso = QString::fromUtf8("O Valor não pode ser superior a ") + limite;
  } else if (valor < fMinValue) {
    limite = ComDecimais(fMinValue, fDecimais);
    aviso = QString::fromUtf8("O Valor não pode ser inferior a ") + limite;
  } else {
    return true;
  }
  setText(limite);
  selectAll();
  Avisa(aviso);
  return false;
}

void TDBEditEx::focusOutEvent(QFocusEvent* e) {
  TCustomEditEx::focusOutEvent(e);  // colour and Alterado
  if (!ConfereLimites()) {
    // The focus comes back once the focus change that is under way has ended.
    QMetaObject::invokeMethod(this, [this] { setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    return;
  }
  // The value shown with fewer decimals than it has is written only once the operator changed it.
  const QString erro = text() == TextoDoCampo() ? QString() : GravarCampo(fLink, text());
  if (!erro.isEmpty()) {
    Avisa(erro);
    QMetaObject::invokeMethod(this, [this] { setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    return;
  }
  emit Exit();
}

// ---- TDBButtonEditEx

TDBButtonEditEx::TDBButtonEditEx(QWidget* parent) : TButtonEditEx(parent) {}

void TDBButtonEditEx::SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName) {
  LigarCampo(fLink, *this, dataSet, fieldName);
}

void TDBButtonEditEx::focusOutEvent(QFocusEvent* e) {
  TButtonEditEx::focusOutEvent(e);
  MostrarErroCampo(*this, GravarCampo(fLink, text()));
}

// ---- TDBMaskEditEx

TDBMaskEditEx::TDBMaskEditEx(QWidget* parent) : TCustomEditEx(parent) {}

void TDBMaskEditEx::SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName) {
  LigarCampo(fLink, *this, dataSet, fieldName);
}

// The highlight comes before the editor's own focus handling; the common contract's is not run.
void TDBMaskEditEx::focusInEvent(QFocusEvent* e) {
  fCorAoFocar = Color();
  if (!isReadOnly() && ColorSelection().isValid()) SetColor(ColorSelection());
  QLineEdit::focusInEvent(e);
}

void TDBMaskEditEx::focusOutEvent(QFocusEvent* e) {
  SetColor(isReadOnly() ? ColorReadOnly() : fCorAoFocar);
  QLineEdit::focusOutEvent(e);
  MostrarErroCampo(*this, GravarCampo(fLink, text()));
}
