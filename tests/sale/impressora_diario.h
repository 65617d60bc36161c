#pragma once
// A receipt printer for the sale tests: every line with a short name of its font, every barcode and print, in a
// journal the test reads.
#include <string>
#include <vector>

#include "devices/miniprinter/mini_impressora.h"

namespace saletest {

// What the routines handed the printer: each text line with a short name of its font, each barcode, each print.
struct TDiarioImpressora {
  std::vector<std::string> linhas;
  int impressoes = 0;
  int limpezas = 0;
  bool falhar = false;
  // Prints that fail before the next ones succeed.
  int falhas = 0;
  bool spooler = false;
  bool linhaALinha = false;
};

inline std::string NomeFonte(const TFonteMiniImpressora* f) {
  if (!f) return "";
  std::string r = f->Alinhamento == TAlinhamento::Centralizado ? "C" : f->Alinhamento == TAlinhamento::ADireita ? "D" : "";
  if (f->Densidade == TDensidade::Expandido) r += "E";
  if (f->Negrito) r += "N";
  return r.empty() ? "-" : r;
}

// A receipt printer that keeps what it is given in the journal.
class TImpressoraDiario : public AMiniImpressora {
 public:
  explicit TImpressoraDiario(TDiarioImpressora& d) : d_(d) { fSpooler = d.spooler; }
  ~TImpressoraDiario() override { d_.linhaALinha = fLinhaALinha; }
  void VerificarRetorno(int) override {}
  bool Imprimir(bool LimparBuffer) override {
    if (d_.falhar) throw EMiniImpressora("porta fechada");
    if (d_.falhas > 0) {
      --d_.falhas;
      throw EMiniImpressora("porta fechada");
    }
    ++d_.impressoes;
    if (LimparBuffer) ++d_.limpezas;
    return true;
  }
  void CarregarImagem(const std::string&) override {}
  void AddTexto(const std::string& Texto, const TFonteMiniImpressora* Fonte) override {
    const std::string f = NomeFonte(Fonte);
    d_.linhas.push_back(f.empty() ? Texto : "{" + f + "}" + Texto);
  }
  void AddCodigoBarras(const std::string& CodigoBarras, TCodigoBarras Tipo) override {
    d_.linhas.push_back("<barras " + std::to_string(static_cast<int>(Tipo)) + ":" + CodigoBarras + ">");
  }
  void AddCorte() override {}
  void AddImagem() override { d_.linhas.push_back("<logo>"); }
  void LimparBuf() override { d_.linhas.push_back("<limpar>"); }
  void AbrirGaveta() override {}

 private:
  TDiarioImpressora& d_;
};

}  // namespace saletest
