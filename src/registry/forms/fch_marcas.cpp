/*
 * Hands the inherited description form its dataset, caption, key field and prompt.
 */
#include "registry/forms/fch_marcas.h"

#include "database/data_module.h"

TfchMarcas::TfchMarcas() : TfchDescricao(DM1->zqMarcas, "Ficha de Marcas", "idMarca", 50, "Informe a descrição da marca") {}
