/*
 * Queues CheckSynchronize onto the application object's thread; without an application, Wake does
 * nothing.
 */
#include "base/forms/qt_main_thread_waker.h"

#include <QCoreApplication>
#include <QMetaObject>

void TQtMainThreadWaker::Wake() {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
}
