#pragma once
// The program's receipt printer: callers add lines, barcodes, the stored logo and cuts to a buffer in the
// model's markup and print it in one call. TMiniImpressoraFactory builds the model the machine settings name,
// already connected; the class functions feed the settings forms' choice lists.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"

class TDAZoPosPrinter;

// Errors of the mini-printer models and of the factory.
class EMiniImpressora : public Exception {
 public:
  using Exception::Exception;
};

enum class TAlinhamento { AEsquerda, Centralizado, ADireita };
enum class TDensidade { Condensado, Normal, Expandido };

// The format of one line of text.
struct TFonteMiniImpressora {
  bool Negrito = false;
  bool Italico = false;
  bool Sublinhado = false;
  TAlinhamento Alinhamento = TAlinhamento::AEsquerda;
  TDensidade Densidade = TDensidade::Normal;
  bool DuplaAltura = false;
  bool FonteElite = false;
};

enum class TCodigoBarras { ean13, ean8, upc_a, code93, code39, codabar, msi, code11, pdf, code128, i2of5, s2of5, qrCode };

// The settings value MiniImpressora/fabricante is the index.
enum class TImpressoras {
  impDarumaDLL, impBematechPOS, impSpooler, impNenhuma, impEpsonPOS, impDarumaPOS, impElginSpooler, impElginPOS,
  impTancaPOS
};

class AMiniImpressora {
 public:
  // Empty buffer; LinhaALinha and Spooler false.
  AMiniImpressora();
  // Releases the printer.
  virtual ~AMiniImpressora();
  AMiniImpressora(const AMiniImpressora&) = delete;
  AMiniImpressora& operator=(const AMiniImpressora&) = delete;

  // Raises the error of a printer return code (its low 16 bits, signed); nothing on the component models.
  virtual void VerificarRetorno(int Retorno) = 0;
  // Prints the buffer; false, printing nothing, when it is empty. LimparBuffer empties it afterwards, also
  // when the print failed.
  virtual bool Imprimir(bool LimparBuffer) = 0;
  // Stores a logo picture in the printer (the library model only).
  virtual void CarregarImagem(const std::string& Arquivo) = 0;
  // One line of plain text with its format (nullptr: none).
  virtual void AddTexto(const std::string& Texto, const TFonteMiniImpressora* Fonte = nullptr) = 0;
  virtual void AddCodigoBarras(const std::string& CodigoBarras, TCodigoBarras Tipo) = 0;
  virtual void AddCorte() = 0;
  // The logo stored in the printer.
  virtual void AddImagem() = 0;
  virtual void LimparBuf() = 0;
  // Opens the cash drawer at once, outside the buffer.
  virtual void AbrirGaveta() = 0;

  bool LinhaALinha() const noexcept { return fLinhaALinha; }
  void SetLinhaALinha(bool valor) noexcept { fLinhaALinha = valor; }
  bool Spooler() const noexcept { return fSpooler; }
  // The buffer, one entry per added element.
  const std::vector<std::string>& Texto() const noexcept { return lTexto; }
  // The active component the preset configured; nullptr for the library model.
  TDAZoPosPrinter* GetDAZoPosPrinter() const noexcept { return DAZoPosPrinter.get(); }

  // "[3] Nenhuma" first, then the other eight models.
  static std::vector<std::string> GetModeloImpressoras();
  // "COM1" to "COM10", then, unless Serial, "USB" and "LPT1" to "LPT3".
  static std::vector<std::string> GetPortas(bool Serial);
  // The spooler's printers for the two spooler models, empty for the other models, nothing for any other value.
  static std::optional<std::vector<std::string>> GetImpressoras(int Modelo);
  static std::vector<std::string> GetBaud();
  // Data bits.
  static std::vector<std::string> GetData();

 protected:
  // abre + texto + fecha.
  static std::string Envolver(const std::string& texto, const char* abre, const char* fecha);
  // false for an empty buffer; otherwise runs imprimir and, with LimparBuffer, empties the buffer also when it
  // raised.
  bool ImprimirBuffer(bool LimparBuffer, const std::function<void()>& imprimir);
  // The lines gathered into blocks, each line followed by quebra: whenever a line's position from 0 is a
  // multiple of 15 the block goes out with cheio true (so the first block is the first line alone); what is
  // left at the end goes with cheio false.
  static void EmBlocos(const std::vector<std::string>& linhas, const std::string& quebra,
                       const std::function<void(const std::string& bloco, bool cheio)>& enviar);

  bool fLinhaALinha = false;
  std::vector<std::string> lTexto;
  std::unique_ptr<TDAZoPosPrinter> DAZoPosPrinter;
  bool fSpooler = false;
};

class TMiniImpressoraFactory {
 public:
  // A new, connected mini-printer of the configured model; nullptr for model 3 and any index outside 0 to 8.
  // Every failure raises "TMiniImpressoraFactory.GetAMiniImpressora: " + its message.
  static std::unique_ptr<AMiniImpressora> GetAMiniImpressora();
};
