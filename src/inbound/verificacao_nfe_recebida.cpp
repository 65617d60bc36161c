/*
 * Decides whether a received NF-e is accepted and words the refusal when it is not. The bytes of a
 * file are read under a size cap, screened for a DTD and loaded into a note; the note then has its
 * signature, signer, certificate chain and authorization protocol checked against each other. The
 * checks that return text share one convention: an empty string means no objection, anything else
 * is the message to show. A query to SEFAZ is a separate step whose answer is turned into the same
 * kind of text.
 */
#include "inbound/verificacao_nfe_recebida.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "database/sql_helpers.h"
#include "dfe/text_number.h"
#include "dfe/xml_externo.h"
#include "dfe/xml_reader.h"
#include "emission/emissor_nfe_factory.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "nfe/sefaz/ssl/dfe_ssl.h"
#include "platform/crypto/certificate.h"
#include "platform/crypto/certificate_chain.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace inbound {

// Returns an empty function when there is no emitter or no configured certificate, so test the
// result before calling it. The lambda keeps a plain pointer and must not be called after the
// emitter is gone.
TConsultarSituacao ConsultaPeloEmissor(db::TConnection& conector) {
  const nfe::TEmissorObtido obtido = nfe::TEmissorNFeFactory::ObterEmissorNFe(nfe::toNFe, conector, nfe::toDownload);
  if (!obtido.Emissor || !nfe::TEmissorNFe::CertificadoConfigurado()) return {};
  nfe::TEmissorNFe* emissor = obtido.Emissor;
  return [emissor](const std::string& chave, TfscTipoAmbiente ambiente) {
    return emissor->ConsultarSituacao(chave, ambiente);
  };
}

std::string RecusaSituacao(const nfe::TSituacaoNFe& situacao, const std::string& digest) {
  // An unanswered query also gives "", which is not a confirmation: the caller has to look at
  // Respondida and use RessalvaSemConfirmacao for that case.
  if (!situacao.Respondida) return "";
  // Either authorized status is accepted only if SEFAZ holds the same digest; otherwise the key
  // exists but for other content.
  if (situacao.cStat == 100 || situacao.cStat == 150)
    return situacao.digVal == digest ? "" : kRecusaOutroDigest;
  return "a SEFAZ respondeu " + std::to_string(situacao.cStat) + " - " + Trim(situacao.xMotivo) + ".";
}

std::string RessalvaSemConfirmacao(const nfe::TSituacaoNFe& situacao) {
  return kRessalvaSefaz + ": " + Trim(situacao.Falha);
}

std::string RecusaStatus(int cStat) { return "nota não autorizada (status " + std::to_string(cStat) + ")."; }

bool TemDTD(const std::string& xml) {
  // Searches the raw text without parsing it, so a match inside a comment or CDATA section counts
  // as well.
  return xml.find("<!DOCTYPE") != std::string::npos || xml.find("<!ENTITY") != std::string::npos;
}

