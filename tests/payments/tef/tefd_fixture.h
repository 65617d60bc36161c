#pragma once
// What the TEF component tests share: a recording manager with its own answer class, a file-exchange
// manager, a host that plays a fiscal printer and answers the messages, a clock moved by the sleeps, and a
// recording input lock.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "payments/tef/tefd.h"
#include "payments/tef/tefd_entrada.h"
#include "support/temp_dir.h"

namespace tefdteste {

// The message of what the call raises; "" when it raises nothing.
std::string Erro(const std::function<void()>& f);

// The recording manager's answer: a few numbered lines of its own, the internal ones through the base.
class TRespTeste : public TDAZoTEFDResp {
 public:
  void ConteudoToProperty() override;
  // The holder under 300-002.
  bool EhDadoCartao(int Identificacao, int Sequencia) const override {
    return Identificacao == 300 && Sequencia == 2;
  }
  void SetHeaderTeste(const std::string& h) { fHeader = h; }
};

// Records every operation; CNC answers and failures are scripted.
class TGerenciadorTeste : public TDAZoTEFDClass {
 public:
  explicit TGerenciadorTeste(TDAZoComponent* AOwner, TDAZoTEFDTipo tipo = gpTefDial, const std::string& nome = "Teste");

  void Inicializar() override;
  void CNF(const std::string& Rede, const std::string& NSU, const std::string& Finalizacao,
           const std::string& DocumentoVinculado) override;
  void NCN(const std::string& Rede, const std::string& NSU, const std::string& Finalizacao, double Valor,
           const std::string& DocumentoVinculado) override;
  bool CNC() override;
  bool ATV() override;
  using TDAZoTEFDClass::CNC;
  using TDAZoTEFDClass::CNF;
  using TDAZoTEFDClass::NCN;

  // Fills Req and Resp as a finished request would (header, receipt lines).
  void SimularResposta(const std::string& header, const std::vector<std::string>& via1,
                       const std::vector<std::string>& via2);

  std::vector<std::string> Chamadas;
  bool FalharInicializar = false;
  bool VerificarNaInicializacao = false;
  int FalhasCNF = 0;  // the next CNF calls that raise
  std::deque<bool> RespostasCNC;
};

class TGerenciadorTXT : public TDAZoTEFDClassTXT {
 public:
  explicit TGerenciadorTXT(TDAZoComponent* AOwner);
  void Inicializar() override { fInicializado = true; }
  void CNF(const std::string&, const std::string& NSU, const std::string&, const std::string&) override {
    Chamadas.push_back("CNF " + NSU);
  }
  void NCN(const std::string&, const std::string& NSU, const std::string&, double, const std::string&) override {
    Chamadas.push_back("NCN " + NSU);
  }
  using TDAZoTEFDClass::CNF;
  using TDAZoTEFDClass::NCN;
  std::vector<std::string> Chamadas;
};

// A fiscal printer as seen through the component's events: its state moves with the commands.
struct TImpressoraTeste {
  std::string Estado = "L";
  std::string SubTotal = "0";
  std::string TotalAPagar = "0";
  std::vector<std::string> Comandos;
  int FalhasImpressao = 0;     // the next ECFImprimeVia calls that answer 0
  int FalhasInfo = 0;          // the next OnInfoECF calls that raise
  bool EstadoFixo = false;     // commands leave the state as it is
};

class TDAZoTEFDTest : public ::testing::Test, public ITEFDEntrada {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A component with the events installed (the file-exchange manager registered when asked).
  std::unique_ptr<TDAZoTEFD> Criar(bool comTXT = false);
  TGerenciadorTeste& Teste(TDAZoTEFD& tefd) { return dynamic_cast<TGerenciadorTeste&>(*tefd.Gerenciador(gpTefDial)); }
  // An answer of the recording manager's class, written as a backup file when a name is given.
  std::unique_ptr<TDAZoTEFDResp> Resposta(const std::string& header, const std::string& doc, const std::string& nsu,
                                          double valor, bool cnfEnviado);
  void GravarBackup(TDAZoTEFD& tefd, int numero, TDAZoTEFDResp& resp);
  std::string Backup(TDAZoTEFD& tefd, int numero, const std::string& nome = "Teste");
  std::vector<std::string> Mensagens(TDAZoTEFDOperacaoMensagem op) const;

  void BloquearEntrada(bool Bloqueia) override { Entrada.push_back(Bloqueia ? "bloquear" : "liberar"); }
  void DescartarTeclas() override { Entrada.push_back("descartar"); }
  void TrazerAplicacaoParaFrente() override { Entrada.push_back("frente"); }

  testsupport::TempDir dir;
  TImpressoraTeste ecf;
  struct TMsg {
    TDAZoTEFDOperacaoMensagem op;
    std::string texto;
    TDateTime quando;
  };
  std::vector<TMsg> msgs;
  std::deque<int> respostasSimNao;  // answers to opmYesNo; No when empty
  std::vector<std::string> Entrada;
  std::vector<std::string> LogLinhas;
  TDateTime agora = 0;
  int dormido = 0;  // milliseconds slept
  ITEFDEntrada* entradaAnterior = nullptr;
};

}  // namespace tefdteste
