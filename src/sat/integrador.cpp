/*
 * Exchanges commands with the fiscal integrator through two folders, one file per command and one
 * per answer. A request is built as XML, written to the input folder under a name carrying the
 * session number, and the output folder is then scanned until an answer with that number turns up
 * or the time runs out. The calling thread blocks during the wait. The session number must
 * therefore be drawn before the XML is generated, since it ties the two files together. The answer
 * is kept whole, and its useful field is extracted for the caller. Failures are logged and then
 * thrown.
 */
#include "sat/integrador.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>

#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/text.h"
#include "sat/mascara_log.h"

namespace fs = std::filesystem;

namespace {

constexpr int kIntervaloEspera = 100;      // ms between scans
constexpr int kIntervaloReenvio = 5000;    // ms before an untaken command is written again
constexpr int kTimeoutMinimo = 25;         // s
// Counts the retries after a first failed read, so an answer file is tried up to six times.
constexpr int kTentativasLeitura = 5;
constexpr int kIntervaloLeitura = 500;     // ms

// The result ends in a separator because file names are appended to it directly: " C:\Int\Input "
// becomes "C:/Int/Input/".
std::string Pasta(const std::string& valor) {
  std::string pasta = Trim(valor);
  std::replace(pasta.begin(), pasta.end(), '\\', '/');
  return ComBarraFinal(pasta);
}

// Looks at the name itself without following links, so a dangling link still counts as existing. A
// failed query gives false instead of throwing.
bool Existe(const std::string& arquivo) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(arquivo, ec));
}

// Never over an existing file: a command already there belongs to an exchange the integrator may be reading.
bool RenomearSemSobrescrever(const std::string& de, const std::string& para) {
  if (renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only a file system or kernel lacking the flag leads to the fallback. Other errors, an existing
  // target among them, are final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a link fails on an existing name too.
  if (link(de.c_str(), para.c_str()) != 0) return false;
  unlink(de.c_str());
  return true;
}

}  // namespace

// ---- TComandoIntegrador ----

TComandoIntegrador::TComandoIntegrador(TDAZoIntegrador& AOwner)
    : FOwner(AOwner),
      FPastaInput(ApplicationFolder() + "Integrador/Input/"),
      FPastaOutput(ApplicationFolder() + "Integrador/Output/") {}

void TComandoIntegrador::SetPastaInput(const std::string& valor) { FPastaInput = Pasta(valor); }
void TComandoIntegrador::SetPastaOutput(const std::string& valor) { FPastaOutput = Pasta(valor); }

void TComandoIntegrador::Clear() {
  FErro.clear();
  FResposta.clear();
  FIntegradorResposta.Clear();
  FErroTimeout = false;
}

// Does not return, so callers need no exit path after it.
void TComandoIntegrador::GerarErroComando(const std::string& Mensagem) {
  FOwner.DoLog("EComandoIntegradorException: " + Mensagem);
  throw EComandoIntegradorException(Mensagem);
}

// Sends one command and waits for its answer. While the command file still lies in the input
// folder after about 5 s, it is removed and written again under a name with the time added; once
// it is gone, the integrator has it and the loop only waits. Returns the extracted field, or the
// whole answer for code "EE".
std::string TComandoIntegrador::EnviaComando(int numeroSessao, const std::string& Nome, const std::string& Comando,
                                             int TimeOutComando) {
  Clear();
  const std::string base = FPastaInput + LowerCase(Nome) + "-" + std::to_string(numeroSessao);
  std::string arquivo = CriarArquivoComando(base, Comando);

  // A zero or negative argument selects the component's own Timeout, and the result is raised to
  // at least 25 s: an argument of 10 waits 25 s, one of 60 waits 60 s.
  int timeout = TimeOutComando > 0 ? TimeOutComando : Timeout;
  if (timeout <= kTimeoutMinimo) timeout = kTimeoutMinimo;
  int64_t t = TickCount();
  int64_t reenvio = t + kIntervaloReenvio;
  const int64_t limite = t + int64_t{timeout} * 1000;

  std::string resposta = AguardaArqResposta(numeroSessao);
  while (resposta.empty() && limite > t) {
    Sleep(kIntervaloEspera);
    resposta = AguardaArqResposta(numeroSessao);
    t = TickCount();
    if (!resposta.empty() || t <= reenvio) continue;
    // Moved forward before the existence test, so the command file is looked at once per interval
    // and not at each scan.
    reenvio = t + kIntervaloReenvio;
    if (!Existe(arquivo)) continue;
    FOwner.DoLog("Apagando arquivo não processado: " + arquivo);
    // Only a command this process removed is written again: a failed delete means the integrator took it
    // meanwhile, and a second copy would submit it (a sale) twice.
    if (unlink(arquivo.c_str()) != 0) continue;
    arquivo = CriarArquivoComando(base + "-" + FormatarDataHoraBR(Now(), "hhnnss"), Comando);
  }

  // A command still untaken at the end is withdrawn, so that after a timeout reported to the
  // caller it is not picked up later.
  if (Existe(arquivo)) {
    FOwner.DoLog("Apagando arquivo: " + arquivo);
    unlink(arquivo.c_str());
  }
  if (resposta.empty()) {
    // Set before the error is raised, because the next call throws.
    FErroTimeout = true;
    GerarErroComando("Sem Resposta do Integrador");
  }

  GravarBackup(Nome + "-resposta-" + std::to_string(numeroSessao) + ".xml", resposta);
  FOwner.DoLog("RespostaIntegrador: " + resposta);
  FResposta = resposta;
  FIntegradorResposta.LerResposta(resposta);
  if (FIntegradorResposta.Codigo == "EE") return resposta;
  return ExtrairRetorno(resposta);
}

