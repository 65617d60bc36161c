// Building and saving the NFC-e of a counter sale of 50 items from its stored movement (the movement, items,
// NCM rates and a cash payment with change on the whole schema), as the counter sale does for every sale.
// Held to: no figure was set; the counter sale builds one such note per sale, so the median is reported.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/empresa.h"
#include "emission/builder/raiz_xml.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "schema_database.h"
#include "support/temp_dir.h"

namespace {

// The seeding statements write 50 and movement 1 as literals (seq_1_to_50, idMovimentacao 1), so a
// change to this constant or the next has to be made there too.
constexpr int kItens = 50;
constexpr int64_t kMovimento = 1;
const char* const kBanco = "velmora_bench_nfe_builder";

db::TConnection& Banco() {
  // Declared before the connection and static like it, so the folder exists before the setup hands
  // out its path and outlives the connection.
  static testsupport::TempDir pasta;
  static std::unique_ptr<db::TConnection> conn = [] {
    std::unique_ptr<db::TConnection> c = benchsupport::BancoComEsquema(kBanco);
    // These keys tie the rows together: 901 is repeated in the movement's idAidf, '22030000' in
    // the products' ncm and 'Z1' in the payment's codTipoPg.
    c->ExecDirect("INSERT INTO aidfs (idAidf, especie, serie, aidf) VALUES (901, 'NFCE', '1', '1')");
    c->ExecDirect("INSERT INTO ncm (codNcm, pNacional, pEstadual, pMunicipal) VALUES ('22030000', 10, 18, 0)");
    c->ExecDirect("INSERT INTO tipo_pg (codTipoPg, descricao, tPag) VALUES ('Z1', 'DINHEIRO', 1)");
    // REPLACE overwrites products 1 to 50 if the schema already brought some. seq_1_to_50 is a
    // virtual table of MariaDB's Sequence engine, so this needs that server.
    c->ExecDirect(
        "REPLACE INTO produtos (idProduto, nome, un, ncm, codBarras) "
        "SELECT seq, CONCAT('PRODUTO ', seq), 'UN', '22030000', '7891234567895' FROM seq_1_to_50");
    c->ExecDirect(
        "INSERT INTO movimentacao (idMovimentacao, dtMovimentacao, hrMovimentacao, dtEmissao, hrEmissao, tpEmissao, "
        "especie, tpNota, modoMov, stMov, numNF, serie, idAidf, finNFe, troco) VALUES (1, CURDATE(), '10:00:00', "
        "CURDATE(), '10:00:00', '1', 'NFCE', 'NFCe', 'S', 'A', 1, '1', 901, 1, 3.75)");
    // The figures agree with each other: 2 x 5.125 = 10.25 per item, with 18% giving 1.85, 0.65%
    // giving 0.07 and 3% giving 0.31 after rounding.
    c->ExecDirect(
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, tipo, qtde, valUn, subTotal, codCfop, orig, cstICMS, "
        "bcICMS, pICMS, vICMS, cstIPI, cstPIS, bcPIS, pPIS, vPIS, cstCOFINS, bcCOFINS, pCOFINS, vCOFINS, cancelado) "
        "SELECT 1, seq, seq, 'P', 2, 5.125, 10.25, '5102', 0, '000', 10.25, 18, 1.85, '-1', '01', 10.25, 0.65, 0.07, "
        "'01', 10.25, 3, 0.31, 'N' FROM seq_1_to_50");
    // The payment equals the items' total, 50 x 10.25 = 512.50; the change of 3.75 is kept apart,
    // in the movement's troco.
    c->ExecDirect(
        "INSERT INTO contas (tpOrigem, idOrigem, tipo, status, idCaixa, codTipoPg, valor, valBaixa, dtLancamento, "
        "dtBaixa, dtVencimento) VALUES ('MOV', 1, 'C', 'P', 1, 'Z1', 512.50, 512.50, NOW(), NOW(), CURDATE())");
    c->Commit();
    SetPrivateTempFolder(pasta.Path().string());
    DadosEmpresa.CNPJ = "11444777000161";
    DadosEmpresa.RazaoSocial = "EMPRESA TESTE LTDA";
    DadosEmpresa.IE = "110042490114";
    DadosEmpresa.CRT = 3;
    DadosEmpresa.UF = "SP";
    DadosEmpresa.CodCidade = "3550308";
    DadosEmpresa.Cidade = "SAO PAULO";
    DadosEmpresa.CEP = "01001000";
    DadosEmpresa.Ambiente = 2;
    return c;
  }();
  return *conn;
}

// The component is configured once and reused, while each round makes a new TRaizXML for the same
// stored movement. Salvar therefore has to accept a movement it has already saved.
void BM_ConstruirNFCe50Itens(benchmark::State& state) {
  db::TConnection& c = Banco();
  nfe::TDAZoNFe componente;
  componente.Configuracoes().Geral().SetModeloDF(nfe::moNFCe);
  componente.Configuracoes().WebServices().Ambiente = taHomologacao;
  for (auto _ : state) {
    TRaizXML raiz(c, &componente);
    raiz.SetMovimentacao(kMovimento);
    // Items(0) is read only after Salvar succeeds, and the new note has to be the first in the
    // component's list. Counting its items catches a note built with some of them missing.
    if (!raiz.Salvar() || componente.NotasFiscais().Items(0).NFe().Det.Count() != kItens)
      state.SkipWithError("the note was not built");
  }
  state.SetItemsProcessed(state.iterations() * kItens);
}
BENCHMARK(BM_ConstruirNFCe50Itens)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
