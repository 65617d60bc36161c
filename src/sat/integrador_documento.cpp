/*
 * Builds the command document piece by piece in a generator that the writer classes share by
 * reference, and reads the integrator's verdict out of an answer. GerarMetodo opens the nested
 * groups, the parameter and constructor writers add their content, and FinalizarMetodo closes the
 * groups from the inside out, so the calls must come in that order on one generator.
 */
#include "sat/integrador_documento.h"

void TIntegradorResposta::Clear() {
  Identificador = 0;
  Codigo.clear();
  Valor.clear();
}

// Nothing is cleared first: a text without an Integrador group leaves the earlier verdict in
// place, so a reused object needs Clear before this call.
void TIntegradorResposta::LerResposta(const std::string& Resposta) {
  TLeitor leitor;
  leitor.Arquivo = Resposta;
  if (leitor.rExtrai(1, "Integrador").empty()) return;
  if (!leitor.rExtrai(2, "Identificador").empty()) Identificador = leitor.rCampo(tcInt, "valor").AsInteger();
  if (!leitor.rExtrai(2, "IntegradorResposta").empty()) {
    Codigo = leitor.rCampo(tcStr, "Codigo").AsString();
    Valor = leitor.rCampo(tcStr, "Valor").AsString();
  }
}

void TMetodo::GerarMetodo(int Valor, const std::string& Componente, const std::string& Metodo) {
  FGerador.wGrupo("Integrador");
  FGerador.wGrupo("Identificador");
  FGerador.wCampo(tcStr, "", "Valor", 1, 99, 1, std::to_string(Valor));
  FGerador.wGrupo("/Identificador");
  FGerador.wGrupo("Componente Nome=\"" + Componente + "\"");
  FGerador.wGrupo("Metodo Nome=\"" + Metodo + "\"");
  if (AdicionarParametros) FGerador.wGrupo("Parametros");
}

void TMetodo::FinalizarMetodo() {
  // AdicionarParametros must still have the value GerarMetodo saw; changing it between the two
  // calls leaves Parametros without its other half.
  if (AdicionarParametros) FGerador.wGrupo("/Parametros");
  FGerador.wGrupo("/Metodo");
  FGerador.wGrupo("/Componente");
  FGerador.wGrupo("/Integrador");
}

void TParametro::GerarParametro(const std::string& Nome, const Variant& Valor, TfscTipoCampo Tipo,
                                bool ParseTextoXML) {
  FGerador.wGrupo("Parametro");
  FGerador.wCampo(tcStr, "", "Nome", 1, 99, 1, Nome);
  FGerador.wCampo(Tipo, "", "Valor", 1, 99, 1, Valor, "", ParseTextoXML);
  FGerador.wGrupo("/Parametro");
}

void TConstrutor::GerarConstructor(const std::string& Nome, const std::string& Valor) {
  FGerador.wGrupo("Construtor");
  FGerador.wGrupo("Parametros");
  TParametro(FGerador).GerarParametro(Nome, Valor, tcStr);
  FGerador.wGrupo("/Parametros");
  FGerador.wGrupo("/Construtor");
}
