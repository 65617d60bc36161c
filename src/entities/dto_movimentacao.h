/*
 * Gives the table layer a typed view of a movement and its callers the enumerations behind the
 * coded columns. The row holds StMov, TpNota and ModoMov as text fields, so an enumeration reaches
 * them only after passing through its ToStr function; the fields themselves do not check the code.
 * The namespace keeps TModoMov and TTipoNota apart from the global enumerations of the same names
 * in constantes.h.
 */
#pragma once
// TMovimentacaoDto: one row of table movimentacao in the generic table layer, with the code enumerations of its
// text columns. The older hand-written movement layer reads and writes the same columns and codes.
#include <array>
#include <string>
#include <string_view>

#include "entities/table_dto.h"

namespace dto_movimentacao {

// finNFe holds the ordinal; 1 to 4 are the NF-e purpose codes.
enum class TFinNFe { Sem, Normal, Complementar, Ajuste, Devolucao };
// These enumerators carry no explicit numbers: their position selects the code, so a new one goes
// at the end, together with its entry in the table.
enum class TModoMov { Sem, Entrada, Saida };
enum class TSituacaoMov { Montando, Aprovada, Emitida, Cancelada, Rasurada };
// The ordinals agree with those of the global TTipoNota, so NFCe is 13 in both.
enum class TTipoNota { Sem, Ajuste, Avaria, CF, CMP, CNF, NF1, NFe, NFVC, SUC, Trans, VB, Producao, NFCe, CFe };

// The stored codes, compared case-sensitively.
std::string_view ModoMovToStr(TModoMov value);
// An ordinal outside the table gives an empty text, not an exception, so a caller that stores the
// result must pass a valid value.
std::string_view SituacaoMovToStr(TSituacaoMov value);
std::string_view TipoNotaToStr(TTipoNota value);

class TMovimentacaoDto : public TTabelaDto {
 public:
  TMovimentacaoDto();
  std::string GetTableName() const override { return "movimentacao"; }

  // The pointers are unset until the constructor has run, and this class does not delete the
  // fields they name.
  TInt64Field* IdMovimentacao;
  TInt64Field* IdVenda;
  TInt64Field* IdSolicitacao;
  TStringField* UuId;
  TStringField* NumFabricacao;
  TStringField* StMov;
  TStringField* TpNota;
  TStringField* ModoMov;
  TDateField* DtMovimentacao;
  TTimeField* HrMovimentacao;
  TStringField* TpEmissao;
  TDateField* DtEmissao;
  TTimeField* HrEmissao;
  TIntegerField* NumNF;
  TStringField* Iest;
  TIntegerField* IdPessoa;
  TStringField* CpfCnpj;
  TStringField* RgIe;
  TStringField* NomePessoa;
  TStringField* Codcidade;
  TStringField* CodPais;
  TStringField* Uf;
  TStringField* Cidade;
  TStringField* Bairro;
  TStringField* Logradouro;
  TStringField* Numero;
  TStringField* Complemento;
  TStringField* Cep;
  TStringField* Telefone;
  TStringField* Emial;
  TCurrencyField* TotalBruto;
  TCurrencyField* ValAcrecimo;
  TCurrencyField* ValDesconto;
  TCurrencyField* ValOutrasDespesas;
  TCurrencyField* ValFrete;
  TCurrencyField* ValSeguro;
  TCurrencyField* BcICMS;
  TCurrencyField* ValICMS;
  TStringField* SomaICMSST;
  TCurrencyField* BcICMSST;
  TCurrencyField* ValICMSST;
  TCurrencyField* ValPIS;
  TCurrencyField* ValCOFINS;
  TCurrencyField* ValIPI;
  TCurrencyField* ValII;
  TCurrencyField* TotalLiquido;
  TIntegerField* IdNatOp;
  TIntegerField* IdAidf;
  TStringField* Especie;
  TStringField* Serie;
  TStringField* Aidf;
  TStringField* DocProprio;
  TStringField* ChaveNFe;
  TStringField* MotivoCancelamento;
  TIntegerField* IdTransportador;
  TIntegerField* ModFrete;
  TIntegerField* QtdeVolumes;
  TStringField* EspecieVolumes;
  TStringField* MarcaVolumes;
  TStringField* NumeracaoVolumes;
  TCurrencyField* PesoL;
  TCurrencyField* PesoB;
  TStringField* InfAdFisco;
  TStringField* InfCpl;
  TStringField* EnderecoTransp;
  TStringField* CidadeTransp;
  TStringField* UfTransp;
  // An integer field, so a TFinNFe value needs a cast to its ordinal and not a text code:
  // Devolucao is stored as 4.
  TIntegerField* FinNFe;
  TStringField* PlacaVeicTransp;
  TStringField* UfVeicTrans;
  TStringField* RNTC;
  TIntegerField* IdOperador;
  TStringField* NomeOperador;
  TIntegerField* NumCCe;
  TStringField* TextoCCe;
  TStringField* NDI;
  TDateField* DDI;
  TStringField* XLocDesemb;
  TStringField* UFDesemb;
  TDateField* DDesemb;
  TStringField* TpViaTransp;
  TCurrencyField* VAFRMM;
  TStringField* TpIntermedio;
};

}  // namespace dto_movimentacao
