#pragma once
// The authorisation protocol of a note (protNFe/infProt) and the joining of a signed note with it into the
// stored document nfeProc.
#include <string>

#include "dfe/fsc_conversao.h"
#include "dfe/xml_writer.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/persistent.h"

namespace nfe {

class TProcNFe : public TPersistent {
 public:
  TProcNFe();
  std::string ClassName() const override { return "TProcNFe"; }

  // Its XML text and alert list are the results of GerarXML; never copied.
  TGerador Gerador;
  std::string PathNFe;
  std::string PathRetConsReciNFe;
  std::string PathRetConsSitNFe;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  std::string chNFe;
  TDateTime dhRecbto = 0;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  std::string Versao;
  int cMsg = 0;
  std::string xMsg;
  std::string XML_NFe;
  std::string XML_prot;

  // Every field but the writer, from another TProcNFe; any other source raises EConvertError.
  void Assign(const TPersistent& Source) override;

  // Joins the note with its protocol into nfeProc in Gerador.ArquivoFormatoXML: from XML_NFe and XML_prot
  // when either is set, else from the files or the fields. True only when nfeProc was written without
  // alerts. EFileError for an existing file that cannot be read.
  bool GerarXML();

 private:
  std::string ProtocoloDoRecibo(const std::string& chave);
  std::string ProtocoloDaConsulta();
  std::string ProtocoloDosCampos() const;
};

}  // namespace nfe
