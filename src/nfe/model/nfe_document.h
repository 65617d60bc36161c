/*
 * Gives the code that reads, writes and converts a note one shared shape to fill and to walk. TNFe
 * owns its groups by value and the repeated ones sit in lists, so a field is reached by plain
 * member access, such as Det.Items(0)->Prod.cProd. Fields keep what is put in them: nothing here
 * checks them, adds them up or keeps two of them in step. Presence is judged from content, so the
 * starting values matter, and several enumerations start at a real code, not at an empty one. A
 * whole document is copied through Assign; the language's own copy is switched off.
 */
#pragma once
// One NF-e (model 55) or NFC-e (model 65) in memory: a tree of groups after the national layout (2.00, 3.10,
// 4.00) with its signature block and its authorisation protocol. Money and quantities are Currency, unit
// values double, and a date-time of 0 is unset. Sub-groups always exist; the writer decides from their
// content whether to write them.
#include <string>

#include "dfe/fsc_conversao.h"
#include "dfe/signature.h"
#include "nfe/model/fsc_conversao_nfe.h"
#include "nfe/model/nfe_collection.h"
#include "nfe/model/proc_nfe.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/persistent.h"

namespace nfe {

// ---- Note and header groups ----

class TInfNFe {
 public:
  // "NFe" followed by the access key; set by the writer and the reader.
  std::string ID;

  // The stored version, or 2 when none was set.
  double Versao() const { return FVersao > 0 ? FVersao : 2; }
  // Takes the value unchecked. Zero or a negative number counts as unset again: after
  // SetVersao(0), Versao() gives 2.
  void SetVersao(double Value) { FVersao = Value; }
  // versao="4.00": the attribute text of the version, "2.00" when none was set.
  std::string VersaoStr() const;
  // Stores the version the source reads, so a copy of an unversioned note holds 2.
  void Assign(const TInfNFe& Source);

