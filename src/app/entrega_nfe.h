#pragma once
// What follows an authorised note of the issue wizard: mailing it and printing it through the configured
// emitter. Apart from the wiring because the emitter's headers cannot follow Qt's.

// Installs the emission run's delivery steps (nfe::SetEntregaNFe).
void InstalarEntregaNFe();
