#pragma once
// What follows an authorised note of the issue wizard: mailing it and printing it through the configured
// emitter. Apart from the wiring because the emitter's headers cannot follow Qt's.

#include "emission/builder/emissao_nfe_blo.h"

// The emission run's delivery steps on the configured emitter (for nfe::SetEntregaNFe).
nfe::TEntregaNFe EntregaNFeDoPrograma();
