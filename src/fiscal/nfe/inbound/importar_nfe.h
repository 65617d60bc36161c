#pragma once
// TImportarNFe turns a TXT file of one or more NF-e into stock movements of the older movement layer: one
// movement of kind NFe per note, with its items, referenced documents, party and carrier, creating on the way
// the nature of operation, the AIDF "NFE", the party, the carrier and the products the database lacks. A note
// whose key already stands on a movement is not stored again. Each note is written as one unit (a savepoint of
// the open transaction); nothing is committed here.
#include <memory>
#include <string>
#include <vector>

#include "persistence/result_records.h"
#include "platform/db/connection.h"

class TMovimentacaoBlo;

namespace nfe {
class TNFe;
}

namespace inbound {

class TImportarNFe {
 public:
  // EParamError "Informe um conector" without a connection.
  explicit TImportarNFe(db::TConnection* aConector);
  ~TImportarNFe();
  TImportarNFe(const TImportarNFe&) = delete;
  TImportarNFe& operator=(const TImportarNFe&) = delete;

  // A missing file: HasError with "Arquivo não encontrado"; a name not ending in ".txt" (any case): HasError
  // with an empty text; an empty file: HasError with "Arquivo vazio". Otherwise Value true with "Notas
  // importadas:" and one line per note, after a CR: "Nota N (ID: id)" for a stored note, "Nota N: reason" for
  // one that was not. A failure while a note is read or prepared raises "TImportarNFe.Importar " + its text;
  // the notes stored before stay. The progress window is closed in every case.
  TReturnBoolean Importar(const std::string& arquivo);
  // Clears the movement being prepared.
  void Clear();

 private:
  struct TResultadoNota;
  TResultadoNota ImportarNotaTxt(std::vector<std::string> linhas);
  void GravarNota(const nfe::TNFe& nota, TResultadoNota& resultado);
  int32_t ObterNaturezaOperacao(const nfe::TNFe& nota);
  void ObterAidf(const nfe::TNFe& nota);
  void ObterPessoa(const nfe::TNFe& nota);
  void ObterTransportador(const nfe::TNFe& nota);
  int64_t ObterProduto(const nfe::TNFe& nota, int indice);
  void VincularCfopNaturezaOperacao(int32_t idNatOp, const std::string& codCfop);

  db::TConnection* fConector;
  std::unique_ptr<TMovimentacaoBlo> fMoviBlo;
};

// The movement list's TXT import: TImportarNFe on the connection; a raised failure comes back as HasError with
// its text.
TReturnBoolean ImportarArquivoTxt(db::TConnection& conector, const std::string& arquivo);

}  // namespace inbound
