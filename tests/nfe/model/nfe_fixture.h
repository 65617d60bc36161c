/*
 * Builds sample notes and runs the writer over them for the tests that include it. PreencherNota
 * fills the header groups and comes first, NovoItem appends goods, and the two NotaCompleta
 * functions combine both with totals, transport and payments whose amounts agree. Tests then alter
 * the note before writing it. TNFeEscritaTeste owns one note and a writer pointing at it, so such
 * changes are seen at the next GerarXml call.
 */
#pragma once
// The notes the writer tests start from, and the fixture that writes them with a fixed UTC offset and checks
// that libxml2 reads every output.
#include <gtest/gtest.h>

#include <string>

#include "dfe/time_zone.h"
#include "nfe/model/nfe_writer.h"
#include "platform/rtl/text.h"
#include "support/xml_lido.h"

using namespace nfe;

// Matches what PreencherNota sets by default: 35 for the state, 2404 for April 2024, the emitter's
// CNPJ, model 55, series 001, number 000000123, emission type 1 and code 12345670. The last digit
// is a modulus 11 check: the weighted sum is 467, the remainder 5, and 11 - 5 gives 6. Changing
// any of those fields in PreencherNota means a new key here.
inline const std::string kChave = "35240411222333000181550010000001231123456706";
inline const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

// A note of the example key whose header groups are all valid.
inline void PreencherNota(TNFe& nota, double versao = 4, int modelo = 55) {
  nota.infNFe.SetVersao(versao);
  TIde& ide = nota.Ide;
  ide.cUF = 35;
  ide.cNF = 12345670;
  ide.natOp = "VENDA";
  ide.modelo = modelo;
  ide.serie = 1;
  ide.nNF = 123;
  ide.dEmi = EncodeDateTime(2024, 4, 5, 10, 20, 30);
  ide.tpNF = tnSaida;
  ide.cMunFG = 3550308;
  ide.tpImp = modelo == 65 ? tiNFCe : tiRetrato;
  ide.verProc = "Velmora 1.0";
  TEmit& emit = nota.Emit;
  // Punctuated on purpose in the input: the records show the digits alone, 11222333000181, and the
  // IE below likewise becomes 123456789110.
  emit.CNPJCPF = "11.222.333/0001-81";
  emit.xNome = "LOJA EXEMPLO LTDA";
  emit.IE = "123.456.789.110";
  emit.CRT = crtRegimeNormal;
  emit.EnderEmit.xLgr = "RUA DAS FLORES";
  emit.EnderEmit.nro = "100";
  emit.EnderEmit.xBairro = "CENTRO";
  emit.EnderEmit.cMun = 3550308;
  emit.EnderEmit.xMun = "SAO PAULO";
  emit.EnderEmit.UF = "SP";
  // A number, so the leading zero of 01310100 is missing. Typing it would turn the literal into
  // octal.
  emit.EnderEmit.CEP = 1310100;
  emit.EnderEmit.fone = "(11) 3333-4444";
  TDest& dest = nota.Dest;
  dest.CNPJCPF = "123.456.789-09";
  dest.xNome = "CLIENTE EXEMPLO";
  dest.indIEDest = inNaoContribuinte;
  dest.EnderDest.xLgr = "AVENIDA BRASIL";
  dest.EnderDest.nro = "200";
  dest.EnderDest.xBairro = "JARDIM";
  dest.EnderDest.cMun = 3550308;
  dest.EnderDest.xMun = "SAO PAULO";
  dest.EnderDest.UF = "SP";
  dest.EnderDest.CEP = 1415000;
}

// A valid goods item of a regular issuer: CST 00, PIS and COFINS 01.
inline TDetCollectionItem& NovoItem(TNFe& nota, int nItem = 1) {
  // Each call appends to the note, but the item number comes from the caller. A second item needs
  // 2 passed in, or both would be numbered 1.
  TDetCollectionItem& item = *nota.Det.New();
  TProd& prod = item.Prod;
  prod.nItem = nItem;
  prod.cProd = Concat("P", std::to_string(nItem));
  prod.cEAN = "SEM GTIN";
  prod.cEANTrib = "SEM GTIN";
  prod.xProd = "CAMISETA ALGODAO " + std::to_string(nItem);
  prod.NCM = "61091000";
  prod.CFOP = "5102";
  prod.uCom = "UN";
  prod.qCom = Currency(2);
  prod.vUnCom = 25;
  // The amounts agree: 2 units at 25 make 50, and 18% of 50 is the 9 of ICMS below. Change them
  // together.
  prod.vProd = Currency(50);
  prod.uTrib = "UN";
  prod.qTrib = Currency(2);
  prod.vUnTrib = 25;
  TICMS& icms = item.Imposto.ICMS;
  icms.CST = cst00;
  icms.modBC = dbiValorOperacao;
  icms.vBC = Currency(50);
  icms.pICMS = Currency(18);
  icms.vICMS = Currency(9);
  item.Imposto.PIS.CST = pis01;
  item.Imposto.COFINS.CST = cof01;
  // A reference to the item inside the note, so callers can go on changing it.
  return item;
}

