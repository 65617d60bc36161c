/*
 * Drives a USB printer through fsWinUSB and matches port names to the devices that object lists.
 * Conectar, Desconectar and the send and read methods pass its errors to DoException. Detection
 * works on the same device list as the port search, and a match may change the owner's port.
 */
#include "devices/transports/device_usb.h"

#include "platform/rtl/text.h"

void TDAZoDeviceWinUSB::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
  TDAZoDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  try {
    fsWinUSB.Connect(APorta);
  } catch (const EDAZoDeviceException& e) {
    DoException(e);
  }
  fsWinUSB.TimeOut = ATimeOutMilissegundos;
}

void TDAZoDeviceWinUSB::Desconectar(bool IgnorarErros) {
  TDAZoDeviceClass::Desconectar(IgnorarErros);
  try {
    fsWinUSB.Close();
  } catch (const EDAZoDeviceException& e) {
    // The close is attempted either way; IgnorarErros just keeps its error from the caller.
    if (!IgnorarErros) DoException(e);
  }
}

void TDAZoDeviceWinUSB::EnviaString(const AnsiString& AString) {
  GravaLog("  TDAZoDeviceWinUSB.EnviaString");
  try {
    EnviarEmPedacos(AString, [this](const AnsiString& pedaco) { fsWinUSB.SendData(pedaco, 0); });
  } catch (const EDAZoDeviceException& e) {
    DoException(e);
  }
}

AnsiString TDAZoDeviceWinUSB::LeString(int ATimeOutMilissegundos, int NumBytes, const AnsiString& Terminador) {
  try {
    if (NumBytes > 0) return fsWinUSB.ReceiveNumBytes(NumBytes, ATimeOutMilissegundos);
    if (!Terminador.empty()) return fsWinUSB.ReceiveTerminated(Terminador, ATimeOutMilissegundos);
    return fsWinUSB.ReceivePacket(ATimeOutMilissegundos);
  } catch (const EDAZoDeviceException& e) {
    DoException(e);
  }
}

void TDAZoDeviceWinUSB::AcharPortasUSB(std::vector<std::string>& AStringList) {
  GravaLog("AcharPortasUSB");
  fsWinUSB.FindUSBPrinters();
  TDAZoUSBWinDeviceList& lista = fsWinUSB.DeviceList();
  for (int i = 0; i < lista.Count(); ++i) AStringList.push_back("USB:" + lista.Items(i).DeviceName());
}

void TDAZoDeviceWinUSB::DetectarTipoEProtocoloDispositivoUSB(const std::string& APorta,
                                                             TDAZoUSBHardwareType& TipoHardware,
                                                             int& ProtocoloDAZo) {
  TDAZoUSBWinDeviceList& lista = fsWinUSB.DeviceList();
  // Scans just when the list is empty, so a list left by an earlier search is used again. With no
  // device or no match the two output parameters keep the caller's values.
  if (lista.Count() == 0) fsWinUSB.FindUSBPrinters();
  if (lista.Count() == 0) return;
  std::string u = UpperCase(APorta);
  std::string prefixo = u.substr(0, 3);
  bool serial = prefixo == "COM" || u.rfind("/DEV/TTY", 0) == 0;
  // The name after "USB:", without its COM part. For a plain "USB" it is empty, and since every
  // name starts with an empty text, the first device listed matches.
  std::string procurado = u.size() > 4 ? UpperCase(NomeSemPortaCOM(u.substr(4))) : std::string();
  for (int i = 0; i < lista.Count(); ++i) {
    TDAZoUSBWinDevice& device = lista.Items(i);
    bool confere = false;
    // The parentheses make the match exact: "COM1" looks for "(COM1)" and so does not take a
    // device shown as "(COM10)".
    if (serial)
      confere = UpperCase(device.FrendlyName()).find("(" + u + ")") != std::string::npos;
    else if (prefixo == "\\\\?" || u[0] == '/')
      confere = UpperCase(device.DeviceInterface()).rfind(u, 0) == 0;
    else if (prefixo == "USB")
      confere = UpperCase(NomeSemPortaCOM(device.DeviceName())).rfind(procurado, 0) == 0;
    if (!confere) continue;
    TipoHardware = device.DeviceKind();
    ProtocoloDAZo = device.DAZoProtocol();
    std::string porta = PortaCOMDoNome(device.DeviceName());
    // Moves the owner to the device's COM port when its name holds one, but leaves alone an owner
    // whose type is not dtUSB.
    if (fpOwner->DeviceType() == TDAZoDeviceType::dtUSB && !porta.empty()) fpOwner->SetPorta(porta);
    return;
  }
}
