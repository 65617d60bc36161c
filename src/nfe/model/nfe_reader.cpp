/*
 * Fills the NFe object from the XML text in Arquivo, group by group. LerXml parses the text,
 * checks the Id and the version, then runs the group readers in turn. They share a cursor: fNivel
 * holds the open element at each depth, fAtual the element whose fields are being read, and Em
 * moves both one step down from the level above. The typed readers fetch a field at that cursor
 * and convert it through Campo. Because Em moves fAtual, a group's own fields have to be read
 * before its child groups are opened.
 */
#include "nfe/model/nfe_reader.h"

#include <algorithm>

#include "dfe/fsc_conversao.h"
#include "dfe/xml_externo.h"
#include "dfe/text_number.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

// Level 0 is infNFe. The deepest chain opened here is det, prod, DI, adi, which ends at level 4,
// so index 5 is spare. Em uses at(), so a level beyond 5 throws std::out_of_range instead of
// writing past the end.
constexpr size_t kNiveis = 6;

// A code the converter does not know gives its default, silently.
template <class E>
E Codigo(E (*conversor)(bool&, std::string_view), const std::string& texto) {
  // The flag only satisfies the converter's signature. It is not looked at, so a caller cannot
  // tell an unknown code from one that maps to the same value.
  bool ok = false;
  return conversor(ok, texto);
}

// The integer of a text, or the conversion error.
int InteiroEstrito(const std::string& texto) {
  const std::string limpo = Trim(texto);
  const int64_t valor = Variant(limpo).AsInt64();
  // The range is tested on the 64-bit value before the cast, so 2147483648 raises the error
  // instead of becoming a negative number. The empty test refuses blank text whatever number the
  // conversion gave it.
  if (limpo.empty() || valor < INT32_MIN || valor > INT32_MAX) throw EConvertError("'" + texto + "' não é um inteiro");
  return static_cast<int>(valor);
}

}  // namespace

// Common path of the typed readers below: it takes the text of TAG under fAtual and lets
// ValorDeCampo convert it by Tipo. The caller must have placed fAtual first, usually through Em.
Variant TNFeR::Campo(TfscTipoCampo Tipo, const std::string& TAG) {
  std::string texto = fAtual.Campo(TAG);
  // An item's values are read without their line breaks, as an item's text always was.
  if (fNoItem) texto.erase(std::remove(texto.begin(), texto.end(), '\n'), texto.end());
  return ValorDeCampo(Tipo, texto, TAG);
}
std::string TNFeR::Texto(const std::string& TAG) { return Campo(tcStr, TAG).AsString(); }
// Differs from Texto only in the field type handed to ValorDeCampo; the removal of line breaks
// inside items applies to both.
std::string TNFeR::Bruto(const std::string& TAG) { return Campo(tcEsp, TAG).AsString(); }
int TNFeR::Inteiro(const std::string& TAG) { return static_cast<int>(Campo(tcInt, TAG).AsInt64()); }
Currency TNFeR::Moeda(const std::string& TAG) { return Currency::FromDouble(Campo(tcDe4, TAG).AsFloat()); }
// Serves the unit prices and the cana totals, which stay double. Moeda asks for tcDe4 instead and
// turns the result into Currency.
double TNFeR::Real(const std::string& TAG) { return Campo(tcDe10, TAG).AsFloat(); }
TDateTime TNFeR::Data(const std::string& TAG) { return Campo(tcDat, TAG).AsDateTime(); }
TDateTime TNFeR::DataHora(const std::string& TAG) { return Campo(tcDatHor, TAG).AsDateTime(); }
std::string TNFeR::CNPJCPF() {
  const std::string cnpj = Texto("CNPJ");
  // CPF is looked at only when CNPJ came back empty, so CNPJ wins if both are present.
  return cnpj.empty() ? Texto("CPF") : cnpj;
}

// Opens the child called nome, the item-th of them, below the element held at nivel - 1. A failed
// lookup is stored too: this level and fAtual become empty, so the parent's fields are out of
// reach until its own level is opened again. Siblings do not disturb each other, as each starts
// from the level above. Deeper levels keep their old elements, so levels must be opened in order
// from the top. nivel must be at least 1.
bool TNFeR::Em(int nivel, const std::string& nome, int item) {
  fNivel.at(static_cast<size_t>(nivel)) = fNivel.at(static_cast<size_t>(nivel - 1)).Filho(nome, item);
  fAtual = fNivel[static_cast<size_t>(nivel)];
  return static_cast<bool>(fAtual);
}

// Returns false when the text does not parse, the Id has no digits, or the version is blank or not
// a number, and true once the readers have run. An EConvertError raised by InteiroEstrito inside a
// reader is not caught here: it reaches the caller with NFe partly filled.
bool TNFeR::LerXml() {
  const TXmlDocPtr documento = InterpretarTextoXML(Arquivo);
  if (!documento) return false;
  // The views point into the document, gone with this call.
  struct TEsquecer {
    TNFeR& leitor;
    // The guard is declared after documento and so destroyed before it: the views are dropped
    // while the tree still exists. As a destructor it also covers the early returns and a reader
    // that throws.
    ~TEsquecer() {
      leitor.fNivel.clear();
      leitor.fAtual = {};
    }
  } esquecer{*this};
  // The note's groups are read from infNFe alone, the protocol from nfeProc/protNFe/infProt alone.
  const TNoXML raiz(xmlDocGetRootElement(documento.get()));
  const bool processada = raiz.Nome() == "nfeProc" || raiz.Nome() == "procNFe";
  // A processed file holds the note one level below its root, while a bare NFe is its own root. A
  // root of another name leaves nfe empty.
  const TNoXML nfe = processada ? raiz.Filho("NFe") : raiz.Nome() == "NFe" ? raiz : TNoXML();
  const TNoXML inf = nfe.Filho("infNFe");
  // Reset on each call, because an exception thrown in the middle of an item skips the line in
  // LerItens that clears it.
  fNoItem = false;
  fNivel.assign(kNiveis, TNoXML());
  // With infNFe at level 0, each Em(1, ...) call looks among the direct children of infNFe.
  fNivel[0] = fAtual = inf;
  NFe->infNFe.ID = inf.Atributo("Id");
  // An Id of "NFe" alone is refused, "NFe35" is accepted. The ID is already stored in NFe when
  // false is returned.
  if (ApenasDigitos(NFe->infNFe.ID).empty()) return false;
  const std::string versao = Trim(inf.Atributo("versao"));
  double numero = 0;
  try {
    numero = Variant(versao).AsFloat();
  } catch (const EConvertError&) {
    return false;
  }
  // Refuses a blank version even if the conversion above accepted it and gave a number.
  if (versao.empty()) return false;
  // Must precede the readers: LerIde, LerDest, LerProd, LerTotal and LerPag read it back through
  // Versao() to choose their tags and fields.
  NFe->infNFe.SetVersao(numero);

  // Has to run before LerItens, since LerImposto takes its fallback IPI code from Ide.tpNF.
  LerIde();
  LerEmit();
  LerAvulsa();
  LerDest();
  LerLocal("retirada", NFe->Retirada);
  LerLocal("entrega", NFe->Entrega);
  LerAutXML();
  LerItens();
  LerTotal();
  LerTransp();
  LerCobr();
  LerPag();
  LerInfAdic();
  LerFechamento();
  // Signature and infProt lie outside infNFe, where Em cannot reach them, so these last two
  // readers are given their starting element. For a bare NFe the protocol reader gets an empty
  // view and does nothing.
  LerAssinatura(nfe);
  LerProtocolo(processada ? raiz.Filho("protNFe").Filho("infProt") : TNoXML());
  return true;
}

