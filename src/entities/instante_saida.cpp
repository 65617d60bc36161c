#include "entities/instante_saida.h"

TDateTime InstanteSaidaEstoque() { return Now() + 1.0 / 24.0; }
