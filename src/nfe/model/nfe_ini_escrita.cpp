// Writing a note's model as INI text: every field the reader reads, under a key the reader reads, so that a
// note written and read back comes back whole (the protocol excepted, which is written for the reader's eyes).
#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "nfe/model/nfe_ini.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

// Collects keys in an in-memory INI and turns them into text at the end. It keeps one current
// section, so the order of calls counts: Secao first, then the keys that belong to it. A helper
// that opens a section leaves it open for whatever is written next.
class TEscritor {
 public:
  // Only remembers the name. Nothing reaches the INI until a key follows, and a key meant for the
  // former section has to be written before this call.
  void Secao(const std::string& nome) { fSecao = nome; }
  // Every other write method ends here. Empty values are passed on as well, so a field that should
  // be absent has to be skipped by the caller.
  void Texto(const char* chave, const std::string& valor) { fIni.WriteString(fSecao, chave, valor); }
  // Plain digits without padding: series 7 becomes "7", and a postal code held as 1310100 goes out
  // with seven digits.
  void Inteiro(const char* chave, int valor) { Texto(chave, std::to_string(valor)); }
  // The comma is passed explicitly, which keeps the text independent of the process settings:
  // 1234.56 becomes "1234,56".
  void Decimal(const char* chave, double valor) { Texto(chave, FloatParaTexto(valor, ',', "")); }
  // Goes through double so that Currency amounts and double values get their text from one
  // routine.
  void Valor(const char* chave, Currency valor) { Decimal(chave, valor.ToDouble()); }
  // Writes the day alone; a time of day in the value is dropped. Use DataHora for a field whose
  // time matters.
  void Data(const char* chave, TDateTime valor) { Texto(chave, FormatarDataBR(valor, "DD/MM/YYYY")); }
  // The time is left out at midnight.
  void DataHora(const char* chave, TDateTime valor) {
    // A date without a time already stands for midnight, so the shorter form loses nothing:
    // 31/12/2021 at 00:00 gives "31/12/2021", at 14:05 it gives "31/12/2021 14:05:00". In these
    // masks nn means minutes, while MM is the month.
    Texto(chave,
          TimeOf(valor) == 0 ? FormatarDataBR(valor, "DD/MM/YYYY") : FormatarDataHoraBR(valor, "DD/MM/YYYY hh:nn:ss"));
  }

  std::string Resultado() const {
    std::string texto;
    for (const std::string& linha : fIni.GetStrings()) {
      if (linha.empty()) continue;
      // The line break goes before a line, and not before the first one, so the text ends without
      // a break. The lines "[A]", "" and "[B]" give "[A]", CR LF, "[B]".
      if (!texto.empty()) texto += "\r\n";
      texto += linha;
    }
    return texto;
  }

 private:
  TMemIniFile fIni;
  // The section that the next key goes to. It is empty until the first call of Secao.
  std::string fSecao;
};

// Strictly above zero, so a negative amount counts as missing just as zero does wherever this
// decides about a section.
bool Positivo(Currency v) { return v > Currency(); }

// Writes the version, the header and the references to other documents. Enumerations go out as
// their layout codes through the ParaStr functions, not as their positions in the C++ type.
void EscreverIde(TEscritor& w, const TNFe& n) {
  w.Secao("infNFe");
  w.Texto("ID", n.infNFe.ID);
  // Asks Versao() and not the stored field, so a note without a version is written as version 2.
  w.Decimal("Versao", n.infNFe.Versao());

  const TIde& ide = n.Ide;
  w.Secao("Identificacao");
  w.Inteiro("cUF", ide.cUF);
  // The key differs from the field name because it is one the reader knows. A code not drawn yet,
  // 0 or -1, is written as it stands.
  w.Inteiro("Codigo", ide.cNF);
  w.Texto("natOp", ide.natOp);
  w.Texto("indPag", IndicadorPagamentoParaStr(ide.indPag));
  w.Inteiro("Modelo", ide.modelo);
  w.Inteiro("Serie", ide.serie);
  w.Inteiro("nNF", ide.nNF);
  w.DataHora("dEmi", ide.dEmi);
  w.DataHora("dSaiEnt", ide.dSaiEnt);
  w.DataHora("hSaiEnt", ide.hSaiEnt);
  w.Texto("tpNF", TipoNFeParaStr(ide.tpNF));
  w.Texto("idDest", DestinoOperacaoParaStr(ide.idDest));
  w.Inteiro("cMunFG", ide.cMunFG);
  w.Texto("tpAmb", TipoAmbienteParaStr(ide.tpAmb));
  w.Texto("tpImp", TipoImpressaoParaStr(ide.tpImp));
  w.Texto("tpemis", TipoEmissaoParaStr(ide.tpEmis));
  w.Texto("finNFe", FinalidadeNFeParaStr(ide.finNFe));
  w.Texto("indFinal", ConsumidorFinalParaStr(ide.indFinal));
  w.Texto("indPres", PresencaCompradorParaStr(ide.indPres));
  w.Texto("indIntermed", IndIntermedParaStr(ide.indIntermed));
  w.Texto("procEmi", ProcessoEmissaoParaStr(ide.procEmi));
  w.Texto("verProc", ide.verProc);
  w.DataHora("dhCont", ide.dhCont);
  w.Texto("xJust", ide.xJust);

  // An element of no known kind is not written: its number stays free, and reading stops there.
  for (int i = 0; i < ide.NFref.Count(); ++i) {
    const TNFrefCollectionItem& r = *ide.NFref.Items(i);
    const std::string secao = SecaoIni("NFRef", i + 1);
    // The first form with text wins, and blanks alone do not count as text. The section is opened
    // inside each branch because its number must stay unused for an unknown kind: if the second of
    // three is such an element, NFRef001 and NFRef003 are written and reading ends after NFRef001.
    if (!Trim(r.refNFe).empty()) {
      w.Secao(secao);
      w.Texto("Tipo", "NFe");
      w.Texto("refNFe", r.refNFe);
    } else if (!Trim(r.RefNF.CNPJ).empty()) {
      w.Secao(secao);
      w.Texto("Tipo", "NF");
      w.Inteiro("cUF", r.RefNF.cUF);
      w.Texto("AAMM", r.RefNF.AAMM);
      w.Texto("CNPJ", r.RefNF.CNPJ);
      w.Inteiro("Modelo", r.RefNF.modelo);
      w.Inteiro("Serie", r.RefNF.serie);
      w.Inteiro("nNF", r.RefNF.nNF);
    } else if (!Trim(r.RefNFP.CNPJCPF).empty()) {
      w.Secao(secao);
      w.Texto("Tipo", "NFP");
      w.Inteiro("cUF", r.RefNFP.cUF);
      w.Texto("AAMM", r.RefNFP.AAMM);
      // The key is CNPJ although the field may hold a CPF, in line with the other reference kind
      // that has this key.
      w.Texto("CNPJ", r.RefNFP.CNPJCPF);
      w.Texto("IE", r.RefNFP.IE);
      // Written as text, since this kind keeps its model as a string where RefNF has a number.
      w.Texto("Modelo", r.RefNFP.modelo);
      w.Inteiro("Serie", r.RefNFP.serie);
      w.Inteiro("nNF", r.RefNFP.nNF);
    } else if (!Trim(r.refCTe).empty()) {
      w.Secao(secao);
      w.Texto("Tipo", "CTe");
      w.Texto("refCTe", r.refCTe);
    } else if (!Trim(r.RefECF.nCOO).empty()) {
      w.Secao(secao);
      w.Texto("Tipo", "ECF");
      w.Texto("modelo", ECFModRefParaStr(r.RefECF.modelo));
      w.Texto("nECF", r.RefECF.nECF);
      w.Texto("nCOO", r.RefECF.nCOO);
    }
  }
}

