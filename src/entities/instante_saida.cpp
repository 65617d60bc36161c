#include "entities/instante_saida.h"

TDateTime InstanteSaidaEstoque() { return Now(); }
