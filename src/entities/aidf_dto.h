#pragma once
// An AIDF: the authorisation of a numbered range of documents of one species and series, valid between two dates
// (one row of aidfs).
#include <string>

#include "entities/lista_objetos.h"
#include "persistence/result_records.h"
#include "platform/rtl/datetime.h"

class TAidfDto {
 public:
  std::string Aidf;  // the AIDF number
  TDateTime DtFim = 0;
  TDateTime DtInicio = 0;
  std::string Especie;  // "NFVC", "NFe" ...
  int IdAidf = 0;
  int NumFinal = 0;
  int NumInicial = 0;
  std::string Serie;
  int UltimoNumero = 0;

  void Clear() { *this = TAidfDto(); }
  // Whether the number and the date fall inside the range and the validity, both limits included. Only the
  // date part counts: a document of the last valid day fits at any hour.
  TReturnBoolean CanInsertInvoice(int numero, TDateTime data) const;
};

class TListaAidfs : public TListaObjetos<TAidfDto> {};
