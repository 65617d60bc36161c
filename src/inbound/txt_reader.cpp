/*
 * Reads an NF-e from a text file of bar-separated records into the TNFe document. CarregarArquivo
 * loads the lines; LerTxt then checks header and version, indexes that version's layout and passes
 * the lines to LerRegistro. That method splits a line, finds its layout line by identifier and
 * runs the matching routine of the record table, which asks LerCampo for fields by name; the
 * layout line turns the name into a position. fCampos, fLinhaLayout and ID describe the current
 * record alone. Order in the file matters, because item records fill the last item opened and
 * several detail records join the last parent read.
 */
#include "inbound/txt_reader.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <iterator>
#include <map>
#include <unordered_map>

#include "dfe/text_number.h"
#include "dfe/xml_reader.h"
#include "nfe/model/layout_txt.h"
#include "nfe/model/nfe_document.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/text.h"

namespace inbound {

namespace {

// Two bytes in UTF-8, so cuts after it use kSecao.size() and not 1. LerTxt puts it before each
// line, which later tells the identifier from a real field.
const std::string kSecao = "\xC2\xA7";   // §
const std::string kTrema = "\xC2\xA8";   // ¨, after every field name of the layout

// Lines the reader needs where the layout table differs from the records it reads: the sugar-cane record is
// listed under the purchase record's identifier there.
const char* const kLinhasProprias310[] = {
    "\xC2\xA7ZC|SAFRA\xC2\xA8|REF\xC2\xA8|QTOTMES\xC2\xA8|QTOTANT\xC2\xA8|QTOTGER\xC2\xA8|VFOR\xC2\xA8|VTOTDED\xC2\xA8|"
    "VLIQFOR\xC2\xA8",
};

// The text's characters from the 1-based position, as a whole number made of digits only.
int ParteNumerica(const std::string& texto, size_t posicao, size_t tamanho) {
  // Positions count from 1: in "2024-05-17", position 6 and length 2 take "05" and give 5. A text
  // that ends before the part is complete raises instead of being read as a shorter number.
  if (texto.size() < posicao - 1 + tamanho) throw EConvertError(texto);
  const std::string parte = texto.substr(posicao - 1, tamanho);
  int valor = 0;
  const auto [fim, erro] = std::from_chars(parte.data(), parte.data() + parte.size(), valor);
  // from_chars accepts a minus sign and stops quietly at the first character that is not a digit,
  // hence the tests of the sign and of the end reached: "-5" and "5-" both raise.
  if (erro != std::errc() || fim != parte.data() + parte.size() || parte[0] == '-' || parte[0] == '+')
    throw EConvertError(texto);
  return valor;
}

// Takes year, month and day from positions 1, 6 and 9 without looking at the separators or at
// anything after the tenth character, so the same routine serves a date alone and the start of a
// date with time.
TDateTime LerData(const std::string& texto) {
  TDateTime data = 0;
  if (!TryEncodeDate(ParteNumerica(texto, 1, 4), ParteNumerica(texto, 6, 2), ParteNumerica(texto, 9, 2), data))
    throw EConvertError(texto);
  return data;
}

// Hour, minute and second sit 0, 3 and 6 places after inicio, and all three are required. For
// "2024-05-17T14:30:00-03:00" with inicio 12 it reads 14, 30 and 00; the offset at the end is not
// used.
TDateTime LerHora(const std::string& texto, size_t inicio) {
  TDateTime hora = 0;
  if (!TryEncodeTime(ParteNumerica(texto, inicio, 2), ParteNumerica(texto, inicio + 3, 2),
                     ParteNumerica(texto, inicio + 6, 2), 0, hora))
    throw EConvertError(texto);
  return hora;
}

int64_t LerInteiro(const std::string& texto, int64_t maximo) {
  // The leading 0 makes an empty text read as 0 instead of failing. Parsing is done in 64 bits, so
  // a smaller maximo needs its own test below.
  const std::string digitos = "0" + ApenasDigitos(texto);
  int64_t valor = 0;
  const auto [fim, erro] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), valor);
  if (erro != std::errc() || valor > maximo) throw EConvertError(texto);
  return valor;
}

std::vector<std::string> DividirLinhas(const std::string& texto) {
  std::vector<std::string> linhas;
  size_t inicio = 0;
  // Ends a line at LF, CR or CR LF. For A, CR, LF, B the CR stores A, the LF is skipped and B is
  // stored after the loop. Blank lines are kept as empty strings, but a line end that closes the
  // text adds no further line.
  for (size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] != '\n' && texto[i] != '\r') continue;
    linhas.push_back(texto.substr(inicio, i - inicio));
    if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
    inicio = i + 1;
  }
  if (inicio < texto.size()) linhas.push_back(texto.substr(inicio));
  return linhas;
}

// The prepared layout lines of a version, made once per process: "§" + the text after the level tag, the
// reader's own lines first.
const std::vector<std::string>& LayoutPreparado(const std::string& versao) {
  // Built on the first call and kept for the process; C++ runs the initialisation of a local
  // static once even with several threads. The reference returned therefore stays valid.
  static const std::map<std::string, std::vector<std::string>> layouts = [] {
    std::map<std::string, std::vector<std::string>> todos;
    for (const char* v : {"1.10", "2.00", "3.10", "4.00"}) {
      std::vector<std::string>& linhas = todos[v];
      // Comparing as text is enough because the four versions have a single digit before the
      // point. The reader's own lines must go in first, since LerTxt indexes the first line of an
      // identifier.
      if (std::string(v) >= "3.10")
        for (const char* linha : kLinhasProprias310) linhas.emplace_back(linha);
      for (const std::string& linha : nfe::LinhasLayoutTXT(nfe::CarregarLayoutTXT(v))) {
        // The first > ends the level tag; a line without one is taken whole.
        const size_t nivel = linha.find('>');
        linhas.push_back(kSecao + Trim(nivel == std::string::npos ? linha : linha.substr(nivel + 1)));
      }
    }
    return todos;
  }();
  // at raises for a version outside the four above, so callers filter it first, as LerTxt does.
  return layouts.at(versao);
}

}  // namespace

