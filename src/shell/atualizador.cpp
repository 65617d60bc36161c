#include "shell/atualizador.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "base/archive_routines.h"
#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/scrambler.h"
#include "base/text_routines.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sigpipe_guard.h"
#include "platform/rtl/text.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::function<std::unique_ptr<IJanelaAguarde>()> gFabricaAguarde;

const char* const kSemVerificacao = "Não foi possível verificar se o sistema tem atualizações disponíveis.";
const char* const kSemAtualizacao = "Esta versão do sistema não possui atualizações disponíveis.";
const char* const kCorrompido = "O arquivo de atualização está corrompido.";
const char* const kSemEndereco = "Nenhum endereço de atualização está configurado.";

// The key characters are drawn from positions the update service accepts.
constexpr int kPrimeiraChave = 16;
constexpr int kUltimaChave = 57;

// Both key numbers make the one key of the scrambler.
int32_t ChaveCombinada(int primeira, int segunda) { return primeira * 97 + segunda; }

const std::string& Alfabeto() { return AlfabetoDeCodificacao(kAlfabetoGeral); }

bool EnderecoSeguro(const std::string& url) { return url.rfind("https://", 0) == 0; }

std::vector<unsigned char> LerBytes(const std::string& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

void SetFabricaJanelaAguarde(std::function<std::unique_ptr<IJanelaAguarde>()> fabrica) {
  gFabricaAguarde = std::move(fabrica);
}

bool TemFabricaJanelaAguarde() { return static_cast<bool>(gFabricaAguarde); }

TAtualizador::TAtualizador() { Http.connectTimeoutMs = 30000; }

TAtualizador::~TAtualizador() {
  if (!fPastaPacote.empty()) {
    std::error_code ec;
    fs::remove_all(fPastaPacote, ec);
  }
}

std::string TAtualizador::TextoPedido() {
  return SomenteNumeros(DadosEmpresa.CNPJ) + "!" + GetCOD(ApplicationFile()) + "!" + GetFileVersion(ApplicationFile());
}

std::string TAtualizador::MontarLinha(const std::string& textoPlano, int chave1, int chave2) {
  const std::string& a = Alfabeto();
  return std::string(1, a.at(static_cast<size_t>(chave1))) + a.at(static_cast<size_t>(chave2)) +
         Codificar(textoPlano, ChaveCombinada(chave2, chave1), kAlfabetoGeral);
}

std::optional<std::string> TAtualizador::DecodificarLinha(const std::string& linha) {
  if (linha.size() < 2) return std::nullopt;
  const std::string& a = Alfabeto();
  size_t primeira = a.find(linha[0]), segunda = a.find(linha[1]);
  if (primeira == std::string::npos || segunda == std::string::npos) return std::nullopt;
  try {
    return Decodificar(linha.substr(2), ChaveCombinada(static_cast<int>(segunda), static_cast<int>(primeira)),
                       kAlfabetoGeral);
  } catch (const Exception&) {
    return std::nullopt;
  }
}

bool TAtualizador::LerResposta(const std::string& linha, std::string& md5, std::string& endereco) {
  std::optional<std::string> texto = DecodificarLinha(linha);
  if (!texto || texto->size() < 32) return false;
  md5 = texto->substr(0, 32);
  endereco = Trim(texto->substr(32));
  return true;
}

std::string TAtualizador::PastaCodificada(const std::string& pasta) {
  std::string r;
  for (char c : pasta) r += c == ' ' ? '|' : c == ':' ? '^' : c == '/' ? '~' : c;
  return r;
}

std::string TAtualizador::Postar(const std::string& url, const std::string& campo, const std::string& valor) {
  if (!EnderecoSeguro(url)) throw Exception("O endereço de atualização deve usar https: " + url);
  net::THttpClient http;
  http.Settings() = Http;
  for (int tentativa = 0; tentativa < 3; ++tentativa) {
    net::THttpResponse r = http.PostForm(
        url,
        {"Accept: text/html, */*",
         "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:25.0) Gecko/20100101 Firefox/25.0"},
        {{campo, valor}});
    if (r.Completed() && r.status >= 200 && r.status < 300 && !Trim(r.body).empty()) return Trim(r.body);
  }
  return "";
}

void TAtualizador::Execute(TTipoAtualizador Tipo, TRetornoAtualizacao& Retorno) {
  Retorno.Situacao = saSemAtualizacao;
  Retorno.Mensagem.clear();
  TConfigIni& config = TConfigIni::GetInstance();
  if (Tipo == Automatica && static_cast<int>(config.UltChecAtualizacao()) == static_cast<int>(Date())) return;
  if (Conectividade && !Conectividade->Connected()) return;
  try {
    if (!Conector) throw EParamError("Informe um conector");
    std::mt19937 gerador(std::random_device{}());
    std::uniform_int_distribution<int> chave(kPrimeiraChave, kUltimaChave);
    int k1 = chave(gerador), k2 = chave(gerador);
    std::string linha = CodificarURL(MontarLinha(TextoPedido(), k1, k2));
    std::string endereco = Trim(GetConfig("InfoGeral", "url", std::string(), *Conector).AsString());
    // Without an address there is nothing to ask: the daily check keeps quiet, the menu says why.
    if (endereco.empty()) {
      if (Tipo == Manual) {
        Retorno.Mensagem = kSemEndereco;
        Mensagem(Retorno.Mensagem, "Atualização", 64);
      }
      return;
    }
    if (!EnderecoSeguro(endereco)) {
      Retorno.Mensagem = std::string(kSemVerificacao) + "\rO endereço de atualização deve usar https: " + endereco;
      Mensagem(Retorno.Mensagem, "Atualização", 64);
      return;
    }

    std::string servico = Postar(endereco, "serv", "atualizar");
    if (servico.find(".com") == std::string::npos || !EnderecoSeguro(servico)) {
      Retorno.Mensagem = kSemVerificacao;
      Mensagem(Retorno.Mensagem, "Atualização", MB_ICONINFORMATION);
      return;
    }
    std::string resposta = Postar(servico, "line", linha);
    if (resposta.empty()) {
      Retorno.Mensagem = kSemAtualizacao;
      Mensagem(Retorno.Mensagem, "Atualização", MB_ICONINFORMATION);
      config.SetUltChecAtualizacao(Date());
      return;
    }
    std::string pacote;
    if (!LerResposta(resposta, fMD5, pacote) || !EnderecoSeguro(pacote)) {
      Retorno.Mensagem = kSemVerificacao;
      Mensagem(Retorno.Mensagem, "Atualização", MB_ICONINFORMATION);
      return;
    }
    {
      std::unique_ptr<IJanelaAguarde> aguarde = CriarAguarde();
      Baixar(pacote, aguarde ? aguarde->Barra() : nullptr);
    }
    if (!VerificarMD5() || !VerificarAssinatura(pacote)) {
      Retorno.Situacao = saAtualizacaoPendente;
      Retorno.Mensagem = kCorrompido;
      Mensagem(Retorno.Mensagem, "Atualização", MB_ICONINFORMATION);
      return;
    }
    DescompactarPacote();

    int32_t versaoBanco = GetConfig("MYSQL", "VERSAO_BD", 0, *Conector).AsInteger();
    std::string cod = GetCOD(ApplicationFile());
    std::string versaoGravada = GetConfig(cod, "VersaoAtual", std::string("0.0.0.0"), *Conector).AsString();
    bool secundario = ServidorSecundario(*Conector);
    int comparacao = CompararVersao(versaoGravada, GetFileVersion(ApplicationFile()));
    if (!secundario && VersaoBD >= versaoBanco && (comparacao == 0 || comparacao == 2)) BloquearBanco();

    Retorno.Situacao = saAtualizando;
    Retorno.Mensagem = "Fazendo download.";
    ExecutarAtualizador();
    config.SetUltChecAtualizacao(Date());
  } catch (const std::exception& e) {
    // Before the hand-off only the lock this check took is given back; the shared connection, and the
    // work other windows have not committed on it, stay as they were.
    try {
      LiberarTrava();
    } catch (...) {
    }
    throw Exception(std::string("TAtualizador.Execute: \r") + e.what());
  }
}

bool TAtualizador::ChecaPermissaoConexao() {
  try {
    db::TQuery q(*Conector, "SELECT serial FROM block");
    q.Open();
    return q.Eof() || q.Field(0).AsString() == GetSerialMaquina();
  } catch (const std::exception&) {
    return true;
  }
}

void TAtualizador::LiberaConexoes() {
  if (Conector) LiberaConexoes(*Conector);
}

void TAtualizador::LiberaConexoes(db::TConnection& conector) {
  try {
    conector.Close();
    conector.Open();
    bool deste = false;
    {
      db::TQuery q(conector, "SELECT serial FROM block");
      q.Open();
      deste = !q.Eof() && q.Field(0).AsString() == GetSerialMaquina();
    }
    if (deste) {
      conector.ExecDirect("DELETE FROM block");
      conector.Commit();
    }
  } catch (...) {
    conector.Close();
    throw;
  }
  conector.Close();
}

void TAtualizador::LiberarTrava() {
  if (!fTravou || !Conector) return;
  fTravou = false;
  db::TQuery q(*Conector, "DELETE FROM block WHERE serial = :serial");
  q.ParamByName("serial") = Variant(GetSerialMaquina());
  q.ExecSQL();
  Conector->Commit();
}

void TAtualizador::BloquearBanco() {
  if (!Conector) throw EParamError("Informe um conector");
  // A named server lock makes the check and the insert one step for every station.
  db::TQuery trava(*Conector, "SELECT GET_LOCK('velmora_block', 30)");
  trava.Open();
  bool obtida = !trava.Eof() && !trava.Field(0).IsNull() && trava.Field(0).AsInteger() == 1;
  trava.Close();
  if (!obtida) throw Exception("Não foi possível obter a trava de atualização do banco de dados.");
  try {
    db::TQuery q(*Conector, "INSERT INTO block (serial) SELECT :serial FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM block)");
    q.ParamByName("serial") = Variant(GetSerialMaquina());
    q.ExecSQL();
    fTravou = q.RowsAffected() > 0;
    Conector->Commit();
  } catch (...) {
    Conector->ExecDirect("DO RELEASE_LOCK('velmora_block')");
    throw;
  }
  Conector->ExecDirect("DO RELEASE_LOCK('velmora_block')");
}

std::unique_ptr<IJanelaAguarde> TAtualizador::CriarAguarde() {
  return gFabricaAguarde ? gFabricaAguarde() : nullptr;
}

std::string TAtualizador::Baixar(const std::string& url, IProgressBar* barra) {
  if (!EnderecoSeguro(url)) throw Exception("O endereço do pacote de atualização deve usar https: " + url);
  if (fPastaPacote.empty()) {
    std::string modelo = (fs::temp_directory_path() / "velmora-atualizacao-XXXXXX").string();
    if (!mkdtemp(modelo.data())) throw Exception("Não foi possível criar a pasta da atualização.");
    fPastaPacote = modelo;
  }
  fArquivoDestino = (fs::path(fPastaPacote) / ("Atualizador" + GetCOD(ApplicationFile()) + ".zlib")).string();
  TDownload download;
  download.HttpSettings() = Http;
  download.URLDownload = url;
  download.FileName = fArquivoDestino;
  download.ProgressBar = barra;
  return download.Execute() ? fArquivoDestino : "";
}

bool TAtualizador::VerificarMD5() {
  if (fArquivoDestino.empty() || !fs::exists(fArquivoDestino))
    throw Exception("Não foi possível abrir o arquivo de atualização: " + fArquivoDestino);
  std::string calculado = MD5Arquivo(fArquivoDestino);
  return !fMD5.empty() && SameText(calculado, fMD5);
}

bool TAtualizador::VerificarAssinatura(const std::string& endereco) {
  std::string chave = Trim(TConfigIni::GetInstance().LerValor("InfoGeral", "ChavePublicaAtualizacao", std::string()));
  if (chave.empty()) return true;
  std::string bruta = DecodificarBase64(chave);
  EVP_PKEY* publica = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                   reinterpret_cast<const unsigned char*>(bruta.data()), bruta.size());
  if (!publica) return false;
  TDownload download;
  download.HttpSettings() = Http;
  download.URLDownload = endereco + ".sig";
  download.FileName = fArquivoDestino + ".sig";
  bool ok = false;
  if (download.Execute()) {
    std::vector<unsigned char> assinatura = LerBytes(download.FileName);
    std::vector<unsigned char> dados = LerBytes(fArquivoDestino);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, publica) == 1 &&
         EVP_DigestVerify(ctx, assinatura.data(), assinatura.size(), dados.data(), dados.size()) == 1;
    EVP_MD_CTX_free(ctx);
  }
  EVP_PKEY_free(publica);
  return ok;
}

