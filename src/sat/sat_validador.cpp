// The SAT service's calls to the payment validator (VFP-e) through the integrator component.
#include <charconv>
#include <utility>

#include "base/text_routines.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant.h"
#include "sat/dazo_sat.h"
#include "sat/integrador.h"
#include "sat/sat.h"

namespace sat {

namespace {

// Compared exactly, case included, with the verdict code of each answer; another code makes the
// call return false.
constexpr const char* kAprovado = "AP";

// A text that must be a number: the conversion's error otherwise.
int Inteiro(const std::string& texto) { return Variant(Trim(texto)).AsInteger(); }

// Used where a bad number may pass, as with the instalment count: "abc" gives 0. Payment ids and
// last digits go through Inteiro, whose error fails the whole call.
int InteiroOuZero(const std::string& texto) {
  try {
    return Inteiro(texto);
  } catch (const std::exception&) {
    return 0;
  }
}

// The hourglass for the call; every error becomes false with the call's prefix.
template <class F>
bool ChamadaValidador(const char* prefixo, std::string& AMsgRetorno, F&& chamada) {
  // Declared outside the try, so the cursor is released on success and on failure alike, after the
  // message has been written.
  TBusyCursor cursor;
  try {
    return std::forward<F>(chamada)();
  } catch (const std::exception& e) {
    // The prefixes end in a carriage return, so the error text starts on a line of its own. A
    // false result without the prefix means that the validator answered but did not approve, and
    // the message is then the one taken from its answer.
    AMsgRetorno = std::string(prefixo) + e.what();
    return false;
  }
}

}  // namespace

// Turns a card type, given as a number or a name, into a code from "1" to "9", with "99" for
// whatever is not recognised, empty text included.
std::string CodigoBandeira(const std::string& texto) {
  const std::string t = Trim(texto);
  long long numero = 0;
  const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), numero);
  // The whole text must be numeric: "03" gives "3", while "0", "12" and "-3" give "99". A number
  // too large for the type is accepted here as well; from_chars then leaves numero at 0, so it
  // also ends as "99". "4 X" stops at the blank and goes on to the word search.
  if (!t.empty() && erro != std::errc::invalid_argument && fim == t.data() + t.size())
    return numero >= 1 && numero <= 9 ? std::to_string(numero) : "99";
  static const std::pair<const char*, const char*> kBandeiras[] = {
      {"VISA", "1"},     {"MASTER", "2"}, {"MAESTRO", "2"},   {"AMERICAN", "3"}, {"SOROCRED", "4"},
      {"DINERS", "5"},   {"ELO", "6"},    {"HIPERCARD", "7"}, {"AURA", "8"},     {"CABAL", "9"}};
  // The table's words are upper case and may stand anywhere in the text. The first row that
  // matches wins, so a text holding two of the words gets the code of the earlier row.
  const std::string maiusculas = UpperCaseUtf8(t);
  for (const auto& [palavra, codigo] : kBandeiras)
    if (maiusculas.find(palavra) != std::string::npos) return codigo;
  return "99";
}

