#pragma once
// The persons the note imports need: a note's supplier registered from its emitter, a note's recipient found
// by its CPF/CNPJ or registered (a customer of an exit note, a supplier of an entry note), and its carrier. Rows are posted on the
// connection and never committed here.
#include <cstdint>
#include <string>

#include "platform/db/connection.h"

namespace nfe {
class TNFe;
}

namespace inbound {

// The CEP of a note as the eight digits the registry stores, zero-filled ("01310100"); "" for none.
std::string CepOitoDigitos(int cep);

// The emitter would be registered (no person carries its CNPJ/CPF) with a city the cities table lacks: "A cidade "
// + code + " do emitente " + name + " não está cadastrada."; "" otherwise.
std::string CidadeDoEmitenteAusente(db::TConnection& conector, const nfe::TNFe& nota);

// The person with the emitter's CNPJ/CPF; when there is none, a supplier ("J") is inserted from the emitter's
// names, documents and address. The person's key. Exception with CidadeDoEmitenteAusente's text when the
// emitter's city is not in the cities table.
int32_t CadastrarFornecedor(db::TConnection& conector, const nfe::TNFe& nota);

// The person with the recipient's CNPJ/CPF, used as found; when there is none, the recipient is inserted: a
// customer for an exit note, a supplier for an entry note. The person's key. EParamError "Informe o CPF/CNPJ da
// pessoa" for a note without recipient document; Exception "A cidade " + code + " do destinatário " + name +
// " não está cadastrada." when the recipient to insert has a city the cities table lacks.
int32_t ObterPessoa(db::TConnection& conector, const nfe::TNFe& nota);

// The person with the carrier's CPF/CNPJ, used as found; when there is none, a carrier only is inserted with its
// names, state registration and vehicle (no address). The person's key.
int32_t ObterTransportador(db::TConnection& conector, const nfe::TNFe& nota);

}  // namespace inbound
