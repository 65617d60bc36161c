/*
 * Carries out the actions of a list of issued notes: printing, service status and the age of an
 * instant. The document actions obtain an emitter for the note's type, load documents by key and
 * then print. The text import and the packing list are callables registered from outside and
 * handed back to whoever runs them.
 */
#include "movements/acoes_lista.h"

#include <cmath>

#include "emission/emissor_nfe_factory.h"
#include "platform/rtl/text.h"

namespace movimentacao_nfe {

namespace {

// A local static exists from its first use, so registration does not depend on initialisation
// order between source files.
TImportarTxtNFe& Importar() {
  static TImportarTxtNFe rotina;
  return rotina;
}

TImprimirRomaneio& Romaneio() {
  static TImprimirRomaneio rotina;
  return rotina;
}

// Letter case is ignored, and whatever is not "NFCE" is treated as an NF-e.
nfe::TEmissorNFe* Emissor(db::TConnection& conn, const std::string& tpNota) {
  return nfe::TEmissorNFeFactory::GetEmissorNFe(UpperCase(tpNota) == "NFCE" ? nfe::toNFCe : nfe::toNFe, conn,
                                                nfe::toEmissao);
}

}  // namespace

void ImprimirDanfe(db::TConnection& conn, const std::string& tpNota, const std::string& chave) {
  nfe::TEmissorNFe* emissor = Emissor(conn, tpNota);
  if (!emissor) return;
  // The emitter asks for the file when it has none.
  emissor->CarregarPelaChave(nfe::txNFe, chave, "");
  emissor->Imprimir();
}

void ImprimirCartaCorrecao(db::TConnection& conn, const std::string& tpNota, const std::string& chave,
                           const std::string& numCCe) {
  nfe::TEmissorNFe* emissor = Emissor(conn, tpNota);
  if (!emissor) return;
  // The note is loaded as well as its correction letter, before the print call.
  emissor->CarregarPelaChave(nfe::txNFe, chave, "");
  emissor->CarregarPelaChave(nfe::txCCe, chave, numCCe);
  emissor->ImprimirCCE();
}

TReturnBoolean SituacaoServico(db::TConnection& conn, const std::string& tpNota) {
  nfe::TEmissorNFe* emissor = Emissor(conn, tpNota);
  if (!emissor) {
    TReturnBoolean r;
    // Without an emitter the answer is "not available" rather than an error.
    r.HasError = false;
    r.Value = false;
    return r;
  }
  return emissor->ConsultaServico();
}

void SetImportarTxtNFe(TImportarTxtNFe rotina) { Importar() = std::move(rotina); }
const TImportarTxtNFe& ImportarTxtNFe() { return Importar(); }
void SetImprimirRomaneio(TImprimirRomaneio rotina) { Romaneio() = std::move(rotina); }
const TImprimirRomaneio& ImprimirRomaneio() { return Romaneio(); }

int64_t HorasDesde(TDateTime instante) {
  // Whole seconds first, so that an instant exactly N hours back counts N.
  const auto segundos = static_cast<int64_t>(std::llround((Now() - instante) * 86400.0));
  // Integer division drops the started hour: 7199 seconds count as 1, 7200 as 2.
  return segundos / 3600;
}

}  // namespace movimentacao_nfe
