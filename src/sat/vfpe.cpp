/*
 * Writes the payment validator's requests as integrator XML and reads its answers back into
 * records. Each writer opens the common frame with AbrirDocumento, adds its parameters and ends
 * with FecharDocumento; DocumentoDe runs it and converts the UTF-8 result to Windows-1252. Each
 * reader clears its record first, then takes the fields from the whole text and lets
 * IntegradorResposta pick up the verdict. The one piece of shared state is the test key, which
 * changes how a payment's total is written.
 */
#include "sat/vfpe.h"

#include "dfe/text_number.h"
#include "platform/rtl/text.h"

namespace {

// A local static is built on first use, so the key can be read or set even while other globals are
// being initialised. It is one value for the whole process and stays empty until set.
std::string& ChaveTeste() {
  static std::string chave;
  return chave;
}

constexpr const char* kComponente = "VFP-e";

// The frame with the Construtor of the validator key, then the Parametros group opened.
void AbrirDocumento(TGerador& g, int identificador, const char* metodo, const std::string& chave) {
  // The text is emptied first because the generator appends to it. The order then matters: method
  // header, Construtor, Parametros.
  g.ArquivoFormatoXML.clear();
  g.Opcoes.IdentarXML = false;
  TMetodo m(g);
  // The group is opened by hand below, since the Construtor has to come between the method header
  // and the parameters.
  m.AdicionarParametros = false;
  m.GerarMetodo(identificador, kComponente, metodo);
  TConstrutor(g).GerarConstructor("chaveAcessoValidador", chave);
  g.wGrupo("Parametros");
}

// Counterpart of AbrirDocumento, to be called once after the last parameter. The flag must be off
// here too, as the group has just been closed by hand.
void FecharDocumento(TGerador& g) {
  g.wGrupo("/Parametros");
  TMetodo m(g);
  m.AdicionarParametros = false;
  m.FinalizarMetodo();
}

// A request's document, without indentation, as a byte string.
template <typename TWriter, typename TRequest>
AnsiString DocumentoDe(const TRequest& requisicao) {
  // GerarXml's result is not passed on: the text is returned even when the generator noted alerts.
  // A caller that wants them has to run the writer itself. Characters that Windows-1252 lacks are
  // replaced instead of raising an error.
  TWriter w(requisicao);
  w.GerarXml();
  return Utf8ToWin1252(w.Gerador.ArquivoFormatoXML, TUnmappable::Replace);
}

// Both helpers expect the reader's Grupo to have been set to the text to search, which the LerXml
// methods and RetornoOuTexto do beforehand.
std::string Texto(TLeitor& l, const char* tag) { return l.rCampo(tcStr, tag).AsString(); }
int Inteiro(TLeitor& l, const char* tag) { return l.rCampo(tcInt, tag).AsInteger(); }

// The answers of status and fiscal answer carry no XML when the integrator relays the validator's bare text:
// that text is then the result, and there is no verdict.
std::string RetornoOuTexto(TLeitor& l, TIntegradorResposta& veredito) {
  // Upper-casing makes the test independent of case. A text with neither word, such as "12345", is
  // returned whole and the verdict is left untouched, so callers must have cleared it; a text with
  // either word is read as XML.
  const std::string maiusculo = UpperCase(l.Arquivo);
  if (maiusculo.find("RETORNO") == std::string::npos && maiusculo.find("INTEGRADOR") == std::string::npos)
    return l.Arquivo;
  l.Grupo = l.Arquivo;
  veredito.LerResposta(l.Arquivo);
  return Texto(l, "retorno");
}

}  // namespace

const std::string& ChaveAcessoValidadorTeste() { return ChaveTeste(); }
void SetChaveAcessoValidadorTeste(const std::string& chave) { ChaveTeste() = chave; }

// ---- Requests ----

void TEnviarPagamento::Clear() {
  // Only the fields below are reset. The currency, the origin and the three switches keep their
  // values, so a request object used again carries them over.
  Identificador = 0;
  ChaveAcessoValidador.clear();
  ChaveRequisicao.clear();
  Estabelecimento.clear();
  SerialPOS.clear();
  CNPJ.clear();
  IcmsBase = 0;
  ValorTotalVenda = 0;
}

AnsiString TEnviarPagamento::AsXMLString() const { return DocumentoDe<TEnviarPagamentoW>(*this); }

// Replaces the fields the reader knows with those of a document, undoing the Windows-1252
// conversion made by AsXMLString.
void TEnviarPagamento::SetAsXMLString(const AnsiString& valor) {
  TEnviarPagamentoR r(*this);
  r.Leitor.Arquivo = Win1252ToUtf8(valor);
  r.LerXml();
}

// This request and the two after it are only written; of the requests, TEnviarPagamento alone has
// a reader here.
AnsiString TStatusPagamento::AsXMLString() const { return DocumentoDe<TStatusPagamentoW>(*this); }

AnsiString TVerificarStatusValidador::AsXMLString() const { return DocumentoDe<TVerificarStatusValidadorW>(*this); }

AnsiString TRespostaFiscal::AsXMLString() const { return DocumentoDe<TRespostaFiscalW>(*this); }