// Adds the address to the section that is open at the call and opens none itself. The caller must
// have chosen Emitente or Destinatario before.
void EscreverEndereco(TEscritor& w, const TEndereco& e) {
  w.Texto("xLgr", e.xLgr);
  w.Texto("nro", e.nro);
  w.Texto("xCpl", e.xCpl);
  w.Texto("xBairro", e.xBairro);
  w.Inteiro("cMun", e.cMun);
  w.Texto("xMun", e.xMun);
  w.Texto("UF", e.UF);
  w.Inteiro("CEP", e.CEP);
  w.Inteiro("cPais", e.cPais);
  w.Texto("xPais", e.xPais);
  w.Texto("Fone", e.fone);
}

void EscreverLocal(TEscritor& w, const char* secao, const TLocal& l) {
  // Leaving before Secao keeps the section out entirely. CNPJCPF alone decides, so an address
  // without it is not written.
  if (l.CNPJCPF.empty()) return;
  w.Secao(secao);
  w.Texto("CNPJCPF", l.CNPJCPF);
  w.Texto("xNome", l.xNome);
  w.Texto("xLgr", l.xLgr);
  w.Texto("nro", l.nro);
  w.Texto("xCpl", l.xCpl);
  w.Texto("xBairro", l.xBairro);
  w.Inteiro("cMun", l.cMun);
  w.Texto("xMun", l.xMun);
  w.Texto("UF", l.UF);
  w.Inteiro("CEP", l.CEP);
  w.Inteiro("cPais", l.cPais);
  w.Texto("xPais", l.xPais);
  w.Texto("Fone", l.fone);
  w.Texto("Email", l.Email);
  w.Texto("IE", l.IE);
}

// Writes the issuer, the optional Avulsa group, the recipient, the two optional places and the
// list of autXML entries. Issuer and recipient get a section in every text, even when their fields
// are empty.
void EscreverPartes(TEscritor& w, const TNFe& n) {
  const TEmit& e = n.Emit;
  w.Secao("Emitente");
  w.Texto("CNPJCPF", e.CNPJCPF);
  w.Texto("xNome", e.xNome);
  w.Texto("xFant", e.xFant);
  w.Texto("IE", e.IE);
  w.Texto("IEST", e.IEST);
  w.Texto("IM", e.IM);
  w.Texto("CNAE", e.CNAE);
  w.Texto("CRT", CRTParaStr(e.CRT));
  // Adds to Emitente, not to a section of its own, so no address key may share a name with an
  // issuer key.
  EscreverEndereco(w, e.EnderEmit);
  // The reader takes the state and the city of the event from here.
  w.Inteiro("cUF", n.Ide.cUF);
  // Repeats the value written under Identificacao. Both come from the same field, so the two
  // sections agree.
  w.Inteiro("cMunFG", n.Ide.cMunFG);

  const TAvulsa& a = n.Avulsa;
  // The one field that marks this group as used. When it is empty no key is written and the
  // previous section simply stays current.
  if (!a.CNPJ.empty()) {
    w.Secao("Avulsa");
    w.Texto("CNPJ", a.CNPJ);
    w.Texto("xOrgao", a.xOrgao);
    w.Texto("matr", a.matr);
    w.Texto("xAgente", a.xAgente);
    w.Texto("fone", a.fone);
    w.Texto("UF", a.UF);
    w.Texto("nDAR", a.nDAR);
    w.Data("dEmi", a.dEmi);
    w.Valor("vDAR", a.vDAR);
    w.Texto("repEmi", a.repEmi);
    w.Data("dPag", a.dPag);
  }

  const TDest& d = n.Dest;
  w.Secao("Destinatario");
  // The one key of this section that is left out when empty; the others are written with whatever
  // they hold.
  if (!d.idEstrangeiro.empty()) w.Texto("idEstrangeiro", d.idEstrangeiro);
  w.Texto("CNPJCPF", d.CNPJCPF);
  w.Texto("xNome", d.xNome);
  w.Texto("indIEDest", IndIEDestParaStr(d.indIEDest));
  w.Texto("IE", d.IE);
  w.Texto("ISUF", d.ISUF);
  w.Texto("IM", d.IM);
  w.Texto("Email", d.Email);
  EscreverEndereco(w, d.EnderDest);

  EscreverLocal(w, "Retirada", n.Retirada);
  EscreverLocal(w, "Entrega", n.Entrega);

  for (int i = 0; i < n.autXML.Count(); ++i) {
    w.Secao(SecaoIni("autXML", i + 1));
    // An entry is written even when its number is empty, so that the section numbers follow the
    // list without a gap.
    w.Texto("CNPJCPF", n.autXML.Items(i)->CNPJCPF);
  }
}

