/*
 * Draws the panel and keeps its shape in step with its size. A paint event leaves a plain panel to
 * QFrame, or has Paint draw one line per pixel row in the colour CorDaLinha works out. Resizing
 * and SetArrendondar both go through MakeRounded, because a mask cut for an earlier size would not
 * fit the new one.
 */
#include "sale/forms/painel_venda.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <cmath>

TPanel::TPanel(QWidget* parent) : QFrame(parent) {}

// The lowest byte is red: 0x0080FF gives red 255, green 128, blue 0.
QColor TPanel::Cor(int valor) { return QColor(valor & 0xFF, (valor >> 8) & 0xFF, (valor >> 16) & 0xFF); }

void TPanel::SetGradiente(bool valor) {
  fGradiente = valor;
  if (valor) {
    setAutoFillBackground(false);
    // Qt then skips erasing the background, which works because the gradient covers every row.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
  }
  update();
}

void TPanel::SetArrendondar(bool valor) {
  fArrendondar = valor;
  MakeRounded();
}

void TPanel::MakeRounded() {
  if (!fArrendondar) return;
  QPainterPath caminho;
  // Corner ellipses of 20 x 20: radius 10 on each axis.
  caminho.addRoundedRect(QRectF(rect()), 10, 10);
  setMask(QRegion(caminho.toFillPolygon().toPolygon()));
  update();
}

// A channel going from 0 to 255 over 100 rows has a step of 2.55, so row 10 gets the ceiling of
// 25.5, 26. A height of 0 gives a step of 0 instead of a division by zero.
QColor TPanel::CorDaLinha(int color1, int color2, int altura, int linha) {
  auto canal = [&](int deslocamento) {
    const int c1 = (color1 >> deslocamento) & 0xFF;
    const int c2 = (color2 >> deslocamento) & 0xFF;
    const double passo = altura > 0 ? static_cast<double>(c2 - c1) / altura : 0.0;
    return (c1 + static_cast<int>(std::ceil(linha * passo))) & 0xFF;
  };
  return QColor(canal(0), canal(8), canal(16));
}

void TPanel::Paint(QPainter& painter) {
  const QRect r = rect();
  if (!fGradiente) {
    if (autoFillBackground()) painter.fillRect(r, palette().window());
    return;
  }
  for (int n = 0; n < r.height(); ++n) {
    painter.setPen(CorDaLinha(fColor1, fColor2, r.height(), n));
    painter.drawLine(r.left(), r.top() + n, r.right(), r.top() + n);
  }
}

void TPanel::paintEvent(QPaintEvent* e) {
  if (!fGradiente) {
    QFrame::paintEvent(e);
    return;
  }
  QPainter painter(this);
  Paint(painter);
}

void TPanel::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  MakeRounded();
}
