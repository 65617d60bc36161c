/*
 * Blocks user input by filtering the events of the whole application. Two flags decide what is
 * dropped: fBloqueado stops keys, mouse, wheel and touch, while fDescartando stops only keys
 * during a purge. AtualizarFiltro must follow each change of a flag, as it installs or removes the
 * filter to match them.
 */
#include "payments/forms/tefd_entrada_qt.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

bool EhTecla(QEvent::Type tipo) {
  return tipo == QEvent::KeyPress || tipo == QEvent::KeyRelease || tipo == QEvent::ShortcutOverride ||
         tipo == QEvent::Shortcut;
}

bool EhEntrada(QEvent::Type tipo) {
  switch (tipo) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
      return true;
    default:
      return EhTecla(tipo);
  }
}

}  // namespace

TEntradaTEFDQt::~TEntradaTEFDQt() {
  // qApp is null once the application object is gone, and then there is no filter to remove.
  if (fInstalado && qApp) qApp->removeEventFilter(this);
}

void TEntradaTEFDQt::AtualizarFiltro() {
  const bool precisa = fBloqueado || fDescartando;
  // Acting only on a change keeps the filter installed at most once.
  if (precisa == fInstalado || !qApp) return;
  if (precisa)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
  fInstalado = precisa;
}

void TEntradaTEFDQt::BloquearEntrada(bool Bloqueia) {
  fBloqueado = Bloqueia;
  AtualizarFiltro();
}

void TEntradaTEFDQt::DescartarTeclas() {
  if (!qApp) return;
  // A null receiver removes the posted events of this type for all objects.
  QCoreApplication::removePostedEvents(nullptr, QEvent::KeyPress);
  QCoreApplication::removePostedEvents(nullptr, QEvent::KeyRelease);
  // Keys still in the window system's queue arrive now and meet the filter.
  fDescartando = true;
  // The filter has to be in place before processEvents, or the waiting keys would reach the
  // windows.
  AtualizarFiltro();
  QCoreApplication::processEvents();
  fDescartando = false;
  // If input is still locked, the filter stays installed.
  AtualizarFiltro();
}

void TEntradaTEFDQt::TrazerAplicacaoParaFrente() {
  QWidget* janela = QApplication::activeWindow();
  if (!janela) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible()) {
        janela = w;
        break;
      }
    }
  }
  if (!janela) return;
  janela->raise();
  janela->activateWindow();
}

bool TEntradaTEFDQt::eventFilter(QObject* watched, QEvent* event) {
  // Returning true ends the event here, so the watched object does not receive it.
  if (fBloqueado && EhEntrada(event->type())) return true;
  if (fDescartando && EhTecla(event->type())) return true;
  return QObject::eventFilter(watched, event);
}
