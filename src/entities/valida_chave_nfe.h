#pragma once
// The access key of an NF-e and its kin. TValidaChaveNFe takes a 44-digit key apart and checks every part
// (length, state code, year, month, issuer CNPJ or CPF, model, check digit); it reports through its result
// record and never raises or shows a message; the parts stay readable whichever check failed once the length
// was right. TGeraChaveNFe composes a key from its parts. TStringListNFe is a list of texts that keeps no empty one.
#include <cstdint>
#include <string>
#include <vector>

#include "persistence/result_records.h"
#include "platform/rtl/datetime.h"

class TStringListNFe {
 public:
  // A non-empty text is appended and its index returned; an empty one adds nothing and gives -1.
  int Add(const std::string& texto);
  int Count() const { return static_cast<int>(fItens.size()); }
  const std::string& operator[](int indice) const { return fItens.at(static_cast<size_t>(indice)); }
  const std::vector<std::string>& Itens() const { return fItens; }
  void Clear() { fItens.clear(); }

 private:
  std::vector<std::string> fItens;
};

class TGeraChaveNFe {
 public:
  // Keeps the model and environment (the composition does not use them) and sets versao "3.10".
  TGeraChaveNFe(uint8_t modelo, uint8_t ambiente);

  uint8_t fModelo;
  uint8_t fAmbiente;
  // Owned; not used by the composition.
  TStringListNFe Texto;
  std::string versao;

  // Results of GeraID: "NFe" + the 44 digits, and the key's last digit.
  std::string ID;
  int cDV = 0;

  // Parts, filled by the caller.
  int cUF = 0;
  TDateTime dhEmi = 0;
  // With or without punctuation.
  std::string CnpjCpf;
  std::string modelo;
  int serie = 0;
  int nNF = 0;
  int tpEmis = 0;
  // The numeric code as the caller drew it; only padded here.
  std::string cNF;

  // Composes ID and cDV. False, with ID empty and cDV 0, when a part does not fit its width or is not made of
  // digits: a key of any other length would travel to SEFAZ and be refused there.
  bool GeraID();
  const std::string& getID() const { return ID; }
};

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
