#pragma once
// A movement of the older layer: one row of movimentacao with its items and the documents it refers to.
#include <cstdint>
#include <memory>
#include <string>

#include "entities/item_movimentacao_dto.h"
#include "entities/notas_referenciadas.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

// The movement's plain values, copied as a whole by Clone and reset as a whole by Clear. Dates keep only
// their date part and times only their time part.
struct TMovimentacaoValores {
  std::string Aidf, Bairro;
  Currency BcIcms, BcIcmsSt;
  std::string Cep, ChaveNfe, Cidade, CidadeTransp, Codcidade, CodPais, Complemento, CpfCnpj, DocProprio;
  TDateTime DtEmissao = 0, DtMovimentacao = 0;
  std::string Emial, EnderecoTransp, Especie, EspecieVolumes;
  int FinNfe = 0;
  TDateTime HrEmissao = 0, HrMovimentacao = 0;
  int IdAidf = 0;
  int64_t IdMovimentacao = 0;
  int IdNatOp = 0, IdOperador = 0, IdPessoa = 0, IdTransportador = 0;
  int64_t IdVenda = 0;
  std::string InfAdFisco, InfCpl, Logradouro, MarcaVolumes;
  int ModFrete = 0;
  std::string ModoMov, MotivoCancelamento, NomePessoa;
  int NumCce = 0;
  std::string NumeracaoVolumes, Numero, NumFabricacao;
  int NumNf = 0;
  Currency PesoBruto, PesoLiquido;
  std::string PlacaveicTransp;
  int QtdeVolumes = 0;
  std::string RNTC, Rgie, Serie, SomaIcmsSt;
  std::string StMov = "M";
  std::string Telefone, TextoCce;
  Currency TotalBruto, TotalLiquido;
  std::string TpNota = "-";
  std::string TpEmissao = "1";
  Currency Troco;
  std::string Uf, UfTransp, UfVeicTrans, Uuid;
  Currency ValAcrecimo, ValCofins, ValDesconto, ValFrete, ValIcms, ValIcmsSt, ValIpi, ValII, ValOutrasDespesas, ValPis,
      ValSeguro;
  std::string nDI;
  TDateTime dDI = 0;
  std::string xLocDesemb, UFDesemb;
  TDateTime dDesemb = 0;
  std::string tpViaTransp;
  Currency vAFRMM;
  std::string tpIntermedio;
};

class TMovimentacao : public TMovimentacaoValores {
 public:
  TMovimentacao();
  ~TMovimentacao();
  TMovimentacao(const TMovimentacao&) = delete;
  TMovimentacao& operator=(const TMovimentacao&) = delete;

  // Owned.
  TListaNotasReferenciadas* LstNFRef() const { return fLstNFRef.get(); }
  TListaItemMovimentacao* Itens() const { return fItens.get(); }

  // Back to the defaults; items and referenced documents are freed.
  void Clear();
  // Every value copied; items and referenced documents copied one by one through their own Clone.
  std::unique_ptr<TMovimentacao> Clone() const;

 private:
  std::unique_ptr<TListaNotasReferenciadas> fLstNFRef;
  std::unique_ptr<TListaItemMovimentacao> fItens;
};
