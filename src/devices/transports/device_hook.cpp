#include "devices/transports/device_hook.h"

#include <algorithm>

#include "devices/transports/device.h"
#include "platform/rtl/datetime.h"

void TDAZoDeviceHook::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
  TDAZoDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  if (HookAtivar) HookAtivar(APorta, fpOwner->DeviceToString(false));
}

void TDAZoDeviceHook::Desconectar(bool IgnorarErros) {
  TDAZoDeviceClass::Desconectar(IgnorarErros);
  if (HookDesativar) HookDesativar(fpPorta);
}

void TDAZoDeviceHook::EnviaString(const AnsiString& AString) {
  if (!HookEnviaString) return;
  GravaLog("  TDAZoDeviceHook.EnviaString");
  HookEnviaString(AString);
}

AnsiString TDAZoDeviceHook::LeString(int ATimeOutMilissegundos, int NumBytes, const AnsiString& Terminador) {
  AnsiString resultado;
  if (!HookLeString) return resultado;
  size_t desejados = static_cast<size_t>(std::max(NumBytes, 1));
  int64_t deadline = TickCount() + ATimeOutMilissegundos;
  do {
    AnsiString pedaco;
    HookLeString(static_cast<int>(desejados), ATimeOutMilissegundos, pedaco);
    if (!Terminador.empty() && pedaco.size() >= Terminador.size() &&
        pedaco.compare(pedaco.size() - Terminador.size(), Terminador.size(), Terminador) == 0) {
      pedaco.erase(pedaco.size() - Terminador.size());
      desejados = 0;
    }
    resultado += pedaco;
  } while (resultado.size() < desejados && TickCount() <= deadline);
  return resultado;
}