void TNFeR::LerIde() {
  if (!Em(1, "ide")) return;
  TIde& ide = NFe->Ide;
  const double v = NFe->infNFe.Versao();
  ide.cUF = Inteiro("cUF");
  ide.cNF = Inteiro("cNF");
  // No code read: regenerating gives 00000000 rather than a new random code.
  if (ide.cNF == 0) ide.cNF = -2;
  ide.natOp = Texto("natOp");
  ide.indPag = Codigo(StrParaIndicadorPagamento, Texto("indPag"));
  ide.modelo = Inteiro("mod");
  ide.serie = Inteiro("serie");
  ide.nNF = Inteiro("nNF");
  // Below 3.00 issue and exit are plain dates and the exit time has its own tag; from 3.00 on one
  // tag carries both. A 2.00 note is read from dEmi, dSaiEnt and hSaiEnt, a 4.00 note from dhEmi
  // and dhSaiEnt, and its hSaiEnt member is left alone.
  if (v < 3.00) {
    ide.dEmi = Data("dEmi");
    ide.dSaiEnt = Data("dSaiEnt");
    ide.hSaiEnt = Campo(tcHor, "hSaiEnt").AsDateTime();
  } else {
    ide.dEmi = DataHora("dhEmi");
    ide.dSaiEnt = DataHora("dhSaiEnt");
  }
  ide.tpNF = Codigo(StrParaTipoNFe, Texto("tpNF"));
  // Fields behind a version test are not assigned for older layouts and keep the value they had
  // before the call.
  if (v >= 3.00) ide.idDest = Codigo(StrParaDestinoOperacao, Texto("idDest"));
  ide.cMunFG = Inteiro("cMunFG");
  ide.tpImp = Codigo(StrParaTipoImpressao, Texto("tpImp"));
  ide.tpEmis = Codigo(StrParaTipoEmissao, Texto("tpEmis"));
  ide.cDV = Inteiro("cDV");
  ide.tpAmb = Codigo(StrParaTipoAmbiente, Texto("tpAmb"));
  ide.finNFe = Codigo(StrParaFinalidadeNFe, Texto("finNFe"));
  if (v >= 3.00) {
    ide.indFinal = Codigo(StrParaConsumidorFinal, Texto("indFinal"));
    ide.indPres = Codigo(StrParaPresencaComprador, Texto("indPres"));
  }
  if (v >= 4.00) ide.indIntermed = Codigo(StrParaIndIntermed, Texto("indIntermed"));
  ide.procEmi = Codigo(StrParaProcessoEmissao, Texto("procEmi"));
  ide.verProc = Texto("verProc");
  ide.dhCont = DataHora("dhCont");
  ide.xJust = Texto("xJust");
  // Comes last because it opens level 2 and moves fAtual away from ide.
  LerNFref();
}

void TNFeR::LerNFref() {
  NFe->Ide.NFref.Clear();
  // The list is emptied first so that a second read does not append to the first. The loop then
  // asks for the next NFref until Em finds none: with two references, i = 1 and i = 2 each add an
  // entry and i = 3 ends it.
  for (int i = 1; Em(2, "NFref", i); ++i) {
    TNFrefCollectionItem& ref = *NFe->Ide.NFref.New();
    // Both keys are direct children of NFref, so they are read before the Em(3, ...) calls below
    // move the cursor.
    ref.refNFe = Bruto("refNFe");
    ref.refCTe = Bruto("refCTe");
    if (Em(3, "refNF")) {
      ref.RefNF.cUF = Inteiro("cUF");
      ref.RefNF.AAMM = Bruto("AAMM");
      ref.RefNF.CNPJ = Bruto("CNPJ");
      ref.RefNF.modelo = Inteiro("mod");
      ref.RefNF.serie = Inteiro("serie");
      ref.RefNF.nNF = Inteiro("nNF");
    }
    if (Em(3, "refNFP")) {
      ref.RefNFP.cUF = Inteiro("cUF");
      ref.RefNFP.AAMM = Bruto("AAMM");
      ref.RefNFP.CNPJCPF = CNPJCPF();
      ref.RefNFP.IE = Bruto("IE");
      // The model is text in this record but an integer in RefNF. Going through Inteiro drops
      // leading zeros, so 04 is kept as 4.
      ref.RefNFP.modelo = std::to_string(Inteiro("mod"));
      ref.RefNFP.serie = Inteiro("serie");
      ref.RefNFP.nNF = Inteiro("nNF");
    }
    // The result is not tested, so the three fields are assigned for each reference, with or
    // without a refECF group. An absent mod leaves modelo at the converter's default.
    Em(3, "refECF");
    ref.RefECF.modelo = Codigo(StrParaECFModRef, Texto("mod"));
    ref.RefECF.nECF = Texto("nECF");
    ref.RefECF.nCOO = Texto("nCOO");
  }
}

