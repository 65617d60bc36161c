#pragma once
// The in-memory records of one counter sale: the sale, its items, the payments taken before finishing and the
// payment plan. No database code: the sale's store loads and writes them. Sums skip cancelled items.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entities/pessoa_dto.h"
#include "entities/tipo_nfce.h"
#include "persistence/obj_lst.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

enum TStatusVenda {
  svTodos,
  svDisponivel,
  svInativa,
  svMontando,
  svAberta,
  svCancelada,
  svFinalizada,
  svTransferida,
  svEmitidoNF,
  svAfericao,
  svVerificada,
  svEntregar,
  svReservado,
  svPendente,
};

class TItemVendaDto {
 public:
  TItemVendaDto() = default;
  explicit TItemVendaDto(bool /*novo*/) {}
  // The defaults: every value 0 or empty, Cancelado, Promocional and AplicadoScann "N", CobrarTaxaServico true.
  void Clear() { *this = TItemVendaDto(); }
  // A new item with every field copied; the caller owns it.
  std::unique_ptr<TItemVendaDto> Clone() const { return std::make_unique<TItemVendaDto>(*this); }

  // ValUn, plus VComissao3 when asked.
  Currency GetValUn(bool Comissao3) const;
  // GetValUn x Qtde to cents: truncated for fuel (Tipo "C" in any letter case), rounded otherwise.
  Currency GetSubTotal(bool pComissao3) const;
  Currency GetVEntrada(bool pComissao3) const { return GetSubTotal(pComissao3); }
  Currency GetVAcrescimoTotal() const { return VAcrescimo + VAcrRateio + VTaxaRateio; }
  Currency GetVDescontoTotal() const { return VDesconto + VDesRateio; }
  // Subtotal + surcharges - discounts, rounded to cents.
  Currency GetTotal(bool pComissao3) const;
  // Percent of GetSubTotal(true) to three decimals; 0 for a zero subtotal.
  Currency GetPAcrescimoTotal() const;
  Currency GetPDescontoTotal() const;
  Currency GetCustoTotal() const { return Qtde * CustoUn; }
  Currency GetComissao3() const { return Qtde * VComissao3; }
  Currency GetTotalPesoBruto() const { return Qtde * PesoBruto; }
  Currency GetTotalPesoLiquido() const { return Qtde * PesoLiquido; }
  Currency GetVAquisicaototal() const { return Qtde * VAquisicao; }
  // GetTotal(false) x the percentage / 100.
  Currency GetVComissaoVendedor() const;
  Currency GetVComissaoGrupoProdutos() const;
  Currency GetVComissaoTabelaPreco() const;
  // "QtdeM2 X AlturaM2 X LarguraM2" in the number format.
  std::string GetM2() const;

  Currency AlturaM2;
  std::string Cancelado = "N";
  std::string Promocional = "N";
  bool CobrarTaxaServico = true;
  Currency PComissaoVendedor;
  Currency PComissaoGrupoProdutos;
  Currency PComissaoTabelaPreco;
  std::string CstICMS;
  Currency CustoUn;
  TDateTime DtInclusao = 0;
  int32_t IdEstoque = 0;
  int32_t IdItem = 0;
  int64_t IdProduto = 0;
  int32_t IdTabelaPreco = 0;
  int64_t IdVenda = 0;
  int32_t IdVendedor = 0;
  int64_t IdGrade = 0;
  std::string Grade;
  Currency LarguraM2;
  std::string Nome;
  std::string Obs;
  Currency PAcrescimo;
  Currency PDesconto;
  Currency PICMS;
  Currency PesoBruto;
  Currency PesoLiquido;
  Currency Qtde;
  Currency QtdeM2;
  std::string Tipo;
  std::string Un;
  Currency VAcrescimo;
  Currency VAcrRateio;
  Currency VJuros;
  Currency VAquisicao;
  Currency VComissao3;
  Currency VDesconto;
  Currency VDescontoScann;
  Currency VDesRateio;
  Currency ValUn;
  std::string Lote;
  Currency ValSubsidio;
  std::string AplicadoScann = "N";
  int32_t ClasseTerapeutica = 0;
  bool UsoProlongado = false;
  std::string RegistroMSMedicamento;
  Currency VTaxaRateio;
};

// Owns its items: removing or clearing frees them.
class TListaItensVendaDto : public TObjLst<TItemVendaDto> {
 public:
  TListaItensVendaDto() : TObjLst<TItemVendaDto>(true) {}
  // The first item with that IdItem, or none.
  TItemVendaDto* Find(int64_t idItem) const;
  TItemVendaDto* FindProduto(int64_t aIdProduto) const;
  // The first item of that product leaving from that stock location.
  TItemVendaDto* FindProdutoEstoque(int64_t aIdProduto, int32_t aIdEstoque) const;
};