// ---- Items ----

void EscreverProduto(TEscritor& w, int i, const TDetCollectionItem& item) {
  const TProd& p = item.Prod;
  // Here i counts from 1, so the first item is Produto001. The same number ties together the tax
  // and sub-group sections of this item.
  w.Secao(SecaoIni("Produto", i));
  // The number stored in the model, which may differ from the section number when items were added
  // out of order.
  w.Inteiro("nItem", p.nItem);
  w.Texto("infAdProd", item.infAdProd);
  w.Texto("cProd", p.cProd);
  w.Texto("cEAN", p.cEAN);
  w.Texto("cBarra", p.cBarra);
  w.Texto("xProd", p.xProd);
  w.Texto("NCM", p.NCM);
  w.Texto("CEST", p.CEST);
  w.Texto("indEscala", IndEscalaParaStr(p.indEscala));
  w.Texto("CNPJFab", p.CNPJFab);
  w.Texto("cBenef", p.cBenef);
  w.Texto("EXTIPI", p.EXTIPI);
  w.Texto("CFOP", p.CFOP);
  w.Texto("uCom", p.uCom);
  w.Valor("qCom", p.qCom);
  // Decimal and not Valor, because the unit values are double; turning them into Currency first
  // could cost decimals.
  w.Decimal("vUnCom", p.vUnCom);
  w.Valor("vProd", p.vProd);
  w.Texto("cEANTrib", p.cEANTrib);
  w.Texto("cBarraTrib", p.cBarraTrib);
  w.Texto("uTrib", p.uTrib);
  w.Valor("qTrib", p.qTrib);
  w.Decimal("vUnTrib", p.vUnTrib);
  w.Valor("vFrete", p.vFrete);
  w.Valor("vSeg", p.vSeg);
  w.Valor("vDesc", p.vDesc);
  w.Valor("vOutro", p.vOutro);
  w.Texto("IndTot", IndicadorTotalParaStr(p.IndTot));
  w.Texto("xPed", p.xPed);
  w.Texto("nItemPed", p.nItemPed);
  w.Texto("nFCI", p.nFCI);
  w.Texto("nRECOPI", p.nRECOPI);
  // These three values come from the item and its taxes, not from the product. They share the
  // section because the INI form has them under Produto.
  w.Valor("pDevol", item.pDevol);
  w.Valor("vIPIDevol", item.vIPIDevol);
  w.Valor("vTotTrib", item.Imposto.vTotTrib);
}

