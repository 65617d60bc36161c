#pragma once
// The reader of an NFe or nfeProc text into the document, layout by layout, the inverse of TNFeW. The text is parsed
// once (no DTD, no entity expansion, no network) and every group is read from its place in the layout: the note
// from the NFe's infNFe, the signature from the NFe's own Signature, the protocol from nfeProc/protNFe/infProt.
// An element anywhere else is not read, and an escaped text stays a text.
#include <string>
#include <vector>

#include "dfe/xml_externo.h"
#include "dfe/xml_reader.h"
#include "nfe/model/nfe_document.h"
#include "platform/rtl/persistent.h"

namespace nfe {

class TNFeR : public TPersistent {
 public:
  // The document is not owned.
  explicit TNFeR(TNFe* ANFe) : NFe(ANFe) {}
  std::string ClassName() const override { return "TNFeR"; }

  // The text to read, UTF-8 (whatever its declaration says).
  std::string Arquivo;
  TNFe* NFe;

  // True when infNFe's Id and version were found and the whole text was read; false for a text that is no
  // well-formed XML or holds a DOCTYPE. Lists are emptied before they are read; other fields change only when
  // their group is found. Only unprefixed elements are read (SEFAZ refuses namespace prefixes). The toolkit's
  // conversion error of a malformed date, time, item number, day or municipality gets through, leaving what was
  // read so far.
  bool LerXml();

 private:
  // Level nivel becomes the item-th child named so of level nivel - 1 (level 0 is infNFe, level 1 an item's
  // det while items are read), and the group the fields are read from; false when there is none.
  bool Em(int nivel, const std::string& nome, int item = 1);
  Variant Campo(TfscTipoCampo Tipo, const std::string& TAG);
  std::string CNPJCPF();
  std::string Texto(const std::string& TAG);
  std::string Bruto(const std::string& TAG);
  int Inteiro(const std::string& TAG);
  Currency Moeda(const std::string& TAG);
  double Real(const std::string& TAG);
  TDateTime Data(const std::string& TAG);
  TDateTime DataHora(const std::string& TAG);

  void LerIde();
  void LerNFref();
  void LerEndereco(TEndereco& Endereco);
  void LerEmit();
  void LerAvulsa();
  void LerDest();
  void LerLocal(const std::string& Grupo, TLocal& Local);
  void LerAutXML();
  void LerItens();
  void LerProd(TProd& Prod);
  void LerImposto(TDetCollectionItem& Item);
  void LerICMS(TICMS& ICMS);
  void LerTotal();
  void LerTransp();
  void LerCobr();
  void LerPag();
  void LerInfAdic();
  void LerFechamento();
  void LerAssinatura(const TNoXML& NFe);
  void LerProtocolo(const TNoXML& infProt);

  std::vector<TNoXML> fNivel;
  TNoXML fAtual;
  bool fNoItem = false;
};

}  // namespace nfe
