/*
 * Presents a row as a set of typed field objects, so that callers reach a column by a checked
 * member name while the table layer can work on the row through the TTabelaDto base. GetTableName
 * tells that layer which table the row belongs to. The members are pointers to the fields, not
 * values: reading or changing a column goes through the field object. The tax columns repeat a
 * pattern of situation code, base, percentage and amount for several taxes, each column a separate
 * field.
 */
#pragma once
// TItensDto: one row of table itens (a movement item) in the generic table layer; the product's name and unit
// come from the joined products row.
#include <string>

#include "entities/table_dto.h"

namespace dto_item {

class TItensDto : public TTabelaDto {
 public:
  // The pointers below have no initialisers, so they hold no usable address until this constructor
  // has set them. A field added to the class needs its assignment there too.
  TItensDto();
  std::string GetTableName() const override { return "itens"; }

  // Plain pointers that this class does not delete. Copying one copies the address, so both copies
  // reach the same field object.
  TInt64Field* IdMovimentacaoItem;
  TInt64Field* IdMovimentacao;
  TIntegerField* IdItem;
  TIntegerField* IdEstoque;
  TStringField* Tipo;
  TInt64Field* IdProduto;
  TStringField* Nome;
  TStringField* Un;
  TCurrencyField* Qtde;
  TCurrencyField* ValUn;
  TCurrencyField* PesoLiquido;
  TCurrencyField* PesoBruto;
  TStringField* CodCfop;
  TCurrencyField* ValAcrecimo;
  TCurrencyField* ValDesconto;
  TCurrencyField* SubTotal;
  TCurrencyField* ValFrete;
  TCurrencyField* ValSeguro;
  TCurrencyField* ValOutrasDespesas;
  TIntegerField* Orig;
  TStringField* CstICMS;
  TCurrencyField* PRedICMS;
  TCurrencyField* BcICMS;
  TCurrencyField* PICMS;
  TCurrencyField* VICMS;
  TStringField* CstIPI;
  TCurrencyField* BcIPI;
  TCurrencyField* PIPI;
  TCurrencyField* VIPI;
  TCurrencyField* BcII;
  TCurrencyField* VDespAdu;
  TCurrencyField* VII;
  TCurrencyField* VIOF;
  TCurrencyField* PAgrICMSST;
  TCurrencyField* PRedICMSST;
  TCurrencyField* BcICMSST;
  TCurrencyField* PICMSST;
  TCurrencyField* VICMSST;
  TStringField* CstPIS;
  TCurrencyField* BcPIS;
  TCurrencyField* PPIS;
  TCurrencyField* VPIS;
  TStringField* CstCOFINS;
  TCurrencyField* BcCOFINS;
  TCurrencyField* PCOFINS;
  TCurrencyField* VCOFINS;
  TCurrencyField* BcFCP;
  TCurrencyField* PFCP;
  TCurrencyField* VFCP;
  TCurrencyField* BcFCPST;
  TCurrencyField* PFCPST;
  TCurrencyField* VFCPST;
  TCurrencyField* BcFCPSTRet;
  TCurrencyField* PFCPSTRet;
  TCurrencyField* VFCPSTRet;
  TCurrencyField* PFCPUFDest;
  TCurrencyField* PICMSUFDest;
  TIntegerField* NAdicao;
  TIntegerField* NSeqAdic;
  TStringField* CFabricante;
  // The Veic_, Med_ and Comb_ members follow the vehicle, medicine and fuel groups of the NF-e
  // item; they are declared for every item, whatever its kind.
  TIntegerField* Veic_tpOperacao;
  TStringField* Veic_chassi;
  TStringField* Veic_codCor;
  TStringField* Veic_descCor;
  TIntegerField* Veic_potencia;
  TIntegerField* Veic_cilindrada;
  TStringField* Veic_numSerie;
  TIntegerField* Veic_tpCombustivel;
  TStringField* Veic_numMotor;
  TCurrencyField* Veic_cmt;
  TCurrencyField* Veic_distEntreEixos;
  TIntegerField* Veic_anoModelo;
  TIntegerField* Veic_anoFabricacao;
  TStringField* Veic_tpPintura;
  TIntegerField* Veic_tpVeiculo;
  TIntegerField* Veic_especieVeiculo;
  TIntegerField* Veic_codMarcaModelo;
  TIntegerField* Veic_corDENETRAN;
  TIntegerField* Veic_lotacao;
  TStringField* Med_nLote;
  TCurrencyField* Med_qLote;
  TDateField* Med_dFab;
  TDateField* Med_dVal;
  TCurrencyField* Med_vPMC;
  TIntegerField* IdTanque;
  TStringField* Comb_cProdANP;
  TCurrencyField* Comb_pGLP;
  TCurrencyField* Comb_pGNn;
  TCurrencyField* Comb_pGNi;
  TStringField* Comb_CODIF;
  TCurrencyField* Comb_qTemp;
  TCurrencyField* Comb_qBCprod;
  TCurrencyField* Comb_vAliqProd;
  TCurrencyField* Comb_vCIDE;
  TStringField* InfAdicionais;
  TStringField* Cancelado;
  TCurrencyField* QtdeDevolvida;
};

}  // namespace dto_item