 private:
  // The raw value, where 0 means that no version was set. Read it through Versao(), since
  // comparing it directly would miss the fall-back to 2.
  double FVersao = 0;
};

// A group names itself as the argument of TGrupo. A new group must do the same and not keep the
// name of the group it was copied from. The INI writer takes a reference as this kind when its
// CNPJ is not blank.
struct TRefNF : TGrupo<TRefNF> {
  int cUF = 0;
  std::string AAMM;
  std::string CNPJ;
  // A number here but text in TRefNFP, so the two groups need different conversions although the
  // INI key is the same.
  int modelo = 0;
  int serie = 0;
  int nNF = 0;
};

// CNPJCPF takes either kind of number and is what marks this form as used; the INI text carries it
// under the key CNPJ.
struct TRefNFP : TGrupo<TRefNFP> {
  int cUF = 0;
  std::string AAMM;
  std::string CNPJCPF;
  std::string IE;
  std::string modelo;
  int serie = 0;
  int nNF = 0;
};

// Recognised by nCOO: with that field blank, a filled nECF or modelo does not make the reference
// count for the INI writer.
struct TRefECF : TGrupo<TRefECF> {
  TfscECFModRef modelo = ECFModRefVazio;
  std::string nECF;
  std::string nCOO;
};

// One reference in one of five forms, with room for all five side by side and no field saying
// which is meant. Fill one form only: the INI writer takes the first filled one in the order
// refNFe, RefNF, RefNFP, refCTe, RefECF and ignores the others.
struct TNFrefCollectionItem : TGrupo<TNFrefCollectionItem> {
  std::string refNFe;
  std::string refCTe;
  TRefNF RefNF;
  TRefNFP RefNFP;
  TRefECF RefECF;
};
using TNFrefCollection = TColecao<TNFrefCollectionItem>;

// The header of the note. Its enumerations start at usable codes, so a field nobody set looks the
// same as one set to its first choice.
struct TIde : TGrupo<TIde> {
  int cUF = 0;
  // 0 or -1: drawn by the writer.
  int cNF = 0;
  std::string natOp;
  // Starts at ipVista, whereas the field of the same name in each payment starts at ipNenhum.
  TfscIndicadorPagamento indPag = ipVista;
  int modelo = 0;
  int serie = 0;
  int nNF = 0;
  TDateTime dEmi = 0;
  TDateTime dSaiEnt = 0;
  // Held apart from dSaiEnt. The INI text gives the two their own keys, and nothing here joins
  // them.
  TDateTime hSaiEnt = 0;
  TfscTipoNFe tpNF = tnEntrada;
  TfscDestinoOperacao idDest = doInterna;
  int cMunFG = 0;
  TNFrefCollection NFref;
  TfscTipoImpressao tpImp = tiSemGeracao;
  TfscTipoEmissao tpEmis = teNormal;
  int cDV = 0;
  // Starts at production. Code that builds a test note has to set this itself.
  TfscTipoAmbiente tpAmb = taProducao;
  TfscFinalidadeNFe finNFe = fnNormal;
  TfscConsumidorFinal indFinal = cfNao;
  TfscPresencaComprador indPres = pcNao;
  TindIntermed indIntermed = iiSemOperacao;
  TfscProcessoEmissao procEmi = peAplicativoContribuinte;
  std::string verProc;
  TDateTime dhCont = 0;
  std::string xJust;
};

// enderEmit and enderDest share their fields; both start in Brazil.
struct TEndereco : TGrupo<TEndereco> {
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  // A number, so leading zeros are not kept: 01310100 is held as 1310100, and whoever needs eight
  // digits has to pad it.
  int CEP = 0;
  // Belongs with xPais below. A change of country must set both, because neither is derived from
  // the other.
  int cPais = 1058;
  std::string xPais = "BRASIL";
  std::string fone;
};
using TenderEmit = TEndereco;
using TenderDest = TEndereco;

// The issuer. Its address has a member name of its own, EnderEmit, but the same type as the
// recipient's, so one routine can write both.
struct TEmit : TGrupo<TEmit> {
  std::string CNPJCPF;
  std::string xNome;
  std::string xFant;
  TenderEmit EnderEmit;
  std::string IE;
  std::string IEST;
  std::string IM;
  std::string CNAE;
  TfscCRT CRT = crtRegimeNormal;
};

// An empty CNPJ means that the group is unused: the INI writer then skips it, whatever the other
// fields hold.
struct TAvulsa : TGrupo<TAvulsa> {
  std::string CNPJ;
  std::string xOrgao;
  std::string matr;
  std::string xAgente;
  std::string fone;
  std::string UF;
  std::string nDAR;
  TDateTime dEmi = 0;
  Currency vDAR;
  std::string repEmi;
  TDateTime dPag = 0;
};

// The recipient. CNPJCPF and idEstrangeiro are separate fields and may both be filled as far as
// this type is concerned; it does not choose between them.
struct TDest : TGrupo<TDest> {
  std::string CNPJCPF;
  std::string idEstrangeiro;
  std::string xNome;
  TenderDest EnderDest;
  TfscindIEDest indIEDest = inContribuinte;
  std::string IE;
  std::string ISUF;
  std::string IM;
  std::string Email;
};

// retirada and entrega share their fields; their country starts at 0, not Brazil.
struct TLocal : TGrupo<TLocal> {
  std::string CNPJCPF;
  std::string xNome;
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  int CEP = 0;
  int cPais = 0;
  std::string xPais;
  std::string fone;
  std::string Email;
  std::string IE;
};
using TRetirada = TLocal;
using TEntrega = TLocal;

struct TautXMLCollectionItem : TGrupo<TautXMLCollectionItem> {
  std::string CNPJCPF;
};
using TautXMLCollection = TColecao<TautXMLCollectionItem>;

struct TinfNFeSupl : TGrupo<TinfNFeSupl> {
  std::string qrCode;
  std::string urlChave;
};

struct TinfRespTec : TGrupo<TinfRespTec> {
  std::string CNPJ;
  std::string xContato;
  std::string email;
  std::string fone;
  int idCSRT = 0;
  std::string hashCSRT;
};

// ---- Items, products and taxes ----

struct TNVECollectionItem : TGrupo<TNVECollectionItem> {
  std::string NVE;
};
using TNVECollection = TColecao<TNVECollectionItem>;

// One addition of an import declaration. It lives in the declaration's own list, so its INI
// section number carries the item, the declaration and the addition.
struct TAdiCollectionItem : TGrupo<TAdiCollectionItem> {
  int nAdicao = 0;
  int nSeqAdi = 0;  // written as nSeqAdic
  std::string cFabricante;
  Currency vDescDI;
  std::string nDraw;
};
using TAdiCollection = TColecao<TAdiCollectionItem>;

// An import declaration with its additions. Two enumerations govern other fields in the INI text:
// vAFRMM goes out only with tvMaritima, CNPJ and UFTerceiro only when tpIntermedio is not
// tiContaPropria. A fresh element therefore writes vAFRMM and leaves out the other two.
struct TDICollectionItem : TGrupo<TDICollectionItem> {
  std::string nDi;
  TDateTime dDi = 0;
  std::string xLocDesemb;
  std::string UFDesemb;
  TDateTime dDesemb = 0;
  TfscTipoViaTransp tpViaTransp = tvMaritima;
  Currency vAFRMM;
  TfscTipoIntermedio tpIntermedio = tiContaPropria;
  std::string CNPJ;
  std::string UFTerceiro;
  std::string cExportador;
  TAdiCollection adi;
};
using TDICollection = TColecao<TDICollectionItem>;

// Counts as filled when nDraw, nRE or chNFe has text. A quantity in qExport alone is not enough
// for the INI writer.
struct TdetExportCollectionItem : TGrupo<TdetExportCollectionItem> {
  std::string nDraw;
  std::string nRE;
  std::string chNFe;
  Currency qExport;
};
using TdetExportCollection = TColecao<TdetExportCollectionItem>;

// nLote must be filled: the INI writer stops the list at the first element without it, and later
// lots are then not written.
struct TRastroCollectionItem : TGrupo<TRastroCollectionItem> {
  std::string nLote;
  Currency qLote;
  TDateTime dFab = 0;
  TDateTime dVal = 0;
  std::string cAgreg;
};
using TRastroCollection = TColecao<TRastroCollectionItem>;

// Serves two layouts. From version 4.00 the INI writer takes cProdANVISA and xMotivoIsencao,
// before that the lot, quantity and dates; vPMC goes out in both cases.
struct TmedCollectionItem : TGrupo<TmedCollectionItem> {
  std::string cProdANVISA;
  std::string xMotivoIsencao;
  std::string nLote;
  Currency qLote;
  TDateTime dFab = 0;
  TDateTime dVal = 0;
  Currency vPMC;
};
using TmedCollection = TColecao<TmedCollectionItem>;

struct TarmaCollectionItem : TGrupo<TarmaCollectionItem> {
  TfscTipoArma tpArma = taUsoPermitido;
  std::string nSerie;
  std::string nCano;
  std::string descr;
};
using TarmaCollection = TColecao<TarmaCollectionItem>;

// A vehicle sold as the product. A filled chassi marks the group as used. Weights and power are
// text here, unlike the Currency weights of a volume.
struct TveicProd : TGrupo<TveicProd> {
  TfscTipoOperacao tpOP = toVendaConcessionaria;
  std::string chassi;
  std::string cCor;
  std::string xCor;
  std::string pot;
  std::string Cilin;
  std::string pesoL;
  std::string pesoB;
  std::string nSerie;
  std::string tpComb;
  std::string nMotor;
  std::string CMT;
  std::string dist;
  int anoMod = 0;
  int anoFab = 0;
  std::string tpPint;
  int tpVeic = 0;
  int espVeic = 0;
  std::string VIN;
  TfscCondicaoVeiculo condVeic = cvAcabado;
  std::string cMod;
  std::string cCorDENATRAN;
  int lota = 0;
  int tpRest = 0;

