#pragma once
// The counter-sale window's panel: a plain panel, or a vertical gradient between two colours painted row by
// row, optionally cut to a rectangle with rounded corners.
#include <QColor>
#include <QFrame>

class QPainter;

class TPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent = nullptr);

  // Platform colour values: red in the low byte. Stored without repainting.
  int Color1() const { return fColor1; }
  void SetColor1(int cor) { fColor1 = cor; }
  int Color2() const { return fColor2; }
  void SetColor2(int cor) { fColor2 = cor; }
  bool Gradiente() const { return fGradiente; }
  // True also stops the panel from taking its parent's background; repaints.
  void SetGradiente(bool valor);
  bool Arrendondar() const { return fArrendondar; }
  // True rounds the panel at once; false leaves a shape already rounded as it is.
  void SetArrendondar(bool valor);

  // With Arrendondar: the shape becomes the client area with 20 x 20 corner ellipses; repaints.
  void MakeRounded();
  // The gradient or, without it, the plain panel.
  void Paint(QPainter& painter);

  // The colour of row n of a gradient H rows high: each channel Color1's plus the ceiling of n times its step,
  // kept to one byte.
  static QColor CorDaLinha(int color1, int color2, int altura, int linha);
  // A platform colour value as a Qt colour.
  static QColor Cor(int valor);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  int fColor1 = 0;
  int fColor2 = 0;
  bool fGradiente = false;
  bool fArrendondar = false;
};