std::vector<std::string> LinhasArquivoTxt(const std::string& caminho) {
  // Binary mode hands over the bytes unaltered, so CR and LF reach DividirLinhas as they stand in
  // the file.
  std::ifstream arquivo(caminho, std::ios::binary);
  if (!arquivo) throw EFileError(caminho, errno);
  std::string bytes((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
  if (arquivo.bad()) throw EFileError(caminho, errno);
  // Ordinary UTF-8 or Windows-1252 text has no NUL byte, while UTF-16 text in Latin letters is
  // full of them, so such a file stops here instead of being split into nonsense.
  if (bytes.find('\0') != std::string::npos)
    throw EReadError("O arquivo " + caminho + " não é um arquivo de texto.");
  // The byte order mark would otherwise become part of the first line and defeat the starts_with
  // tests of LerTxt.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  // From here on the text is UTF-8. Bytes that are not valid UTF-8 are taken as Windows-1252,
  // where a lone E7 byte is ç. Plain ASCII reads the same either way.
  return DividirLinhas(IsValidUtf8(bytes) ? bytes : Win1252ToUtf8(bytes));
}

// The record table: one routine per record, run on the reader's current record.
struct TLeitorRegistros {
  // LerRegistro makes one of these for each record that has a routine. It holds two references and
  // nothing else, so what one record leaves for the next lives in the document or in the reader.
  TNFeRTXT& r;
  nfe::TNFe& n;

  int V() const { return r.fVersao; }
  // Goes through DecodificarTextoXML, while E below returns the field as written, which is how
  // keys and fiscal codes are read.
  std::string S(const char* tag) { return r.LerCampo(tcStr, tag).AsString(); }
  std::string E(const char* tag) { return r.LerCampo(tcEsp, tag).AsString(); }
  int I(const char* tag) { return r.LerCampo(tcInt, tag).AsInteger(); }
  double D(const char* tag) { return r.LerCampo(tcDe10, tag).AsFloat(); }
  // Passes through LerCampo's float path, so a blank or absent field gives zero.
  Currency C(const char* tag) { return Currency::FromDouble(D(tag)); }
  TDateTime Dt(const char* tag) { return r.LerCampo(tcDat, tag).AsDateTime(); }
  TDateTime DH(const char* tag) { return r.LerCampo(tcDatHor, tag).AsDateTime(); }
  TDateTime H(const char* tag) { return r.LerCampo(tcHor, tag).AsDateTime(); }
  template <class T>
  T Cod(T (*converter)(bool&, std::string_view), const char* tag) {
    // ok is not looked at: an absent or unknown code takes whatever the converter returns for it
    // and the reading goes on.
    bool ok = false;
    return converter(ok, S(tag));
  }

  nfe::TDetCollectionItem& Item() {
    // The item records carry no item number of their own and belong to the last H read. Before the
    // first H there is nothing to attach them to, so the exception ends the reading.
    if (n.Det.Count() == 0)
      throw EOutOfRange("o registro " + r.ID + " vem antes do item (registro H) a que pertence");
    return *n.Det.Items(n.Det.Count() - 1);
  }
  // A SEBRAE-layout CEST line carries the scale indicator, the maker's CNPJ and the benefit code after the CEST.
  void Cest() {
    nfe::TProd& p = Item().Prod;
    p.CEST = S("CEST");
    // Position 0 is the identifier and 1 the CEST, so the extras are taken by position from 2 on,
    // without a layout name. A blank one leaves the property as it was.
    const std::string indEscala = Trim(r.CampoNaPosicao(2));
    if (!indEscala.empty()) {
      bool ok = false;
      p.indEscala = nfe::StrParaIndEscala(ok, indEscala);
      // Unlike codes read through Cod, an unknown scale indicator stops the reading.
      if (!ok) throw EConvertError("Erro ao ler o campo indEscala. Conteúdo inválido = " + indEscala);
    }
    if (const std::string cnpj = Trim(r.CampoNaPosicao(3)); !cnpj.empty()) p.CNPJFab = cnpj;
    if (const std::string beneficio = Trim(r.CampoNaPosicao(4)); !beneficio.empty()) p.cBenef = beneficio;
  }

  void B() {
    nfe::TIde& ide = n.Ide;
    ide.cUF = I("cUF");
    ide.cNF = I("cNF");
    ide.natOp = S("natOp");
    // In version 4.00 the payment indicator comes with each payment, in record YA01.
    if (V() < 400) ide.indPag = Cod(StrParaIndicadorPagamento, "indPag");
    ide.modelo = I("mod");
    ide.serie = I("serie");
    ide.nNF = I("nNF");
    // Before 3.10 the dates and the exit time are separate fields. From then on each moment is one
    // field with date and time, so hSaiEnt is left alone.
    if (V() < 310) {
      ide.dEmi = Dt("dEmi");
      ide.dSaiEnt = Dt("dSaiEnt");
      ide.hSaiEnt = H("hSaiEnt");
    } else {
      ide.dEmi = DH("dhEmi");
      ide.dSaiEnt = DH("dhSaiEnt");
    }
    ide.tpNF = Cod(StrParaTipoNFe, "tpNF");
    ide.idDest = Cod(StrParaDestinoOperacao, "idDest");
    ide.cMunFG = I("cMunFG");
    ide.tpImp = Cod(StrParaTipoImpressao, "tpImp");
    ide.tpEmis = Cod(StrParaTipoEmissao, "tpEmis");
    ide.cDV = I("cDV");
    ide.tpAmb = Cod(StrParaTipoAmbiente, "tpAmb");
    ide.finNFe = Cod(nfe::StrParaFinalidadeNFe, "finNFe");
    ide.indFinal = Cod(StrParaConsumidorFinal, "indFinal");
    ide.indPres = Cod(StrParaPresencaComprador, "indPres");
    ide.procEmi = Cod(StrParaProcessoEmissao, "procEmi");
    ide.verProc = S("verProc");
    ide.dhCont = DH("dhCont");
    ide.xJust = S("xJust");
  }
  void RefNFe() { n.Ide.NFref.New()->refNFe = E("refNFe"); }
  void RefNF() {
    nfe::TRefNF& ref = n.Ide.NFref.New()->RefNF;
    ref.cUF = I("cUF");
    ref.AAMM = E("AAMM");
    ref.CNPJ = E("CNPJ");
    ref.modelo = I("mod");
    ref.serie = I("serie");
    ref.nNF = I("nNF");
  }
  void RefNFP() {
    nfe::TNFrefCollectionItem& item = *n.Ide.NFref.New();
    item.RefNFP.cUF = I("cUF");
    item.RefNFP.AAMM = E("AAMM");
    item.RefNFP.IE = S("IE");
    item.RefNFP.modelo = S("mod");
    item.RefNFP.serie = I("serie");
    item.RefNFP.nNF = I("nNF");
    // Stored in the same reference as the producer's note, not in a new one.
    if (V() >= 310) item.refCTe = E("refCTe");
  }
  void RefNFPDocumento(const char* tag) {
    // Completes the reference added last, so it has to follow its B20A or BA10; with no reference
    // at all the record is ignored.
    if (n.Ide.NFref.Count() > 0) n.Ide.NFref.Items(n.Ide.NFref.Count() - 1)->RefNFP.CNPJCPF = E(tag);
  }
  void RefCTe() { n.Ide.NFref.New()->refCTe = E("refCTe"); }
  void RefECF() {
    nfe::TRefECF& ref = n.Ide.NFref.New()->RefECF;
    ref.modelo = Cod(StrParaECFModRef, "mod");
    ref.nECF = S("nECF");
    ref.nCOO = S("nCOO");
  }
  void Emit() {
    nfe::TEmit& e = n.Emit;
    e.xNome = S("xNome");
    e.xFant = S("xFant");
    e.IE = S("IE");
    e.IEST = S("IEST");
    e.IM = S("IM");
    e.CNAE = S("CNAE");
    e.CRT = Cod(StrParaCRT, "CRT");
    e.CNPJCPF = S("CNPJ");
    // An absent field reads as empty, so CNPJ is tried first and then CPF. When the C record
    // carries neither, C02 or C02A supplies the number through EmitDocumento.
    if (e.CNPJCPF.empty()) e.CNPJCPF = S("CPF");
  }
  void EmitDocumento(const char* tag) {
    // A number already present stays, so a C02 does not replace one that the C record gave.
    if (n.Emit.CNPJCPF.empty()) n.Emit.CNPJCPF = S(tag);
  }
  void Endereco(nfe::TEndereco& e) {
    e.xLgr = S("xLgr");
    e.nro = S("nro");
    e.xCpl = S("xCpl");
    e.xBairro = S("xBairro");
    e.cMun = I("cMun");
    e.xMun = S("xMun");
    e.UF = S("UF");
    e.CEP = I("CEP");
    e.cPais = I("cPais");
    e.xPais = S("xPais");
    e.fone = S("fone");
    // A blank or absent country code reads as 0 and is taken as Brazil, name included, so an xPais
    // that came without its code is replaced.
    if (e.cPais == 0) {
      e.cPais = 1058;
      e.xPais = "BRASIL";
    }
  }
  void Avulsa() {
    nfe::TAvulsa& a = n.Avulsa;
    a.CNPJ = S("CNPJ");
    a.xOrgao = S("xOrgao");
    a.matr = S("matr");
    a.xAgente = S("xAgente");
    a.fone = S("fone");
    a.UF = S("UF");
    a.nDAR = S("nDAR");
    a.dEmi = Dt("dEmi");
    a.vDAR = C("vDAR");
    a.repEmi = S("repEmi");
    a.dPag = Dt("dPag");
  }
  void Dest() {
    nfe::TDest& d = n.Dest;
    d.xNome = S("xNome");
    d.indIEDest = Cod(StrParaIndIEDest, "indIEDest");
    d.IE = S("IE");
    d.ISUF = S("ISUF");
    d.IM = S("IM");
    d.Email = S("email");
  }
  // Serves both F and G. It does not touch CNPJCPF or xNome, which come in F02, F02A, F02B and
  // their G counterparts, so those records may stand before or after this one.
  void Local(nfe::TLocal& l) {
    l.xLgr = S("xLgr");
    l.nro = S("nro");
    l.xCpl = S("xCpl");
    l.xBairro = S("xBairro");
    l.cMun = I("cMun");
    l.xMun = S("xMun");
    l.UF = S("UF");
    l.CEP = I("CEP");
    l.cPais = I("cPais");
    l.xPais = S("xPais");
    l.fone = S("fone");
    l.Email = S("email");
    l.IE = S("IE");
  }
  void Det() {
    nfe::TDetCollectionItem& item = *n.Det.New();
    // Count is read after New, so the first item gets 1. The number follows the order of the H
    // records; one written in the file is not used.
    item.Prod.nItem = n.Det.Count();
    item.infAdProd = S("infAdProd");
  }
  void Prod() {
    nfe::TProd& p = Item().Prod;
    p.cProd = S("cProd");
    p.cEAN = S("cEAN");
    p.xProd = S("xProd");
    p.NCM = S("NCM");
    p.EXTIPI = S("EXTIPI");
    p.CFOP = E("CFOP");
    p.uCom = S("uCom");
    p.qCom = C("qCom");
    // The two unit prices stay double, while quantities and amounts go through Currency.
    p.vUnCom = D("vUnCom");
    p.vProd = C("vProd");
    p.cEANTrib = S("cEANTrib");
    p.uTrib = S("uTrib");
    p.qTrib = C("qTrib");
    p.vUnTrib = D("vUnTrib");
    p.vFrete = C("vFrete");
    p.vSeg = C("vSeg");
    p.vDesc = C("vDesc");
    p.vOutro = C("vOutro");
    p.IndTot = Cod(StrParaIndicadorTotal, "indTot");
    p.xPed = S("xPed");
    p.nItemPed = S("nItemPed");
    p.nFCI = S("nFCI");
    // An I05C that follows may replace these three with its own values where they are not blank.
    if (V() >= 400) {
      p.indEscala = Cod(nfe::StrParaIndEscala, "indEscala");
      p.CNPJFab = S("CNPJFab");
      p.cBenef = S("cBenef");
    }
  }
  void DI() {
    nfe::TDICollectionItem& di = *Item().Prod.DI.New();
    di.nDi = S("nDI");
    di.dDi = Dt("dDI");
    di.xLocDesemb = S("xLocDesemb");
    di.UFDesemb = S("UFDesemb");
    di.dDesemb = Dt("dDesemb");
    di.tpViaTransp = Cod(StrParaTipoViaTransp, "tpViaTransp");
    if (V() >= 310) {
      di.vAFRMM = C("vAFRMM");
      di.tpIntermedio = Cod(StrParaTipoIntermedio, "tpIntermedio");
      di.CNPJ = S("CNPJ");
      di.UFTerceiro = S("UFTerceiro");
    }
    di.cExportador = S("cExportador");
  }
  void Adi() {
    nfe::TDICollection& dis = Item().Prod.DI;
    // Joins the import declaration opened last, which means an I18 comes before its I25 records.
    nfe::TAdiCollectionItem& adi = *dis.Items(dis.Count() - 1)->adi.New();
    adi.nAdicao = I("nAdicao");
    adi.nSeqAdi = I("nSeqAdic");
    adi.cFabricante = S("cFabricante");
    adi.vDescDI = C("vDescDI");
    adi.nDraw = S("nDraw");
  }
  void Exportacao() { Item().Prod.detExport.New()->nDraw = S("nDraw"); }
  void ExportacaoIndireta() {
    nfe::TdetExportCollection& lista = Item().Prod.detExport;
    // Fills the entry opened by the last I50, which already holds nDraw, so an I52 follows its
    // I50.
    nfe::TdetExportCollectionItem& e = *lista.Items(lista.Count() - 1);
    e.nRE = S("nRE");
    e.chNFe = S("chNFe");
    e.qExport = C("qExport");
  }
  void Rastro() {
    nfe::TRastroCollectionItem& l = *Item().Prod.rastro.New();
    l.nLote = S("nLote");
    l.qLote = C("qLote");
    l.dFab = Dt("dFab");
    l.dVal = Dt("dVal");
    l.cAgreg = S("cAgreg");
  }
  void Veiculo() {
    nfe::TveicProd& v = Item().Prod.veicProd;
    v.tpOP = Cod(nfe::StrParaTipoOperacao, "tpOp");
    v.chassi = S("chassi");
    v.cCor = S("cCor");
    v.xCor = S("xCor");
    v.pot = S("pot");
    v.Cilin = S("Cilin");
    v.pesoL = S("pesoL");
    v.pesoB = S("pesoB");
    v.nSerie = S("nSerie");
    v.tpComb = S("tpComb");
    v.nMotor = S("nMotor");
    v.CMT = S("CMT");
    v.dist = S("dist");
    v.anoMod = I("anoMod");
    v.anoFab = I("anoFab");
    v.tpPint = S("tpPint");
    v.tpVeic = I("tpVeic");
    v.espVeic = I("espVeic");
    v.VIN = S("VIN");
    v.condVeic = Cod(nfe::StrParaCondicaoVeiculo, "condVeic");
    v.cMod = S("cMod");
    v.cCorDENATRAN = S("cCorDENATRAN");
    v.lota = I("lota");
    v.tpRest = I("tpRest");
  }
  void Medicamento() {
    nfe::TmedCollectionItem& m = *Item().Prod.med.New();
    // Up to 3.10 the medicine record holds lot and dates. In 4.00 lot data comes in I80, and this
    // record identifies the product instead.
    if (V() < 400) {
      m.nLote = S("nLote");
      m.qLote = C("qLote");
      m.dFab = Dt("dFab");
      m.dVal = Dt("dVal");
    } else {
      m.cProdANVISA = S("cProdANVISA");
      m.xMotivoIsencao = S("xMotivoIsencao");
    }
    m.vPMC = C("vPMC");
  }
  void Arma() {
    nfe::TarmaCollectionItem& a = *Item().Prod.arma.New();
    a.tpArma = Cod(nfe::StrParaTipoArma, "tpArma");
    // Going through an integer drops leading zeros, so 00123 becomes 123, and a blank field
    // becomes 0 rather than an empty text.
    a.nSerie = std::to_string(I("nSerie"));
    a.nCano = std::to_string(I("nCano"));
    a.descr = S("descr");
  }
  void Combustivel() {
    nfe::TComb& c = Item().Prod.comb;
    c.cProdANP = I("cProdANP");
    if (V() < 400) {
      c.pMixGN = C("pMixGN");
    } else {
      c.descANP = S("descANP");
      c.pGLP = C("pGLP");
      c.pGNn = C("pGNn");
      c.pGNi = C("pGNi");
      c.vPart = C("vPart");
    }
    c.CODIF = E("CODIF");
    c.qTemp = C("qTemp");
    c.UFcons = S("UFCons");
  }
  void CIDE() {
    nfe::TCIDE& c = Item().Prod.comb.CIDE;
    c.qBCProd = C("qBCProd");
    c.vAliqProd = C("vAliqProd");
    c.vCIDE = C("vCIDE");
  }
  void Encerrante() {
    nfe::Tencerrante& e = Item().Prod.comb.encerrante;
    e.nBico = I("nBico");
    e.nBomba = I("nBomba");
    e.nTanque = I("nTanque");
    e.vEncIni = C("vEncIni");
    e.vEncFin = C("vEncFin");
  }
  void ICMSComb() {
    nfe::TICMSComb& c = Item().Prod.comb.ICMS;
    c.vBCICMS = C("vBCICMS");
    c.vICMS = C("vICMS");
    c.vBCICMSST = C("vBCICMSST");
    c.vICMSST = C("vICMSST");
  }
  void ICMSInter() {
    nfe::TICMSInter& c = Item().Prod.comb.ICMSInter;
    c.vBCICMSSTDest = C("vBCICMSSTDest");
    c.vICMSSTDest = C("vICMSSTDest");
  }
  void ICMSCons() {
    nfe::TICMSCons& c = Item().Prod.comb.ICMSCons;
    c.vBCICMSSTCons = C("vBCICMSSTCons");
    c.vICMSSTCons = C("vICMSSTCons");
    c.UFcons = S("UFCons");
  }
  // N02 to N10H: every property, a field the record lacks reading as empty.
  void ICMS() {
    nfe::TICMS& i = Item().Imposto.ICMS;
    i.orig = Cod(StrParaOrigemMercadoria, "orig");
    i.CST = Cod(StrParaCSTIcms, "CST");
    // N10A and N10B reuse codes of the ordinary records, so the identifier alone tells them apart:
    // 10 in an N10A becomes cstPart10, while 10 in an N03 stays cst10.
    if (r.ID == "N10A") {
      if (i.CST == cst10) i.CST = cstPart10;
      if (i.CST == cst90) i.CST = cstPart90;
    } else if (r.ID == "N10B") {
      if (i.CST == cst41) i.CST = cstRep41;
      if (i.CST == cst60) i.CST = cstRep60;
    }
    // CST and CSOSN are both asked for; whichever the record lacks goes to its converter as an
    // empty text.
    i.CSOSN = Cod(StrParaCSOSNIcms, "CSOSN");
    i.modBC = Cod(StrParaDeterminacaoBaseIcms, "modBC");
    i.pRedBC = C("pRedBC");
    i.vBC = C("vBC");
    i.pICMS = C("pICMS");
    i.vICMSOp = C("vICMSOp");
    i.pDif = C("pDif");
    i.vICMSDif = C("vICMSDif");
    i.vICMS = C("vICMS");
    i.modBCST = Cod(StrParaDeterminacaoBaseIcmsST, "modBCST");
    i.pMVAST = C("pMVAST");
    i.pRedBCST = C("pRedBCST");
    i.vBCST = C("vBCST");
    i.pICMSST = C("pICMSST");
    i.vICMSST = C("vICMSST");
    i.UFST = S("UFST");
    i.pBCOp = C("pBCOp");
    i.vBCSTRet = C("vBCSTRet");
    i.vICMSSTRet = C("vICMSSTRet");
    i.motDesICMS = Cod(StrParaMotivoDesoneracaoICMS, "motDesICMS");
    i.pCredSN = C("pCredSN");
    i.vCredICMSSN = C("vCredICMSSN");
    i.vBCSTDest = C("vBCSTDest");
    i.vICMSSTDest = C("vICMSSTDest");
    i.vICMSDeson = C("vICMSDeson");
    if (V() >= 400) {
      i.pFCP = C("pFCP");
      i.vFCP = C("vFCP");
      i.vBCFCP = C("vBCFCP");
      i.vBCFCPST = C("vBCFCPST");
      i.pFCPST = C("pFCPST");
      i.vFCPST = C("vFCPST");
      i.pST = C("pST");
      i.vICMSSubstituto = C("vICMSSubstituto");
      i.vBCFCPSTRet = C("vBCFCPSTRet");
      i.pFCPSTRet = C("pFCPSTRet");
      i.vFCPSTRet = C("vFCPSTRet");
      i.pRedBCEfet = C("pRedBCEfet");
      i.vBCEfet = C("vBCEfet");
      i.pICMSEfet = C("pICMSEfet");
      i.vICMSEfet = C("vICMSEfet");
    }
  }
  void ICMSUFDest() {
    nfe::TICMSUFDest& u = Item().Imposto.ICMSUFDest;
    u.vBCUFDest = C("vBCUFDest");
    if (V() >= 400) u.vBCFCPUFDest = C("vBCFCPUFDest");
    u.pFCPUFDest = C("pFCPUFDest");
    u.vFCPUFDest = C("vFCPUFDest");
    u.pICMSUFDest = C("pICMSUFDest");
    u.pICMSInter = C("pICMSInter");
    u.pICMSInterPart = C("pICMSInterPart");
    u.vICMSUFDest = C("vICMSUFDest");
    u.vICMSUFRemet = C("vICMSUFRemet");
  }
  void IPI() {
    nfe::TIPI& i = Item().Imposto.IPI;
    if (V() <= 310) i.clEnq = S("clEnq");
    i.CNPJProd = S("CNPJProd");
    i.cSelo = S("cSelo");
    i.qSelo = I("qSelo");
    i.cEnq = S("cEnq");
  }
  void IPITrib() {
    nfe::TIPI& i = Item().Imposto.IPI;
    i.CST = Cod(StrParaCstIpi, "CST");
    i.vIPI = C("vIPI");
  }
  void IPINT() { Item().Imposto.IPI.CST = Cod(StrParaCstIpi, "CST"); }
  // O10 and O11 only replace the O07's value with one of their own.
  void IPIValor() {
    const Currency valor = C("vIPI");
    // A missing vIPI reads as zero, so zero means keep: with 12.50 from O07, an O10 without a
    // value leaves 12.50, while one with 13.00 replaces it. O07 writes without this test and so
    // has to come first.
    if (valor != Currency()) Item().Imposto.IPI.vIPI = valor;
  }
  void IPIAliquota() {
    nfe::TIPI& i = Item().Imposto.IPI;
    i.vBC = C("vBC");
    i.pIPI = C("pIPI");
    IPIValor();
  }
  void IPIUnidade() {
    nfe::TIPI& i = Item().Imposto.IPI;
    i.qUnid = C("qUnid");
    i.vUnid = C("vUnid");
    IPIValor();
  }
  void II() {
    nfe::TII& i = Item().Imposto.II;
    i.vBc = C("vBC");
    i.vDespAdu = C("vDespAdu");
    i.vII = C("vII");
    i.vIOF = C("vIOF");
  }
  nfe::TPIS& PIS() { return Item().Imposto.PIS; }
  nfe::TCOFINS& COFINS() { return Item().Imposto.COFINS; }
  void CstPis() { PIS().CST = Cod(StrParaCstPis, "CST"); }
  void CstCofins() { COFINS().CST = Cod(StrParaCstCofins, "CST"); }
};

namespace {

using TRotina = void (*)(TLeitorRegistros&);

// Maps identifiers to routines. Keys are upper case because LerRegistro converts the identifier
// before the search. Where one kind of record goes by two names, as with B13 and BA02, both lead
// to the same routine, so a change there affects both.
const std::unordered_map<std::string, TRotina>& Registros() {
  using L = TLeitorRegistros;
  // Lambdas without captures convert to plain function pointers, so an entry carries no state;
  // what a record needs reaches it through the argument.
  static const std::unordered_map<std::string, TRotina> tabela = {
      {"B", [](L& l) { l.B(); }},
      {"B13", [](L& l) { l.RefNFe(); }},
      {"BA02", [](L& l) { l.RefNFe(); }},
      {"B14", [](L& l) { l.RefNF(); }},
      {"BA03", [](L& l) { l.RefNF(); }},
      {"B20A", [](L& l) { l.RefNFP(); }},
      {"BA10", [](L& l) { l.RefNFP(); }},
      {"B20D", [](L& l) { l.RefNFPDocumento("CNPJ"); }},
      {"BA13", [](L& l) { l.RefNFPDocumento("CNPJ"); }},
      {"B20E", [](L& l) { l.RefNFPDocumento("CPF"); }},
      {"BA14", [](L& l) { l.RefNFPDocumento("CPF"); }},
      {"B20I", [](L& l) { l.RefCTe(); }},
      {"B20J", [](L& l) { l.RefECF(); }},
      {"BA20", [](L& l) { l.RefECF(); }},
      {"C", [](L& l) { l.Emit(); }},
      {"C02", [](L& l) { l.EmitDocumento("CNPJ"); }},
      {"C02A", [](L& l) { l.EmitDocumento("CPF"); }},
      {"C05", [](L& l) { l.Endereco(l.n.Emit.EnderEmit); }},
      {"D", [](L& l) { l.Avulsa(); }},
      {"E", [](L& l) { l.Dest(); }},
      {"E02", [](L& l) { l.n.Dest.CNPJCPF = l.S("CNPJ"); }},
      {"E03", [](L& l) { l.n.Dest.CNPJCPF = l.S("CPF"); }},
      {"E03A", [](L& l) { l.n.Dest.idEstrangeiro = l.S("idEstrangeiro"); }},
      {"E05", [](L& l) { l.Endereco(l.n.Dest.EnderDest); }},
      {"F", [](L& l) { l.Local(l.n.Retirada); }},
      {"F02", [](L& l) { l.n.Retirada.CNPJCPF = l.S("CNPJ"); }},
      {"F02A", [](L& l) { l.n.Retirada.CNPJCPF = l.S("CPF"); }},
      {"F02B", [](L& l) { l.n.Retirada.xNome = l.S("xNome"); }},
      {"G", [](L& l) { l.Local(l.n.Entrega); }},
      {"G02", [](L& l) { l.n.Entrega.CNPJCPF = l.S("CNPJ"); }},
      {"G02A", [](L& l) { l.n.Entrega.CNPJCPF = l.S("CPF"); }},
      {"G02B", [](L& l) { l.n.Entrega.xNome = l.S("xNome"); }},
      {"GA02", [](L& l) { l.n.autXML.New()->CNPJCPF = l.S("CNPJ"); }},
      {"GA03", [](L& l) { l.n.autXML.New()->CNPJCPF = l.S("CPF"); }},
      {"H", [](L& l) { l.Det(); }},
      {"I", [](L& l) { l.Prod(); }},
      {"I05A", [](L& l) { l.Item().Prod.NVE.New()->NVE = l.S("NVE"); }},
      {"I05C", [](L& l) { l.Cest(); }},
      {"I18", [](L& l) { l.DI(); }},
      {"I25", [](L& l) { l.Adi(); }},
      {"I50", [](L& l) { l.Exportacao(); }},
      {"I52", [](L& l) { l.ExportacaoIndireta(); }},
      {"I80", [](L& l) { l.Rastro(); }},
      {"J", [](L& l) { l.Veiculo(); }},
      {"JA", [](L& l) { l.Veiculo(); }},
      {"K", [](L& l) { l.Medicamento(); }},
      {"L", [](L& l) { l.Arma(); }},
      {"L01", [](L& l) { l.Combustivel(); }},
      {"LA", [](L& l) { l.Combustivel(); }},
      {"L105", [](L& l) { l.CIDE(); }},
      {"LA07", [](L& l) { l.CIDE(); }},
      {"LA11", [](L& l) { l.Encerrante(); }},
      {"LA1", [](L& l) { l.Encerrante(); }},
      {"LB", [](L& l) { l.Item().Prod.nRECOPI = l.S("nRECOPI"); }},
      {"L109", [](L& l) { l.ICMSComb(); }},
      {"L114", [](L& l) { l.ICMSInter(); }},
      {"L117", [](L& l) { l.ICMSCons(); }},
      {"M", [](L& l) { l.Item().Imposto.vTotTrib = l.C("vTotTrib"); }},
      {"N02", [](L& l) { l.ICMS(); }},
      {"N03", [](L& l) { l.ICMS(); }},
      {"N04", [](L& l) { l.ICMS(); }},
      {"N05", [](L& l) { l.ICMS(); }},
      {"N06", [](L& l) { l.ICMS(); }},
      {"N07", [](L& l) { l.ICMS(); }},
      {"N08", [](L& l) { l.ICMS(); }},
      {"N09", [](L& l) { l.ICMS(); }},
      {"N10", [](L& l) { l.ICMS(); }},
      {"N10A", [](L& l) { l.ICMS(); }},
      {"N10B", [](L& l) { l.ICMS(); }},
      {"N10C", [](L& l) { l.ICMS(); }},
      {"N10D", [](L& l) { l.ICMS(); }},
      {"N10E", [](L& l) { l.ICMS(); }},
      {"N10F", [](L& l) { l.ICMS(); }},
      {"N10G", [](L& l) { l.ICMS(); }},
      {"N10H", [](L& l) { l.ICMS(); }},
      {"NA", [](L& l) { l.ICMSUFDest(); }},
      {"O", [](L& l) { l.IPI(); }},
      {"O07", [](L& l) { l.IPITrib(); }},
      {"O08", [](L& l) { l.IPINT(); }},
      {"O10", [](L& l) { l.IPIAliquota(); }},
      {"O11", [](L& l) { l.IPIUnidade(); }},
      {"P", [](L& l) { l.II(); }},
      {"Q02",
       [](L& l) {
         // Q02 is charged by percentage on a value and Q03 by an amount per unit; each fills its
         // own pair and leaves the other's alone.
         l.CstPis();
         l.PIS().vBC = l.C("vBC");
         l.PIS().pPIS = l.C("pPIS");
         l.PIS().vPIS = l.C("vPIS");
       }},
      {"Q03",
       [](L& l) {
         l.CstPis();
         l.PIS().qBCProd = l.C("qBCProd");
         l.PIS().vAliqProd = l.C("vAliqProd");
         l.PIS().vPIS = l.C("vPIS");
       }},
      {"Q04", [](L& l) { l.CstPis(); }},
      {"Q05",
       [](L& l) {
         // Gives the code and the value. The base comes in Q07, by percentage, or in Q10, by
         // quantity, and as the three write different fields their order does not change the
         // result.
         l.CstPis();
         l.PIS().vPIS = l.C("vPIS");
       }},
      {"Q07",
       [](L& l) {
         l.PIS().vBC = l.C("vBC");
         l.PIS().pPIS = l.C("pPIS");
       }},
      {"Q10",
       [](L& l) {
         l.PIS().qBCProd = l.C("qBCProd");
         l.PIS().vAliqProd = l.C("vAliqProd");
       }},
      {"R", [](L& l) { l.Item().Imposto.PISST.vPIS = l.C("vPIS"); }},
      {"R02",
       [](L& l) {
         // R brings the value and R02 or R04 the base, in the same split as Q05 with Q07 and Q10.
         l.Item().Imposto.PISST.vBc = l.C("vBC");
         l.Item().Imposto.PISST.pPis = l.C("pPIS");
       }},
      {"R04",
       [](L& l) {
         l.Item().Imposto.PISST.qBCProd = l.C("qBCProd");
         l.Item().Imposto.PISST.vAliqProd = l.C("vAliqProd");
       }},
      {"S02",
       [](L& l) {
         l.CstCofins();
         l.COFINS().vBC = l.C("vBC");
         l.COFINS().pCOFINS = l.C("pCOFINS");
         l.COFINS().vCOFINS = l.C("vCOFINS");
       }},
      {"S03",
       [](L& l) {
         l.CstCofins();
         l.COFINS().vBC = l.C("vBC");
         l.COFINS().qBCProd = l.C("qBCProd");
         l.COFINS().vAliqProd = l.C("vAliqProd");
         l.COFINS().vCOFINS = l.C("vCOFINS");
       }},
      {"S04", [](L& l) { l.CstCofins(); }},
      {"S05",
       [](L& l) {
         // The same split for COFINS: base and rate arrive in S07 or S09.
         l.CstCofins();
         l.COFINS().vCOFINS = l.C("vCOFINS");
       }},
      {"S07",
       [](L& l) {
         l.COFINS().vBC = l.C("vBC");
         l.COFINS().pCOFINS = l.C("pCOFINS");
       }},
      {"S09",
       [](L& l) {
         l.COFINS().qBCProd = l.C("qBCProd");
         l.COFINS().vAliqProd = l.C("vAliqProd");
       }},
      {"T", [](L& l) { l.Item().Imposto.COFINSST.vCOFINS = l.C("vCOFINS"); }},
      {"T02",
       [](L& l) {
         // The amount itself comes from the T record; T04 is the counterpart by quantity.
         l.Item().Imposto.COFINSST.vBC = l.C("vBC");
         l.Item().Imposto.COFINSST.pCOFINS = l.C("pCOFINS");
       }},
      {"T04",
       [](L& l) {
         l.Item().Imposto.COFINSST.qBCProd = l.C("qBCProd");
         l.Item().Imposto.COFINSST.vAliqProd = l.C("vAliqProd");
       }},
      {"U",
       [](L& l) {
         nfe::TISSQN& i = l.Item().Imposto.ISSQN;
         i.vBC = l.C("vBC");
         i.vAliq = l.C("vAliq");
         i.vISSQN = l.C("vISSQN");
         // The item's own municipality, apart from the one that the B record puts in Ide.
         i.cMunFG = l.I("cMunFG");
         i.cListServ = l.S("cListServ");
         i.vDeducao = l.C("vDeducao");
         i.vOutro = l.C("vOutro");
         i.vDescIncond = l.C("vDescIncond");
         i.vDescCond = l.C("vDescCond");
         i.vISSRet = l.C("vISSRet");
         i.indISS = l.Cod(StrParaIndISS, "indISS");
         i.cServico = l.S("cServico");
         i.cMun = l.I("cMun");
         i.cPais = l.I("cPais");
         i.nProcesso = l.S("nProcesso");
         i.indIncentivo = l.Cod(StrParaIndIncentivo, "indIncentivo");
         i.cSitTrib = l.Cod(StrParaISSQNcSitTrib, "cSitTrib");
       }},
      {"UA", [](L& l) { l.Item().pDevol = l.C("pDevol"); }},
      {"UA3", [](L& l) { l.Item().vIPIDevol = l.C("vIPIDevol"); }},
      {"UA03", [](L& l) { l.Item().vIPIDevol = l.C("vIPIDevol"); }},
      {"W02",
       [](L& l) {
         nfe::TICMSTot& t = l.n.Total.ICMSTot;
         // Totals are taken as the file states them, without comparing them to the sum of the
         // items. A field that the version's layout does not list reads as zero, so no version
         // test is needed here.
         t.vBC = l.C("vBC");
         t.vICMS = l.C("vICMS");
         t.vICMSDeson = l.C("vICMSDeson");
         t.vFCP = l.C("vFCP");
         t.vBCST = l.C("vBCST");
         t.vST = l.C("vST");
         t.vFCPST = l.C("vFCPST");
         t.vFCPSTRet = l.C("vFCPSTRet");
         t.vProd = l.C("vProd");
         t.vFrete = l.C("vFrete");
         t.vSeg = l.C("vSeg");
         t.vDesc = l.C("vDesc");
         t.vII = l.C("vII");
         t.vIPI = l.C("vIPI");
         t.vIPIDevol = l.C("vIPIDevol");
         t.vPIS = l.C("vPIS");
         t.vCOFINS = l.C("vCOFINS");
         t.vOutro = l.C("vOutro");
         t.vNF = l.C("vNF");
         t.vTotTrib = l.C("vTotTrib");
       }},
      {"W04C", [](L& l) { l.n.Total.ICMSTot.vFCPUFDest = l.C("vFCPUFDest"); }},
      {"W04E", [](L& l) { l.n.Total.ICMSTot.vICMSUFDest = l.C("vICMSUFDest"); }},
      {"W04G", [](L& l) { l.n.Total.ICMSTot.vICMSUFRemet = l.C("vICMSUFRemet"); }},
      {"W17",
       [](L& l) {
         nfe::TISSQNtot& t = l.n.Total.ISSQNtot;
         t.vServ = l.C("vServ");
         t.vBC = l.C("vBC");
         t.vISS = l.C("vISS");
         t.vPIS = l.C("vPIS");
         t.vCOFINS = l.C("vCOFINS");
         t.dCompet = l.Dt("dCompet");
         t.vDeducao = l.C("vDeducao");
         t.vOutro = l.C("vOutro");
         t.vDescIncond = l.C("vDescIncond");
         t.vDescCond = l.C("vDescCond");
         t.vISSRet = l.C("vISSRet");
         t.cRegTrib = l.Cod(StrParaRegTribISSQN, "cRegTrib");
       }},
      {"W23",
       [](L& l) {
         nfe::TretTrib& t = l.n.Total.retTrib;
         t.vRetPIS = l.C("vRetPIS");
         t.vRetCOFINS = l.C("vRetCOFINS");
         t.vRetCSLL = l.C("vRetCSLL");
         t.vBCIRRF = l.C("vBCIRRF");
         t.vIRRF = l.C("vIRRF");
         t.vBCRetPrev = l.C("vBCRetPrev");
         t.vRetPrev = l.C("vRetPrev");
       }},
      {"X", [](L& l) { l.n.Transp.modFrete = l.Cod(nfe::StrParaModalidadeFrete, "modFrete"); }},
      {"X03",
       [](L& l) {
         nfe::TTransporta& t = l.n.Transp.Transporta;
         t.xNome = l.S("xNome");
         t.IE = l.S("IE");
         t.xEnder = l.S("xEnder");
         t.xMun = l.S("xMun");
         t.UF = l.S("UF");
       }},
      {"X04", [](L& l) { l.n.Transp.Transporta.CNPJCPF = l.S("CNPJ"); }},
      {"X05", [](L& l) { l.n.Transp.Transporta.CNPJCPF = l.S("CPF"); }},
      {"X11",
       [](L& l) {
         nfe::TretTransp& t = l.n.Transp.retTransp;
         t.vServ = l.C("vServ");
         t.vBCRet = l.C("vBCRet");
         t.pICMSRet = l.C("pICMSRet");
         t.vICMSRet = l.C("vICMSRet");
         t.CFOP = l.E("CFOP");
         // Converted by Variant from the decoded text and not by LerInteiro, so the reduction to
         // digits and the error text naming the field do not apply to this one.
         t.cMunFG = Variant(l.S("cMunFG")).AsInteger();
       }},
      {"X18",
       [](L& l) {
         nfe::TveicTransp& v = l.n.Transp.veicTransp;
         // There is a single towing vehicle, so a second X18 would overwrite it, whereas each X22
         // below adds a trailer.
         v.placa = l.S("placa");
         v.UF = l.S("UF");
         v.RNTC = l.S("RNTC");
       }},
      {"X22",
       [](L& l) {
         nfe::TreboqueCollectionItem& v = *l.n.Transp.Reboque.New();
         v.placa = l.S("placa");
         v.UF = l.S("UF");
         v.RNTC = l.S("RNTC");
       }},
      {"X25A", [](L& l) { l.n.Transp.vagao = l.S("vagao"); }},
      {"X25B", [](L& l) { l.n.Transp.balsa = l.S("balsa"); }},
      {"X26",
       [](L& l) {
         nfe::TVolCollectionItem& v = *l.n.Transp.Vol.New();
         v.qVol = l.I("qVol");
         v.esp = l.S("esp");
         v.marca = l.S("marca");
         v.nVol = l.S("nVol");
         v.pesoL = l.C("pesoL");
         v.pesoB = l.C("pesoB");
       }},
      {"X33",
       [](L& l) {
         // A seal belongs to the volume opened by the last X26, which therefore has to come first.
         nfe::TVolCollection& vol = l.n.Transp.Vol;
         vol.Items(vol.Count() - 1)->Lacres.New()->nLacre = l.S("nLacre");
       }},
      {"Y02",
       [](L& l) {
         nfe::TFat& f = l.n.Cobr.Fat;
         // There is one invoice per note, so a repeated Y02 overwrites it, while each Y07 adds an
         // instalment.
         f.nFat = l.S("nFat");
         f.vOrig = l.C("vOrig");
         f.vDesc = l.C("vDesc");
         f.vLiq = l.C("vLiq");
       }},
      {"Y07",
       [](L& l) {
         nfe::TDupCollectionItem& d = *l.n.Cobr.Dup.New();
         d.nDup = l.S("nDup");
         d.dVenc = l.Dt("dVenc");
         d.vDup = l.C("vDup");
       }},
      {"YA",
       [](L& l) {
         // In 4.00 the payment comes in YA01 and its card data in YA04; without this exit a YA
         // line would add a payment of its own next to them.
         if (l.V() >= 400) return;
         nfe::TpagCollectionItem& p = *l.n.pag.New();
         p.tPag = l.Cod(StrParaFormaPagamento, "tPag");
         p.vPag = l.C("vPag");
         p.tpIntegra = l.Cod(StrParaTpIntegra, "card");
         p.CNPJ = l.S("CNPJ");
         p.tBand = l.Cod(StrParaBandeiraCartao, "tBand");
         p.cAut = l.S("cAut");
       }},
      {"YA01",
       [](L& l) {
         nfe::TpagCollectionItem& p = *l.n.pag.New();
         p.indPag = l.Cod(StrParaIndicadorPagamento, "indPag");
         p.tPag = l.Cod(StrParaFormaPagamento, "tPag");
         p.vPag = l.C("vPag");
       }},
      {"YA04",
       [](L& l) {
         // Adds the card data to the payment opened by the last YA01, which has to come first.
         nfe::TpagCollectionItem& p = *l.n.pag.Items(l.n.pag.Count() - 1);
         bool ok = false;
         // Set by the mere presence of the record: the code is passed as a literal and not read
         // from the line. ok is there because the converter takes it.
         p.tpIntegra = StrParaTpIntegra(ok, "1");
         p.CNPJ = l.S("CNPJ");
         p.tBand = l.Cod(StrParaBandeiraCartao, "tBand");
         p.cAut = l.S("cAut");
       }},
      {"YA09", [](L& l) { l.n.pag.vTroco = l.C("vTroco"); }},
      {"Z",
       [](L& l) {
         l.n.InfAdic.infAdFisco = l.S("infAdFisco");
         l.n.InfAdic.infCpl = l.S("infCpl");
       }},
      {"Z04",
       [](L& l) {
         nfe::TobsContCollectionItem& o = *l.n.InfAdic.obsCont.New();
         o.xCampo = l.S("xCampo");
         o.xTexto = l.S("xTexto");
       }},
      {"Z07",
       [](L& l) {
         nfe::TobsFiscoCollectionItem& o = *l.n.InfAdic.obsFisco.New();
         o.xCampo = l.S("xCampo");
         o.xTexto = l.S("xTexto");
       }},
      {"Z10",
       [](L& l) {
         nfe::TprocRefCollectionItem& p = *l.n.InfAdic.procRef.New();
         p.nProc = l.S("nProc");
         p.indProc = l.Cod(StrParaIndicadorProcesso, "indProc");
       }},
      {"ZA",
       [](L& l) {
         nfe::TExporta& e = l.n.exporta;
         // Upper and lower case in the tag do not matter, since LocalizarPosicaoTAG converts it:
         // UFEmbarq is searched as UFEMBARQ.
         e.UFembarq = l.S("UFEmbarq");
         e.xLocEmbarq = l.S("xLocEmbarq");
         e.UFSaidaPais = l.S("UFSaidaPais");
         e.xLocExporta = l.S("xLocExporta");
         e.xLocDespacho = l.S("xLocDespacho");
       }},
      {"ZB",
       [](L& l) {
         l.n.compra.xNEmp = l.S("xNEmp");
         l.n.compra.xPed = l.S("xPed");
         l.n.compra.xCont = l.S("xCont");
       }},
      {"ZC",
       [](L& l) {
         nfe::TCana& c = l.n.cana;
         // From 3.10 on these names are found through the reader's own layout line for ZC, which
         // is indexed ahead of the table's lines.
         c.safra = l.S("safra");
         c.ref = l.S("ref");
         c.qTotMes = l.D("qTotMes");
         c.qTotAnt = l.D("qTotAnt");
         c.qTotGer = l.D("qTotGer");
         c.vFor = l.C("vFor");
         c.vTotDed = l.C("vTotDed");
         c.vLiqFor = l.C("vLiqFor");
       }},
      {"ZC04",
       [](L& l) {
         // Each record adds one day, as each ZC10 adds one deduction. ZC sets other fields of the
         // same object, so it does not disturb entries already added.
         nfe::TForDiaCollectionItem& d = *l.n.cana.fordia.New();
         d.dia = l.I("dia");
         d.qtde = l.C("qtde");
       }},
      {"ZC10",
       [](L& l) {
         nfe::TDeducCollectionItem& d = *l.n.cana.deduc.New();
         d.xDed = l.S("xDed");
         d.vDed = l.C("vDed");
       }},
      {"ZD01",
       [](L& l) {
         nfe::TinfRespTec& t = l.n.infRespTec;
         t.CNPJ = l.S("CNPJ");
         t.xContato = l.S("xContato");
         t.email = l.S("email");
         t.fone = l.S("fone");
       }},
      {"ZD07",
       [](L& l) {
         // Completes the object that ZD01 fills; the two write different fields, so neither undoes
         // the other.
         l.n.infRespTec.idCSRT = l.I("idCSRT");
         l.n.infRespTec.hashCSRT = l.S("hashCSRT");
       }},
  };
  return tabela;
}

}  // namespace

TNFeRTXT::TNFeRTXT(nfe::TNFe& AOwner) : NFe(AOwner) {}

bool TNFeRTXT::CarregarArquivo(const std::string& CaminhoArquivo) {
  // A file that cannot be opened is an ordinary false; what goes wrong after this probe raises
  // from LinhasArquivoTxt.
  std::ifstream existe(CaminhoArquivo);
  if (!existe) return false;
  ConteudoArquivo = LinhasArquivoTxt(CaminhoArquivo);
  return true;
}

bool TNFeRTXT::LerTxt() {
  if (ConteudoArquivo.empty()) return false;
  const std::string& cabecalho = ConteudoArquivo[0];
  // The third test accepts the word anywhere in the line as long as a bar follows it, so
  // characters in front of it do no harm.
  if (!cabecalho.starts_with("NOTAFISCAL") && !cabecalho.starts_with("NOTA FISCAL") &&
      cabecalho.find("NOTAFISCAL|") == std::string::npos)
    return false;
  const std::string linha2 = ConteudoArquivo.size() > 1 ? ConteudoArquivo[1] : "";
  // For "A|4.00|NFe123" the four characters from index 2 are 4.00, and the note's identifier
  // starts at index 7, past the bar. This relies on a one-letter record name.
  const std::string versao = linha2.size() > 2 ? linha2.substr(2, 4) : "";
  // The bars put around the text let whole versions through and stop a fragment such as "10|2",
  // which the list would otherwise contain.
  if (versao.size() != 4 || std::string("|1.10|2.00|3.10|4.00|").find("|" + versao + "|") == std::string::npos)
    return false;

  // The index is cleared along with the change of layout, or identifiers of an earlier file's
  // version would point at the wrong lines. It keeps positions in this vector, not pointers.
  LayoutArquivoTXT = LayoutPreparado(versao);
  fIndiceLayout.clear();
  for (size_t i = 0; i < LayoutArquivoTXT.size(); ++i) {
    const std::string& linha = LayoutArquivoTXT[i];
    const size_t barra = linha.find('|');
    // The first line of an identifier is the one its fields are looked up in.
    if (barra != std::string::npos) fIndiceLayout.emplace(linha.substr(kSecao.size(), barra - kSecao.size()), i);
  }
  NFe.infNFe.ID = linha2.size() > 7 ? linha2.substr(7) : "";
  // The prefix marks the identifier, and the closing bar gives even an empty line one bar to split
  // at. Lines are changed in place, so LerTxt works once per CarregarArquivo: on a second run
  // index 2 of the second line falls on its letter and the version test fails.
  for (std::string& linha : ConteudoArquivo) linha = kSecao + linha + "|";

  // Weighs each digit by its place: 3.10 gives 300 + 10 + 0 = 310. A whole number keeps the
  // comparisons made through V() exact.
  fVersao = (versao[0] - '0') * 100 + (versao[2] - '0') * 10 + (versao[3] - '0');
  NFe.infNFe.SetVersao(fVersao / 100.0);

  for (RegistroAtual = 1; RegistroAtual < ConteudoArquivo.size(); ++RegistroAtual)
    LerRegistro(ConteudoArquivo[RegistroAtual]);
  return true;
}

std::string TNFeRTXT::CampoNaPosicao(size_t posicao) const {
  // Reads by plain position, without the layout. A position beyond the record gives an empty text,
  // and so does a field that starts with the section sign, such as the identifier at 0.
  if (posicao >= fCampos.size()) return "";
  const std::string& campo = fCampos[posicao];
  return campo.starts_with(kSecao) ? "" : campo;
}

void TNFeRTXT::LerRegistro(const std::string& Registro) {
  this->Registro = Registro;
  fCampos.clear();
  size_t inicio = 0;
  // Cuts at each bar: "§B|35|" gives §B, 35 and a final empty field. Empty fields in the middle
  // are kept, or the positions after them would shift.
  for (size_t fim; (fim = Registro.find('|', inicio)) != std::string::npos; inicio = fim + 1)
    fCampos.push_back(Registro.substr(inicio, fim - inicio));
  fCampos.push_back(Registro.substr(inicio));
  ID = UpperCase(fCampos[0].starts_with(kSecao) ? fCampos[0].substr(kSecao.size()) : fCampos[0]);
  // A blank line has become the section sign and a bar by now, which leaves an empty identifier.
  if (ID.empty()) return;

  const auto linha = fIndiceLayout.find(ID);
  // Points into LayoutArquivoTXT, so that vector must not change while a record is being read. It
  // is null when the layout does not list the record, and the fields asked for by name then read
  // as blank.
  fLinhaLayout = linha == fIndiceLayout.end() ? nullptr : &LayoutArquivoTXT[linha->second];

  const auto& tabela = Registros();
  const auto rotina = tabela.find(ID);
  // A record without a routine is passed over without an error.
  if (rotina == tabela.end()) return;
  TLeitorRegistros leitor{*this, NFe};
  rotina->second(leitor);
}

int TNFeRTXT::LocalizarPosicaoTAG(const std::string& TAG, const std::string& Conteudo) {
  // The bar before and the trema after make the match exact, so CST is not found inside a longer
  // name such as CSTX or XCST.
  const size_t pos = Conteudo.find("|" + UpperCase(Trim(TAG)) + kTrema);
  if (pos == std::string::npos) return 0;
  int barras = 0;
  // The number of bars up to the match is the field's position: in "§ZC|SAFRA¨|REF¨|" the name REF
  // follows the second bar, which makes it index 2 of fCampos.
  for (size_t i = 0; i <= pos; ++i) barras += Conteudo[i] == '|';
  return barras;
}

std::string TNFeRTXT::RetornarConteudoTag(const std::string& TAG) {
  const int posicao = fLinhaLayout ? LocalizarPosicaoTAG(TAG, *fLinhaLayout) : 0;
  // A name the layout line lacks yields the identifier with its section sign, and LerCampo turns
  // that into a blank. This is what lets a routine ask for fields that the version does not have.
  if (posicao == 0) return fCampos.empty() ? "" : fCampos[0];
  // A record may end before its layout line does; the fields missing at the end read as empty.
  return static_cast<size_t>(posicao) < fCampos.size() ? fCampos[static_cast<size_t>(posicao)] : "";
}

Variant TNFeRTXT::LerCampo(TfscTipoCampo Tipo, const std::string& TAG) {
  // Declared outside the try so that the final message can quote it.
  std::string texto = TrimLeft(RetornarConteudoTag(TAG));
  if (texto.starts_with(kSecao)) texto.clear();
  try {
    switch (Tipo) {
      case tcStr: return DecodificarTextoXML(texto);
      case tcEsp: return texto;
      // A number above the 32-bit range raises in LerInteiro, so the cast does not cut anything
      // off.
      case tcInt: return static_cast<int32_t>(LerInteiro(texto, INT32_MAX));
      case tcInt64: return LerInteiro(texto, INT64_MAX);
      case tcDe2:
      case tcDe3:
      case tcDe4:
      // The four decimal types read alike, and the number of decimal places is not checked. The
      // leading 0 turns a blank into 0, while 12.50 becomes 012.50, the same number.
      case tcDe10: return TextoParaFloat("0" + texto);
      case tcDat: return Variant::Date(texto.empty() ? 0 : LerData(texto));
      // TDateTime counts days and holds the time as a fraction of one, so the two parts are added.
      // The time starts at position 12, after ten characters of date and one separator.
      case tcDatHor: return Variant::DateTime(texto.empty() ? 0 : LerData(texto) + LerHora(texto, 12));
      case tcHor: return Variant::Time(texto.empty() ? 0 : LerHora(texto, 1));
      default: break;
    }
  } catch (const std::exception&) {
  }
  // Reached after a failed conversion and for a type without a case above. The inner error gives
  // way to this one, which names the field and shows its text.
  throw EConvertError("Erro ao ler o campo " + TAG + ". Conteúdo inválido = " + texto);
}

}  // namespace inbound
