/*
 * Loads the pictures once, on the first request, and serves them by a number that counts from 1.
 */
#include "payments/forms/imagens_bandeiras.h"

#include <QString>

// Qt needs this explicit registration when resources are linked in from a static library.
static void RegistrarImagensBandeiras() { Q_INIT_RESOURCE(bandeiras); }

const std::vector<QPixmap>& ImagensBandeiras() {
  static const std::vector<QPixmap> imagens = [] {
    RegistrarImagensBandeiras();
    std::vector<QPixmap> lista;
    for (int n = 1; n <= 9; ++n)
      lista.emplace_back(QStringLiteral(":/bandeiras/bandeiras/bandeira_0%1.png").arg(n));
    lista.emplace_back(QStringLiteral(":/bandeiras/bandeiras/bandeira_outras.png"));
    return lista;
  }();
  return imagens;
}

// Code 99 gives 10; code 5 stays 5 and is found at index 4.
int NumeroImagemBandeira(int codigo) { return codigo > 98 ? 10 : codigo; }

QPixmap ImagemBandeira(int numero) {
  const std::vector<QPixmap>& imagens = ImagensBandeiras();
  if (numero < 1 || numero > static_cast<int>(imagens.size())) return {};
  return imagens[numero - 1];
}
