/*
 * Supplies the generic description list with its query, title, table, columns and record form.
 */
#include "registry/forms/lst_categorias.h"

#include "database/data_module.h"
#include "registry/forms/fch_categorias.h"

TlstCategorias::TlstCategorias()
    : TlstDescricao(DM1->zqCategorias, "Lista de Categorias", "categorias", {{"idCategoria", "ID"}, {"descricao", "Descrição"}}, FormClass<TfchCategorias>()) {}
