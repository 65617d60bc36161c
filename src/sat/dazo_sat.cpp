/*
 * Runs the commands of a SAT fiscal device: each call is framed by IniciaComando, which draws a
 * session number and marks the object busy, and FinalizaComando, which converts the answer to
 * UTF-8, parses it into FResposta and checks that it belongs to the session sent. The device
 * itself is reached through FSAT, the driver chosen by SetModelo, or through event handlers that
 * may answer in its place. Return codes that carry a document or status are then decoded into
 * FCFe, FCFeCanc, FStatus and FRede. The model is set first, then Inicializar, then commands, one
 * at a time. The rest names and saves the XML files, prints, reads batches and sends e-mail from
 * that same state.
 */
#include "sat/dazo_sat.h"

#include <libxml/parser.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file_routines.h"
#include "dfe/date_encoding.h"
#include "dfe/mail.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/text.h"
#include "sat/integrador.h"
#include "sat/mascara_log.h"
#include "sat/sat_dinamico.h"
#include "sat/sat_extrato.h"
#include "sat/sat_mfe.h"

namespace {

// Compared only in FinalizaComando, where it means that the session being looked up has no answer
// to recover.
constexpr int kSessaoNaoRespondida = 11003;

// The format may hold at most two %d; an unused second argument is ignored. Text beyond 159
// characters is cut off by snprintf.
std::string Formatar(const char* formato, int a, int b = 0) {
  char texto[160];
  std::snprintf(texto, sizeof texto, formato, a, b);
  return texto;
}

// Lets the log show how long a code is without showing the code.
std::string Asteriscos(const AnsiString& codigo) { return std::string(codigo.size(), '*'); }

// Exactly 44 digits and nothing else, so a key that passes can't bring path separators or dots
// into a file name.
bool ChaveAcessoValida(const std::string& chave) { return chave.size() == 44 && ApenasDigitos(chave) == chave; }

// "yyyymmddhhnnss"; the certificate dates also "yyyymmdd". Anything else is 0.
TDateTime DataHoraStatus(const std::string& campo, bool aceitaSoData) {
  // An empty field passes the digit test but fails the length test, giving 0. "20240131" is read
  // only when aceitaSoData is true; "20240131120000" is read either way.
  const std::string t = Trim(campo);
  if (ApenasDigitos(t) != t || !(t.size() == 14 || (aceitaSoData && t.size() == 8))) return 0;
  return LerDataHoraCompacta(t);
}

// The reader takes what it finds in any text: a cut or garbled document must not pass as a receipt.
std::string DocumentoRecebido(const std::string& base64, const char* documento) {
  std::string xml = DecodificarBase64(base64);
  // The parse is only a test of well-formedness: the tree is freed at once and the decoded text is
  // returned unchanged. The options keep libxml2 off the network and from printing its own
  // messages.
  xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "resposta.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) throw EDAZoSATErro(std::string("XML ") + documento + " recebido do SAT malformado");
  xmlFreeDoc(doc);
  return xml;
}

}  // namespace

// The base driver is created here so that FSAT is never null before a model is chosen.
TDAZoSAT::TDAZoSAT(TDAZoComponent*) : FAleatorio(std::random_device{}()) {
  FConfig = std::make_unique<TDAZoSATConfig>(this);
  FConfigArquivos = std::make_unique<TDAZoSATConfigArquivos>(this);
  FSAT = std::make_unique<TDAZoSATClass>(this);
}

TDAZoSAT::~TDAZoSAT() {
  // The MF-e driver gives the integrator its handlers back while both still exist.
  FSAT.reset();
}

// Called when another component goes away. The pointers held here are not owned, so each must be
// dropped at that moment or it would dangle.
void TDAZoSAT::Notification(TDAZoComponent* AComponent, TOperation Operation) {
  TDAZoComponent::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (FMAIL && AComponent == static_cast<TDAZoComponent*>(FMAIL)) FMAIL = nullptr;
  if (FExtrato && AComponent == static_cast<TDAZoComponent*>(FExtrato)) FExtrato = nullptr;
  if (FIntegrador && AComponent == static_cast<TDAZoComponent*>(FIntegrador)) {
    // The driver is told while FIntegrador is still set; after this the pointer is gone for both.
    if (auto* mfe = dynamic_cast<TDAZoSATMFe_integrador_XML*>(FSAT.get())) mfe->IntegradorRemovido();
    FIntegrador = nullptr;
  }
}

// The free notification is what makes Notification run when the mail component is destroyed, so it
// is moved from the old component to the new one.
void TDAZoSAT::SetMAIL(TDAZoMail* valor) {
  if (valor == FMAIL) return;
  if (FMAIL) RemoveFreeNotification(FMAIL);
  FMAIL = valor;
  if (FMAIL) FreeNotification(FMAIL);
}

void TDAZoSAT::SetIntegrador(TDAZoIntegrador* valor) {
  if (valor == FIntegrador) return;
  if (FIntegrador) RemoveFreeNotification(FIntegrador);
  FIntegrador = valor;
  if (FIntegrador) FreeNotification(FIntegrador);
}

void TDAZoSAT::SetExtrato(TDAZoSATExtratoClass* valor) {
  if (valor == FExtrato) return;
  TDAZoSATExtratoClass* antigo = FExtrato;
  if (antigo) RemoveFreeNotification(antigo);
  // Assigned before either report is told of the change: if SetDAZoSAT calls back into this setter
  // with the same value, the test at the top ends the recursion.
  FExtrato = valor;
  if (antigo && antigo->DAZoSAT() == this) antigo->SetDAZoSAT(nullptr);
  if (FExtrato) {
    FreeNotification(FExtrato);
    if (FExtrato->DAZoSAT() != this) FExtrato->SetDAZoSAT(this);
  }
}

