/*
 * Looks up a company's data by CNPJ in a web service, with a captcha dialog as the second way.
 * SetCNPJ has to come first, because the later steps read the number it stored. GetDados then
 * checks the number, loads the settings and asks the service; the dialog is tried only when the
 * service step leaves Status at ConsultaDazo. Data from either way still needs its city code from
 * the cidades table before the lookup counts as a success.
 */
#include "registry/consulta_cnpj.h"

#include <nlohmann/json.hpp>

#include "dfe/date_encoding.h"
#include "dfe/http_client.h"
#include "dfe/validator.h"
#include "dfe/xml_routines.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"
#include "registry/dazo_consulta_cnpj.h"

namespace {

// libcurl's code of a transfer that ran out of time.
constexpr int kCurlTempoEsgotado = 28;

// A key's text; a missing key or one that is no text raises (json's own message).
std::string Texto(const nlohmann::json& objeto, const char* chave) {
  const nlohmann::json& valor = objeto.at(chave);
  // get<std::string>() raises on a JSON null, so a null field is turned into an empty text first.
  if (valor.is_null()) return "";
  return valor.get<std::string>();
}

std::string Maiusculo(const nlohmann::json& objeto, const char* chave) { return UpperCaseUtf8(Texto(objeto, chave)); }

// The service writes the capital with "." as its decimal separator, whatever the machine's settings.
Currency Capital(const std::string& texto) {
  std::string t = Trim(texto);
  // Keeps the point and at most four decimals, cutting without rounding: in "1234.567891" the
  // point is at 4, so the text is cut to 9 characters, "1234.5678".
  if (const size_t ponto = t.find('.'); ponto != std::string::npos && t.size() > ponto + 5) t.resize(ponto + 5);
  Currency valor;
  // A text that does not parse gives a default Currency instead of failing the whole lookup.
  return Currency::TryParse(t, valor) ? valor : Currency();
}

}  // namespace

TConsultaCNPJ::TConsultaCNPJ(db::TConnection& conexao) : fConexao(conexao) {}

// Drops only blanks and the usual punctuation, so "12.345.678/0001-95" becomes "12345678000195".
// Other characters stay in and are left to ValidaCNPJ in GetDados.
void TConsultaCNPJ::SetCNPJ(const std::string& value) {
  fCNPJ.clear();
  for (char c : value)
    if (c != ' ' && c != '.' && c != '/' && c != '-') fCNPJ += c;
}

void TConsultaCNPJ::GetDados(TResultadoConsultaCnpj& resultado) {
  if (const std::string erro = ValidaCNPJ(fCNPJ); !erro.empty()) {
    resultado.Clear();
    resultado.Mensage = erro;
    return;
  }
  TConsultaWebConfig config;
  try {
    config = LerConsultaWebConfig(fConexao);
  } catch (const std::exception& e) {
    resultado.Clear();
    resultado.Mensage = e.what();
    return;
  }
  ConsultarServico(config, resultado);
  // ConsultaDazo is the service step's request for the second way; its other failures, such as a
  // timeout, keep their message and end at the next line.
  if (resultado.Status == TStatusConsulta::ConsultaDazo) ConsultarPagina(config, resultado);
  if (resultado.HasError) return;
  const TReturnString cidade = CodigoCidade(resultado.Value.Uf, resultado.Value.Municipio);
  // A company whose city cannot be matched is reported as a failed lookup, even though its other
  // data was obtained.
  if (cidade.HasError) {
    resultado.Clear();
    resultado.Mensage = cidade.Mensage;
  }
  resultado.Value.CodCidade = cidade.Value;
}

