#pragma once
// The note of one NF-e document that comes from outside (a supplier's file, a download, a stored file printed
// again), read as XML rather than as text: what a signature covers is what the note is read from. The document's
// root is an nfeProc holding exactly one NFe and one protNFe, or a bare NFe; the NFe holds its infNFe, optionally
// infNFeSupl, and the signature whose one Reference names that infNFe's Id; the protocol holds infProt with its
// fields; infNFeSupl holds qrCode and urlChave alone. Anything else at those levels (another element, a comment,
// text) refuses the document, its place named.
#include <string>

namespace nfe {

enum class TFalhaDocumento {
  fdNenhuma,    // read
  fdNaoXML,     // not a well-formed XML document (or in an encoding it does not declare)
  fdDTD,        // carries a DOCTYPE
  fdNaoNFe,     // XML, but its root is no nfeProc or NFe of the NF-e namespace
  fdEstrutura,  // an nfeProc or NFe holding more, less or other than one note, its signature and its protocol
  fdAssinatura,  // a signature whose one Reference does not name the note's infNFe
  fdLeiaute,     // refused by the official schema of its version
};

struct TDocumentoNFe {
  TFalhaDocumento Falha = TFalhaDocumento::fdNaoXML;
  // The note rebuilt, UTF-8 without declaration, from the serialised NFe and protNFe elements alone (comments and
  // processing instructions dropped), under an nfeProc when the document had one.
  std::string Texto;
  // fdEstrutura: what in the document is not the layout's ("um segundo NFe em nfeProc"); fdLeiaute: the schema's
  // message.
  std::string Estrutura;
  // The layout version of infNFe ("4.00"), and whether the document is an nfeProc.
  std::string Versao;
  bool Processada = false;
};

// The bytes parsed as one document in the encoding it declares (UTF-8 when none; a byte-order mark decides).
TDocumentoNFe LerDocumentoNFe(const std::string& bytes);

}  // namespace nfe