// Whole notes of the main situations, each complete enough for the official schema of its layout.
// The authorisation protocol of kChave, as SEFAZ answers it.
inline void Autorizar(TNFe& n) {
  // Fits a note with the default header of PreencherNota, because chNFe is the fixed key and is
  // not worked out from n. The receipt time is 35 seconds after the issue time.
  n.procNFe.tpAmb = taHomologacao;
  n.procNFe.verAplic = "SP_NFE_PL009_V4";
  n.procNFe.chNFe = kChave;
  n.procNFe.dhRecbto = EncodeDateTime(2024, 4, 5, 10, 21, 5);
  n.procNFe.nProt = "135240000000123";
  n.procNFe.digVal = "u2fEjVGWKQ/Za6xTwJkNmQ3/+Ek=";
  n.procNFe.cStat = 100;
  n.procNFe.xMotivo = "Autorizado o uso da NF-e";
}

inline void NotaCompletaNFe(TNFe& n, double versao = 4) {
  PreencherNota(n, versao, 55);
  n.Ide.indFinal = cfConsumidorFinal;
  n.Ide.indPres = pcPresencial;
  n.Dest.IE = "";
  NovoItem(n, 1);
  TDetCollectionItem& st = NovoItem(n, 2);
  st.Prod.CFOP = "5405";
  // Starts again from an empty group, so that the base, rate and value NovoItem set for CST 00 do
  // not stay beside the CST 60 fields.
  st.Imposto.ICMS = TICMS{};
  st.Imposto.ICMS.CST = cst60;
  st.Imposto.ICMS.vBCSTRet = Currency(40);
  st.Imposto.ICMS.pST = Currency(18);
  st.Imposto.ICMS.vICMSSubstituto = Currency(2);
  st.Imposto.ICMS.vICMSSTRet = Currency(5);
  for (int i = 0; i < n.Det.Count(); ++i) {
    if (versao < 4) n.Det.Items(i)->Prod.cEAN = n.Det.Items(i)->Prod.cEANTrib = "";  // "SEM GTIN" came with 4.00
    TImposto& imp = n.Det.Items(i)->Imposto;
    imp.PIS.vBC = imp.COFINS.vBC = Currency(50);
    imp.PIS.pPIS = Currency::Parse("1.65");
    // 1.65% of 50 is 0.825, rounded to 0.83. COFINS at 7.6% comes to 3.80 exactly.
    imp.PIS.vPIS = Currency::Parse("0.83");
    imp.COFINS.pCOFINS = Currency::Parse("7.6");
    imp.COFINS.vCOFINS = Currency::Parse("3.80");
  }
  TICMSTot& t = n.Total.ICMSTot;
  // Only the first item has an ICMS base of its own, hence 50 and 9, while the goods total counts
  // both items.
  t.vBC = Currency(50);
  t.vICMS = Currency(9);
  t.vProd = Currency(100);
  // The sum of the rounded item values, 2 x 0.83. Taking 1.65% of the full 100 would give 1.65 and
  // disagree with the items.
  t.vPIS = Currency::Parse("1.66");
  t.vCOFINS = Currency::Parse("7.60");
  t.vNF = Currency(100);
  n.Transp.modFrete = mfContaEmitente;
  n.Transp.Transporta.CNPJCPF = "46377222000129";
  n.Transp.Transporta.xNome = "TRANSPORTES RAPIDOS LTDA";
  n.Transp.Transporta.IE = "ISENTO";
  n.Transp.Transporta.xEnder = "RODOVIA DOS BANDEIRANTES KM 20";
  n.Transp.Transporta.xMun = "JUNDIAI";
  n.Transp.Transporta.UF = "SP";
  TVolCollectionItem& vol = *n.Transp.Vol.New();
  vol.qVol = 2;
  vol.esp = "CAIXA";
  vol.pesoL = Currency::Parse("10.5");
  vol.pesoB = Currency::Parse("11.25");
  vol.Lacres.New()->nLacre = "LACRE001";
  vol.Lacres.New()->nLacre = "LACRE002";
  n.Cobr.Fat.nFat = "123";
  n.Cobr.Fat.vOrig = Currency(100);
  n.Cobr.Fat.vLiq = Currency(100);
  // Two instalments of 50 add up to vLiq. They are numbered 001 and 002 and fall due on 5 May and
  // 5 June, the month being 4 + i.
  for (int i = 1; i <= 2; ++i) {
    TDupCollectionItem& dup = *n.Cobr.Dup.New();
    dup.nDup = "00" + std::to_string(i);
    dup.dVenc = EncodeDate(2024, 4 + i, 5);
    dup.vDup = Currency(50);
  }
  TpagCollectionItem& pag = *n.pag.New();
  pag.tPag = fpDuplicataMercantil;
  pag.vPag = Currency(100);
  n.InfAdic.infCpl = "PEDIDO 4567; ENTREGA NO PERIODO DA TARDE";
  n.infRespTec.CNPJ = "11222333000181";
  n.infRespTec.xContato = "SUPORTE VELMORA";
  n.infRespTec.email = "suporte@velmora.com.br";
  n.infRespTec.fone = "1133334444";
}

