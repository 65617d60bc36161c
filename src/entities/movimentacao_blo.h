#pragma once
// The movement business object of the older layer: it holds one movement record and writes it with its items,
// grade quantities and referenced documents, numbers NF-e, NFC-e and CF-e from their AIDF with the access key,
// finishes and cancels stored movements, builds items with their taxes and movements from a counter sale, and
// reads movements back. It never commits nor rolls back: the caller settles the connection's transaction.
// Which layer: the OLDER one, plain records (TMovimentacao, TItemMovimentacaoDto) with hand-written column lists,
// global ::TMovimentacaoBlo; used by the counter sale's services and the NFVC entry form. The newer,
// generic-table layer is blo_movimentacao::TMovimentacaoBlo in entities/blo_movimentacao.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "entities/constantes.h"
#include "entities/movimentacao.h"
#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/rtl/variant.h"

class TVendaDto;

class TMovimentacaoBlo {
 public:
  // On the program's connection.
  TMovimentacaoBlo();
  // EParamError "Informe um conector" without a connection.
  explicit TMovimentacaoBlo(db::TConnection* conector);
  // Then SetVenda; a failed result raises its message.
  TMovimentacaoBlo(db::TConnection* conector, const TVendaDto* dtoVenda, TTipoNota tipo);
  TMovimentacaoBlo(const TVendaDto* dtoVenda, TTipoNota tipo);
  ~TMovimentacaoBlo();
  TMovimentacaoBlo(const TMovimentacaoBlo&) = delete;
  TMovimentacaoBlo& operator=(const TMovimentacaoBlo&) = delete;

  TMovimentacao& Registro() const { return *dtoMovi; }
  // The position of the record's code in its table, kSemCodigo when it is in none.
  int Tipo() const { return StrToTipoNota(dtoMovi->TpNota); }
  void SetTipo(TTipoNota valor) { dtoMovi->TpNota = TipoNotaToStr(valor); }
  int Modo() const { return StrToModoMov(dtoMovi->ModoMov); }
  void SetModo(TModoMov valor) { dtoMovi->ModoMov = ModoMovToStr(valor); }

  void Clear() { dtoMovi->Clear(); }
  // The current record is freed; the business object holds Value from then on.
  void SetRegistro(std::unique_ptr<TMovimentacao> Value);
  void SetFinNfe(uint8_t valor) { dtoMovi->FinNfe = valor; }

  // Inserts the record as a new movement (a new key every time). Never raises for a business or database
  // failure: the result carries "TMovimentacaoBlo: " + the message, or the grade business object's own result;
  // statements already run stay in the transaction.
  void Gravar(TReturnBoolean& result);
  // Gravar for a record written before (a finish done again): the row its key names goes first with its
  // items, variant rows and referenced documents, so the stock triggers take that outflow back, and the record
  // is inserted again under the same key. A record without a key is written as by Gravar.
  void Substituir(TReturnBoolean& result);
  // Value true when no movement carries the record's number in the record's AIDF.
  void CanInsertInvoice(TReturnBoolean& result);
  // Cancels the record's stored movement as a counter sale without document, and gives its number back to the
  // AIDF when it was the last one used.
  void Cancelar();
  // Cancels the movements with that access key, narrowed to the number when it is above 0. An empty key
  // cancels nothing: a number alone would reach other series and suppliers' entries.
  void Cancelar(const std::string& Chave, int numero, TReturnInt64& result);
  // Cancels the movements of the sale; Value is the first one that was not cancelled yet.
  void Cancelar(int64_t IdVenda, TReturnInt64& result);
  void Finalizar(int64_t IdMovimentacao);
  void SalvarXML(const std::string& xml, int64_t IdMovimentacao);

  // Completes the item from its product and computes its taxes; on success the record takes it over (Value its
  // index) and the totals are recomputed. A refused item stays the caller's.
  void AddItem(std::unique_ptr<TItemMovimentacaoDto>& item, TReturnInteger& result);
  void CalcularTotais();
  // EParamError "Informe a venda" without a sale. Reads NFCe/natOp and NFCe/cfop for the movement.
  void SetVenda(const TVendaDto* dtoVenda, TTipoNota tipo, TReturnBoolean& result);
  // The settings a sale's movement takes, for a caller that read them with its own.
  struct TConfigVenda {
    int32_t IdNatOp = 0;      // NFCe/natOp
    std::string Cfop = "5102";  // NFCe/cfop
  };
  void SetVenda(const TVendaDto* dtoVenda, TTipoNota tipo, const TConfigVenda& config, TReturnBoolean& result);
  // EParamError for a negative key. A key without a row gives an empty record.
  TMovimentacao& Select(int64_t id);

 private:
  // A tax column of the item's product by name (EDatabaseError when it was not read).
  using TColunaProduto = std::function<const Variant&(const std::string&)>;
  // AddItem on the product's columns as read.
  void AddItem(std::unique_ptr<TItemMovimentacaoDto>& item, TReturnInteger& result, const TColunaProduto& coluna);
  void NumerarDocumento();
  void Escrever(bool manterChave, TReturnBoolean& result);
  void ApagarGravado(int64_t id);

  db::TConnection* fConector;
  std::unique_ptr<TMovimentacao> dtoMovi;
};
