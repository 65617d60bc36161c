#pragma once
// The sale-facade tests: the whole schema, the program's data module on it (its one connection is the one the
// facade and the postings work on), a fixed clock, the logged-in operator and scripted dialogs.
#include <memory>
#include <string>
#include <vector>

#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "entities/venda_dto.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"
#include "support/textos_mensagens.h"

namespace saletest {

class VendaDbTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    SetApplicationFolder(pasta.Path().string());
    SetNowSource([this] { return agora; });
    dm = std::make_unique<TDM1>();
    DM1 = dm.get();
    dm->FDConnection.SetParams(Params());
    dm->FDConnection.Open();
    IdOperador = "5";
    NomeOperador = "Ana";
  }
  void TearDown() override {
    IdOperador.clear();
    NomeOperador.clear();
    DM1 = nullptr;
    dm.reset();
    SetNowSource(nullptr);
    SetApplicationFolder("");
    SchemaDbTest::TearDown();
  }

  db::TConnection& Programa() { return dm->FDConnection; }
  // Runs on the program's connection, inside its open transaction.
  void Exec(const std::string& sql) { Programa().ExecDirect(sql); }
  static std::string Valor(db::TConnection& conexao, const std::string& sql) {
    db::TQuery q(conexao, sql);
    q.Open();
    return q.Eof() ? "<none>" : q.IsNull(0) ? "<null>" : q.Field(0).AsString();
  }
  // What the program's connection reads.
  std::string Valor(const std::string& sql) { return Valor(Programa(), sql); }
  // What another station reads: only what is committed.
  std::string Outra(const std::string& sql) {
    Conn().Commit();
    return Valor(Conn(), sql);
  }

  // A setting written through the program's helper on its connection, committed.
  void Config(const char* grupo, const char* chave, const char* valor) {
    SetConfig(grupo, chave, Variant(std::string(valor)), Programa(), false);
    Programa().Commit();
  }
  // The texts of the message boxes shown so far.
  std::vector<std::string> Textos() const { return testsupport::TextosMensagens(dialogs); }
  // Product 101, a taxed good sold by the unit, left uncommitted.
  void ProdutoArroz() {
    Exec("INSERT INTO produtos (idProduto, nome, un, cstICMS, cstPIS, cstCOFINS, cstIPI, origem, codCfop, tpManufatura, "
         "pICMS, pPIS, pCOFINS) VALUES (101, 'ARROZ', 'UN', '00', '01', '01', '99', '0', '5102', 'T', 18, 0.65, 3)");
  }

  // A product item of quantity 1 at that unit price.
  static std::unique_ptr<TItemVendaDto> Item(const char* valUn, int64_t idProduto = 1, const char* qtde = "1") {
    auto i = std::make_unique<TItemVendaDto>();
    i->IdProduto = idProduto;
    i->Nome = "PRODUTO " + std::to_string(idProduto);
    i->Un = "UN";
    i->Tipo = "P";
    i->Qtde = Currency::Parse(qtde);
    i->ValUn = Currency::Parse(valUn);
    return i;
  }

  TDateTime agora = EncodeDateTime(2024, 3, 3, 10, 15, 0);
  testsupport::TempDir pasta;
  TScriptedDialogs dialogs;
  TDialogProviderScope escopo{dialogs};
  std::unique_ptr<TDM1> dm;
};

}  // namespace saletest
