#pragma once
// The fiscal integrator's command document (Integrador / Identificador / Componente / Metodo / Construtor /
// Parametros) as the writers build it into a shared generator, and the verdict every answer carries.
#include <string>

#include "dfe/xml_reader.h"
#include "dfe/xml_writer.h"
#include "platform/rtl/variant.h"

// The integrator's own verdict in an answer.
class TIntegradorResposta {
 public:
  TIntegradorResposta() { Clear(); }
  // The session number the integrator echoes.
  int Identificador = 0;
  // "EE": the integrator itself reports an error.
  std::string Codigo;
  std::string Valor;

  // Texts empty, Identificador 0.
  void Clear();
  // From Integrador/Identificador/valor and Integrador/IntegradorResposta/Codigo and Valor; absent fields keep
  // their values.
  void LerResposta(const std::string& Resposta);
};

// The frame of the document: opens Integrador with its session, Componente and Metodo (and Parametros).
class TMetodo {
 public:
  explicit TMetodo(TGerador& Gerador) : FGerador(Gerador) {}
  // Off for messages with a Construtor, which open Parametros themselves after it.
  bool AdicionarParametros = true;

  void GerarMetodo(int Valor, const std::string& Componente, const std::string& Metodo);
  void FinalizarMetodo();

 private:
  TGerador& FGerador;
};

// One Parametro element: Nome, then Valor in the form of its kind (text prepared unless ParseTextoXML is off).
class TParametro {
 public:
  explicit TParametro(TGerador& Gerador) : FGerador(Gerador) {}
  void GerarParametro(const std::string& Nome, const Variant& Valor, TfscTipoCampo Tipo, bool ParseTextoXML = true);

 private:
  TGerador& FGerador;
};

// The whole Construtor group with its one argument.
class TConstrutor {
 public:
  explicit TConstrutor(TGerador& Gerador) : FGerador(Gerador) {}
  void GerarConstructor(const std::string& Nome, const std::string& Valor);

 private:
  TGerador& FGerador;
};
