#pragma once
// The answer of the SiTef manager: every field the client library returns, stored under its field number (the
// fields that can repeat under the next free sequence), with the properties derived from them.
#include <string>

#include "payments/tef/tefd_resp.h"

class TDAZoTEFDRespCliSiTef : public TDAZoTEFDResp {
 public:
  TDAZoTEFDRespCliSiTef() { TipoGP = gpCliSiTef; }

  // Stores the value with bytes outside 32..127 written as "\xHH"; 141, 142, 600-607 and 611-624 under their
  // first free sequence from 1, every other field under sequence 0.
  void GravaInformacao(int Identificacao, const std::string& Informacao);
  void ConteudoToProperty() override;
  // 136 (BIN), 1002 (expiry), 1003 (holder) and 1190 (last digits).
  bool EhDadoCartao(int Identificacao, int Sequencia) const override;
};
