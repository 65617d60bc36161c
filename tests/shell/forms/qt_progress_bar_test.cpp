/*
 * Checks that the adapter passes a transfer's total and position on to a QProgressBar, whose range
 * is an int. One test runs a whole download against a stub server, and the other two call SetMax
 * and SetPosition directly.
 */
#include "shell/forms/qt_progress_bar.h"

#include <gtest/gtest.h>

#include <QProgressBar>

#include "base/scripted_dialogs.h"
#include "fakes/http_stub.h"
#include "support/temp_dir.h"

TEST(QtProgressBar, ADownloadFillsTheBar) {
  fakes::THttpStub stub;
  stub.Enqueue(fakes::Reply(200, "OK", std::string(100000, 'x')));
  testsupport::TempDir dir;
  TScriptedDialogs dialogs;
  TDialogProviderScope scope(dialogs);
  QProgressBar widget;
  TQtProgressBar bar(&widget);
  TDownload download;
  download.URLDownload = stub.BaseUrl() + "/pacote";
  download.FileName = (dir / "pacote").string();
  download.ProgressBar = &bar;
  ASSERT_TRUE(download.Execute());
  EXPECT_EQ(widget.maximum(), 100000);
  EXPECT_EQ(widget.value(), 100000);
}

TEST(QtProgressBar, TotalsBeyondAnIntAreScaled) {
  QProgressBar widget;
  TQtProgressBar bar(&widget);
  // This is above the int limit of 2,147,483,647, so only proportions are checked: 2,500,000,000
  // must land on half of whatever maximum the widget got.
  const int64_t total = 5'000'000'000;
  bar.SetMax(total);
  bar.SetPosition(total / 2);
  EXPECT_GT(widget.maximum(), 0);
  EXPECT_EQ(widget.value(), widget.maximum() / 2);
  bar.SetPosition(total);
  EXPECT_EQ(widget.value(), widget.maximum());
}

TEST(QtProgressBar, AGoneWidgetIsLeftAlone) {
  auto* widget = new QProgressBar;
  TQtProgressBar bar(widget);
  delete widget;
  // The adapter outlives its widget here, so both calls must do nothing instead of touching freed
  // memory.
  bar.SetMax(10);
  bar.SetPosition(5);
}
