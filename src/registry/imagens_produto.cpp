/*
 * Reads and changes a product's rows in produtos_imagem. Loading and counting are plain queries,
 * while each change is passed as a lambda to one helper that sets a savepoint, runs it and
 * commits. The caller therefore has nothing to commit afterwards, and receives any error as an
 * exception.
 */
#include "registry/imagens_produto.h"

#include <functional>
#include <optional>

#include "base/file_routines.h"
#include "base/jpeg_image.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"

namespace imagens_produto {

namespace {

// The change, then a commit; on a failure only what the change wrote is rolled back before the error goes on.
void Gravar(db::TConnection& conexao, const std::function<void()>& alteracao) {
  // The savepoint stands before the change, so work already pending on the connection survives a
  // failed change; after a successful one, the commit closes that work too.
  conexao.ExecDirect("SAVEPOINT imagens_produto");
  try {
    alteracao();
  } catch (...) {
    // An error from the rollback itself is swallowed here so that the rethrow below still carries
    // the change's own error.
    try {
      conexao.ExecDirect("ROLLBACK TO SAVEPOINT imagens_produto");
    } catch (...) {
    }
    throw;
  }
  conexao.Commit();
}

}  // namespace

std::vector<TImagemProduto> CarregarImagens(db::TConnection& conexao, int64_t idProduto) {
  std::vector<TImagemProduto> imagens;
  db::TQuery q(conexao, "SELECT idImagem, base64 FROM produtos_imagem WHERE idProduto = :id");
  q.ParamByName("id") = Variant(idProduto);
  q.Open();
  for (; !q.Eof(); q.Next()) {
    // A text that doesn't decode still gives an entry, with its key and empty bytes, so the row
    // can be deleted by that key.
    std::optional<std::string> bytes = Base64ParaStream(q.Field(1).AsString());
    imagens.push_back({q.Field(0).AsInt64(), bytes ? std::move(*bytes) : std::string()});
  }
  return imagens;
}

bool LimiteImagensAtingido(db::TConnection& conexao, int64_t idProduto) {
  db::TQuery q(conexao, "SELECT COUNT(*) FROM produtos_imagem WHERE idProduto = :id");
  q.ParamByName("id") = Variant(idProduto);
  q.Open();
  return q.Field(0).AsInt64() == 3;
}

void SalvarImagemArquivo(db::TConnection& conexao, int64_t idProduto, const std::string& caminho) {
  // The leading :: is needed: inside this namespace the plain name finds the three-parameter
  // function being defined, and the call wouldn't compile.
  Gravar(conexao, [&] { ::SalvarImagemArquivo(std::to_string(idProduto), caminho, false, conexao); });
}

void SalvarImagemCamera(db::TConnection& conexao, int64_t idProduto, const TJPEGImage& imagem) {
  Gravar(conexao, [&] { SalvarImagem(std::to_string(idProduto), imagem, false, false, conexao); });
}

void AdicionarImagemGaleria(db::TConnection& conexao, int64_t idProduto, const TJPEGImage& imagem) {
  // Only the fourth argument differs from the camera save: true adds the picture, false replaces
  // the existing ones.
  Gravar(conexao, [&] { SalvarImagem(std::to_string(idProduto), imagem, false, true, conexao); });
}

void RemoverImagens(db::TConnection& conexao, int64_t idProduto) {
  Gravar(conexao, [&] { ApagarImagem(std::to_string(idProduto), false, conexao); });
}

void ApagarImagemGaleria(db::TConnection& conexao, int64_t idImagem) {
  Gravar(conexao, [&] {
    db::TQuery q(conexao, "DELETE FROM produtos_imagem WHERE idImagem = :id");
    q.ParamByName("id") = Variant(idImagem);
    q.ExecSQL();
  });
}

}  // namespace imagens_produto