// A file that cannot be read yet, for instance while it is still being written, is retried every
// 500 ms, for about 2.5 s in all. After that the result is empty, which matches no session, and
// the file stays for the next scan.
std::string TComandoIntegrador::LerArquivoResposta(const std::string& Arquivo) {
  for (int tentativa = 0;; ++tentativa) {
    try {
      return TextoDoArquivo(LerArquivoRecebido(Arquivo));
    } catch (const EFileError&) {
      if (tentativa == kTentativasLeitura) return {};
    }
    Sleep(kIntervaloLeitura);
  }
}

std::string TComandoIntegrador::AguardaArqResposta(int numeroSessao) {
  FOwner.DoLog(FormatarDataHoraBR(Now()) + " - AguardaArqResposta, sessao: " + std::to_string(numeroSessao));
  std::vector<std::string> arquivos;
  ListarArquivosMascara(FPastaOutput + "*.xml", arquivos, true, 0);
  Sleep(50);
  for (const std::string& arquivo : arquivos) {
    std::string texto;
    try {
      texto = LerArquivoResposta(arquivo);
    } catch (const EArquivoRecusado& e) {
      // The insertion succeeds only the first time for a path, so repeated scans do not log the
      // same refused file again.
      if (FRecusados.insert(arquivo).second) FOwner.DoLog(e.what());
      continue;
    }
    FLeitor.Arquivo = texto;
    bool nossa = !FLeitor.rExtrai(1, "Identificador").empty() &&
                 FLeitor.rCampo(tcInt, "Valor").AsInteger() == numeroSessao;
    // An answer stating whether NFC-e is enabled is accepted without a matching session number.
    if (!nossa && !FLeitor.rExtrai(1, "IntegradorResposta").empty()) {
      const std::string valor = FLeitor.rCampo(tcStr, "Valor").AsString();
      nossa = valor == "NFCE HABILITADA" || valor == "NFCE DESABILITADA";
    }
    // Answers of other sessions stay in the folder for whoever waits for them; only the accepted
    // one is deleted, so a later scan cannot take it twice.
    if (!nossa) continue;
    unlink(arquivo.c_str());
    return Trim(texto);
  }
  return {};
}

// The content is written under ".tmp" and then renamed, so the ".xml" name appears only with the
// file complete. Returns that final name, which the caller needs to watch or remove the command.
std::string TComandoIntegrador::CriarArquivoComando(const std::string& ArqBase, const std::string& Comando) {
  const std::string temporario = ArqBase + ".tmp";
  FOwner.DoLog("Criando arquivo: " + temporario);
  try {
    GravarArquivo(temporario, Utf8ToWin1252(Comando, TUnmappable::Replace), false);
  } catch (const EFileError&) {
    GerarErroComando("Erro ao criar o arquivo: " + temporario);
  }
  if (!Existe(temporario)) GerarErroComando("Erro ao criar o arquivo: " + temporario);
  GravarBackup(temporario, Comando);

  const std::string final = ArqBase + ".xml";
  FOwner.DoLog("Renomeando arquivo: " + temporario + " para: " + final);
  if (!RenomearSemSobrescrever(temporario, final))
    GerarErroComando("Erro ao renomear o arquivo: " + temporario + " para: " + final);
  return final;
}

