/*
 * Checks that the waiting window shows on creation, passes progress to its widget and goes with
 * its owner.
 */
#include "shell/forms/frm_aguarde_download.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace {

TEST(AguardeDownload, ShowsThePanelAndFeedsItsBarUntilItGoes) {
  std::unique_ptr<IJanelaAguarde> janela = CriarJanelaAguardeDownload();
  auto* w = dynamic_cast<TfrmAguardeDownload*>(janela.get());
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->isModal());
  EXPECT_EQ(w->size(), QSize(400, 200));
  EXPECT_EQ(w->Painel->text(), "Download em andamento");
  janela->Barra()->SetMax(1000);
  janela->Barra()->SetPosition(250);
  EXPECT_EQ(w->ProgressBar->maximum(), 1000);
  EXPECT_EQ(w->ProgressBar->value(), 250);
  // QPointer becomes null when the widget is destroyed, so it can be asked after w itself dangles.
  QPointer<QWidget> guarda(w);
  janela.reset();
  EXPECT_TRUE(guarda.isNull()) << "the window closes with the object";
}

}  // namespace
