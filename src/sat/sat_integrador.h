#pragma once
// The SAT service over an MF-e: the SAT component in integrator mode exchanges files with the fiscal
// integrator program. The sequences are those of the SAT-device service (a sale or cancellation whose answer is
// lost or unreadable is settled by the session's consultation, the same way); every command's answer is parsed
// into the service's own Resposta, and every error of a command is stored there instead of being raised.
#include <vector>

#include "sat/sat_dazo.h"

namespace sat {

// The integrator's answer fields (split at "|") as the service's records.
class TSatIntegradorStatus {
 public:
  static TResposta RetornoPadrao(const std::vector<std::string>& campos);
  static TResposta RetornoVendaCancelamento(const std::vector<std::string>& campos);
  static TResposta RetornoExtrairLog(const std::vector<std::string>& campos);
  static TSatStatus RetornoStatusOperacional(const std::vector<std::string>& campos);
};

class TSatIntegrador : public TSatDAZo {
 public:
  // The process's instance (whatever back-end made it), created as an MF-e service on first use.
  static std::shared_ptr<TSat> GetInstance();

  bool Ativo() override;
  void AtualizarSoftwareSAT(std::string& retorno) override;
  bool Cancelar(const std::string& NomeArquivo) override;
  std::string ConsultarNumeroSessao(int Numero) override;
  void ConsultarSat(std::string& retorno) override;
  bool EnviarVenda(TSATDto& Venda) override;
  using TSat::EnviarVenda;
  bool RecuperarVenda(TSATDto& Venda, int sessao) override;
  int RecuperarCancelamento(const std::string& chave, int sessao) override;
  TSatStatus GetStatusOperacional() override;
  bool TesteFimAFim() override;
  bool TrocarCodigoAtivacao(TSatTipoCodigo Tipo, const std::string& CodigoAtual,
                            const std::string& NovoCodigo) override;
  TResposta GetResposta() override;
  void AssociarAssinatura(const std::string& CNPJEmitente, const std::string& CNPJSoftwareHouse,
                          const std::string& Assinatura) override;
  void Ativar(const std::string& CNPJEmitente, int UFEmitente) override;
  void BloquearSat() override;
  void DesbloquearSat() override;
  void ComunicarSertificado(const std::string& NomeArquivo) override;
  void ExtrairLogs(const std::string& NomeArquivo) override;
  // The component always runs in integrator mode.
  void SetConfigSat(const TConfigSat* Configuracoes) override;

 protected:
  TSatIntegrador();
  bool VendaAusente() override;
  std::string NomeComponente() const override { return "Integrador"; }

 private:
  // Clears Resposta, runs the command and parses its answer with RetornoPadrao; an error goes to
  // Resposta.MensagemRetorno and gives false.
  bool Comando(const std::function<void()>& comando);
  std::string LinhaIntegrador() const;
  // Runs a sale or cancellation sequence of the SAT-device service and fills Resposta from what it left: the
  // component's answer, with the integrator's own text where the MF-e gave none; an error raised before the
  // command (the sale's or archive's checks) goes to Resposta.MensagemRetorno and gives false.
  bool Sequencia(const std::function<bool()>& sequencia);
  TResposta Resposta;
};

}  // namespace sat