// Reads the address under fAtual, so the caller must have opened enderEmit or enderDest. Only
// these addresses get the country defaults below; LerLocal stores what it finds.
void TNFeR::LerEndereco(TEndereco& e) {
  e.xLgr = Texto("xLgr");
  e.nro = Texto("nro");
  e.xCpl = Texto("xCpl");
  e.xBairro = Texto("xBairro");
  e.cMun = Inteiro("cMun");
  e.xMun = Texto("xMun");
  e.UF = Texto("UF");
  e.CEP = Inteiro("CEP");
  e.cPais = Inteiro("cPais");
  if (e.cPais == 0) e.cPais = 1058;
  e.xPais = Texto("xPais");
  if (e.xPais.empty()) e.xPais = "BRASIL";
  e.fone = Texto("fone");
}

void TNFeR::LerEmit() {
  if (!Em(1, "emit")) return;
  TEmit& emit = NFe->Emit;
  emit.CNPJCPF = CNPJCPF();
  emit.xNome = Texto("xNome");
  emit.xFant = Texto("xFant");
  emit.IE = Texto("IE");
  emit.IEST = Texto("IEST");
  emit.IM = Texto("IM");
  emit.CNAE = Texto("CNAE");
  emit.CRT = Codigo(StrParaCRT, Texto("CRT"));
  if (Em(2, "enderEmit")) LerEndereco(emit.EnderEmit);
}

void TNFeR::LerAvulsa() {
  if (!Em(1, "avulsa")) return;
  TAvulsa& a = NFe->Avulsa;
  a.CNPJ = Texto("CNPJ");
  a.xOrgao = Texto("xOrgao");
  a.matr = Texto("matr");
  a.xAgente = Texto("xAgente");
  a.fone = Texto("fone");
  a.UF = Texto("UF");
  a.nDAR = Texto("nDAR");
  a.dEmi = Data("dEmi");
  a.vDAR = Moeda("vDAR");
  a.repEmi = Texto("repEmi");
  a.dPag = Data("dPag");
}

void TNFeR::LerDest() {
  TDest& dest = NFe->Dest;
  // A note without a recipient still gets a definite indIEDest; the other fields of Dest stay as
  // they were.
  if (!Em(1, "dest")) {
    dest.indIEDest = inNaoContribuinte;
    return;
  }
  const double v = NFe->infNFe.Versao();
  dest.CNPJCPF = CNPJCPF();
  if (v >= 3.00) dest.idEstrangeiro = Texto("idEstrangeiro");
  dest.xNome = Texto("xNome");
  if (v >= 3.00) dest.indIEDest = Codigo(StrParaIndIEDest, Texto("indIEDest"));
  dest.IE = Texto("IE");
  dest.ISUF = Texto("ISUF");
  if (v >= 3.00) dest.IM = Texto("IM");
  dest.Email = Texto("email");
  if (Em(2, "enderDest")) LerEndereco(dest.EnderDest);
}

// Shared by retirada and entrega, which differ only in the group name and the target record.
void TNFeR::LerLocal(const std::string& Grupo, TLocal& l) {
  if (!Em(1, Grupo)) return;
  l.CNPJCPF = CNPJCPF();
  l.xNome = Texto("xNome");
  l.xLgr = Texto("xLgr");
  l.nro = Texto("nro");
  l.xCpl = Texto("xCpl");
  l.xBairro = Texto("xBairro");
  l.cMun = Inteiro("cMun");
  l.xMun = Texto("xMun");
  l.UF = Texto("UF");
  l.CEP = Inteiro("CEP");
  l.cPais = Inteiro("cPais");
  l.xPais = Texto("xPais");
  l.fone = Texto("fone");
  l.Email = Texto("email");
  l.IE = Texto("IE");
}

void TNFeR::LerAutXML() {
  NFe->autXML.Clear();
  for (int i = 1; Em(1, "autXML", i); ++i)
    NFe->autXML.New()->CNPJCPF = CNPJCPF();
}

void TNFeR::LerItens() {
  NFe->Det.Clear();
  const TNoXML inf = fNivel[0];
  for (const TNoXML& det : inf.Filhos("det")) {
    // Read before the entry is created, so a missing or invalid number throws without leaving an
    // empty item behind. Items already read stay in Det.
    const int nItem = InteiroEstrito(det.Atributo("nItem"));
    TDetCollectionItem& item = *NFe->Det.New();
    item.Prod.nItem = nItem;
    fNoItem = true;
    // The level is set by hand because the loop walks the det elements itself instead of calling
    // Em. The Em(2, ...) calls in LerProd and LerImposto then start from this item.
    fNivel[1] = fAtual = det;
    // infAdProd belongs to det itself, so it is read before LerProd moves the cursor into prod.
    item.infAdProd = Texto("infAdProd");
    LerProd(item.Prod);
    LerImposto(item);
    fNoItem = false;
  }
  // Puts the cursor back on infNFe. Level 1 still holds the last det until the next reader opens
  // its own group there.
  fNivel[0] = fAtual = inf;
}