// One payment taken before the sale is finished.
class TPgtoAntecipado {
 public:
  void Clear() { *this = TPgtoAntecipado(); }

  int64_t IdConta = 0;
  TDateTime Lancamento = 0;
  std::string Forma;
  Currency Valor;
  TTipoNFCe TipoNFCe = TTipoNFCe::Sem;
};

class TListaPgtoAntecipado : public TObjLst<TPgtoAntecipado> {
 public:
  TListaPgtoAntecipado() : TObjLst<TPgtoAntecipado>(true) {}
};

// A payment plan of table plano_vendas. Intervalo holds the day offsets separated by backslashes: 30\60\90.
class TPlanoVendasDto {
 public:
  void Clear() { *this = TPlanoVendasDto(); }
  // 0 for an empty Intervalo, else one more than its backslashes.
  int32_t GetQtdeParcelas() const;
  // The offsets in order; a piece that is not an integer (empty included) gives 30.
  std::vector<int32_t> GetIntervalo() const;

  Currency AcrescimoMax;
  std::string Ativo;
  std::string BaixarEntrada;
  std::string CodTipoPgEnt;
  std::string CodTipoPgPar;
  Currency Comissao;
  Currency DescontoMax;
  Currency EntradaMin;
  int32_t IdPlanoVenda = 0;
  std::string Intervalo;
  Currency Juros;
  std::string Nome;
};

class TVendaDto {
 public:
  TVendaDto() { Clear(); }
  TVendaDto(const TVendaDto&) = delete;
  TVendaDto& operator=(const TVendaDto&) = delete;

  // A new sale: today and now, Tipo "NOR", TipoFrete 1, Status svTodos, TpDeliveryWeb -1, the three lists
  // emptied, the customer, seller and plan cleared in place, everything else 0 or empty.
  void Clear();

  Currency GetSubTotal(bool pComissao3) const;
  Currency GetVEntrada(bool pComissao3) const;
  // Items' totals - advance payments, + VJuros and + Frete when asked.
  Currency GetTotal(bool pComissao3, bool pJuro, bool pFrete) const;
  Currency GetTotalPagoAntecipado() const;
  int32_t GetQtdeItens() const;
  Currency GetCustoVenda() const;
  Currency GetTotalPesoBruto() const;
  Currency GetTotalPesoLiquido() const;
  Currency GetVAcrescimoTotal() const;
  Currency GetVDescontoTotal() const;
  Currency GetComissao3() const;
  // Percent of GetSubTotal(true) to three decimals; 0 for a zero subtotal.
  Currency GetPAcrescimoTotal() const;
  Currency GetPDescontoTotal() const;

  // Not owned: the sale's store creates, assigns and frees them.
  TPessoaDto* Cliente = nullptr;
  TPessoaDto* Vendedor = nullptr;
  std::string ChassiVeiculo;
  std::string EnvioScanntech;
  std::string EnviadoScn;
  std::string ScnCodTipoPg;
  int32_t IdCaixa = 0;
  Currency Comissao;
  Currency CustoVenda;
  Currency ComissaoGerente;
  TDateTime DtVenda = 0;
  std::string Entrada;
  Currency Frete;
  TDateTime HrVenda = 0;
  int64_t IdOrdemServico = 0;
  int32_t IdPessoaRT = 0;
  int64_t IdVenda = 0;
  std::string Intervalo;
  TListaItensVendaDto Itens;
  std::string NomeRT;
  std::string Obs;
  Currency PAcrescimo;
  Currency PDesconto;
  Currency PJuros;
  Currency PRT;
  Currency PesoBruto;
  Currency PesoLiquido;
  std::string PlacaVeiculo;
  TPlanoVendasDto* PlanoVenda = nullptr;  // not owned
  int64_t QtdeParcelas = 0;
  TStatusVenda Status = svTodos;
  int32_t TipoFrete = 1;
  Currency VAcrescimo;
  Currency VDesconto;
  Currency VEntrada;
  Currency VParcela;
  Currency VJuros;
  Currency VRT;
  std::string Tipo;
  std::vector<int32_t> DeleteItems;
  TListaPgtoAntecipado LstPgtoParcial;
  int32_t KM = 0;
  int32_t Vale = 0;
  int32_t Prazo = 0;
  Currency VTroco;
  // The value of goods returned in an exchange that pays for this sale, and the customer whose store credit
  // (table diferenca) it is; 0 when a cash refund left it to the sale alone.
  Currency CreditoTroca;
  int32_t IdPessoaCreditoTroca = 0;
  std::string CorrelationId;
  int32_t TpDeliveryWeb = -1;

 private:
  // The sum of one value over the items that count.
  template <class F>
  Currency Somar(F valor) const;
};
