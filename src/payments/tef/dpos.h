#pragma once
// The D-TEF back-end: the vendor library "DPOSDRV.DLL", loaded from the program's folder for every operation
// and freed after it, called with fixed-width text fields; its receipts are text files in the receipt folder
// (TEF/CaminhoCupom), its transaction data two log records of fixed positions.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "database/tef_service.h"

class TDPOS : public ATEF {
 public:
  // The library's path: a bare name is taken from the program's folder.
  explicit TDPOS(std::string biblioteca = "DPOSDRV.DLL");

  bool InicializaDia() override;
  bool FinalizaDia() override;
  // False when the library cannot be loaded, for a refusal and for private-label cards. An approval is held
  // under the control number of the one receipt file the call wrote when that differs from the answered one;
  // an answered number empty or unreadable with no such file raises, and nothing is held.
  bool EfetuaTransacao(const TTransacao& Transacao) override;
  bool Confirmacao(TTipoTransacao Tipo, const std::string& NumeroControle) override;
  bool FinalizaTransacao() override;
  bool CancelarOperacao() override { return false; }
  Currency GetDesconto() override { return vDesconto; }
  TDadosNFCe GetDadosNFCe() override;
  bool CancelamentoPagamento(const std::string& NumeroControle) override;
  // True whatever the manager answers (but 11).
  bool TransacaoResumoVendas(const std::string& NumeroControle) override;
  bool ConsultaParcelas(const std::string& NumeroControle) override;
  bool ReimpressaoCupom() override;
  bool IdentificacaoAutomacaoComercial(const std::string& NomeAutomacao, const std::string& VersaoAutomacao) override;
  bool TransacaoResgatePremio(int COO, const std::string& NumeroControle) override;
  std::vector<std::string> GetImpressao(const std::string& NumeroControle) override;
  bool AguardandoPinpad() override { return false; }

  int Retorno() const { return nRetorno; }
  // Rows "code=name" of the networks.
  const std::vector<std::string>& TabelaRedes() const { return TabelaRedesAut; }
  // The NFC-e brand code of a library brand code.
  static int BandeiraNFCe(int bandeiraBiblioteca);

 protected:
  std::string LerComprovante() override;

 private:
  class TBiblioteca;
  // The receipt of a control number: 1 to 6 letters or digits, else no file.
  std::string ArquivoComprovante(const std::string& numeroControle) const;
  std::string PastaCupom() const;
  // The receipt files of this terminal in the receipt folder, each with its time of writing.
  std::map<std::string, std::filesystem::file_time_type> Comprovantes() const;
  void GetDadosTransacao(TBiblioteca& lib);
  int Chamada(TBiblioteca& lib, int codigo);

  std::string biblioteca_;
  int nRetorno = 0;
  Currency vDesconto;
  std::string sNumeroAutorizacao;
  int nBandeira = 0;
  std::string sCnpj, sBinCartao, sInstituicaoFinanceira, sDonoCartao, sDataExpiracao, sUltimosQuatroDigitos;
  std::vector<std::string> TabelaRedesAut;
};
