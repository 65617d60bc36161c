/*
 * Sends SAT operations to the fiscal integrator as named commands with name=value parameters and
 * returns the text its Enviar gives, unparsed. The command methods differ only in the name and
 * parameters they hand to Comando, which sets up the integrator's one command afresh for each
 * call; XML data is first compacted and wrapped in CDATA. The payment calls take typed requests
 * and go through Validador, which opens and closes the owner's command frame around them. The
 * integrator belongs to the owner's side: its handlers are swapped at construction and restored at
 * destruction, and it may be detached in between.
 */
#include "sat/sat_mfe.h"

#include "dfe/text_number.h"
#include "platform/rtl/text.h"

namespace {

// The search resumes after the inserted text, so a replacement is not scanned again: one pass of
// two blanks for one over four blanks leaves two. The searched text must not be empty, since it
// would match at every position and the loop would not end.
void SubstituirTudo(std::string& texto, const std::string& de, const std::string& para) {
  for (size_t p = texto.find(de); p != std::string::npos; p = texto.find(de, p + para.size()))
    texto.replace(p, de.size(), para);
}

std::string CData(const std::string& dados) { return "<![CDATA[" + CompactarXMLIntegrador(dados) + "]]>"; }

}  // namespace

std::string CompactarXMLIntegrador(const std::string& dados) {
  if (Trim(dados).empty()) return dados;
  std::string texto;
  texto.reserve(dados.size());
  // Line breaks are dropped rather than turned into blanks, so words parted only by a line break
  // are joined. Tabs stay as they are.
  for (char c : dados)
    if (c != '\r' && c != '\n') texto += c;
  while (texto.find("  ") != std::string::npos) SubstituirTudo(texto, "  ", " ");
  // This has to follow the collapsing of blanks because it matches exactly one: a line break and
  // three blanks between two tags become three blanks, then one, then nothing.
  SubstituirTudo(texto, "> <", "><");
  return texto;
}

TDAZoSATMFe_integrador_XML::TDAZoSATMFe_integrador_XML(TDAZoComponent* AOwner)
    : TDAZoSATClass(AOwner), FIntegrador(fpOwner.Integrador()) {
  fpModeloStr = "MFe_Integrador_XML";
  // Thrown before any handler is replaced. The destructor does not run for a constructor that
  // throws, so there must be nothing to restore at this point.
  if (!FIntegrador) throw EDAZoSATErro("Componente DAZoIntegrador não atribuido a DAZoSAT");
  FOldOnGetNumeroSessao = FIntegrador->OnGetNumeroSessao;
  FOldOnGravarLog = FIntegrador->OnGravarLog;
  // The handlers capture the owner, not this driver, and ask it for the session number at the
  // moment the integrator wants one.
  IDonoSAT& sat = fpOwner;
  FIntegrador->OnGetNumeroSessao = [&sat](int& NumeroSessao) { NumeroSessao = sat.numeroSessao(); };
  FIntegrador->OnGravarLog = [&sat](const std::string& linha, bool& Tratado) {
    sat.DoLog(linha);
    Tratado = true;
  };
}

TDAZoSATMFe_integrador_XML::~TDAZoSATMFe_integrador_XML() {
  if (!FIntegrador) return;
  // Without this the integrator would keep handlers that refer to the SAT owner after the driver
  // has gone.
  FIntegrador->OnGetNumeroSessao = FOldOnGetNumeroSessao;
  FIntegrador->OnGravarLog = FOldOnGravarLog;
}

// Checked on each use and not just at construction, because IntegradorRemovido can null the
// pointer while the driver lives.
TDAZoIntegrador& TDAZoSATMFe_integrador_XML::Integrador() const {
  if (!FIntegrador) throw EDAZoSATErro("Componente DAZoIntegrador não atribuido a DAZoSAT");
  return *FIntegrador;
}

