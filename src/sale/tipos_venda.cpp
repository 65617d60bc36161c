/*
 * Holds the one program-wide stock-by-location switch, which starts off.
 */
#include "sale/tipos_venda.h"

bool gEstoquePorLocal = false;
