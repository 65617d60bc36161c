#pragma once
// The check every NF-e read from outside passes before anything of it is listed, shown or stored: no DOCTYPE,
// a signature that holds, made with a certificate of the emitter, and SEFAZ's authorisation protocol of that very
// note. Each refusal reason is the text the operator reads after the file name.
#include <string>

namespace nfe {
class NotaFiscal;
}

namespace inbound {

// The reasons, as shown.
inline const std::string kRecusaDTD = "XML com DTD não é aceito.";
inline const std::string kRecusaAssinatura = "assinatura digital inválida.";
inline const std::string kRecusaCertificado = "certificado da assinatura não pertence ao emitente.";
inline const std::string kRecusaSemProtocolo = "sem protocolo de autorização.";
inline const std::string kRecusaProtocolo = "protocolo de autorização não confere com a nota.";
// "nota não autorizada (status " + code + ")."
std::string RecusaStatus(int cStat);

// The text holds a document type declaration (or an entity declaration), which a note never needs: such a file is
// refused before any parser reads it.
bool TemDTD(const std::string& xml);

// The refusal reason of a note read from that text, empty when it passes. The signature is checked through the
// note's own component (the digest over infNFe and the signature value under the certificate the signature
// carries); the certificate is then read into a facade of the check's own, so whatever certificate the
// component's owner holds stays loaded.
std::string MotivoRecusa(nfe::NotaFiscal& nota);

}  // namespace inbound