void TNFeR::LerProd(TProd& p) {
  const double v = NFe->infNFe.Versao();
  if (!Em(2, "prod")) return;
  p.cProd = Texto("cProd");
  p.cEAN = Texto("cEAN");
  p.cBarra = Texto("cBarra");
  p.xProd = Texto("xProd");
  p.NCM = Texto("NCM");
  p.CEST = Texto("CEST");
  if (v >= 4.00) {
    p.indEscala = Codigo(StrParaIndEscala, Texto("indEscala"));
    p.CNPJFab = Texto("CNPJFab");
    p.cBenef = Texto("cBenef");
  }
  p.EXTIPI = Texto("EXTIPI");
  p.CFOP = Bruto("CFOP");
  p.uCom = Texto("uCom");
  // Quantities go through Moeda, but the unit prices go through Real and remain double, so they
  // are not narrowed to Currency.
  p.qCom = Moeda("qCom");
  p.vUnCom = Real("vUnCom");
  p.vProd = Moeda("vProd");
  p.cEANTrib = Texto("cEANTrib");
  p.cBarraTrib = Texto("cBarraTrib");
  p.uTrib = Texto("uTrib");
  p.qTrib = Moeda("qTrib");
  p.vUnTrib = Real("vUnTrib");
  p.vFrete = Moeda("vFrete");
  p.vSeg = Moeda("vSeg");
  p.vDesc = Moeda("vDesc");
  p.vOutro = Moeda("vOutro");
  // The converter is given the digits of the parsed integer rather than the raw text, so 01 is
  // looked up as 1. tpViaTransp, tpIntermedio and CSOSN are handled the same way.
  p.IndTot = Codigo(StrParaIndicadorTotal, std::to_string(Inteiro("indTot")));
  p.xPed = Texto("xPed");
  p.nItemPed = Texto("nItemPed");
  p.nRECOPI = Texto("nRECOPI");
  p.nFCI = Texto("nFCI");

  // The loop below takes each element's text directly, without going through Campo, and leaves
  // fAtual on prod.
  p.NVE.Clear();
  // NVE is a repeated field: its own text is the value.
  for (const TNoXML& nve : fNivel[2].Filhos("NVE")) p.NVE.New()->NVE = nve.Texto();
  p.DI.Clear();
  // The DI's own fields come before its adi entries, since Em(4, ...) moves fAtual. The next DI is
  // not affected by that: Em(3, ...) starts again from prod at level 2.
  for (int i = 1; Em(3, "DI", i); ++i) {
    TDICollectionItem& di = *p.DI.New();
    di.nDi = Texto("nDI");
    di.dDi = Data("dDI");
    di.xLocDesemb = Texto("xLocDesemb");
    di.UFDesemb = Texto("UFDesemb");
    di.dDesemb = Data("dDesemb");
    di.tpViaTransp = Codigo(StrParaTipoViaTransp, std::to_string(Inteiro("tpViaTransp")));
    di.vAFRMM = Moeda("vAFRMM");
    di.tpIntermedio = Codigo(StrParaTipoIntermedio, std::to_string(Inteiro("tpIntermedio")));
    di.CNPJ = CNPJCPF();
    di.UFTerceiro = Texto("UFTerceiro");
    di.cExportador = Texto("cExportador");
    for (int j = 1; Em(4, "adi", j); ++j) {
      TAdiCollectionItem& adi = *di.adi.New();
      adi.nAdicao = Inteiro("nAdicao");
      adi.nSeqAdi = Inteiro("nSeqAdic");
      adi.cFabricante = Texto("cFabricante");
      adi.vDescDI = Moeda("vDescDI");
      adi.nDraw = Texto("nDraw");
    }
  }
  p.detExport.Clear();
  for (int i = 1; Em(3, "detExport", i); ++i) {
    TdetExportCollectionItem& e = *p.detExport.New();
    e.nDraw = Texto("nDraw");
    // nDraw sits in detExport and is read first; the three fields after this call are looked up in
    // exportInd. The result is not tested, so they are assigned even when that group is absent.
    Em(4, "exportInd");
    e.nRE = Texto("nRE");
    e.chNFe = Texto("chNFe");
    e.qExport = Moeda("qExport");
  }
  p.rastro.Clear();
  for (int i = 1; Em(3, "rastro", i); ++i) {
    TRastroCollectionItem& r = *p.rastro.New();
    r.nLote = Texto("nLote");
    r.qLote = Moeda("qLote");
    r.dFab = Data("dFab");
    r.dVal = Data("dVal");
    r.cAgreg = Texto("cAgreg");
  }
  if (Em(3, "veicProd")) {
    TveicProd& vp = p.veicProd;
    vp.tpOP = Codigo(StrParaTipoOperacao, Texto("tpOp"));
    vp.chassi = Texto("chassi");
    vp.cCor = Texto("cCor");
    vp.xCor = Texto("xCor");
    vp.pot = Texto("pot");
    vp.Cilin = Texto("cilin");
    vp.pesoL = Texto("pesoL");
    vp.pesoB = Texto("pesoB");
    vp.nSerie = Texto("nSerie");
    vp.tpComb = Texto("tpComb");
    vp.nMotor = Texto("nMotor");
    vp.CMT = Texto("CMT");
    vp.dist = Texto("dist");
    vp.anoMod = Inteiro("anoMod");
    vp.anoFab = Inteiro("anoFab");
    vp.tpPint = Texto("tpPint");
    vp.tpVeic = Inteiro("tpVeic");
    vp.espVeic = Inteiro("espVeic");
    vp.VIN = Texto("VIN");
    vp.condVeic = Codigo(StrParaCondicaoVeiculo, Texto("condVeic"));
    vp.cMod = Texto("cMod");
    vp.cCorDENATRAN = Texto("cCorDENATRAN");
    vp.lota = Inteiro("lota");
    vp.tpRest = Inteiro("tpRest");
  }
  p.med.Clear();
  for (int i = 1; Em(3, "med", i); ++i) {
    TmedCollectionItem& m = *p.med.New();
    m.cProdANVISA = Texto("cProdANVISA");
    m.xMotivoIsencao = Texto("xMotivoIsencao");
    m.nLote = Texto("nLote");
    m.qLote = Moeda("qLote");
    m.dFab = Data("dFab");
    m.dVal = Data("dVal");
    m.vPMC = Moeda("vPMC");
  }
  p.arma.Clear();
  for (int i = 1; Em(3, "arma", i); ++i) {
    TarmaCollectionItem& a = *p.arma.New();
    a.tpArma = Codigo(StrParaTipoArma, Texto("tpArma"));
    a.nSerie = Texto("nSerie");
    a.nCano = Texto("nCano");
    a.descr = Texto("descr");
  }
  // The fields of comb itself are read first, then its optional groups. Each of those is opened
  // from level 3, so a missing one does not keep the next from being found.
  if (Em(3, "comb")) {
    TComb& c = p.comb;
    c.cProdANP = Inteiro("cProdANP");
    c.pMixGN = Moeda("pMixGN");
    c.descANP = Texto("descANP");
    c.pGLP = Moeda("pGLP");
    c.pGNn = Moeda("pGNn");
    c.pGNi = Moeda("pGNi");
    c.vPart = Moeda("vPart");
    c.CODIF = Bruto("CODIF");
    c.qTemp = Moeda("qTemp");
    c.UFcons = Texto("UFCons");
    c.ICMSCons.UFcons = Texto("UFcons");
    if (Em(4, "CIDE")) {
      c.CIDE.qBCProd = Moeda("qBCProd");
      c.CIDE.vAliqProd = Moeda("vAliqProd");
      c.CIDE.vCIDE = Moeda("vCIDE");
    }
    if (Em(4, "encerrante")) {
      c.encerrante.nBico = Inteiro("nBico");
      c.encerrante.nBomba = Inteiro("nBomba");
      c.encerrante.nTanque = Inteiro("nTanque");
      c.encerrante.vEncIni = Moeda("vEncIni");
      c.encerrante.vEncFin = Moeda("vEncFin");
    }
    if (Em(4, "ICMSComb")) {
      c.ICMS.vBCICMS = Moeda("vBCICMS");
      c.ICMS.vICMS = Moeda("vICMS");
      c.ICMS.vBCICMSST = Moeda("vBCICMSST");
      c.ICMS.vICMSST = Moeda("vICMSST");
    }
    if (Em(4, "ICMSInter")) {
      c.ICMSInter.vBCICMSSTDest = Moeda("vBCICMSSTDest");
      c.ICMSInter.vICMSSTDest = Moeda("vICMSSTDest");
    }
    // When this group is present, its UFCons replaces the value already stored in ICMSCons.UFcons
    // from comb.
    if (Em(4, "ICMSCons")) {
      c.ICMSCons.vBCICMSSTCons = Moeda("vBCICMSSTCons");
      c.ICMSCons.vICMSSTCons = Moeda("vICMSSTCons");
      c.ICMSCons.UFcons = Texto("UFCons");
    }
  }
}