void TAtualizador::DescompactarPacote() {
  DescompactarAtualizacao(fArquivoDestino, fs::path(fArquivoDestino).parent_path().string());
}

bool TAtualizador::ExecutarAtualizador() {
  if (!Conector) throw EParamError("Informe um conector");
  const db::TConnectionParams& p = Conector->Params();
  std::string banco = p.database.empty() ? Conector->CurrentDatabase() : p.database;
  fs::path pasta = fs::path(fArquivoDestino).parent_path();
  std::string programa = (pasta / "Atualizador").string();
  std::error_code ec;
  // The package format carries no file modes; the folder is this run's own.
  fs::permissions(programa, fs::perms::owner_all, ec);
  std::vector<std::string> args = {programa, p.host, std::to_string(p.port), banco, p.user, banco,
                                   PastaCodificada(ApplicationFolder())};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int canal[2];
  if (pipe2(canal, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, canal[0], STDIN_FILENO);
  posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str());
  pid_t pid;
  int rc = posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  close(canal[0]);
  if (rc != 0) {
    close(canal[1]);
    return false;
  }
  // The secrets reach the updater on its standard input only, never in an argument. An updater that ended
  // before reading them must not take the program down with SIGPIPE.
  std::string segredos = p.password + "\n" + std::to_string(ChaveConfig) + "\n";
  {
    SigpipeGuard semSigpipe;
    for (size_t feito = 0; feito < segredos.size();) {
      ssize_t n = write(canal[1], segredos.data() + feito, segredos.size() - feito);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      feito += static_cast<size_t>(n);
    }
  }
  close(canal[1]);
  if (Terminar) Terminar();
  return true;
}