// Writes the optional groups of one product, each under the item's number and, for lists, a second
// number. The version only affects the medicines.
void EscreverSubgruposProduto(TEscritor& w, int i, const TDetCollectionItem& item, double versao) {
  const TProd& p = item.Prod;
  // The list ends at the first element without text, because a numbered section is missing from
  // there on. With the values A, empty, C only A is written. The bound is tested first, so Items
  // is not asked for an element past the end.
  for (int j = 0; j < p.NVE.Count() && !p.NVE.Items(j)->NVE.empty(); ++j) {
    w.Secao(SecaoIni("NVE", i, j + 1));
    w.Texto("NVE", p.NVE.Items(j)->NVE);
  }
  // Same rule as for NVE, with the lot number as the field that must be filled.
  for (int j = 0; j < p.rastro.Count() && !p.rastro.Items(j)->nLote.empty(); ++j) {
    const TRastroCollectionItem& r = *p.rastro.Items(j);
    w.Secao(SecaoIni("Rastro", i, j + 1));
    w.Texto("nLote", r.nLote);
    w.Valor("qLote", r.qLote);
    w.DataHora("dFab", r.dFab);
    w.DataHora("dVal", r.dVal);
    w.Texto("cAgreg", r.cAgreg);
  }
  // Ends at the first declaration without a number, and the additions of later declarations are
  // then left out with them.
  for (int j = 0; j < p.DI.Count() && !p.DI.Items(j)->nDi.empty(); ++j) {
    const TDICollectionItem& di = *p.DI.Items(j);
    w.Secao(SecaoIni("DI", i, j + 1));
    w.Texto("nDi", di.nDi);
    w.Data("dDi", di.dDi);
    w.Texto("xLocDesemb", di.xLocDesemb);
    w.Texto("UFDesemb", di.UFDesemb);
    w.Data("dDesemb", di.dDesemb);
    w.Texto("cExportador", di.cExportador);
    const std::string via = TipoViaTranspParaStr(di.tpViaTransp);
    // A code with no text leaves the key out instead of writing it empty; tpIntermedio below is
    // treated the same way.
    if (!via.empty()) w.Texto("tpViaTransp", via);
    if (di.tpViaTransp == tvMaritima) w.Valor("vAFRMM", di.vAFRMM);
    const std::string intermedio = TipoIntermedioParaStr(di.tpIntermedio);
    if (!intermedio.empty()) w.Texto("tpIntermedio", intermedio);
    // The third party's data only has a meaning when the import is not for the issuer's own
    // account.
    if (di.tpIntermedio != tiContaPropria) {
      w.Texto("CNPJ", di.CNPJ);
      w.Texto("UFTerceiro", di.UFTerceiro);
    }
    // Stays last in the loop, because opening LADI moves the writer away from the DI section. The
    // third addition of the second declaration of item 1 is LADI001002003.
    for (int k = 0; k < di.adi.Count(); ++k) {
      const TAdiCollectionItem& adi = *di.adi.Items(k);
      w.Secao(SecaoIni("LADI", i, j + 1, k + 1));
      w.Inteiro("nAdicao", adi.nAdicao);
      w.Inteiro("nSeqAdi", adi.nSeqAdi);
      w.Texto("cFabricante", adi.cFabricante);
      w.Valor("vDescDI", adi.vDescDI);
      w.Texto("nDraw", adi.nDraw);
    }
  }
  // Every detail the reader counts, numbered without gaps.
  int numero = 0;
  for (int j = 0; j < p.detExport.Count(); ++j) {
    const TdetExportCollectionItem& d = *p.detExport.Items(j);
    // Skips and goes on, unlike the lists above. The counter rises only for a written detail: if
    // the second of three is empty, the first and third become 001 and 002, and a reader that
    // stops at a gap still gets both.
    if (d.nDraw.empty() && d.nRE.empty() && d.chNFe.empty()) continue;
    w.Secao(SecaoIni("detExport", i, ++numero));
    w.Texto("nDraw", d.nDraw);
    w.Texto("nRe", d.nRE);
    w.Texto("chNFe", d.chNFe);
    w.Valor("qExport", d.qExport);
  }
  // Repeats two values already written under Produto. The section depends on pDevol alone.
  if (Positivo(item.pDevol)) {
    w.Secao(SecaoIni("impostoDevol", i));
    w.Valor("pDevol", item.pDevol);
    w.Valor("vIPIDevol", item.vIPIDevol);
  }
  const TveicProd& v = p.veicProd;
  // The chassis number decides; without it the other vehicle data are not written.
  if (!v.chassi.empty()) {
    w.Secao(SecaoIni("Veiculo", i));
    w.Texto("tpOP", TipoOperacaoParaStr(v.tpOP));
    w.Texto("Chassi", v.chassi);
    w.Texto("cCor", v.cCor);
    w.Texto("xCor", v.xCor);
    w.Texto("pot", v.pot);
    w.Texto("Cilin", v.Cilin);
    w.Texto("pesoL", v.pesoL);
    w.Texto("pesoB", v.pesoB);
    w.Texto("nSerie", v.nSerie);
    w.Texto("tpComb", v.tpComb);
    w.Texto("nMotor", v.nMotor);
    w.Texto("CMT", v.CMT);
    w.Texto("dist", v.dist);
    w.Inteiro("anoMod", v.anoMod);
    w.Inteiro("anoFab", v.anoFab);
    w.Texto("tpPint", v.tpPint);
    w.Inteiro("tpVeic", v.tpVeic);
    w.Inteiro("espVeic", v.espVeic);
    w.Texto("VIN", v.VIN);
    w.Texto("condVeic", CondicaoVeiculoParaStr(v.condVeic));
    w.Texto("cMod", v.cMod);
    w.Texto("cCorDENATRAN", v.cCorDENATRAN);
    w.Inteiro("lota", v.lota);
    w.Inteiro("tpRest", v.tpRest);
  }
  // Every element is written, filled or not, so the numbers have no gaps. The weapons below follow
  // the same rule.
  for (int j = 0; j < p.med.Count(); ++j) {
    const TmedCollectionItem& m = *p.med.Items(j);
    w.Secao(SecaoIni("Medicamento", i, j + 1));
    // The two branches match the two layouts: a 3.10 note gets the lot fields, a 4.00 note the
    // registration and the reason for exemption. The fields of the other layout stay in the model
    // and are not written.
    if (versao >= 4.00) {
      w.Texto("cProdANVISA", m.cProdANVISA);
      w.Texto("xMotivoIsencao", m.xMotivoIsencao);
    } else {
      w.Texto("nLote", m.nLote);
      w.Valor("qLote", m.qLote);
      w.Data("dFab", m.dFab);
      w.Data("dVal", m.dVal);
    }
    w.Valor("vPMC", m.vPMC);
  }
  for (int j = 0; j < p.arma.Count(); ++j) {
    const TarmaCollectionItem& a = *p.arma.Items(j);
    w.Secao(SecaoIni("Arma", i, j + 1));
    w.Texto("tpArma", TipoArmaParaStr(a.tpArma));
    w.Texto("nSerie", a.nSerie);
    w.Texto("nCano", a.nCano);
    w.Texto("descr", a.descr);
  }
  const TComb& c = p.comb;
  // Zero means no fuel and skips all sections down to ICMSCons. With a product code, CIDE,
  // encerrante and ICMSComb are written even when their values are zero.
  if (c.cProdANP > 0) {
    w.Secao(SecaoIni("Combustivel", i));
    w.Inteiro("cProdANP", c.cProdANP);
    w.Valor("pMixGN", c.pMixGN);
    w.Texto("descANP", c.descANP);
    w.Valor("pGLP", c.pGLP);
    w.Valor("pGNn", c.pGNn);
    w.Valor("pGNi", c.pGNi);
    w.Valor("vPart", c.vPart);
    w.Texto("CODIF", c.CODIF);
    w.Valor("qTemp", c.qTemp);
    // The same key name is used again under ICMSCons for a different field; the section keeps them
    // apart.
    w.Texto("UFCons", c.UFcons);
    w.Secao(SecaoIni("CIDE", i));
    w.Valor("qBCprod", c.CIDE.qBCProd);
    w.Valor("vAliqProd", c.CIDE.vAliqProd);
    w.Valor("vCIDE", c.CIDE.vCIDE);
    w.Secao(SecaoIni("encerrante", i));
    w.Inteiro("nBico", c.encerrante.nBico);
    w.Inteiro("nBomba", c.encerrante.nBomba);
    w.Inteiro("nTanque", c.encerrante.nTanque);
    w.Valor("vEncIni", c.encerrante.vEncIni);
    w.Valor("vEncFin", c.encerrante.vEncFin);
    w.Secao(SecaoIni("ICMSComb", i));
    w.Valor("vBCICMS", c.ICMS.vBCICMS);
    w.Valor("vICMS", c.ICMS.vICMS);
    w.Valor("vBCICMSST", c.ICMS.vBCICMSST);
    w.Valor("vICMSST", c.ICMS.vICMSST);
    // This group and the next are written only with a base above zero, unlike the three fuel
    // sections before them.
    if (Positivo(c.ICMSInter.vBCICMSSTDest)) {
      w.Secao(SecaoIni("ICMSInter", i));
      w.Valor("vBCICMSSTDest", c.ICMSInter.vBCICMSSTDest);
      w.Valor("vICMSSTDest", c.ICMSInter.vICMSSTDest);
    }
    if (Positivo(c.ICMSCons.vBCICMSSTCons)) {
      w.Secao(SecaoIni("ICMSCons", i));
      w.Valor("vBCICMSSTCons", c.ICMSCons.vBCICMSSTCons);
      w.Valor("vICMSSTCons", c.ICMSCons.vICMSSTCons);
      w.Texto("UFCons", c.ICMSCons.UFcons);
    }
  }
}

