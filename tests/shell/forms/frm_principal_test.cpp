#include "shell/forms/frm_principal.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

TEST(TfrmPrincipal, OpensAndClosesMdiChildren) {
  TfrmPrincipal w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.windowTitle(), "Velmora");
  auto* act = w.findChild<QAction*>("actJanelaExemplo");
  ASSERT_NE(act, nullptr);
  act->trigger();
  ASSERT_EQ(w.QuantidadeFilhos(), 1);
  QPointer<QMdiSubWindow> sub = w.MdiArea()->subWindowList().first();
  EXPECT_EQ(sub->widget()->objectName(), "frmExemplo");
  sub->close();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(sub.isNull());
  EXPECT_EQ(w.QuantidadeFilhos(), 0);
  w.AbrirJanelaExemplo();
  w.AbrirJanelaExemplo();
  EXPECT_EQ(w.QuantidadeFilhos(), 2);
  EXPECT_TRUE(w.close());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(w.QuantidadeFilhos(), 0);
}