std::string TDAZoSATMFe_integrador_XML::Comando(
    const std::string& Metodo, std::initializer_list<std::pair<const char*, std::string>> Parametros) {
  TDAZoIntegrador& integrador = Integrador();
  // Clear comes first because parameters are only appended below, and those of the previous
  // command must not go out again. AtivarSAT with subComando 1 and cUF 23 then adds four entries
  // in the order written: subComando=1, codigoDeAtivacao, CNPJ and cUF=23.
  integrador.Clear();
  integrador.SetNomeComponente("MF-e");
  integrador.SetNomeMetodo(Metodo);
  for (const auto& [nome, valor] : Parametros) integrador.Parametros().push_back(std::string(nome) + "=" + valor);
  return integrador.Enviar(true);
}

std::string TDAZoSATMFe_integrador_XML::AssociarAssinatura(const AnsiString& CNPJvalue,
                                                           const AnsiString& assinaturaCNPJs) {
  return Comando("AssociarAssinatura", {{"codigoDeAtivacao", fpOwner.codigoDeAtivacao()},
                                        {"cnpjValue", CNPJvalue},
                                        {"assinaturaCNPJs", assinaturaCNPJs}});
}

std::string TDAZoSATMFe_integrador_XML::AtivarSAT(int subComando, const AnsiString& CNPJ, int cUF) {
  return Comando("AtivarMFe", {{"subComando", std::to_string(subComando)},
                               {"codigoDeAtivacao", fpOwner.codigoDeAtivacao()},
                               {"CNPJ", CNPJ},
                               {"cUF", std::to_string(cUF)}});
}

std::string TDAZoSATMFe_integrador_XML::AtualizarSoftwareSAT() {
  return Comando("AtualizarSoftwareMFe", {{"codigoDeAtivacao", fpOwner.codigoDeAtivacao()}});
}

std::string TDAZoSATMFe_integrador_XML::BloquearSAT() {
  return Comando("BloquearMFe", {{"codigoDeAtivacao", fpOwner.codigoDeAtivacao()}});
}

std::string TDAZoSATMFe_integrador_XML::CancelarUltimaVenda(const AnsiString& chave,
                                                            const AnsiString& dadosCancelamento) {
  return Comando("CancelarUltimaVenda", {{"codigoDeAtivacao", fpOwner.codigoDeAtivacao()},
                                         {"chave", ApenasDigitos(chave)},
                                         {"dadosCancelamento", CData(dadosCancelamento)}});
}

std::string TDAZoSATMFe_integrador_XML::ComunicarCertificadoICPBRASIL(const AnsiString& certificado) {
  return Comando("ComunicarCertificadoICPBRASIL",
                 {{"codigoDeAtivacao", fpOwner.codigoDeAtivacao()}, {"certificado", certificado}});
}

std::string TDAZoSATMFe_integrador_XML::ConfigurarInterfaceDeRede(const AnsiString& dadosConfiguracao) {
  // The three bars go inside the CDATA section, after the compacted data, which is why the text is
  // put together here and not by CData.
  return Comando("ConfigurarInterfaceDeRedeMFE",
                 {{"codigoDeAtivacao", fpOwner.codigoDeAtivacao()},
                  {"dadosConfiguracao", "<![CDATA[" + CompactarXMLIntegrador(dadosConfiguracao) + "|||]]>"}});
}

std::string TDAZoSATMFe_integrador_XML::ConsultarNumeroSessao(int cNumeroDeSessao) {
  return Comando("ConsultarNumeroSessao", {{"codigoDeAtivacao", fpOwner.codigoDeAtivacao()},
                                           {"cNumeroDeSessao", std::to_string(cNumeroDeSessao)}});
}

// The one command sent with no parameters, not even the activation code.
std::string TDAZoSATMFe_integrador_XML::ConsultarSAT() { return Comando("ConsultarMFe", {}); }

std::string TDAZoSATMFe_integrador_XML::ConsultarStatusOperacional() {
  return Comando("ConsultarStatusOperacionalMFE", {{"codigoDeAtivacao", fpOwner.codigoDeAtivacao()}});
}

std::string TDAZoSATMFe_integrador_XML::DesbloquearSAT() {
  return Comando("DesbloquearMFe", {{"codigoDeAtivacao", fpOwner.codigoDeAtivacao()}});
}

