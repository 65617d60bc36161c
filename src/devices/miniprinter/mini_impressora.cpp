/*
 * Holds what the printer models share and picks the model to build. A model's Imprimir hands its
 * sending code to ImprimirBuffer, which turns away an empty buffer and does the clearing, and that
 * code can use EmBlocos to cut the lines into portions. The factory reads the configured model
 * number and constructs the class for it; a failure while doing so leaves the factory as a
 * prefixed exception.
 */
#include "devices/miniprinter/mini_impressora.h"

#include "base/config_ini.h"
#include "devices/miniprinter/daruma_dll.h"
#include "devices/miniprinter/pos_mini_impressora.h"
#include "devices/transports/spooler.h"
#include "platform/rtl/text.h"

AMiniImpressora::AMiniImpressora() = default;

// Defined here and not in the header, because destroying the unique_ptr needs the complete
// TDAZoPosPrinter, which the header only declares.
AMiniImpressora::~AMiniImpressora() = default;

std::string AMiniImpressora::Envolver(const std::string& texto, const char* abre, const char* fecha) {
  return std::string(abre) + texto + fecha;
}

bool AMiniImpressora::ImprimirBuffer(bool LimparBuffer, const std::function<void()>& imprimir) {
  if (lTexto.empty()) return false;
  try {
    imprimir();
  } catch (...) {
    if (LimparBuffer) LimparBuf();
    throw;
  }
  if (LimparBuffer) LimparBuf();
  return true;
}

void AMiniImpressora::EmBlocos(const std::vector<std::string>& linhas, const std::string& quebra,
                               const std::function<void(const std::string& bloco, bool cheio)>& enviar) {
  constexpr size_t kLinhasBloco = 15;
  std::string bloco;
  for (size_t i = 0; i < linhas.size(); ++i) {
    bloco += linhas[i] + quebra;
    if (i % kLinhasBloco == 0) {
      enviar(bloco, true);
      bloco.clear();
    }
  }
  if (!bloco.empty()) enviar(bloco, false);
}

std::vector<std::string> AMiniImpressora::GetModeloImpressoras() {
  // The number in brackets is the TImpressoras value, not the position in the list: the first
  // entry stands for 3.
  return {"[3] Nenhuma",   "[0] Daruma DLL",    "[1] Bematech POS", "[2] Spooler",  "[4] Epson POS",
          "[5] Daruma POS", "[6] Elgin Spooler", "[7] Elgin POS",    "[8] Tanca POS"};
}

std::vector<std::string> AMiniImpressora::GetPortas(bool Serial) {
  std::vector<std::string> r;
  for (int i = 1; i <= 10; ++i) r.push_back("COM" + std::to_string(i));
  if (!Serial) r.insert(r.end(), {"USB", "LPT1", "LPT2", "LPT3"});
  return r;
}

std::optional<std::vector<std::string>> AMiniImpressora::GetImpressoras(int Modelo) {
  if (Modelo < 0 || Modelo > 8) return std::nullopt;
  const auto modelo = static_cast<TImpressoras>(Modelo);
  // The leading :: is needed, as inside the class the plain name finds the member Spooler().
  if (modelo == TImpressoras::impSpooler || modelo == TImpressoras::impElginSpooler) return ::Spooler()->Impressoras();
  return std::vector<std::string>{};
}

std::vector<std::string> AMiniImpressora::GetBaud() {
  return {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000", "57600",
          "115200", "230400"};
}

std::vector<std::string> AMiniImpressora::GetData() { return {"5", "6", "7", "8"}; }

namespace {

// A porta that names none of the listed ports is the library printer's network address.
bool PortaListada(const std::string& porta) {
  // Case does not matter, so "com3" counts as a listed port.
  for (const std::string& p : AMiniImpressora::GetPortas(false))
    if (SameText(p, porta)) return true;
  return false;
}

std::unique_ptr<AMiniImpressora> Criar() {
  TMiniImpressora& config = TConfigIni::GetInstance().MiniImpressora();
  using enum TImpressoras;
  const int fabricante = config.Fabricante();
  if (fabricante < 0 || fabricante > 8) return nullptr;
  switch (static_cast<TImpressoras>(fabricante)) {
    case impDarumaDLL:
      // The address has to be in the settings file before the constructor loads the library and
      // has it search the port.
      if (!PortaListada(config.Porta())) TDarumaDLL::SetIp(config.Porta());
      return std::make_unique<TDarumaDLL>();
    case impBematechPOS: return std::make_unique<TBematechPos>();
    case impSpooler: return std::make_unique<TSpooler>();
    case impNenhuma: return nullptr;
    case impEpsonPOS: return std::make_unique<TEpsonPos>();
    case impDarumaPOS: return std::make_unique<TDarumaPos>();
    case impElginSpooler: return std::make_unique<TElginSpooler>();
    case impElginPOS: return std::make_unique<TElginPos>();
    case impTancaPOS: return std::make_unique<TTancaPos>();
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<AMiniImpressora> TMiniImpressoraFactory::GetAMiniImpressora() {
  try {
    return Criar();
  } catch (...) {
    ReraiseWithPrefix("TMiniImpressoraFactory.GetAMiniImpressora: ");
  }
}
