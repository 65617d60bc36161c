#pragma once
// The events of an issued note driven from the movement and AIDF screens: cancelling a note, sending a correction
// letter and voiding a range of numbers. Each works on the shared dataset the screen shows (its current row),
// talks to SEFAZ through the configured emitter and commits the connection itself after a successful event.
// Nothing here shows a message: the caller shows what the result carries.
#include <cstdint>
#include <string>

#include "platform/db/query_dataset.h"

namespace nfe {

// The outcome of one event. Concluido with an empty Erro: done. Not Concluido with an empty Erro: stopped
// silently (an invalid key, no emitter after the factory's own message). Concluido with Erro: the event went
// through at SEFAZ and was recorded, but a later step failed with that text.
struct TResultadoEventoNFe {
  bool Concluido = false;
  std::string Erro;
  // Done, and the operator must read this: what settled an event left unknown before.
  std::string Aviso = {};
};

// Cancels the authorised note of the current movement of `movimentacao` (chaveNFe, idMovimentacao).
class TCancelamentoNFeBlo {
 public:
  explicit TCancelamentoNFeBlo(db::TQueryDataSet& movimentacao) : fMov(movimentacao) {}
  // The refusal text of a reason: fewer than 15 characters (blanks around it not counted) or more than the 255
  // the column holds; "" when it may be sent.
  static std::string ValidarMotivo(const std::string& motivo);
  // Loads the stored note of `chave`, sends the cancellation with `motivo` as typed, stores the event, marks the
  // movement "C" with the reason and commits; then cancels its open accounts (settled ones are only listed) and
  // commits again. A SEFAZ refusal is "status - reason" and changes nothing.
  TResultadoEventoNFe Cancelar(const std::string& chave, const std::string& motivo);

 private:
  db::TQueryDataSet& fMov;
};

// Sends the next correction letter of the current movement of `movimentacao` (chaveNFe, numCCe, textoCCe).
class TCartaCorrecaoBlo {
 public:
  explicit TCartaCorrecaoBlo(db::TQueryDataSet& movimentacao) : fMov(movimentacao) {}
  // The refusal text of a letter's text (as typed, blanks included), or "".
  static std::string ValidarTexto(const std::string& texto);
  // The sequence number the next letter goes with: the movement's numCCe + 1.
  int ProximaSequencia();
  // Sends the letter; on success stores the event, numCCe and textoCCe and commits. A refusal leaves numCCe, so
  // the next attempt reuses the number.
  TResultadoEventoNFe Enviar(const std::string& chave, const std::string& texto);

 private:
  db::TQueryDataSet& fMov;
};

// Voids a range of numbers of the current AIDF of `aidfs` (especie, serie, idAidf, ultimoNumero).
class TInutilizacaoNFeBlo {
 public:
  explicit TInutilizacaoNFeBlo(db::TQueryDataSet& aidfs) : fAidfs(aidfs) {}
  // The refusal text of a justification (as typed), or "".
  static std::string ValidarJustificativa(const std::string& justificativa);
  // The number the range starts from when the screen opens: ultimoNumero + 1.
  int64_t ProximoNumero();
  // The numbers of this AIDF's own notes past assembly (issued, cancelled, denied…) inside [inicial, final],
  // joined by ", "; "" when none.
  std::string ChkNotasEmitidasNoIntervalo(int64_t inicial, int64_t final_);
  // Sends the voiding under the company's CNPJ; on success moves ultimoNumero up to `final_` when it is past it
  // and commits. A refusal carries the emitter's message and leaves the AIDF. The range is written in the AIDF
  // (committed) before it goes: an answer lost leaves it there as unknown, and only that range may be sent until
  // SEFAZ settles it; a 563 for it (or 256) then means voided, which Aviso says.
  TResultadoEventoNFe Inutilizar(const std::string& justificativa, int64_t inicial, int64_t final_);

 private:
  db::TQueryDataSet& fAidfs;
};

}  // namespace nfe
