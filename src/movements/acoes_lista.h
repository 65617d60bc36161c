#pragma once
// The two movement-list actions whose work lies in folders above this one: the NF-e TXT import and the packing
// list. src/app installs them at start; while one is missing its button stays disabled.
#include <functional>
#include <string>

#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/rtl/datetime.h"

namespace movimentacao_nfe {

// Imports the notes of a TXT file into movements on the connection: an error with its text, or true with the
// text to show (Mensage); nothing committed.
using TImportarTxtNFe = std::function<TReturnBoolean(db::TConnection& conn, const std::string& arquivo)>;
// Prints the packing list of one movement (its id as text and its modoMov).
using TImprimirRomaneio = std::function<void(const std::string& idNota, const std::string& modo)>;

// An empty function uninstalls it.
void SetImportarTxtNFe(TImportarTxtNFe rotina);
const TImportarTxtNFe& ImportarTxtNFe();
void SetImprimirRomaneio(TImprimirRomaneio rotina);
const TImprimirRomaneio& ImprimirRomaneio();

// The note of kind `tpNota` ("NFCe" ignoring case, else an NF-e) and key printed through its emitter, whatever
// the load of the stored file said; nothing without an emitter (the factory has shown why).
void ImprimirDanfe(db::TConnection& conn, const std::string& tpNota, const std::string& chave);
// The note and its correction letter `numCCe` loaded and the letter printed; nothing without an emitter.
void ImprimirCartaCorrecao(db::TConnection& conn, const std::string& tpNota, const std::string& chave,
                           const std::string& numCCe);
// SEFAZ's service status through the emitter of the kind; no error and false without an emitter.
TReturnBoolean SituacaoServico(db::TConnection& conn, const std::string& tpNota);

// The whole hours from an instant to now, as the cancellation's limits count them.
int64_t HorasDesde(TDateTime instante);

}  // namespace movimentacao_nfe
