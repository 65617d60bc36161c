#pragma once
// The data-aware edits: each shows one field of a dataset and writes what the operator typed into it.
// TDBEditEx is the program's numeric and text field: for numeric fields it filters keys, limits decimals and
// keeps the value between a minimum and a maximum with a balloon warning.
#include <QLineEdit>
#include <QString>
#include <functional>

#include "base/forms/edit_ex.h"
#include "platform/ui/field_data_link.h"

class TDBEditEx : public TCustomEditEx {
  Q_OBJECT

 public:
  explicit TDBEditEx(QWidget* parent = nullptr);

  void SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName);
  ui::TFieldDataLink& DataLink() { return fLink; }
  // The bound field is one of the numeric kinds.
  bool Numerico() const { return fLink.Numeric(); }

  bool NumbersOnly() const { return fNumbersOnly; }
  void SetNumbersOnly(bool v) { fNumbersOnly = v; }
  bool NoEspecialChar() const { return fNoEspecialChar; }
  void SetNoEspecialChar(bool v) { fNoEspecialChar = v; }

  // Decimais is also the decimals a fractional field is shown with.
  // Setting Decimais cuts both bounds to that many decimals; a bound with more decimals raises Decimais.
  int Decimais() const { return fDecimais; }
  void SetDecimais(int value);
  double MinValue() const { return fMinValue; }
  void SetMinValue(double value);
  double MaxValue() const { return fMaxValue; }
  void SetMaxValue(double value);

 signals:
  // The warning shown at the field's lower edge (title, text).
  void Balloon(const QString& title, const QString& text);
  // The leaving was accepted (the form's exit event).
  void Exit();

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  bool AceitaTeclaNumerica(const QKeyEvent& e) const;
  // The field as shown: a fractional number with Decimais decimals, anything else as it is edited.
  QString TextoDoCampo() const;
  // Step 2 of leaving: false when the value was put back into its bounds and the focus must stay.
  bool ConfereLimites();
  void Avisa(const QString& texto);

  ui::TFieldDataLink fLink;
  int fDecimais = 2;
  double fMinValue = 0;
  double fMaxValue = 0;
};

// A data-aware button edit; a click selects the whole text.
class TDBButtonEditEx : public TButtonEditEx {
  Q_OBJECT

 public:
  explicit TDBButtonEditEx(QWidget* parent = nullptr);
  void SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName);
  ui::TFieldDataLink& DataLink() { return fLink; }

 protected:
  void focusOutEvent(QFocusEvent* e) override;

 private:
  ui::TFieldDataLink fLink;
};

// A data-aware masked edit: the highlight and read-only look of the own edits, painted before the editor's
// own focus handling, without OldText or Alterado.
class TDBMaskEditEx : public TCustomEditEx {
  Q_OBJECT

 public:
  explicit TDBMaskEditEx(QWidget* parent = nullptr);
  void SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName);
  ui::TFieldDataLink& DataLink() { return fLink; }

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  ui::TFieldDataLink fLink;
  QColor fCorAoFocar;
};

// Shared by the bound controls: the field's text shown on every change; the typed text written on leaving
// while the dataset is edited (the error text when it does not read, else empty); an error shown at the control.
void LigarCampo(ui::TFieldDataLink& link, QLineEdit& edit, db::TDataSet* dataSet, const std::string& fieldName);
QString GravarCampo(ui::TFieldDataLink& link, const QString& texto);
void MostrarErroCampo(QWidget& control, const QString& erro);
// Typing into the line edit puts a browsing row into edit, as the data source's automatic edit does.
// The same for a control that is not a line edit: `mostrar` shows the field's value on every change, with
// `lendo` set meanwhile; DeveGravar tells a change of the control to write (not while it shows the field; while
// the dataset is edited and has the field, or when the operator's change put the browsing row into edit; that
// shows the field again, so the caller reads the control's new value before asking).
void LigarCampo(ui::TFieldDataLink& link, bool& lendo, db::TDataSet* dataSet, const std::string& fieldName,
                std::function<void(const Variant& valor)> mostrar);
bool DeveGravar(ui::TFieldDataLink& link, bool lendo, QWidget& control);
// The operator's change starts the row's edit (TFieldDataLink::BeginEdit); a failure is shown at the control.
bool IniciarEdicao(ui::TFieldDataLink& link, QWidget& control);