// Does nothing without a backup folder. Copies go to one subfolder per day with sensitive data
// masked, and the extension is replaced: "x-123.tmp" is kept as "x-123.xml".
void TComandoIntegrador::GravarBackup(const std::string& Nome, const std::string& Conteudo) {
  if (PastaBackup.empty()) return;
  const std::string pasta = Pasta(PastaBackup) + FormatarDataHoraBR(Now(), "yyyymmdd") + "/";
  const std::string arquivo = pasta + fs::path(Nome).stem().string() + ".xml";
  try {
    GravarArquivo(arquivo, Utf8ToWin1252(MascararDadosSigilosos(Conteudo), TUnmappable::Replace), true);
  } catch (const EFileError& e) {
    // A copy that cannot be written must not lose the answer already taken from the integrator.
    FOwner.DoLog(e.Message());
  }
}

// Takes "retorno", then "Resposta". When both are empty but "Erro" is filled, the result stays
// empty and the error text is left for the caller to report; with none of the three, the whole
// answer is returned.
std::string TComandoIntegrador::ExtrairRetorno(const std::string& Resposta) {
  FLeitor.Arquivo = Resposta;
  FLeitor.Grupo = Resposta;
  std::string resultado = FLeitor.rCampo(tcStr, "retorno").AsString();
  if (resultado.empty()) resultado = FLeitor.rCampo(tcStr, "Resposta").AsString();
  FErro = FLeitor.rExtrai(1, "Erro");
  if (resultado.empty() && FErro.empty()) resultado = Resposta;
  return resultado;
}

// ---- TDAZoIntegrador ----

TDAZoIntegrador::TDAZoIntegrador(TDAZoComponent*)
    : FComandoIntegrador(*this), FParametro(FGerador), FMetodo(FGerador) {
  FGerador.Opcoes.IdentarXML = false;
  Clear();
}

// Resets the request only. The split fields of the last answer survive until the next Enviar.
void TDAZoIntegrador::Clear() {
  FNumeroSessao = 0;
  FNomeMetodo.clear();
  FNomeComponente.clear();
  FParametros.clear();
}

void TDAZoIntegrador::SetNomeMetodo(const std::string& NomeMetodo, bool Homologacao) {
  FNomeMetodo = Homologacao ? "H" + NomeMetodo : NomeMetodo;
}

// The host's event may replace the drawn number; a zero or negative value from it is discarded in
// favour of the draw.
int TDAZoIntegrador::GerarNumeroSessao() {
  thread_local std::mt19937 gerador{std::random_device{}()};
  const int sorteado = std::uniform_int_distribution<int>(0, 999998)(gerador);
  FNumeroSessao = sorteado;
  if (OnGetNumeroSessao) OnGetNumeroSessao(FNumeroSessao);
  if (FNumeroSessao <= 0) FNumeroSessao = sorteado;
  return FNumeroSessao;
}

std::string TDAZoIntegrador::GerarComandoXML() {
  FGerador.ArquivoFormatoXML.clear();
  FGerador.ListaDeAlertas.clear();
  FMetodo.GerarMetodo(FNumeroSessao, FNomeComponente, FNomeMetodo);
  for (const std::string& parametro : FParametros) {
    // Splits at the first "=" only, so "dados=a=b" gives the name "dados" and the value "a=b".
    // Without "=" the value is empty.
    const size_t igual = parametro.find('=');
    const std::string nome = parametro.substr(0, igual);
    const std::string valor = igual == std::string::npos ? std::string() : parametro.substr(igual + 1);
    FParametro.GerarParametro(nome, valor, tcStr, valor.find("<![CDATA[") == std::string::npos);
  }
  FMetodo.FinalizarMetodo();
  return FGerador.ArquivoFormatoXML;
}

