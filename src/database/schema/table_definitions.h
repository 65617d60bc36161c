#pragma once
// One routine per table of the schema; each returns a new table that the caller owns. The routines that receive
// the synchronisation switch install their own triggers when it is off.
#include <memory>
#include <string>

#include "database/schema_model.h"

namespace db {
class TConnection;
}

// The table where getId keeps the last key drawn per table, outside the schema's declared tables.
inline constexpr const char* kTabelaContadoresGetId = "getid_contadores";
// getId's companion for the rows the stock triggers write: the same keys, drawn without a reservation.
inline constexpr const char* kFuncaoChaveGatilho = "getIdGatilho";
// getId for a block of keys in one draw: getIdBloco(table, count) gives the first, the others follow at getId's
// step; null when the table has no counter or the count is below 1.
inline constexpr const char* kFuncaoChaveBloco = "getIdBloco";
// getIdBloco with the table's own counter read by the caller and the step in its answer:
// getIdComPasso(table, count, counter) gives the text "first,step", or null as getIdBloco. The program's block
// draws name the table in their own statement (blo_sql::ContadorProprio), where the server looks the one table up;
// getId gets the same look-up by converting its parameter to the information schema's character set.
inline constexpr const char* kFuncaoChaveComPasso = "getIdComPasso";
// The earlier body's routine for the program's block draws, answering the first key alone: the upgrade drops it.
inline constexpr const char* kFuncaoChaveComContador = "getIdComContador";
// The step between the keys of one block: this server's QTDESERV, or 1 without server classes.
inline constexpr const char* kFuncaoPassoChave = "getIdPasso";
// Settings and key allocation. Without a connection the creation of getId is left out.
std::unique_ptr<TTabela> DefinirTabelaConfiguracoes(const db::TConnection* conexao, const std::string& pastaExecutavel);
// One seed row, written only while its group and key are missing.
std::unique_ptr<TExtras> CriarExtrasConfiguracao(const std::string& grupo, const std::string& chave,
                                                 const std::string& valor);
// The extra that creates getId, for the major version of the server behind the connection.
std::unique_ptr<TExtras> CriarExtrasGetId(const db::TConnection& conexao);
std::unique_ptr<TExtras> CriarExtrasGetId(int majorVersion);
// The first character of the server's version text, as an integer.
int LerVersaoPrincipal(const db::TConnection& conexao);

// Persons and localities.
std::unique_ptr<TTabela> DefinirTabelaPessoas();
std::unique_ptr<TTabela> DefinirTabelaCidades();
std::unique_ptr<TTabela> DefinirTabelaPaises();

// Product registry.
std::unique_ptr<TTabela> DefinirTabelaGrupoProdutos();
std::unique_ptr<TTabela> DefinirTabelaGrupoProdutosImagem();
std::unique_ptr<TTabela> DefinirTabelaCategorias();
std::unique_ptr<TTabela> DefinirTabelaMarcas();
std::unique_ptr<TTabela> DefinirTabelaNcm();
std::unique_ptr<TTabela> DefinirTabelaCest();
std::unique_ptr<TTabela> DefinirTabelaSIMP();
// The CNAE and service codes that a service product takes.
std::unique_ptr<TTabela> DefinirTabelaCnaes();
std::unique_ptr<TTabela> DefinirTabelaCps();

// Products.
std::unique_ptr<TTabela> DefinirTabelaProdutos(bool sincronizar);
std::unique_ptr<TTabela> DefinirTabelaProdutosBarras();
std::unique_ptr<TTabela> DefinirTabelaProdutosImagem();
std::unique_ptr<TTabela> DefinirTabelaComposicao();
std::unique_ptr<TTabela> DefinirTabelaProdutosOpcionais();
std::unique_ptr<TTabela> DefinirTabelaProdutosTamanho();
std::unique_ptr<TTabela> DefinirTabelaFornecedorProdutos();
// The price tables, and a product's sale price in each of them.
std::unique_ptr<TTabela> DefinirTabelaTabelaPrecos();
std::unique_ptr<TTabela> DefinirTabelaPrecos();

// Stock.
std::unique_ptr<TTabela> DefinirTabelaEstoque(bool sincronizar);
std::unique_ptr<TTabela> DefinirTabelaGrade(bool sincronizar);
std::unique_ptr<TTabela> DefinirTabelaProdutosEstoque();
std::unique_ptr<TTabela> DefinirTabelaEstoqueMultiplo();
std::unique_ptr<TTabela> DefinirTabelaEstoqueGrade();
std::unique_ptr<TTabela> DefinirTabelaEstoqueMultiploGrade();
// Fuel tanks, each holding one fuel product.
std::unique_ptr<TTabela> DefinirTabelaTanques();
// Seeding bodies of the after-insert triggers of locations, grades and products.
std::unique_ptr<TSQL> GatilhosEstoque();
std::unique_ptr<TSQL> GatilhosGrade();
std::unique_ptr<TSQL> GatilhosProdutos();

