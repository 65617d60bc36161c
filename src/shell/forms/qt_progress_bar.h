#pragma once
// A QProgressBar as the download's progress bar. Totals beyond an int are shown in scaled units.
#include <QProgressBar>
#include <QPointer>

#include "shell/download.h"

class TQtProgressBar : public IProgressBar {
 public:
  explicit TQtProgressBar(QProgressBar* bar) : fBar(bar) {}
  void SetMax(int64_t value) override;
  void SetPosition(int64_t value) override;

 private:
  QPointer<QProgressBar> fBar;
  int64_t fScale = 1;
};
