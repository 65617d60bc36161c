/*
 * Gives the base windows their life cycle and keyboard handling. The first show runs the creation
 * handler, applies the operator's rights and then runs the show handlers, while closing runs
 * FormClose once and releases the form. An application-wide event filter catches keys meant for a
 * form's controls and offers them to FormKeyDown, from where ClicarPelaTecla can pick a button's
 * action. Handlers run under Protegido, which turns their exceptions into an error box before they
 * can reach Qt's event loop.
 */
#include "database/forms/form_support.h"

#include <QApplication>
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "base/dialogs.h"
#include "base/file_routines.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/mdi.h"
#include "base/value_helpers.h"
#include "database/program_state.h"
#include "platform/access/rights.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace form_support {

// The form becomes the QObject parent and so destroys the filter. It is installed on the
// application because Qt delivers a key to the focused control, which may accept it before the
// form sees anything.
TKeyPreview::TKeyPreview(QWidget& form, THandler handler)
    : QObject(&form), fForm(&form), fHandler(std::move(handler)) {
  qApp->installEventFilter(this);
}

TKeyPreview::~TKeyPreview() {
  // qApp is null once the application object is gone.
  if (qApp) qApp->removeEventFilter(this);
}

bool TKeyPreview::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !fForm || (widget != fForm && !fForm->isAncestorOf(widget))) return false;
  QWidget* focado = ControleFocado(*fForm);
  // A key that its first receiver leaves travels up to the parents; the form sees it once, at the start.
  if (widget != (focado ? focado : fForm.data())) return false;
  auto& key = *static_cast<QKeyEvent*>(event);
  const bool ctrlTab = (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
                       (key.modifiers() & Qt::ControlModifier);
  if (event->type() == QEvent::ShortcutOverride) {
    // Accepted, the override keeps the MDI area's own Ctrl+Tab from firing.
    if (ctrlTab) event->accept();
    return ctrlTab;
  }
  // Accepting the override makes Qt deliver the combination as a normal key press, which is
  // dropped here before the handler sees it.
  if (ctrlTab) return true;
  return fHandler && fHandler(key, focado);
}

// Inside an MDI area window() is the main window, whose focus may lie in another child, hence the
// ancestor test. The result is also null when the form itself has the focus, as a widget is not
// its own ancestor.
QWidget* ControleFocado(const QWidget& form) {
  QWidget* foco = form.window()->focusWidget();
  return foco && form.isAncestorOf(foco) ? foco : nullptr;
}

bool Disponivel(const QWidget* controle, const QWidget& form) {
  return controle && controle->isEnabled() && controle->isVisibleTo(&form);
}

void AplicarDireitos(QWidget& form) { AplicarDireitos(form, form.objectName().toStdString()); }

// Rights are looked up by object name, so renaming a control changes which right applies to it.
// Controls are only ever disabled here, and one that is already disabled stays so. Names starting
// with "qt_" belong to Qt's internal child widgets.
void AplicarDireitos(QWidget& form, const std::string& nomeForm) {
  for (QWidget* controle : form.findChildren<QWidget*>()) {
    const QString nome = controle->objectName();
    if (nome.isEmpty() || nome.startsWith("qt_")) continue;
    if (!access_control::ControleLiberado(nomeForm, nome.toStdString())) controle->setEnabled(false);
  }
}

void Maximizar(QWidget& form) {
  if (auto* frame = qobject_cast<QMdiSubWindow*>(form.parentWidget())) frame->showMaximized();
}

// Closing the frame closes the form inside it, so closeEvent runs on either path and no empty
// frame is left behind.
void Fechar(QWidget& form) {
  if (auto* frame = qobject_cast<QMdiSubWindow*>(form.parentWidget())) frame->close();
  else form.close();
}

void Liberar(QWidget& form) {
  if (MDI) {
    MDI->ApagaForm(&form);
  } else {
    TMDI registro;
    registro.ApagaForm(&form);
  }
}

int32_t OperadorAtual() { return THelperString::ToIntegerDef(IdOperador); }

bool ClicarPelaTecla(const QKeyEvent& key, const QWidget* focado, const TTeclasBotoes& teclas) {
  // A memo needs Enter for its line breaks and Delete for its text.
  if (qobject_cast<const TDBMemoEx*>(focado)) return false;
  const std::function<void()>* botao = nullptr;
  switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: botao = &teclas.Enter; break;
    case Qt::Key_Escape: botao = &teclas.Esc; break;
    case Qt::Key_Insert: botao = &teclas.Insert; break;
    case Qt::Key_Delete:
      if (qobject_cast<const TDBGridEx*>(focado)) botao = &teclas.Delete;
      break;
    case Qt::Key_F2: botao = &teclas.F2; break;
    case Qt::Key_F3: botao = &teclas.F3; break;
    default: break;
  }
  // Null means that the key has no button here, an empty function that the window gave it none.
  // Both return false, so the key goes on to the control: Delete in an edit still erases a
  // character.
  if (!botao || !*botao) return false;
  (*botao)();
  return true;
}

