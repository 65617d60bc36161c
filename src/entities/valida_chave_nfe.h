#pragma once
// TValidaChaveNFe: takes a 44-digit access key apart and checks every part (length, state code, year, month,
// issuer CNPJ or CPF, model, check digit). It reports through its result record and never raises or shows a
// message; the parts stay readable whichever check failed once the length was right.
#include <string>

#include "persistence/result_records.h"

class TValidaChaveNFe {
 public:
  // Keeps only the digits of the key and checks it at once.
  explicit TValidaChaveNFe(const std::string& chave);
  // The same on this checker.
  void SetChaveNFe(const std::string& chave);

  // Value true when valid; otherwise Mensage is the first failing check's text.
  TReturnBoolean GetResultado() const { return fResultado; }

  const std::string& Chave() const { return fChave; }
  const std::string& UF() const { return fUF; }
  const std::string& Ano() const { return fAno; }
  const std::string& Mes() const { return fMes; }
  // The 14 digits, or the 11 of a CPF once the key passed with one.
  const std::string& Cnpj() const { return fCnpj; }
  const std::string& Modelo() const { return fModelo; }
  const std::string& Serie() const { return fSerie; }
  // 0 when empty.
  int Numero() const;
  const std::string& Tipo() const { return fTipo; }
  const std::string& CodAcesso() const { return fCodAcesso; }
  const std::string& DV() const { return fDV; }

 private:
  void Validar();

  std::string fChave;
  std::string fUF, fAno, fMes, fCnpj, fModelo, fSerie, fNumero, fTipo, fCodAcesso, fDV;
  TReturnBoolean fResultado;
};