  // The fuel's name for codes 1 to 18; any other code as it stands.
  std::string CombDescricao() const;
};

struct TCIDE : TGrupo<TCIDE> {
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCIDE;
};

struct TICMSComb : TGrupo<TICMSComb> {
  Currency vBCICMS;
  Currency vICMS;
  Currency vBCICMSST;
  Currency vICMSST;
};

// Looked at only when its base vBCICMSSTDest is above zero; a tax value without a base does not
// bring it into the INI text.
struct TICMSInter : TGrupo<TICMSInter> {
  Currency vBCICMSSTDest;
  Currency vICMSSTDest;
};

// Its UFcons is separate from the field of the same name in TComb. Both have to be set where both
// are wanted.
struct TICMSCons : TGrupo<TICMSCons> {
  Currency vBCICMSSTCons;
  Currency vICMSSTCons;
  std::string UFcons;
};

struct Tencerrante : TGrupo<Tencerrante> {
  int nBico = 0;
  int nBomba = 0;
  int nTanque = 0;
  Currency vEncIni;
  Currency vEncFin;
};

// Fuel data, in use when cProdANP is above zero. With 0 the INI writer passes over the whole
// group, including CIDE, encerrante and the ICMS sub-groups below.
struct TComb : TGrupo<TComb> {
  int cProdANP = 0;
  Currency pMixGN;
  std::string descANP;
  Currency pGLP;
  Currency pGNn;
  Currency pGNi;
  Currency vPart;
  std::string CODIF;
  Currency qTemp;
  std::string UFcons;
  TCIDE CIDE;
  TICMSComb ICMS;
  TICMSInter ICMSInter;
  TICMSCons ICMSCons;
  Tencerrante encerrante;
};

// One product line with the special product kinds side by side: vehicle, medicine, weapon and
// fuel. No field names the kind; each is recognised by its own content.
struct TProd : TGrupo<TProd> {
  std::string cProd;
  int nItem = 0;
  std::string cEAN;
  std::string cBarra;
  std::string xProd;
  std::string NCM;
  TNVECollection NVE;
  std::string EXTIPI;
  std::string CFOP;
  std::string uCom;
  Currency qCom;
  // A double beside Currency amounts, so quantity times unit value needs rounding before it is
  // compared with vProd: 3 times 0.3333 is 0.9999, not 1.00.
  double vUnCom = 0;
  Currency vProd;
  std::string cEANTrib;
  std::string cBarraTrib;
  std::string uTrib;
  Currency qTrib;
  double vUnTrib = 0;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vOutro;
  TfscIndicadorTotal IndTot = itSomaTotalNFe;
  TDICollection DI;
  std::string xPed;
  std::string nItemPed;
  TdetExportCollection detExport;
  TRastroCollection rastro;
  TveicProd veicProd;
  TmedCollection med;
  TarmaCollection arma;
  TComb comb;
  std::string nRECOPI;
  std::string nFCI;
  std::string CEST;
  TfscIndEscala indEscala = ieNenhum;
  std::string CNPJFab;
  std::string cBenef;
};

// One flat set of fields for every tax situation instead of a type for each. CST or CSOSN tells
// which fields count, and changing the code does not clear those that belonged to the former one.
struct TICMS : TGrupo<TICMS> {
  TfscOrigemMercadoria orig = oeNacional;
  TfscCSTIcms CST = cst00;
  // Starts empty while CST starts at cst00, so an untouched group reads as the CST kind.
  TfscCSOSNIcms CSOSN = csosnVazio;
  TfscDeterminacaoBaseIcms modBC = dbiMargemValorAgregado;
  Currency pRedBC;
  Currency vBC;
  Currency pICMS;
  Currency vICMS;
  TfscDeterminacaoBaseIcmsST modBCST = dbisPrecoTabelado;
  Currency pMVAST;
  Currency pRedBCST;
  Currency vBCST;
  Currency pICMSST;
  Currency vICMSST;
  std::string UFST;
  Currency pBCOp;
  Currency vBCSTRet;
  Currency vICMSSTRet;
  // Starts at mdiTaxi, which is a real reason. The field alone does not show that there is a
  // relief; look at vICMSDeson as well.
  TfscMotivoDesoneracaoICMS motDesICMS = mdiTaxi;
  Currency pCredSN;
  Currency vCredICMSSN;
  Currency vBCSTDest;
  Currency vICMSSTDest;
  Currency vICMSDeson;
  Currency vICMSOp;
  Currency pDif;
  Currency vICMSDif;
  Currency vBCFCP;
  Currency pFCP;
  Currency vFCP;
  Currency vBCFCPST;
  Currency pFCPST;
  Currency vFCPST;
  Currency vBCFCPSTRet;
  Currency pFCPSTRet;
  Currency vFCPSTRet;
  Currency pST;
  Currency pRedBCEfet;
  Currency vBCEfet;
  Currency pICMSEfet;
  Currency vICMSEfet;
  Currency vICMSSubstituto;
  Currency vICMSSTDeson;
  TfscMotivoDesoneracaoICMS motDesICMSST = mdiTaxi;
  Currency pFCPDif;
  Currency vFCPDif;
  Currency vFCPEfet;
};

// CST starts at ipi00, so an unused group and a taxed one without figures differ only in the other
// fields. The INI writer looks at cEnq, CST and the amounts to tell them apart.
struct TIPI : TGrupo<TIPI> {
  std::string clEnq;
  std::string CNPJProd;
  std::string cSelo;
  int qSelo = 0;
  std::string cEnq;
  TfscCstIpi CST = ipi00;
  Currency vBC;
  Currency qUnid;
  Currency vUnid;
  Currency pIPI;
  Currency vIPI;
};

struct TII : TGrupo<TII> {
  Currency vBc;
  Currency vDespAdu;
  Currency vII;
  Currency vIOF;
};

// CST selects the figures: the INI writer takes vBC and pPIS for a calculation by rate, qBCProd
// and vAliqProd for one by quantity.
struct TPIS : TGrupo<TPIS> {
  TfscCstPis CST = pis01;
  Currency vBC;
  Currency pPIS;
  Currency vPIS;
  Currency qBCProd;
  Currency vAliqProd;
};

// Has no CST, so any amount above zero marks it as used. vBc and pPis are spelt differently from
// the COFINS counterpart, and the INI keys follow each spelling.
struct TPISST : TGrupo<TPISST> {
  Currency vBc;
  Currency pPis;
  Currency qBCProd;
  Currency vAliqProd;
  Currency vPIS;
  TIndSomaPISST indSomaPISST = ispNenhum;
};

// Mirrors TPIS. The quantity is qBCProd; vBCProd is a different field despite the likeness, and
// the INI writer does not use it.
struct TCOFINS : TGrupo<TCOFINS> {
  TfscCstCofins CST = cof01;
  Currency vBC;
  Currency pCOFINS;
  Currency vCOFINS;
  Currency vBCProd;
  Currency vAliqProd;
  Currency qBCProd;
};

struct TCOFINSST : TGrupo<TCOFINSST> {
  Currency vBC;
  Currency pCOFINS;
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCOFINS;
  TIndSomaCOFINSST indSomaCOFINSST = iscNenhum;
};

// Service tax of the item, in use for the INI text when vBC is above zero. Its cMunFG is its own
// field and does not follow the one in TIde.
struct TISSQN : TGrupo<TISSQN> {
  Currency vBC;
  Currency vAliq;
  Currency vISSQN;
  int cMunFG = 0;
  std::string cListServ;
  TfscISSQNcSitTrib cSitTrib = ISSQNcSitTribVazio;
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  TfscindISSRet indISSRet = iirSim;
  Currency vISSRet;
  TfscindISS indISS = iiExigivel;
  std::string cServico;
  int cMun = 0;
  int cPais = 0;
  std::string nProcesso;
  TfscindIncentivo indIncentivo = iiSim;
};

struct TICMSUFDest : TGrupo<TICMSUFDest> {
  Currency vBCUFDest;
  Currency vBCFCPUFDest;
  Currency pFCPUFDest;
  Currency pICMSUFDest;
  Currency pICMSInter;
  Currency pICMSInterPart;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;
};

// The taxes of one item. All groups exist together, goods tax and service tax included, and
// nothing here makes them exclude one another.
struct TImposto : TGrupo<TImposto> {
  Currency vTotTrib;
  TICMS ICMS;
  TIPI IPI;
  TII II;
  TPIS PIS;
  TPISST PISST;
  TCOFINS COFINS;
  TCOFINSST COFINSST;
  TISSQN ISSQN;
  TICMSUFDest ICMSUFDest;
};

// The returned share, pDevol with vIPIDevol, belongs to the item itself and is found neither in
// Prod nor in Imposto.
struct TDetCollectionItem : TGrupo<TDetCollectionItem> {
  TProd Prod;
  TImposto Imposto;
  Currency pDevol;
  Currency vIPIDevol;
  std::string infAdProd;
};
using TDetCollection = TColecao<TDetCollectionItem>;

// ---- Totals, transport, billing, payment and closing groups ----

struct TICMSTot : TGrupo<TICMSTot> {
  // First of the stored totals. They are plain values, so after an item changes they stay as they
  // were until someone sets them again.
  Currency vBC;
  Currency vICMS;
  Currency vICMSDeson;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;
  Currency vFCP;
  Currency vBCST;
  Currency vST;
  Currency vFCPST;
  Currency vFCPSTRet;
  Currency vProd;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vII;
  Currency vIPI;
  Currency vIPIDevol;
  Currency vPIS;
  Currency vCOFINS;
  Currency vOutro;
  Currency vNF;
  Currency vTotTrib;
};

struct TISSQNtot : TGrupo<TISSQNtot> {
  Currency vServ;
  Currency vBC;
  Currency vISS;
  Currency vPIS;
  Currency vCOFINS;
  TDateTime dCompet = 0;
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  Currency vISSRet;
  // Starts at a real regime and has no empty state, so it cannot tell by itself whether service
  // totals were filled.
  TfscRegTribISSQN cRegTrib = RTISSMicroempresaMunicipal;
};

struct TretTrib : TGrupo<TretTrib> {
  Currency vRetPIS;
  Currency vRetCOFINS;
  Currency vRetCSLL;
  Currency vBCIRRF;
  Currency vIRRF;
  Currency vBCRetPrev;
  Currency vRetPrev;
};

struct TTotal : TGrupo<TTotal> {
  TICMSTot ICMSTot;
  TISSQNtot ISSQNtot;
  TretTrib retTrib;
};

struct TTransporta : TGrupo<TTransporta> {
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  std::string xEnder;
  std::string xMun;
  std::string UF;
};

struct TretTransp : TGrupo<TretTransp> {
  Currency vServ;
  Currency vBCRet;
  Currency pICMSRet;
  Currency vICMSRet;
  std::string CFOP;
  int cMunFG = 0;
};

// The towing vehicle and each trailer share their fields.
struct TVeiculo : TGrupo<TVeiculo> {
  std::string placa;
  std::string UF;
  std::string RNTC;
};
using TveicTransp = TVeiculo;
using TreboqueCollectionItem = TVeiculo;
using TreboqueCollection = TColecao<TreboqueCollectionItem>;

struct TLacresCollectionItem : TGrupo<TLacresCollectionItem> {
  std::string nLacre;
};
using TLacresCollection = TColecao<TLacresCollectionItem>;

// One kind of volume with its seals. Seals belong to their volume, so removing the volume from the
// model takes them along.
struct TVolCollectionItem : TGrupo<TVolCollectionItem> {
  int qVol = 0;
  std::string esp;
  std::string marca;
  std::string nVol;
  Currency pesoL;
  Currency pesoB;
  TLacresCollection Lacres;
};
using TVolCollection = TColecao<TVolCollectionItem>;

struct TTransp : TGrupo<TTransp> {
  TfscModalidadeFrete modFrete = mfContaEmitente;
  TTransporta Transporta;
  TretTransp retTransp;
  // A single towing vehicle held by value, while trailers are a list of the same type. Both take
  // the same fields.
  TveicTransp veicTransp;
  TVolCollection Vol;
  TreboqueCollection Reboque;
  std::string vagao;
  std::string balsa;
};

struct TFat : TGrupo<TFat> {
  std::string nFat;
  Currency vOrig;
  Currency vDesc;
  Currency vLiq;
};

struct TDupCollectionItem : TGrupo<TDupCollectionItem> {
  std::string nDup;
  TDateTime dVenc = 0;
  Currency vDup;
};
using TDupCollection = TColecao<TDupCollectionItem>;

// One invoice and its instalments. The sum of the instalments is not compared with the invoice
// amounts here.
struct TCobr : TGrupo<TCobr> {
  TFat Fat;
  TDupCollection Dup;
};

// One payment. The card fields start at their "not given" values, so a cash payment needs only
// tPag and vPag.
struct TpagCollectionItem : TGrupo<TpagCollectionItem> {
  TfscIndicadorPagamento indPag = ipNenhum;
  TfscFormaPagamento tPag = fpDinheiro;
  std::string xPag;
  Currency vPag;
  TtpIntegra tpIntegra = tiNaoInformado;
  std::string CNPJ;
  TfscBandeiraCartao tBand = kBandeiraCartaoNenhuma;
  std::string cAut;
};

// The payments and the change given for them.
class TpagCollection : public TColecao<TpagCollectionItem> {
 public:
  // One amount for the whole list, not for a payment. It is the reason this list is a class of its
  // own and not a plain TColecao.
  Currency vTroco;

