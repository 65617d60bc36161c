/*
 * Keeps an answer's typed properties in step with its raw lines, and owns the lists such answers
 * live in. Loading and copying both end in the virtual ConteudoToProperty, after the plain fields
 * are in place, so a subclass derives its values on top of them. Clear and Assign share one
 * field-by-field copy, Clear taking its values from a blank answer. The pending list adds the
 * totals that the closing of a receipt uses.
 */
#include "payments/tef/tef_resp.h"

#include "entities/calculo.h"
#include "platform/rtl/text.h"

// The list is written by hand: a property added to the class must be added here too, or Clear
// leaves its old value behind and Assign drops it. Conteudo is left to the callers, which empty or
// replace it themselves.
void TDAZoTEFResp::CopiarCampos(const TDAZoTEFResp& o) {
  Agencia = o.Agencia;
  AgenciaDC = o.AgenciaDC;
  Autenticacao = o.Autenticacao;
  fArqBackup = o.fArqBackup;
  ArqRespPendente = o.ArqRespPendente;
  ViaClienteReduzida = o.ViaClienteReduzida;
  Banco = o.Banco;
  Cheque = o.Cheque;
  ChequeDC = o.ChequeDC;
  CMC7 = o.CMC7;
  fCNFEnviado = o.fCNFEnviado;
  CodigoAutorizacaoTransacao = o.CodigoAutorizacaoTransacao;
  CodigoOperadoraCelular = o.CodigoOperadoraCelular;
  Conta = o.Conta;
  ContaDC = o.ContaDC;
  CorrespBancarios = o.CorrespBancarios;
  DataCheque = o.DataCheque;
  DataHoraTransacaoCancelada = o.DataHoraTransacaoCancelada;
  DataHoraTransacaoComprovante = o.DataHoraTransacaoComprovante;
  DataHoraTransacaoHost = o.DataHoraTransacaoHost;
  DataHoraTransacaoLocal = o.DataHoraTransacaoLocal;
  DataPreDatado = o.DataPreDatado;
  DocumentoPessoa = o.DocumentoPessoa;
  Finalizacao = o.Finalizacao;
  fHeader = o.fHeader;
  fID = o.fID;
  Moeda = o.Moeda;
  NomeAdministradora = o.NomeAdministradora;
  NomeOperadoraCelular = o.NomeOperadoraCelular;
  NSU = o.NSU;
  NSUTransacaoCancelada = o.NSUTransacaoCancelada;
  NumeroLoteTransacao = o.NumeroLoteTransacao;
  NumeroRecargaCelular = o.NumeroRecargaCelular;
  QtdLinhasComprovante = o.QtdLinhasComprovante;
  QtdParcelas = o.QtdParcelas;
  Rede = o.Rede;
  StatusTransacao = o.StatusTransacao;
  TextoEspecialCliente = o.TextoEspecialCliente;
  TextoEspecialOperador = o.TextoEspecialOperador;
  TipoPessoa = o.TipoPessoa;
  TipoTransacao = o.TipoTransacao;
  Trailer = o.Trailer;
  BIN = o.BIN;
  ValorTotal = o.ValorTotal;
  ValorOriginal = o.ValorOriginal;
  ValorRecargaCelular = o.ValorRecargaCelular;
  Saque = o.Saque;
  Desconto = o.Desconto;
  TaxaServico = o.TaxaServico;
  DocumentoVinculado = o.DocumentoVinculado;
  TipoParcelamento = o.TipoParcelamento;
  Parcelas = o.Parcelas;
  ImagemComprovante1aVia = o.ImagemComprovante1aVia;
  ImagemComprovante2aVia = o.ImagemComprovante2aVia;
  DataVencimento = o.DataVencimento;
  Instituicao = o.Instituicao;
  ModalidadePagto = o.ModalidadePagto;
  ModalidadePagtoDescrita = o.ModalidadePagtoDescrita;
  ModalidadePagtoExtenso = o.ModalidadePagtoExtenso;
  CodigoRedeAutorizada = o.CodigoRedeAutorizada;
  Debito = o.Debito;
  Credito = o.Credito;
  Digitado = o.Digitado;
  ParceladoPor = o.ParceladoPor;
  ValorEntradaCDC = o.ValorEntradaCDC;
  DataEntradaCDC = o.DataEntradaCDC;
  TipoOperacao = o.TipoOperacao;
  NFCeSAT = o.NFCeSAT;
  IdPagamento = o.IdPagamento;
  IdRespostaFiscal = o.IdRespostaFiscal;
  SerialPOS = o.SerialPOS;
  Estabelecimento = o.Estabelecimento;
  CodigoBandeiraPadrao = o.CodigoBandeiraPadrao;
  Confirmar = o.Confirmar;
  QRCode = o.QRCode;
  IdCarteiraDigital = o.IdCarteiraDigital;
  NomeCarteiraDigital = o.NomeCarteiraDigital;
  CodigoPSP = o.CodigoPSP;
  NSU_TEF = o.NSU_TEF;
  Sucesso = o.Sucesso;
}

