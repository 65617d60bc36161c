#pragma once
// The main window's side panel of large buttons, in categories; buttons and categories are added only when
// the operator has the right.
#include <QColor>
#include <QFrame>
#include <QScrollArea>
#include <vector>

class QAction;
class QToolButton;
class QVBoxLayout;

class TButtonCategoryEx : public QFrame {
  Q_OBJECT

 public:
  TButtonCategoryEx(const QString& caption, QWidget* parent = nullptr);
  QString Caption() const { return fCaption; }
  // The caption is the button's hint; nothing is added when add is false.
  QToolButton* AddItem(const QString& caption, QAction* action, bool add);
  QToolButton* AddItem(QAction* action, bool add);
  const std::vector<QToolButton*>& Buttons() const { return fButtons; }
  // Invalid: the panel's own colour.
  QColor Color() const { return fColor; }
  void SetColor(const QColor& color);

 private:
  QString fCaption;
  QColor fColor;
  QVBoxLayout* fLayout;
  std::vector<QToolButton*> fButtons;
};

class TCategoryButtonsEx : public QScrollArea {
  Q_OBJECT

 public:
  explicit TCategoryButtonsEx(QWidget* parent = nullptr);
  // A colour of 0 (black) or an invalid one keeps the panel's colour; there is no gradient.
  TButtonCategoryEx* AddCategoria(const QString& caption, const QColor& color, bool add);
  TButtonCategoryEx* AddCategoria(const QString& caption, bool add);
  const std::vector<TButtonCategoryEx*>& Categorias() const { return fCategorias; }

 private:
  QVBoxLayout* fLayout;
  std::vector<TButtonCategoryEx*> fCategorias;
};
