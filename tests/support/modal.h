#pragma once
// Steps that run inside a modal dialog's event loop once the dialog is up. Every wait is a timer under one parent,
// and the form tests' main drops what is still pending when a test ends: a wait whose dialog never came would
// otherwise act on a later test's windows, through references into a test that has finished.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace testsupport {

// The parent of every pending wait.
QObject& ModalWaits();
// Drops the waits still pending.
void DropModalWaits();

}  // namespace testsupport

// Runs step once on the next modal dialog, as soon as one is up.
template <typename T = QWidget>
void WhenModal(std::function<void(T*)> step) {
  auto* relogio = new QTimer(&testsupport::ModalWaits());
  relogio->setInterval(0);
  QObject::connect(relogio, &QTimer::timeout, relogio, [relogio, step] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    relogio->stop();
    relogio->deleteLater();
    step(qobject_cast<T*>(w));
  });
  relogio->start();
}

// Polls every 20 ms for a modal dialog of class T and runs step on it until step says it is done.
template <class T>
void WhenModalUntil(std::function<bool(T*)> step) {
  auto* relogio = new QTimer(&testsupport::ModalWaits());
  relogio->setInterval(20);
  QObject::connect(relogio, &QTimer::timeout, relogio, [relogio, step] {
    if (auto* janela = qobject_cast<T*>(QApplication::activeModalWidget()); janela && step(janela)) {
      relogio->stop();
      relogio->deleteLater();
    }
  });
  relogio->start();
}
