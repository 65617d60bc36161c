#pragma once
// What this folder gives other test folders (velmora_test_sat_fixtures): the simulated fiscal integrator program
// with the MF-e service on its folders, and the settings of the simulated SAT library.
#include <filesystem>
#include <string>

#include "sat/integrador_programa.h"
#include "sat/sat.h"

namespace integradorteste {

// Starts the program (its exchange folders <pasta>/in and <pasta>/out, its mode file and journal in the folder,
// the modes after the validator's key) and installs the MF-e service on those folders as the program's ServicoSat,
// emitter 14200166000166; false when the program cannot start.
[[nodiscard]] bool IniciarServicoIntegrador(TIntegradorPrograma& programa, const std::filesystem::path& pasta,
                                            const std::string& chaveValidador, const std::string& modo = "");

}  // namespace integradorteste

namespace satteste {

// The SAT-device settings of the simulated SAT library with its log and CF-e archive in a program folder: the
// device's activation code, the software house and taxpayer the simulator knows.
sat::TConfigSat ConfigSatSimulado(const std::filesystem::path& pasta);

}  // namespace satteste