// The model can change only while uninitialised, and the integrator has to be assigned before its
// model is chosen. Both checks run before the current driver is touched.
void TDAZoSAT::SetModelo(TDAZoSATModelo valor) {
  if (valor == FModelo) return;
  if (FInicializado) throw EDAZoSATErro("Não é possível mudar o Modelo com o SAT Inicializado");
  if (valor == mfe_Integrador_XML && !FIntegrador)
    throw EDAZoSATErro("Componente DAZoIntegrador não atribuido a DAZoSAT");
  // The old driver is destroyed before the new one is built, so two drivers never hold the device
  // or the integrator at once.
  FSAT.reset();
  switch (valor) {
    case satDinamico_cdecl: FSAT = std::make_unique<TDAZoSATDinamico_cdecl>(this); break;
    case satDinamico_stdcall: FSAT = std::make_unique<TDAZoSATDinamico_stdcall>(this); break;
    case mfe_Integrador_XML: FSAT = std::make_unique<TDAZoSATMFe_integrador_XML>(this); break;
    default: FSAT = std::make_unique<TDAZoSATClass>(this); break;
  }
  FModelo = valor;
}

// Backslashes become slashes and a bare folder gets the default library name: "C:\sat\" turns into
// "C:/sat/SAT.DLL", and an empty value into "SAT.DLL".
void TDAZoSAT::SetNomeDLL(const std::string& valor) {
  std::string nome = Trim(valor);
  for (char& c : nome)
    if (c == '\\') c = '/';
  if (nome.empty() || nome.back() == '/') nome += "SAT.DLL";
  if (nome == FNomeDLL) return;
  // A library loaded under the old name is released with it.
  if (FSAT && !FInicializado) FSAT->ReleaseDLLFunctions();
  FNomeDLL = nome;
}

// Asked of the handler at every call and not kept in this object; without a handler the code is
// empty.
AnsiString TDAZoSAT::codigoDeAtivacao() const {
  AnsiString codigo;
  if (OnGetcodigoDeAtivacao) OnGetcodigoDeAtivacao(codigo);
  return codigo;
}

AnsiString TDAZoSAT::signAC() const {
  AnsiString assinatura;
  if (OnGetsignAC) OnGetsignAC(assinatura);
  return assinatura;
}

// ---- Life cycle ----

void TDAZoSAT::Inicializar() {
  if (FInicializado) return;
  if (FModelo == satNenhum) throw EDAZoSATErro("Modelo de SAT não definido");
  // The driver goes first: if it throws, the object stays uninitialised and the call can be
  // repeated.
  FSAT->Inicializar();
  FAleatorio.seed(std::random_device{}());
  DoLog("DAZoSAT.Inicializado");
  // Must be set before the version query below, because that query is a command and IniciaComando
  // refuses commands while this is false.
  FInicializado = true;
  FAguardandoResposta = false;
  FPrefixoCFe = "CFe";
  // A layout version already configured is kept. Otherwise the device is asked for its own, with 0
  // meaning that no minimum is required.
  if (!(FConfig->infCFe_versaoDadosEnt > 0)) FConfig->infCFe_versaoDadosEnt = VerificarVersaoSAT(0);
}

// Clears what was learned from the device; the documents in FCFe and FCFeCanc stay loaded.
void TDAZoSAT::DesInicializar() {
  if (!FInicializado) return;
  FSAT->DesInicializar();
  DoLog("DAZoSAT.DesInicializado");
  FInicializado = false;
  FStatus.Clear();
  FResposta.Clear();
  FRede.Clear();
}

void TDAZoSAT::InicializaCFe(cfe::TCFe* ACFe) {
  // A null pointer selects the component's own document. Either way the old contents are cleared
  // before the configured issuer and software data are filled in.
  cfe::TCFe& c = ACFe ? *ACFe : FCFe;
  c.Clear();
  c.ide.CNPJ = FConfig->ide_CNPJ;
  c.ide.tpAmb = FConfig->ide_tpAmb;
  c.ide.numeroCaixa = FConfig->ide_numeroCaixa;
  c.ide.signAC = signAC();
  c.ide.modelo = 59;
  c.Emit.CNPJ = FConfig->emit_CNPJ;
  c.Emit.IE = FConfig->emit_IE;
  c.Emit.IM = FConfig->emit_IM;
  c.Emit.cRegTrib = FConfig->emit_cRegTrib;
  c.Emit.cRegTribISSQN = FConfig->emit_cRegTribISSQN;
  c.Emit.indRatISSQN = FConfig->emit_indRatISSQN;
  c.infCFe.versaoDadosEnt = Currency::FromDouble(FConfig->infCFe_versaoDadosEnt);
}

// Derives the cancellation from the sale in FCFe, so that sale must still be loaded. infCFe.ID is
// not filled here, which is why CalcCFeCancNomeArq falls back on the digits of chCanc.
void TDAZoSAT::CFe2CFeCanc() {
  FCFeCanc.Clear();
  FCFeCanc.infCFe.versao = FCFe.infCFe.versao;
  // The prefix is set by Inicializar; the cancelled key is sent as "CFe" followed by the sale's
  // digits.
  FCFeCanc.infCFe.chCanc = FPrefixoCFe + FCFe.infCFe.ID;
  FCFeCanc.infCFe.SetdEmi(FCFe.ide.dEmi());
  FCFeCanc.infCFe.SethEmi(FCFe.ide.hEmi());
  FCFeCanc.ide.CNPJ = FCFe.ide.CNPJ;
  FCFeCanc.ide.signAC = FCFe.ide.signAC;
  FCFeCanc.ide.numeroCaixa = FCFe.ide.numeroCaixa;
  FCFeCanc.Dest.CNPJCPF = FCFe.Dest.CNPJCPF;
}

