#pragma once
// The four messages of the payment validator (VFP-e), reached through the fiscal integrator as its component
// "VFP-e": each request writes its own command document, each answer reads the integrator's answer.
#include <string>

#include "platform/rtl/encoding.h"
#include "sat/integrador_documento.h"

// The access key of the validator's test environment, where the sale total travels in another form. A
// setting: the SAT settings fill it at start; empty matches no key.
const std::string& ChaveAcessoValidadorTeste();
void SetChaveAcessoValidadorTeste(const std::string& chave);

// ---- Requests ----

// Send a payment for validation.
class TEnviarPagamento {
 public:
  TEnviarPagamento() { Clear(); }
  int Identificador = 0;
  std::string ChaveAcessoValidador;
  std::string ChaveRequisicao;
  std::string Estabelecimento;
  std::string SerialPOS;
  std::string CNPJ;
  double IcmsBase = 0;
  double ValorTotalVenda = 0;
  bool HabilitarMultiplosPagamentos = false;
  bool HabilitarControleAntiFraude = false;
  std::string CodigoMoeda;
  bool EmitirCupomNFCE = false;
  std::string OrigemPagamento;

  // The keys, texts and amounts emptied; the switches, currency and origin keep their values.
  void Clear();
  // The command document.
  AnsiString AsXMLString() const;
  // Fills identification, keys, establishment, CNPJ, serial and amounts back from a document.
  void SetAsXMLString(const AnsiString& valor);
};

// Send the status of a payment taken on a POS machine.
class TStatusPagamento {
 public:
  int Identificador = 0;
  std::string ChaveAcessoValidador;
  std::string CodigoAutorizacao;
  std::string Bin;
  std::string DonoCartao;
  std::string DataExpiracao;
  std::string InstituicaoFinanceira;
  int Parcelas = 0;
  std::string CodigoPagamento;
  double ValorPagamento = 0;
  int IDFila = 0;
  std::string Tipo;
  int UltimosQuatroDigitos = 0;

  void Clear() { *this = TStatusPagamento(); }
  AnsiString AsXMLString() const;
};

// Ask the validator for the status of a queued payment.
class TVerificarStatusValidador {
 public:
  int Identificador = 0;
  std::string ChaveAcessoValidador;
  int IDFila = 0;
  std::string CNPJ;

  void Clear() { *this = TVerificarStatusValidador(); }
  AnsiString AsXMLString() const;
};

// Send the fiscal answer (access key and printed receipt) that belongs to a payment.
class TRespostaFiscal {
 public:
  int Identificador = 0;
  std::string ChaveAcessoValidador;
  int IDFila = 0;
  std::string ChaveAcesso;
  std::string Nsu;
  std::string NumerodeAprovacao;
  std::string Bandeira;
  std::string Adquirente;
  std::string CNPJ;
  std::string ImpressaoFiscal;
  std::string NumeroDocumento;

  void Clear() { *this = TRespostaFiscal(); }
  AnsiString AsXMLString() const;
};

// ---- Answers: assigning XML keeps the text and parses it, after clearing every other field ----

// What every answer shares: the integrator's verdict and the text it was read from.
template <typename TAnswer, typename TReader>
class TRespostaValidador {
 public:
  TIntegradorResposta IntegradorResposta;

  const AnsiString& XML() const { return FXML; }
  void SetXML(const AnsiString& valor) {
    FXML = valor;
    TReader leitor(static_cast<TAnswer&>(*this));
    leitor.Leitor.Arquivo = Win1252ToUtf8(valor);
    leitor.LerXml();
  }
  void SetAsXMLString(const AnsiString& valor) { SetXML(valor); }

 private:
  AnsiString FXML;
};

class TRespostaPagamentoR;
class TRespostaStatusPagamentoR;
class TRespostaVerificarStatusValidadorR;
class TRetornoRespostaFiscalR;

class TRespostaPagamento : public TRespostaValidador<TRespostaPagamento, TRespostaPagamentoR> {
 public:
  int IDPagamento = 0;
  std::string Mensagem;
  std::string StatusPagamento;
  std::string Retorno;

  void Clear();
};

class TRespostaStatusPagamento : public TRespostaValidador<TRespostaStatusPagamento, TRespostaStatusPagamentoR> {
 public:
  // The answer's retorno, or its whole text when it names neither retorno nor the integrator.
  std::string Retorno;

  void Clear();
};

class TRespostaVerificarStatusValidador
    : public TRespostaValidador<TRespostaVerificarStatusValidador, TRespostaVerificarStatusValidadorR> {
 public:
  std::string CodigoAutorizacao;
  std::string Bin;
  std::string DonoCartao;
  std::string DataExpiracao;
  std::string InstituicaoFinanceira;
  int Parcelas = 0;
  int UltimosQuatroDigitos = 0;
  std::string CodigoPagamento;
  double ValorPagamento = 0;
  int IDFila = 0;
  std::string Tipo;
  std::string Retorno;

  void Clear();
};

class TRetornoRespostaFiscal : public TRespostaValidador<TRetornoRespostaFiscal, TRetornoRespostaFiscalR> {
 public:
  // The answer's retorno, or its whole text when it names neither retorno nor the integrator.
  std::string IdRespostaFiscal;

  void Clear();
};

// ---- Writers and readers, one per message, created for one call ----

// A writer of one request into its own generator; GerarXml is true when the generator recorded no alert.
template <typename TRequest>
class TEscritorValidador {
 public:
  explicit TEscritorValidador(const TRequest& AOwner) : Requisicao(AOwner) {}
  TGerador Gerador;
  const TRequest& Requisicao;
};

// A reader of one message; LerXml first clears the fields it fills.
template <typename TMessage>
class TLeitorValidador {
 public:
  explicit TLeitorValidador(TMessage& AOwner) : Mensagem(AOwner) {}
  TLeitor Leitor;
  TMessage& Mensagem;
};

class TEnviarPagamentoW : public TEscritorValidador<TEnviarPagamento> {
 public:
  using TEscritorValidador::TEscritorValidador;
  bool GerarXml();
};

class TStatusPagamentoW : public TEscritorValidador<TStatusPagamento> {
 public:
  using TEscritorValidador::TEscritorValidador;
  bool GerarXml();
};

class TVerificarStatusValidadorW : public TEscritorValidador<TVerificarStatusValidador> {
 public:
  using TEscritorValidador::TEscritorValidador;
  bool GerarXml();
};

class TRespostaFiscalW : public TEscritorValidador<TRespostaFiscal> {
 public:
  using TEscritorValidador::TEscritorValidador;
  bool GerarXml();
};

class TEnviarPagamentoR : public TLeitorValidador<TEnviarPagamento> {
 public:
  using TLeitorValidador::TLeitorValidador;
  bool LerXml();
};

class TRespostaPagamentoR : public TLeitorValidador<TRespostaPagamento> {
 public:
  using TLeitorValidador::TLeitorValidador;
  bool LerXml();
};

class TRespostaStatusPagamentoR : public TLeitorValidador<TRespostaStatusPagamento> {
 public:
  using TLeitorValidador::TLeitorValidador;
  bool LerXml();
};

class TRespostaVerificarStatusValidadorR : public TLeitorValidador<TRespostaVerificarStatusValidador> {
 public:
  using TLeitorValidador::TLeitorValidador;
  bool LerXml();
};

class TRetornoRespostaFiscalR : public TLeitorValidador<TRetornoRespostaFiscal> {
 public:
  using TLeitorValidador::TLeitorValidador;
  bool LerXml();
};
