/*
 * Uploads one archive in two posts over the same HTTP client: the first asks the configured
 * service for an upload address, the second sends the scrambled fields and the file there. Both
 * addresses must pass EnderecoHttps before they are used, and both posts go through Postar, which
 * repeats unanswered tries. The outcome is left in the caller's result, which counts as a success
 * only when the last check has passed.
 */
#include "sped/envio_sped.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/scrambler.h"
#include "base/text_routines.h"
#include "database/sql_helpers.h"
#include "platform/net/http_client.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace {

const std::vector<std::string> kCabecalhos = {
    "Accept: text/html, */*",
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:25.0) Gecko/20100101 Firefox/25.0"};

// One absolute https address and nothing else.
bool EnderecoHttps(const std::string& endereco) {
  const std::string prefixo = "https://";
  if (endereco.rfind(prefixo, 0) != 0 || endereco.size() == prefixo.size()) return false;
  // Blanks and control characters are refused, so a page or a text of several lines is not taken
  // for an address. As unsigned char, bytes above 0x7F do not compare as negative and pass.
  for (unsigned char c : endereco)
    if (c <= ' ' || c == 0x7F) return false;
  const char inicioHost = endereco[prefixo.size()];
  return inicioHost != '/' && inicioHost != ':' && inicioHost != '@';
}

std::string LerArquivo(const std::string& arquivo) {
  // Binary mode keeps the archive's bytes unchanged; the whole file is held in memory.
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) throw Exception("Não foi possível ler o arquivo " + arquivo + ".");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Up to three tries; a try fails when the exchange breaks (its text shown) or the answer is empty. The answer
// of the try that got one, status included; an empty body after the third.
net::THttpResponse Postar(net::THttpClient& http, const std::string& endereco,
                          const std::vector<std::pair<std::string, std::string>>& campos,
                          const std::vector<net::THttpFormFile>& arquivos) {
  net::THttpResponse resposta;
  for (int tentativa = 0; tentativa < 3; ++tentativa) {
    resposta = http.PostForm(endereco, kCabecalhos, campos, arquivos);
    if (!resposta.Completed()) {
      Mensagem(resposta.errorText.empty() ? "Falha na comunicação com " + endereco : resposta.errorText, "", 64);
      // Callers take an empty body to mean no answer, so what a broken exchange left behind must
      // not remain after the last try.
      resposta.body.clear();
      continue;
    }
    if (!resposta.body.empty()) return resposta;
  }
  return resposta;
}

bool StatusOk(const net::THttpResponse& r) { return r.status >= 200 && r.status < 300; }

}  // namespace

void SendSpedFile(const std::string& arquivo, const std::string& competencia, db::TConnection& conexao,
                  TReturnBoolean& result, const std::string& arquivoCA) {
  // The early returns below set only the text, so they rely on this reset for the failed state.
  result.Clear();
  try {
    const std::string servico = Trim(GetConfig("InfoGeral", "url", std::string(), conexao).AsString());
    if (servico.empty()) {
      result.Mensage = "O endereço do serviço de envio não foi configurado (InfoGeral/url).";
      return;
    }
    if (!EnderecoHttps(servico)) {
      result.Mensage = "O endereço do serviço de envio deve usar https: " + servico;
      return;
    }
    const int alfabeto = static_cast<int>(
        GetConfig("InfoGeral", "sped_alfabeto", static_cast<int64_t>(kAlfabetoEnvioSped), conexao).AsInt64());
    const int32_t chave = static_cast<int32_t>(
        GetConfig("InfoGeral", "sped_chave", static_cast<int64_t>(kChaveEnvioSped), conexao).AsInt64());

    net::THttpClient http;
    http.Settings().caFile = arquivoCA;
    http.Settings().connectTimeoutMs = 30000;

    const net::THttpResponse primeira = Postar(http, servico, {{"serv", "enviosped"}}, {});
    // An empty body is tested before the status because Postar returns any answer that has a body,
    // whatever its status.
    if (primeira.body.empty()) {
      result.Mensage = "Não foi possível obter a URL para envio do arquivo.";
      return;
    }
    if (!StatusOk(primeira)) {
      result.Mensage = "HTTP " + std::to_string(primeira.status);
      return;
    }
    // A line break at the end of the answer would fail the address check, so it is trimmed first.
    const std::string destino = Trim(primeira.body);
    if (!EnderecoHttps(destino)) {
      result.Mensage = "O serviço de envio não informou um endereço https válido: " + primeira.body;
      return;
    }

    const std::vector<std::pair<std::string, std::string>> campos = {
        {"p1", Codificar(SomenteNumeros(DadosEmpresa.CNPJ), chave, alfabeto)},
        {"p2", Codificar(competencia, chave, alfabeto)}};
    // Only the file name is sent, not its local folder. An unreadable file raises here, before the
    // second post, and ends in the catch below.
    const std::vector<net::THttpFormFile> arquivos = {
        {"p3", std::filesystem::path(arquivo).filename().string(), "text/plain", LerArquivo(arquivo)}};
    const net::THttpResponse envio = Postar(http, destino, campos, arquivos);
    if (envio.body.empty()) {
      result.Mensage = "Não foi possível enviar o arquivo, servidor não responde.";
      return;
    }
    // Tested before the status, so the service's own error text reaches the operator even when it
    // comes with an error status. The match is case-sensitive and may be anywhere in the body.
    if (envio.body.find("ERRO") != std::string::npos) {
      result.Mensage = envio.body;
      return;
    }
    // An error page is no upload.
    if (!StatusOk(envio)) {
      result.Mensage = "HTTP " + std::to_string(envio.status);
      return;
    }
    result.HasError = false;
    result.Value = true;
  } catch (const std::exception& e) {
    result.Mensage = "Error SendSpedFile: " + std::string(e.what());
  }
}