// ---- Command frame ----

void TDAZoSAT::GerarnumeroSessao() {
  // Both bounds are included. The handler receives the drawn number and may replace it, and its
  // value is used without a range check.
  FnumeroSessao = std::uniform_int_distribution<int>(0, 999998)(FAleatorio);
  if (OnGetNumeroSessao) OnGetNumeroSessao(FnumeroSessao);
}

// The event fires only on a real change, so setting the same state twice is silent.
void TDAZoSAT::SetAguardandoResposta(bool valor) {
  if (valor == FAguardandoResposta) return;
  FAguardandoResposta = valor;
  if (OnAguardandoRespostaChange) OnAguardandoRespostaChange();
}

// Both refusals come before a new number is drawn, so a rejected call leaves the session number of
// the pending command intact.
void TDAZoSAT::IniciaComando() {
  if (!FInicializado) throw EDAZoSATErro("DAZoSAT não foi inicializado corretamente");
  if (FAguardandoResposta)
    throw EDAZoSATErro(Formatar("SAT ocupado!\r\nAguardando resposta da sessão %d", FnumeroSessao));
  // Zero means that this command is not a session lookup; ConsultarNumeroSessao sets the number
  // again after this call.
  fsSessaoAVerificar = 0;
  GerarnumeroSessao();
  FRespostaComando.clear();
  std::string linha = "NumeroSessao: " + std::to_string(FnumeroSessao);
  if (!fsComandoLog.empty()) linha += " - Comando: " + fsComandoLog;
  DoLog(linha);
  SetAguardandoResposta(true);
}

// Closes the command and settles which session the answer belongs to. On a mismatch it may look
// the session up through ConsultarNumeroSessao, which ends in this method again, so the two
// recurse until an answer fits or the attempts run out.
std::string TDAZoSAT::FinalizaComando(const std::string& Retorno) {
  const int pagina = FConfig->PaginaDeCodigo;
  if (pagina == 0)
    FRespostaComando = Win1252ToUtf8(Retorno);
  else if (pagina == 65001)
    // A device left on its default code page answers in Windows-1252 although UTF-8 was configured.
    FRespostaComando = IsValidUtf8(Retorno) ? std::string(Retorno) : Win1252ToUtf8(Retorno);
  else
    FRespostaComando = PaginaCodigoParaTexto(Retorno, pagina);
  const std::string resposta = FRespostaComando;
  // Released before parsing and before any lookup: the lookup is itself a command, and
  // IniciaComando would reject it as busy.
  SetAguardandoResposta(false);
  fsComandoLog.clear();
  std::string linha = "NumeroSessao: " + std::to_string(FnumeroSessao);
  if (!resposta.empty()) linha += " - Resposta:" + resposta;
  DoLog(linha);
  FResposta.SetRetornoStr(resposta);

  const int sessaoResposta = FResposta.numeroSessao();
  if (sessaoResposta == FnumeroSessao) {
    // The answer matches the lookup's own session but says there is nothing to recover. The error
    // count tells an automatic recovery, which fails here, from a caller's own
    // ConsultarNumeroSessao, which simply gets this code back.
    if (FResposta.codigoDeRetorno() == kSessaoNaoRespondida && fsSessaoAVerificar > 0 && fsErrosSessaoCount > 0) {
      fsErrosSessaoCount = 0;
      throw EDAZoSATErro(Formatar("ERRO: SAT nao respondeu a sessao [%d]", fsSessaoAVerificar));
    }
  } else if (sessaoResposta == fsSessaoAVerificar) {
    // A lookup may be answered under the number it asked about instead of its own. Outside a
    // lookup that number is 0, so an answer with session 0 also ends here, without a log line or a
    // retry.
    if (fsSessaoAVerificar > 0) DoLog(Formatar("   Sessao [%d] recuperada com sucesso", fsSessaoAVerificar));
  } else {
    // Keeps the original target across retries. Say session 100 is sent and 55 comes back: 100 is
    // looked up, under new session 200. If 55 comes back again, 100 is looked up once more, not
    // 200.
    const int recuperar = fsSessaoAVerificar != 0 ? fsSessaoAVerificar : FnumeroSessao;
    const std::string erro =
        Formatar("ERRO: Sessao retornada pelo SAT [%d], diferente da enviada [%d].", sessaoResposta, FnumeroSessao);
    DoLog("   " + erro);
    // With validation off, a mismatch is only logged and the answer is accepted as it came.
    if (ValidarNumeroSessaoResposta) {
      ++fsErrosSessaoCount;
      // With a limit of 2, the first and second mismatches each cause a lookup and the third
      // throws.
      if (fsErrosSessaoCount > NumeroTentativasValidarSessao) {
        // The next command starts its own count.
        fsErrosSessaoCount = 0;
        throw EDAZoSATErro(erro);
      }
      DoLog(Formatar("   Consultando Sessao [%d], tentativa: %d", recuperar, fsErrosSessaoCount));
      // The lookup replaces FResposta with its own answer, and it is from FResposta that the
      // calling command takes the return code and fields to decode.
      ConsultarNumeroSessao(recuperar);
      return resposta;
    }
  }
  fsErrosSessaoCount = 0;
  // Raised once for the accepted answer; after a lookup, the inner call has raised it already and
  // this point is not reached.
  if (OnMensagemSEFAZ && (FResposta.codigoSEFAZ() > 0 || !FResposta.mensagemSEFAZ().empty()))
    OnMensagemSEFAZ(FResposta.codigoSEFAZ(), FResposta.mensagemSEFAZ());
  return resposta;
}

