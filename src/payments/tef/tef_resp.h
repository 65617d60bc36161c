#pragma once
// A TEF manager's answer: the raw fields in the key/value store and the typed properties derived from them,
// with its bills, instalments and card data for the fiscal document. Subclasses of each manager derive the
// properties in ConteudoToProperty.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "payments/tef/tef_arquivo.h"
#include "platform/rtl/datetime.h"

// One bill paid at a bank correspondent.
struct TDAZoTEFRespCB {
  double Acrescimo = 0;
  TDateTime DataPagamento = 0;
  TDateTime DataVencimento = 0;
  double Desconto = 0;
  std::string Documento;
  std::string NSUCancelamento;
  std::string NSUTransacaoCB;
  int TipoDocumento = 0;
  double ValorOriginal = 0;
  double ValorPago = 0;
};

struct TDAZoTEFRespListaCB {
  std::vector<TDAZoTEFRespCB> Itens;
  double TotalTitulos = 0;
  double TotalTitulosNaoPago = 0;
  void Clear() { *this = {}; }
};

struct TDAZoTEFRespParcela {
  TDateTime Vencimento = 0;
  double Valor = 0;
  std::string NSUParcela;
};

using TDAZoTEFRespParcelas = std::vector<TDAZoTEFRespParcela>;

// Card data for the fiscal document.
struct TDAZoTEFRespNFCeSAT {
  std::string CodCredenciadora;
  std::string Autorizacao;
  std::string Bandeira;
  std::string CNPJCredenciadora;
  std::string DonoCartao;
  std::string DataExpiracao;
  std::string UltimosQuatroDigitos;
};

enum TDAZoTEFRespParceladoPor { parcNenhum, parcADM, parcLoja };
enum TDAZoTEFRespTipoOperacao { opOutras, opAvista, opParcelado, opPreDatado };

class TDAZoTEFResp {
 public:
  TDAZoTEFResp() { Clear(); }
  virtual ~TDAZoTEFResp() = default;
  TDAZoTEFResp(const TDAZoTEFResp&) = delete;
  TDAZoTEFResp& operator=(const TDAZoTEFResp&) = delete;

  virtual bool GetTransacaoAprovada() const { return Sucesso; }
  // Copies lines, fields and lists, then ConteudoToProperty so that a subclass rebuilds what it derives.
  virtual void Assign(const TDAZoTEFResp& Source);
  // Derives the properties from the stored lines; nothing in the base.
  virtual void ConteudoToProperty() {}
  // The internal lines of identification 899 (written when a request starts).
  virtual void ProcessarTipoInterno(TDAZoTEFLinha& ALinha);
  // Everything empty, zero or false; TipoPessoa a blank, the enumerations at their first value.
  virtual void Clear();

  // Clear, load the store, ConteudoToProperty.
  void LeArquivo(const std::string& NomeArquivo);
  const TDAZoInformacao& LeInformacao(int Identificacao, int Sequencia = 0) {
    return Conteudo.LeInformacao(Identificacao, Sequencia);
  }

  bool CNFEnviado() const { return fCNFEnviado; }
  // Also stores "S" or "N" under 899-001.
  void SetCNFEnviado(bool value);
  const std::string& ArqBackup() const { return fArqBackup; }
  // Trimmed.
  void SetArqBackup(const std::string& value);
  const std::string& Header() const { return fHeader; }
  int ID() const { return fID; }
  bool TransacaoAprovada() const { return GetTransacaoAprovada(); }

  std::string Agencia, AgenciaDC, Autenticacao, ArqRespPendente;
  bool ViaClienteReduzida = false;
  std::string Banco, Cheque, ChequeDC, CMC7, CodigoAutorizacaoTransacao, CodigoOperadoraCelular, Conta, ContaDC;
  TDAZoTEFArquivo Conteudo;
  TDAZoTEFRespListaCB CorrespBancarios;
  TDateTime DataCheque = 0, DataHoraTransacaoCancelada = 0, DataHoraTransacaoComprovante = 0,
            DataHoraTransacaoHost = 0, DataHoraTransacaoLocal = 0, DataPreDatado = 0;
  std::string DocumentoPessoa, Finalizacao;
  int Moeda = 0;
  std::string NomeAdministradora, NomeOperadoraCelular, NSU, NSUTransacaoCancelada;
  int64_t NumeroLoteTransacao = 0;
  std::string NumeroRecargaCelular;
  int QtdLinhasComprovante = 0, QtdParcelas = 0;
  std::string Rede, StatusTransacao, TextoEspecialCliente, TextoEspecialOperador;
  char TipoPessoa = ' ';
  int TipoTransacao = 0;
  std::string Trailer, BIN;
  double ValorTotal = 0, ValorOriginal = 0, ValorRecargaCelular = 0, Saque = 0, Desconto = 0, TaxaServico = 0;
  std::string DocumentoVinculado;
  int TipoParcelamento = 0;
  TDAZoTEFRespParcelas Parcelas;
  std::vector<std::string> ImagemComprovante1aVia, ImagemComprovante2aVia;
  TDateTime DataVencimento = 0;
  std::string Instituicao, ModalidadePagto, ModalidadePagtoDescrita, ModalidadePagtoExtenso, CodigoRedeAutorizada;
  bool Debito = false, Credito = false, Digitado = false;
  TDAZoTEFRespParceladoPor ParceladoPor = parcNenhum;
  double ValorEntradaCDC = 0;
  TDateTime DataEntradaCDC = 0;
  TDAZoTEFRespTipoOperacao TipoOperacao = opOutras;
  TDAZoTEFRespNFCeSAT NFCeSAT;
  int IdPagamento = 0, IdRespostaFiscal = 0;
  std::string SerialPOS, Estabelecimento, CodigoBandeiraPadrao;
  bool Confirmar = false;
  std::string QRCode, IdCarteiraDigital, NomeCarteiraDigital, CodigoPSP, NSU_TEF;
  bool Sucesso = false;

 protected:
  struct TSemLimpar {};
  // The members' defaults, without the virtual Clear.
  explicit TDAZoTEFResp(TSemLimpar) {}
  // Field copy shared by Clear and Assign (everything but the store).
  void CopiarCampos(const TDAZoTEFResp& origem);

  std::string fArqBackup, fHeader;
  int fID = 0;
  bool fCNFEnviado = false;
};

// An owning list of answers.
class TDAZoTEFRespostas {
 public:
  virtual ~TDAZoTEFRespostas() = default;
  TDAZoTEFResp& Add(std::unique_ptr<TDAZoTEFResp> resp);
  TDAZoTEFResp& Insert(int Index, std::unique_ptr<TDAZoTEFResp> resp);
  int Count() const { return static_cast<int>(fItens.size()); }
  TDAZoTEFResp& operator[](int i) const { return *fItens.at(static_cast<size_t>(i)); }
  void Delete(int Index);
  void Clear() { fItens.clear(); }

 private:
  std::vector<std::unique_ptr<TDAZoTEFResp>> fItens;
};

// The answers of the transactions not yet confirmed.
class TDAZoTEFRespostasPendentes : public TDAZoTEFRespostas {
 public:
  // The sum of ValorTotal − Saque, rounded to 2 decimals.
  double TotalPago() const;
  // The sum of Desconto rounded to 2 decimals, sign changed.
  double TotalDesconto() const;
};
