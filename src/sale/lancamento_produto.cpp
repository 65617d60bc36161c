#include "sale/lancamento_produto.h"

#include "sale/estoque.h"
#include "sale/venda.h"

struct TLancamentoProduto::TEntrada {};

TLancamentoProduto::TLancamentoProduto(IJanelaLancamento& janela, db::TConnection& conector)
    : fJanela(janela), fConector(conector) {}

TLancamentoProduto::~TLancamentoProduto() = default;

void TLancamentoProduto::LancaProduto(const std::string&) {}

bool TLancamentoProduto::LancaProdutoManual() { return false; }

void TLancamentoProduto::QuantidadeEnter() {}

void TLancamentoProduto::QuantidadeAlterada() {}

void TLancamentoProduto::PesquisarProduto() {}

void TLancamentoProduto::LimparProduto() { fProduto.reset(); }

TEstoque& TLancamentoProduto::ConfigurarEstoque() { return TEstoque::GetInstance(fJanela.Dono(), fConector); }

TReturnInt64 TLancamentoProduto::SelecionarGrade(int64_t) { return {}; }

bool TLancamentoProduto::VerificarEstoqueGrade(int32_t, Currency, Currency) { return true; }

Currency TLancamentoProduto::QtdeGradeNaVenda(int64_t) const { return {}; }

bool TLancamentoProduto::AdicionarItem(std::unique_ptr<TItemVendaDto>) { return false; }

TValoresExibidos TLancamentoProduto::ValoresExibidos(const TProdutoDto&) { return {"0,00", "0,00"}; }

void TLancamentoProduto::Adicionar(TEntrada&, bool) {}

void TLancamentoProduto::MostrarProduto(const TProdutoDto&) {}

bool TLancamentoProduto::BloquearEstoque() const { return true; }