inline void NotaCompletaNFCe(TNFe& n) {
  PreencherNota(n, 4, 65);
  n.Ide.tpAmb = taHomologacao;
  n.Ide.indFinal = cfConsumidorFinal;
  n.Ide.indPres = pcPresencial;
  n.Emit.CRT = crtSimplesNacional;
  // PreencherNota fills in a recipient, so the document and the whole address are taken out again.
  n.Dest.CNPJCPF = "";
  n.Dest.EnderDest = TEndereco{};
  n.Dest.indIEDest = inNaoContribuinte;
  TDetCollectionItem& item = NovoItem(n, 1);
  // Under the simplified regime set in CRT the item is classified by CSOSN, so the CST group from
  // NovoItem is emptied first.
  item.Imposto.ICMS = TICMS{};
  item.Imposto.ICMS.CSOSN = csosn102;
  item.Imposto.PIS.CST = pis49;
  item.Imposto.COFINS.CST = cof49;
  n.Total.ICMSTot.vProd = Currency(50);
  n.Total.ICMSTot.vNF = Currency(50);
  n.Transp.modFrete = mfSemFrete;
  TpagCollectionItem& cartao = *n.pag.New();
  cartao.tPag = fpCartaoCredito;
  cartao.vPag = Currency(40);
  cartao.tpIntegra = tiPagNaoIntegrado;
  cartao.CNPJ = "46377222000129";
  cartao.tBand = bcVisa;
  cartao.cAut = "123456";
  TpagCollectionItem& dinheiro = *n.pag.New();
  dinheiro.tPag = fpDinheiro;
  dinheiro.vPag = Currency(20);
  // Card 40 plus cash 20 is 60 for a note of 50, which leaves 10 of change.
  n.pag.vTroco = Currency(10);
}

class TNFeEscritaTeste : public testing::Test {
 protected:
  void SetUp() override {
    ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema);
    // The source returns seconds, here -10800, so written times do not depend on the zone of the
    // machine running the tests.
    DefinirFonteFusoHorario([] { return -3L * 3600; });
  }
  // These settings are reached through free functions and not held by the fixture, so they are put
  // back for whatever test runs next.
  void TearDown() override {
    ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema);
    DefinirFonteFusoHorario(nullptr);
  }

  // Writes and checks that libxml2 reads the output.
  std::string Gerar(bool esperado = true) {
    // Pass false for a note expected to be refused. The XML must be well formed and free of a
    // declaration either way, and the alerts are joined only to explain a failed expectation.
    const bool ok = escritor.GerarXml();
    const std::string& xml = escritor.Gerador.ArquivoFormatoXML;
    EXPECT_TRUE(TXmlLido(xml).BemFormado()) << xml;
    EXPECT_EQ(xml.find("<?xml"), std::string::npos);
    std::string alertas;
    for (const std::string& a : escritor.Gerador.ListaDeAlertas) alertas += a + "\n";
    EXPECT_EQ(ok, esperado) << alertas;
    // Returned by value, so a test can keep it while a later GerarXml call refills the writer's
    // own string.
    return xml;
  }
  // Matches a fragment anywhere in an alert, and reads the list left by the latest run, so it
  // belongs after Gerar.
  bool TemAlerta(const std::string& texto) const {
    for (const std::string& a : escritor.Gerador.ListaDeAlertas)
      if (a.find(texto) != std::string::npos) return true;
    return false;
  }

  // Declared before the writer, which keeps its address: members are built in this order and
  // destroyed in reverse, so the note outlives the writer.
  TNFe nota;
  TNFeW escritor{&nota};
};

