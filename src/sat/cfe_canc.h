#pragma once
// The cancellation of a CF-e: the request sent to the device and the cancellation document it returns, with
// its own small layout (its groups are separate classes from the CF-e's).
#include <string>

#include "dfe/xml_reader.h"
#include "dfe/xml_writer.h"
#include "sat/cfe.h"
#include "sat/cfe_w.h"

namespace cfecanc {

class TInfCFe : public cfe::TDataHoraEmissao {
 public:
  Currency versao;
  // The key of this cancellation and the key of the CF-e it cancels.
  std::string ID, chCanc;
  void Clear();
};

class Tide : public cfe::TDataHoraEmissao {
 public:
  int cUF = 0, cNF = 0, modelo = 0, nserieSAT = 0, nCFe = 0, cDV = 0;
  std::string CNPJ, signAC, assinaturaQRCODE;
  int numeroCaixa = 0;
  void Clear();
};

class TenderEmit {
 public:
  std::string xLgr, nro, xCpl, xBairro, xMun;
  int CEP = 0;
};

class TEmit {
 public:
  std::string CNPJ, xNome, xFant;
  TenderEmit EnderEmit;
  std::string IE, IM;
};

class TDest {
 public:
  std::string CNPJCPF;
};

class TTotal {
 public:
  Currency vCFe;
};

class TInfAdic {
 public:
  cfe::TobsFiscoCollection obsFisco;
};

class TCFeCanc {
 public:
  TCFeCanc();
  std::string NomeArquivo;
  TInfCFe infCFe;
  Tide ide;
  TEmit Emit;
  TDest Dest;
  TTotal Total;
  TInfAdic InfAdic;
  TSignature signature;
  bool RetirarAcentos = true;
  bool RetirarEspacos = true;
  bool IdentarXML = false;
  int TamanhoIdentacao = 3;

  const AnsiString& XMLOriginal() const { return fXMLOriginal; }
  AnsiString GetAsXMLString();
  void SetAsXMLString(const AnsiString& valor) { SetXMLString(valor); }
  void Clear();
  void ClearSessao();
  // The request (true) or the complete cancellation, UTF-8 with the declaration; kept in XMLOriginal.
  AnsiString GerarXML(bool ApenasTagsAplicacao = false);
  // Replaces the whole document by the one read.
  void SetXMLString(const AnsiString& AValue);
  bool LoadFromFile(const std::string& AFileName);
  bool SaveToFile(const std::string& AFileName);

 private:
  AnsiString fXMLOriginal;
};

using TLoteCFeCancCollection = cfe::TCFeCollection<TCFeCanc>;

class TCFeCancW {
 public:
  explicit TCFeCancW(TCFeCanc& AOwner);
  TGerador Gerador;
  TCFeCanc& CFeCanc;
  cfe::TGeradorOpcoes Opcoes;
  // True when no alert was recorded.
  bool GerarXml(bool ApenasTagsAplicacao);
  // The digits of infCFe.ID + "-can-cfe.xml".
  std::string ObterNomeArquivo() const;
};

class TCFeCancR {
 public:
  explicit TCFeCancR(TCFeCanc& AOwner) : CFeCanc(AOwner) {}
  TLeitor Leitor;
  TCFeCanc& CFeCanc;
  bool LerXml();
};

}  // namespace cfecanc
