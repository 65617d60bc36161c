#pragma once
// The MF-e driver: each SAT function is one command of the fiscal integrator's file exchange (component
// "MF-e"), and the payment-validator calls pass to the integrator inside the SAT component's command frame.
// While it lives, the integrator numbers its commands with the SAT command's session and logs through the SAT
// component; the integrator's own handlers come back when the driver goes.
#include <memory>
#include <string>

#include "sat/integrador.h"
#include "sat/sat_class.h"

// One line: line breaks removed, runs of blanks made one, no blank between tags; blank data unchanged.
std::string CompactarXMLIntegrador(const std::string& dados);

class TDAZoSATMFe_integrador_XML : public TDAZoSATClass {
 public:
  // "Componente DAZoIntegrador não atribuido a DAZoSAT" when the owner has no integrator.
  explicit TDAZoSATMFe_integrador_XML(TDAZoComponent* AOwner);
  // Gives the integrator its handlers back.
  ~TDAZoSATMFe_integrador_XML() override;

  // No library.
  void LoadDLLFunctions() override {}
  void ReleaseDLLFunctions() override {}
  // The integrator is going away: nothing is given back to it.
  void IntegradorRemovido() { FIntegrador = nullptr; }

  std::string AssociarAssinatura(const AnsiString& CNPJvalue, const AnsiString& assinaturaCNPJs) override;
  std::string AtivarSAT(int subComando, const AnsiString& CNPJ, int cUF) override;
  std::string AtualizarSoftwareSAT() override;
  std::string BloquearSAT() override;
  std::string CancelarUltimaVenda(const AnsiString& chave, const AnsiString& dadosCancelamento) override;
  std::string ComunicarCertificadoICPBRASIL(const AnsiString& certificado) override;
  std::string ConfigurarInterfaceDeRede(const AnsiString& dadosConfiguracao) override;
  std::string ConsultarNumeroSessao(int cNumeroDeSessao) override;
  std::string ConsultarSAT() override;
  std::string ConsultarStatusOperacional() override;
  std::string DesbloquearSAT() override;
  std::string EnviarDadosVenda(const AnsiString& dadosVenda) override;
  std::string ExtrairLogs() override;
  std::string TesteFimAFim(const AnsiString& dadosVenda) override;
  std::string TrocarCodigoDeAtivacao(const AnsiString& codigoDeAtivacaoOuEmergencia, int opcao,
                                     const AnsiString& novoCodigo) override;

  // The validator calls; the caller owns the answer (null when the integrator gave none).
  std::unique_ptr<TRespostaPagamento> EnviarPagamento(TEnviarPagamento& Pagamento);
  std::unique_ptr<TRespostaStatusPagamento> EnviarStatusPagamento(TStatusPagamento& Status);
  std::unique_ptr<TRespostaVerificarStatusValidador> VerificarStatusValidador(TVerificarStatusValidador& Verificar);
  std::unique_ptr<TRetornoRespostaFiscal> RespostaFiscal(TRespostaFiscal& Resposta);

 private:
  // Clears the integrator's command, names component and method, adds the name=value pairs and sends.
  std::string Comando(const std::string& Metodo, std::initializer_list<std::pair<const char*, std::string>> Parametros);
  TDAZoIntegrador& Integrador() const;
  template <typename TAnswer, typename TRequest>
  std::unique_ptr<TAnswer> Validador(const char* Nome, TRequest& Requisicao,
                                     std::unique_ptr<TAnswer> (TDAZoIntegrador::*Operacao)(TRequest&));

  TDAZoIntegrador* FIntegrador;
  TDAZoIntegradorGetNumeroSessao FOldOnGetNumeroSessao;
  TDAZoGravarLog FOldOnGravarLog;
};