// Expects level 3 to hold the ICMS element, as LerImposto leaves it. Taking its first child makes
// one body of code serve each variant of the tax group; level 4 is not set by this step.
void TNFeR::LerICMS(TICMS& i) {
  // The fields stand in the one group of the choice (ICMS00, ICMSSN101 ...).
  fAtual = fNivel[3].PrimeiroFilho();
  i.orig = Codigo(StrParaOrigemMercadoria, Texto("orig"));
  i.CST = Codigo(StrParaCSTIcms, Texto("CST"));
  i.CSOSN = Codigo(StrParaCSOSNIcms, std::to_string(Inteiro("CSOSN")));
  i.modBC = Codigo(StrParaDeterminacaoBaseIcms, Texto("modBC"));
  i.modBCST = Codigo(StrParaDeterminacaoBaseIcmsST, Texto("modBCST"));
  i.UFST = Texto("UFST");
  i.motDesICMS = Codigo(StrParaMotivoDesoneracaoICMS, Texto("motDesICMS"));
  i.motDesICMSST = Codigo(StrParaMotivoDesoneracaoICMS, Texto("motDesICMSST"));
  // Pairs each tag with the member that receives it, so supporting another amount takes one more
  // row. The full list is read whatever the variant, and a tag the group lacks is simply read as
  // an absent field.
  const std::pair<const char*, Currency TICMS::*> valores[] = {
      {"pRedBC", &TICMS::pRedBC},       {"vBC", &TICMS::vBC},
      {"pICMS", &TICMS::pICMS},         {"vICMSOp", &TICMS::vICMSOp},
      {"pDif", &TICMS::pDif},           {"vICMSDif", &TICMS::vICMSDif},
      {"vICMS", &TICMS::vICMS},         {"vBCFCP", &TICMS::vBCFCP},
      {"pFCP", &TICMS::pFCP},           {"vFCP", &TICMS::vFCP},
      {"pMVAST", &TICMS::pMVAST},       {"pRedBCST", &TICMS::pRedBCST},
      {"vBCST", &TICMS::vBCST},         {"pICMSST", &TICMS::pICMSST},
      {"vICMSST", &TICMS::vICMSST},     {"vBCFCPST", &TICMS::vBCFCPST},
      {"pFCPST", &TICMS::pFCPST},       {"vFCPST", &TICMS::vFCPST},
      {"pBCOp", &TICMS::pBCOp},         {"vBCSTRet", &TICMS::vBCSTRet},
      {"vICMSSTRet", &TICMS::vICMSSTRet}, {"vICMSDeson", &TICMS::vICMSDeson},
      {"vBCFCPSTRet", &TICMS::vBCFCPSTRet}, {"pFCPSTRet", &TICMS::pFCPSTRet},
      {"vFCPSTRet", &TICMS::vFCPSTRet}, {"pST", &TICMS::pST},
      {"pCredSN", &TICMS::pCredSN},     {"vCredICMSSN", &TICMS::vCredICMSSN},
      {"vBCSTDest", &TICMS::vBCSTDest}, {"vICMSSTDest", &TICMS::vICMSSTDest},
      {"pRedBCEfet", &TICMS::pRedBCEfet}, {"vBCEfet", &TICMS::vBCEfet},
      {"pICMSEfet", &TICMS::pICMSEfet}, {"vICMSEfet", &TICMS::vICMSEfet},
      {"vICMSSTDeson", &TICMS::vICMSSTDeson}, {"pFCPDif", &TICMS::pFCPDif},
      {"vFCPDif", &TICMS::vFCPDif},     {"vFCPEfet", &TICMS::vFCPEfet},
      {"vICMSSubstituto", &TICMS::vICMSSubstituto}};
  // For the row of vBC this amounts to i.vBC = Moeda("vBC"). It must finish before the Em(4, ...)
  // calls below, which move fAtual off the group.
  for (const auto& [tag, campo] : valores) i.*campo = Moeda(tag);
  // The partition and the ST transfer share their CST with the plain groups.
  if (Em(4, "ICMSPart")) {
    // The group name settles the meaning: cst10 inside ICMSPart becomes cstPart10, while the same
    // code in an ordinary group stays cst10. Codes not listed here are left unchanged.
    if (i.CST == cst10) i.CST = cstPart10;
    if (i.CST == cst90) i.CST = cstPart90;
  } else if (Em(4, "ICMSST")) {
    if (i.CST == cst41) i.CST = cstRep41;
    if (i.CST == cst60) i.CST = cstRep60;
  }
}

