#include "entrega_nfe.h"

#include <string>

#include "database/connection_factory.h"
#include "emission/assistente_nfe_blo.h"
#include "emission/emissor_nfe.h"
#include "emission/emissor_nfe_factory.h"
#include "platform/rtl/text.h"

// After the NF-e headers: it brings Qt's.
#include "database/forms/form_support.h"

namespace {

// The emitter of the note's kind; nothing (the factory has said why) when it is not available.
nfe::TEmissorNFe* EmissorDaNota(const std::string& tpNota) {
  const nfe::TTipoVendaXML tipo = UpperCase(tpNota) == "NFCE" ? nfe::toNFCe : nfe::toNFe;
  return nfe::TEmissorNFeFactory::GetEmissorNFe(tipo, TConnectionFactory::GetInstance(), nfe::toEmissao);
}

}  // namespace

nfe::TEntregaNFe EntregaNFeDoPrograma() {
  nfe::TEntregaNFe entrega;
  // The note just authorised is still loaded in the emitter. The mail's result is not shown; a sending that
  // fails is, and the print still follows.
  entrega.EnviarEmail = [](const std::string& tpNota, const std::string&, const std::string& email) {
    nfe::TEmissorNFe* emissor = EmissorDaNota(tpNota);
    if (!emissor) return;
    form_support::Protegido([&] { emissor->EnviarEmail("", email); }, nfe::kTituloAssistenteNFe);
  };
  // Printing reloads the note by its key; what goes wrong there the emitter shows itself.
  entrega.Imprimir = [](const std::string& tpNota, const std::string& chave) {
    nfe::TEmissorNFe* emissor = EmissorDaNota(tpNota);
    if (!emissor) return;
    emissor->CarregarPelaChave(nfe::txNFe, chave, "");
    emissor->Imprimir();
  };
  return entrega;
}
