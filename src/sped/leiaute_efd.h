#pragma once
// The EFD ICMS/IPI layout data by period: the version code the period's 0000 carries, and what a version
// changes in the records.
#include <string>

#include "platform/rtl/datetime.h"

namespace efd {

// The code of the layout in force at a period's first day ("018" for 2024); raises
// "Versão do leiaute da EFD não definida para o período informado." outside the table.
std::string CodigoLeiaute(TDateTime inicio);
// Whether the period's layout has block K's K010 (from "017") and 1310's CAP_TANQUE (from "020").
bool LeiauteComK010(TDateTime inicio);
bool LeiauteComCapacidadeTanque(TDateTime inicio);

}  // namespace efd

namespace efd {

// E250's obligation code of ICMS-ST to pay (the guide's table 5.4): "002" for ST on exits within the company's
// state, "999" for ST owed to another state.
std::string CodigoObrigacaoST(bool ufDaEmpresa);

}  // namespace efd
