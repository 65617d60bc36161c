#pragma once
// TPosPrinter: the mini-printer of every component model. It writes the caller's lines in the receipt-printer
// component's tag language, escaping the caller's text so it never acts as markup, and prints the buffer
// through the component in blocks. The presets only configure the component from the machine settings.
#include <string>

#include "devices/miniprinter/mini_impressora.h"
#include "devices/posprinter/pos_printer.h"

class TPosPrinter : public AMiniImpressora {
 public:
  // The component, owned, with VerificarImpressora on; not active until a preset activates it.
  TPosPrinter();
  // Empties the buffer and closes the port.
  ~TPosPrinter() override;

  // Pause before each block sent, in milliseconds.
  int TimeSleep = 50;
  // Five blank lines at the end of every print.
  bool PularLinha = false;

  void VerificarRetorno(int Retorno) override;
  // Blocks of the first line alone, then 15 lines, each after a pause of TimeSleep; what is left after the last
  // full block goes without a pause; LinhaALinha sends every line alone, without pauses. Then the full cut.
  bool Imprimir(bool LimparBuffer) override;
  void CarregarImagem(const std::string& Arquivo) override;
  void AddTexto(const std::string& Texto, const TFonteMiniImpressora* Fonte = nullptr) override;
  void AddCodigoBarras(const std::string& CodigoBarras, TCodigoBarras Tipo) override;
  void AddCorte() override;
  void AddImagem() override;
  void LimparBuf() override;
  // Raises "PosPrinter: Erro em AbrirGaveta\r" + the cause.
  void AbrirGaveta() override;

 protected:
  // What a preset sets on the component; a key code pair is taken unless keyCode1 is 0 or more.
  struct TPreset {
    TDAZoPosPrinterModelo Modelo;
    int TimeSleep;
    bool PularLinha;
    bool Spooler;  // the port is "RAW:" + a printer name
    const char* Parametros;  // nullptr: "BAUD=" + baudrate; "": none
    int KeyCode1, KeyCode2;
    TDAZoPosPaginaCodigo PaginaDeCodigo;
  };
  // Configures and activates the component: the port is `porta` when given, else the setting porta (impressora
  // for the spooler presets).
  void Configurar(const TPreset& preset, const std::string* porta);
};

// The presets: each reads section MiniImpressora of the machine settings; the second constructor takes the
// port (the printer name for the spooler presets) in place of the setting.
#define VELMORA_PRESET_MINI_IMPRESSORA(Classe)  \
  class Classe : public TPosPrinter {            \
   public:                                       \
    Classe();                                    \
    explicit Classe(const std::string& Porta);   \
  };
VELMORA_PRESET_MINI_IMPRESSORA(TBematechPos)
VELMORA_PRESET_MINI_IMPRESSORA(TSpooler)
VELMORA_PRESET_MINI_IMPRESSORA(TEpsonPos)
VELMORA_PRESET_MINI_IMPRESSORA(TDarumaPos)
VELMORA_PRESET_MINI_IMPRESSORA(TElginSpooler)
VELMORA_PRESET_MINI_IMPRESSORA(TElginPos)
VELMORA_PRESET_MINI_IMPRESSORA(TTancaPos)
#undef VELMORA_PRESET_MINI_IMPRESSORA
