#pragma once
// TConsultaCPF: a natural person's name and birth date from the federal CPF situation page, always through the
// dialog where the operator types the birth date and a captcha (the caller installs it). GetDados never raises.
#include <functional>
#include <string>

#include "persistence/result_records.h"
#include "registry/consulta_web_config.h"

struct TDadosCPF {
  std::string RazaoSocial, Situacao, Emissao, CodControle, DigitoVerif, DataInscricao, DataNasc;
  void Clear() { *this = TDadosCPF{}; }
};

// The dialog: true with the data filled when the operator got them, false when he gave up.
using TDialogoConsultaCPF =
    std::function<bool(const TConsultaWebConfig& config, const std::string& cpf, TDadosCPF& dados)>;

class TConsultaCPF {
 public:
  // Stored without blanks, ".", "/" and "-".
  void SetCPF(const std::string& value);
  const std::string& CPF() const { return fCPF; }

  // Config: where the site is (the caller read it).
  void GetDados(const TConsultaWebConfig& config, TReturnCustom<TDadosCPF>& resultado);

  TDialogoConsultaCPF Dialogo;

 private:
  std::string fCPF;
};
