#pragma once
// The program-wide state that the data module keeps: the operator, the database's readiness and version, and
// the SAT and TEF services that src/app installs.
#include <cstdint>
#include <memory>
#include <string>

#include "database/sat_service.h"
#include "database/tef_service.h"

class TDM1;

// Program-wide state.
extern TDM1* DM1;
extern bool BancoPronto;
extern int32_t VersaoBDPrograma;
extern std::string IdOperador;
// A counter sale is in progress: its window keeps it, the main window's SAT check skips its run meanwhile.
extern bool VendaEmAndamento;
extern std::string NomeOperador;
extern std::string TipoListaMovimentacao;
extern int32_t SequenciaItem;
// The nature of operation chosen in the movement being edited is a transfer (read by the item forms).
extern bool NaturezaTransferencia;
// The name this station is known by to the others (a sale it finishes, a SAT session it sent): the machine's
// host name unless set, at most 50 characters.
std::string NomeEstacao();
void SetNomeEstacao(std::string nome);
extern std::shared_ptr<ISat> ServicoSat;
extern std::shared_ptr<ATEF> ServicoTef;
