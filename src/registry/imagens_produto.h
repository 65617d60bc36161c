#pragma once
// The pictures of a product (rows of produtos_imagem, base64 of the JPEG bytes) as the product record changes
// them: each change is committed at once, and a failure takes back only what that change wrote.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/connection.h"

class TJPEGImage;

namespace imagens_produto {

struct TImagemProduto {
  int64_t Id;
  std::string Jpeg;
};

// Every picture of the product, in the order read (the first is the main image).
std::vector<TImagemProduto> CarregarImagens(db::TConnection& conexao, int64_t idProduto);
// The product has exactly three pictures.
bool LimiteImagensAtingido(db::TConnection& conexao, int64_t idProduto);
// The file's JPEG replaces every picture of the product ("Tamanho da imagem excedeu 100 Kb." above 100 KB).
void SalvarImagemArquivo(db::TConnection& conexao, int64_t idProduto, const std::string& caminho);
// A picture taken by the camera replaces every picture; a gallery picture is added. Both are named "webcam".
void SalvarImagemCamera(db::TConnection& conexao, int64_t idProduto, const TJPEGImage& imagem);
void AdicionarImagemGaleria(db::TConnection& conexao, int64_t idProduto, const TJPEGImage& imagem);
// Every picture of the product; one gallery picture by its key.
void RemoverImagens(db::TConnection& conexao, int64_t idProduto);
void ApagarImagemGaleria(db::TConnection& conexao, int64_t idImagem);

}  // namespace imagens_produto