  // Has to be named because declaring the copy constructor removes the implicit one.
  TpagCollection() = default;
  // Starts from an empty base list and lets Assign fill it, so that construction and assignment
  // copy the change by the same path.
  TpagCollection(const TpagCollection& Source) : TColecao<TpagCollectionItem>() { Assign(Source); }
  TpagCollection& operator=(const TpagCollection& Source) {
    Assign(Source);
    return *this;
  }
  // vTroco first, then a copy of every payment.
  void Assign(const TpagCollection& Source) {
    // Assigning a list to itself ends here, before either part is touched, whatever the base class
    // would do with itself as the source.
    if (&Source == this) return;
    vTroco = Source.vTroco;
    // The base class name is required: a bare Assign(Source) would pick this same function and
    // recurse without end.
    TColecao<TpagCollectionItem>::Assign(Source);
  }
};

struct TinfIntermed : TGrupo<TinfIntermed> {
  std::string CNPJ;
  std::string idCadIntTran;
};

// Both kinds of remark use this type, and their lists are therefore the same type too. The
// compiler will not notice if obsCont and obsFisco are swapped.
struct TObservacao : TGrupo<TObservacao> {
  std::string xCampo;
  std::string xTexto;
};
using TobsContCollectionItem = TObservacao;
using TobsFiscoCollectionItem = TObservacao;
using TobsContCollection = TColecao<TobsContCollectionItem>;
using TobsFiscoCollection = TColecao<TobsFiscoCollectionItem>;

struct TprocRefCollectionItem : TGrupo<TprocRefCollectionItem> {
  std::string nProc;
  TfscIndicadorProcesso indProc = ipSEFAZ;
};
using TprocRefCollection = TColecao<TprocRefCollectionItem>;

struct TInfAdic : TGrupo<TInfAdic> {
  std::string infAdFisco;
  std::string infCpl;
  TobsContCollection obsCont;
  TobsFiscoCollection obsFisco;
  TprocRefCollection procRef;
};

// UFembarq or UFSaidaPais has to be filled for the group to count in the INI text; the place names
// alone are not enough.
struct TExporta : TGrupo<TExporta> {
  std::string UFembarq;
  std::string xLocEmbarq;
  std::string UFSaidaPais;
  std::string xLocExporta;
  std::string xLocDespacho;
};

struct TCompra : TGrupo<TCompra> {
  std::string xNEmp;
  std::string xPed;
  std::string xCont;
};

struct TForDiaCollectionItem : TGrupo<TForDiaCollectionItem> {
  int dia = 0;
  Currency qtde;
};
using TForDiaCollection = TColecao<TForDiaCollectionItem>;

struct TDeducCollectionItem : TGrupo<TDeducCollectionItem> {
  std::string xDed;
  Currency vDed;
};
using TDeducCollection = TColecao<TDeducCollectionItem>;

// Sugar cane supply: daily quantities in fordia, deductions in deduc. The quantity totals are
// double and the values Currency, and none is computed from the lists.
struct TCana : TGrupo<TCana> {
  std::string safra;
  std::string ref;
  TForDiaCollection fordia;
  double qTotMes = 0;
  double qTotAnt = 0;
  double qTotGer = 0;
  TDeducCollection deduc;
  Currency vFor;
  Currency vTotDed;
  Currency vLiqFor;
};

// ---- The document ----

class TNFe : public TPersistent {
 public:
  std::string ClassName() const override { return "TNFe"; }

