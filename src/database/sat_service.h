#pragma once
// The SAT service as the layers below the SAT subsystem see it: the SAT subsystem implements ISat and the
// program holds it in ServicoSat (database/program_state.h).
#include <string>

#include "platform/rtl/datetime.h"

// The SAT device's operational status as the service reports it; the three enumerations come as their texts.
struct TSatStatus {
  std::string NumeroSerie, LanMac, StatusLan, NivelBateria, MtTotal, MtUsada;
  TDateTime DhAtual = 0;
  std::string VersaoSB, VersaoLayout, UltimoCFe, ListaInicial, ListaFinal;
  TDateTime DhCFe = 0, DhUltima = 0, CertEmissao = 0, CertVencimento = 0;
  std::string EstadoOperacao;

  const std::string& StatusLanToStr() const { return StatusLan; }
  const std::string& NivelBateriaToStr() const { return NivelBateria; }
  const std::string& EstadoOperacaoToStr() const { return EstadoOperacao; }
};
// The last answer of the SAT device.
struct TResposta {
  int CodigoDeRetorno = 0;
  std::string MensagemRetorno;
};

class ISat {
 public:
  virtual ~ISat() = default;
  virtual bool Ativo() = 0;
  virtual void AtualizarSoftwareSAT(std::string& retorno) = 0;
  virtual void ExtrairLogs(const std::string& arquivo) = 0;
  virtual void ComunicarSertificado(const std::string& arquivo) = 0;
  virtual void BloquearSat() = 0;
  virtual void DesbloquearSat() = 0;
  virtual TSatStatus GetStatusOperacional() = 0;
  virtual void ConsultarSat(std::string& retorno) = 0;
  virtual void TesteFimAFim() = 0;
  virtual TResposta GetResposta() = 0;
};
