#pragma once
// TDarumaDLL: the mini-printer driven through the Daruma non-fiscal library, loaded from the program's folder.
// The buffer holds the library's own markup. Every living object uses one loaded library, unloaded when the
// last one goes. The library keeps its settings in "DarumaFrameWork.xml" beside the program.
#include <string>

#include "devices/miniprinter/mini_impressora.h"

class TDarumaDLL : public AMiniImpressora {
 public:
  // The library's file in the program's folder.
  static constexpr const char* kBiblioteca = "DarumaFrameWork.so";
  static constexpr const char* kArquivoConfiguracao = "DarumaFrameWork.xml";

  // Loads the library ("Erro ao carregar a biblioteca Daruma32.dll", "Erro ao carregar as funções da biblioteca
  // Daruma32.dll"), then has it search the printer's port and checks the code.
  TDarumaDLL();
  // Empties the buffer; the last object unloads the library.
  ~TDarumaDLL() override;

  // Raises "Mini-impressora Daruma:\r" + the text of the codes of the table; other codes raise nothing.
  void VerificarRetorno(int Retorno) override;
  // The buffer, four blank lines and the cut, sent as blocks of the first line, then 15 lines, without pauses.
  bool Imprimir(bool LimparBuffer) override;
  // A picture up to 200 dots wide, or of exactly 576 × 200; raises the size message otherwise.
  void CarregarImagem(const std::string& Arquivo) override;
  void AddTexto(const std::string& Texto, const TFonteMiniImpressora* Fonte = nullptr) override;
  // Nothing for a QR code.
  void AddCodigoBarras(const std::string& CodigoBarras, TCodigoBarras Tipo) override;
  void AddCorte() override;
  void AddImagem() override;
  void LimparBuf() override;
  // Raises "Daruma: Erro em AbrirGaveta\r" + the cause, a refusing code included.
  void AbrirGaveta() override;

  // Writes the address as the text of DUAL/PortaComunicacao under the root of the library's settings file;
  // a missing file or element raises.
  static void SetIp(const std::string& Endereco);
};
