/*
 * Lets tests see what the NF-e component asks of its printer and its integrator without any real
 * output or device. In the printer double every print call ends in one recording routine, and the
 * PDF calls also write a file or fill a stream. In the integrator double the caller fills in
 * component, method and parameters, then sends; sending stores a copy of the command and splits
 * the next scripted text into the fields read afterwards.
 */
#pragma once
// Stand-ins for the components above this folder: a DANFE that records each call and writes a small PDF, and
// an integrator that records what it is asked and answers the fields it is given.
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "dfe/component.h"
#include "dfe/text_number.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/idazo_danfe.h"
#include "nfe/sefaz/idazo_integrador.h"

namespace sefaztest {

class TDANFEGravador : public TDAZoComponent, public nfe::IDAZoDANFe {
 public:
  struct TChamada {
    std::string operacao;
    // A plain pointer that is not owned: good for checking which note was passed, but to be
    // followed only while that note exists.
    const nfe::TNFe* nota;
  };

  // PDF files go into the folder.
  explicit TDANFEGravador(std::string pasta = "") : fPasta(std::move(pasta)) {}
  ~TDANFEGravador() override = default;

  std::vector<TChamada> Chamadas;
  TfscTipoImpressao Tipo = tiRetrato;
  // Counts real changes of link, including a change to null; setting the same component again is
  // not counted.
  int LigacoesFeitas = 0;

  TDAZoComponent& Componente() override { return *this; }
  TfscTipoImpressao TipoDANFE() const override { return Tipo; }
  std::string ArquivoPDF() const override { return fArquivoPDF; }
  void ImprimirDANFE(const nfe::TNFe* n) override { Gravar("ImprimirDANFE", n); }
  void ImprimirDANFECancelado(const nfe::TNFe* n) override { Gravar("ImprimirDANFECancelado", n); }
  void ImprimirDANFEResumido(const nfe::TNFe* n) override { Gravar("ImprimirDANFEResumido", n); }
  void ImprimirDANFEPDF(const nfe::TNFe* n) override { GravarPDF("ImprimirDANFEPDF", n); }
  // Recorded under the same name as the file form, but it writes only to the stream and leaves
  // ArquivoPDF as it was.
  void ImprimirDANFEPDF(std::ostream& s, const nfe::TNFe* n) override { GravarPDF("ImprimirDANFEPDF", n, &s); }
  void ImprimirDANFEResumidoPDF(const nfe::TNFe* n) override { GravarPDF("ImprimirDANFEResumidoPDF", n); }
  void ImprimirDANFEResumidoPDF(std::ostream& s, const nfe::TNFe* n) override {
    GravarPDF("ImprimirDANFEResumidoPDF", n, &s);
  }
  void ImprimirEVENTO(const nfe::TNFe* n) override { Gravar("ImprimirEVENTO", n); }
  void ImprimirEVENTOPDF(const nfe::TNFe* n) override { GravarPDF("ImprimirEVENTOPDF", n); }
  void ImprimirINUTILIZACAO(const nfe::TNFe* n) override { Gravar("ImprimirINUTILIZACAO", n); }
  void ImprimirINUTILIZACAOPDF(const nfe::TNFe* n) override { GravarPDF("ImprimirINUTILIZACAOPDF", n); }

  nfe::TDAZoNFe* DAZoNFe() const override { return fNFe; }
  void SetDAZoNFe(nfe::TDAZoNFe* AValue) override {
    // Both sides point at each other, and this test ends the exchange if SetDANFE calls back here.
    // It works because fNFe is already updated before either SetDANFE call below.
    if (AValue == fNFe) return;
    ++LigacoesFeitas;
    nfe::TDAZoNFe* anterior = fNFe;
    if (anterior) RemoveFreeNotification(anterior);
    fNFe = AValue;
    // The old component is cleared only if it still points here, so that a printer given to it in
    // the meantime is not lost.
    if (anterior && anterior->DANFE() == this) anterior->SetDANFE(nullptr);
    if (fNFe) {
      FreeNotification(fNFe);
      fNFe->SetDANFE(this);
    }
  }

 protected:
  void Notification(TDAZoComponent* AComponent, TOperation Operation) override {
    // The linked component is going away, so the pointer is just dropped and nothing is called on
    // it. The cast brings both sides to the same base type for the comparison.
    if (Operation == TOperation::opRemove && AComponent == static_cast<TDAZoComponent*>(fNFe)) fNFe = nullptr;
  }

 private:
  void Gravar(const std::string& operacao, const nfe::TNFe* nota) { Chamadas.push_back({operacao, nota}); }
  void GravarPDF(const std::string& operacao, const nfe::TNFe* nota, std::ostream* destino = nullptr) {
    // Recorded first, because the file number is the size of the list. Other calls count as well:
    // a PDF made as the third call of all is danfe-3.pdf.
    Gravar(operacao, nota);
    const std::string pdf = "%PDF-1.4\n% " + operacao + "\n%%EOF\n";
    if (destino) {
      *destino << pdf;
      return;
    }
    fArquivoPDF = fPasta + "/danfe-" + std::to_string(Chamadas.size()) + ".pdf";
    std::ofstream(fArquivoPDF, std::ios::binary) << pdf;
  }

  std::string fPasta;
  std::string fArquivoPDF;
  nfe::TDAZoNFe* fNFe = nullptr;
};

class TIntegradorRoteirizado : public TDAZoComponent, public IDAZoIntegrador {
 public:
  // Each Enviar answers the next of these texts (fields joined by "|").
  std::vector<std::string> Respostas_;
  struct TComando {
    std::string componente, metodo;
    std::vector<std::string> parametros;
  };
  std::vector<TComando> Comandos;

  TDAZoComponent& Componente() override { return *this; }
  // Clears only the command being put together; the recorded commands and the place in the script
  // are kept.
  void Clear() override {
    fNomeComponente.clear();
    fNomeMetodo.clear();
    fParametros.clear();
  }
  const std::string& NomeComponente() const override { return fNomeComponente; }
  void SetNomeComponente(const std::string& value) override { fNomeComponente = value; }
  std::vector<std::string>& Parametros() override { return fParametros; }
  void SetNomeMetodo(const std::string& NomeMetodo, bool Homologacao) override {
    // The "H" in front makes the environment flag visible in the recorded command.
    fNomeMetodo = (Homologacao ? "H" : "") + NomeMetodo;
  }
  std::string Enviar(bool /*AdicionarNumeroSessao*/) override {
    // Stored as copies, so a later Clear does not alter what was recorded.
    Comandos.push_back({fNomeComponente, fNomeMetodo, fParametros});
    // Once the script runs out, every further call answers an empty text and the position stays
    // put.
    const std::string resposta = fProxima < Respostas_.size() ? Respostas_[fProxima++] : std::string();
    fCampos = SepararDelimitado(U'|', resposta);
    return resposta;
  }
  const std::vector<std::string>& Respostas() const override { return fCampos; }

 private:
  std::string fNomeComponente, fNomeMetodo;
  std::vector<std::string> fParametros;
  std::vector<std::string> fCampos;
  size_t fProxima = 0;
};

}  // namespace sefaztest
