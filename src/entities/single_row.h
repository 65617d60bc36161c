#pragma once
// The one DTO that a selection must find: taken out of the list for the caller, or the "diverge de um" failure.
#include <memory>

#include "persistence/obj_lst_dto.h"
#include "persistence/result_records.h"

template <class T>
TReturnCustom<T*> RegistroUnico(TReturnObjLstDto<T> lista) {
  TReturnCustom<T*> result;
  result.Clear();
  std::unique_ptr<TObjLstDto<T>> owned = lista.Take();
  if (lista.HasError) {
    result.Mensage = lista.Mensage;
    return result;
  }
  if (owned && owned->Count() == 1) {
    result.Value = owned->Extract(owned->First());
    result.HasError = false;
    return result;
  }
  result.Mensage = "A quantidade de registros de " + T().GetTableName() + " encontrada diverge de um.";
  return result;
}
