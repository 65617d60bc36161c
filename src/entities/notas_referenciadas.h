#pragma once
// A fiscal document that a movement refers to (one row of notas_referenciadas).
#include <cstdint>
#include <memory>
#include <string>

#include "entities/lista_objetos.h"
#include "platform/rtl/datetime.h"

// Stored in notas_referenciadas.tipo as the ordinal.
enum TTipoNFRef : int { nfrSemTipo, nfrNFe, nfrNF, nfrCupom, nfrNFCe, nfrCFe };

class TNotasReferenciadas {
 public:
  int64_t IdNotasReferenciadas = 0;  // 0 for a new document: the table numbers it
  int64_t IdMovimentacao = 0;
  TTipoNFRef Tipo = nfrSemTipo;
  std::string RefNFe;  // access key of a referenced NF-e, NFC-e or CF-e
  int CUF = 0;
  TDateTime DtEmissao = 0;
  std::string CNPJ;
  int Modelo = 0;
  int Serie = 0;
  int NNF = 0;
  int NECF = 0;
  int NCOO = 0;

  void Clear() { *this = TNotasReferenciadas(); }
  std::unique_ptr<TNotasReferenciadas> Clone() const { return std::make_unique<TNotasReferenciadas>(*this); }
};

class TListaNotasReferenciadas : public TListaObjetos<TNotasReferenciadas> {};