// The common frame for commands. IniciaComando stays outside the try, since a refused command was
// never started and must not be finished.
std::string TDAZoSAT::Executar(const std::string& ComandoLog, const std::function<std::string()>& Corpo) {
  fsComandoLog = ComandoLog;
  IniciaComando();
  std::string retorno;
  try {
    retorno = Corpo();
  } catch (...) {
    try {
      // Finishing with an empty answer clears the busy flag; without it every later command would
      // be refused as busy.
      FinalizaComando(retorno);
    } catch (...) {
      // The body's failure is the one the caller learns of.
    }
    throw;
  }
  return FinalizaComando(retorno);
}

// Masking comes before both outputs, so the handler sees the same text as the file. The file is
// written only if the handler leaves tratado false and ArqLOG has a name.
void TDAZoSAT::DoLog(const std::string& AString) {
  const std::string linha = MascararDadosSigilosos(AString);
  bool tratado = false;
  if (OnGravarLog) OnGravarLog(linha, tratado);
  if (tratado || ArqLOG.empty()) return;
  // The file is Windows-1252; characters outside that code page are replaced so that a log line
  // can't fail on them.
  GravarLog(ArqLOG, Utf8ToWin1252(CarimboLog(Now()) + " - " + linha, TUnmappable::Replace));
}

// ---- SAT functions ----

std::string TDAZoSAT::AssociarAssinatura(const AnsiString& CNPJvalue, const AnsiString& assinaturaCNPJs) {
  const std::string cnpj = ApenasDigitos(CNPJvalue);
  return Executar("AssociarAssinatura( " + cnpj + ", " + assinaturaCNPJs + " )",
                  [&] { return FSAT->AssociarAssinatura(cnpj, assinaturaCNPJs); });
}

std::string TDAZoSAT::AtivarSAT(int subComando, const AnsiString& CNPJ, int cUF) {
  const std::string cnpj = ApenasDigitos(CNPJ);
  return Executar(
      "AtivarSAT( " + std::to_string(subComando) + ", " + cnpj + ", " + std::to_string(cUF) + " )",
      [&] { return FSAT->AtivarSAT(subComando, cnpj, cUF); });
}

std::string TDAZoSAT::AtualizarSoftwareSAT() {
  return Executar("AtualizarSoftwareSAT", [&] { return FSAT->AtualizarSoftwareSAT(); });
}

std::string TDAZoSAT::BloquearSAT() { return Executar("BloquearSAT", [&] { return FSAT->BloquearSAT(); }); }

std::string TDAZoSAT::CancelarUltimaVenda() {
  // Fills FCFeCanc, from which the next line takes both arguments.
  CFe2CFeCanc();
  return CancelarUltimaVenda(FCFeCanc.infCFe.chCanc, FCFeCanc.GerarXML(true));
}

std::string TDAZoSAT::CancelarUltimaVenda(const AnsiString& chave, const AnsiString& dadosCancelamento) {
  const std::string chaveCanc = Trim(chave);
  std::string dados = Trim(dadosCancelamento);
  if (chaveCanc.empty()) throw EDAZoSATErro("Parâmetro: \"chave\" não informado");
  if (dados.empty()) throw EDAZoSATErro("Parâmetro: \"dadosCancelamento\" não informado");
  // Converted once, so that the saved file, the log, the handler and the driver all get the same
  // text.
  dados = ConverterXMLParaUTF8(dados);
  if (FConfigArquivos->SalvarEnvio) {
    // Data prepared elsewhere leaves CFeCanc empty: the key being cancelled names the file then.
    std::string nome;
    const std::string chaveDigitos = ApenasDigitos(chaveCanc);
    if (FCFeCanc.infCFe.ID.empty() && ApenasDigitos(FCFeCanc.infCFe.chCanc).empty() &&
        ChaveAcessoValida(chaveDigitos))
      nome = FConfigArquivos->PrefixoArqCFeCanc + chaveDigitos;
    // With an empty name the key in FCFeCanc is used. Saving happens before the session starts, so
    // an invalid key or a write error stops the cancellation before anything reaches the device.
    const std::string arquivo = CalcCFeCancNomeArq(FConfigArquivos->PastaEnvio(), nome, "-env");
    GravarArquivo(arquivo, dados);
    DoLog("  Gravando XML Cancelamento enviado: " + arquivo);
  }
  const std::string resposta =
      Executar("CancelarUltimaVenda( " + chaveCanc + ", " + dados + " )", [&] {
        std::string r;
        // A handler that fills in the answer takes the driver's place; an empty answer falls
        // through to the driver. The other events of this kind work the same way.
        if (OnCancelarUltimaVenda) OnCancelarUltimaVenda(dados, r);
        if (r.empty()) r = FSAT->CancelarUltimaVenda(chaveCanc, dados);
        return r;
      });
  // Tested on FResposta, so an answer recovered through a session lookup is decoded too.
  if (FResposta.codigoDeRetorno() == 7000) DecodificaRetorno7000();
  return resposta;
}

std::string TDAZoSAT::ComunicarCertificadoICPBRASIL(const AnsiString& certificado) {
  return Executar("ComunicarCertificadoICPBRASIL( " + certificado + " )",
                  [&] { return FSAT->ComunicarCertificadoICPBRASIL(certificado); });
}

std::string TDAZoSAT::ConfigurarInterfaceDeRede(const AnsiString& dadosConfiguracao) {
  AnsiString dados = dadosConfiguracao;
  // Blank data sends the settings held in FRede. Given data is sent as received and also loaded
  // into FRede, so both agree with what was sent.
  if (Trim(dados).empty())
    dados = FRede.GetXMLString();
  else
    FRede.SetXMLString(dados);
  return Executar("ConfigurarInterfaceDeRede( " + dados + " )",
                  [&] { return FSAT->ConfigurarInterfaceDeRede(dados); });
}

