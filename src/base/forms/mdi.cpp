/*
 * Opens forms as children of the main window's MDI area, at most one per class when requested
 * through CriaForm. SetFormPai must come first, since the area is looked up from that parent on
 * each call. Failures are reported in a message and returned as null rather than thrown to the
 * caller.
 */
#include "base/forms/mdi.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <exception>

#include "base/dialogs.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/exception.h"

std::unique_ptr<TMDI> MDI;

void TMDI::SetFormPai(QWidget* form) {
  // A null form leaves the earlier parent in place and only shows the message.
  if (form) {
    FPai = form;
    return;
  }
  try {
    Mensagem("o formulario pai não está definido.", "MDI", MB_ICONINFORMATION);
  } catch (const std::exception& e) {
    DialogProvider().MensagemSimples(std::string("TMDI.SetFormPai") + "\r" + e.what());
  }
}

QMdiArea* TMDI::Area() const {
  if (!FPai) return nullptr;
  // The parent may be the area itself or a window holding one at any depth.
  if (auto* area = qobject_cast<QMdiArea*>(FPai.data())) return area;
  return FPai->findChild<QMdiArea*>();
}

QWidget* TMDI::FindForm(const std::string& nomeClasse) const {
  QMdiArea* area = Area();
  if (!area) return nullptr;
  QWidget* achado = nullptr;
  for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
    QWidget* w = sub->widget();
    // Compares the exact class name, so a derived form does not match. With several of one class,
    // the last created wins, as the loop runs on.
    if (w && nomeClasse == w->metaObject()->className()) achado = w;
  }
  return achado;
}

bool TMDI::FindForm(const std::string& nomeClasse, const std::string&) const {
  return FindForm(nomeClasse) != nullptr;
}

bool TMDI::FindForm(const TFormClass& classe) const { return FindForm(classe.ClassName) != nullptr; }

QWidget* TMDI::CriaForm(const TFormClass& classe) {
  try {
    if (!FPai) throw Exception("O formulario PAI não foi informado");
    QMdiArea* area = Area();
    if (!area) throw Exception("O formulario PAI não tem área MDI");
    TBusyCursor ampulheta;
    // This relies on ClassName being equal to the form's meta-object name; a different spelling
    // would open a second copy.
    if (QWidget* aberto = FindForm(classe.ClassName)) {
      // Children open maximised, so one left behind another could not be reached: asking again brings it forward.
      if (auto* sub = qobject_cast<QMdiSubWindow*>(aberto->parentWidget())) area->setActiveSubWindow(sub);
      FFilho = aberto;
      return aberto;
    }
    // Owned here until addSubWindow makes the frame its parent; only then is it released, so an
    // earlier exception still frees the form.
    std::unique_ptr<QWidget> novo(classe.Create ? classe.Create() : nullptr);
    if (!novo) throw Exception("A classe " + classe.ClassName + " não criou o formulario");
    novo->setObjectName(QString::fromStdString(classe.ClassName));
    QMdiSubWindow* sub = area->addSubWindow(novo.get());
    QWidget* form = novo.release();
    // A child that forgets to release itself must not stay behind as a hidden "open" window.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    FFilho = form;
    form->show();
    return form;
  } catch (const std::exception& e) {
    Mensagem(std::string("Erro em CriarLst:") + "\r" + e.what(), "MDI", MB_ICONERROR);
    return nullptr;
  }
}

// Deletion is deferred to the event loop, so a form may ask for its own release from one of its
// handlers.
void TMDI::ApagaForm(QWidget* form) {
  if (!form) return;
  // Releasing the frame releases the form in it.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) sub->deleteLater();
  else form->deleteLater();
}
