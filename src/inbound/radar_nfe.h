#pragma once
// TRadarNFe: the radar of the notes issued to the company. The fetch asks the distribution service, from the
// last NSU seen (NFE/ULTNSU), for the notes addressed to the company and records each new one as pending in
// nfe_radar; the daily check then acknowledges the pending notes of the last three months (event 210210, in
// batches of 20 keys). The list and the recipient's three events serve the radar window. Every failure is
// reported in an error box captioned "Radar XML"; nothing raises to the caller.
#include <string>
#include <vector>

#include "dfe/fsc_conversao_events.h"
#include "platform/db/connection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace nfe {
class TEmissorNFe;
}

namespace inbound {

inline constexpr const char* kTituloRadar = "Radar XML";

// One row of the radar list.
struct TLinhaRadar {
  std::string ChaveNFe, RazaoSocial, CpfCNPJ, Ie;
  TDateTime DtEmissao = 0;
  Currency Valor;
  std::string Situacao;   // TextoSituacao of cSitDFe
  bool Importada = false;  // a movement of another issuer's NF-e carries the key
};

// "Emitida", "Denegada", "Cancelada", "Encerrada" for 0 to 3; "" for any other value.
std::string TextoSituacao(int cSitDFe);

// A recipient's event of the radar window with its texts.
struct TManifestoRadar {
  const char* Pergunta;
  TfscTpEvento Evento;
  const char* Sucesso;
  const char* ErroResultado;
  const char* ErroExcecao;
  bool PedeJustificativa = false;  // the operator gives the event's xJust
};
extern const TManifestoRadar kConfirmarNFe;      // 210200
extern const TManifestoRadar kRejeitarNFe;       // 210220
extern const TManifestoRadar kOperacaoNaoRealizada;  // 210240

// "" when the text can be the justification of event 210240 (15 to 255 characters once trimmed), else why not.
std::string RecusaJustificativa(const std::string& justificativa);

// At most this many keys go in one event batch.
inline constexpr size_t kChavesPorLote = 20;

class TRadarNFe {
 public:
  // The emitter may be nullptr (its factory failed, for the reason given): the daily check then ends at once,
  // the other actions fail with their texts and that reason. Neither is owned.
  TRadarNFe(db::TConnection& conector, nfe::TEmissorNFe* emissor, std::string motivoSemEmissor = "");

  // The fetch; true when it completed (the NSU reached written and committed). With Interativo the status
  // window shows and the service status is checked first. A failure stores nothing and keeps the NSU.
  bool ConsultarDistribuicao(bool Interativo);
  // The daily check; true when it completed (also when there was nothing to acknowledge), false after any
  // failure it reported or when it could not run (no emitter, no certificate loaded).
  bool VerificarNotas();
  // The radar rows of the last three months with their texts and whether they were imported. A failure raises.
  std::vector<TLinhaRadar> Listar();
  // Asks the event's question (and, when it needs one, the justification) and sends it for the key; false when
  // not asked, refused or failed (each shown). A justification that RecusaJustificativa refuses sends nothing.
  bool Manifestar(const TManifestoRadar& manifesto, const std::string& chave);
  // The download of the note of the key through the distribution service, saved byte for byte as the key +
  // ".xml" in the process's private temporary folder: true with that file's full name. Every failure is shown.
  bool BaixarXML(const std::string& chave, std::string& arquivo);
  // The service status as the radar checks it: false after showing "Erro ao verificar comunicação com o
  // servidor da Sefaz." and the reason (the status window closed first); an exception of the check is ignored.
  bool ServicoDisponivel();

 private:
  // The emitter, or a raise with why there is none.
  nfe::TEmissorNFe& Emissor() const;

  db::TConnection& fConector;
  nfe::TEmissorNFe* fEmissor;
  std::string fMotivoSemEmissor;
};

}  // namespace inbound
