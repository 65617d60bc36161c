#pragma once
// What the program plugs into the shell at start: the access-control layer with its mail notices, the update,
// the approximate-tax refresh and the maintenance windows.
void RegistrarServicosDoPrograma();
void LiberarServicosDoPrograma();
