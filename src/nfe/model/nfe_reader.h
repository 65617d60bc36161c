#pragma once
// The reader of an NFe or nfeProc text into the document: it finds groups and fields by their tag names
// with the toolkit's text reader, layout by layout, the inverse of TNFeW.
#include <string>

#include "dfe/xml_reader.h"
#include "nfe/model/nfe_document.h"
#include "platform/rtl/persistent.h"

namespace nfe {

class TNFeR : public TPersistent {
 public:
  // The document is not owned.
  explicit TNFeR(TNFe* ANFe) : NFe(ANFe) {}
  std::string ClassName() const override { return "TNFeR"; }

  // Leitor.Arquivo holds the text to read.
  TLeitor Leitor;
  TNFe* NFe;

  // True when infNFe's Id and version were found and the whole text was read. Lists are emptied before
  // they are read; other fields change only when their group is found. The toolkit's conversion error of a
  // malformed date, time, item number, day or municipality gets through, leaving what was read so far.
  bool LerXml();

 private:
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
  void LerItem(TDetCollectionItem& Item, int nItem, char Aspas);
  void LerProd(TProd& Prod);
  void LerImposto(TDetCollectionItem& Item);
  void LerICMS(TICMS& ICMS);
  void LerTotal();
  void LerTransp();
  void LerCobr();
  void LerPag();
  void LerInfAdic();
  void LerFechamento();
  void LerAssinaturaEProtocolo();
};

}  // namespace nfe
