#pragma once
// Runs a step inside the next modal dialog's event loop, once the dialog is up.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

template <typename T = QWidget>
void WhenModal(std::function<void(T*)> step) {
  QTimer::singleShot(0, [step] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) {
      WhenModal<T>(step);
      return;
    }
    step(qobject_cast<T*>(w));
  });
}
