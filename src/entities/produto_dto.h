#pragma once
// TProdutoDto: the product as the sale and the movement forms see it, with its price tiers (the price of a
// quantity is the last tier, in list order, whose minimum the quantity reaches), its extras and its sizes.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "entities/constantes.h"
#include "entities/lista_dto.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace db {
class TConnection;
}

enum TTIpoManufatura { tmTodos, tmPropria, tmTerceiros, tmKit };
inline constexpr std::array<const char*, 4> kCodigosManufatura{"-", "P", "T", "K"};

// One price tier.
class TPrecoDto {
 public:
  Currency PComissao;
  std::string Descricao;
  int32_t ID = 0;
  std::string Nome;
  int32_t QtdeMinima = 0;

  // The stored price rounded to three decimals (ABNT).
  Currency Valor() const;
  void SetValor(Currency value) { valor_ = value; }
  // A copy that stores the three-decimal price.
  std::unique_ptr<TPrecoDto> Clone() const;

 private:
  Currency valor_;
};

class TListaPrecosDto : public TListaDto<TPrecoDto> {
 public:
  std::unique_ptr<TListaPrecosDto> Clone() const { return ClonarLista(this); }
};

// An optional extra of a product.
class TOpcionalDto {
 public:
  int32_t IdItem = 0;
  int64_t IdProduto = 0;
  std::string Nome;
  int32_t Qtde = 0;
  Currency Valor;
  bool Checked = false;
  Currency Desconto;
  Currency Acrescimo;

  Currency GetSubTotal() const;
  Currency GetTotal() const;
  // Percentages of the subtotal, three decimals; 0 when the subtotal is 0.
  Currency GetPAcrescimoTotal() const;
  Currency GetPDescontoTotal() const;
  std::unique_ptr<TOpcionalDto> Clone() const { return std::make_unique<TOpcionalDto>(*this); }
};

class TListaOpcionaisDto : public TListaDto<TOpcionalDto> {
 public:
  std::unique_ptr<TListaOpcionaisDto> Clone() const { return ClonarLista(this); }
};

// A size, as of a pizza.
struct TTamanhoDto {
  int32_t ID = -1;
  std::string Nome;
  int32_t QtdeFatias = 0;
  int32_t QtdeSabores = 0;
};

// The product's values; copied whole by Clone, reset whole by Clear.
struct TProdutoDados {
  int64_t ID = 0;
  int32_t idgrupoProduto = 0;
  int32_t idCnae = 0;
  std::string codServico;
  std::string promocional = "N";
  int32_t codFortes = 0;
  std::string status;
  std::string ncm;
  std::string cest;
  TDateTime dtCadastro = 0;
  TDateTime dtAtualizacao = 0;
  std::string nome;
  std::string descricao;
  std::string referencia;
  std::string un;
  std::string codBarras;
  std::string localizacao;
  Currency EstoqueMin;
  int32_t idOperador = 0;
  std::string Manufatura;
  int32_t TipoProd = 0;
  std::string IAT;
  Currency pesoLiquido;
  Currency pesoBruto;
  Currency pSN;
  std::string Origem;
  std::string cstICMS;
  Currency PercentRedICMS;
  Currency PercentICMS;
  Currency PercentAgrICMSST;
  Currency PercentRedICMSST;
  Currency PercentICMSST;
  std::string cstIPI;
  Currency PercentIPI;
  std::string exIPI;
  std::string cstPIS;
  Currency PercentPIS;
  int32_t idNatReceitaPIS = 0;
  std::string natReceitaPIS;
  std::string natComtribuicaoEstPIS;
  std::string natCreditoEstPIS;
  std::string cstCOFINS;
  Currency PercentCOFINS;
  int32_t idNatReceitaCOFINS = 0;
  std::string natReceitaCOFINS;
  std::string natComtribuicaoEstCOFINS;
  std::string natCreditoEstCOFINS;
  std::string OrigemEnt;
  std::string cstICMSEnt;
  Currency pRedICMSEnt;
  Currency pICMSEnt;
  Currency pAgrICMSSTEnt;
  Currency pRedICMSSTEnt;
  Currency pICMSSTEnt;
  std::string cstPISEnt;
  Currency pPISEnt;
  std::string cstCOFINSEnt;
  Currency pCOFINSEnt;
  std::string cstIPIEnt;
  Currency pIPIEnt;
  int32_t qtdeDiasVenc = 0;
  std::string cargaBalanca;
  Currency valorCompra;
  Currency pDescontoComp;
  Currency pImpCompra;
  Currency pImpVenda;
  Currency pFrete;
  Currency pSeguro;
  Currency pOutrDesp;
  Currency valorAquisicao;
  Currency Comissao;
  Currency pCusto;
  Currency ValorCusto;
  Currency pLucro;
  Currency valVenda;
  bool controleNumSerie = false;
  bool controleLote = false;
  std::string automatico;
  std::string Fracionado;
  int64_t IdEstoque = 0;
  Currency Quantidade;
  std::string Tipo;
  Currency PercentIBPTax;
  Currency Estoque;
  std::string CodigoANP;
  Currency pGLP;
  Currency pGNn;
  Currency pGNi;
  std::string CODIF;
};

class TProdutoDto : public TProdutoDados {
 public:
  // Without a connection the product works on the program's one connection, taken when first needed.
  TProdutoDto();
  explicit TProdutoDto(db::TConnection& aConector);
  TProdutoDto(const TProdutoDto&) = delete;
  TProdutoDto& operator=(const TProdutoDto&) = delete;

  TListaPrecosDto ListaPrecos;

  db::TConnection& Conector() const;
  // Every value 0, empty or false, promocional "N", no tiers.
  void Clear();
  // Same connection, every value, each tier cloned.
  std::unique_ptr<TProdutoDto> Clone() const;
  // The tier for the quantity, owned by the list; none when no tier's minimum is reached.
  TPrecoDto* GetValorVenda(Currency Quantidade) const;
  // The group type letter, upper-cased; a letter outside the table gives tgProduto.
  TTipoGrupo GetTipoToEnum() const;
  // The product's active extras priced for the size (its own sale price when the size has none); the caller owns
  // the list, empty when there are none.
  std::unique_ptr<TListaOpcionaisDto> GetOpcionais(const TTamanhoDto* tamanho) const;
  // The receipt name: "CEST" + code + " " in front when there is a CEST, and the approximate taxes of qtde at
  // the end when there is a tax percentage and a tier for qtde.
  std::string GetNomeEstendido(Currency qtde) const;
  // Reads produtos.controleLote again; with no key or no row the flag stays as it was.
  bool GetControleLote();

 private:
  db::TConnection* conector_ = nullptr;
};

class TListaProdutosDto : public TListaDto<TProdutoDto> {};
