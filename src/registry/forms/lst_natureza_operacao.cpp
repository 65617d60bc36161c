/*
 * Sets up the TlstDescricao list for nat_op, with a tipo column between the id and the
 * description.
 */
#include "registry/forms/lst_natureza_operacao.h"

#include "database/data_module.h"
#include "registry/forms/fch_natureza_operacao.h"

TlstNaturezaOperacao::TlstNaturezaOperacao()
    : TlstDescricao(DM1->zqNatOp, "Lista de Natureza Operação", "nat_op",
                    {{"idNatOp", "ID"}, {"tipo", "Tipo"}, {"descricao", "Descrição"}},
                    FormClass<TfchNaturezaOperacao>()) {}