std::string TDAZoSAT::ConsultarNumeroSessao(int cNumeroDeSessao) {
  fsComandoLog = "ConsultarNumeroSessao( " + std::to_string(cNumeroDeSessao) + " )";
  IniciaComando();
  // IniciaComando has just zeroed this field and FinalizaComando needs it, so it has to be set
  // between the two; that is why this method repeats the frame of Executar instead of using it.
  fsSessaoAVerificar = cNumeroDeSessao;
  std::string retorno;
  try {
    if (OnConsultarNumeroSessao) OnConsultarNumeroSessao(std::to_string(cNumeroDeSessao), retorno);
    if (retorno.empty()) retorno = FSAT->ConsultarNumeroSessao(cNumeroDeSessao);
  } catch (...) {
    try {
      FinalizaComando(retorno);
    } catch (...) {
    }
    throw;
  }
  const std::string resposta = FinalizaComando(retorno);
  // The session looked up may have been a sale or a cancellation, so either document is loaded. In
  // an automatic recovery the command that started it decodes the same answer again.
  if (FResposta.codigoDeRetorno() == 6000) DecodificaRetorno6000();
  if (FResposta.codigoDeRetorno() == 7000) DecodificaRetorno7000();
  return resposta;
}

std::string TDAZoSAT::ConsultarSAT() {
  return Executar("ConsultarSAT", [&] {
    std::string r;
    if (OnConsultarSAT) OnConsultarSAT(r);
    if (r.empty()) r = FSAT->ConsultarSAT();
    return r;
  });
}

std::string TDAZoSAT::ConsultarStatusOperacional() {
  const std::string resposta = Executar("ConsultarStatusOperacional", [&] {
    std::string r;
    if (OnConsultaStatusOperacional) OnConsultaStatusOperacional(r);
    if (r.empty()) r = FSAT->ConsultarStatusOperacional();
    return r;
  });
  // Only this code fills FStatus; after any other, the previous status stays.
  if (FResposta.codigoDeRetorno() == 10000) DecodificaRetorno10000();
  return resposta;
}

std::string TDAZoSAT::DesbloquearSAT() { return Executar("DesbloquearSAT", [&] { return FSAT->DesbloquearSAT(); }); }

std::string TDAZoSAT::EnviarDadosVenda() { return EnviarDadosVenda(FCFe.GerarXML(true)); }

std::string TDAZoSAT::EnviarDadosVenda(const AnsiString& dadosVenda) {
  std::string dados = Trim(dadosVenda);
  if (dados.empty()) throw EDAZoSATErro("Parâmetro: \"dadosVenda\" não informado");
  dados = ConverterXMLParaUTF8(dados);
  const std::string resposta = Executar("EnviarDadosVenda( " + dados + " )", [&] {
    // Saved inside the command, because the file name holds the session number that IniciaComando
    // draws: session 4217 gives "-004217-env" after the date and time.
    if (FConfigArquivos->SalvarEnvio) {
      const std::string arquivo = CalcCFeNomeArq(
          FConfigArquivos->PastaEnvio(),
          FConfigArquivos->PrefixoArqCFe + DataHoraCompacta(Now()) + "-" + Int64ComZeros(FnumeroSessao, 6), "-env");
      GravarArquivo(arquivo, dados);
      DoLog("  Gravando XML Venda enviado: " + arquivo);
    }
    DoLog("  Inicio do Envio");
    const int64_t inicio = TickCount();
    std::string r;
    if (OnEnviarDadosVenda) OnEnviarDadosVenda(dados, r);
    if (r.empty()) r = FSAT->EnviarDadosVenda(dados);
    char tempo[40];
    // Milliseconds shown as seconds with a decimal comma: 1234 becomes "1,234".
    std::snprintf(tempo, sizeof tempo, "%.3f", static_cast<double>(TickCount() - inicio) / 1000.0);
    std::string segundos = tempo;
    for (char& c : segundos)
      if (c == '.') c = ',';
    DoLog("  Tempo de Processamento: " + segundos + " segundos");
    return r;
  });
  if (FResposta.codigoDeRetorno() == 6000) DecodificaRetorno6000();
  return resposta;
}

std::string TDAZoSAT::ExtrairLogsBytes() {
  Executar("ExtrairLogs", [&] {
    std::string r;
    if (OnExtrairLogs) OnExtrairLogs(r);
    if (r.empty()) r = FSAT->ExtrairLogs();
    return r;
  });
  // The size is tested before field 5 is read, so a short answer gives an empty result instead of
  // an error.
  if (FResposta.RetornoLst().size() <= 5 || FResposta.codigoDeRetorno() != 15000) return {};
  std::istringstream entrada(FResposta.RetornoLst()[5]);
  std::ostringstream saida;
  DecodificarStreamBase64(entrada, saida);
  return saida.str();
}

void TDAZoSAT::ExtrairLogs(std::ostream& AStream) {
  const std::string bytes = ExtrairLogsBytes();
  // The condition is repeated here because empty bytes alone don't tell a refused request from an
  // empty log.
  if (FResposta.RetornoLst().size() > 5 && FResposta.codigoDeRetorno() == 15000) AStream << bytes;
}

void TDAZoSAT::ExtrairLogs(std::vector<std::string>& AStringList) {
  std::ostringstream bytes;
  ExtrairLogs(bytes);
  // Cleared only after the device has answered, so an exception leaves the caller's list as it
  // was.
  AStringList.clear();
  std::istringstream linhas(bytes.str());
  for (std::string linha; std::getline(linhas, linha);) {
    // getline splits at the line feed only; the carriage return of a CRLF ending is taken off
    // here.
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    AStringList.push_back(linha);
  }
}