void TDAZoTEFResp::Clear() {
  // Built through the tagged constructor because the default one calls Clear, which would enter
  // the initialisation of this same static again while it is still running.
  static const TDAZoTEFResp kVazio{TSemLimpar{}};
  Conteudo.Clear();
  CopiarCampos(kVazio);
}

void TDAZoTEFResp::Assign(const TDAZoTEFResp& Source) {
  // Without this test an answer assigned to itself would run its derivation a second time over its
  // own values.
  if (&Source == this) return;
  Conteudo.SetConteudo(Source.Conteudo.Conteudo());
  CopiarCampos(Source);
  ConteudoToProperty();
}

void TDAZoTEFResp::LeArquivo(const std::string& NomeArquivo) {
  // Emptied first, so a field that the file does not carry ends up blank instead of keeping the
  // value of the answer read before.
  Clear();
  Conteudo.LeArquivo(NomeArquivo);
  ConteudoToProperty();
}

void TDAZoTEFResp::SetCNFEnviado(bool value) {
  // Written to the store as well as to the field, so a later pass of ProcessarTipoInterno over the
  // lines reads the same flag back.
  Conteudo.GravaInformacao(899, 1, value ? "S" : "N");
  fCNFEnviado = value;
}

void TDAZoTEFResp::SetArqBackup(const std::string& value) { fArqBackup = Trim(value); }

void TDAZoTEFResp::ProcessarTipoInterno(TDAZoTEFLinha& ALinha) {
  if (ALinha.Identificacao() != 899) return;
  const TDAZoInformacao& info = ALinha.Informacao();
  switch (ALinha.Sequencia()) {
    case 1: fCNFEnviado = UpperCase(info.AsString()) == "S"; break;
    case 100: fHeader = info.AsString(); break;
    case 101: fID = info.AsInteger(); break;
    case 102: DocumentoVinculado = info.AsString(); break;
    // The one case that adds instead of replacing: with ValorTotal at 10.00, a line of 5.00 leaves
    // 15.00.
    case 103: ValorTotal += info.AsFloat(); break;
    case 104: Rede = info.AsString(); break;
    case 500: IdPagamento = info.AsInteger(); break;
    case 501: IdRespostaFiscal = info.AsInteger(); break;
    case 502: SerialPOS = info.AsString(); break;
    case 503: Estabelecimento = info.AsString(); break;
    default: break;
  }
}

TDAZoTEFResp& TDAZoTEFRespostas::Add(std::unique_ptr<TDAZoTEFResp> resp) {
  fItens.push_back(std::move(resp));
  // The reference is to the answer itself, not to its slot, so it stays valid while the list grows
  // and until that answer is deleted.
  return *fItens.back();
}

TDAZoTEFResp& TDAZoTEFRespostas::Insert(int Index, std::unique_ptr<TDAZoTEFResp> resp) {
  // An Index equal to Count is accepted and appends; Delete refuses it, as there is no answer
  // there.
  if (Index < 0 || Index > Count()) throw EOutOfRange("Índice fora dos limites: " + std::to_string(Index));
  return **fItens.insert(fItens.begin() + Index, std::move(resp));
}

void TDAZoTEFRespostas::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw EOutOfRange("Índice fora dos limites: " + std::to_string(Index));
  fItens.erase(fItens.begin() + Index);
}

double TDAZoTEFRespostasPendentes::TotalPago() const {
  double total = 0;
  // Cash handed out is not payment for the sale: answers of 100.00 with a Saque of 20.00 and of
  // 50.00 with none give 130.00. Rounding happens once, on the sum.
  for (int i = 0; i < Count(); ++i) total += (*this)[i].ValorTotal - (*this)[i].Saque;
  return TCalculo::Arredondamento(total, -2);
}

double TDAZoTEFRespostasPendentes::TotalDesconto() const {
  double total = 0;
  for (int i = 0; i < Count(); ++i) total += (*this)[i].Desconto;
  // Discounts of 5.00 and 2.50 give -7.50, the sign in which FinalizarCupom hands the amount to
  // the subtotal. An empty list gives zero.
  return -TCalculo::Arredondamento(total, -2);
}
