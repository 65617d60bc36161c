#pragma once
// The cancellation of the financial accounts of an origin document belongs to the payments layer, above this
// one; it installs its routine here when the program starts.
#include <cstdint>
#include <functional>

// Kind of the document an account comes from (contas.tpOrigem "-", "DNF", "MOV", "VEN", "SER", "CON", "OS").
enum TTipoOrigem : int { toSem, toDocNaoFiscal, toMovimentacao, toVenda, toServico, toConta, toOrdemServico };

// Cancels the accounts of one origin; false when settled accounts stood in the way.
using TCancelarContasOrigem = std::function<bool(TTipoOrigem origem, bool somenteAvisar, int64_t idOrigem)>;

// An empty function uninstalls it.
void SetCancelarContasOrigem(TCancelarContasOrigem rotina);
bool TemCancelarContasOrigem();
// Runs the installed routine; without one it raises std::logic_error: the program was put together wrongly, and
// skipping would leave a cancelled sale's accounts open.
bool CancelarContasOrigem(TTipoOrigem origem, bool somenteAvisar, int64_t idOrigem);
