/*
 * Checks a received NF-e in a fixed order and stops at the first failure, so one reason comes
 * back. MotivoRecusa goes from the signature to the certificate's holder and then to the protocol.
 * TemDTD works on the raw text and is not called by MotivoRecusa, so the caller has to run it
 * before parsing.
 */
#include "fiscal/nfe/inbound/verificacao_nfe_recebida.h"

#include "fiscal/nfe/sefaz/notas_fiscais.h"
#include "fiscal/nfe/sefaz/ssl/dfe_ssl.h"
#include "fiscal/toolkit/text_number.h"

namespace inbound {

std::string RecusaStatus(int cStat) { return "nota não autorizada (status " + std::to_string(cStat) + ")."; }

bool TemDTD(const std::string& xml) {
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
    // For a company only the root has to match, so a branch may sign with the head office's
    // certificate: 12345678000195 is accepted for emitter 12345678000299. A CPF must match in
    // full.
    if (emitente.size() == 14) return doc.size() == 14 && doc.compare(0, 8, emitente, 0, 8) == 0;
    return emitente.size() == 11 && doc == emitente;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string MotivoRecusa(nfe::NotaFiscal& nota) {
  const nfe::TNFe& n = nota.NFe();
  if (n.signature.DigestValue.empty() || n.signature.X509Certificate.empty()) return kRecusaAssinatura;
  bool assinada = false;
  try {
    // An exception while verifying counts as a failed signature, so the caller gets a reason and
    // not a throw.
    assinada = nota.VerificarAssinatura();
  } catch (const std::exception&) {
    assinada = false;
  }
  if (!assinada) return kRecusaAssinatura;
  if (!CertificadoDoEmitente(n.signature.X509Certificate, ApenasDigitos(n.Emit.CNPJCPF))) return kRecusaCertificado;
  const nfe::TProcNFe& p = n.procNFe;
  // The protocol is missing only when all three fields are blank; a partly filled one goes on to
  // the comparisons below.
  if (p.chNFe.empty() && p.nProt.empty() && p.cStat == 0) return kRecusaSemProtocolo;
  // The key alone is not enough: the digest ties the protocol to this exact content.
  if (ApenasDigitos(p.chNFe) != nota.NumID() || p.digVal != n.signature.DigestValue) return kRecusaProtocolo;
  if (p.cStat != 100 && p.cStat != 150) return RecusaStatus(p.cStat);
  return "";
}

}  // namespace inbound