void TNFeR::LerImposto(TDetCollectionItem& item) {
  TImposto& imp = item.Imposto;
  if (Em(2, "imposto")) {
    // The only field taken from imposto itself, so it is read before the first tax group is
    // opened. The groups that follow are optional siblings at level 3.
    imp.vTotTrib = Moeda("vTotTrib");
    if (Em(3, "ICMS")) LerICMS(imp.ICMS);
    if (Em(3, "ICMSUFDest")) {
      TICMSUFDest& u = imp.ICMSUFDest;
      u.vBCUFDest = Moeda("vBCUFDest");
      u.vBCFCPUFDest = Moeda("vBCFCPUFDest");
      u.pFCPUFDest = Moeda("pFCPUFDest");
      u.pICMSUFDest = Moeda("pICMSUFDest");
      u.pICMSInter = Moeda("pICMSInter");
      u.pICMSInterPart = Moeda("pICMSInterPart");
      u.vFCPUFDest = Moeda("vFCPUFDest");
      u.vICMSUFDest = Moeda("vICMSUFDest");
      u.vICMSUFRemet = Moeda("vICMSUFRemet");
    }
    if (Em(3, "IPI")) {
      TIPI& ipi = imp.IPI;
      ipi.clEnq = Texto("clEnq");
      ipi.CNPJProd = Texto("CNPJProd");
      ipi.cSelo = Texto("cSelo");
      ipi.qSelo = Inteiro("qSelo");
      ipi.cEnq = Texto("cEnq");
      // Only a text the schema refuses has neither IPITrib nor IPINT.
      ipi.CST = NFe->Ide.tpNF == tnEntrada ? ipi49 : ipi99;
      // The code assigned above, ipi49 for an entry and ipi99 otherwise, is only a fallback:
      // whichever of the two groups is found replaces it. clEnq to cEnq were read earlier because
      // they belong to IPI itself.
      if (Em(4, "IPITrib")) {
        ipi.CST = Codigo(StrParaCstIpi, Texto("CST"));
        ipi.vBC = Moeda("vBC");
        ipi.qUnid = Moeda("qUnid");
        ipi.vUnid = Moeda("vUnid");
        ipi.pIPI = Moeda("pIPI");
        ipi.vIPI = Moeda("vIPI");
      }
      if (Em(4, "IPINT")) ipi.CST = Codigo(StrParaCstIpi, Texto("CST"));
    }
    if (Em(3, "II")) {
      imp.II.vBc = Moeda("vBC");
      imp.II.vDespAdu = Moeda("vDespAdu");
      imp.II.vII = Moeda("vII");
      imp.II.vIOF = Moeda("vIOF");
    }
    if (Em(3, "PIS")) {
      // As with ICMS, the fields lie in a variant group whose name differs, so the first child is
      // made current. COFINS below works the same way, whereas PISST and COFINSST hold their
      // fields directly.
      fAtual = fNivel[3].PrimeiroFilho();
      imp.PIS.CST = Codigo(StrParaCstPis, Texto("CST"));
      imp.PIS.vBC = Moeda("vBC");
      imp.PIS.pPIS = Moeda("pPIS");
      imp.PIS.vPIS = Moeda("vPIS");
      imp.PIS.qBCProd = Moeda("qBCProd");
      imp.PIS.vAliqProd = Moeda("vAliqProd");
    }
    if (Em(3, "PISST")) {
      imp.PISST.vBc = Moeda("vBC");
      imp.PISST.pPis = Moeda("pPIS");
      imp.PISST.qBCProd = Moeda("qBCProd");
      imp.PISST.vAliqProd = Moeda("vAliqProd");
      imp.PISST.vPIS = Moeda("vPIS");
      imp.PISST.indSomaPISST = Codigo(StrParaIndSomaPISST, Texto("indSomaPISST"));
    }
    if (Em(3, "COFINS")) {
      fAtual = fNivel[3].PrimeiroFilho();
      imp.COFINS.CST = Codigo(StrParaCstCofins, Texto("CST"));
      imp.COFINS.vBC = Moeda("vBC");
      imp.COFINS.pCOFINS = Moeda("pCOFINS");
      imp.COFINS.qBCProd = Moeda("qBCProd");
      imp.COFINS.vAliqProd = Moeda("vAliqProd");
      imp.COFINS.vCOFINS = Moeda("vCOFINS");
    }
    if (Em(3, "COFINSST")) {
      imp.COFINSST.vBC = Moeda("vBC");
      imp.COFINSST.pCOFINS = Moeda("pCOFINS");
      imp.COFINSST.qBCProd = Moeda("qBCProd");
      imp.COFINSST.vAliqProd = Moeda("vAliqProd");
      imp.COFINSST.vCOFINS = Moeda("vCOFINS");
      imp.COFINSST.indSomaCOFINSST = Codigo(StrParaIndSomaCOFINSST, Texto("indSomaCOFINSST"));
    }
    if (Em(3, "ISSQN")) {
      TISSQN& s = imp.ISSQN;
      s.vBC = Moeda("vBC");
      s.vAliq = Moeda("vAliq");
      s.vISSQN = Moeda("vISSQN");
      s.cMunFG = Inteiro("cMunFG");
      s.cListServ = Texto("cListServ");
      s.cSitTrib = Codigo(StrParaISSQNcSitTrib, Texto("cSitTrib"));
      s.vDeducao = Moeda("vDeducao");
      s.vOutro = Moeda("vOutro");
      s.vDescIncond = Moeda("vDescIncond");
      s.vDescCond = Moeda("vDescCond");
      s.vISSRet = Moeda("vISSRet");
      s.indISS = Codigo(StrParaIndISS, Texto("indISS"));
      s.cServico = Texto("cServico");
      s.cMun = Inteiro("cMun");
      s.cPais = Inteiro("cPais");
      s.nProcesso = Texto("nProcesso");
      s.indIncentivo = Codigo(StrParaIndIncentivo, Texto("indIncentivo"));
    }
  }
  // impostoDevol is a sibling of imposto and takes its place at level 2, so the IPI looked up
  // below is the returned one and not the tax group read above.
  if (Em(2, "impostoDevol")) {
    item.pDevol = Moeda("pDevol");
    if (Em(3, "IPI")) item.vIPIDevol = Moeda("vIPIDevol");
  }
}

