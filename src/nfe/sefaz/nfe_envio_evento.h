#pragma once
// The event service (TNFeEnvEvento): the component's events signed one by one, the batch and each event's
// detail checked against their schemas, each event given the answer item of its own key, type and sequence and,
// when registered, its stored procEventoNFe.
#include <cstdint>
#include <memory>
#include <string>

#include "nfe/sefaz/nfe_eventos.h"
#include "nfe/sefaz/nfe_webservices.h"

namespace nfe {

// The schema of an event type's detail; schErro for a type without one.
TSchemaNFe SchemaDoEvento(TfscTpEvento tpEvento);

class TNFeEnvEvento : public TNFeWebService {
 public:
  TNFeEnvEvento(TDAZoNFe& AOwner, TEventoNFe& AEvento);
  std::string ClassName() const override { return "TNFeEnvEvento"; }

  void Clear() override;

  int64_t idLote = 0;
  TfscTipoAmbiente TpAmb() const { return FTpAmb; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  TRetEventoNFe& EventoRetorno() const { return *FEventoRetorno; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void DefinirParametrosIntegrador() override;
  // True on 128.
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  std::string GerarPrefixoArquivo() override { return std::to_string(idLote); }

 private:
  TEventoNFe& FEvento;
  TfscTipoAmbiente FTpAmb = taHomologacao;
  std::string FCNPJ;
  std::string FIE;
  int FcStat = 0;
  std::string FxMotivo;
  std::unique_ptr<TRetEventoNFe> FEventoRetorno;
};

}  // namespace nfe