bool TSat::EnviarPagamento(const AnsiString& AChaveRequisicao, const AnsiString& ASerialPOS,
                           const AnsiString& ACodigoEstabelecimento, double AIcmsBase, double AValorTotalVenda,
                           std::string& AMsgRetorno) {
  return ChamadaValidador("Erro Enviar Pagamento.\r", AMsgRetorno, [&] {
    // Cleared before anything can fail, so that after an error the record does not still show the
    // previous payment.
    RespVPFE.Clear();
    TEnviarPagamento pedido;
    pedido.ChaveAcessoValidador = fChaveAcessoValidador;
    // The Ansi arguments are converted because the request's fields hold UTF-8; the document is
    // turned back into Windows-1252 when it is written.
    pedido.ChaveRequisicao = Win1252ToUtf8(AChaveRequisicao);
    pedido.Estabelecimento = Win1252ToUtf8(ACodigoEstabelecimento);
    pedido.SerialPOS = Win1252ToUtf8(ASerialPOS);
    pedido.CNPJ = DAZoSAT1->Config().emit_CNPJ;
    pedido.IcmsBase = AIcmsBase;
    pedido.ValorTotalVenda = AValorTotalVenda;
    pedido.HabilitarMultiplosPagamentos = true;
    pedido.HabilitarControleAntiFraude = false;
    pedido.CodigoMoeda = "BRL";
    pedido.EmitirCupomNFCE = false;
    pedido.OrigemPagamento = "Mesa 999";
    const std::unique_ptr<TRespostaPagamento> resposta = DAZoIntegrador1->EnviarPagamento(pedido);
    AMsgRetorno = resposta->Mensagem;
    // Stored whether or not the payment was approved. The later calls take this id back as text
    // and convert it to the queue number IDFila.
    RespVPFE.IdPagamento = std::to_string(resposta->IDPagamento);
    RespVPFE.MensagemRetorno = AMsgRetorno;
    return resposta->IntegradorResposta.Codigo == kAprovado;
  });
}

bool TSat::VerificarStatusValidador(const std::string& AIdPagamento, std::string& AMsgRetorno) {
  return ChamadaValidador("Erro verificar status.\r", AMsgRetorno, [&] {
    RespVPFE.Clear();
    TVerificarStatusValidador pedido;
    pedido.ChaveAcessoValidador = fChaveAcessoValidador;
    // A payment id that is not a number raises here, before the integrator is called, and comes
    // out as false with the prefixed message.
    pedido.IDFila = Inteiro(AIdPagamento);
    pedido.CNPJ = DAZoSAT1->Config().emit_CNPJ;
    const std::unique_ptr<TRespostaVerificarStatusValidador> r = DAZoIntegrador1->VerificarStatusValidador(pedido);
    // The authorisation field doubles as the message, since the validator's "queue item" text
    // arrives in it while the payment is waiting. RespVPFE is filled even then, so callers must go
    // by the result. IdPagamento is not set by this call.
    AMsgRetorno = r->CodigoAutorizacao;
    RespVPFE.BinCartao = r->Bin;
    RespVPFE.DonoCartao = r->DonoCartao;
    RespVPFE.DataExpiracao = r->DataExpiracao;
    RespVPFE.InstituicaoFinanceira = r->InstituicaoFinanceira;
    RespVPFE.CodigoPagamento = r->CodigoPagamento;
    RespVPFE.CodigoAutorizacao = r->CodigoAutorizacao;
    RespVPFE.NumParcelas = r->Parcelas;
    // The answer carries the digits as a number, which loses leading zeros: 42 is shown as "0042".
    RespVPFE.UltimosQuatroDigitos = CompletarEsquerda(std::to_string(r->UltimosQuatroDigitos), "0", 4);
    RespVPFE.ValorPagamento = Currency::FromDouble(r->ValorPagamento);
    RespVPFE.TipoPagamento = CodigoBandeira(r->Tipo);
    RespVPFE.MensagemRetorno = AMsgRetorno;
    // A payment still in the validator's queue has no card data yet.
    return r->IntegradorResposta.Codigo == kAprovado && r->CodigoAutorizacao.find("queue item") == std::string::npos;
  });
}