void TNFeR::LerTotal() {
  if (!Em(1, "total")) return;
  TTotal& t = NFe->Total;
  if (Em(2, "ICMSTot")) {
    TICMSTot& i = t.ICMSTot;
    // Same tag and member table as in LerICMS, here for the totals of the note.
    const std::pair<const char*, Currency TICMSTot::*> valores[] = {
        {"vBC", &TICMSTot::vBC},           {"vICMS", &TICMSTot::vICMS},         {"vICMSDeson", &TICMSTot::vICMSDeson},
        {"vFCPUFDest", &TICMSTot::vFCPUFDest}, {"vICMSUFDest", &TICMSTot::vICMSUFDest},
        {"vICMSUFRemet", &TICMSTot::vICMSUFRemet}, {"vFCP", &TICMSTot::vFCP}, {"vBCST", &TICMSTot::vBCST},
        {"vST", &TICMSTot::vST},           {"vFCPST", &TICMSTot::vFCPST},       {"vFCPSTRet", &TICMSTot::vFCPSTRet},
        {"vProd", &TICMSTot::vProd},       {"vFrete", &TICMSTot::vFrete},       {"vSeg", &TICMSTot::vSeg},
        {"vDesc", &TICMSTot::vDesc},       {"vII", &TICMSTot::vII},             {"vIPI", &TICMSTot::vIPI},
        {"vIPIDevol", &TICMSTot::vIPIDevol}, {"vPIS", &TICMSTot::vPIS},         {"vCOFINS", &TICMSTot::vCOFINS},
        {"vOutro", &TICMSTot::vOutro},     {"vNF", &TICMSTot::vNF},             {"vTotTrib", &TICMSTot::vTotTrib}};
    for (const auto& [tag, campo] : valores) i.*campo = Moeda(tag);
  }
  if (Em(2, "ISSQNtot")) {
    TISSQNtot& s = t.ISSQNtot;
    s.vServ = Moeda("vServ");
    s.vBC = Moeda("vBC");
    s.vISS = Moeda("vISS");
    s.vPIS = Moeda("vPIS");
    s.vCOFINS = Moeda("vCOFINS");
    // An older layout leaves these fields untouched; the five amounts above are read for each
    // version.
    if (NFe->infNFe.Versao() >= 3.00) {
      s.dCompet = Data("dCompet");
      s.vDeducao = Moeda("vDeducao");
      s.vOutro = Moeda("vOutro");
      s.vDescIncond = Moeda("vDescIncond");
      s.vDescCond = Moeda("vDescCond");
      s.vISSRet = Moeda("vISSRet");
      s.cRegTrib = Codigo(StrParaRegTribISSQN, Texto("cRegTrib"));
    }
  }
  if (Em(2, "retTrib")) {
    TretTrib& r = t.retTrib;
    r.vRetPIS = Moeda("vRetPIS");
    r.vRetCOFINS = Moeda("vRetCOFINS");
    r.vRetCSLL = Moeda("vRetCSLL");
    r.vBCIRRF = Moeda("vBCIRRF");
    r.vIRRF = Moeda("vIRRF");
    r.vBCRetPrev = Moeda("vBCRetPrev");
    r.vRetPrev = Moeda("vRetPrev");
  }
}

// Without transp the method returns before the Clear calls, so both the fields and the lists stay
// as they were. LerCobr does the same for its duplicates.
void TNFeR::LerTransp() {
  if (!Em(1, "transp")) return;
  TTransp& t = NFe->Transp;
  t.modFrete = Codigo(StrParaModalidadeFrete, Texto("modFrete"));
  t.vagao = Texto("vagao");
  t.balsa = Texto("balsa");
  if (Em(2, "transporta")) {
    t.Transporta.CNPJCPF = CNPJCPF();
    t.Transporta.xNome = Texto("xNome");
    t.Transporta.IE = Texto("IE");
    t.Transporta.xEnder = Texto("xEnder");
    t.Transporta.xMun = Texto("xMun");
    t.Transporta.UF = Texto("UF");
  }
  if (Em(2, "retTransp")) {
    TretTransp& r = t.retTransp;
    r.vServ = Moeda("vServ");
    r.vBCRet = Moeda("vBCRet");
    r.pICMSRet = Moeda("pICMSRet");
    r.vICMSRet = Moeda("vICMSRet");
    r.CFOP = Bruto("CFOP");
    // Stricter than the other city codes, which go through Inteiro: if retTransp is present but
    // cMunFG is blank or beyond the int range, an EConvertError ends the whole read.
    r.cMunFG = InteiroEstrito(Texto("cMunFG"));
  }
  // Reads from fAtual, so it may be called only after Em has opened the vehicle or trailer. In the
  // trailer loop New() runs only once Em has succeeded, so no empty entry is added at the end.
  auto veiculo = [&](TVeiculo& v) {
    v.placa = Texto("placa");
    v.UF = Texto("UF");
    v.RNTC = Texto("RNTC");
  };
  if (Em(2, "veicTransp")) veiculo(t.veicTransp);
  t.Reboque.Clear();
  for (int i = 1; Em(2, "reboque", i); ++i) veiculo(*t.Reboque.New());
  t.Vol.Clear();
  for (int i = 1; Em(2, "vol", i); ++i) {
    TVolCollectionItem& vol = *t.Vol.New();
    vol.qVol = Inteiro("qVol");
    vol.esp = Texto("esp");
    vol.marca = Texto("marca");
    vol.nVol = Texto("nVol");
    vol.pesoL = Moeda("pesoL");
    vol.pesoB = Moeda("pesoB");
    // The volume's own fields are read by now, since this loop moves fAtual to the seals. The list
    // needs no Clear because vol was just created.
    for (int j = 1; Em(3, "lacres", j); ++j) vol.Lacres.New()->nLacre = Texto("nLacre");
  }
}

void TNFeR::LerCobr() {
  if (!Em(1, "cobr")) return;
  TCobr& c = NFe->Cobr;
  if (Em(2, "fat")) {
    c.Fat.nFat = Texto("nFat");
    c.Fat.vOrig = Moeda("vOrig");
    c.Fat.vDesc = Moeda("vDesc");
    c.Fat.vLiq = Moeda("vLiq");
  }
  c.Dup.Clear();
  for (int i = 1; Em(2, "dup", i); ++i) {
    TDupCollectionItem& dup = *c.Dup.New();
    dup.nDup = Texto("nDup");
    dup.dVenc = Data("dVenc");
    dup.vDup = Moeda("vDup");
  }
}

void TNFeR::LerPag() {
  const double v = NFe->infNFe.Versao();
  // vTroco is a field of pag itself, so it is read before the loop below goes down to detPag.
  if (v >= 4.00 && Em(1, "pag")) NFe->pag.vTroco = Moeda("vTroco");
  // Layouts below 3.00 stop here, leaving the payment list as it was.
  if (v < 3.00) return;
  NFe->pag.Clear();
  // From 4.00 the entries are detPag inside the one pag; before, each entry is a pag of its own.
  const int nivel = v >= 4.00 ? 2 : 1;
  const std::string grupo = v >= 4.00 ? "detPag" : "pag";
  // For 4.00 the loop runs on level 2: pag is opened again each time, then detPag number i inside
  // it, and a missing pag ends it at once. For 3.10 nivel is 1, so the first test is skipped and
  // pag number i is opened directly.
  for (int i = 1; (nivel == 1 || Em(1, "pag")) && Em(nivel, grupo, i); ++i) {
    TpagCollectionItem& p = *NFe->pag.New();
    p.indPag = Codigo(StrParaIndicadorPagamento, Texto("indPag"));
    p.tPag = Codigo(StrParaFormaPagamento, Texto("tPag"));
    p.xPag = Texto("xPag");
    p.vPag = Moeda("vPag");
    // One level below the entry, so 3 from 4.00 on and 2 before. The entry's own fields are read
    // ahead of it because the cursor moves here.
    if (Em(nivel + 1, "card")) {
      p.tpIntegra = Codigo(StrParaTpIntegra, Texto("tpIntegra"));
      p.CNPJ = Texto("CNPJ");
      p.tBand = Codigo(StrParaBandeiraCartao, Texto("tBand"));
      p.cAut = Texto("cAut");
    }
  }
}

