/*
 * Tests a document's number and then its date against the limits of an AIDF and reports the first
 * one broken.
 */
#include "entities/aidf_dto.h"

TReturnBoolean TAidfDto::CanInsertInvoice(int numero, TDateTime data) const {
  TReturnBoolean result;
  // Starting as an error leaves the refusing branches only their message to set; the last branch
  // alone clears it.
  result.HasError = true;
  const TDateTime dia = DateOf(data);
  if (numero < NumInicial)
    result.Mensage = "Número menor que o número inicial da AIDF";
  else if (numero > NumFinal)
    result.Mensage = "Número maior que o número Final da AIDF";
  else if (dia < DateOf(DtInicio))
    result.Mensage = "Data menor que a data inicial da validade do AIDF";
  else if (dia > DateOf(DtFim))
    result.Mensage = "Data maior que a data final da validade do AIDF";
  else {
    result.HasError = false;
    result.Value = true;
  }
  return result;
}
