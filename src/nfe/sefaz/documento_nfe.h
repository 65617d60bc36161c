#pragma once
// The note of one NF-e document that comes from outside (a supplier's file, a download, a stored file printed
// again), read as XML rather than as text: what a signature covers is what the note is read from. The document's
// root is an nfeProc holding exactly one NFe and one protNFe, or a bare NFe; the NFe holds its infNFe, optionally
// infNFeSupl, and the signature whose one Reference names that infNFe's Id; the protocol holds infProt with its
// fields. Anything else at those levels (another element, a comment, text) refuses the document.
#include <string>

namespace nfe {

enum class TFalhaDocumento {
  fdNenhuma,    // read
  fdNaoXML,     // not a well-formed XML document (or in an encoding it does not declare)
  fdDTD,        // carries a DOCTYPE
  fdNaoNFe,     // XML, but its root is no nfeProc or NFe of the NF-e namespace
  fdEstrutura,  // an nfeProc or NFe holding more, less or other than one note, its signature and its protocol
};

struct TDocumentoNFe {
  TFalhaDocumento Falha = TFalhaDocumento::fdNaoXML;
  // The note rebuilt, UTF-8 without declaration, from the serialised NFe and protNFe elements alone (comments and
  // processing instructions dropped), under an nfeProc when the document had one.
  std::string Texto;
};

// The bytes parsed as one document in the encoding it declares (UTF-8 when none; a byte-order mark decides).
TDocumentoNFe LerDocumentoNFe(const std::string& bytes);

}  // namespace nfe
