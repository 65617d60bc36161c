#pragma once
// A CF-e as the accounting export writes it: the receipt (CPE) owning its items (PCE), the fiscal groups of its
// items (CFI) and its payments (FPC); the receipt renders the whole tree in that order.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accounting/base_fortes.h"

namespace fortes {

enum class TSituacaoCpe { Normal = 0, Invalido = 1, Cancelado = 2 };
enum class TTipoCalculoPce { Sem = 0, Percentual = 1, Valor = 2 };

// One item of a receipt.
class TPceDto : public TBaseFortesDto {
 public:
  // ehSimples: the company's CRT is not 3.
  explicit TPceDto(bool ehSimples);

  int64_t Produto = 0;
  Currency Quantidade;
  std::string Unidademedida;
  int32_t Cfop = 0;
  Currency ValorBruto, Valordesconto, OutrasDespesas, Acrescimo;
  int32_t Origem = 0;
  int32_t Csosn = 0;  // the whole stored ICMS code
  int32_t CstB = 0;   // its two situation digits
  Currency Basecalculo, Aliquota;
  int32_t CstCofins = 0;
  Currency BasecalculoCofins;
  TTipoCalculoPce TipocalculoCofins = TTipoCalculoPce::Sem;
  Currency AliquotaCofinsPer, AliquotaCofinsVal;
  int32_t NaturezareceitaCofins = 0;
  int32_t CstPis = 0;
  Currency BasecalculoPis;
  TTipoCalculoPce TipocalculoPis = TTipoCalculoPce::Sem;
  Currency AliquotaPisPer, AliquotaPisVal;
  int32_t NaturezareceitaPis = 0;
  std::string CodigoContabil;
  bool ExclusaoBCPisCofins = false;

  // ValorBruto - Valordesconto + Acrescimo + OutrasDespesas.
  Currency GetValorLiquido() const;
  // Base x rate / 100 to two decimals when CstB is 0, 20, 101 or 201, else 0.
  Currency GetValorIcms() const;
  Currency GetValorCofins() const;
  Currency GetValorPis() const;

  // An empty PIS or COFINS base is written as the gross value.
  std::unique_ptr<TLinhas> GetRegistros() const override;
  void Clear() override;

 private:
  bool fEhSimples;
};

// One fiscal group of a receipt's items.
class TCfiDto : public TBaseFortesDto {
 public:
  explicit TCfiDto(bool ehSimples);

  int32_t CstPis = 0, CstCofins = 0;
  Currency Valor;
  std::string Uf;
  Currency Basecalculo;
  int32_t CFOP = 0;
  Currency Aliquota, IcmsDebitado, Isentas, Outras;
  bool SubstituicaoIcms = false, SubstituicaoCofins = false, SubstituicaoPisPasep = false;
  int32_t Csta = 0, Cstb = 0, Codigosituacao = 0, Csosn = 0;
  bool CofinsMonofasico = false, PisMonofasico = false;

  std::unique_ptr<TLinhas> GetRegistros() const override;
  void Clear() override;

 private:
  bool fEhSimples;
};

// The groups of a receipt, in the order added.
class TListCFI {
 public:
  TCfiDto& Add(std::unique_ptr<TCfiDto> grupo);
  // The first group of that CFOP, or null.
  TCfiDto* Find(int32_t cfop) const;
  // The first group of that CFOP, PIS marker, rate (exactly) and COFINS marker, or null.
  TCfiDto* Find(int32_t cfop, bool pis, Currency aliquota, bool cofins) const;
  size_t Count() const { return fGrupos.size(); }
  TCfiDto& operator[](size_t i) const { return *fGrupos[i]; }
  void Clear() { fGrupos.clear(); }

 private:
  std::vector<std::unique_ptr<TCfiDto>> fGrupos;
};

// One payment of a receipt.
class TFpcDto : public TBaseFortesDto {
 public:
  TFpcDto();

  uint8_t FormaPagamento = 0;
  Currency Valor;
  uint8_t Bandeira = 0;
  int32_t AdministradoraCartao = 0;  // the acquirer's person key
  std::string CodigoAutorizacao;

  // The card fields only for card means (3, 4, 10, 11) with an acquirer.
  std::unique_ptr<TLinhas> GetRegistros() const override;
  void Clear() override;
};

// One receipt with its items, groups and payments, which it owns.
class TCpeDto : public TBaseFortesDto {
 public:
  TCpeDto();

  int64_t IdMovimentacao = 0;
  std::string Estabelecimento;
  TDateTime Data = 0;
  std::string ChaveEletronica;
  std::string Numeroserieecf;
  int32_t Numero = 0;
  TSituacaoCpe Situacao = TSituacaoCpe::Normal;
  int32_t Destinatario = 0;
  Currency Substituicao;  // kept and cleared, never written
  Currency Troco;
  Currency ReceitaTributavelCofins, ReceitaTributavelPis, ReceitaTributavelCsl1, ReceitaTributavelCsl2,
      ReceitaTributavelIrpj1, ReceitaTributavelIrpj2, ReceitaTributavelIrpj3, ReceitaTributavelIrpj4;
  std::string Fatura;
  std::string Observacao;
  int32_t CodigoContabil = 0;  // never written
  std::string InformacoesAdicionais;
  Currency TotalISS, COFINSRetidoFonte, PISRetidoFonte, CSLRetidoFonte, IRPJRetidoFonte, INSSRetidoFonte;
  bool ISSRetido = false;
  int32_t PrestadorConstrucaoCivil = 0;
  std::string CNO;

  std::vector<std::unique_ptr<TPceDto>> LstPCE;
  TListCFI LstCFI;
  std::vector<std::unique_ptr<TFpcDto>> LstFPC;

  // Sums over the items.
  Currency ValorTotal() const;
  Currency Descontos() const;
  Currency OutrasDespesasTotal() const;
  Currency Acrescimo() const;
  // Sum of base x rate / 100 over the items, each term kept to four decimals.
  Currency GetTotalIcms() const;
  Currency GetTotalPagamento() const;
  // ValorTotal - Descontos + Acrescimo + OutrasDespesas.
  Currency GetValorTotalLiquido() const;

  // The CPE line (line breaks of the texts removed), then every PCE, CFI and FPC line.
  std::unique_ptr<TLinhas> GetRegistros() const override;
  // Every field to its default and the three lists emptied.
  void Clear() override;
};

}  // namespace fortes
