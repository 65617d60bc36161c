#!/bin/sh
# Stands in for the external DANFE program: writes each argument it was started with on a line of the
# file VELMORA_UNIDANFE_REGISTRO names (moved into place whole once written), then exits.
registro="${VELMORA_UNIDANFE_REGISTRO:?}"
for argumento in "$@"; do printf '%s\n' "$argumento"; done > "$registro.tmp"
mv "$registro.tmp" "$registro"