// nrDocumento repeats the owner's session number, the same source the OnGetNumeroSessao handler
// reads, so the document number and the command's session agree.
std::string TDAZoSATMFe_integrador_XML::EnviarDadosVenda(const AnsiString& dadosVenda) {
  return Comando("EnviarDadosVenda", {{"codigoDeAtivacao", fpOwner.codigoDeAtivacao()},
                                      {"dadosVenda", CData(dadosVenda)},
                                      {"nrDocumento", std::to_string(fpOwner.numeroSessao())}});
}

std::string TDAZoSATMFe_integrador_XML::ExtrairLogs() {
  return Comando("ExtrairLogs", {{"codigoDeAtivacao", fpOwner.codigoDeAtivacao()}});
}

std::string TDAZoSATMFe_integrador_XML::TesteFimAFim(const AnsiString& dadosVenda) {
  return Comando("TesteFimAFim",
                 {{"codigoDeAtivacao", fpOwner.codigoDeAtivacao()}, {"dadosVenda", CData(dadosVenda)}});
}

std::string TDAZoSATMFe_integrador_XML::TrocarCodigoDeAtivacao(const AnsiString& codigoDeAtivacaoOuEmergencia,
                                                               int opcao, const AnsiString& novoCodigo) {
  // An empty first argument means the owner's current activation code. The new code is sent twice,
  // as value and as confirmation, so a check that the user typed it correctly belongs to the
  // caller.
  const AnsiString codigo =
      codigoDeAtivacaoOuEmergencia.empty() ? fpOwner.codigoDeAtivacao() : codigoDeAtivacaoOuEmergencia;
  return Comando("TrocarCodigoDeAtivacao", {{"codigoDeAtivacao", codigo},
                                            {"opcao", std::to_string(opcao)},
                                            {"novoCodigo", novoCodigo},
                                            {"confNovoCodigo", novoCodigo}});
}

template <typename TAnswer, typename TRequest>
std::unique_ptr<TAnswer> TDAZoSATMFe_integrador_XML::Validador(
    const char* Nome, TRequest& Requisicao, std::unique_ptr<TAnswer> (TDAZoIntegrador::*Operacao)(TRequest&)) {
  fpOwner.DoLog(Nome);
  fpOwner.IniciaComando();
  std::unique_ptr<TAnswer> resposta;
  try {
    // The integrator is looked up inside the try, so a detached one also closes the frame that
    // IniciaComando opened.
    resposta = (Integrador().*Operacao)(Requisicao);
  } catch (...) {
    try {
      // The frame is closed with an empty answer before the error goes on. The inner catch keeps a
      // second failure from replacing the first, and the throw below raises the integrator's own
      // exception.
      fpOwner.FinalizaComando("");
    } catch (...) {
      // The integrator's failure is the one the caller learns of.
    }
    throw;
  }
  fpOwner.FinalizaComando(resposta ? resposta->XML() : AnsiString());
  return resposta;
}

// Answer and request types are deduced from the member pointer, so a new validator call needs just
// its log name and the integrator's operation.
std::unique_ptr<TRespostaPagamento> TDAZoSATMFe_integrador_XML::EnviarPagamento(TEnviarPagamento& Pagamento) {
  return Validador("EnviarPagamento", Pagamento, &TDAZoIntegrador::EnviarPagamento);
}

std::unique_ptr<TRespostaStatusPagamento> TDAZoSATMFe_integrador_XML::EnviarStatusPagamento(
    TStatusPagamento& Status) {
  return Validador("EnviarStatusPagamento", Status, &TDAZoIntegrador::EnviarStatusPagamento);
}

std::unique_ptr<TRespostaVerificarStatusValidador> TDAZoSATMFe_integrador_XML::VerificarStatusValidador(
    TVerificarStatusValidador& Verificar) {
  return Validador("VerificarStatusValidador", Verificar, &TDAZoIntegrador::VerificarStatusValidador);
}

std::unique_ptr<TRetornoRespostaFiscal> TDAZoSATMFe_integrador_XML::RespostaFiscal(TRespostaFiscal& Resposta) {
  return Validador("RespostaFiscal", Resposta, &TDAZoIntegrador::RespostaFiscal);
}
