#pragma once
// IDAZoIntegrador: what the fiscal-document component asks of the fiscal integrator, whose component lives
// above this folder. Web-service calls go through it when one is linked.
#include <string>
#include <vector>

#include "dfe/component.h"

class IDAZoIntegrador {
 public:
  virtual ~IDAZoIntegrador() = default;
  // The integrator's component, for the links' free notification.
  virtual TDAZoComponent& Componente() = 0;
  // Session number 0; method, component name and parameters emptied.
  virtual void Clear() = 0;
  // The component a command addresses ("NFE", "NFCE").
  virtual const std::string& NomeComponente() const = 0;
  virtual void SetNomeComponente(const std::string& value) = 0;
  // The command's parameters as name=value lines.
  virtual std::vector<std::string>& Parametros() = 0;
  // The method name, with "H" in front for homologation.
  virtual void SetNomeMetodo(const std::string& NomeMetodo, bool Homologacao) = 0;
  // Sends the command and returns the answer text, its fields then in Respostas.
  virtual std::string Enviar(bool AdicionarNumeroSessao) = 0;
  virtual const std::vector<std::string>& Respostas() const = 0;
};
