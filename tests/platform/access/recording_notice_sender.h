#pragma once
// A notice sender that keeps what it was given, and can be told to fail.
#include <stdexcept>
#include <vector>

#include "platform/access/notices.h"

namespace testsupport {

class TRecordingNoticeSender : public access_control::INoticeSender {
 public:
  void Enviar(const access_control::TAviso& aviso) override {
    if (Falhar) throw std::runtime_error("servidor recusou");
    Enviados.push_back(aviso);
  }
  std::vector<access_control::TAviso> Enviados;
  bool Falhar = false;
};

// Every "Email" setting filled.
inline access_control::TMailSettings EmailCompleto() {
  access_control::TMailSettings m;
  m.NomeRemetente = "Loja";
  m.EmailRemetente = "loja@example.com";
  m.UsuarioEmail = "loja";
  m.SenhaEmail = "segredo";
  m.PortaEmail = "587";
  m.ServidorSMTP = "smtp.example.com";
  return m;
}

}  // namespace testsupport
