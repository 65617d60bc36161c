#pragma once
// The download of one NF-e by its access key for the XML import: the key's check digit, the vendor's download
// service behind its services endpoint (the "Sem Certificado" way, protected by a captcha) and the file the
// downloaded note is written to, which the radar's download shares.
#include <string>
#include <vector>

#include "platform/db/connection.h"

namespace inbound {

inline constexpr const char* kTituloDownload = "Download XML";

// The settings of the vendor's download service, group "InfoGeral" of `configuracoes`: its services endpoint
// (an https address; empty: the service is not configured) and the trusted roots that verify it (empty: the
// system store).
inline constexpr const char* kChaveUrlDownload = "URLDownloadXML";
inline constexpr const char* kChaveCaDownload = "ArquivoCADownloadXML";
// The redirects the download service's requests follow at most.
inline constexpr long kMaximoRedirecionamentos = 5;

// 44 digits whose last one is the modulo-11 check digit of the first 43.
bool ChaveDownloadValida(const std::string& chave);

// Writes the downloaded text byte for byte as the key + ".xml" in the process's private temporary folder and
// returns the file's full name. A key that is not 44 digits, or a failed write, raises Exception.
std::string GravarXMLBaixado(const std::string& chave, const std::string& texto);

inline const std::string kRecusaOutraChave = "A nota baixada não é a da chave informada.";

// The reason the inbound check refuses the text downloaded for that key ("" when it passes): no DTD, one NF-e
// document as the folder import reads it, the note's own key the key asked for, and its signature, certificate, chain
// (through the installation's trust folder) and authorisation protocol as the folder import checks them.
std::string MotivoRecusaBaixada(db::TConnection& conector, const std::string& xml, const std::string& chave);

// The answer of the vendor's service to one request.
struct TRespostaDownload {
  std::string Texto;      // "" when nothing came or the service refused
  bool Recusada = false;  // the answer held "[ERRO_" (already shown)
};

class TServicoDownloadXML {
 public:
  // The settings are read from the connection at each request.
  explicit TServicoDownloadXML(db::TConnection& conector);

  // Asks the services endpoint (multipart "serv" = "nfe") for the download service's address, then posts the
  // fields ("name=value" each) there as a form; each step tried up to three times while its answer is empty,
  // every failed attempt shown in an information box. An answer holding "[ERRO_" is shown in an error box and
  // comes back empty and Recusada. A service that is not configured, or an address that is not https, raises
  // Exception.
  TRespostaDownload EnviarRequisicao(const std::vector<std::string>& campos);

 private:
  db::TConnection& fConector;
};

}  // namespace inbound
