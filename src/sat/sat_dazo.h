#pragma once
// The SAT service over a SAT device reached through its library: every operation is one command of the SAT
// component; rule violations and device errors reach the caller. A sale whose answer is unclear is never sent
// again: the session's result is asked for instead.
#include <functional>
#include <map>
#include <string>

#include "sat/sat.h"

namespace sat {

class TSatDAZo : public TSat {
 public:
  // The process's instance (whatever back-end made it), created as a SAT-device service on first use.
  static std::shared_ptr<TSat> GetInstance();

  bool Ativo() override;
  void AtualizarSoftwareSAT(std::string& retorno) override;
  bool Cancelar(const std::string& NomeArquivo) override;
  std::string ConsultarNumeroSessao(int Numero) override;
  void ConsultarSat(std::string& retorno) override;
  // An answer coded 06000 whose CF-e cannot be read is handled as a lost one: the session is consulted.
  bool EnviarVenda(TSATDto& Venda) override;
  using TSat::EnviarVenda;
  int SessaoVendaNaoLida() const override { return fSessaoNaoLida; }
  bool RecuperarVenda(TSATDto& Venda, int sessao) override;
  void AntesDeEnviar(std::function<void(int sessao)> registrar) override { fAntesDeEnviar = std::move(registrar); }
  int RecuperarCancelamento(const std::string& chave, int sessao) override;
  bool CancelamentoIncerto() const override { return !fFalhaCancelamento.empty(); }
  void GetConfigImpressao(TConfigImpressao& Configuracoes) override;
  void GetConfigRede(TConfigRede& Configuracoes) override;
  void GetConfigSat(TConfigSat& Configuracoes) override;
  TSatStatus GetStatusOperacional() override;
  bool Iniciar() override;
  bool TesteFimAFim() override;
  bool TrocarCodigoAtivacao(TSatTipoCodigo Tipo, const std::string& CodigoAtual,
                            const std::string& NovoCodigo) override;
  bool Parar() override;
  TResposta GetResposta() override;
  void AssociarAssinatura(const std::string& CNPJEmitente, const std::string& CNPJSoftwareHouse,
                          const std::string& Assinatura) override;
  void Ativar(const std::string& CNPJEmitente, int UFEmitente) override;
  void BloquearSat() override;
  void DesbloquearSat() override;
  void ComunicarSertificado(const std::string& NomeArquivo) override;
  void ExtrairLogs(const std::string& NomeArquivo) override;
  void GerarXMLInterfaceRede(const std::string& NomeArquivo) override;
  void LerXMLInterfaceRede(const std::string& NomeArquivo) override;
  void SetConfigImpressao(const TConfigImpressao* Configuracoes) override;
  void SetConfigRede(const TConfigRede* Configuracoes) override;
  void SetConfigSat(const TConfigSat* Configuracoes) override;

 protected:
  TSatDAZo() = default;

  // The checks both back-ends make before a command.
  static void ValidarCNPJSat(const std::string& cnpj, const std::string& mensagem);
  static void ValidarUF(int uf);
  static void ExigirNomeArquivo(const std::string& nome, bool existente);
  // The request text of the sale in the component, accents removed.
  std::string TextoVenda(TSATDto* Venda);
  // The cancellation request of the CF-e of the file (or in memory), archived; its key.
  std::string PrepararCancelamento(const std::string& NomeArquivo, std::string& texto);
  // The device's answer line of the last command.
  std::string LinhaResposta();
  // The answer line of the command, or of its error (never raised).
  std::string LinhaDoComando(const std::function<void()>& comando);
  // Runs the sale or cancellation command with AntesDeEnviar's registration given the session first; false
  // when the command raised (its answer unreadable). A registration that raised stops the command and is raised.
  bool ComandoRegistrado(const std::function<void(int)>& registrar, const std::function<void()>& comando);
  // The recovery of an unclear sale answer; codigo and mensagem read the last answer, consultar asks again.
  bool Recuperar(const std::function<int()>& codigo, const std::function<std::string()>& mensagem,
                 const std::function<void()>& consultar, const std::string& legenda, const std::string& titulo);
  // The name the operator sees for the component in the recovery's question and status window.
  virtual std::string NomeComponente() const { return "SAT/MFe"; }
  // The operator's words for a cancellation left unknown by the last Cancelar; empty otherwise.
  const std::string& FalhaCancelamento() const { return fFalhaCancelamento; }

 private:
  // 1 when session `sessao` holds the cancellation of CF-e `chave` (07000 with a readable CFeCanc of that
  // chCanc), which is then in the component; 0 when the device answered otherwise; -1 when nothing was read.
  int CancelamentoNaSessao(int sessao, const std::string& chave);
  // The cancellation of `chave` in the component archived as cancelled.
  void ArquivarCancelamento(const std::string& chave);

  // The cancellations whose answer was lost and not yet settled: CF-e key to the session that carried it, so a
  // later "07007" (no longer the last CF-e) is answered by that session.
  std::map<std::string, int> fCancelamentosPerdidos;
  // A readable 06000 of that session's consultation: the CF-e archived and put into the record.
  bool VendaNaSessao(TSATDto& Venda, int sessao, bool& lido);

  int fSessaoNaoLida = 0;
  std::function<void(int)> fAntesDeEnviar;
  // The operator's words for a cancellation left unknown; empty otherwise.
  std::string fFalhaCancelamento;
};

}  // namespace sat