void TNFeR::LerInfAdic() {
  // Handled before infAdic, whose absence ends the method; infIntermed is a separate group and may
  // be present without it.
  if (Em(1, "infIntermed")) {
    NFe->infIntermed.CNPJ = Texto("CNPJ");
    NFe->infIntermed.idCadIntTran = Texto("idCadIntTran");
  }
  if (!Em(1, "infAdic")) return;
  TInfAdic& a = NFe->InfAdic;
  a.infAdFisco = Texto("infAdFisco");
  a.infCpl = Texto("infCpl");
  auto observacoes = [&](TColecao<TObservacao>& lista, const std::string& grupo) {
    lista.Clear();
    for (int i = 1; Em(2, grupo, i); ++i) {
      TObservacao& obs = *lista.New();
      // xCampo is an attribute, so it is taken from the element directly, while xTexto is a child
      // read through Campo.
      obs.xCampo = fAtual.Atributo("xCampo");
      obs.xTexto = Texto("xTexto");
    }
  };
  observacoes(a.obsCont, "obsCont");
  observacoes(a.obsFisco, "obsFisco");
  a.procRef.Clear();
  for (int i = 1; Em(2, "procRef", i); ++i) {
    TprocRefCollectionItem& p = *a.procRef.New();
    p.nProc = Texto("nProc");
    p.indProc = Codigo(StrParaIndicadorProcesso, Texto("indProc"));
  }
}

// Reads four independent optional groups. Each is opened from infNFe, so a missing one neither
// stops the others nor changes its own record.
void TNFeR::LerFechamento() {
  if (Em(1, "exporta")) {
    TExporta& e = NFe->exporta;
    e.UFembarq = Texto("UFEmbarq");
    e.xLocEmbarq = Texto("xLocEmbarq");
    e.UFSaidaPais = Texto("UFSaidaPais");
    e.xLocExporta = Texto("xLocExporta");
    e.xLocDespacho = Texto("xLocDespacho");
  }
  if (Em(1, "compra")) {
    NFe->compra.xNEmp = Texto("xNEmp");
    NFe->compra.xPed = Texto("xPed");
    NFe->compra.xCont = Texto("xCont");
  }
  if (Em(1, "cana")) {
    TCana& c = NFe->cana;
    c.safra = Texto("safra");
    c.ref = Texto("ref");
    c.qTotMes = Real("qTotMes");
    c.qTotAnt = Real("qTotAnt");
    c.qTotGer = Real("qTotGer");
    c.vFor = Moeda("vFor");
    c.vTotDed = Moeda("vTotDed");
    c.vLiqFor = Moeda("vLiqFor");
    c.fordia.Clear();
    for (int i = 1; Em(2, "forDia", i); ++i) {
      TForDiaCollectionItem& dia = *c.fordia.New();
      // The day is an attribute and must be a valid integer; a blank one throws EConvertError out
      // of LerXml, with this entry already added to the list.
      dia.dia = InteiroEstrito(fAtual.Atributo("dia"));
      dia.qtde = Moeda("qtde");
    }
    c.deduc.Clear();
    for (int i = 1; Em(2, "deduc", i); ++i) {
      TDeducCollectionItem& d = *c.deduc.New();
      d.xDed = Texto("xDed");
      d.vDed = Moeda("vDed");
    }
  }
  if (Em(1, "infRespTec")) {
    TinfRespTec& r = NFe->infRespTec;
    r.CNPJ = Texto("CNPJ");
    r.xContato = Texto("xContato");
    r.email = Texto("email");
    r.fone = Texto("fone");
    r.idCSRT = Inteiro("idCSRT");
    r.hashCSRT = Texto("hashCSRT");
  }
}

// Works on the views directly and leaves fNivel and fAtual alone, so the texts are stored without
// the conversion done by Campo. The signature fields are assigned even when the note carries no
// Signature, replacing earlier values.
void TNFeR::LerAssinatura(const TNoXML& nfe) {
  // The signature is the NFe's own, after infNFe (and infNFeSupl); nothing of it is looked for elsewhere.
  const TNoXML assinatura = nfe.Filho("Signature");
  const TNoXML referencia = assinatura.Filho("SignedInfo").Filho("Reference");
  TSignature& s = NFe->signature;
  s.URI = referencia.Atributo("URI");
  s.DigestValue = referencia.Campo("DigestValue");
  s.SignatureValue = assinatura.Campo("SignatureValue");
  s.X509Certificate = assinatura.Filho("KeyInfo").Filho("X509Data").Campo("X509Certificate");
  // The supplement is optional; without it qrCode and urlChave keep what they had.
  if (const TNoXML supl = nfe.Filho("infNFeSupl")) {
    NFe->infNFeSupl.qrCode = supl.Campo("qrCode");
    NFe->infNFeSupl.urlChave = supl.Campo("urlChave");
  }
}

void TNFeR::LerProtocolo(const TNoXML& infProt) {
  if (!infProt) return;
  // The protocol's fields are all direct children, so setting fAtual is enough and no level is
  // opened. fNivel still points into infNFe, so an Em call added here would search the note and
  // not the protocol.
  fAtual = infProt;
  TProcNFe& p = NFe->procNFe;
  p.tpAmb = Codigo(StrParaTipoAmbiente, Texto("tpAmb"));
  p.verAplic = Texto("verAplic");
  p.chNFe = Texto("chNFe");
  p.dhRecbto = DataHora("dhRecbto");
  p.nProt = Texto("nProt");
  p.digVal = Texto("digVal");
  p.cStat = Inteiro("cStat");
  p.xMotivo = Texto("xMotivo");
  p.cMsg = Inteiro("cMsg");
  p.xMsg = Texto("xMsg");
}

}  // namespace nfe