void TDAZoSAT::ExtrairLogs(const std::string& NomeArquivo) {
  // Checked before the device is asked, so a blank name costs no command.
  if (Trim(NomeArquivo).empty()) throw EDAZoSATErro("Nome para Arquivo de Log não especificado");
  std::vector<std::string> linhas;
  ExtrairLogs(linhas);
  std::string texto;
  for (const std::string& linha : linhas) texto += linha + "\n";
  GravarArquivo(NomeArquivo, texto);
}

std::string TDAZoSAT::TesteFimAFim(const AnsiString& dadosVenda) {
  // The data is logged, saved and sent exactly as given, without the trimming and UTF-8 conversion
  // done for a sale.
  const std::string resposta = Executar("TesteFimAFim(" + dadosVenda + " )", [&] {
    if (FConfigArquivos->SalvarEnvio) {
      const std::string arquivo =
          CalcCFeNomeArq(FConfigArquivos->PastaEnvio(),
                         FConfigArquivos->PrefixoArqCFe + DataHoraCompacta(Now()) + "-" +
                             Int64ComZeros(FnumeroSessao, 6),
                         "-teste-env");
      GravarArquivo(arquivo, dadosVenda);
      DoLog("  Gravando XML TesteFimAFim enviado: " + arquivo);
    }
    return FSAT->TesteFimAFim(dadosVenda);
  });
  if (FResposta.codigoDeRetorno() == 9000) DecodificaRetorno9000();
  return resposta;
}

std::string TDAZoSAT::TrocarCodigoDeAtivacao(const AnsiString& codigoDeAtivacaoOuEmergencia, int opcao,
                                             const AnsiString& novoCodigo) {
  // Both codes are masked here by length, since the general log masking sees only the finished
  // line.
  return Executar("TrocarCodigoDeAtivacao(" + Asteriscos(codigoDeAtivacaoOuEmergencia) + ", " +
                      std::to_string(opcao) + ", " + Asteriscos(novoCodigo) + " )",
                  [&] { return FSAT->TrocarCodigoDeAtivacao(codigoDeAtivacaoOuEmergencia, opcao, novoCodigo); });
}

// ---- Answers that carry a document ----

const std::string& TDAZoSAT::Campo(size_t indice) const {
  // Fields count from 0. A missing one throws with the whole answer in the message, so the
  // decoders below can read by position without testing the size.
  const auto& campos = FResposta.RetornoLst();
  if (indice >= campos.size())
    throw EDAZoSATErro("Resposta do SAT sem o campo " + std::to_string(indice) + ": " + FResposta.RetornoStr());
  return campos[indice];
}

void TDAZoSAT::DecodificaRetorno6000() {
  // Checked before FCFe is touched: a missing field or malformed XML throws and leaves the loaded
  // document alone.
  std::string xml = DocumentoRecebido(Campo(6), "do CF-e");
  if (DeclaracaoXML(xml).empty()) xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml;
  FCFe.SetXMLString(xml);
  if (FConfigArquivos->SalvarCFe) {
    // The file is named by the key just received, so an invalid key throws here, after FCFe has
    // been replaced.
    const std::string arquivo = CalcCFeNomeArq(FConfigArquivos->PastaCFeVenda());
    FCFe.SaveToFile(arquivo);
    DoLog("  Gravando XML Venda recebido: " + arquivo);
  }
}

void TDAZoSAT::DecodificaRetorno7000() {
  FCFeCanc.SetXMLString(DocumentoRecebido(Campo(6), "do cancelamento"));
  if (FConfigArquivos->SalvarCFeCanc) {
    const std::string arquivo = CalcCFeCancNomeArq(FConfigArquivos->PastaCFeCancelamento());
    FCFeCanc.SaveToFile(arquivo);
    DoLog("  Gravando XML Cancelamento recebido: " + arquivo);
  }
}

void TDAZoSAT::DecodificaRetorno9000() {
  // A test answer carries its document in field 5, while sales and cancellations carry theirs in
  // field 6.
  FCFe.SetXMLString(DocumentoRecebido(Campo(5), "do CF-e de teste"));
  if (FConfigArquivos->SalvarCFe) {
    const std::string arquivo = CalcCFeNomeArq(FConfigArquivos->PastaCFeVenda(), "", "-teste");
    FCFe.SaveToFile(arquivo);
    DoLog("  Gravando XML TesteFimAFim recebido: " + arquivo);
  }
}

