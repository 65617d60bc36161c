/*
 * Turns the module matrix of a PIX code into picture bytes held in memory, with no temporary file.
 */
#include "payments/forms/pix_imagem.h"

#include <QBuffer>
#include <QImage>

QByteArray GerarQrCode(const TPix& pix) {
  const std::vector<std::vector<bool>> modulos = pix.ModulosQrCode();
  const int lado = static_cast<int>(modulos.size());
  // The matrix is taken as square: its row count gives both sides. With 25 modules, each becomes
  // 16 pixels wide after scaling to 400.
  QImage imagem(lado, lado, QImage::Format_RGB32);
  for (int y = 0; y < lado; ++y)
    for (int x = 0; x < lado; ++x)
      imagem.setPixel(x, y, modulos[static_cast<size_t>(y)][static_cast<size_t>(x)] ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  // Smoothing would grey the module edges that a reader must see sharp.
  const QImage final = imagem.scaled(400, 400, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  final.save(&buffer, "BMP");
  return bytes;
}
