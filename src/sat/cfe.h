#pragma once
// One CF-e, the tax receipt a SAT device issues: the sale part the program sends and the complete document
// the device returns, with the settings handed to the XML writer.
#include <string>

#include "dfe/fsc_conversao.h"
#include "dfe/object_list.h"
#include "dfe/signature.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"

namespace cfe {

// The owning lists of the document: New creates an item with its defaults, appends and returns it.
template <class T>
class TCFeCollection : public ROVUrAvorizAvod<T> {
 public:
  T* New() {
    T* item = new T();
    ROVUrAvorizAvod<T>::Add(item);
    return item;
  }
  T* Add() { return New(); }
  using ROVUrAvorizAvod<T>::Add;
};

// One stored date-time read and written as a date and as a time of day, each write keeping the other part.
class TDataHoraEmissao {
 public:
  TDateTime dEmi() const { return DateOf(fValor); }
  TDateTime hEmi() const { return TimeOf(fValor); }
  void SetdEmi(TDateTime data) { fValor = CombineDateTime(DateOf(data), TimeOf(fValor)); }
  void SethEmi(TDateTime hora) { fValor = CombineDateTime(DateOf(fValor), TimeOf(hora)); }
  TDateTime DataHora() const { return fValor; }
  void SetDataHora(TDateTime valor) { fValor = valor; }

 private:
  TDateTime fValor = 0;
};

class TInfCFe {
 public:
  Currency versao;
  Currency versaoDadosEnt;
  int versaoSB = 0;
  // Read from a document: the key without its "CFe" prefix.
  std::string ID;
  void Clear();
};

class Tide : public TDataHoraEmissao {
 public:
  int cUF = 0;
  int cNF = 0;
  int modelo = 0;
  int nserieSAT = 0;
  int nCFe = 0;
  int cDV = 0;
  TfscTipoAmbiente tpAmb = taHomologacao;
  std::string CNPJ;
  std::string signAC;
  std::string assinaturaQRCODE;
  int numeroCaixa = 0;
  void Clear();
};

class TenderEmit {
 public:
  std::string xLgr, nro, xCpl, xBairro, xMun;
  int CEP = 0;
  void Clear();
};

class TEmit {
 public:
  std::string CNPJ, xNome, xFant;
  TenderEmit EnderEmit;
  std::string IE, IM;
  TfscRegTrib cRegTrib = RTSimplesNacional;
  TfscRegTribISSQN cRegTribISSQN = RTISSNenhum;
  TfscindRatISSQN indRatISSQN = irSim;
  void Clear();
};

class TDest {
 public:
  std::string CNPJCPF, xNome;
  void Clear();
};

class TEntrega {
 public:
  std::string xLgr, nro, xCpl, xBairro, xMun, UF;
  void Clear();
};

class TobsFiscoDetCollectionItem {
 public:
  std::string xCampoDet, xTextoDet;
};
using TobsFiscoDetCollection = TCFeCollection<TobsFiscoDetCollectionItem>;

class TProd {
 public:
  std::string cProd, cEAN, xProd, NCM, CEST, CFOP, uCom;
  bool EhCombustivel = false;
  Currency qCom;
  double vUnCom = 0;
  Currency vProd;
  TfscindRegra indRegra = irArredondamento;
  Currency vDesc, vOutro, vItem, vRatDesc, vRatAcr;
  TobsFiscoDetCollection obsFiscoDet;
};

class TICMS {
 public:
  TfscOrigemMercadoria orig = oeNacional;
  TfscCSTIcms CST = cst00;
  TfscCSOSNIcms CSOSN = csosnVazio;
  Currency pICMS, vICMS;
};

class TPIS {
 public:
  TfscCstPis CST = pis01;
  Currency vBC, pPIS, vPIS, qBCProd, vAliqProd;
};

class TPISST {
 public:
  Currency vBc, pPis, qBCProd, vAliqProd, vPIS;
};

class TCOFINS {
 public:
  TfscCstCofins CST = cof01;
  Currency vBC, pCOFINS, vCOFINS, vAliqProd, qBCProd;
};

class TCOFINSST {
 public:
  Currency vBC, pCOFINS, qBCProd, vAliqProd, vCOFINS;
};

class TISSQN {
 public:
  Currency vDeducISSQN, vBC, vAliq, vISSQN;
  int cMunFG = 0;
  std::string cListServ, cServTribMun;
  int cNatOp = 0;
  TfscindIncentivo indIncFisc = iiNao;
};

class TImposto {
 public:
  Currency vItem12741;
  TICMS ICMS;
  TPIS PIS;
  TPISST PISST;
  TCOFINS COFINS;
  TCOFINSST COFINSST;
  TISSQN ISSQN;
};

class TDetCollectionItem {
 public:
  int nItem = 0;
  TProd Prod;
  TImposto Imposto;
  std::string infAdProd;
};
using TDetCollection = TCFeCollection<TDetCollectionItem>;

class TICMSTot {
 public:
  Currency vICMS, vProd, vDesc, vPIS, vCOFINS, vPISST, vCOFINSST, vOutro;
};

class TISSQNtot {
 public:
  Currency vBC, vISS, vPIS, vCOFINS, vPISST, vCOFINSST;
};

class TDescAcrEntr {
 public:
  Currency vDescSubtot, vAcresSubtot;
};

class TTotal {
 public:
  TICMSTot ICMSTot;
  Currency vCFe;
  TISSQNtot ISSQNtot;
  TDescAcrEntr DescAcrEntr;
  Currency vCFeLei12741;
  void Clear();
};

class TMPCollectionItem {
 public:
  TfscCodigoMP cMP = mpDinheiro;
  Currency vMP;
  int cAdmC = 0;
};

class TMPCollection : public TCFeCollection<TMPCollectionItem> {
 public:
  Currency vTroco;
  // The payments and the change.
  void Clear() override;
};

class TobsFiscoCollectionItem {
 public:
  std::string xCampo, xTexto;
};
using TobsFiscoCollection = TCFeCollection<TobsFiscoCollectionItem>;

class TInfAdic {
 public:
  std::string infCpl;
  TobsFiscoCollection obsFisco;
  void Clear();
};

class TCFe {
 public:
  TCFe();
  std::string NomeArquivo;
  TInfCFe infCFe;
  Tide ide;
  TEmit Emit;
  TDest Dest;
  TEntrega Entrega;
  TDetCollection Det;
  TTotal Total;
  TMPCollection Pagto;
  TInfAdic InfAdic;
  TobsFiscoCollection obsFisco;
  TSignature signature;
  bool RetirarAcentos = true;
  bool RetirarEspacos = true;
  bool IdentarXML = false;
  int TamanhoIdentacao = 3;
  bool AjustarTagNro = true;

