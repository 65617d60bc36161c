/*
 * Checks the Pix QR code picture from outside: the bitmap is written to a file and the zbarimg
 * program has to read back the same payload. It also checks that unusable input raises an error
 * instead of giving a picture.
 */
#include "payments/forms/pix_imagem.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <string>

#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace {

class PixImage : public testsupport::SchemaDbTest {
 protected:
  // Builds the smallest payment row these tests need. TipoPix "E" selects the static code; a test
  // that wants the dynamic one blanks it.
  TFormaPgtoDto Linha(const std::string& chave) {
    TFormaPgtoDto linha;
    linha.ChavePix = chave;
    linha.Valor = Currency::Parse("10");
    linha.TipoPix = "E";
    return linha;
  }
};

TEST_F(PixImage, AnOutsideReaderDecodesThePayload) {
  Conn().ExecDirect("DELETE FROM empresa");
  Conn().ExecDirect(
      "INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, cidade) VALUES ('Fulano de Tal', 'F', '', 'BRASILIA')");
  const TPix pix(Linha("123e4567-e12b-12d1-a456-426655440000"), Conn());
  const QByteArray bmp = GerarQrCode(pix);
  ASSERT_TRUE(bmp.startsWith("BM"));
  const QImage imagem = QImage::fromData(bmp, "BMP");
  EXPECT_EQ(imagem.width(), 400);
  EXPECT_EQ(imagem.height(), 400);
  // The quiet zone makes the corner white.
  EXPECT_EQ(imagem.pixel(0, 0), qRgb(255, 255, 255));

  testsupport::TempDir pasta;
  const QString arquivo = QString::fromStdString((pasta / "pix.bmp").string());
  {
    // The inner block closes the file, so its bytes are written out before the other program opens
    // it.
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bmp);
  }
  QProcess leitor;
  leitor.start("zbarimg", {"--raw", "-q", arquivo});
  ASSERT_TRUE(leitor.waitForFinished(-1));
  EXPECT_EQ(leitor.exitCode(), 0) << leitor.readAllStandardError().toStdString();
  // The reader ends its output with a line break, which is trimmed before the comparison.
  EXPECT_EQ(QString::fromUtf8(leitor.readAllStandardOutput()).trimmed().toStdString(), pix.PayLoadEstatico());
}

TEST_F(PixImage, RefusalsMakeNoImage) {
  const TPix longa(Linha(std::string(78, 'k')), Conn());
  EXPECT_THROW(GerarQrCode(longa), EParamError);
  // A dynamic code without the provider's https address makes no request.
  TFormaPgtoDto dinamica = Linha("k");
  dinamica.TipoPix = "";
  EXPECT_THROW(GerarQrCode(TPix(dinamica, Conn())), EParamError);
}

}  // namespace