// Writes every field whatever the tax situation, and writes it for every item. The choice by CST
// or CSOSN is left to the side that uses the values, so a new ICMS field needs just one more line
// here.
void EscreverICMS(TEscritor& w, int i, const TICMS& icms) {
  w.Secao(SecaoIni("ICMS", i));
  w.Texto("orig", OrigemMercadoriaParaStr(icms.orig));
  // CST and CSOSN both go out, although a note uses one of them; the unused one carries its
  // starting value.
  w.Texto("CST", CSTIcmsParaStr(icms.CST));
  w.Texto("CSOSN", CSOSNIcmsParaStr(icms.CSOSN));
  w.Texto("modBC", DeterminacaoBaseIcmsParaStr(icms.modBC));
  w.Valor("pRedBC", icms.pRedBC);
  w.Valor("vBC", icms.vBC);
  w.Valor("pICMS", icms.pICMS);
  w.Valor("vICMS", icms.vICMS);
  w.Valor("vBCFCP", icms.vBCFCP);
  w.Valor("pFCP", icms.pFCP);
  w.Valor("vFCP", icms.vFCP);
  w.Texto("modBCST", DeterminacaoBaseIcmsSTParaStr(icms.modBCST));
  w.Valor("pMVAST", icms.pMVAST);
  w.Valor("pRedBCST", icms.pRedBCST);
  w.Valor("vBCST", icms.vBCST);
  w.Valor("pICMSST", icms.pICMSST);
  w.Valor("vICMSST", icms.vICMSST);
  w.Valor("vBCFCPST", icms.vBCFCPST);
  w.Valor("pFCPST", icms.pFCPST);
  w.Valor("vFCPST", icms.vFCPST);
  w.Texto("UFST", icms.UFST);
  w.Valor("pBCOp", icms.pBCOp);
  w.Valor("vBCSTRet", icms.vBCSTRet);
  w.Valor("pST", icms.pST);
  w.Valor("vICMSSTRet", icms.vICMSSTRet);
  w.Valor("vBCFCPSTRet", icms.vBCFCPSTRet);
  w.Valor("pFCPSTRet", icms.pFCPSTRet);
  w.Valor("vFCPSTRet", icms.vFCPSTRet);
  w.Texto("motDesICMS", MotivoDesoneracaoICMSParaStr(icms.motDesICMS));
  w.Valor("pCredSN", icms.pCredSN);
  w.Valor("vCredICMSSN", icms.vCredICMSSN);
  w.Valor("vBCSTDest", icms.vBCSTDest);
  w.Valor("vICMSSTDest", icms.vICMSSTDest);
  w.Valor("vICMSDeson", icms.vICMSDeson);
  w.Valor("vICMSOp", icms.vICMSOp);
  w.Valor("pDif", icms.pDif);
  w.Valor("vICMSDif", icms.vICMSDif);
  w.Valor("pRedBCEfet", icms.pRedBCEfet);
  w.Valor("vBCEfet", icms.vBCEfet);
  w.Valor("pICMSEfet", icms.pICMSEfet);
  w.Valor("vICMSEfet", icms.vICMSEfet);
  w.Valor("vICMSSubstituto", icms.vICMSSubstituto);
  w.Valor("vICMSSTDeson", icms.vICMSSTDeson);
  w.Texto("motDesICMSST", MotivoDesoneracaoICMSParaStr(icms.motDesICMSST));
  w.Valor("pFCPDif", icms.pFCPDif);
  w.Valor("vFCPDif", icms.vFCPDif);
  w.Valor("vFCPEfet", icms.vFCPEfet);
}

// PIS and COFINS: 01 and 02 by rate, 03 by quantity, 04 to 09 nothing, every other code both forms.
void EscreverContribuicao(TEscritor& w, const std::string& cst, Currency vBC, const char* chaveAliquota,
                          Currency aliquota, Currency qBCProd, Currency vAliqProd, const char* chaveValor,
                          Currency valor) {
  w.Texto("CST", cst);
  // Comparing text works because the codes have two digits: "07" lies in the range, "49" and "99"
  // do not. For the codes in the range the CST is the whole content of the section.
  if (cst >= "04" && cst <= "09") return;
  // Two separate flags, because a code may need both forms: "01" gives rate only, "03" quantity
  // only, and "49" gives both.
  const bool porAliquota = cst != "03";
  const bool porQuantidade = cst != "01" && cst != "02";
  if (porAliquota) {
    w.Valor("vBC", vBC);
    w.Valor(chaveAliquota, aliquota);
  }
  if (porQuantidade) {
    w.Valor("qBCProd", qBCProd);
    w.Valor("vAliqProd", vAliqProd);
  }
  // Common to both forms, so it stands outside the two conditions.
  w.Valor(chaveValor, valor);
}

// Ties an amount to its key. PIS ST and COFINS ST spell theirs differently, "vBc" against "vBC",
// and the pair keeps a caller from passing the two in the wrong combination.
struct TCampoValor {
  const char* chave;
  Currency valor;
};

// PIS ST and COFINS ST, by value or by quantity: whenever the reader would read the section.
void EscreverContribuicaoST(TEscritor& w, const std::string& secao, TCampoValor vBC, TCampoValor aliquota,
                            Currency qBCProd, Currency vAliqProd, TCampoValor valor, const char* chaveIndSoma,
                            const std::string& indSoma) {
  // One amount above zero is enough to write all of them. The indicator is not asked, so indSoma
  // alone does not bring up a section.
  if (!Positivo(vBC.valor) && !Positivo(aliquota.valor) && !Positivo(qBCProd) && !Positivo(vAliqProd) &&
      !Positivo(valor.valor))
    return;
  // Opened here and not by the caller, because only this function knows whether there is anything
  // to write.
  w.Secao(secao);
  w.Valor(vBC.chave, vBC.valor);
  w.Valor(aliquota.chave, aliquota.valor);
  w.Valor("qBCProd", qBCProd);
  w.Valor("vAliqProd", vAliqProd);
  w.Valor(valor.chave, valor.valor);
  w.Texto(chaveIndSoma, indSoma);
}

