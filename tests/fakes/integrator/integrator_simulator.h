#pragma once
// A stand-in for the fiscal integrator program: it watches an input folder for "*.xml" commands (a ".tmp" is
// never a command), takes one by deleting it and answers in the output folder by writing a ".tmp" and
// renaming it to ".xml". It serves the payment validator ("VFP-e") and the session look-up
// ("ConsultaNumeroSessao"); the faults a real integrator shows are switched on by the mode. Independent of
// the program's fiscal code (libxml2 reads the commands), so it can judge it. One object serves either a
// thread of the test (time given by the caller, so simulated time works) or the standalone program.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fakes {

// What the integrator does differently from a prompt, well-behaved one.
struct TModoIntegrador {
  bool nuncaTomar = false;      // commands stay in the input folder
  int64_t atrasoMs = 0;         // a command is taken only this long after it was first seen
  bool outraSessao = false;     // the answer carries the session number + 1
  bool nfceHabilitada = false;  // the answer is the "NFCE HABILITADA" broadcast of session 0
  int64_t ilegivelMs = 0;       // the first answer is a link to a missing file this long, then the file
  bool ee = false;              // every answer is the integrator's own error "EE"
  bool barraAspas = false;      // results begin with a backslash and a double quote
  bool barrasDuplas = false;    // results carry an empty field between "||"
  // The validator key of the taxpayer; any other gets "EE". Empty accepts any key.
  std::string chaveValidador;
  // VerificarStatusValidador answers this many "still queued" answers per queue id before the card data
  // (authorisation code "queue item <id>").
  int itensFila = 0;
  // The result of components the simulator does not serve; empty: they get "EE".
  std::string retorno;
  // The message of an accepted EnviarPagamento.
  std::string mensagemPagamento = "Pagamento enviado com sucesso";
  // RespostaFiscal is refused ("EE") with this message; empty: it is accepted.
  std::string recusaRespostaFiscal;
  // The card's brand text and last digits in the validator's card data.
  std::string tipoCartao = "1";
  int ultimosDigitos = 4321;
  // The state file of the simulated SAT device (fakes/sat/sat_device.h) behind the "MF-e" component; empty:
  // "MF-e" is answered like any other component not served.
  std::string estadoSat;

  // "key=value" lines: nunca_tomar, atraso_ms, outra_sessao, nfce_habilitada, ilegivel_ms, ee, barra_aspas,
  // barras_duplas, chave_validador, itens_fila, retorno, estado_sat, tipo_cartao, ultimos_digitos,
  // mensagem_pagamento, recusa_resposta_fiscal.
  static TModoIntegrador Ler(const std::string& texto);
};

// The card data the validator reports for a queue item once it is processed.
struct TCartaoSimulado {
  static constexpr const char* CodigoAutorizacao = "A1B2C3";
  static constexpr const char* Bin = "412345";
  static constexpr const char* DonoCartao = "MARIA DA SILVA";
  static constexpr const char* DataExpiracao = "12/29";
  static constexpr const char* InstituicaoFinanceira = "BANCO SIMULADO";
  static constexpr int Parcelas = 3;
  static constexpr int UltimosQuatroDigitos = 4321;
  static constexpr const char* CodigoPagamento = "PG-77";
  static constexpr const char* ValorPagamento = "150.75";
  static constexpr const char* Tipo = "1";
};

inline constexpr const char* kMensagemPagamentoEnviado = "Pagamento enviado com sucesso";
inline constexpr const char* kMensagemFila = "Pagamento ainda na fila do validador";

// One command as the integrator took it.
struct TComandoRecebido {
  std::string arquivo;  // file name without folder
  int sessao = 0;
  std::string componente, metodo;
  std::vector<std::pair<std::string, std::string>> construtor, parametros;
  // The parameters whose value came as a CDATA section.
  std::vector<std::string> emCData;
  std::string Parametro(const std::string& nome) const;
};

class TIntegradorSimulado {
 public:
  // The journal file (empty: none) gets one line per command: file|session|component|method|name=value|...
  TIntegradorSimulado(std::string pastaEntrada, std::string pastaSaida, std::string diario = "");

  TModoIntegrador Modo;

  // One look at the input folder at the instant agoraMs: takes the commands that are due and answers them,
  // and makes readable the unreadable answers whose time has come. Returns the commands taken.
  int Processar(int64_t agoraMs);
  // Takes that command file now, whatever the mode; false when it is gone already.
  bool Tomar(const std::string& arquivo, int64_t agoraMs);

  const std::vector<TComandoRecebido>& Diario() const { return fDiario; }
  // ".tmp" files seen in the input folder, and ".xml" commands that did not parse.
  int TemporariosVistos() const { return fTemporarios; }
  int MalFormados() const { return fMalFormados; }

 private:
  std::string Responder(const TComandoRecebido& c);
  // The MF-e methods on the SAT device core: the "|" answer, or the refusal of a malformed command.
  std::string ResponderMFe(const TComandoRecebido& c, bool& recusado);
  void GravarResposta(const std::string& nome, const std::string& texto, int64_t agoraMs);
  void Liberar(int64_t agoraMs);

  std::string fEntrada, fSaida, fArquivoDiario;
  std::vector<TComandoRecebido> fDiario;
  std::map<std::string, int64_t> fVistoEm;
  std::map<int, std::string> fRetornos;  // session -> result, for ConsultaNumeroSessao
  std::map<int, int> fConsultasFila;     // queue id -> "still queued" answers given
  struct TPendente {
    std::string alvo, texto;
    int64_t liberarEm;
  };
  std::vector<TPendente> fPendentes;
  bool fIlegivelUsado = false;
  int fTemporarios = 0, fMalFormados = 0;
  int fProximoPagamento = 1001;
};

}  // namespace fakes
