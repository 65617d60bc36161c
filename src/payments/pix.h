#pragma once
// TPix: the PIX code of a sale's payment line. For a static PIX it writes the copy-and-paste payload of the
// Central Bank's BR Code (merchant-presented EMV QR), with the company as beneficiary, the payment type's key and
// the line's amount, closed by a CRC-16/CCITT-FALSE.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "payments/forma_pgto.h"
#include "platform/db/connection.h"
#include "platform/rtl/currency.h"

enum TTipoPIX { tpEstatico, tpDinamico };

// CRC-16/CCITT-FALSE over one byte per character.
uint16_t CRC16CCITT(std::string_view texto);

class TPix {
 public:
  // Reads the beneficiary from the first company row; no row leaves name and city empty.
  explicit TPix(db::TConnection& conector);
  // Then Tipo, Chave and Valor from the line: static when its TipoPix is "E".
  TPix(const TFormaPgtoDto& formaPgto, db::TConnection& conector);

  // The static payload with reference label CodTransferencia. Raises when the key is longer than the 77
  // characters the merchant account field can carry.
  std::string PayLoadEstatico(const std::string& CodTransferencia = "***") const;

  // The QR code of the static payload: rows of modules (true dark) with a quiet zone of 2 on every side, level
  // L, byte mode without ECI. The dynamic code is not made here: ENotImplemented.
  std::vector<std::vector<bool>> ModulosQrCode() const;

  std::string NomeBeneficiario() const { return fNome; }
  std::string CidadeBeneficiario() const { return fCidade; }

  std::string Chave;
  std::string User;
  std::string Password;
  std::string SecretKey;
  std::string Guid;
  std::string Mensagem;
  Currency Valor;
  std::string QrCode;
  TTipoPIX Tipo = tpEstatico;

 private:
  db::TConnection& fConector;
  std::string fNome;    // at most 25 characters, plain ASCII
  std::string fCidade;  // at most 15 characters, plain ASCII
};
