#pragma once
// The sale as the counter sale hands it to the SAT service: buyer, items with prices and tax codes, payments.
// It takes values to the decimals the CF-e allows, by rounding or, for fuel, by truncation, and apportions a
// sale discount or surcharge over the items.
#include <cstdint>
#include <memory>
#include <string>

#include "dfe/object_list.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "sat/sat_exception.h"

namespace sat {

enum TIndicadorRegra : int { irArredondamento, irTruncamento, irSem };

enum TOrigemMercadoria : int {
  omNacional, omEstrangeiraImportacaoDireta, omEstrangeiraAdquiridaBrasil, omNacionalConteudoImportacaoSuperior40,
  omNacionalProcessosBasicos, omNacionalConteudoImportacaoInferiorIgual40, omEstrangeiraImportacaoDiretaSemSimilar,
  omEstrangeiraAdquiridaBrasilSemSimilar, omNacionalConteudoImportacaoSuperior70
};

enum TCstCsosn : int {
  icmsVazio, icms00, icms10, icms20, icms30, icms40, icms41, icms45, icms50, icms51, icms60, icms70, icms80, icms81,
  icms90, cstPart10, cstPart90, cstRep41, csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300,
  csosn400, csosn500, csosn900
};

enum TCstPis : int {
  pis01, pis02, pis03, pis04, pis05, pis06, pis07, pis08, pis09, pis49, pis50, pis51, pis52, pis53, pis54, pis55,
  pis56, pis60, pis61, pis62, pis63, pis64, pis65, pis66, pis67, pis70, pis71, pis72, pis73, pis74, pis75, pis98,
  pis99, pisVazio
};

enum TCstCofins : int {
  cof01, cof02, cof03, cof04, cof05, cof06, cof07, cof08, cof09, cof49, cof50, cof51, cof52, cof53, cof54, cof55,
  cof56, cof60, cof61, cof62, cof63, cof64, cof65, cof66, cof67, cof70, cof71, cof72, cof73, cof74, cof75, cof98,
  cof99, cofVazio
};

// The value taken to |Digit| decimals by the rule: ABNT rounding, or truncation.
Currency AplicarRegra(TIndicadorRegra regra, Currency valor, int Digit);

class TEnderecoSATDto {
 public:
  std::string Logradouro, Numero, Complemento, Bairro, Cidade, UF;
  void Clear();
};

class TPessoaSATDto {
 public:
  std::string CnpjCpf;
  std::string Nome;
  TEnderecoSATDto Endereco;
  void Clear();
};

class TFormaPgtoSATDto {
 public:
  TFormaPgtoSATDto() { Clear(); }
  Currency Valor() const { return fValor; }
  // ESat for a negative value, which is not stored.
  void SetValor(Currency value);
  uint8_t Codigo = 1;
  bool Cartao = false;
  std::string CodigoTipoPG;
  void Clear();

 private:
  Currency fValor;
};

class TListaFormaPgtoSATDto : public ROVUrAvorizAvod<TFormaPgtoSATDto> {
 public:
  using ROVUrAvorizAvod::Add;
  // A cleared line, appended.
  TFormaPgtoSATDto* Add();
};

class TProdutoSATDto {
 public:
  TProdutoSATDto() { Clear(); }
  std::string Codigo, EAN;
  bool EhCombustivel = false;
  std::string Nome, NCM, CEST, CFOP, CodigoANP, Unidade;
  Currency Quantidade() const { return fQuantidade; }
  Currency ValUnitario() const { return fValUnitario; }
  Currency ValDesconto() const { return fValDesconto; }
  Currency ValOutro() const { return fValOutro; }
  // Each raises ESat for a negative value and keeps the old one; stores 4, 3, 2 and 2 decimals by the rule.
  void SetQuantidade(Currency value);
  void SetValUnitario(Currency value);
  void SetValDesconto(Currency value);
  void SetValOutro(Currency value);
  // The apportioned shares, stored as given.
  Currency ValRatDesc, ValRatAcr;

  // Truncation for fuel, rounding otherwise; read whenever a value is set or a total computed.
  TIndicadorRegra GetIndRegra() const { return EhCombustivel ? irTruncamento : irArredondamento; }
  // Quantidade x ValUnitario, 2 decimals by the rule.
  Currency GetSubtotal() const;
  Currency GetDesconto() const { return fValDesconto + ValRatDesc; }
  Currency GetAcrescimo() const { return fValOutro + ValRatAcr; }
  // Subtotal - discount + surcharge, 2 decimals by the rule.
  Currency GetTotal() const;
  void Clear();

