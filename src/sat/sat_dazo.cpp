/*
 * Runs the program's SAT operations on the component DAZoSAT1: input is checked, the document is
 * built inside the component, the command is sent, and the return code in Resposta() decides the
 * outcome. Resposta() describes the latest command, so it has to be read before another one is
 * issued. Sales and cancellations go further, because a lost answer does not mean the device did
 * nothing: their session number can be registered before sending and is used afterwards to ask the
 * device what happened. fSessaoNaoLida, fCancelamentosPerdidos and fFalhaCancelamento carry that
 * doubt from one call to the next.
 */
#include "sat/sat_dazo.h"

#include <exception>
#include <filesystem>
#include <utility>

#include "base/dialogs.h"
#include "base/text_routines.h"
#include "base/validation.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/encoding.h"
#include "sat/dazo_sat.h"
#include "sat/sat_extrato.h"

namespace sat {

namespace {

constexpr const char* kSemResposta = "Sem resposta do SAT/MFe.";

// Gives make_shared a public constructor to call when GetInstance installs the object.
class TSatDAZoCriavel : public TSatDAZo {
 public:
  TSatDAZoCriavel() = default;
};

}  // namespace

std::shared_ptr<TSat> TSatDAZo::GetInstance() {
  return Instalar([] { return std::make_shared<TSatDAZoCriavel>(); });
}

// Fourteen ones without punctuation pass unchecked. For other numbers the cleaned text serves the
// check alone; callers go on with the text they received.
void TSatDAZo::ValidarCNPJSat(const std::string& cnpj, const std::string& mensagem) {
  if (cnpj == "11111111111111") return;
  if (!ValidarCNPJ(RemoverCaracteresEspeciais(cnpj, true))) throw ESat(mensagem);
}

void TSatDAZo::ValidarUF(int uf) {
  static const int kUFs[] = {11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                             31, 32, 33, 35, 41, 42, 43, 50, 51, 52, 53};
  for (int u : kUFs)
    if (u == uf) return;
  throw ESat("Código da UF inválido.");
}

// With existente false only an empty name is refused, as the file is about to be written. The
// error_code overload makes a failed lookup count as not found instead of throwing a filesystem
// error.
void TSatDAZo::ExigirNomeArquivo(const std::string& nome, bool existente) {
  if (nome.empty()) throw ESat("Nome do arquivo em branco.");
  std::error_code ec;
  if (existente && !std::filesystem::is_regular_file(nome, ec)) throw ESat("Arquivo não encontrado.");
}

std::string TSatDAZo::LinhaResposta() {
  const TDAZoSATResposta& r = DAZoSAT1->Resposta();
  return LinhaRespostaSat(r.codigoDeRetorno(), r.mensagemRetorno(), kSemResposta);
}

bool TSatDAZo::Ativo() {
  TBusyCursor cursor;
  DAZoSAT1->ConsultarSAT();
  return DAZoSAT1->Resposta().codigoDeRetorno() == 8000;
}

// Both outcomes become one line of text: an answer goes through LinhaResposta, while an exception
// supplies its own message. Callers therefore get no standard exception from the command.
std::string TSatDAZo::LinhaDoComando(const std::function<void()>& comando) {
  TBusyCursor cursor;
  try {
    comando();
    return LinhaResposta();
  } catch (const std::exception& e) {
    return LinhaRespostaSat(DAZoSAT1->Resposta().codigoDeRetorno(), e.what(), e.what());
  }
}

void TSatDAZo::AtualizarSoftwareSAT(std::string& retorno) {
  retorno = LinhaDoComando([this] { DAZoSAT1->AtualizarSoftwareSAT(); });
}

std::string TSatDAZo::ConsultarNumeroSessao(int Numero) {
  return LinhaDoComando([&] {
    // Thrown inside the lambda on purpose of the flow: LinhaDoComando catches it, so a number such
    // as 0 comes back as a text line and the device is not called.
    if (Numero <= 0) throw ESat("Informe no número da sessão.");
    DAZoSAT1->ConsultarNumeroSessao(Numero);
  });
}

void TSatDAZo::ConsultarSat(std::string& retorno) {
  retorno = LinhaDoComando([this] { DAZoSAT1->ConsultarSAT(); });
}

// MontarCFeVenda fills the component's CF-e, and GerarXML then writes that same document, so the
// order is fixed. The unaccented result is both archived and sent.
std::string TSatDAZo::TextoVenda(TSATDto* Venda) {
  if (!Venda) throw ESat("Informe o número da venda.");
  MontarCFeVenda(*Venda);
  return RemoverAcentos(DAZoSAT1->CFe().GerarXML(true));
}

// Repeats the query until the answer is 6000 (true), the code is no longer a loss for
// VerificarErroPerda, or the operator declines (both false). The first pass queries without
// asking; from the second on, the operator is asked first. The code and message come as functions
// because consultar changes the answer between passes.
bool TSatDAZo::Recuperar(const std::function<int()>& codigo, const std::function<std::string()>& mensagem,
                         const std::function<void()>& consultar, const std::string& legenda,
                         const std::string& titulo) {
  // The destructor closes the status display on every way out, including an exception from
  // consultar, but only if it was shown.
  struct TFecharStatus {
    bool mostrado = false;
    ~TFecharStatus() {
      if (mostrado) FecharStatus();
    }
  } status;
  for (int passada = 0;; ++passada) {
    if (!VerificarErroPerda(codigo())) return false;
    if (passada > 0) {
      const std::string msg = mensagem();
      if (MensagemTempo("Erro: " + msg + "\r" + "Deseja consultar se cupom foi emitido?", legenda, 0, false,
                        TTipoMensagem::tmPergunta) != 6)
        return false;
    }
    MostrarStatus(titulo, "Consultando CF-e...");
    status.mostrado = true;
    // The pause blocks the calling thread for 1.5 seconds before each query.
    Sleep(1500);
    consultar();
    if (codigo() == 6000) return true;
  }
}

// Asks the device about one session and, on 6000, archives the CF-e and fills Venda from it. False
// has two meanings that lido separates: with lido false the query itself failed, with lido true
// the device gave another answer. Errors while archiving or filling are not caught here.
bool TSatDAZo::VendaNaSessao(TSATDto& Venda, int sessao, bool& lido) {
  lido = true;
  try {
    DAZoSAT1->ConsultarNumeroSessao(sessao);
  } catch (const std::exception&) {
    lido = false;
    return false;
  }
  if (DAZoSAT1->Resposta().codigoDeRetorno() != 6000) return false;
  SalvarXML(DAZoSAT1->CFe().GetAsXMLString(), DAZoSAT1->CFe().infCFe.ID, TTipoArquivoSat::autorizado);
  PreencherVenda(Venda);
  return true;
}

// Runs a command with registrar hooked into the component's session number event, so the number
// can be recorded when it is assigned. Returns false if the command threw, which callers treat as
// an unread answer. An empty registrar leaves the event alone.
bool TSatDAZo::ComandoRegistrado(const std::function<void(int)>& registrar, const std::function<void()>& comando) {
  TDAZoSAT& s = *DAZoSAT1;
  const TDAZoSATGetNumeroSessao anterior = s.OnGetNumeroSessao;
  std::exception_ptr falha;
  if (registrar)
    s.OnGetNumeroSessao = [&](int& numero) {
      // The earlier handler goes first because it may change the number, and the registration must
      // see the final one.
      if (anterior) anterior(numero);
      try {
        registrar(numero);
      } catch (...) {
        // Kept aside because the catch around the command would otherwise reduce a failed
        // registration to an unread answer.
        falha = std::current_exception();
        throw;
      }
    };
  // Puts the earlier handler back on every exit; the installed lambda refers to locals of this
  // function and must not outlive it.
  struct TRestaurar {
    TDAZoSAT& s;
    const TDAZoSATGetNumeroSessao& anterior;
    ~TRestaurar() { s.OnGetNumeroSessao = anterior; }
  } restaurar{s, anterior};
  bool lido = true;
  try {
    comando();
  } catch (const std::exception&) {
    lido = false;
  }
  // A failed registration reaches the caller as the original error, so no recovery is started for
  // it.
  if (falha) std::rethrow_exception(falha);
  return lido;
}

// Sends the sale and returns true only when its CF-e is known to be issued, either by the direct
// answer or by a later query of the same session. After false, a nonzero fSessaoNaoLida means the
// outcome is still unknown.
bool TSatDAZo::EnviarVenda(TSATDto& Venda) {
  // Taken at once: a registration is for this command only, whatever stops it.
  const std::function<void(int)> registrar = std::exchange(fAntesDeEnviar, nullptr);
  TBusyCursor cursor;
  fFalhaCancelamento.clear();
  fSessaoNaoLida = 0;
  const std::string texto = TextoVenda(&Venda);
  // Archived before sending, so the document sent remains on file even when the answer is lost.
  SalvarXML(texto, "", TTipoArquivoSat::envio);
  // An answer that cannot be read counts as none: the device may have issued the CF-e.
  bool lido = ComandoRegistrado(registrar, [&] { DAZoSAT1->EnviarDadosVenda(Utf8ToWin1252(texto, TUnmappable::Replace)); });
  // Taken before any recovery query, so that each of them asks about the session of the sale
  // itself.
  const int sessao = nNumeroSessao;
  if (lido && DAZoSAT1->Resposta().codigoDeRetorno() == 6000) {
    SalvarXML(DAZoSAT1->CFe().GetAsXMLString(), DAZoSAT1->CFe().infCFe.ID, TTipoArquivoSat::autorizado);
    PreencherVenda(Venda);
    return true;
  }
  bool emitido = false;
  // An unread answer is passed as 0, since the code held in Resposta() cannot be relied on then.
  // VendaNaSessao updates lido by reference, so the next pass judges the query's result.
  Recuperar([&] { return lido ? DAZoSAT1->Resposta().codigoDeRetorno() : 0; },
            [&] {
              const auto& r = DAZoSAT1->Resposta();
              return !lido || r.codigoDeRetorno() < 1 ? std::string(kSemResposta) : r.mensagemRetorno();
            },
            [&] { emitido = VendaNaSessao(Venda, sessao, lido); }, NomeComponente(),
            "Status do componente " + NomeComponente());
  // Unknown while the last answer was neither read nor a verdict of the device on that session.
  const int codigo = DAZoSAT1->Resposta().codigoDeRetorno();
  // For example, an answer read with code 0 keeps the session for later, while a code such as 6010
  // is a verdict and leaves fSessaoNaoLida at 0.
  if (!emitido && (!lido || codigo < 1 || codigo == 6000)) fSessaoNaoLida = sessao;
  return emitido;
}

// Makes a single query for a session known from before, with no prompt and no resending. An
// undecided result leaves the session in fSessaoNaoLida, by the same rule as in EnviarVenda.
bool TSatDAZo::RecuperarVenda(TSATDto& Venda, int sessao) {
  TBusyCursor cursor;
  fFalhaCancelamento.clear();
  fSessaoNaoLida = 0;
  bool lido = true;
  if (VendaNaSessao(Venda, sessao, lido)) return true;
  const int codigo = DAZoSAT1->Resposta().codigoDeRetorno();
  if (!lido || codigo < 1 || codigo == 6000) fSessaoNaoLida = sessao;
  return false;
}

// Derives the cancellation from the CF-e in the given file or, with an empty name, from the one
// the component already holds. Returns the key as digits only, the form in which
// fCancelamentosPerdidos and CancelamentoNaSessao use it, and archives the request before it is
// sent.
std::string TSatDAZo::PrepararCancelamento(const std::string& NomeArquivo, std::string& texto) {
  TDAZoSAT& s = *DAZoSAT1;
  if (!NomeArquivo.empty()) s.CFe().LoadFromFile(NomeArquivo);
  s.CFe2CFeCanc();
  texto = s.CFeCanc().GerarXML(true);
  std::string chave = s.CFe().infCFe.ID;
  // Without an ID in the CF-e, the generated XML is read back to take the key from chCanc.
  if (chave.empty()) {
    s.CFeCanc().SetXMLString(texto);
    chave = s.CFeCanc().infCFe.chCanc;
  }
  chave = SomenteNumeros(chave);
  SalvarXML(texto, chave, TTipoArquivoSat::cancelamentoEnvio);
  return chave;
}

// Returns 1 if the session cancelled this CF-e, 0 if there is no session or the device gave
// another result, and -1 if it cannot be known. chave must hold digits only, because it is
// compared with the digits of chCanc.
int TSatDAZo::CancelamentoNaSessao(int sessao, const std::string& chave) {
  if (sessao <= 0) return 0;
  TDAZoSAT& s = *DAZoSAT1;
  // Cleared first so that an ID left by an earlier cancellation is not mistaken for one brought by
  // this query.
  s.CFeCanc().infCFe.ID.clear();
  try {
    s.ConsultarNumeroSessao(sessao);
  } catch (const std::exception&) {
    return -1;
  }
  const int codigo = s.Resposta().codigoDeRetorno();
  if (codigo < 1) return -1;
  if (codigo != 7000) return 0;
  // A 07000 whose cancellation cannot be read tells nothing of which CF-e it cancelled.
  if (s.CFeCanc().infCFe.ID.empty()) return -1;
  return SomenteNumeros(s.CFeCanc().infCFe.chCanc) == chave ? 1 : 0;
}

// Called once the cancellation is confirmed: the key leaves the list of lost ones, where it may
// not be, and the component's cancellation XML is archived.
void TSatDAZo::ArquivarCancelamento(const std::string& chave) {
  fCancelamentosPerdidos.erase(chave);
  SalvarXML(DAZoSAT1->CFeCanc().GetAsXMLString(), chave, TTipoArquivoSat::cancelado);
}

// Archives only on 1; results 0 and -1 go back to the caller with nothing saved. The key is
// reduced to digits as CancelamentoNaSessao requires.
int TSatDAZo::RecuperarCancelamento(const std::string& chave, int sessao) {
  TBusyCursor cursor;
  fFalhaCancelamento.clear();
  const std::string numeros = SomenteNumeros(chave);
  const int r = CancelamentoNaSessao(sessao, numeros);
  if (r == 1) ArquivarCancelamento(numeros);
  return r;
}

// Cancels the CF-e and, when the answer is lost, checks the session before giving up. Suppose
// session 120 is lost and its query fails too: the key stays mapped to 120. If the next attempt
// gets 7007, session 120 is queried again, and a matching 7000 there makes this return true.
bool TSatDAZo::Cancelar(const std::string& NomeArquivo) {
  const std::function<void(int)> registrar = std::exchange(fAntesDeEnviar, nullptr);
  TBusyCursor cursor;
  fFalhaCancelamento.clear();
  std::string texto;
  const std::string chave = PrepararCancelamento(NomeArquivo, texto);
  // An answer that cannot be read is no answer: the device may have cancelled the CF-e all the same.
  const bool lido = ComandoRegistrado(registrar, [this] { DAZoSAT1->CancelarUltimaVenda(); });
  const int sessao = nNumeroSessao;
  const int codigo = DAZoSAT1->Resposta().codigoDeRetorno();
  bool ok = lido && codigo == 7000;
  if (!ok) {
    const bool perdido = !lido || codigo < 1;
    if (perdido) fCancelamentosPerdidos[chave] = sessao;
    // Looked up after the insertion, so a lost answer finds its own session and a 7007 finds that
    // of an earlier attempt.
    const auto anterior = fCancelamentosPerdidos.find(chave);
    // "07007": no longer the last CF-e, which is what a cancellation the device did and never told leaves.
    if ((perdido || codigo == 7007) && anterior != fCancelamentosPerdidos.end())
      ok = CancelamentoNaSessao(anterior->second, chave) == 1;
    if (!ok && perdido)
      fFalhaCancelamento = "O SAT/MFe não respondeu ao cancelamento e a consulta da sessão " + std::to_string(sessao) +
                           " também falhou: não se sabe se o CF-e foi cancelado. Nada foi alterado; tente cancelar "
                           "novamente, e a sessão será consultada antes.";
  }
  if (ok) ArquivarCancelamento(chave);
  return ok;
}

// Without an extract printer the cleared values are what the caller gets.
void TSatDAZo::GetConfigImpressao(TConfigImpressao& c) {
  c.Clear();
  if (TDAZoSATExtratoClass* e = DAZoSAT1->Extrato()) {
    c.ImprimeQRCode = e->ImprimeQRCode;
    c.ImprimeEmUmaLinha = e->ImprimeEmUmaLinha;
  }
}

void TSatDAZo::GetConfigRede(TConfigRede& c) { CopiarRedeDoComponente(c); }
void TSatDAZo::GetConfigSat(TConfigSat& c) { CopiarConfigDoComponente(c); }

TSatStatus TSatDAZo::GetStatusOperacional() {
  TBusyCursor cursor;
  DAZoSAT1->ConsultarStatusOperacional();
  const TDAZoSATStatus& st = DAZoSAT1->Status();
  TSatStatus s;
  s.CertEmissao = st.CERT_EMISSAO;
  s.CertVencimento = st.CERT_VENCIMENTO;
  s.DhAtual = st.DH_ATUAL;
  s.DhCFe = st.DH_CFe;
  s.DhUltima = st.DH_ULTIMA;
  // Converted by position: this enumeration, like those of the battery and the network status
  // below, must keep the same order as the component's.
  s.EstadoOperacao = static_cast<TSatEstadoOperacao>(st.ESTADO_OPERACAO);
  s.LanMac = st.LAN_MAC;
  s.ListaFinal = st.LISTA_FINAL;
  s.ListaInicial = st.LISTA_INICIAL;
  s.MtTotal = st.MT_TOTAL;
  s.MtUsada = st.MT_USADA;
  s.NivelBateria = static_cast<TSatNivelBateria>(st.NIVEL_BATERIA);
  s.NumeroSerie = st.NSERIE;
  s.LanStatus = static_cast<TSatStatusLan>(st.STATUS_LAN);
  s.UltimoCFe = st.ULTIMO_CFe;
  s.VersaoLayout = st.VER_LAYOUT;
  s.VersaoSB = st.VER_SB;
  return s;
}

// The base Iniciar runs at each call, but the component is initialized only while bIntegradorAtivo
// is false. A failed start leaves it false, so a later call tries again.
bool TSatDAZo::Iniciar() {
  TBusyCursor cursor;
  TSat::Iniciar();
  if (bIntegradorAtivo) return true;
  DAZoSAT1->Inicializar();
  bIntegradorAtivo = DAZoSAT1->Inicializado();
  return bIntegradorAtivo;
}

// The test document is built in the component's CF-e, the same one that sales and GetResposta use.
// Only 9000 counts as success.
bool TSatDAZo::TesteFimAFim() {
  TBusyCursor cursor;
  MontarCFeTeste();
  DAZoSAT1->TesteFimAFim(DAZoSAT1->CFe().GerarXML(true));
  return DAZoSAT1->Resposta().codigoDeRetorno() == 9000;
}

bool TSatDAZo::TrocarCodigoAtivacao(TSatTipoCodigo Tipo, const std::string& CodigoAtual,
                                    const std::string& NovoCodigo) {
  TBusyCursor cursor;
  if (CodigoAtual.empty()) throw ESat("Informe o código de ativação atual.");
  if (NovoCodigo.empty()) throw ESat("Informe o código de ativação novo.");
  DAZoSAT1->TrocarCodigoDeAtivacao(CodigoAtual, static_cast<int>(Tipo), NovoCodigo);
  return DAZoSAT1->Resposta().codigoDeRetorno() == 18000;
}

// Clearing the flag makes the next Iniciar initialize the component again.
bool TSatDAZo::Parar() {
  TBusyCursor cursor;
  DAZoSAT1->DesInicializar();
  bIntegradorAtivo = false;
  return !DAZoSAT1->Inicializado();
}

TResposta TSatDAZo::GetResposta() {
  const TDAZoSATResposta& c = DAZoSAT1->Resposta();
  TResposta r;
  r.NumeroSessao = c.numeroSessao();
  r.CodigoDeRetorno = c.codigoDeRetorno();
  r.CodigoDeErro = c.codigoDeErro();
  r.CodigoSEFAZ = c.codigoSEFAZ();
  r.MensagemSEFAZ = c.mensagemSEFAZ();
  r.RetornoStr = c.RetornoStr();
  r.RetornoLst = c.RetornoLst();
  r.MensagemRetorno = c.codigoDeRetorno() <= 0 ? std::string(kSemResposta) : c.mensagemRetorno();
  // Applied after the copy so that it wins: the session query in Cancelar may have left another
  // code in Resposta(), and the caller must see the cancellation as unanswered.
  if (!fFalhaCancelamento.empty()) {
    r.CodigoDeRetorno = 0;
    r.MensagemRetorno = fFalhaCancelamento;
  }
  r.ChaveCFe = DAZoSAT1->CFe().infCFe.ID;
  return r;
}

// Everything is checked before the device is called. The two numbers are joined with the issuer's
// first.
void TSatDAZo::AssociarAssinatura(const std::string& CNPJEmitente, const std::string& CNPJSoftwareHouse,
                                  const std::string& Assinatura) {
  TBusyCursor cursor;
  ValidarCNPJSat(CNPJEmitente, "CNPJ do emitente inválido.");
  ValidarCNPJSat(CNPJSoftwareHouse, "CNPJ da Software House inválido.");
  if (Assinatura.empty()) throw ESat("Assinatura inválida.");
  DAZoSAT1->AssociarAssinatura(CNPJEmitente + CNPJSoftwareHouse, Assinatura);
}

void TSatDAZo::Ativar(const std::string& CNPJEmitente, int UFEmitente) {
  TBusyCursor cursor;
  ValidarCNPJSat(CNPJEmitente, "CNPJ do emitente inválido.");
  ValidarUF(UFEmitente);
  DAZoSAT1->AtivarSAT(1, CNPJEmitente, UFEmitente);
}

void TSatDAZo::BloquearSat() {
  TBusyCursor cursor;
  DAZoSAT1->BloquearSAT();
}

void TSatDAZo::DesbloquearSat() {
  TBusyCursor cursor;
  DAZoSAT1->DesbloquearSAT();
}

void TSatDAZo::ComunicarSertificado(const std::string& NomeArquivo) {
  TBusyCursor cursor;
  ExigirNomeArquivo(NomeArquivo, true);
  DAZoSAT1->ComunicarCertificadoICPBRASIL(LerArquivo(NomeArquivo));
}

void TSatDAZo::ExtrairLogs(const std::string& NomeArquivo) {
  TBusyCursor cursor;
  ExigirNomeArquivo(NomeArquivo, false);
  DAZoSAT1->ExtrairLogs(NomeArquivo);
}

void TSatDAZo::GerarXMLInterfaceRede(const std::string& NomeArquivo) {
  TBusyCursor cursor;
  ExigirNomeArquivo(NomeArquivo, false);
  GravarArquivo(NomeArquivo, DAZoSAT1->Rede().GetXMLString());
}

// A bad name is refused before the component's network settings are replaced; the command runs
// only after the file has been loaded.
void TSatDAZo::LerXMLInterfaceRede(const std::string& NomeArquivo) {
  TBusyCursor cursor;
  ExigirNomeArquivo(NomeArquivo, true);
  DAZoSAT1->Rede().SetXMLString(LerArquivo(NomeArquivo));
  DAZoSAT1->ConfigurarInterfaceDeRede("");
}

// With no extract printer linked, the settings are accepted but not kept.
void TSatDAZo::SetConfigImpressao(const TConfigImpressao* c) {
  if (!c) throw ESat("Informe as configorações de impressão.");
  if (TDAZoSATExtratoClass* e = DAZoSAT1->Extrato()) {
    e->ImprimeQRCode = c->ImprimeQRCode;
    e->ImprimeEmUmaLinha = c->ImprimeEmUmaLinha;
  }
}

void TSatDAZo::SetConfigRede(const TConfigRede* c) {
  if (!c) throw ESat("Informe as configorações de rede.");
  CopiarRedeParaComponente(*c);
}

void TSatDAZo::SetConfigSat(const TConfigSat* c) {
  if (!c) throw ESat("Informe as configorações do SAT.");
  CopiarConfigParaComponente(*c);
  AplicarConfigServico(*c);
}

}  // namespace sat
