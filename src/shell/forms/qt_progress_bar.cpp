/*
 * Fits 64-bit totals into QProgressBar's int: 5 GiB gives fScale 1024 and a maximum of 5242880,
 * and positions are divided likewise.
 */
#include "shell/forms/qt_progress_bar.h"

#include <algorithm>
#include <climits>

void TQtProgressBar::SetMax(int64_t value) {
  if (!fBar) return;
  fScale = 1;
  while (value / fScale > INT_MAX) fScale *= 1024;
  fBar->setMaximum(static_cast<int>(value / fScale));
}

void TQtProgressBar::SetPosition(int64_t value) {
  if (fBar) fBar->setValue(static_cast<int>(std::min<int64_t>(value / fScale, INT_MAX)));
}