  // The text last produced by GerarXML or given to SetXMLString, byte for byte.
  const AnsiString& XMLOriginal() const { return fXMLOriginal; }
  // XMLOriginal when not empty, never regenerated; else the full document.
  AnsiString GetAsXMLString();
  void SetAsXMLString(const AnsiString& valor) { SetXMLString(valor); }

  // Resets the identification and the issuer too.
  void Clear();
  // Resets one sale and keeps the point of sale's configuration (infCFe, Emit and the fixed ide fields).
  void ClearSessao();
  // The application part (true) or the complete CF-e, UTF-8 with the declaration; kept in XMLOriginal.
  AnsiString GerarXML(bool ApenasTagsAplicacao = false);
  // Decodes a UTF-8 text (other texts are Windows-1252) and reads it; XMLOriginal takes the bytes only when
  // the reading succeeded, a conversion error passing to the caller.
  void SetXMLString(const AnsiString& AValue);
  // EFileError when the file cannot be read or written.
  bool LoadFromFile(const std::string& AFileName);
  bool SaveToFile(const std::string& AFileName);
  // INI text or file; the errors of CarregarIni pass, any other during the reading clears the document and
  // gives false.
  bool LoadFromIni(const std::string& IniArquivoOuString);

 private:
  AnsiString fXMLOriginal;
};

using TLoteCFeCollection = TCFeCollection<TCFe>;

// The generator options a document hands to its writer.
template <class Documento>
void CopiarOpcoesGerador(const Documento& documento, ::TGeradorOpcoes& opcoes) {
  opcoes.RetirarAcentos = documento.RetirarAcentos;
  opcoes.RetirarEspacos = documento.RetirarEspacos;
  opcoes.IdentarXML = documento.IdentarXML;
  opcoes.TamanhoIdentacao = documento.TamanhoIdentacao;
}

// A file's lines joined with the break, one after the last line as well; EFileError when it cannot be read.
AnsiString LerLinhasArquivo(const std::string& arquivo, const std::string& quebra);

// What one sale leaves in the identification of a document or of its cancellation.
template <class Identificacao>
void LimparSessaoIde(Identificacao& ide) {
  ide.cNF = 0;
  ide.nCFe = 0;
  ide.SetDataHora(0);
  ide.cDV = 0;
  ide.assinaturaQRCODE.clear();
}

// A document's file: its lines joined with CR LF are read as its XML; it is written with its XML unchanged.
template <class Documento>
bool CarregarDocumento(Documento& documento, const std::string& arquivo) {
  documento.SetXMLString(LerLinhasArquivo(arquivo, "\r\n"));
  documento.NomeArquivo = arquivo;
  return true;
}
template <class Documento>
bool SalvarDocumento(Documento& documento, const std::string& arquivo) {
  GravarTextoArquivo(arquivo, documento.GetAsXMLString(), false, false, false);
  documento.NomeArquivo = arquivo;
  return true;
}

}  // namespace cfe
