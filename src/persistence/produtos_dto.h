/*
 * Holds one product as typed fields, each reachable through a member here and, inside a
 * TObjLstDto, by property or column name. The constructor creates the fields and the members only
 * point at them, so a new column needs both a member here and an AddField call there. Values reach
 * a product from a read, from code or from an edited row of a list's table.
 */
#pragma once
// TProdutosDto: the columns of table produtos that the program maps, with two that only a joining SELECT
// supplies: the product group's name (nomeGrupoProduto) and the quantity on hand (estoque). The generic
// default SELECT lacks both, so products are read through a SELECT that joins them in.
#include <string>

#include "persistence/custom_field.h"
#include "persistence/dto.h"

class TProdutosDto : public TDto {
 public:
  // Must stay callable without arguments, because TObjLstDto creates objects of this class itself.
  TProdutosDto();
  std::string GetTableName() const override { return "produtos"; }

  // No member has an initializer; the constructor assigns them all.
  TInt64Field* IdProduto;
  TIntegerField* IdgrupoProduto;
  // Supplied by the join, unlike IdgrupoProduto, which produtos stores.
  TStringField* NomeGrupoProduto;
  TIntegerField* IdCnae;
  TStringField* CodServico;
  TIntegerField* CodFortes;
  TStringField* Status;
  TStringField* Ncm;
  TStringField* Cest;
  TDateField* DtCadastro;
  TDateField* DtAtualizacao;
  TStringField* Nome;
  TStringField* Descricao;
  TStringField* Referencia;
  TStringField* Un;
  TStringField* CodBarras;
  TStringField* Localizacao;
  TCurrencyField* EstoqueMin;
  // Its column is estoque, so a SELECT that returns the quantity under the name estoqueTotal would
  // not match this field.
  TCurrencyField* EstoqueTotal;
  TIntegerField* IdOperador;
  TStringField* TpManufatura;
  TStringField* IAT;
  TCurrencyField* PesoLiquido;
  TCurrencyField* PesoBruto;
  TStringField* CstICMSEnt;
  TCurrencyField* PRedICMSEnt;
  TCurrencyField* PICMSEnt;
  TCurrencyField* PAgrICMSSTEnt;
  TCurrencyField* PRedICMSSTEnt;
  TCurrencyField* PICMSSTEnt;
  TStringField* CstPISEnt;
  TCurrencyField* PPISEnt;
  TStringField* CstCOFINSEnt;
  TCurrencyField* PCOFINSEnt;
  TStringField* CstIPIEnt;
  TCurrencyField* PIPIEnt;
  TStringField* CodCfop;
  TCurrencyField* PSN;
  TStringField* CstICMS;
  TCurrencyField* PRedICMS;
  TCurrencyField* PICMS;
  TCurrencyField* PAgrICMSST;
  TCurrencyField* PRedICMSST;
  TCurrencyField* PICMSST;
  TStringField* CstIPI;
  TCurrencyField* PIPI;
  TStringField* ExIPI;
  TStringField* CstPIS;
  TCurrencyField* PPIS;
  TIntegerField* IdNatReceitaPIS;
  TStringField* NatReceitaPIS;
  // This spelling is also the property name that list searches expect.
  TStringField* NatComtribuicaoEstPIS;
  TStringField* NatCreditoEstPIS;
  TStringField* CstCOFINS;
  TCurrencyField* PCOFINS;
  TIntegerField* IdNatReceitaCOFINS;
  TStringField* NatReceitaCOFINS;
  TStringField* NatComtribuicaoEstCOFINS;
  TStringField* NatCreditoEstCOFINS;
  TIntegerField* QtdeDiasVenc;
  TStringField* CargaBalanca;
  TCurrencyField* ValCompra;
  TCurrencyField* PDescontoComp;
  TCurrencyField* PImpCompra;
  TCurrencyField* PImpVenda;
  TCurrencyField* PFrete;
  TCurrencyField* PSeguro;
  TCurrencyField* POutrDesp;
  TCurrencyField* ValAquisicao;
  TCurrencyField* PComissao;
  TCurrencyField* PCusto;
  TCurrencyField* Custo;
  TCurrencyField* PLucro;
  TCurrencyField* ValVenda;
  TStringField* ControleNumSerie;
  TStringField* Automatico;
  TStringField* Comb_cProdANP;
  TStringField* Comb_CODIF;
  TStringField* Origem;
  TStringField* OrigemEnt;
};
