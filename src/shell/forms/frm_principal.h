#pragma once
// The program's main window: an MDI frame whose children are the program's forms.
#include <QMainWindow>

class QMdiArea;
class QMdiSubWindow;

class TfrmPrincipal : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmPrincipal(QWidget* parent = nullptr);

  QMdiArea* MdiArea() const { return mdiArea_; }
  // Shows a form as an MDI child; the child is freed when it closes.
  QMdiSubWindow* AbrirFilho(QWidget* form);
  int QuantidadeFilhos() const;

 public slots:
  QMdiSubWindow* AbrirJanelaExemplo();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QMdiArea* mdiArea_;
};
