#pragma once
// The check every NF-e read from outside passes before anything of it is listed, shown or stored: no DOCTYPE,
// a signature that holds, made with a certificate of the emitter that chains to a trusted root of the
// installation, and SEFAZ's authorisation protocol of that very note. Each refusal reason is the text the
// operator reads after the file name.
#include <cstdint>
#include <functional>
#include <string>

#include "dfe/fsc_conversao_document.h"
#include "nfe/sefaz/documento_nfe.h"
#include "platform/db/connection.h"

namespace crypto {
class TTrustedCertificates;
}

namespace nfe {
class NotaFiscal;
class TDAZoNFe;
class TNotasFiscais;
struct TSituacaoNFe;
}

namespace inbound {

// The confirmation of a key by SEFAZ's protocol consultation, in the environment the note was issued in.
using TConsultarSituacao = std::function<nfe::TSituacaoNFe(const std::string& chave, TfscTipoAmbiente ambiente)>;
// The consultation through the program's NF-e emitter when it is configured with a certificate; empty (no
// confirmation) otherwise. Shows nothing.
TConsultarSituacao ConsultaPeloEmissor(db::TConnection& conector);
// The refusal of a note by SEFAZ's answer ("" when SEFAZ holds it authorised, 100 or 150, under the digest of
// its signature); an answer that did not come refuses nothing.
std::string RecusaSituacao(const nfe::TSituacaoNFe& situacao, const std::string& digest);
// The mark of a note SEFAZ could not confirm: "não confirmada pela SEFAZ: " + the failure.
std::string RessalvaSemConfirmacao(const nfe::TSituacaoNFe& situacao);
inline const std::string kRessalvaSefaz = "não confirmada pela SEFAZ";

// The reasons, as shown.
inline const std::string kRecusaDTD = "XML com DTD não é aceito.";
inline const std::string kRecusaAssinatura = "assinatura digital inválida.";
inline const std::string kRecusaCertificado = "certificado da assinatura não pertence ao emitente.";
inline const std::string kRecusaSemProtocolo = "sem protocolo de autorização.";
inline const std::string kRecusaCadeia = "O certificado do emitente não pertence a uma cadeia confiável.";
inline const std::string kRecusaOutroDigest =
    "a SEFAZ tem autorizada outra versão desta nota (o digVal do protocolo não confere).";
inline const std::string kRecusaProtocolo = "protocolo de autorização não confere com a nota.";
inline const std::string kRecusaNaoXML = "o arquivo não é um XML válido.";
inline const std::string kRecusaNaoNFe = "o arquivo não é uma NF-e.";
// Followed by what is not the layout's (or the schema's message) and ".".
inline const std::string kRecusaLeiaute = "o arquivo não segue o leiaute da NF-e: ";
inline const std::string kRecusaTamanho = "o arquivo passa de 5 MB, o tamanho máximo de uma NF-e.";
inline const std::string kRecusaNaoArquivo = "não é um arquivo comum (atalho, fila ou dispositivo).";
inline const std::string kRecusaIlegivel = "o arquivo não pôde ser lido.";
// The largest file read as a note.
inline constexpr std::uintmax_t kTamanhoMaximoNota = 5u * 1024u * 1024u;
// "nota não autorizada (status " + code + ")."
std::string RecusaStatus(int cStat);

// The setting (group InfoGeral) naming the folder of the trusted root and intermediate certificates.
inline constexpr const char* kChavePastaConfiaveis = "PastaCertificadosConfiaveis";
// The trust folder: the setting's folder, else "Certificados/Confiaveis/" of the program folder. Ends with "/".
std::string PastaConfiaveis(db::TConnection& conector);
// "A cadeia dos certificados não foi conferida: instale as autoridades certificadoras da ICP-Brasil em " +
// pasta + "."
std::string AvisoCadeiaNaoConferida(const std::string& pasta);
// "O arquivo " + arquivo + " da pasta de certificados confiáveis não pôde ser lido por inteiro e foi ignorado."
std::string AvisoConfiavelIlegivel(const std::string& arquivo);

// The text holds a document type declaration (or an entity declaration), which a note never needs: such a file is
// refused before any parser reads it.
bool TemDTD(const std::string& xml);

// Reads a note's file into bytes: a regular file itself (no link, FIFO or device), up to the size cap. "" when read,
// else the refusal reason.
std::string LerArquivoDeNota(const std::string& arquivo, std::string& bytes);
// The reason a document from outside gives no note ("" when it gave one): what is not the layout's is named
// (detalhe), a Reference that does not name the note is refused as its signature is.
std::string MotivoDocumento(nfe::TFalhaDocumento falha, const std::string& detalhe = "");

// A component ready for the check: the OpenSSL and libxml2 back-ends, and the installation's schema folder (the
// setting NFe/pastaSchemas, else the program folder's Schemas/).
void PrepararVerificacao(nfe::TDAZoNFe& componente, db::TConnection& conector);
// The one way a note from outside enters a list: the document is checked by structure and against the official
// schema of its version, then read into a note added to the list. "" when added, else the refusal reason (nothing
// added).
std::string CarregarNotaRecebida(nfe::TNotasFiscais& notas, const std::string& bytes);

// The refusal reason of a note read from that text, empty when it passes. The signature is checked through the
// note's own component (the digest over the infNFe its Reference names and the signature value under the
// certificate the signature carries); the certificate that verified it, and no other, is then read into a facade
// of the check's own, so whatever certificate the component's owner holds stays loaded, for its CNPJ and for its
// chain through the trusted certificates at the note's emission; the DigestValue that matched is the one the
// protocol must carry. Without trusted certificates (nullptr or none in the folder) the chain is not verified.
std::string MotivoRecusa(nfe::NotaFiscal& nota, const crypto::TTrustedCertificates* confiaveis);

}  // namespace inbound
