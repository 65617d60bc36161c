#pragma once
// The database, company, component and folders that the builder's tests share: a company in SP, an AIDF, a
// nature of operation, products with their NCM and ANP rows, and helpers that seed one movement with its items,
// accounts and referenced documents, build it and read the saved file back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "base/empresa.h"
#include "emission/builder/raiz_xml.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/db/query.h"
#include "platform/rtl/variant.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace raiztest {

using Colunas = std::map<std::string, Variant>;

// One row with every value bound; "REPLACE" over a row the schema seeds.
void Inserir(db::TConnection& conn, const std::string& tabela, const Colunas& colunas, const char* verbo = "INSERT");

class RaizXMLBase : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An NF-e sale in SP to a company of SP (valid CNPJ and state registration), no freight, numbered 123.
  void Movimento(int64_t id, const Colunas& extra = {});
  // 2 units of product 1 at 50.00, CFOP 5102, ICMS 000 at 18 %, no IPI, PIS and COFINS 01.
  void Item(int64_t mov, int idItem, const Colunas& extra = {});
  // A receivable of the movement, open, due 2027-01-10, of "Z1" (cash).
  void Conta(int64_t mov, const Colunas& extra = {});
  void Referencia(int64_t mov, const Colunas& colunas);
  // Commits the seeded rows, builds the movement into the component set to the model and returns Salvar's result.
  bool Construir(int64_t mov, bool nfce = false);
  // Salvar's message when it fails, "" when it builds.
  std::string ErroAoConstruir(int64_t mov, bool nfce = false);
  // libxml2's messages for the saved file with the signature block that signing adds.
  std::string ErrosSchema() const;
  // The saved file read by the NF-e reader into a fresh component.
  const nfe::TNFe& Lida();
  // The note in the builder's component.
  nfe::TNFe& Nota() const { return componente.NotasFiscais().Items(0).NFe(); }
  // A fingerprint of the rows the builder reads, through a second connection.
  std::string Retrato();

  mutable nfe::TDAZoNFe componente;
  std::unique_ptr<TRaizXML> raiz;
  std::unique_ptr<nfe::TDAZoNFe> leitor;
  testsupport::TempDir pastaTemp;
};

}  // namespace raiztest
