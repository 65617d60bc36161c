/*
 * Checks how TEntradaTEFDQt controls the operator's input: a lock that swallows keys and clicks
 * until it is lifted, the discarding of keys still waiting in the event queue, and the raising of
 * the application window. Each test uses real widgets and judges by the effect on them.
 */
#include "payments/forms/tefd_entrada_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

TEST(TEntradaTEFDQtTest, LockedInputNeverReachesTheWindows) {
  QLineEdit campo;
  campo.show();
  QPushButton botao("OK");
  int cliques = 0;
  QObject::connect(&botao, &QPushButton::clicked, [&] { ++cliques; });
  botao.show();

  TEntradaTEFDQt entrada;
  entrada.BloquearEntrada(true);
  QTest::keyClicks(&campo, "123");
  QTest::mouseClick(&botao, Qt::LeftButton);
  EXPECT_EQ(campo.text(), "");
  EXPECT_EQ(cliques, 0);

  entrada.BloquearEntrada(false);
  QTest::keyClicks(&campo, "45");
  QTest::mouseClick(&botao, Qt::LeftButton);
  EXPECT_EQ(campo.text(), "45");
  EXPECT_EQ(cliques, 1);
}

TEST(TEntradaTEFDQtTest, QueuedKeysAreDiscarded) {
  QLineEdit campo;
  campo.show();
  TEntradaTEFDQt entrada;
  // A posted event waits in the queue, unlike keyClicks, which delivers at once. The discard must
  // therefore come before processEvents, or the 7 would reach the edit.
  QCoreApplication::postEvent(&campo, new QKeyEvent(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7"));
  entrada.DescartarTeclas();
  QCoreApplication::processEvents();
  EXPECT_EQ(campo.text(), "");
  // Afterwards typing works again.
  QTest::keyClicks(&campo, "8");
  EXPECT_EQ(campo.text(), "8");
}

TEST(TEntradaTEFDQtTest, BringsTheWindowToTheFront) {
  QWidget janela;
  janela.show();
  QApplication::setActiveWindow(nullptr);
  TEntradaTEFDQt entrada;
  entrada.TrazerAplicacaoParaFrente();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), &janela);
}

}  // namespace