bool TEnviarPagamentoW::GerarXml() {
  const TEnviarPagamento& e = Requisicao;
  AbrirDocumento(Gerador, e.Identificador, "EnviarPagamento", e.ChaveAcessoValidador);
  TParametro p(Gerador);
  p.GerarParametro("ChaveRequisicao", e.ChaveRequisicao, tcStr);
  p.GerarParametro("Estabelecimento", e.Estabelecimento, tcStr);
  p.GerarParametro("SerialPos", e.SerialPOS, tcStr);
  p.GerarParametro("Cnpj", e.CNPJ, tcStr);
  p.GerarParametro("IcmsBase", e.IcmsBase, tcDe2);
  // The validator's test environment reads the total in its own form.
  const std::string& chaveTeste = ChaveAcessoValidadorTeste();
  // The check for an empty test key is needed because a request without a key would otherwise
  // equal an unset test key and take the test form. Only the total changes form; IcmsBase is
  // written the same way in both cases.
  if (!chaveTeste.empty() && e.ChaveAcessoValidador == chaveTeste)
    p.GerarParametro("ValorTotalVenda", FloatParaTexto(e.ValorTotalVenda, ',', ""), tcStr);
  else
    p.GerarParametro("ValorTotalVenda", e.ValorTotalVenda, tcDe2);
  p.GerarParametro("HabilitarMultiplosPagamentos", e.HabilitarMultiplosPagamentos, tcBoolStr);
  p.GerarParametro("HabilitarControleAntiFraude", e.HabilitarControleAntiFraude, tcBoolStr);
  p.GerarParametro("CodigoMoeda", e.CodigoMoeda, tcStr);
  p.GerarParametro("EmitirCupomNFCE", e.EmitirCupomNFCE, tcBoolStr);
  p.GerarParametro("OrigemPagamento", e.OrigemPagamento, tcStr);
  FecharDocumento(Gerador);
  // True means that the generator collected no alerts, not that the request has been sent.
  return Gerador.ListaDeAlertas.empty();
}

bool TStatusPagamentoW::GerarXml() {
  const TStatusPagamento& s = Requisicao;
  AbrirDocumento(Gerador, s.Identificador, "EnviarStatusPagamento", s.ChaveAcessoValidador);
  TParametro p(Gerador);
  p.GerarParametro("CodigoAutorizacao", s.CodigoAutorizacao, tcStr);
  p.GerarParametro("Bin", s.Bin, tcStr);
  p.GerarParametro("DonoCartao", s.DonoCartao, tcStr);
  p.GerarParametro("DataExpiracao", s.DataExpiracao, tcStr);
  p.GerarParametro("InstituicaoFinanceira", s.InstituicaoFinanceira, tcStr);
  p.GerarParametro("Parcelas", s.Parcelas, tcInt);
  p.GerarParametro("CodigoPagamento", s.CodigoPagamento, tcStr);
  p.GerarParametro("ValorPagamento", s.ValorPagamento, tcDe2);
  p.GerarParametro("idFila", s.IDFila, tcInt);
  p.GerarParametro("Tipo", s.Tipo, tcStr);
  // Written as a number, so the digits "0042" travel as 42; whoever shows them has to pad them
  // again.
  p.GerarParametro("UltimosQuatroDigitos", s.UltimosQuatroDigitos, tcInt);
  FecharDocumento(Gerador);
  return Gerador.ListaDeAlertas.empty();
}

bool TVerificarStatusValidadorW::GerarXml() {
  const TVerificarStatusValidador& v = Requisicao;
  AbrirDocumento(Gerador, v.Identificador, "VerificarStatusValidador", v.ChaveAcessoValidador);
  TParametro p(Gerador);
  p.GerarParametro("idFila", v.IDFila, tcInt);
  // The tag's case differs between requests: cnpj here, Cnpj in the payment and CNPJ in the fiscal
  // answer. These names are part of the exchanged format, so do not unify them.
  p.GerarParametro("cnpj", v.CNPJ, tcStr);
  FecharDocumento(Gerador);
  return Gerador.ListaDeAlertas.empty();
}

bool TRespostaFiscalW::GerarXml() {
  const TRespostaFiscal& r = Requisicao;
  AbrirDocumento(Gerador, r.Identificador, "RespostaFiscal", r.ChaveAcessoValidador);
  TParametro p(Gerador);
  p.GerarParametro("idFila", r.IDFila, tcInt);
  p.GerarParametro("ChaveAcesso", r.ChaveAcesso, tcStr);
  p.GerarParametro("Nsu", r.Nsu, tcStr);
  p.GerarParametro("NumerodeAprovacao", r.NumerodeAprovacao, tcStr);
  p.GerarParametro("Bandeira", r.Bandeira, tcStr);
  p.GerarParametro("Adquirente", r.Adquirente, tcStr);
  p.GerarParametro("CNPJ", r.CNPJ, tcStr);
  // TSat::RespostaFiscal hands this text over already wrapped in CDATA; the writer adds no
  // wrapping of its own.
  p.GerarParametro("ImpressaoFiscal", r.ImpressaoFiscal, tcStr);
  p.GerarParametro("NumeroDocumento", r.NumeroDocumento, tcStr);
  FecharDocumento(Gerador);
  return Gerador.ListaDeAlertas.empty();
}