// Writes the taxes of one item. ICMS, ICMSUFDEST, PIS and COFINS get a section for every item; the
// others appear only when their content calls for it.
void EscreverImpostos(TEscritor& w, int i, const TDetCollectionItem& item) {
  const TImposto& imp = item.Imposto;
  EscreverICMS(w, i, imp.ICMS);

  const TICMSUFDest& u = imp.ICMSUFDest;
  w.Secao(SecaoIni("ICMSUFDEST", i));
  w.Valor("vBCUFDest", u.vBCUFDest);
  w.Valor("vBCFCPUFDest", u.vBCFCPUFDest);
  w.Valor("pICMSUFDest", u.pICMSUFDest);
  w.Valor("pICMSInter", u.pICMSInter);
  w.Valor("pICMSInterPart", u.pICMSInterPart);
  w.Valor("vICMSUFDest", u.vICMSUFDest);
  w.Valor("vICMSUFRemet", u.vICMSUFRemet);
  w.Valor("pFCPUFDest", u.pFCPUFDest);
  w.Valor("vFCPUFDest", u.vFCPUFDest);

  // Whenever the XML writer writes the group, so a non-taxed IPI comes back.
  const TIPI& ipi = imp.IPI;
  // A CST other than ipi00 is enough, even with all amounts at zero. With ipi00 one of the amounts
  // or cEnq must be filled, since that code is also the starting value and says nothing by itself.
  // The seal and producer fields do not count.
  if (!ipi.cEnq.empty() || ipi.CST != ipi00 || Positivo(ipi.vBC) || Positivo(ipi.qUnid) || Positivo(ipi.vUnid) ||
      Positivo(ipi.pIPI) || Positivo(ipi.vIPI)) {
    w.Secao(SecaoIni("IPI", i));
    w.Texto("CST", CstIpiParaStr(ipi.CST));
    w.Texto("cEnq", ipi.cEnq);
    w.Texto("clEnq", ipi.clEnq);
    w.Texto("CNPJProd", ipi.CNPJProd);
    w.Texto("cSelo", ipi.cSelo);
    w.Inteiro("qSelo", ipi.qSelo);
    w.Valor("vBC", ipi.vBC);
    w.Valor("qUnid", ipi.qUnid);
    w.Valor("vUnid", ipi.vUnid);
    w.Valor("pIPI", ipi.pIPI);
    w.Valor("vIPI", ipi.vIPI);
  }

  // The base alone decides, so the other three values go out only together with a base above zero.
  if (Positivo(imp.II.vBc)) {
    w.Secao(SecaoIni("II", i));
    w.Valor("vBc", imp.II.vBc);
    w.Valor("vDespAdu", imp.II.vDespAdu);
    w.Valor("vII", imp.II.vII);
    w.Valor("vIOF", imp.II.vIOF);
  }

  const TPIS& pis = imp.PIS;
  // EscreverContribuicao opens no section, so this call has to come first; otherwise its keys
  // would land in the section written before.
  w.Secao(SecaoIni("PIS", i));
  EscreverContribuicao(w, CstPisParaStr(pis.CST), pis.vBC, "pPIS", pis.pPIS, pis.qBCProd, pis.vAliqProd, "vPIS",
                       pis.vPIS);

  const TPISST& pst = imp.PISST;
  // The section name is passed on, not opened here, because the group may turn out to be empty.
  EscreverContribuicaoST(w, SecaoIni("PISST", i), {"vBc", pst.vBc}, {"pPis", pst.pPis}, pst.qBCProd, pst.vAliqProd,
                         {"vPIS", pst.vPIS}, "indSomaPISST", IndSomaPISSTParaStr(pst.indSomaPISST));

  const TCOFINS& cof = imp.COFINS;
  w.Secao(SecaoIni("COFINS", i));
  EscreverContribuicao(w, CstCofinsParaStr(cof.CST), cof.vBC, "pCOFINS", cof.pCOFINS, cof.qBCProd, cof.vAliqProd,
                       "vCOFINS", cof.vCOFINS);

  const TCOFINSST& cst = imp.COFINSST;
  EscreverContribuicaoST(w, SecaoIni("COFINSST", i), {"vBC", cst.vBC}, {"pCOFINS", cst.pCOFINS}, cst.qBCProd,
                         cst.vAliqProd, {"vCOFINS", cst.vCOFINS}, "indSomaCOFINSST",
                         IndSomaCOFINSSTParaStr(cst.indSomaCOFINSST));

  const TISSQN& iss = imp.ISSQN;
  // A base above zero marks the item as a service; without it nothing of this group is written.
  if (Positivo(iss.vBC)) {
    w.Secao(SecaoIni("ISSQN", i));
    w.Valor("vBC", iss.vBC);
    w.Valor("vAliq", iss.vAliq);
    w.Valor("vISSQN", iss.vISSQN);
    w.Inteiro("cMunFG", iss.cMunFG);
    w.Texto("cListServ", iss.cListServ);
    w.Texto("cSitTrib", ISSQNcSitTribParaStr(iss.cSitTrib));
    w.Valor("vDeducao", iss.vDeducao);
    w.Valor("vOutro", iss.vOutro);
    w.Valor("vDescIncond", iss.vDescIncond);
    w.Valor("vDescCond", iss.vDescCond);
    w.Valor("vISSRet", iss.vISSRet);
    w.Texto("indISS", IndISSParaStr(iss.indISS));
    w.Texto("cServico", iss.cServico);
    w.Inteiro("cMun", iss.cMun);
    w.Inteiro("cPais", iss.cPais);
    w.Texto("nProcesso", iss.nProcesso);
    w.Texto("indIncentivo", IndIncentivoParaStr(iss.indIncentivo));
  }
}

// ---- Totals, transport, billing, payment and closing groups ----

