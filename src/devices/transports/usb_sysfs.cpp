/*
 * Lists USB devices by reading a sysfs folder and opens their device nodes. Listar collects and
 * sorts the device folders, then hands each to Adicionar, which fills the common fields and adds
 * entries according to the class asked for: the raw bus node, the printer nodes or the serial
 * nodes. The path put in an entry is built on the device folder given at construction and has the
 * form that Abrir opens. The two root folders are the object's whole state, so each listing reads
 * the tree afresh.
 */
#include <fcntl.h>

#include <filesystem>
#include <fstream>

#include "devices/transports/usb_devices.h"
#include "platform/rtl/text.h"

namespace {

namespace fs = std::filesystem;

// A missing or unreadable attribute gives an empty string, since getline then leaves the line as
// it began. Trim takes off padding around the value.
std::string Ler(const fs::path& arquivo) {
  std::ifstream in(arquivo);
  std::string linha;
  std::getline(in, linha);
  return Trim(linha);
}

// Nodes of one kind below an interface folder: "usbmisc/lp0", "ttyUSB0", "tty/ttyACM0".
std::vector<std::string> Nos(const fs::path& interface, const std::string& prefixo) {
  std::vector<std::string> nos;
  std::error_code erro;
  for (const fs::path& pasta : {interface, interface / "usbmisc", interface / "tty"}) {
    // With an error code, a folder that does not exist yields an empty range, so all three places
    // can be tried for every interface.
    for (const fs::directory_entry& e : fs::directory_iterator(pasta, erro)) {
      std::string nome = e.path().filename().string();
      // The name must go on after the prefix, so "lp0" counts and a bare "lp" does not.
      if (nome.rfind(prefixo, 0) == 0 && nome.size() > prefixo.size()) nos.push_back(nome);
    }
  }
  return nos;
}

class TUSBSysfs : public IUSBSystem {
 public:
  TUSBSysfs(std::string raiz, std::string dev) : raiz_(std::move(raiz)), dev_(std::move(dev)) {
    // Paths are built by plain concatenation, so a non-empty folder must end in a slash.
    if (!dev_.empty() && dev_.back() != '/') dev_ += '/';
  }

  bool Listar(const std::string& classGUID, std::vector<TUSBInterfaceInfo>& interfaces) override {
    std::error_code erro;
    fs::directory_iterator it(raiz_, erro);
    // False means the root could not be opened. A root without devices, or a class that Adicionar
    // does not handle, still gives true and adds nothing.
    if (erro) return false;
    std::vector<fs::path> dispositivos;
    // Interface folders such as "1-1:1.0" sit beside the devices but have no idVendor, which keeps
    // them out.
    for (const fs::directory_entry& e : it)
      if (fs::exists(e.path() / "idVendor", erro)) dispositivos.push_back(e.path());
    // Directory order is unspecified; sorting makes repeated listings agree. It compares text, so
    // "1-10" comes before "1-2".
    std::sort(dispositivos.begin(), dispositivos.end());
    for (const fs::path& d : dispositivos) Adicionar(UpperCase(classGUID), d, interfaces);
    return true;
  }

  int Abrir(const std::string& path) override {
    // O_NONBLOCK keeps the open of a serial node from waiting for a carrier, O_NOCTTY keeps it
    // from becoming the controlling terminal, and O_CLOEXEC closes it in programs started later.
    // The result is -1 on failure.
    return open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }

 private:
  void Adicionar(const std::string& guid, const fs::path& dispositivo, std::vector<TUSBInterfaceInfo>& interfaces) {
    TUSBInterfaceInfo base;
    base.VendorID = LowerCase(Ler(dispositivo / "idVendor"));
    base.ProductID = LowerCase(Ler(dispositivo / "idProduct"));
    base.Location = dispositivo.filename().string();
    // Interfaces of one device share its bus position, which stands for the device's identity.
    base.GUID = "usb-" + base.Location;
    // For 04b8 and 0e03 this gives USB\VID_04B8&PID_0E03, while the separate id fields stay in
    // lower case.
    base.HardwareID = "USB\\VID_" + UpperCase(base.VendorID) + "&PID_" + UpperCase(base.ProductID);
    std::string fabricante = Ler(dispositivo / "manufacturer");
    std::string produto = Ler(dispositivo / "product");
    std::string descricao = Trim(fabricante + " " + produto);
    if (guid == kGUIDTodosUSB) {
      TUSBInterfaceInfo info = base;
      info.Path = dev_ + "bus/usb/" + Numero(Ler(dispositivo / "busnum")) + "/" + Numero(Ler(dispositivo / "devnum"));
      interfaces.push_back(info);
      return;
    }
    bool impressoras = guid == kGUIDImpressorasUSB;
    bool portas = guid == kGUIDPortas;
    if (!impressoras && !portas) return;
    std::error_code erro;
    std::vector<fs::path> lista;
    for (const fs::directory_entry& e : fs::directory_iterator(dispositivo, erro))
      if (fs::exists(e.path() / "bInterfaceClass", erro)) lista.push_back(e.path());
    std::sort(lista.begin(), lista.end());
    for (const fs::path& interface : lista) {
      if (impressoras) {
        // Class 07 is the USB printer class; other interfaces of a composite device are passed
        // over.
        if (Ler(interface / "bInterfaceClass") != "07") continue;
        for (const std::string& no : Nos(interface, "lp")) {
          TUSBInterfaceInfo info = base;
          info.Path = dev_ + "usb/" + no;
          interfaces.push_back(info);
        }
      } else {
        for (const char* prefixo : {"ttyUSB", "ttyACM"}) {
          for (const std::string& no : Nos(interface, prefixo)) {
            TUSBInterfaceInfo info = base;
            info.Path = dev_ + no;
            // Named like a virtual COM port, with its node where the COM number would be.
            info.FriendlyName = (descricao.empty() ? std::string("USB Serial") : descricao) + " (" + info.Path + ")";
            interfaces.push_back(info);
          }
        }
      }
    }
  }

  // Bus nodes have names of at least three digits: "7" becomes "007" and "12" becomes "012".
  static std::string Numero(const std::string& texto) {
    std::string numero = texto;
    while (numero.size() < 3) numero = "0" + numero;
    return numero;
  }

  std::string raiz_;
  std::string dev_;
};

}  // namespace

std::unique_ptr<IUSBSystem> CriarUSBSysfs(const std::string& raizSysfs, const std::string& pastaDev) {
  return std::make_unique<TUSBSysfs>(raizSysfs, pastaDev);
}