bool TEnviarPagamentoR::LerXml() {
  TEnviarPagamento& e = Mensagem;
  // Clearing first keeps values of an earlier message from surviving beside the new ones.
  e.Clear();
  Leitor.Grupo = Leitor.Arquivo;
  e.Identificador = Inteiro(Leitor, "identificador");
  e.ChaveAcessoValidador = Texto(Leitor, "chaveAcessoValidador");
  e.ChaveRequisicao = Texto(Leitor, "chaveRequisicao");
  e.Estabelecimento = Texto(Leitor, "Estabelecimento");
  e.CNPJ = Texto(Leitor, "CNPJ");
  e.SerialPOS = Texto(Leitor, "SerialPOS");
  e.IcmsBase = Leitor.rCampo(tcDe2, "IcmsBase").AsFloat();
  e.ValorTotalVenda = Leitor.rCampo(tcDe2, "ValorTotalVenda").AsFloat();
  return true;
}

// ---- Answers ----

void TRespostaPagamento::Clear() {
  IntegradorResposta.Clear();
  IDPagamento = 0;
  Mensagem.clear();
  StatusPagamento.clear();
  Retorno.clear();
}

// The result is true whatever the answer says; approval has to be read from IntegradorResposta, as
// TSat::EnviarPagamento does with its code.
bool TRespostaPagamentoR::LerXml() {
  TRespostaPagamento& r = Mensagem;
  r.Clear();
  Leitor.Grupo = Leitor.Arquivo;
  r.IDPagamento = Inteiro(Leitor, "IDPagamento");
  r.Mensagem = Texto(Leitor, "Mensagem");
  r.StatusPagamento = Texto(Leitor, "StatusPagamento");
  r.Retorno = Texto(Leitor, "retorno");
  r.IntegradorResposta.LerResposta(Leitor.Arquivo);
  return true;
}

void TRespostaStatusPagamento::Clear() {
  IntegradorResposta.Clear();
  Retorno.clear();
}

// Clear has to run before RetornoOuTexto: when the answer is bare text no verdict is read, and an
// old one would otherwise stand beside the new Retorno.
bool TRespostaStatusPagamentoR::LerXml() {
  Mensagem.Clear();
  Mensagem.Retorno = RetornoOuTexto(Leitor, Mensagem.IntegradorResposta);
  return true;
}

void TRespostaVerificarStatusValidador::Clear() {
  IntegradorResposta.Clear();
  CodigoAutorizacao.clear();
  Bin.clear();
  DonoCartao.clear();
  DataExpiracao.clear();
  InstituicaoFinanceira.clear();
  Parcelas = 0;
  UltimosQuatroDigitos = 0;
  CodigoPagamento.clear();
  ValorPagamento = 0;
  IDFila = 0;
  Tipo.clear();
  Retorno.clear();
}

// Unlike the two answers read through RetornoOuTexto, this one is always treated as XML. A payment
// still waiting is recognised later, by TSat::VerificarStatusValidador, from the text in
// CodigoAutorizacao.
bool TRespostaVerificarStatusValidadorR::LerXml() {
  TRespostaVerificarStatusValidador& r = Mensagem;
  r.Clear();
  Leitor.Grupo = Leitor.Arquivo;
  r.CodigoAutorizacao = Texto(Leitor, "CodigoAutorizacao");
  r.Bin = Texto(Leitor, "Bin");
  r.DonoCartao = Texto(Leitor, "DonoCartao");
  r.DataExpiracao = Texto(Leitor, "DataExpiracao");
  r.InstituicaoFinanceira = Texto(Leitor, "InstituicaoFinanceira");
  r.Parcelas = Inteiro(Leitor, "Parcelas");
  // Held as a number, so leading zeros are gone until TSat::VerificarStatusValidador pads it to
  // four digits.
  r.UltimosQuatroDigitos = Inteiro(Leitor, "UltimosQuatroDigitos");
  r.CodigoPagamento = Texto(Leitor, "CodigoPagamento");
  r.ValorPagamento = Leitor.rCampo(tcDe2, "ValorPagamento").AsFloat();
  r.IDFila = Inteiro(Leitor, "idFila");
  r.Tipo = Texto(Leitor, "Tipo");
  r.Retorno = Texto(Leitor, "retorno");
  r.IntegradorResposta.LerResposta(Leitor.Arquivo);
  return true;
}

void TRetornoRespostaFiscal::Clear() {
  IntegradorResposta.Clear();
  IdRespostaFiscal.clear();
}

// IdRespostaFiscal receives either the content of the retorno field or the whole bare text, and in
// the second case the verdict stays as Clear left it.
bool TRetornoRespostaFiscalR::LerXml() {
  Mensagem.Clear();
  Mensagem.IdRespostaFiscal = RetornoOuTexto(Leitor, Mensagem.IntegradorResposta);
  return true;
}
