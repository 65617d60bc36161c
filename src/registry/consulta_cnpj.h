#pragma once
// TConsultaCNPJ: a company's registry data by its CNPJ. It asks the public JSON service first; when that gives
// no data (an answer outside 2xx, or no JSON) the operator types a captcha of the federal registry page in the
// dialog the caller installs; then the municipality's code comes from `cidades`. GetDados never raises: every
// failure comes back in the result.
#include <functional>
#include <string>

#include "entities/dados_cnpj.h"
#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/net/connectivity.h"
#include "registry/consulta_web_config.h"

using TResultadoConsultaCnpj = TReturnCustomStatus<TDadosCnpj, TStatusConsulta>;

// The captcha dialog: true with the data filled when the operator got them, false when he gave up.
using TDialogoCaptchaCnpj =
    std::function<bool(const TConsultaWebConfig& config, const std::string& cnpj, TDadosCnpj& dados)>;

// The answer of a JSON query that timed out, as the forms compare it.
inline constexpr const char* kTempoLimiteConsultaCnpj =
    "REST request failed: Error receiving data: (12002) O tempo limite da operação foi atingido";

class TConsultaCNPJ {
 public:
  // The connection of the city-code query; the settings are read from it at each GetDados.
  explicit TConsultaCNPJ(db::TConnection& conexao);

  // Stored without blanks, ".", "/" and "-".
  void SetCNPJ(const std::string& value);
  const std::string& CNPJ() const { return fCNPJ; }

  void GetDados(TResultadoConsultaCnpj& resultado);

  // The captcha dialog; without one the fallback reports "Consulta cancelada".
  TDialogoCaptchaCnpj DialogoCaptcha;
  // The network probe; the system's when none is set.
  const net::IConnectivity* Conectividade = nullptr;
  // Milliseconds the JSON query waits without an answer.
  int TimeOut = 30000;

  // The steps of GetDados, each on its own.
  void ConsultarServico(const TConsultaWebConfig& config, TResultadoConsultaCnpj& resultado);
  void ConsultarPagina(const TConsultaWebConfig& config, TResultadoConsultaCnpj& resultado);
  TReturnString CodigoCidade(const std::string& uf, const std::string& municipio);

 private:
  db::TConnection& fConexao;
  std::string fCNPJ;
};
