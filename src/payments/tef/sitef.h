#pragma once
// The SiTef back-end of the TEF service: one TEF component whose manager is the card-client library's. It
// plays the fiscal printer the component expects (there is none: receipt lines are collected and handed to the
// callers), answers the library's menus and fields through the SiTef windows, keeps each approved payment in
// the sale's pending list and file, and gives the card data to the fiscal documents.
#include <memory>
#include <string>
#include <vector>

#include "database/tef_service.h"
#include "payments/tef/tefd_clisitef.h"

class TDAZoTEFD;
class TDAZoTEFDResp;

class TSITEF : public ATEF {
 public:
  // The component with the card-client manager configured from the settings (store code, address, terminal,
  // pinpad port) and every host event answered here.
  TSITEF();
  ~TSITEF() override;
  TSITEF(const TSITEF&) = delete;
  TSITEF& operator=(const TSITEF&) = delete;

  // The manager's Inicializado, which confirms the backups of the pending list's recorded sales before it undoes
  // the rest; with a pinpad present its idle message becomes the application title.
  bool InicializaDia() override;
  bool FinalizaDia() override;
  // False before InicializaDia, for a private-label card and for a refusal; component errors pass on.
  bool EfetuaTransacao(const TTransacao& Transacao) override;
  // Confirms every pending payment, then the backup of NumeroControle's left by an earlier attempt; false while
  // the library still holds it pending.
  bool Confirmacao(TTipoTransacao Tipo, const std::string& NumeroControle) override;
  // Undoes what is still unconfirmed; true.
  bool FinalizaTransacao() override;
  // The payment's pending answer dropped and its backup undone at the library.
  void DesfazerPagamento(const std::string& NumeroControle) override;
  // Asks the running wait to stop at its next poll; false.
  bool CancelarOperacao() override;
  Currency GetDesconto() override;
  TDadosNFCe GetDadosNFCe() override;
  // Administrative operation 200 through the wait window (the argument is not used).
  bool CancelamentoPagamento(const std::string& NumeroControle) override;
  bool TransacaoResumoVendas(const std::string&) override { return true; }
  bool ConsultaParcelas(const std::string&) override { return true; }
  // Administrative operation 112 through the wait window.
  bool ReimpressaoCupom() override;
  // Names the program to the component and adds the two client-identification lines to the manager's
  // parameters: the company's CNPJ and the software house's (TEF/CNPJSoftwareHouse).
  bool IdentificacaoAutomacaoComercial(const std::string& NomeAutomacao, const std::string& VersaoAutomacao) override;
  // Administrative operation 110 through the wait window; the print kind and the report stay.
  bool TransacaoResgatePremio(int COO, const std::string& NumeroControle) override;
  // tiVenda: both copies of the sale's transaction with the control number; otherwise the collected report.
  std::vector<std::string> GetImpressao(const std::string& NumeroControle) override;
  bool AguardandoPinpad() override { return bPinPad; }

  TDAZoTEFD& Componente() { return *fDAZoTEFD; }
  // Rows "code=name" of the authoriser networks.
  static const std::vector<std::string>& TabelaRedesAut();
  // The network's name of a five-digit code, empty when the table has none.
  static std::string NomeRede(const std::string& Codigo);

 protected:
  std::string LerComprovante() override { return {}; }

 private:
  void AguardaResp(const std::string& Arquivo, bool& Interromper);
  void ExibeMsg(int Operacao, const std::string& Texto, int& AModalResult);
  void InfoECF(int Operacao, std::string& RetornoECF);
  void ObtemCampo(const std::string& Titulo, int TamanhoMinimo, int TamanhoMaximo, int TipoCampo,
                  TDAZoTEFDCliSiTefOperacaoCampo Operacao, std::string& Resposta, bool& Digitado, bool& VoltarMenu);
  bool OperacaoAdministrativa(int Operacao, bool Relatorio);
  void AtualizarPaineis();

  std::unique_ptr<TDAZoTEFD> fDAZoTEFD;
  // A copy of the response of the last approved payment: the component's own goes when the sale is confirmed.
  std::unique_ptr<TDAZoTEFDResp> RespostaTEF;
  std::vector<std::string> RelatorioTEF;
  int nQtdeParcela = 0;
  std::string sData;
  bool bReimpCancel = false;
  bool bCancelado = false;
  bool bPinPad = false;
};
