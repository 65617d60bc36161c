#pragma once
// The check every NF-e read from outside passes before anything of it is listed, shown or stored: no DOCTYPE,
// a signature that holds, made with a certificate of the emitter, and SEFAZ's authorisation protocol of that very
// note. Each refusal reason is the text the operator reads after the file name.
#include <cstdint>
#include <string>

#include "fiscal/nfe/sefaz/documento_nfe.h"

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
inline const std::string kRecusaNaoXML = "o arquivo não é um XML válido.";
inline const std::string kRecusaNaoNFe = "o arquivo não é uma NF-e.";
inline const std::string kRecusaTamanho = "o arquivo passa de 5 MB, o tamanho máximo de uma NF-e.";
inline const std::string kRecusaNaoArquivo = "não é um arquivo comum (atalho, fila ou dispositivo).";
inline const std::string kRecusaIlegivel = "o arquivo não pôde ser lido.";
// The largest file read as a note.
inline constexpr std::uintmax_t kTamanhoMaximoNota = 5u * 1024u * 1024u;
// "nota não autorizada (status " + code + ")."
std::string RecusaStatus(int cStat);

// The text holds a document type declaration (or an entity declaration), which a note never needs: such a file is
// refused before any parser reads it.
bool TemDTD(const std::string& xml);

// Reads a note's file into bytes: a regular file itself (no link, FIFO or device), up to the size cap. "" when read,
// else the refusal reason.
std::string LerArquivoDeNota(const std::string& arquivo, std::string& bytes);
// The reason a document from outside gives no note ("" when it gave one): a wrapped or otherwise extended note
// is refused as its signature is, since the signature does not cover what it adds.
std::string MotivoDocumento(nfe::TFalhaDocumento falha);

// The refusal reason of a note read from that text, empty when it passes. The signature is checked through the
// note's own component (the digest over infNFe and the signature value under the certificate the signature
// carries); the certificate is then read into a facade of the check's own, so whatever certificate the
// component's owner holds stays loaded.
std::string MotivoRecusa(nfe::NotaFiscal& nota);

}  // namespace inbound
