#pragma once
// The small SEFAZ messages: the requests of the status, consult, voiding, receipt and registry services and
// the readers of the status and voiding answers. Writers never raise: problems become alerts of their
// Gerador and the message is still complete. Readers return false when the answer element is missing.
#include <memory>
#include <string>

#include "dfe/fsc_conversao.h"
#include "dfe/signature.h"
#include "dfe/xml_reader.h"
#include "dfe/xml_writer.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/persistent.h"

namespace nfe {

// The xmlns attribute of the national NF-e namespace, as the services pass it to the writers.
std::string AtributoNameSpaceNFe();

// The fields every SEFAZ answer opens with.
struct TCabecalhoRetorno {
  TfscTipoAmbiente tpAmb = taHomologacao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;

  // From the first occurrence of each tag in the reader's current group; absent tags read as empty or 0.
  void LerCabecalho(TLeitor& Leitor);
};

class TConsStatServ {
 public:
  // AVersao is the versao attribute, ANameSpace goes unchanged into the start tag, AtagGrupoMsg is appended to
  // the root's name, AGerarcUF writes cUF.
  TConsStatServ(std::string AVersao, std::string ANameSpace, std::string AtagGrupoMsg, bool AGerarcUF);

  TGerador Gerador;
  TfscTipoAmbiente tpAmb = taHomologacao;
  int cUF = 0;

  bool GerarXML();
  // Now as "yyyymmddhhnnss" + "-ped-sta.xml".
  std::string ObterNomeArquivo() const;

 private:
  std::string FVersao, FNameSpace, FtagGrupoMsg;
  bool FGerarcUF;
};

class TRetConsStatServ : public TCabecalhoRetorno {
 public:
  explicit TRetConsStatServ(std::string AtagGrupoMsg = "");

  TLeitor Leitor;
  std::string versao;
  TDateTime dhRecbto = 0;
  int tMed = 0;
  TDateTime dhRetorno = 0;
  std::string xObs;

  // Reads Leitor.Arquivo; false when retConsStatServ is missing or cannot be read.
  bool LerXml();

 private:
  std::string FtagGrupoMsg;
};

class TConsSitNFe {
 public:
  TGerador Gerador;
  TfscTipoAmbiente tpAmb = taHomologacao;
  std::string chNFe;
  std::string Versao;

  bool GerarXML();
  // The key's digits + "-ped-sit.xml".
  std::string ObterNomeArquivo() const;
};

class TRetInutNFe : public TCabecalhoRetorno {
 public:
  TLeitor Leitor;
  std::string versao;
  std::string Id;
  std::string xJust;
  int ano = 0;
  std::string CNPJ;
  int Modelo = 0;
  int Serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  TDateTime dhRecbto = 0;
  std::string nProt;

  // Reads Leitor.Arquivo: the answer, or the request's infInut; false when both are missing or on an error.
  bool LerXml();
};

class TinutNFe {
 public:
  TinutNFe();

  TGerador Gerador;
  TLeitor Leitor;
  TfscTipoAmbiente tpAmb = taHomologacao;
  int cUF = 0;
  // Above 2000 reduced by 2000 in place by GerarXML.
  int ano = 0;
  // A CPF is accepted for state 51.
  std::string CNPJ;
  int modelo = 0;
  int serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  std::string xJust;
  std::string ID;
  std::string Versao;
  TRetInutNFe& RetInutNFe() { return *FRetInutNFe; }
  const TRetInutNFe& RetInutNFe() const { return *FRetInutNFe; }
  // Written only when its URI is set.
  TSignature signature;
  // The text last read that held an infInut.
  std::string XML;

  // Builds ID and writes inutNFe.
  bool GerarXML();
  // The ID's digits + "-ped-inu.xml".
  std::string ObterNomeArquivo() const;
  // A stored voiding request, with its answer when the text holds one. EFileError for an unreadable file.
  bool LerXML(const std::string& CaminhoArquivo);
  bool LerXMLFromString(const std::string& AXML);

 private:
  std::unique_ptr<TRetInutNFe> FRetInutNFe;
};

class TConsReciDFe {
 public:
  TConsReciDFe(std::string AVersao, std::string ANameSpace, std::string AtagGrupoMsg);

  TGerador Gerador;
  TfscTipoAmbiente tpAmb = taHomologacao;
  std::string nRec;

  bool GerarXML();
  // The receipt's digits + "-ped-rec.xml".
  std::string ObterNomeArquivo() const;

 private:
  std::string FVersao, FNameSpace, FtagGrupoMsg;
};

class TConsCad : public TPersistent {
 public:
  std::string ClassName() const override { return "TConsCad"; }

  TGerador Gerador;
  std::string UF;
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  std::string Versao;

  // One identifying element, IE before CNPJ before CPF.
  bool GerarXML();
};

}  // namespace nfe
