#pragma once
// TEmissaoNFeBlo: the issue wizard's emission run on the shared movement record. It checks the items, numbers
// the movement from its AIDF under a row lock, commits, builds the note from the database, has the configured
// emitter load, validate and send it, and records "E" (authorised, or a duplicate the emitter confirms) or "D"
// (denied). An authorised note is mailed and printed through the delivery steps the program installs. Every
// run ends with a commit, so the number, key and status posted on the way stay.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/query_dataset.h"
#include "platform/rtl/datetime.h"

namespace nfe {

class TEmissorNFe;

// What follows an authorisation: mailing the note to the recipient and printing it. Both belong to the
// emitter's printing layer; the program installs them.
struct TEntregaNFe {
  // kind "NFe" or "NFCe", the access key, the recipient's address.
  std::function<void(const std::string& tpNota, const std::string& chave, const std::string& email)> EnviarEmail;
  std::function<void(const std::string& tpNota, const std::string& chave)> Imprimir;
};
// An empty record uninstalls them.
void SetEntregaNFe(TEntregaNFe entrega);
const TEntregaNFe& EntregaNFe();

// The bounds of the emission and movement dates, from today (whole days): the earliest date, 1 January of the
// year of the date twelve months back, and the date two months back, before which the operator is asked.
struct TLimitesData {
  TDateTime Hoje = 0;
  TDateTime Limite = 0;
  TDateTime DoisMeses = 0;
};
TLimitesData LimitesDeData();
// The whole days between now and a date, as the date questions show them.
std::string DiasAtras(TDateTime data);

// The first failing item check: its text and box flags; an empty text when every item passes.
struct TFalhaItem {
  std::string Mensagem;
  int Flags = 0;
};

class TEmissaoNFeBlo {
 public:
  // The movement record (its current row, in any state) and its items.
  TEmissaoNFeBlo(db::TQueryDataSet& movimentacao, db::TQueryDataSet& itens) : fMov(movimentacao), fItens(itens) {}

  // The caption of its messages: the wizard's unless another window lends its own.
  std::string Titulo;

  // The CFOP, CFOP group (NF-e only, against the recipient's uf and the company's) and tank checks of every
  // item, from the first; the items' position is kept.
  TFalhaItem VerificarItens();
  // ultimoNumero + 1 of the AIDF (a missing value counts as 0), read with the row locked in the connection's
  // transaction, and written back: a second station waits until this one commits and then takes the next.
  int64_t ProximoNumeroNF(int64_t idAidf);
  // The run proper: its refusals and questions reach the operator through the dialogs; the movement's status
  // tells the outcome. An authorised note is printed only when `imprimir`.
  void EmitirNFe(bool imprimir = true);
  // From the emitter to the outcome, on a numbered and committed movement: a key the movement holds with its
  // note stored is consulted first; otherwise build, key committed, load, validate, send, a duplicate or lost
  // answer consulted, "E" committed (then mailed, printed when `imprimir`) or "D" with its error box.
  void Transmitir(bool imprimir);

 private:
  // The date checks of the run; false when one stopped it (its message shown).
  bool DatasValidas();
  // The movement's key with a stored note, consulted: true when that settled the run (authorised and recorded,
  // or SEFAZ's verdict unknown and said so); false when the note is to be issued.
  bool NotaGuardadaResolvida(TEmissorNFe& emissor, bool imprimir);
  void Sucesso(TEmissorNFe& emissor, bool imprimir);
  void Imprimir();
  void Aviso(const std::string& texto, int flags) const;

  db::TQueryDataSet& fMov;
  db::TQueryDataSet& fItens;
};

}  // namespace nfe
