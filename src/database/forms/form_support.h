#pragma once
// What the base record, list and master-detail forms share: the key preview, the swallowed Ctrl+Tab, the
// controls refused by the operator's rights, the MDI frame and the showing of a handler's error.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/file_routines.h"

class QFormLayout;
class QKeyEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TDBEditEx;

namespace form_support {

// The form sees every key before its controls do; a handler that returns true consumes the key.
// Ctrl+Tab and Ctrl+Shift+Tab are swallowed while the form exists (they stand for hot keys nobody handles).
class TKeyPreview : public QObject {
 public:
  using THandler = std::function<bool(QKeyEvent& key, QWidget* focado)>;
  TKeyPreview(QWidget& form, THandler handler);
  ~TKeyPreview() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> fForm;
  THandler fHandler;
};

// The control of the form that has the focus, or nothing.
QWidget* ControleFocado(const QWidget& form);
// Enabled and not hidden within the form.
bool Disponivel(const QWidget* controle, const QWidget& form);
// Disables every named control of the form that the operator may not use.
void AplicarDireitos(QWidget& form);
// The same for controls whose rights are kept under an access-control group instead of the form's name.
void AplicarDireitos(QWidget& form, const std::string& grupo);
// The form maximised in its MDI frame (nothing outside one).
void Maximizar(QWidget& form);
// Closes the MDI frame of the form, or the form itself outside one.
void Fechar(QWidget& form);
// The release of a child that is closing: through the registry when there is one.
void Liberar(QWidget& form);
// The logged-in operator's id; 0 when the text is not a number.
int32_t OperadorAtual();

// The buttons that the keys of the list and document windows click; an empty one leaves its key alone.
struct TTeclasBotoes {
  std::function<void()> Enter, Esc, Insert, Delete, F2, F3;
};
// Nothing while a TDBMemoEx has the focus; Delete only while the program's own grid TDBGridEx has it.
// True when a button was clicked.
bool ClicarPelaTecla(const QKeyEvent& key, const QWidget* focado, const TTeclasBotoes& teclas);

// The form library's showing of an error that a handler let through: the message box with the error text.
// The one guard of a window's handlers: runs the action and shows what it raises in an error box under the
// caption; EAbort is silent.
void Protegido(const std::function<void()>& acao, const std::string& titulo = ApplicationTitle());
// The one way a window wires a handler: the emitter's signal runs it under Protegido with the caption, with the
// signal's arguments when it takes them; the receiver bounds the connection's life. The caption is a text, or
// what gives it when the signal comes (for a window whose caller sets its caption after it is built).
template <typename Emissor, typename Sinal, typename Handler, typename Titulo = std::string>
QMetaObject::Connection Ligar(Emissor* emissor, Sinal sinal, const QObject* receptor, Handler handler,
                              Titulo titulo = ApplicationTitle()) {
  auto legenda = [&] {
    if constexpr (std::is_invocable_v<const Titulo&>)
      return std::move(titulo);
    else
      return std::string(std::move(titulo));
  }();
  return QObject::connect(emissor, sinal, receptor,
                          [handler = std::move(handler), legenda = std::move(legenda)](const auto&... argumentos) {
                            std::string texto;
                            if constexpr (std::is_invocable_v<const decltype(legenda)&>)
                              texto = legenda();
                            else
                              texto = legenda;
                            Protegido(
                                [&] {
                                  if constexpr (std::is_invocable_v<Handler&, decltype(argumentos)...>)
                                    handler(argumentos...);
                                  else
                                    handler();
                                },
                                texto);
                          });
}

// The common frame of the base forms: an MDI child, maximised on every show and activation, whose creation
// handler runs once at the first show (after the descendant's constructor has bound its datasets), whose
// controls the operator's rights may disable, which sees keys first and is released when it closes.
class TFormBase : public QWidget {
  Q_OBJECT

 public:
  explicit TFormBase(QWidget* parent = nullptr);
  ~TFormBase() override;

  void Inicializar();
  virtual void FormCreate() {}
  virtual void FormShow() {}
  virtual void FormActivate();
  virtual void FormClose() {}
  // True when the key was used.
  virtual bool FormKeyDown(QKeyEvent& key, QWidget* focado);

 protected:
  // After FormShow at the first show.
  virtual void PrimeiraExibicao() {}
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // The top of a record or document window: the bold "Registro Nº" over the read-only key DBENumReg, then
  // the panel of the descendant's fields.
  void NovoCabecalho(QVBoxLayout& principal, QLabel*& rotulo, TDBEditEx*& numReg, QWidget*& painel,
                     QFormLayout*& campos);
  QPushButton* NovoBotao(const char* nome, const char* texto, const char* dica = nullptr);
  // The click runs the handler; what it raises is shown.
  void Ligar(QPushButton* botao, std::function<void()> handler);
  // False after the refusal box (caption "Erro") when the button is disabled or hidden.
  bool Liberado(const QWidget* botao, const char* recusa) const;

 private:
  bool fCriado = false;
  bool fFechado = false;
};

}  // namespace form_support