namespace {

// The signing certificate names the emitter: its CNPJ root (the first eight digits) or its CPF.
bool CertificadoDoEmitente(const std::string& certificadoBase64, const std::string& emitente) {
  if (certificadoBase64.empty() || emitente.empty()) return false;
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  try {
    if (!ssl.CarregarCertificadoPublico(certificadoBase64)) return false;
    const std::string doc = ApenasDigitos(ssl.CertCNPJ());
    // A head office certificate may sign for a branch: 12345678000195 matches emitter
    // 12345678000276, since both begin with 12345678. A CPF has no such root and must match whole.
    if (emitente.size() == 14) return doc.size() == 14 && doc.compare(0, 8, emitente, 0, 8) == 0;
    return emitente.size() == 11 && doc == emitente;
  } catch (const std::exception&) {
    // A certificate that cannot be loaded or read counts as not belonging to the emitter.
    return false;
  }
}

// The note's emission as an instant, by the offset its dhEmi carries: the wall-clock time read into the note
// is of no known zone, and a certificate issued that same day is valid from a moment of it. A note of date only
// is taken at that date in UTC.
int64_t InstanteDaEmissao(const nfe::NotaFiscal& nota) {
  int64_t segundos = 0;
  if (const TXmlDocPtr doc = InterpretarTextoXML(nota.XMLOriginal())) {
    const TNoXML raiz(xmlDocGetRootElement(doc.get()));
    // The root may be the nfeProc envelope or the bare NFe; both lead to the same infNFe/ide path.
    const TNoXML nfe = raiz.Nome() == "nfeProc" ? raiz.Filho("NFe") : raiz;
    if (InstanteUTC(nfe.Filho("infNFe").Filho("ide").Campo("dhEmi"), segundos)) return segundos;
  }
  return DateTimeToUnix(nota.NFe().Ide.dEmi);
}

// The signing certificate chains to a trusted root, each link valid when the note was issued.
bool CadeiaConfiavel(const std::string& certificadoBase64, int64_t emissao,
                     const crypto::TTrustedCertificates& confiaveis) {
  std::string der;
  if (!crypto::Base64Decode(certificadoBase64, der)) return false;
  const crypto::X509Ptr certificado = crypto::CertificateFromDer(der);
  // Validity is tested at the emission instant, not today, so an old note stays acceptable after
  // its certificate expires.
  return certificado && confiaveis.Verifies(certificado.get(), emissao);
}

}  // namespace

std::string PastaConfiaveis(db::TConnection& conector) {
  std::string pasta = Trim(GetConfig("InfoGeral", kChavePastaConfiaveis, Variant(""), conector).AsString());
  if (pasta.empty()) pasta = ApplicationFolder() + "Certificados/Confiaveis/";
  // The default above guarantees a non-empty string here, which back() needs. The result ends in a
  // slash, so file names can be appended directly.
  if (pasta.back() != '/') pasta += '/';
  return pasta;
}

std::string AvisoCadeiaNaoConferida(const std::string& pasta) {
  return "A cadeia dos certificados não foi conferida: instale as autoridades certificadoras da ICP-Brasil em " +
         pasta + ".";
}

std::string AvisoConfiavelIlegivel(const std::string& arquivo) {
  return "O arquivo " + arquivo + " da pasta de certificados confiáveis não pôde ser lido por inteiro e foi ignorado.";
}

std::string LerArquivoDeNota(const std::string& arquivo, std::string& bytes) {
  bytes.clear();
  // Opened without following a link and without waiting on a FIFO, then checked for what it is.
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // With O_NOFOLLOW, a link as the last path component fails with ELOOP, which is reported as not
  // being a regular file rather than as unreadable.
  if (fd < 0) return errno == ELOOP ? kRecusaNaoArquivo : kRecusaIlegivel;
  struct stat st {};
  std::string motivo;
  if (::fstat(fd, &st) != 0)
    motivo = kRecusaIlegivel;
  else if (!S_ISREG(st.st_mode))
    motivo = kRecusaNaoArquivo;
  else if (static_cast<std::uintmax_t>(st.st_size) > kTamanhoMaximoNota)
    motivo = kRecusaTamanho;
  char bloco[65536];
  // A reason found by fstat skips the loop but still reaches the close below, so the descriptor is
  // released on each path.
  while (motivo.empty()) {
    const ssize_t n = ::read(fd, bloco, sizeof bloco);
    // A read interrupted by a signal has transferred nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) motivo = kRecusaIlegivel;
    if (n <= 0) break;
    bytes.append(bloco, static_cast<size_t>(n));
    // A file that grows while read is held to the same cap.
    if (bytes.size() > kTamanhoMaximoNota) motivo = kRecusaTamanho;
  }
  ::close(fd);
  // A refused file leaves no partial content with the caller. An empty regular file is not refused
  // here: it returns "" with empty bytes.
  if (!motivo.empty()) bytes.clear();
  return motivo;
}

namespace {
// Counted in UTF-8 characters, not bytes, so the cut never splits an accented letter.
constexpr size_t kTamanhoDetalhe = 200;
}  // namespace

