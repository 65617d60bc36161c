#include "devices/transports/device_hook.h"

#include <algorithm>

#include "platform/rtl/datetime.h"

namespace {
// Milliseconds between two reads that brought nothing.
constexpr int64_t kPausaSemDados = 5;
}  // namespace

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
  const int64_t deadline = TickCount() + ATimeOutMilissegundos;
  for (;;) {
    // The routine gets the time left; a vendor library that answers at once with nothing is asked again only
    // after a pause, so the wait does not keep a core busy.
    const int64_t restante = std::max<int64_t>(deadline - TickCount(), 0);
    AnsiString pedaco;
    HookLeString(static_cast<int>(desejados), static_cast<int>(restante), pedaco);
    if (!Terminador.empty() && pedaco.size() >= Terminador.size() &&
        pedaco.compare(pedaco.size() - Terminador.size(), Terminador.size(), Terminador) == 0) {
      pedaco.erase(pedaco.size() - Terminador.size());
      desejados = 0;
    }
    resultado += pedaco;
    if (resultado.size() >= desejados) break;
    const int64_t agora = TickCount();
    if (agora > deadline) break;
    if (pedaco.empty()) Sleep(static_cast<int>(std::min<int64_t>(kPausaSemDados, deadline - agora + 1)));
  }
  return resultado;
}