  // Named because the deleted copy constructor below would otherwise leave the class without a
  // default one.
  TNFe() = default;
  // Passing or returning a note by value does not compile. Hand it on by reference, or fill a
  // second one with Assign.
  TNFe(const TNFe&) = delete;
  TNFe& operator=(const TNFe&) = delete;

  // Also carries the layout version, which decides the fields of a medicine in the INI text.
  TInfNFe infNFe;
  TIde Ide;
  TEmit Emit;
  TAvulsa Avulsa;
  TDest Dest;
  TRetirada Retirada;
  TEntrega Entrega;
  TautXMLCollection autXML;
  // The order matters: INI sections are numbered by position in this list, not by Prod.nItem.
  TDetCollection Det;
  TTotal Total;
  TTransp Transp;
  TCobr Cobr;
  TpagCollection pag;
  TinfIntermed infIntermed;
  TInfAdic InfAdic;
  TExporta exporta;
  TCompra compra;
  TCana cana;
  TinfNFeSupl infNFeSupl;
  TSignature signature;
  TProcNFe procNFe;
  TinfRespTec infRespTec;

  // A deep copy of another TNFe, group by group; any other source raises EConvertError.
  void Assign(const TPersistent& Source) override;
  // Reads an NFe or nfeProc text into this document (TNFeR).
  void SetXMLString(const std::string& XML);
};

}  // namespace nfe
