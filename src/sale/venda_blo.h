#pragma once
// TVendaBlo: the store of one counter sale. It holds the sale record with its customer and salesperson, writes it
// to vendas and its items to itens_vendas, reads a stored sale back, and changes the status of stored sales.
// Every statement runs on the connection it was given; nothing commits.
#include <cstdint>
#include <memory>
#include <string>

#include "entities/pessoa_dto.h"
#include "entities/venda_dto.h"
#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/rtl/variant.h"
#include "sale/plano_vendas_blo.h"

// The stored code of a status ("" for svTodos, "D", "I" …), and the status of a code (svTodos for an empty or an
// unknown one).
std::string CodigoStatusVenda(TStatusVenda status);
TStatusVenda StatusVendaDoCodigo(const std::string& codigo);

// The claim of that station on stored sale idVenda given up, the sale open to every station again (nothing for a
// sale finished or without a key).
void LiberarVenda(db::TConnection& conexao, int64_t idVenda, const std::string& estacao);

class TVendaBlo {
 public:
  explicit TVendaBlo(db::TConnection& aConector);
  // On the program's one connection.
  TVendaBlo();
  ~TVendaBlo();
  TVendaBlo(const TVendaBlo&) = delete;
  TVendaBlo& operator=(const TVendaBlo&) = delete;

  TVendaDto* Registro() const { return fRegistro.get(); }
  // True while the held sale was not read from the database: Gravar inserts; false after SelectVenda: it updates.
  bool NewVenda = true;

  void Clear();
  // Writes the held sale and its items. A new sale still carrying a key first cancels that stored row. Failures
  // come back as the exception's class name + "\r" + its text ("Erro ao recuperar ID da venda." for a key that
  // could not be drawn); statements already run stay for the caller to roll back.
  void Gravar(TReturnBoolean& result);
  // Reads sale id into the held record. EPropertyError "Selecione uma venda." without a record, EParamError for a
  // negative id; "Venda não encontrada" (caption "Selecionar Venda") and none when there is no such sale, the
  // record unchanged.
  TVendaDto* SelectVenda(int64_t id);
  // Status "C" for the held sale (nothing when it has no key).
  void Cancelar();
  // Status "C" for the sales of that movement (nothing for 0).
  void Cancelar(int64_t IdMovimentacao);
  // Status "P" for the held sale, and the receivables of movement IdOrigem ("MOV") re-pointed to it ("VEN").
  void ReabrirMobile(int64_t IdOrigem);
  // EPropertyError "Selecione uma venda." without a record; otherwise nothing changes.
  void AtualizarPgAntecipado();

  // The finish of the held stored sale by station `estacao`: its row is locked (until the caller commits or
  // rolls back) and named after the station. Refused, naming the station that has it, when the sale was
  // finished or cancelled, is being finished at another station, or holds a movement in force other than
  // `movimentacaoPropria` (this attempt's own). A sale without a key has nothing to claim.
  TReturnBoolean Reservar(const std::string& estacao, int64_t movimentacaoPropria);
  // The held stored sale finished ("F") by that station.
  void Concluir(const std::string& estacao);
  // The claim of that station given up, the sale open to every station again.
  void Liberar(const std::string& estacao);
  // The held stored sale that station finished ("F") or claims, open ("A") to every station again.
  void Reabrir(const std::string& estacao);

 private:
  void DefinirStatus(const char* status, const char* condicao, const Variant& valor);

  db::TConnection& fConector;
  std::unique_ptr<TPessoaDto> fCliente;
  std::unique_ptr<TPessoaDto> fVendedor;
  std::unique_ptr<TVendaDto> fRegistro;
  // The plan store of the last read; its record is the sale's plan.
  std::unique_ptr<TplanoVendasBlo> fPlanos;
};