// Movements and items.
std::unique_ptr<TTabela> DefinirTabelaMovimentacao(bool sincronizar);
std::unique_ptr<TTabela> DefinirTabelaItens(bool sincronizar);
std::unique_ptr<TTabela> DefinirTabelaItensComposicao(bool sincronizar);
std::unique_ptr<TTabela> DefinirTabelaItensGrade(bool sincronizar);
// Stock bodies: Insert, Update and Delete hold the after-insert, after-update and before-delete lines.
std::unique_ptr<TSQL> GatilhosMovimentacao();
std::unique_ptr<TSQL> GatilhosItens();
std::unique_ptr<TSQL> GatilhosItensGrade();
std::unique_ptr<TSQL> GatilhosItensComposicao();
std::unique_ptr<TSQL> GatilhosProdutosEstoque();
// A database whose stock bodies are of an earlier marker gets the current ones: before the table's installers,
// its stock triggers are dropped (with synchronisation on, its generated triggers are written again as well).
void AddRenovacaoGatilhosEstoque(TTabela& tabela, bool sincronizar);
// Records the current marker of the stock bodies, once the run has installed them.
std::unique_ptr<TExtras> ExtraMarcadorGatilhosEstoque();

// Taxes and operations.
std::unique_ptr<TTabela> DefinirTabelaImpostos();
std::unique_ptr<TTabela> DefinirTabelaCfops();
std::unique_ptr<TTabela> DefinirTabelaNatOp();
std::unique_ptr<TTabela> DefinirTabelaNatReceita();
std::unique_ptr<TTabela> DefinirTabelaAidfs();

// Finance.
std::unique_ptr<TTabela> DefinirTabelaContas();
std::unique_ptr<TTabela> DefinirTabelaCaixas();
std::unique_ptr<TTabela> DefinirTabelaContasCaixa();
std::unique_ptr<TTabela> DefinirTabelaCentroCusto();
std::unique_ptr<TTabela> DefinirTabelaTipoPg();
std::unique_ptr<TTabela> DefinirTabelaMaquinetaPOS();
std::unique_ptr<TTabela> DefinirTabelaBandeirasTaxas();
// The customer credit ledger and the cash book.
std::unique_ptr<TTabela> DefinirTabelaDiferenca();
std::unique_ptr<TTabela> DefinirTabelaLivroCaixa();
// The stored sales with their items and payment plans.
std::unique_ptr<TTabela> DefinirTabelaPlanoVendas();
std::unique_ptr<TTabela> DefinirTabelaVendas();
// The dynamic PIX charges asked for the sales' payment lines.
std::unique_ptr<TTabela> DefinirTabelaPixCobrancas();
std::unique_ptr<TTabela> DefinirTabelaItensVendas();
// The SAT sessions a station sent (a sale, a cancellation) whose outcome is not yet in the movements.
std::unique_ptr<TTabela> DefinirTabelaSatSessoes();
// Commission rows of sales and the loyalty-points ledger.
std::unique_ptr<TTabela> DefinirTabelaComissoes();
std::unique_ptr<TTabela> DefinirTabelaPontuacaoFidelidade();

// Promotions, services and referenced documents.
std::unique_ptr<TTabela> DefinirTabelaPromocao();
std::unique_ptr<TTabela> DefinirTabelaPromocaoItens();
std::unique_ptr<TTabela> DefinirTabelaServicos();
std::unique_ptr<TTabela> DefinirTabelaServicosItens();
std::unique_ptr<TTabela> DefinirTabelaNotasReferenciadas();
std::unique_ptr<TTabela> DefinirTabelaNFeRadar();
// Freight transport notes taken in.
std::unique_ptr<TTabela> DefinirTabelaConhecimentoTransporte();

// The company.
std::unique_ptr<TTabela> DefinirTabelaEmpresa();

// Access control and the system's own tables.
std::unique_ptr<TTabela> DefinirTabelaAcessoOperadores();
std::unique_ptr<TTabela> DefinirTabelaAcessoMenus();
std::unique_ptr<TTabela> DefinirTabelaAcessoMenuEx();
std::unique_ptr<TTabela> DefinirTabelaAcessoLogados();
// Refused logins and support codes per station and operator.
std::unique_ptr<TTabela> DefinirTabelaAcessoTentativas();
std::unique_ptr<TTabela> DefinirTabelaLogs();
std::unique_ptr<TTabela> DefinirTabelaBlock();
std::unique_ptr<TTabela> DefinirTabelaConfigForm();
// The log of synchronised changes, declared so that no upgrade drops it.
std::unique_ptr<TTabela> DefinirTabelaSqlSync();
// The operators' release rights of the supervisor-password check.
std::unique_ptr<TTabela> DefinirTabelaSetoresPorOperador();

// Fiscal printers and their reductions, and the fuel station's pumps, nozzles, seals, readings and fills.
std::unique_ptr<TTabela> DefinirTabelaEcf();
std::unique_ptr<TTabela> DefinirTabelaReducoes();
std::unique_ptr<TTabela> DefinirTabelaTotalizadores();
std::unique_ptr<TTabela> DefinirTabelaTanqueLeitura();
std::unique_ptr<TTabela> DefinirTabelaBombas();
std::unique_ptr<TTabela> DefinirTabelaBombasLacres();
std::unique_ptr<TTabela> DefinirTabelaBicos();
std::unique_ptr<TTabela> DefinirTabelaAbastecimentos();
std::unique_ptr<TTabela> DefinirTabelaEntradaOperadores();
std::unique_ptr<TTabela> DefinirTabelaEncerrantes();
std::unique_ptr<TTabela> DefinirTabelaDescontinuidadeEncerrante();