void EscreverTotais(TEscritor& w, const TNFe& n) {
  const TICMSTot& t = n.Total.ICMSTot;
  w.Secao("Total");
  w.Valor("vBC", t.vBC);
  w.Valor("vICMS", t.vICMS);
  w.Valor("vICMSDeson", t.vICMSDeson);
  w.Valor("vFCP", t.vFCP);
  w.Valor("vICMSUFDest", t.vICMSUFDest);
  w.Valor("vICMSUFRemet", t.vICMSUFRemet);
  w.Valor("vFCPUFDest", t.vFCPUFDest);
  w.Valor("vBCST", t.vBCST);
  w.Valor("vST", t.vST);
  w.Valor("vFCPST", t.vFCPST);
  w.Valor("vFCPSTRet", t.vFCPSTRet);
  w.Valor("vProd", t.vProd);
  w.Valor("vFrete", t.vFrete);
  w.Valor("vSeg", t.vSeg);
  w.Valor("vDesc", t.vDesc);
  w.Valor("vII", t.vII);
  w.Valor("vIPI", t.vIPI);
  w.Valor("vIPIDevol", t.vIPIDevol);
  w.Valor("vPIS", t.vPIS);
  w.Valor("vCOFINS", t.vCOFINS);
  w.Valor("vOutro", t.vOutro);
  w.Valor("vNF", t.vNF);
  w.Valor("vTotTrib", t.vTotTrib);

  const TISSQNtot& iss = n.Total.ISSQNtot;
  // Several keys, such as vBC, vPIS and vOutro, occur under Total as well. The change of section
  // keeps the service totals from mixing with them.
  w.Secao("ISSQNtot");
  w.Valor("vServ", iss.vServ);
  w.Valor("vBC", iss.vBC);
  w.Valor("vISS", iss.vISS);
  w.Valor("vPIS", iss.vPIS);
  w.Valor("vCOFINS", iss.vCOFINS);
  w.DataHora("dCompet", iss.dCompet);
  w.Valor("vDeducao", iss.vDeducao);
  w.Valor("vOutro", iss.vOutro);
  w.Valor("vDescIncond", iss.vDescIncond);
  w.Valor("vDescCond", iss.vDescCond);
  w.Valor("vISSRet", iss.vISSRet);
  w.Texto("cRegTrib", RegTribISSQNParaStr(iss.cRegTrib));

  const TretTrib& r = n.Total.retTrib;
  w.Secao("retTrib");
  w.Valor("vRetPIS", r.vRetPIS);
  w.Valor("vRetCOFINS", r.vRetCOFINS);
  w.Valor("vRetCSLL", r.vRetCSLL);
  w.Valor("vBCIRRF", r.vBCIRRF);
  w.Valor("vIRRF", r.vIRRF);
  w.Valor("vBCRetPrev", r.vBCRetPrev);
  w.Valor("vRetPrev", r.vRetPrev);
}

// Flattens three groups of the model into the one section Transportador: the carrier, the tax
// withheld on the transport and the towing vehicle. Trailers and volumes follow in numbered
// sections.
void EscreverTransporte(TEscritor& w, const TNFe& n) {
  const TTransp& t = n.Transp;
  w.Secao("Transportador");
  w.Texto("modFrete", ModalidadeFreteParaStr(t.modFrete));
  w.Texto("CNPJCPF", t.Transporta.CNPJCPF);
  w.Texto("xNome", t.Transporta.xNome);
  w.Texto("IE", t.Transporta.IE);
  w.Texto("xEnder", t.Transporta.xEnder);
  w.Texto("xMun", t.Transporta.xMun);
  w.Texto("UF", t.Transporta.UF);
  w.Valor("vServ", t.retTransp.vServ);
  w.Valor("vBCRet", t.retTransp.vBCRet);
  w.Valor("pICMSRet", t.retTransp.pICMSRet);
  w.Valor("vICMSRet", t.retTransp.vICMSRet);
  w.Texto("CFOP", t.retTransp.CFOP);
  w.Inteiro("cMunFG", t.retTransp.cMunFG);
  w.Texto("Placa", t.veicTransp.placa);
  // The vehicle's state needs a key of its own, because UF in this section is already the
  // carrier's. A trailer has its own section and can use plain UF.
  w.Texto("UFPlaca", t.veicTransp.UF);
  w.Texto("RNTC", t.veicTransp.RNTC);
  w.Texto("vagao", t.vagao);
  w.Texto("balsa", t.balsa);
  for (int i = 0; i < t.Reboque.Count(); ++i) {
    const TreboqueCollectionItem& r = *t.Reboque.Items(i);
    w.Secao(SecaoIni("Reboque", i + 1));
    w.Texto("placa", r.placa);
    w.Texto("UF", r.UF);
    w.Texto("RNTC", r.RNTC);
  }
  for (int i = 0; i < t.Vol.Count(); ++i) {
    const TVolCollectionItem& v = *t.Vol.Items(i);
    w.Secao(SecaoIni("Volume", i + 1));
    w.Inteiro("qVol", v.qVol);
    w.Texto("esp", v.esp);
    w.Texto("marca", v.marca);
    w.Texto("nVol", v.nVol);
    w.Valor("pesoL", v.pesoL);
    w.Valor("pesoB", v.pesoB);
    // Comes after the volume's own keys, since opening a seal section leaves the volume's. The
    // second seal of the first volume is Lacre001002.
    for (int j = 0; j < v.Lacres.Count(); ++j) {
      w.Secao(SecaoIni("Lacre", i + 1, j + 1));
      w.Texto("nLacre", v.Lacres.Items(j)->nLacre);
    }
  }
}

// Writes the invoice, its instalments, the payments and the intermediary. Fatura and infIntermed
// are written even when empty; the lists give one section per element.
void EscreverCobrancaPagamentos(TEscritor& w, const TNFe& n) {
  const TFat& f = n.Cobr.Fat;
  w.Secao("Fatura");
  w.Texto("nFat", f.nFat);
  w.Valor("vOrig", f.vOrig);
  w.Valor("vDesc", f.vDesc);
  w.Valor("vLiq", f.vLiq);
  for (int i = 0; i < n.Cobr.Dup.Count(); ++i) {
    const TDupCollectionItem& d = *n.Cobr.Dup.Items(i);
    w.Secao(SecaoIni("Duplicata", i + 1));
    w.Texto("nDup", d.nDup);
    w.Data("dVenc", d.dVenc);
    w.Valor("vDup", d.vDup);
  }
  for (int i = 0; i < n.pag.Count(); ++i) {
    const TpagCollectionItem& p = *n.pag.Items(i);
    w.Secao(SecaoIni("pag", i + 1));
    w.Texto("tPag", FormaPagamentoParaStr(p.tPag));
    w.Texto("xPag", p.xPag);
    w.Valor("vPag", p.vPag);
    w.Texto("indPag", IndicadorPagamentoParaStr(p.indPag));
    w.Texto("tpIntegra", TpIntegraParaStr(p.tpIntegra));
    w.Texto("CNPJ", p.CNPJ);
    w.Texto("tBand", BandeiraCartaoParaStr(p.tBand));
    w.Texto("cAut", p.cAut);
    // The change belongs to the whole list and has no section of its own, so it goes with the last
    // payment: with three payments it stands in pag003. An empty list has no place for it and
    // writes none.
    if (i == n.pag.Count() - 1) w.Valor("vTroco", n.pag.vTroco);
  }
  w.Secao("infIntermed");
  w.Texto("CNPJ", n.infIntermed.CNPJ);
  w.Texto("idCadIntTran", n.infIntermed.idCadIntTran);
}

