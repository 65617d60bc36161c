/*
 * Gives TlstDescricao the dataset, title, table, columns and record form for marcas.
 */
#include "registry/forms/lst_marcas.h"

#include "database/data_module.h"
#include "registry/forms/fch_marcas.h"

TlstMarcas::TlstMarcas()
    : TlstDescricao(DM1->zqMarcas, "Lista de Marcas", "marcas", {{"idMarca", "ID"}, {"descricao", "Descrição"}}, FormClass<TfchMarcas>()) {}
