/*
 * Hands TfchDescricao the categories query, title, key, length limit of 40 and refusal message.
 */
#include "registry/forms/fch_categorias.h"

#include "database/data_module.h"

TfchCategorias::TfchCategorias() : TfchDescricao(DM1->zqCategorias, "Ficha Categorias", "idCategoria", 40, "Informe a descrição da categoria") {}
