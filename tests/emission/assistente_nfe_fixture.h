#pragma once
// What the tests of the issue wizard's business object share: the data module on its own connection with the
// shared queries, scripted dialogs, today 14/12/2026 10:30 in SP, and fixture natures (10 a sale, 11 a
// transfer with a dated remark, 12 without an outbound CFOP), CFOPs with their tax rows (5102 one row, 6102
// two), a product, cities and NF-e AIDFs 3 (series 2, room left), 4 (series 1, full) and 6 (series 3).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "emission/assistente_nfe_blo.h"
#include "platform/db/query.h"
#include "support/schema_db_test.h"
#include "support/sp_company.h"

namespace assistentetest {

using nfe::TAssistenteNFeBlo;

class TAssistenteTeste : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    SetNowSource([] { return EncodeDateTime(2026, 12, 14, 10, 30, 0); });
    escopo_ = std::make_unique<TDialogProviderScope>(dialogos_);
    DadosEmpresa = testsupport::EmpresaSP();
    TipoListaMovimentacao = "S";
    IdOperador = "4";
    Conn().ExecScript(
        "DELETE FROM impostos; DELETE FROM cfops; DELETE FROM aidfs;"
        "INSERT INTO nat_op (idNatOp, descricao, tipo, obs, alteraProduto, transferencia) VALUES"
        " (10, 'VENDA TESTE', 'S', NULL, 'N', 'N'),"
        " (11, 'TRANSFERENCIA TESTE', 'S', 'Transferência de @dataAtual', 'S', 'S'),"
        " (12, 'SEM CFOP FORA', 'S', NULL, 'S', 'N');"
        "INSERT INTO cfops (codCfop, idNatOp, descricao) VALUES"
        " ('5405', 10, 'b'), ('5102', 10, 'a'), ('6102', 10, 'c'), ('7102', 10, 'd'),"
        " ('5152', 11, 'f'), ('5949', 12, 'g');"
        "INSERT INTO impostos (codCfop, cstICMS, pRedICMS, pICMS, pAgrICMSST, pRedICMSST, pICMSST, cstPIS, pPIS,"
        " cstCOFINS, pCOFINS, cstIPI, pIPI) VALUES"
        " ('5102', '00', 10, 18, 40, 0, 18, '01', 1.65, '01', 7.6, '50', 10),"
        " ('7102', '41', 0, 0, 0, 0, 0, '08', 0, '08', 0, '53', 0),"
        " ('6102', '20', 0, 12, 0, 0, 0, '01', 1, '01', 2, '50', 0), ('6102', '20', 0, 7, 0, 0, 0, '01', 1, '01', 2, "
        "'50', 0);"
        "INSERT INTO produtos (idProduto, nome, un) VALUES (1, 'PRODUTO', 'UN');"
        "REPLACE INTO cidades (codCidade, uf, cidade) VALUES ('9100001', 'SP', 'CIDADE TESTE SP'),"
        " ('9100002', 'RJ', 'CIDADE TESTE RJ'), ('9999999', 'EX', 'EXTERIOR');"
        "INSERT INTO aidfs (idAidf, especie, serie, aidf, numInicial, numFinal, ultimoNumero, dtInicio, dtFim) VALUES"
        " (3, 'NFe', '2', 'NFE2', 1, 100, 5, '2000-01-01', '2099-12-31'),"
        " (4, 'NFe', '1', 'NFE1', 1, 100, 100, '2000-01-01', '2099-12-31'),"
        " (5, 'NFCe', '0', 'NFCE', 1, 100, NULL, '2000-01-01', '2099-12-31'),"
        " (6, 'NFe', '3', 'NFE3', 1, 100, NULL, '2000-01-01', '2099-12-31');");
    Conn().Commit();
    dm_ = std::make_unique<TDM1>();
    dm_->FDConnection.SetParams(Params());
    dm_->FDConnection.Open();
  }
  void TearDown() override {
    blo_.reset();
    dm_.reset();
    escopo_.reset();
    SchemaDbTest::TearDown();
  }

  // One committed row of `tabela` with these columns.
  void Inserir(const std::string& tabela, const std::map<std::string, Variant>& colunas) {
    std::string nomes, valores;
    for (const auto& [k, v] : colunas) {
      nomes += (nomes.empty() ? "" : ", ") + k;
      valores += (valores.empty() ? ":" : ", :") + k;
    }
    db::TQuery q(Conn(), "INSERT INTO " + tabela + " (" + nomes + ") VALUES (" + valores + ")");
    for (const auto& [k, v] : colunas) q.ParamByName(k) = v;
    q.ExecSQL();
    Conn().Commit();
  }
  // Movement 9 afresh (the data module's uncommitted work given up): an own NF-e in assembly to SP, with the given
  // columns.
  void Movimento(const std::map<std::string, Variant>& extra = {}) {
    dm_->zqItens.Close();
    dm_->zqMovimentacao.Close();
    dm_->FDConnection.Rollback();
    Conn().ExecScript("DELETE FROM movimentacao WHERE idMovimentacao = 9;");
    std::map<std::string, Variant> c = {{"idMovimentacao", Variant(int64_t{9})},
                                        {"tpNota", Variant("NFe")},
                                        {"stMov", Variant("M")},
                                        {"docProprio", Variant("S")},
                                        {"modoMov", Variant("S")},
                                        {"uf", Variant("SP")},
                                        {"numNF", Variant(int32_t{0})},
                                        {"modFrete", Variant(int32_t{9})},
                                        {"dtEmissao", Variant("2026-12-14")},
                                        {"dtMovimentacao", Variant("2026-12-14")}};
    for (const auto& [k, v] : extra) c[k] = v;
    Inserir("movimentacao", c);
  }
  // Item `id` of movement 9 with the given columns over 2 x 50.00 under CFOP 5102.
  void Item(int id, const std::map<std::string, Variant>& extra = {}) {
    std::map<std::string, Variant> c = {{"idMovimentacao", Variant(int64_t{9})},
                                        {"idItem", Variant(int32_t{id})},
                                        {"idProduto", Variant(int64_t{1})},
                                        {"tipo", Variant("P")},
                                        {"qtde", Variant("2")},
                                        {"valUn", Variant("50")},
                                        {"subTotal", Variant("100")},
                                        {"codCfop", Variant("5102")}};
    for (const auto& [k, v] : extra) c[k] = v;
    Inserir("itens", c);
  }
  // The business object on the shared queries, positioned on movement 9 as committed.
  TAssistenteNFeBlo& Blo() {
    dm_->zqItens.Close();
    dm_->zqMovimentacao.Close();
    dm_->FDConnection.Rollback();
    dm_->zqMovimentacao.Open();
    EXPECT_TRUE(dm_->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{9})}));
    if (!dm_->zqItens.Active()) dm_->zqItens.Open();
    blo_ = std::make_unique<TAssistenteNFeBlo>(dm_->zqMovimentacao, dm_->zqItens);
    return *blo_;
  }
  // The business object on a new movement appended to the shared query, as the main menu leaves it.
  TAssistenteNFeBlo& BloNovo() {
    dm_->zqItens.Close();
    dm_->zqMovimentacao.Close();
    dm_->FDConnection.Rollback();
    dm_->zqMovimentacao.Open();
    dm_->zqMovimentacao.Append();
    dm_->zqMovimentacao.FieldByName("tpNota") = Variant("NFe");
    dm_->zqMovimentacao.FieldByName("modoMov") = Variant("S");
    dm_->zqMovimentacao.FieldByName("numNF") = Variant(int32_t{0});
    dm_->zqMovimentacao.FieldByName("dtEmissao") = Variant::Date(EncodeDate(2026, 12, 14));
    dm_->zqMovimentacao.FieldByName("dtMovimentacao") = Variant::Date(EncodeDate(2026, 12, 14));
    blo_ = std::make_unique<TAssistenteNFeBlo>(dm_->zqMovimentacao, dm_->zqItens);
    return *blo_;
  }
  std::string Mov(const std::string& campo) { return dm_->zqMovimentacao.FieldByName(campo).AsString(); }
  // A column as stored, read on the test's own connection after the data module's work is committed.
  std::string Valor(const std::string& sql) {
    dm_->FDConnection.Commit();
    Conn().Rollback();
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Eof() ? "<none>" : q.Field(0).AsString();
  }
  std::vector<TDialogCall> Caixas() const { return dialogos_.CallsOf(TDialogCallKind::Mensagem); }
  // Person `id`: a company customer in CIDADE TESTE SP, with the given columns.
  void Pessoa(int id, const std::map<std::string, Variant>& extra) {
    std::map<std::string, Variant> c = {{"idPessoa", Variant(int32_t{id})},
                                        {"tipo", Variant("J")},
                                        {"tpCliente", Variant("S")},
                                        {"codCidade", Variant("9100001")},
                                        {"codPais", Variant("1058")}};
    for (const auto& [k, v] : extra) c[k] = v;
    Inserir("pessoas", c);
  }
  // A list of the wizard run as the lookup-list dialog runs it, with the operator's search.
  std::unique_ptr<db::TQueryDataSet> Lista(const nfe::TListaAuxiliarNFe& lista, const std::string& busca) {
    int marcadores = 0;
    auto ds = std::make_unique<db::TQueryDataSet>(dm_->FDConnection);
    ds->SetSQLText(TrocarMarcadoresBusca(lista.SQL, "busca", marcadores));
    if (marcadores > 0) ds->ParamByName("busca") = Variant("%" + PadraoBuscaLike(busca) + "%");
    for (const auto& [nome, valor] : lista.Parametros) ds->ParamByName(nome) = valor;
    ds->Open();
    return ds;
  }

  TScriptedDialogs dialogos_;
  std::unique_ptr<TDialogProviderScope> escopo_;
  std::unique_ptr<TDM1> dm_;
  std::unique_ptr<TAssistenteNFeBlo> blo_;
};

}  // namespace assistentetest