// Sends the method and parameters set beforehand. The parameters remain in the list afterwards, so
// a new command starts with Clear.
std::string TDAZoIntegrador::Enviar(bool AdicionarNumeroSessao) {
  FRespostas.clear();
  FComandoIntegrador.Clear();
  GerarNumeroSessao();
  const std::string sessao = std::to_string(FNumeroSessao);
  if (AdicionarNumeroSessao) FParametros.insert(FParametros.begin(), "numeroSessao=" + sessao);
  const std::string comando = GerarComandoXML();
  if (FNomeMetodo.empty()) GerarErro("NomeMetodo não definido");

  const std::string nome = FNomeMetodo + "-" + DataHoraCompacta(Now());
  DoLog("Sessão: " + sessao + ", Dados: " + comando);
  std::string resultado = FComandoIntegrador.EnviaComando(FNumeroSessao, nome, comando, 0);
  DoLog("Sessão: " + sessao + ", Resposta: " + resultado);
  if (resultado.empty())
    GerarErro(FComandoIntegrador.Erro().empty() ? "Sem resposta do Integrador" : FComandoIntegrador.Erro());
  // Drops a leading backslash and quote before splitting, so the first field starts with its own
  // text: "123|06000|OK" gives three fields.
  if (resultado.starts_with("\\\"")) resultado.erase(0, 2);
  DividirTexto(resultado, U'|', FRespostas, U'\0');
  return resultado;
}

std::string TDAZoIntegrador::ConsultarNumeroSessaoIntegrador(int ANumeroSessao) {
  DoLog("ConsultarNumeroSessaoIntegrador( " + std::to_string(ANumeroSessao) + " )");
  Clear();
  FNomeComponente = "ConsultaNumeroSessao";
  FNomeMetodo = "numeroSessao";
  FParametros.push_back("numeroSessao=" + std::to_string(ANumeroSessao));
  // False because the parameter already holds the session being asked about, while Enviar draws a
  // separate number for this exchange.
  return Enviar(false);
}

template <typename TAnswer, typename TRequest>
std::unique_ptr<TAnswer> TDAZoIntegrador::OperacaoValidador(const char* Metodo, TRequest& Requisicao) {
  auto resposta = std::make_unique<TAnswer>();
  Requisicao.Identificador = GerarNumeroSessao();
  // Converted to UTF-8 because the command writer and the log expect it; the writer turns it back
  // into Windows-1252.
  const std::string documento = Win1252ToUtf8(Requisicao.AsXMLString());
  DoLog(std::string(Metodo) + "( " + documento + " )");
  FComandoIntegrador.EnviaComando(FNumeroSessao, Metodo, documento);
  // Parses the stored answer and not the return value of EnviaComando, which may be just one
  // extracted field.
  resposta->SetXML(Utf8ToWin1252(UltimaResposta(), TUnmappable::Replace));
  return resposta;
}

std::unique_ptr<TRespostaPagamento> TDAZoIntegrador::EnviarPagamento(TEnviarPagamento& Pagamento) {
  return OperacaoValidador<TRespostaPagamento>("EnviarPagamento", Pagamento);
}

std::unique_ptr<TRespostaStatusPagamento> TDAZoIntegrador::EnviarStatusPagamento(TStatusPagamento& Status) {
  return OperacaoValidador<TRespostaStatusPagamento>("EnviarStatusPagamento", Status);
}

std::unique_ptr<TRespostaVerificarStatusValidador> TDAZoIntegrador::VerificarStatusValidador(
    TVerificarStatusValidador& Verificar) {
  return OperacaoValidador<TRespostaVerificarStatusValidador>("VerificarStatusValidador", Verificar);
}

std::unique_ptr<TRetornoRespostaFiscal> TDAZoIntegrador::RespostaFiscal(TRespostaFiscal& Resposta) {
  return OperacaoValidador<TRetornoRespostaFiscal>("RespostaFiscal", Resposta);
}

// Masking comes first, so neither the host's event nor the log file receives the raw text. An
// event that sets its flag suppresses the file line.
void TDAZoIntegrador::DoLog(const std::string& AString) {
  const std::string linha = MascararDadosSigilosos(AString);
  bool tratado = false;
  if (OnGravarLog) OnGravarLog(linha, tratado);
  if (!tratado) GravarLinhaLog(linha);
}

void TDAZoIntegrador::GravarLinhaLog(const std::string& AString) {
  if (ArqLOG.empty()) return;
  GravarLog(ArqLOG, Utf8ToWin1252(CarimboLog(Now()) + " - " + AString, TUnmappable::Replace));
}

void TDAZoIntegrador::GerarErro(const std::string& Mensagem) {
  DoLog("EIntegradorException: " + Mensagem);
  throw EIntegradorException(Mensagem);
}
