#pragma once
// TImportarNFe turns a TXT file of one or more NF-e into stock movements of the older movement layer: one
// movement of kind NFe per note, with its items, referenced documents, party and carrier, creating on the way
// the nature of operation, the AIDF "NFE", the party, the carrier and the products the database lacks. A note
// whose key (or, without a key, whose emitter, series and number) already stands on a movement is not stored
// again. A file is written as one unit (a savepoint of the open transaction); nothing is committed here.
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
  // importadas:" and one line per note, after a CR: "Nota N (ID: id)" for a stored note, "Nota N: já importada"
  // for one a movement holds already. The whole file is one unit (a savepoint of the open transaction): a note
  // that cannot be read or written rolls back every note of the file and gives HasError with "Nenhuma nota do
  // arquivo foi importada.", a CR and the note's failure. The progress window is closed in every case.
  TReturnBoolean Importar(const std::string& arquivo);
  // Clears the movement being prepared.
  void Clear();

 private:
  struct TResultadoNota;
  // The note at that position of the file, whose first line is the file's line linhaInicial; a note that cannot
  // be read or written raises Exception naming it ("Nota N, linha L: " for one not read, "Nota N, série S,
  // linha L: " for one not written) and its cause.
  TResultadoNota ImportarNotaTxt(std::vector<std::string> linhas, int posicao, size_t linhaInicial);
  // A movement holds the note: its key, or for a note without one its emitter, series and number.
  bool JaImportada(const nfe::TNFe& nota);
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