// Reports a card payment's data to the validator and, once it has answered, mirrors the same data
// in RespVPFE. An error while converting or sending leaves the record cleared.
bool TSat::EnviarStatusValidador(const std::string& AIdPagamento, const std::string& ACodigoAutorizacao,
                                 const std::string& ABin, const std::string& ADonoCartao,
                                 const std::string& ADataExpiracao, const std::string& AInstituicaoFinanceira,
                                 const std::string& AParcelas, const std::string& ACodigoPagamento,
                                 double AValorPagamento, const std::string& ATipo,
                                 const std::string& AUltimosQuatroDigitos, std::string& AMsgRetorno) {
  return ChamadaValidador("Erro enviar status.\r", AMsgRetorno, [&] {
    RespVPFE.Clear();
    TStatusPagamento pedido;
    pedido.ChaveAcessoValidador = fChaveAcessoValidador;
    pedido.CodigoAutorizacao = ACodigoAutorizacao;
    pedido.Bin = ABin;
    pedido.DonoCartao = ADonoCartao;
    pedido.DataExpiracao = ADataExpiracao;
    pedido.InstituicaoFinanceira = AInstituicaoFinanceira;
    pedido.Parcelas = InteiroOuZero(AParcelas);
    pedido.CodigoPagamento = ACodigoPagamento;
    pedido.ValorPagamento = AValorPagamento;
    pedido.IDFila = Inteiro(AIdPagamento);
    pedido.Tipo = ATipo;
    pedido.UltimosQuatroDigitos = Inteiro(AUltimosQuatroDigitos);
    const std::unique_ptr<TRespostaStatusPagamento> r = DAZoIntegrador1->EnviarStatusPagamento(pedido);
    AMsgRetorno = r->IntegradorResposta.Valor;
    RespVPFE.IdPagamento = AIdPagamento;
    RespVPFE.BinCartao = ABin;
    RespVPFE.DonoCartao = ADonoCartao;
    RespVPFE.DataExpiracao = ADataExpiracao;
    RespVPFE.InstituicaoFinanceira = AInstituicaoFinanceira;
    RespVPFE.NumParcelas = pedido.Parcelas;
    // The caller's text is kept, so "0042" stays whole here although the request carried the
    // number 42. TipoPagamento likewise keeps ATipo as given, without CodigoBandeira.
    RespVPFE.UltimosQuatroDigitos = AUltimosQuatroDigitos;
    RespVPFE.CodigoPagamento = ACodigoPagamento;
    RespVPFE.ValorPagamento = Currency::FromDouble(AValorPagamento);
    RespVPFE.TipoPagamento = ATipo;
    RespVPFE.CodigoAutorizacao = ACodigoAutorizacao;
    RespVPFE.MensagemRetorno = AMsgRetorno;
    return r->IntegradorResposta.Codigo == kAprovado;
  });
}

// Unlike the other three calls, this one neither clears nor fills RespVPFE, so the record of the
// last payment call stays available.
bool TSat::RespostaFiscal(const std::string& AIdPagamento, const std::string& AChaveAcesso, const std::string& ANsu,
                          const std::string& ANumerodeAprovacao, const std::string& ABandeira,
                          const std::string& AAdquirente, const std::string& AImpressaoFiscal,
                          const std::string& ANumeroDocumento, std::string& AMsgRetorno) {
  return ChamadaValidador("Erro resposta fiscal.\r", AMsgRetorno, [&] {
    TRespostaFiscal pedido;
    pedido.ChaveAcessoValidador = fChaveAcessoValidador;
    pedido.IDFila = Inteiro(AIdPagamento);
    pedido.ChaveAcesso = AChaveAcesso;
    pedido.Nsu = ANsu;
    pedido.NumerodeAprovacao = ANumerodeAprovacao;
    pedido.Bandeira = ABandeira;
    pedido.Adquirente = AAdquirente;
    pedido.CNPJ = DAZoSAT1->Config().emit_CNPJ;
    // Wrapped as given, without the compaction used for SAT data, so the printed text keeps its
    // line breaks and spacing at this point.
    pedido.ImpressaoFiscal = "<![CDATA[" + AImpressaoFiscal + "]]>";
    pedido.NumeroDocumento = ANumeroDocumento;
    const std::unique_ptr<TRetornoRespostaFiscal> r = DAZoIntegrador1->RespostaFiscal(pedido);
    AMsgRetorno = r->IntegradorResposta.Valor;
    return r->IntegradorResposta.Codigo == kAprovado;
  });
}

}  // namespace sat
