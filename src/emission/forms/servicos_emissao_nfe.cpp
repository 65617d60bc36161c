/*
 * Holds one replaceable function for the item form and one for the CNPJ query, and forwards each
 * call to whatever was installed last.
 */
#include "emission/forms/servicos_emissao_nfe.h"

#include <stdexcept>
#include <utility>

namespace nfe {

namespace {

// A function-local static is built on first use, so installing works even from another file's
// static initialisation.
TAbrirFichaItemNFe& Ficha() {
  static TAbrirFichaItemNFe ficha;
  return ficha;
}

TConsultarCNPJ& Consulta() {
  static TConsultarCNPJ consulta;
  return consulta;
}

}  // namespace

void SetFichaItemNFe(TAbrirFichaItemNFe abrir) { Ficha() = std::move(abrir); }

void AbrirFichaItemNFe() {
  if (!Ficha()) throw std::logic_error("A ficha de itens da NF-e não foi instalada.");
  Ficha()();
}

bool FichaItemNFeInstalada() { return static_cast<bool>(Ficha()); }

void SetConsultaCNPJ(TConsultarCNPJ consultar) { Consulta() = std::move(consultar); }

TReturnCustom<TDadosCnpj> ConsultarCNPJ(const std::string& cnpj, db::TConnection& conexao) {
  if (!Consulta()) throw std::logic_error("A consulta de CNPJ não foi instalada.");
  return Consulta()(cnpj, conexao);
}

}  // namespace nfe