// Reads the status by position, splitting it between FStatus and the network settings in FRede.
void TDAZoSAT::DecodificaRetorno10000() {
  FStatus.Clear();
  bool ok = true;
  FStatus.NSERIE = Campo(5);
  FRede.tipoLan = StrParaTipoLan(Trim(Campo(6)));
  FRede.lanIP = Campo(7);
  FStatus.LAN_MAC = Campo(8);
  FRede.lanMask = Campo(9);
  FRede.lanGW = Campo(10);
  FRede.lanDNS1 = Campo(11);
  FRede.lanDNS2 = Campo(12);
  FStatus.STATUS_LAN = StrToStatusLan(ok, Campo(13));
  FStatus.NIVEL_BATERIA = StrToNivelBateria(ok, Campo(14));
  FStatus.MT_TOTAL = Campo(15);
  FStatus.MT_USADA = Campo(16);
  FStatus.DH_ATUAL = DataHoraStatus(Campo(17), false);
  FStatus.VER_SB = Campo(18);
  FStatus.VER_LAYOUT = Campo(19);
  FStatus.ULTIMO_CFe = Campo(20);
  FStatus.LISTA_INICIAL = Campo(21);
  size_t k = 22;
  // This field is optional and shifts those after it. With 28 fields it is number 22, the dates
  // are 23 to 26 and the state is 27; with 27 fields the dates start at 22 and the state is 26.
  if (FResposta.RetornoLst().size() >= 28) FStatus.LISTA_FINAL = Campo(k++);
  FStatus.DH_CFe = DataHoraStatus(Campo(k), false);
  FStatus.DH_ULTIMA = DataHoraStatus(Campo(k + 1), false);
  FStatus.CERT_EMISSAO = DataHoraStatus(Campo(k + 2), true);
  FStatus.CERT_VENCIMENTO = DataHoraStatus(Campo(k + 3), true);
  const std::string estado = Trim(Campo(k + 4));
  // The state may come as a number or as text. Numbers are limited to two digits before stoi, so a
  // long one can't overflow: "3" is converted, while "003" becomes -1 and is rejected by the range
  // test.
  if (!estado.empty() && ApenasDigitos(estado) == estado) {
    const int numero = estado.size() > 2 ? -1 : std::stoi(estado);
    if (numero < opDESBLOQUEADO || numero > opBLOQUEIO_DESATIVACAO)
      throw EDAZoSATErro("Estado de operação do SAT inválido: " + estado);
    FStatus.ESTADO_OPERACAO = static_cast<TDAZoSATEstadoOperacao>(numero);
  } else {
    FStatus.ESTADO_OPERACAO = StrToEstadoOperacao(ok, estado);
  }
}

// ---- Other operations ----

bool TDAZoSAT::ValidarDadosVenda(const std::string& dadosVenda, std::string& msgErro) {
  // Cleared first so that no message from an earlier call remains. A missing schema or missing
  // data throws instead of counting as a failed validation.
  msgErro.clear();
  if (FConfig->ArqSchema.empty()) throw EDAZoSATErro("Config.ArqSchema não informado");
  if (Trim(dadosVenda).empty()) throw EDAZoSATErro("Parâmetro: \"dadosVenda\" não informado");
  FSSL.SetSSLXmlSignLib(FConfig->XmlSignLib());
  return FSSL.Validar(dadosVenda, FConfig->ArqSchema, msgErro);
}

// Sends a status command, so the object must be initialised and idle.
double TDAZoSAT::VerificarVersaoSAT(double VersaoLayout) {
  ConsultarStatusOperacional();
  if (FResposta.codigoDeRetorno() != 10000)
    throw EDAZoSATErro("VerificarVersaoSAT: Erro ao ConsultarStatusOperacional");
  // Unreadable text becomes -1 and is caught by the next test, which is written as a negation so
  // that a NaN fails too.
  const double versao = TextoParaFloatPadrao(Trim(FStatus.VER_LAYOUT), -1);
  if (!(versao > 0)) throw EDAZoSATErro("VerificarVersaoSAT: Falha ao ler versão do SAT");
  // A device at version 0.08 satisfies a request for 0.07 and returns 0.08; a request for 0.09
  // throws. Zero or less accepts what the device has.
  if (!(VersaoLayout > 0) || versao >= VersaoLayout) return versao;
  char texto[96];
  std::snprintf(texto, sizeof texto, "VerificarVersaoSAT: SAT não suporta a versão [%.2f]", VersaoLayout);
  throw EDAZoSATErro(texto);
}

// A name passed in is used without the key check; an empty one is built from the key in FCFe. The
// folder depends on the issuer and issue date in FCFe and is created if absent.
std::string TDAZoSAT::CalcCFeNomeArq(const std::string& Pasta, std::string NomeArquivo, const std::string& Sufixo,
                                     const std::string& Extensao) {
  if (NomeArquivo.empty()) {
    // The key comes from the device: only a real access key may name a file.
    if (!ChaveAcessoValida(FCFe.infCFe.ID))
      throw EDAZoSATErro("Chave de acesso do CF-e inválida para o nome do arquivo: \"" + FCFe.infCFe.ID + "\"");
    NomeArquivo = FConfigArquivos->PrefixoArqCFe + FCFe.infCFe.ID;
  }
  const std::string pasta = FConfigArquivos->CalcPath(Pasta, FCFe.Emit.CNPJ, FCFe.ide.dEmi());
  if (!pasta.empty()) std::filesystem::create_directories(pasta);
  // Joined without a separator, so the folder from CalcPath has to end with one.
  return pasta + NomeArquivo + Sufixo + Extensao;
}

std::string TDAZoSAT::CalcCFeCancNomeArq(const std::string& Pasta, std::string NomeArquivo,
                                         const std::string& Sufixo, const std::string& Extensao) {
  if (NomeArquivo.empty()) {
    // A cancellation not yet answered by the device has no key of its own and is named by the sale
    // it cancels; chCanc carries a prefix, hence the digits only.
    const std::string chave =
        FCFeCanc.infCFe.ID.empty() ? ApenasDigitos(FCFeCanc.infCFe.chCanc) : FCFeCanc.infCFe.ID;
    if (!ChaveAcessoValida(chave))
      throw EDAZoSATErro("Chave de acesso do cancelamento inválida para o nome do arquivo: \"" + chave + "\"");
    NomeArquivo = FConfigArquivos->PrefixoArqCFeCanc + chave;
  }
  const std::string pasta = FConfigArquivos->CalcPath(Pasta, FCFeCanc.Emit.CNPJ, FCFeCanc.ide.dEmi());
  if (!pasta.empty()) std::filesystem::create_directories(pasta);
  return pasta + NomeArquivo + Sufixo + Extensao;
}