// Takes both lists of remarks, which have the same type; the section name passed in is what tells
// them apart in the text.
void EscreverObservacoes(TEscritor& w, const char* nome, const TColecao<TObservacao>& lista) {
  for (int i = 0; i < lista.Count(); ++i) {
    w.Secao(SecaoIni(nome, i + 1));
    w.Texto("xCampo", lista.Items(i)->xCampo);
    w.Texto("xTexto", lista.Items(i)->xTexto);
  }
}

// Writes the closing groups and, last of all, the protocol. Exporta and Compra depend on their
// content, while DadosAdicionais, cana, infRespTec and procNFe are present in every text.
void EscreverFechamento(TEscritor& w, const TNFe& n) {
  w.Secao("DadosAdicionais");
  w.Texto("infAdFisco", n.InfAdic.infAdFisco);
  w.Texto("infCpl", n.InfAdic.infCpl);
  // The taxpayer's remarks go under InfAdic001 and so on, although the list is called obsCont. The
  // section name has to stay the one the reader looks for.
  EscreverObservacoes(w, "InfAdic", n.InfAdic.obsCont);
  EscreverObservacoes(w, "ObsFisco", n.InfAdic.obsFisco);
  for (int i = 0; i < n.InfAdic.procRef.Count(); ++i) {
    const TprocRefCollectionItem& p = *n.InfAdic.procRef.Items(i);
    w.Secao(SecaoIni("procRef", i + 1));
    w.Texto("nProc", p.nProc);
    w.Texto("indProc", IndicadorProcessoParaStr(p.indProc));
  }
  const TExporta& e = n.exporta;
  // Either state opens the section, and then both sets of fields are written, whichever of them
  // was filled.
  if (!e.UFembarq.empty() || !e.UFSaidaPais.empty()) {
    w.Secao("Exporta");
    w.Texto("UFembarq", e.UFembarq);
    w.Texto("xLocEmbarq", e.xLocEmbarq);
    w.Texto("UFSaidaPais", e.UFSaidaPais);
    w.Texto("xLocExporta", e.xLocExporta);
    w.Texto("xLocDespacho", e.xLocDespacho);
  }
  // Any of the three fields: the reader reads the section on any of them.
  const TCompra& c = n.compra;
  if (!c.xNEmp.empty() || !c.xPed.empty() || !c.xCont.empty()) {
    w.Secao("Compra");
    w.Texto("xNEmp", c.xNEmp);
    w.Texto("xPed", c.xPed);
    w.Texto("xCont", c.xCont);
  }
  const TCana& cana = n.cana;
  w.Secao("cana");
  w.Texto("safra", cana.safra);
  w.Texto("ref", cana.ref);
  // The quantity totals are double and go through Decimal; the values below are Currency and go
  // through Valor.
  w.Decimal("qTotMes", cana.qTotMes);
  w.Decimal("qTotAnt", cana.qTotAnt);
  w.Decimal("qTotGer", cana.qTotGer);
  w.Valor("vFor", cana.vFor);
  w.Valor("vTotDed", cana.vTotDed);
  w.Valor("vLiqFor", cana.vLiqFor);
  // The section is spelt forDia, the list fordia. Days are numbered by position, and the day
  // itself is the value of the key dia.
  for (int i = 0; i < cana.fordia.Count(); ++i) {
    w.Secao(SecaoIni("forDia", i + 1));
    w.Inteiro("dia", cana.fordia.Items(i)->dia);
    w.Valor("qtde", cana.fordia.Items(i)->qtde);
  }
  for (int i = 0; i < cana.deduc.Count(); ++i) {
    w.Secao(SecaoIni("deduc", i + 1));
    w.Texto("xDed", cana.deduc.Items(i)->xDed);
    w.Valor("vDed", cana.deduc.Items(i)->vDed);
  }
  w.Secao("infRespTec");
  w.Texto("CNPJ", n.infRespTec.CNPJ);
  w.Texto("xContato", n.infRespTec.xContato);
  w.Texto("email", n.infRespTec.email);
  w.Texto("fone", n.infRespTec.fone);

  const TProcNFe& p = n.procNFe;
  w.Secao("procNFe");
  w.Texto("tpAmb", TipoAmbienteParaStr(p.tpAmb));
  w.Texto("verAplic", p.verAplic);
  w.Texto("chNFe", p.chNFe);
  w.DataHora("dhRecbto", p.dhRecbto);
  w.Texto("nProt", p.nProt);
  w.Texto("digVal", p.digVal);
  w.Inteiro("cStat", p.cStat);
  w.Texto("xMotivo", p.xMotivo);
}

}  // namespace

// Builds the text in a writer that lives for this call only, so two calls share nothing, and the
// note is not changed. The calls follow the layout because the order in which sections are first
// written is the order of the text.
std::string GerarNFeIniTexto(const TNFe& NFe) {
  TEscritor w;
  EscreverIde(w, NFe);
  EscreverPartes(w, NFe);
  // Each item is finished before the next one starts, so its product, sub-group and tax sections
  // stand together. All three calls get the same i + 1, which is what links those sections when
  // they are read.
  for (int i = 0; i < NFe.Det.Count(); ++i) {
    const TDetCollectionItem& item = *NFe.Det.Items(i);
    EscreverProduto(w, i + 1, item);
    EscreverSubgruposProduto(w, i + 1, item, NFe.infNFe.Versao());
    EscreverImpostos(w, i + 1, item);
  }
  EscreverTotais(w, NFe);
  EscreverTransporte(w, NFe);
  EscreverCobrancaPagamentos(w, NFe);
  EscreverFechamento(w, NFe);
  return w.Resultado();
}

}  // namespace nfe
