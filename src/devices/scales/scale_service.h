#pragma once
// The program's one scale service: configures the scale from the machine settings, reads on request, keeps
// the last weight and its situation, and keeps a screen's weight and situation controls up to date.
#include <memory>
#include <string>

#include "devices/scales/scale.h"
#include "platform/rtl/currency.h"

enum class TTipoSituacao {
  tsNaoConfigurado, tsOk, tsSemProduto, tsPesoInstavel, tsPesoNegativo, tsSobrePeso, tsSemComunicacao
};

// The weight control of a screen (its Qt form wraps the program's edit control).
class IBalancaEdit {
 public:
  virtual ~IBalancaEdit() = default;
  virtual void MostrarPeso(const std::string& texto) = 0;
};

// The situation label of a screen with its layout item.
class IBalancaLabel {
 public:
  virtual ~IBalancaLabel() = default;
  // Shows or hides the label and its layout item, with the text.
  virtual void MostrarSituacao(bool visivel, const std::string& texto) = 0;
};

class TBalancaDAZo {
 public:
  // Creates the instance (and the scale) on first use; with Limpar applies the settings file's scale section.
  static TBalancaDAZo& GetInstance(bool Limpar);
  static void DeleteInstance();
  // Never returns: the service is reached through GetInstance.
  [[noreturn]] static void Create();
  // The process-wide scale; lives until the process ends. A test may give its own timer before first use.
  static TDAZoBAL& Componente();
  static void DefinirTimerComponente(std::unique_ptr<ITimerBAL> timer);

  void Conectar();
  void Desconectar();
  // One reading within 2000 ms; the weight arrives through AoLerPeso.
  void LerPeso();
  Currency GetPeso() const;
  TTipoSituacao GetSituacao() const;
  std::string GetMensagem() const;
  // Not owned; none forgets the control.
  void SetEdit(IBalancaEdit* Value) { fEdit = Value; }
  void SetLabel(IBalancaLabel* Value) { fLabel = Value; }
  // Every reading, requested or monitored.
  void AoLerPeso(double Peso, const AnsiString& Resposta);

 private:
  TBalancaDAZo() = default;
  IBalancaEdit* fEdit = nullptr;
  IBalancaLabel* fLabel = nullptr;
};