std::string MotivoDocumento(nfe::TFalhaDocumento falha, const std::string& detalhe) {
  switch (falha) {
    case nfe::TFalhaDocumento::fdNenhuma:
      return "";
    case nfe::TFalhaDocumento::fdNaoXML:
      return kRecusaNaoXML;
    case nfe::TFalhaDocumento::fdDTD:
      return kRecusaDTD;
    case nfe::TFalhaDocumento::fdNaoNFe:
      return kRecusaNaoNFe;
    case nfe::TFalhaDocumento::fdEstrutura:
    case nfe::TFalhaDocumento::fdLeiaute: {
      // The schema's message may quote a whole value: a line of the list says enough in its first characters.
      std::string texto = Trim(detalhe);
      if (Utf8Length(texto) > kTamanhoDetalhe) texto = Utf8Left(texto, kTamanhoDetalhe) + "…";
      // Drops the message's own full stop because one is added below; a shortened text ends in the
      // ellipsis and is left alone.
      if (!texto.empty() && texto.back() == '.') texto.pop_back();
      return kRecusaLeiaute + texto + ".";
    }
    case nfe::TFalhaDocumento::fdAssinatura:
      break;
  }
  // Reached by fdAssinatura, and by a value outside the enumeration, which is thus refused too.
  return kRecusaAssinatura;
}

void PrepararVerificacao(nfe::TDAZoNFe& componente, db::TConnection& conector) {
  componente.Configuracoes().Geral().SetSSLLib(libOpenSSL);
  const std::string schemas = Trim(GetConfig("NFe", "pastaSchemas", Variant(""), conector).AsString());
  // With no configured folder, the component keeps the schema path it already has.
  if (!schemas.empty()) componente.Configuracoes().Arquivos().SetPathSchemas(schemas);
}

std::string CarregarNotaRecebida(nfe::TNotasFiscais& notas, const std::string& bytes) {
  // Runs before the loader so that text with a DTD never reaches the XML parser from here.
  if (TemDTD(bytes)) return kRecusaDTD;
  if (bytes.size() > kTamanhoMaximoNota) return kRecusaTamanho;
  std::string detalhe;
  const nfe::TFalhaDocumento falha = notas.LoadFromRecebido(bytes, detalhe);
  return MotivoDocumento(falha, detalhe);
}

// The first failing check gives the reason. The order matters: the signer, chain and protocol
// checks rely on the certificate and digest that the signature check has confirmed.
std::string MotivoRecusa(nfe::NotaFiscal& nota, const crypto::TTrustedCertificates* confiaveis) {
  const nfe::TNFe& n = nota.NFe();
  if (n.signature.DigestValue.empty() || n.signature.X509Certificate.empty()) return kRecusaAssinatura;
  bool assinada = false;
  try {
    assinada = nota.VerificarAssinatura();
  } catch (const std::exception&) {
    assinada = false;
  }
  // What the verifier checked must be what the note was read with.
  const TDFeSSL::TAssinaturaVerificada& verificada = nota.AssinaturaVerificada();
  if (!assinada || verificada.Certificado != n.signature.X509Certificate ||
      verificada.Digest != n.signature.DigestValue)
    return kRecusaAssinatura;
  if (!CertificadoDoEmitente(verificada.Certificado, ApenasDigitos(n.Emit.CNPJCPF))) return kRecusaCertificado;
  // With a null or empty trusted list the chain is not checked and the note can still pass;
  // AvisoCadeiaNaoConferida has the text that says so.
  if (confiaveis && confiaveis->Count() > 0 &&
      !CadeiaConfiavel(verificada.Certificado, InstanteDaEmissao(nota), *confiaveis))
    return kRecusaCadeia;
  const nfe::TProcNFe& p = n.procNFe;
  // Only a protocol with all three fields blank counts as absent; a partly filled one goes on and
  // is judged by the next checks.
  if (p.chNFe.empty() && p.nProt.empty() && p.cStat == 0) return kRecusaSemProtocolo;
  // Ties the protocol to this note by key and by the verified digest, so a genuine protocol of
  // another note does not serve.
  if (ApenasDigitos(p.chNFe) != nota.NumID() || p.digVal != verificada.Digest) return kRecusaProtocolo;
  if (p.cStat != 100 && p.cStat != 150) return RecusaStatus(p.cStat);
  return "";
}

}  // namespace inbound
