#pragma once
// The transport through routines the device's owner supplies (vendor-library printers): each routine may be
// unassigned, and then its operation does nothing.
#include <functional>
#include <string>

#include "devices/transports/device_class.h"

using TDAZoDeviceHookAtivar = std::function<void(const std::string& APort, const std::string& Params)>;
using TDAZoDeviceHookDesativar = std::function<void(const std::string& APort)>;
using TDAZoDeviceHookEnviaString = std::function<void(const AnsiString& cmd)>;
using TDAZoDeviceHookLeString = std::function<void(int NumBytes, int ATimeOut, AnsiString& Retorno)>;

class TDAZoDeviceHook : public TDAZoDeviceClass {
 public:
  using TDAZoDeviceClass::TDAZoDeviceClass;
  std::string ClassName() const override { return "TDAZoDeviceHook"; }
  // HookAtivar with the port and the device's full parameter string.
  void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
  // HookDesativar with the port of the last Conectar.
  void Desconectar(bool IgnorarErros = false) override;
  void EnviaString(const AnsiString& AString) override;
  // Calls HookLeString until the bytes wanted came, a piece ends with the terminator, or the deadline passed.
  AnsiString LeString(int ATimeOutMilissegundos = 0, int NumBytes = 0, const AnsiString& Terminador = "") override;

  TDAZoDeviceHookAtivar HookAtivar;
  TDAZoDeviceHookDesativar HookDesativar;
  TDAZoDeviceHookEnviaString HookEnviaString;
  TDAZoDeviceHookLeString HookLeString;
};
