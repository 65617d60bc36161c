#pragma once
// What the program plugs into the shell at start: the access-control layer with its mail notices, the update,
// the approximate-tax refresh, the maintenance windows and the reports' printer and preview.
void RegistrarServicosDoPrograma();
void LiberarServicosDoPrograma();
