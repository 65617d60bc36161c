#pragma once
// TRaizXML: one stored movement (its movimentacao row, items, accounts and referenced documents) as one NF-e
// or NFC-e inside an NF-e component, generated and saved to the process's private temporary folder for the
// emitter to load. It only reads the database, on the connection it was given.
#include <cstdint>
#include <memory>
#include <string>

#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/rtl/currency.h"

namespace db {
class TQuery;
}

namespace nfe {
class TDAZoNFe;
class TNFe;
struct TDetCollectionItem;
}  // namespace nfe

class TRaizXML {
 public:
  // Fills the given component (the emitter's), or, with none, one of its own configured from the settings.
  TRaizXML(db::TConnection& aConector, nfe::TDAZoNFe* aDAZoNFe);
  // The same on the program's connection (TConnectionFactory).
  explicit TRaizXML(nfe::TDAZoNFe* aDAZoNFe);
  // Removes the saved file and frees the own component.
  ~TRaizXML();
  TRaizXML(const TRaizXML&) = delete;
  TRaizXML& operator=(const TRaizXML&) = delete;

  int64_t Movimentacao() const { return FMov; }
  void SetMovimentacao(int64_t value) { FMov = value; }
  // The 44 digits of the component's first note; "" without one.
  std::string ChaveNfe() const;
  // The file of the last successful Salvar.
  const std::string& FileName() const { return fFileName; }
  nfe::TDAZoNFe& DAZoNFe() const { return *fDAZoNFe; }

  // Builds the movement into the component's only note and saves its XML; true, or Exception
  // "TRaizXML.Salvar" + CR + the reason (the note keeps what was filled before the failure).
  bool Salvar();
  // The business rules of the component's notes: HasError false when they pass, else the texts in Value.
  TReturnString Validar();

  // The text as a 64-bit integer; Exception " " + label + " inválido" otherwise (also when empty).
  static int64_t ConverterInteiro(const std::string& texto, const std::string& label);

 private:
  struct TConstrucao;

  void Construir();
  void PreencherIde(TConstrucao& b);
  void PreencherEmit(TConstrucao& b);
  void PreencherDest(TConstrucao& b);
  void PreencherItem(TConstrucao& b);
  void PreencherProduto(TConstrucao& b, nfe::TDetCollectionItem& det);
  void PreencherImpostos(TConstrucao& b, nfe::TDetCollectionItem& det);
  void PreencherTotais(TConstrucao& b);
  void PreencherTransporte(TConstrucao& b);
  void PreencherContas(TConstrucao& b);
  void PreencherAdicionais(TConstrucao& b);
  void GravarArquivo();
  void ApagarArquivo();

  std::unique_ptr<nfe::TDAZoNFe> fProprio;
  nfe::TDAZoNFe* fDAZoNFe = nullptr;
  db::TConnection& FConector;
  int64_t FMov = 0;
  std::string fFileName;
};
