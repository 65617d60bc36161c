/*
 * Builds one record of table impostos by registering its columns as typed fields. The constructor
 * is the only code here: each AddField call passes two names, a key role and a starting value, and
 * the pointer it returns is kept in the member that callers use to reach the value. Numbers start
 * at zero and texts empty, so a new rule has no CFOP, product group, NCM or operation until it is
 * filled.
 */
#include "entities/impostos_dto.h"

// The header declares these pointers without initialisers, so a member left out here would hold an
// indeterminate address.
TImpostosDto::TImpostosDto() {
  // The only field with the AutoInc role; the columns that rules are selected by are Normal.
  IdImposto = AddField<TIntegerField>("IdImposto", "idImposto", "", TKeyField::AutoInc, 0);
  CodCfop = AddField<TStringField>("CodCfop", "codCfop", "", TKeyField::Normal, "", -1);
  IdGrupoProduto = AddField<TIntegerField>("IdGrupoProduto", "idgrupoProduto", "", TKeyField::Normal, 0);
  CodNcm = AddField<TStringField>("CodNcm", "codNcm", "", TKeyField::Normal, "", -1);
  Operacao = AddField<TStringField>("Operacao", "operacao", "", TKeyField::Normal, "", -1);
  CstICMS = AddField<TStringField>("CstICMS", "cstICMS", "", TKeyField::Normal, "", -1);
  PRedICMS = AddField<TCurrencyField>("PRedICMS", "pRedICMS", "", 2, Currency(), TKeyField::Normal);
  // Held in percent, so a rate of 18% is 18 and not 0.18.
  PICMS = AddField<TCurrencyField>("PICMS", "pICMS", "", 2, Currency(), TKeyField::Normal);
  PAgrICMSST = AddField<TCurrencyField>("PAgrICMSST", "pAgrICMSST", "", 2, Currency(), TKeyField::Normal);
  PRedICMSST = AddField<TCurrencyField>("PRedICMSST", "pRedICMSST", "", 2, Currency(), TKeyField::Normal);
  PICMSST = AddField<TCurrencyField>("PICMSST", "pICMSST", "", 2, Currency(), TKeyField::Normal);
  CstPIS = AddField<TStringField>("CstPIS", "cstPIS", "", TKeyField::Normal, "", -1);
  PPIS = AddField<TCurrencyField>("PPIS", "pPIS", "", 2, Currency(), TKeyField::Normal);
  IdNatReceitaPIS = AddField<TIntegerField>("IdNatReceitaPIS", "idNatReceitaPIS", "", TKeyField::Normal, 0);
  NatReceitaPIS = AddField<TStringField>("NatReceitaPIS", "natReceitaPIS", "", TKeyField::Normal, "", -1);
  NatComtribuicaoEstPIS = AddField<TStringField>("NatComtribuicaoEstPIS", "natComtribuicaoEstPIS", "", TKeyField::Normal, "", -1);
  NatCreditoEstPIS = AddField<TStringField>("NatCreditoEstPIS", "natCreditoEstPIS", "", TKeyField::Normal, "", -1);
  // The COFINS fields repeat the PIS set above with the same types and defaults.
  CstCOFINS = AddField<TStringField>("CstCOFINS", "cstCOFINS", "", TKeyField::Normal, "", -1);
  PCOFINS = AddField<TCurrencyField>("PCOFINS", "pCOFINS", "", 2, Currency(), TKeyField::Normal);
  IdNatReceitaCOFINS = AddField<TIntegerField>("IdNatReceitaCOFINS", "idNatReceitaCOFINS", "", TKeyField::Normal, 0);
  NatReceitaCOFINS = AddField<TStringField>("NatReceitaCOFINS", "natReceitaCOFINS", "", TKeyField::Normal, "", -1);
  NatComtribuicaoEstCOFINS = AddField<TStringField>("NatComtribuicaoEstCOFINS", "natComtribuicaoEstCOFINS", "", TKeyField::Normal, "", -1);
  NatCreditoEstCOFINS = AddField<TStringField>("NatCreditoEstCOFINS", "natCreditoEstCOFINS", "", TKeyField::Normal, "", -1);
  CstIPI = AddField<TStringField>("CstIPI", "cstIPI", "", TKeyField::Normal, "", -1);
  PIPI = AddField<TCurrencyField>("PIPI", "pIPI", "", 2, Currency(), TKeyField::Normal);
  CfopCupom = AddField<TStringField>("CfopCupom", "cfopCupom", "", TKeyField::Normal, "", -1);
  Origem = AddField<TStringField>("Origem", "origem", "", TKeyField::Normal, "", -1);
}