// Ends in one of three ways: data with Status OK, Status ConsultaDazo to ask for the dialog, or a
// refusal in Mensage. Exceptions derived from std::exception raised inside the try become such a
// refusal.
void TConsultaCNPJ::ConsultarServico(const TConsultaWebConfig& config, TResultadoConsultaCnpj& resultado) {
  resultado.Clear();
  resultado.Value.Clear();
  const net::IConnectivity& rede = Conectividade ? *Conectividade : net::DefaultConnectivity();
  if (!rede.Connected()) {
    resultado.Mensage = "Sem internet";
    return;
  }
  try {
    if (config.UrlCnpj.empty())
      throw Exception("O endereço do serviço de consulta de CNPJ não foi configurado (CONSULTAWEB/URLCNPJ).");
    TDAZoHTTP http;
    http.TimeOut = TimeOut;
    http.IsUTF8 = true;
    http.HTTPSend().Settings().caFile = config.ArquivoCA;
    http.HTTPSend().Headers = {"Accept: application/json, text/plain; q=0.9, text/html;q=0.8,",
                               "Accept-Charset: UTF-8, *;q=0.8", "Content-Type: application/json",
                               "Cache-Control: no-cache", "Pragma: no-cache"};
    // The service gets the Accept-Charset above, not the component's own.
    http.OnAntesAbrirHTTP = [&http](std::string&) {
      std::vector<std::string>& h = http.HTTPSend().Headers;
      // The five headers set above hold positions 0 to 4, so position 5 is the first one added
      // after them. Adding or removing a header in that list means changing this number too.
      if (!h.empty() && h.size() > 5) h.erase(h.begin() + 5);
    };
    try {
      http.HTTPMethod("GET", SemBarraFinal(config.UrlCnpj) + "/v1/cnpj/" + fCNPJ);
    } catch (const EDAZoHTTPError&) {
      const TDAZoHTTPSend& envio = http.HTTPSend();
      // The order sorts the failures: a timeout gets its own text, any other transfer error or a
      // missing response code goes on to the outer catch, and a code outside 200 to 299 asks for
      // the dialog. An error raised despite a 2xx code falls through, and the body is read as
      // usual.
      if (envio.LastError == kCurlTempoEsgotado) throw Exception(kTempoLimiteConsultaCnpj);
      if (envio.LastError != 0 || envio.ResultCode == 0) throw;
      if (envio.ResultCode < 200 || envio.ResultCode > 299) {
        resultado.Status = TStatusConsulta::ConsultaDazo;
        return;
      }
    }
    const std::string corpo = DecodificarTexto(http.HTTPSend().Document, true);
    // The false argument makes parse return a discarded value instead of raising, so an answer
    // that is not JSON leads to the dialog rather than to the outer catch.
    const nlohmann::json json = nlohmann::json::parse(corpo, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
      resultado.Status = TStatusConsulta::ConsultaDazo;
      return;
    }
    // Presence and type are tested first so that the comparison cannot raise. An "ERROR" answer is
    // final: it passes on the service's message and does not ask for the dialog.
    if (json.contains("status") && json["status"].is_string() && json["status"].get<std::string>() == "ERROR") {
      resultado.Mensage = Texto(json, "message");
      return;
    }
    // d refers straight into resultado.Value, and a missing key can raise halfway through. That is
    // why HasError is cleared only after the last field.
    TDadosCnpj& d = resultado.Value;
    d.Status = Maiusculo(json, "status");
    d.Situacao = Maiusculo(json, "situacao");
    d.DataSituacao = DataDdMmAaaa(Texto(json, "data_situacao"));
    d.Tipo = Maiusculo(json, "tipo");
    d.Porte = Maiusculo(json, "porte");
    d.CapitalSocial = Capital(Texto(json, "capital_social"));
    // Taken from the request, not from the answer, so it stays without punctuation.
    d.Cnpj = fCNPJ;
    d.RazaoSocial = Maiusculo(json, "nome");
    d.NomeFantasia = Maiusculo(json, "fantasia");
    d.Uf = Maiusculo(json, "uf");
    d.Municipio = Maiusculo(json, "municipio");
    d.Bairro = Maiusculo(json, "bairro");
    d.Logradouro = Maiusculo(json, "logradouro");
    d.Numero = Texto(json, "numero");
    d.Complemento = Maiusculo(json, "complemento");
    d.Cep = Maiusculo(json, "cep");
    d.Telefone = Maiusculo(json, "telefone");
    d.Email = Maiusculo(json, "email");
    d.Abertura = DataDdMmAaaa(Texto(json, "abertura"));
    d.NaturezaJuridica = Maiusculo(json, "natureza_juridica");
    d.MotivoSituacao = Maiusculo(json, "motivo_situacao");
    d.SituacaoEspecial = Maiusculo(json, "situacao_especial");
    d.DataSituacaoEspecial = DataDdMmAaaa(Texto(json, "data_situacao_especial"));
    resultado.HasError = false;
    resultado.Status = TStatusConsulta::OK;
    // On success Mensage carries the decoded answer of the service, not an error text; callers
    // must go by HasError.
    resultado.Mensage = corpo;
  } catch (const std::exception& e) {
    resultado.Clear();
    resultado.Mensage = e.what();
  }
}

void TConsultaCNPJ::ConsultarPagina(const TConsultaWebConfig& config, TResultadoConsultaCnpj& resultado) {
  resultado.Clear();
  resultado.Value.Clear();
  // The dialog fills a separate record, so what it left there on a cancel never reaches resultado.
  TDadosCnpj dados;
  dados.Clear();
  // A dialog that was not set is handled like one the user cancelled.
  if (DialogoCaptcha && DialogoCaptcha(config, fCNPJ, dados)) {
    resultado.HasError = false;
    resultado.Value = dados;
    resultado.Status = TStatusConsulta::OK;
    resultado.Mensage.clear();
  } else {
    resultado.Mensage = "Consulta cancelada";
  }
}

TReturnString TConsultaCNPJ::CodigoCidade(const std::string& uf, const std::string& municipio) {
  TReturnString r;
  r.Clear();
  try {
    db::TQuery q(fConexao, "SELECT codCidade FROM cidades WHERE uf = :uf AND cidade = :cidade");
    q.ParamByName("uf") = Variant(uf);
    q.ParamByName("cidade") = Variant(municipio);
    q.Open();
    // Exactly one row is required: no match and several matches both end in the message below, so
    // an ambiguous name never picks a code at random.
    if (q.RecordCount() == 1) {
      r.Value = q.FieldByName("codCidade").AsString();
      r.HasError = false;
      return r;
    }
  } catch (const std::exception&) {
    // Reported as the city not found below.
  }
  r.Mensage = "Não foi possivel obter o código da cidade " + municipio + " - " + UpperCaseUtf8(uf);
  return r;
}