// Throws instead of returning null, so the print methods can use the result directly.
TDAZoSATExtratoClass& TDAZoSAT::ExtratoAssociado(bool ExigeCFe) {
  if (!FExtrato) throw EDAZoSATErro("Nenhum componente \"DAZoSATExtrato\" associado");
  if (ExigeCFe && FCFe.infCFe.ID.empty()) throw EDAZoSATErro("Nenhum CFe carregado na memória");
  return *FExtrato;
}

void TDAZoSAT::ImprimirExtrato() { ExtratoAssociado(true).ImprimirExtrato(&FCFe); }

void TDAZoSAT::ImprimirExtratoResumido() { ExtratoAssociado(true).ImprimirExtratoResumido(&FCFe); }

void TDAZoSAT::ImprimirExtratoCancelamento() {
  ExtratoAssociado(false);
  // Either document is enough; both are passed on, and one of them may be empty.
  if (FCFeCanc.infCFe.ID.empty() && FCFe.infCFe.ID.empty())
    throw EDAZoSATErro("Nenhum CFeCanc ou CFe carregado na memória");
  FExtrato->ImprimirExtratoCancelamento(&FCFe, &FCFeCanc);
}

// Splits a batch file into documents and loads them into FLoteCFe or FLoteCFeCanc, which are
// emptied first. Returns false when no opening batch tag is found.
bool TDAZoSAT::LerLoteCFe(const std::string& AFileName, bool AGravarXml) {
  FLoteCFe.Clear();
  FLoteCFeCanc.Clear();
  std::string texto = LerArquivo(AFileName);
  std::string abre = "<LoteCFe>", fecha = "</LoteCFe>";
  size_t inicio = texto.find(abre);
  bool cancelamento = false;
  // The cancellation tags are tried only when neither sale tag occurs. The closing angle bracket
  // in the search text keeps "<LoteCFe>" from matching "<LoteCFeCanc>".
  if (inicio == std::string::npos && texto.find(fecha) == std::string::npos) {
    abre = "<LoteCFeCanc>";
    fecha = "</LoteCFeCanc>";
    inicio = texto.find(abre);
    cancelamento = inicio != std::string::npos;
  }
  if (inicio == std::string::npos) return false;
  texto.erase(0, inicio + abre.size());
  // Without the closing tag, the rest of the file is taken as the batch.
  if (const size_t fim = texto.find(fecha); fim != std::string::npos) texto.erase(fim);
  texto = Trim(texto);

  const std::string fechaDocumento = cancelamento ? "</CFeCanc>" : "</CFe>";
  int entrada = 0;
  // Each pass cuts off the text up to and including the next closing tag, so the search always
  // restarts at the front. A remainder without a closing tag is ignored.
  for (size_t p = texto.find(fechaDocumento); p != std::string::npos; p = texto.find(fechaDocumento)) {
    const std::string documento = texto.substr(0, p + fechaDocumento.size());
    texto = Trim(texto.substr(p + fechaDocumento.size()));
    ++entrada;
    try {
      if (cancelamento) {
        cfecanc::TCFeCanc* canc = FLoteCFeCanc.New();
        canc->SetXMLString(documento);
        if (!AGravarXml) continue;
        // The component's own document serves as a work area, because the file name is computed
        // from it. Saving a batch therefore replaces the loaded cancellation, or the loaded sale
        // in the branch below, with the few fields set here.
        FCFeCanc.Clear();
        FCFeCanc.Emit.CNPJ = canc->Emit.CNPJ;
        FCFeCanc.ide.SetdEmi(canc->ide.dEmi());
        FCFeCanc.infCFe.ID = canc->infCFe.ID;
        FCFeCanc.infCFe.chCanc = canc->infCFe.chCanc;
        GravarTextoArquivo(CalcCFeCancNomeArq(FConfigArquivos->PastaCFeCancelamento()), documento + "\r\n", false,
                           false, true);
      } else {
        cfe::TCFe* venda = FLoteCFe.New();
        venda->SetXMLString(documento);
        if (!AGravarXml) continue;
        FCFe.Clear();
        FCFe.Emit.CNPJ = venda->Emit.CNPJ;
        FCFe.ide.SetdEmi(venda->ide.dEmi());
        FCFe.infCFe.ID = venda->infCFe.ID;
        GravarTextoArquivo(CalcCFeNomeArq(FConfigArquivos->PastaCFeVenda()), documento + "\r\n", false, false,
                           true);
      }
    } catch (const EDAZoSATErro& e) {
      // Adds the file name and the document's position, counted from 1. Documents read before the
      // failure stay in the list.
      throw EDAZoSATErro("Lote " + AFileName + ", documento " + std::to_string(entrada) + ": " + e.Message());
    }
  }
  return true;
}

void TDAZoSAT::EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::string& NomeArq,
                           const std::vector<std::string>& sMensagem, const std::vector<std::string>& sCC,
                           const std::vector<std::string>& Anexos, std::istream* StreamCFe) {
  if (!FMAIL) throw EDAZoSATErro("Componente DAZoMail não associado");
  EnviarEmailDocumento(*FMAIL, sPara, sAssunto, sMensagem, sCC, Anexos, StreamCFe, NomeArq);
}

void TDAZoSAT::EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                           const std::vector<std::string>& sMensagem, const std::vector<std::string>& sCC,
                           const std::vector<std::string>& Anexos) {
  if (!FMAIL) throw EDAZoSATErro("Componente DAZoMail não associado");
  // The stored original text is preferred; only when there is none is the complete document
  // generated from the fields.
  std::string xml = FCFe.XMLOriginal();
  if (xml.empty()) xml = FCFe.GerarXML(false);
  // The stream lives only until this method returns, so the attachment has to be read during the
  // call below.
  std::istringstream stream(xml);
  EnviarEmail(sPara, sAssunto, "AD" + FCFe.infCFe.ID + ".xml", sMensagem, sCC, Anexos, &stream);
}
