#pragma once
// The timed message: a notice or question whose buttons wait out a countdown, or that answers itself when
// the countdown ends.
#include <QDialog>
#include <functional>
#include <memory>

#include "base/dialogs.h"

class QLabel;
class QPushButton;
class QWidget;

// One tick per second while the countdown runs; tests drive it by hand.
class ITickSource {
 public:
  virtual ~ITickSource() = default;
  virtual void Start(std::function<void()> onTick) = 0;
  virtual void Stop() = 0;
};
std::unique_ptr<ITickSource> CriarTickPorSegundo();

class TfrmMensagemTime : public QDialog {
  Q_OBJECT

 public:
  enum { mrOk = 1, mrCancel = 2 };

  TfrmMensagemTime(std::unique_ptr<ITickSource> ticks, QWidget* parent = nullptr);
  ~TfrmMensagemTime() override;

  void SetMensagem(const QString& texto);
  QString Mensagem() const;
  void SetIntervalo(unsigned segundos) { fIntervalo = segundos; }
  unsigned Intervalo() const { return fIntervalo; }
  void SetTipo(TTipoMensagem tipo) { fTipo = tipo; }
  TTipoMensagem Tipo() const { return fTipo; }
  void SetBloquearTudo(bool v) { fBloquearTudo = v; }
  void SetFonteMensagem(const TFonteMensagem& fonte);

  QPushButton* BtnSair() const { return fBtnSair; }
  QPushButton* BtnOk() const { return fBtnOk; }
  QPushButton* BtnCancel() const { return fBtnCancel; }
  QLabel* lMensagem() const { return fMensagemLabel; }
  // The open one, if any.
  static TfrmMensagemTime* Aberto();

  // One second of the countdown.
  void TimerFecharTimer();

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  // Sizes the text: its line breaks (CR as the callers write them) kept, a line wider than the box wrapped.
  void AjustarMensagem();
  bool Pergunta() const;
  void Pressionar(QPushButton* botao);
  void BtnOkClick();
  void BtnCancelClick();
  void BtnSairClick();
  void Terminar(int resultado);

  std::unique_ptr<ITickSource> fTicks;
  unsigned fIntervalo = 0;
  TTipoMensagem fTipo = TTipoMensagem::tmAviso;
  bool fBloquearTudo = false;
  unsigned fContador = 0;
  bool fTerminando = false;
  QLabel* fMensagemLabel;
  QLabel* fImgAviso;
  QLabel* fImgPergunta;
  QWidget* fLcMensagem;
  QWidget* fLcPergunta;
  QPushButton* fBtnSair;
  QPushButton* fBtnOk;
  QPushButton* fBtnCancel;
};