 private:
  Currency fQuantidade, fValUnitario, fValDesconto, fValOutro;
};

class TICMSSATDto {
 public:
  TOrigemMercadoria orig = omNacional;
  TCstCsosn CST = icmsVazio;
  Currency Percentual, Valor;
  void Clear();
  std::string CstToString() const;
  // The value whose text equals the given one, or -1.
  static int StringToCst(const std::string& texto);
};

class TPISSATDto {
 public:
  TCstPis CST = pisVazio;
  Currency BaseCalculo, Percentual, Valor;
  void Clear();
  std::string CstToString() const;
  static int StringToCst(const std::string& texto);
};

class TPISSTSATDto {
 public:
  Currency BaseCalculo, Percentual, Valor;
  void Clear();
};

class TCOFINSSATDto {
 public:
  TCstCofins CST = cofVazio;
  Currency BaseCalculo, Percentual, Valor;
  void Clear();
  std::string CstToString() const;
  static int StringToCst(const std::string& texto);
};

class TCOFINSSTSATDto {
 public:
  Currency BaseCalculo, Percentual, Valor;
  void Clear();
};

class TISSQNSATDto {
 public:
  Currency vDeducISSQN, BaseCalculo, vAliq, vISSQN;
  int cMunFG = 0;
  int cListServ = 0;
  std::string cServTribMun;
  int cNatOp = 0;
  bool IncentivoFisc = false;
  void Clear();
};

class TLei12741 {
 public:
  Currency EstadualPer, NacionalPer, MunicipalPer;
  Currency EstadualVal, NacionalVal, MunicipalVal;
  void Clear();
};

class TImpostosSATDto {
 public:
  TLei12741 Lei12741;
  TICMSSATDto ICMS;
  TPISSATDto PIS;
  TPISSTSATDto PISST;
  TCOFINSSATDto COFINS;
  TCOFINSSTSATDto COFINSST;
  TISSQNSATDto ISSQN;
  void Clear();
};

class TItemSATDto {
 public:
  int Item = 0;
  TProdutoSATDto Produto;
  TImpostosSATDto Impostos;
  // Stores the three law values (total x percentage / 100 at four decimals, half to even) and returns their
  // sum rounded to 2 decimals, whatever the item's rule.
  Currency GetValorLei12741();
  void Clear();
};

class TListaItensSATDto : public ROVUrAvorizAvod<TItemSATDto> {
 public:
  using ROVUrAvorizAvod::Add;
  // A new item numbered one above the last one (1 on an empty list), appended.
  TItemSATDto* Add();
  // Removes and frees the item, then numbers the rest 1, 2, ... in list order.
  void Delete(int Index);
};

class TSATDto {
 public:
  TPessoaSATDto Destinatario;
  TListaItensSATDto Itens;
  TListaFormaPgtoSATDto Pagamento;
  std::string InfCpl;
  // Written back by the service from the authorised CF-e.
  std::string Chave;
  TDateTime Hora = 0;
  TDateTime Data = 0;
  int NumCFe = 0;
  int64_t NumSerie = 0;

  Currency GetSubtotal() const;
  Currency GetTotal() const;
  Currency GetDesconto() const;
  Currency GetAcrecimo() const;
  Currency GetRatDesconto() const;
  Currency GetRatAcrecimo() const;
  Currency GetTotalDesconto() const { return GetDesconto() + GetRatDesconto(); }
  Currency GetTotalAcrecimo() const { return GetAcrecimo() + GetRatAcrecimo(); }
  Currency GetTotalPago() const;
  Currency GetValorICMS() const;
  Currency GetValorPIS() const;
  Currency GetValorCOFINS() const;
  // Refreshes every item's law values.
  Currency GetValorLei12741();
  // Apportion a sale discount or surcharge over the items by their net values, removing the other kind; the
  // remainder goes to the first item of the largest net value. ESat, and no item changed, when no item has a
  // net value above zero.
  void SetDesconto(Currency valor);
  void SetAcrecimo(Currency valor);
  void Clear();

 private:
  void Ratear(Currency valor, bool desconto);
};

}  // namespace sat
