#pragma once
// TImpostosDto: one tax rule of table impostos, per CFOP, or per product group or NCM with one rule for
// entries ("E") and one for exits ("S"). Rates and percentages in percent.
#include <string>

#include "persistence/custom_field.h"
#include "persistence/dto.h"

class TImpostosDto : public TDto {
 public:
  TImpostosDto();
  std::string GetTableName() const override { return "impostos"; }

  TIntegerField* IdImposto;
  TStringField* CodCfop;
  TIntegerField* IdGrupoProduto;
  TStringField* CodNcm;
  TStringField* Operacao;
  TStringField* CstICMS;
  TCurrencyField* PRedICMS;
  TCurrencyField* PICMS;
  TCurrencyField* PAgrICMSST;
  TCurrencyField* PRedICMSST;
  TCurrencyField* PICMSST;
  TStringField* CstPIS;
  TCurrencyField* PPIS;
  TIntegerField* IdNatReceitaPIS;
  TStringField* NatReceitaPIS;
  TStringField* NatComtribuicaoEstPIS;
  TStringField* NatCreditoEstPIS;
  TStringField* CstCOFINS;
  TCurrencyField* PCOFINS;
  TIntegerField* IdNatReceitaCOFINS;
  TStringField* NatReceitaCOFINS;
  TStringField* NatComtribuicaoEstCOFINS;
  TStringField* NatCreditoEstCOFINS;
  TStringField* CstIPI;
  TCurrencyField* PIPI;
  TStringField* CfopCupom;
  TStringField* Origem;
};
