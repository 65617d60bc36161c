// The product's pictures as the record form changes them: committed at once, a failure taking back only its own
// writes.
#include <gtest/gtest.h>

#include "base/file_routines.h"
#include "base/jpeg_image.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "registry/imagens_produto.h"
#include "support/file_bytes.h"
#include "support/jpeg_fixture.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace {

using namespace imagens_produto;
using testsupport::MakeJpeg;

// Two products are seeded so that a change to the pictures of one can be shown to leave those of
// the other alone.
class ImagensProduto : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    Exec("INSERT INTO produtos (idProduto, nome) VALUES (20, 'CAFE'), (21, 'CHA')");
    Conn().Commit();
  }
  // What another session sees: only committed rows.
  std::vector<std::string> Comitados() {
    // A separate connection cannot see pending writes, so a picture listed here was committed by
    // the tested function itself; the tests never commit after calling one.
    auto outra = Connect();
    db::TQuery q(*outra, "SELECT CONCAT_WS('|', idProduto, nome) FROM produtos_imagem ORDER BY idImagem");
    q.Open();
    std::vector<std::string> linhas;
    for (; !q.Eof(); q.Next()) linhas.push_back(q.Field(0).AsString());
    return linhas;
  }
  TJPEGImage Imagem(int lado) {
    TJPEGImage i;
    i.LoadFromBytes(MakeJpeg(lado, lado, false));
    return i;
  }
  testsupport::TempDir dir;
};

TEST_F(ImagensProduto, AFileReplacesEveryPictureAndTheGalleryHoldsThreeNamedWebcam) {
  // Three pictures reach the limit for product 20, while product 21 with its single picture stays
  // below it.
  for (int i = 0; i < 3; ++i) AdicionarImagemGaleria(Conn(), 20, Imagem(20 + i));
  AdicionarImagemGaleria(Conn(), 21, Imagem(10));
  EXPECT_TRUE(LimiteImagensAtingido(Conn(), 20));
  EXPECT_FALSE(LimiteImagensAtingido(Conn(), 21));
  EXPECT_EQ(Comitados(), (std::vector<std::string>{"20|webcam", "20|webcam", "20|webcam", "21|webcam"}));
  const std::string jpeg = MakeJpeg(32, 24, false);
  WriteFileBytes(dir / "foto-1.jpg", jpeg);
  // One file takes the place of all three pictures. Its row comes last because the listing follows
  // idImagem, and its name is stored without hyphen and dot: "foto-1.jpg" becomes "foto1jpg".
  SalvarImagemArquivo(Conn(), 20, (dir / "foto-1.jpg").string());
  EXPECT_EQ(Comitados(), (std::vector<std::string>{"21|webcam", "20|foto1jpg"}));
  const std::vector<TImagemProduto> lidas = CarregarImagens(Conn(), 20);
  ASSERT_EQ(lidas.size(), 1u);
  // The stored base64 decodes to the file's bytes.
  EXPECT_EQ(lidas[0].Jpeg, jpeg);
  ApagarImagemGaleria(Conn(), CarregarImagens(Conn(), 21)[0].Id);
  // A camera picture also replaces what the product had, here the file just saved, whereas the
  // gallery call above adds to it.
  SalvarImagemCamera(Conn(), 20, Imagem(15));
  EXPECT_EQ(Comitados(), (std::vector<std::string>{"20|webcam"}));
  RemoverImagens(Conn(), 20);
  EXPECT_TRUE(Comitados().empty());
}

TEST_F(ImagensProduto, AFailedPictureKeepsTheOldOnesAndTakesBackOnlyItsOwnWrites) {
  // Committed by the call itself, so the update below is left pending on its own.
  AdicionarImagemGaleria(Conn(), 20, Imagem(20));
  // A posted row of the form waits in the transaction; the picture's failure must not take it back.
  Exec("UPDATE produtos SET nome = 'CAFE FORTE' WHERE idProduto = 20");
  WriteFileBytes(dir / "grande.jpg", MakeJpeg(400, 400, true));
  // Confirms that the generated file really exceeds 100 x 1024 = 102400 bytes, so that the refusal
  // below is about its size.
  ASSERT_GT(ReadFileBytes(dir / "grande.jpg").size(), 102400u);
  try {
    SalvarImagemArquivo(Conn(), 20, (dir / "grande.jpg").string());
    FAIL() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Tamanho da imagem excedeu 100 Kb.");
  }
  // The extension is right but the content is not, so the refusal comes from decoding the bytes.
  WriteFileBytes(dir / "falsa.jpg", "not a jpeg");
  EXPECT_THROW(SalvarImagemArquivo(Conn(), 20, (dir / "falsa.jpg").string()), EConvertError);
  EXPECT_EQ(Comitados(), (std::vector<std::string>{"20|webcam"}));
  // Read on the same connection, where the pending update is visible. Had a failed picture rolled
  // back the whole transaction, the name would be "CAFE" again.
  db::TQuery q(Conn(), "SELECT nome FROM produtos WHERE idProduto = 20");
  q.Open();
  EXPECT_EQ(q.Field(0).AsString(), "CAFE FORTE");
}

}  // namespace
