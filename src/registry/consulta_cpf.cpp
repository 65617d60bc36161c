/*
 * Turns the answer of the installed dialog into a result: no dialog and a dialog that returns
 * false both end in "Consulta cancelada", with Value left cleared.
 */
#include "registry/consulta_cpf.h"

void TConsultaCPF::SetCPF(const std::string& value) {
  fCPF.clear();
  for (char c : value)
    if (c != ' ' && c != '.' && c != '/' && c != '-') fCPF += c;
}

void TConsultaCPF::GetDados(const TConsultaWebConfig& config, TReturnCustom<TDadosCPF>& resultado) {
  resultado.Clear();
  resultado.Value.Clear();
  TDadosCPF dados;
  if (Dialogo && Dialogo(config, fCPF, dados)) {
    resultado.HasError = false;
    resultado.Value = dados;
    resultado.Mensage.clear();
  } else {
    resultado.Mensage = "Consulta cancelada";
  }
}