void Protegido(const std::function<void()>& acao, const std::string& titulo) {
  try {
    // EAbort is caught ahead of the general case so that it shows no box. Exceptions not derived
    // from std::exception pass through.
    acao();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    Mensagem(e.what(), titulo, MB_ICONERROR);
  }
}

TFormBase::TFormBase(QWidget* parent) : QWidget(parent) {
  new TKeyPreview(*this, [this](QKeyEvent& key, QWidget* focado) {
    bool usada = false;
    // If FormKeyDown raises, usada stays false and the key continues to the control after the
    // error box.
    Protegido([&] { usada = FormKeyDown(key, focado); });
    return usada;
  });
}

TFormBase::~TFormBase() = default;

void TFormBase::Inicializar() {
  if (fCriado) return;
  // Set before the call, so a creation handler that fails or shows the form is not run a second
  // time.
  fCriado = true;
  FormCreate();
}

void TFormBase::FormActivate() { Maximizar(*this); }

bool TFormBase::FormKeyDown(QKeyEvent&, QWidget*) { return false; }

void TFormBase::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!fCriado) {
    // The order matters: rights come after creation, so they reach controls built in FormCreate,
    // and before FormShow, so that it finds refused controls already disabled. Each handler has
    // its own guard, so a failure in one does not stop the next.
    Protegido([this] { Inicializar(); });
    AplicarDireitos(*this);
    Protegido([this] { FormShow(); });
    Protegido([this] { PrimeiraExibicao(); });
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
      if (QMdiArea* area = frame->mdiArea())
        connect(area, &QMdiArea::subWindowActivated, this, [this, frame](QMdiSubWindow* ativa) {
          if (ativa == frame) FormActivate();
        });
  }
  FormActivate();
}

void TFormBase::closeEvent(QCloseEvent* event) {
  event->accept();
  // A second close event is accepted but runs neither FormClose nor the release again. Liberar
  // comes last because FormClose still uses the form.
  if (fFechado) return;
  fFechado = true;
  Protegido([this] {
    try {
      FormClose();
    } catch (const std::exception& e) {
      // A dataset that refuses to close while the window goes is no news.
      if (UpperCase(e.what()).find("CLOSE") == std::string::npos) throw;
    }
  });
  Liberar(*this);
}

void TFormBase::NovoCabecalho(QVBoxLayout& principal, QLabel*& rotulo, TDBEditEx*& numReg, QWidget*& painel,
                              QFormLayout*& campos) {
  rotulo = new QLabel(QString::fromUtf8("Registro Nº"), this);
  rotulo->setObjectName("lblNumReg");
  QFont negrito = rotulo->font();
  negrito.setBold(true);
  rotulo->setFont(negrito);
  numReg = new TDBEditEx(this);
  numReg->setObjectName("DBENumReg");
  numReg->setReadOnly(true);
  numReg->SetCharCase(TEditCharCase::ecUpperCase);
  // Keeps the read-only key out of the tab order, while a click can still focus it to copy the
  // number.
  numReg->setFocusPolicy(Qt::ClickFocus);
  principal.addWidget(rotulo);
  principal.addWidget(numReg);
  painel = new QWidget(this);
  painel->setObjectName("pnlCampos");
  campos = new QFormLayout(painel);
  principal.addWidget(painel);
}

QPushButton* TFormBase::NovoBotao(const char* nome, const char* texto, const char* dica) {
  auto* b = new QPushButton(QString::fromUtf8(texto), this);
  // AplicarDireitos finds the button by this name.
  b->setObjectName(nome);
  if (dica) b->setToolTip(QString::fromUtf8(dica));
  return b;
}

void TFormBase::Ligar(QPushButton* botao, std::function<void()> handler) {
  form_support::Ligar(botao, &QPushButton::clicked, this, std::move(handler));
}

// Called by handlers that a key can reach although their button is disabled or hidden.
bool TFormBase::Liberado(const QWidget* botao, const char* recusa) const {
  if (Disponivel(botao, *this)) return true;
  Mensagem(recusa, "Erro", MB_ICONERROR);
  return false;
}

}  // namespace form_support
