/*
 * Fetches a note in two HTTP steps and decides whether the text may be used. EnviarRequisicao asks
 * the configured endpoint for an address and then posts the caller's fields there, both through
 * Tentar, which retries and shows failures. The answer comes back as plain text that is not yet
 * checked: the caller has to pass it to MotivoRecusaBaixada with the key before GravarXMLBaixado
 * writes it. The service object holds only the connection, so changed settings apply from the next
 * request.
 */
#include "inbound/download_xml.h"

#include <functional>
#include <sstream>

#include "base/dialogs.h"
#include "base/text_routines.h"
#include "database/sql_helpers.h"
#include "dfe/xml_routines.h"
#include "inbound/verificacao_nfe_recebida.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/crypto/certificate_chain.h"
#include "platform/net/http_client.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

namespace inbound {

namespace {

const std::vector<std::string> kCabecalhos = {
    "Accept: text/html, */*",
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:25.0) Gecko/20100101 Firefox/25.0"};

// True for an empty text, so callers test the length as well.
bool SoDigitos(const std::string& texto) {
  for (char c : texto)
    if (c < '0' || c > '9') return false;
  return true;
}

bool EnderecoSeguro(const std::string& url) { return url.rfind("https://", 0) == 0; }

// The failure of one attempt as the operator reads it; "" when the exchange completed.
std::string FalhaDe(const net::THttpResponse& r) {
  if (!r.Completed()) return r.errorText;
  // A redirect status that is still the final answer, such as 302, counts as a failure as well.
  if (r.status < 200 || r.status >= 300) return "HTTP " + std::to_string(r.status) + " " + r.reason;
  return "";
}

// Up to three attempts while the answer is empty, each failure shown; the answer as it came.
std::string Tentar(const std::function<net::THttpResponse()>& enviar) {
  // A blank answer with a good status is retried without a message, and the body of a failed
  // status is dropped. After the third attempt the caller gets "" and cannot tell the two cases
  // apart.
  for (int tentativa = 0; tentativa < 3; ++tentativa) {
    const net::THttpResponse r = enviar();
    const std::string falha = FalhaDe(r);
    if (!falha.empty()) {
      Mensagem(falha, kTituloDownload, MB_ICONINFORMATION);
      continue;
    }
    if (!Trim(r.body).empty()) return r.body;
  }
  return "";
}

}  // namespace

bool ChaveDownloadValida(const std::string& chave) {
  // The length test comes first: it rules out the empty text that SoDigitos accepts and makes
  // position 43, the check digit, valid below.
  if (chave.size() != 44 || !SoDigitos(chave)) return false;
  return Modulo11(std::string_view(chave).substr(0, 43), 9, "0") == chave.substr(43);
}

std::string GravarXMLBaixado(const std::string& chave, const std::string& texto) {
  // The key becomes a file name: nothing but its 44 digits.
  if (chave.size() != 44 || !SoDigitos(chave)) throw Exception("A chave de acesso deve conter 44 caracteres.");
  // The name depends on the key alone, so two downloads of one note lead to the same path.
  std::string destino = PrivateTempFolder();
  if (destino.empty() || destino.back() != '/') destino += '/';
  destino += chave + ".xml";
  try {
    GravarArquivo(destino, texto, false);  // a supplier's note with the company's data: the owner's alone
  } catch (const std::exception&) {
    throw Exception("Não foi possível gravar o arquivo " + destino);
  }
  return destino;
}

std::string MotivoRecusaBaixada(db::TConnection& conector, const std::string& xml, const std::string& chave) {
  nfe::TDAZoNFe componente;
  PrepararVerificacao(componente, conector);
  const std::string motivo = CarregarNotaRecebida(componente.NotasFiscais(), xml);
  // Items(0) is read only after loading gave no reason to refuse.
  if (!motivo.empty()) return motivo;
  // Compared before the trusted certificates are loaded, so a note with another key is refused
  // without that work.
  if (componente.NotasFiscais().Items(0).NumID() != chave) return kRecusaOutraChave;
  // The chain too, before the file is saved: nothing unchecked reaches the folder.
  const crypto::TTrustedCertificates confiaveis(PastaConfiaveis(conector));
  return MotivoRecusa(componente.NotasFiscais().Items(0), &confiaveis);
}

TServicoDownloadXML::TServicoDownloadXML(db::TConnection& conector) : fConector(conector) {}

TRespostaDownload TServicoDownloadXML::EnviarRequisicao(const std::vector<std::string>& campos) {
  // The values are read by position below: v[0] is the endpoint and v[1] the certificate file, in
  // the order asked for here.
  const std::vector<Variant> v =
      GetConfigs("InfoGeral", {{kChaveUrlDownload, Variant("")}, {kChaveCaDownload, Variant("")}}, fConector);
  const std::string endpoint = Trim(v[0].AsString());
  if (endpoint.empty()) throw Exception("O serviço de download de XML não está configurado.");
  if (!EnderecoSeguro(endpoint)) throw Exception("O serviço de download de XML deve usar https: " + endpoint);
  net::THttpSettings ajustes;
  ajustes.caFile = Trim(v[1].AsString());
  ajustes.connectTimeoutMs = 30000;
  // The service may move its pages: a few redirects are followed, to https addresses only.
  ajustes.maxRedirects = kMaximoRedirecionamentos;

  net::THttpClient servicos;
  servicos.Settings() = ajustes;
  // The whole body is the address, so blanks or line breaks around it have to go before the prefix
  // test and the request.
  const std::string endereco = Trim(Tentar([&] {
    return servicos.PostForm(endpoint, kCabecalhos, {{"serv", "nfe"}});
  }));
  TRespostaDownload resposta;
  // No address came: Texto is empty and Recusada stays false, which sets this apart from a
  // refusal.
  if (endereco.empty()) return resposta;
  // The address the endpoint names is followed only over a verified channel.
  if (!EnderecoSeguro(endereco)) throw Exception("O serviço de download indicou um endereço sem https: " + endereco);

  std::string corpo;
  for (const std::string& campo : campos) {
    // Split at the first "=" only, so "a=b=c" is the name "a" with the value "b=c", and an "="
    // inside the value is encoded rather than taken as a separator.
    const size_t igual = campo.find('=');
    if (!corpo.empty()) corpo += '&';
    corpo += igual == std::string::npos
                 ? CodificarURL(campo)
                 : CodificarURL(campo.substr(0, igual)) + "=" + CodificarURL(campo.substr(igual + 1));
  }
  std::vector<std::string> cabecalhos = kCabecalhos;
  // Perform receives a ready-made body, so the form type is stated here.
  cabecalhos.push_back("Content-Type: application/x-www-form-urlencoded");
  net::THttpClient download;
  download.Settings() = ajustes;
  resposta.Texto = Tentar([&] { return download.Perform("POST", endereco, cabecalhos, corpo); });
  if (resposta.Texto.find("[ERRO_") != std::string::npos) {
    Mensagem(resposta.Texto, kTituloDownload, MB_ICONERROR);
    // Cleared so that the error text cannot be taken for a note; Recusada tells the caller that
    // the message was already shown.
    resposta.Texto.clear();
    resposta.Recusada = true;
  }
  return resposta;
}

}  // namespace inbound
