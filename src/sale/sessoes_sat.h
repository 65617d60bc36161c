#pragma once
// The SAT sessions this station sent for a counter sale or a CF-e's cancellation, kept in sat_sessoes from
// before the device gets the command until its outcome is in the movements: a lost answer, a crash or a restart
// asks the device for that session instead of sending again, and only a session the device says it never
// carried out lets the command go again. A row is written and committed before the command; it goes in the
// transaction that writes the outcome.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/rtl/datetime.h"

class ISat;
namespace sat {
class TSATDto;
}

// The movement of that CF-e or NFC-e cancelled with its accounts, keeping the reason SEFAZ took when one is given,
// in the caller's transaction.
void CancelarMovimentacaoDoDocumento(db::TConnection& conexao, const std::string& chave,
                                     const std::string& motivo = "");

// One session of the station's record.
struct TSessaoSAT {
  int64_t Id = 0;
  int Sessao = 0;
  // 'V' a sale, 'C' a cancellation.
  char Operacao = 'V';
  int64_t IdVenda = 0;
  // The CF-e to cancel; of a sale, the CF-e the session issued while the sale is not written yet.
  std::string Chave;
  int NumCFe = 0;
  int64_t NumSerie = 0;
  // When the command was written, just before it went: the CF-e's archive month.
  TDateTime Registro = 0;
};

class TSessoesSAT {
 public:
  // On the caller's connection, for this station (NomeEstacao).
  explicit TSessoesSAT(db::TConnection& conexao);

  // The service's next command writes its session for that sale or cancellation, committed, before it goes.
  void RegistrarAntesDeEnviar(ISat& servico, char operacao, int64_t idVenda, const std::string& chave);
  // The station's open session of the sale, or of the cancellation of that CF-e.
  std::optional<TSessaoSAT> DaVenda(int64_t idVenda);
  std::optional<TSessaoSAT> DoCancelamento(const std::string& chave);
  // The CF-e the session issued, kept with it (committed) while the sale is not written.
  void Vincular(int64_t id, const sat::TSATDto& cfe);
  // The outcome is written: the row goes in the caller's transaction.
  void Apagar(int64_t id);
  // The program's start: each open session of the station asked of the device and settled as far as it
  // answers (a cancellation found there cancels its movement; a sale's CF-e is kept with the sale for its
  // finish; a session the device never carried out goes). The texts the operator must read, one per session.
  std::vector<std::string> Conferir(ISat& servico);

 private:
  std::vector<TSessaoSAT> Ler(const std::string& condicao, const std::string& parametro, const std::string& valor);

  db::TConnection& fConexao;
  std::string fEstacao;
};
