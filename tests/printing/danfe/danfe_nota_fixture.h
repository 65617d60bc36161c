/*
 * Builds NF-e XML from a few adjustable fields, loads it into the component and lays it out with
 * the real page forms, so a test can ask where each control landed. A test fills a TNotaDANFe,
 * Carregar turns it into XML and loads it, and Preparar hands the loaded note to a form and
 * returns its pages. The free functions then search those pages by control name. The access key is
 * derived in one place, so the note's Id, its protocol and the tests' expectations agree.
 */
#pragma once
// Notes for the page DANFE layouts, written as the XML the NF-e reader loads: the parts a case changes are
// fields of TNotaDANFe, the rest a plain authorised sale of one item.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "dfe/text_number.h"
#include "platform/rtl/text.h"
#include "printing/danfe/danfe_rl_paisagem.h"
#include "printing/danfe/danfe_rl_retrato.h"
#include "printing/printing_fixture.h"
#include "support/format_settings_scope.h"
#include "support/recording_report_seams.h"

namespace danfetest {

// Values go into the XML as written, without escaping or arithmetic. They must already be valid
// XML text with a dot as decimal separator, and vProd has to be set by hand when qCom or vUnCom
// changes.
struct TItemDANFe {
  std::string cProd = "1001";
  std::string cEAN = "7891234567895";
  std::string xProd = "PRODUTO DE TESTE";
  std::string uCom = "UN";
  std::string uTrib = "UN";
  std::string qCom = "2.0000";
  std::string qTrib = "2.0000";
  std::string vUnCom = "10.00";
  std::string vUnTrib = "10.00";
  std::string vProd = "20.00";
  std::string vDesc;  // empty: no discount
  std::string infAdProd;
  // Any text here switches the item's tax group to ISSQN and its NCM to "00", whatever the CRT and
  // vBCST say.
  std::string cListServ;  // a service item
  // Any text here selects the ICMS10 group, provided the item is not a service and the note's CRT
  // is not 1.
  std::string vBCST;
  // Read only together with vBCST; on its own it has no effect.
  std::string vICMSST;
};

// The defaults give a complete authorised note, so a case sets just what it tests. The totals in
// the XML are fixed apart from vDescTotal and vTotTrib, and do not follow the items.
struct TNotaDANFe {
  int nNF = 1234;
  int serie = 1;
  int tpEmis = 1;
  int tpAmb = 1;
  // 1 gives goods items the CSOSN group; other values give them ICMS00 or ICMS10.
  int CRT = 3;
  int cStat = 100;  // 0: no protocol
  std::string xMotivo = "Autorizado o uso da NF-e";
  // Empty leaves out the nProt element but keeps the rest of the protocol.
  std::string nProt = "135240000012345";
  // Empty leaves out both dhCont and xJust, so xJust alone has no effect.
  std::string dhCont;
  std::string xJust;
  std::string xMsg;
  std::string destNro = "200";
  bool Retirada = false;
  std::vector<TItemDANFe> Itens{TItemDANFe{}};
  // 0 leaves out the whole cobr group, the invoice included.
  int Duplicatas = 0;
  // The first duplicata's number, when not "001".
  std::string PrimeiraDuplicata;
  // 0 still writes one detPag, with tPag 90 and value 0.00; otherwise there is one tPag 01 entry
  // of 1.00 for each.
  int Pagamentos = 1;
  int Volumes = 1;
  std::string infCpl;
  // Empty leaves out the element, which the layouts can show as a missing column.
  std::string vTotTrib;
  std::string vDescTotal = "0.00";
};

// The access key of the note: São Paulo, April 2024, the emitter's CNPJ, model 55, series and number.
inline std::string ChaveDANFe(const TNotaDANFe& n) {
  // The literal start has 22 digits, followed by 3 for the series, 9 for the number, 1 for tpEmis
  // and 8 for the code, 43 in all. The defaults give 3524041122233300018155 001 000001234 1
  // 12345670. This needs tpEmis to be a single digit.
  std::string chave = "3524041122233300018155" + InteiroComZeros(n.serie, 3) + InteiroComZeros(n.nNF, 9) +
                      std::to_string(n.tpEmis) + "12345670";
  // The closing 6 is a constant, the same digit as the cDV element in XMLNotaDANFe, and brings the
  // key to 44 digits.
  return chave + "6";
}

// Writes one det element. The order of the tax branches matters: a service wins over CRT 1, and
// CRT 1 wins over vBCST, so a vBCST on a CRT 1 note is ignored.
inline std::string XMLItemDANFe(const TItemDANFe& i, int nItem, int CRT) {
  std::string imposto;
  if (!i.cListServ.empty()) {
    // The base follows vProd, but the tax is a constant: 5% of the default 20.00 is 1.00. The ICMS
    // branches do the same with 18%, which is 3.60.
    imposto = "<ISSQN><vBC>" + i.vProd +
              "</vBC><vAliq>5.00</vAliq><vISSQN>1.00</vISSQN><cMunFG>3550308</cMunFG>"
              "<cListServ>" +
              i.cListServ + "</cListServ><indISS>1</indISS><indIncentivo>2</indIncentivo></ISSQN>";
  } else if (CRT == 1) {
    imposto = "<ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>";
  } else if (!i.vBCST.empty()) {
    // Origin 1 differs from the 0 of the other groups, so origin and CST print together as "110"
    // and a test can tell this group apart.
    imposto = "<ICMS><ICMS10><orig>1</orig><CST>10</CST><modBC>3</modBC><vBC>" + i.vProd +
              "</vBC><pICMS>18.00</pICMS><vICMS>3.60</vICMS><modBCST>4</modBCST><vBCST>" + i.vBCST +
              "</vBCST><pICMSST>18.00</pICMSST><vICMSST>" + i.vICMSST + "</vICMSST></ICMS10></ICMS>";
  } else {
    imposto = "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>" + i.vProd +
              "</vBC><pICMS>18.00</pICMS><vICMS>3.60</vICMS></ICMS00></ICMS>";
  }
  return "<det nItem=\"" + std::to_string(nItem) + "\"><prod><cProd>" + i.cProd + "</cProd><cEAN>" + i.cEAN +
         "</cEAN><xProd>" + i.xProd + "</xProd><NCM>" + (i.cListServ.empty() ? "61091000" : "00") +
         "</NCM><CFOP>5102</CFOP><uCom>" + i.uCom + "</uCom><qCom>" + i.qCom + "</qCom><vUnCom>" + i.vUnCom +
         "</vUnCom><vProd>" + i.vProd + "</vProd><cEANTrib>" + i.cEAN + "</cEANTrib><uTrib>" + i.uTrib +
         "</uTrib><qTrib>" + i.qTrib + "</qTrib><vUnTrib>" + i.vUnTrib + "</vUnTrib>" +
         (i.vDesc.empty() ? "" : "<vDesc>" + i.vDesc + "</vDesc>") + "<indTot>1</indTot></prod><imposto>" + imposto +
         "</imposto>" + (i.infAdProd.empty() ? "" : "<infAdProd>" + i.infAdProd + "</infAdProd>") + "</det>";
}

// Assembles the optional parts first and then joins them in the order the NF-e layout lists its
// elements. A part that is switched off becomes an empty string, so no empty element is written.
inline std::string XMLNotaDANFe(const TNotaDANFe& n) {
  const std::string chave = ChaveDANFe(n);
  std::string itens;
  // nItem counts from 1 while the vector counts from 0.
  for (size_t i = 0; i < n.Itens.size(); ++i) itens += XMLItemDANFe(n.Itens[i], static_cast<int>(i + 1), n.CRT);
  std::string cobr;
  if (n.Duplicatas > 0) {
    cobr = "<cobr><fat><nFat>FAT1</nFat><vOrig>100.00</vOrig><vDesc>0.00</vDesc><vLiq>100.00</vLiq></fat>";
    // PrimeiraDuplicata replaces just the first number; the others stay "002", "003" and so on.
    // Each one is worth 1.00, while the invoice above stays at 100.00 for any count.
    for (int d = 1; d <= n.Duplicatas; ++d)
      cobr += "<dup><nDup>" + (d == 1 && !n.PrimeiraDuplicata.empty() ? n.PrimeiraDuplicata : InteiroComZeros(d, 3)) +
              "</nDup><dVenc>2024-05-05</dVenc><vDup>1.00</vDup></dup>";
    cobr += "</cobr>";
  }
  std::string pag = "<pag>";
  for (int p = 0; p < n.Pagamentos; ++p) pag += "<detPag><tPag>01</tPag><vPag>1.00</vPag></detPag>";
  if (n.Pagamentos == 0) pag += "<detPag><tPag>90</tPag><vPag>0.00</vPag></detPag>";
  pag += "</pag>";
  std::string vol;
  // The volume's index is also its quantity, number and brand suffix, so volume 2 reads MARCA2 and
  // can be told from volume 1.
  for (int v = 1; v <= n.Volumes; ++v)
    vol += "<vol><qVol>" + std::to_string(v) + "</qVol><esp>CAIXA</esp><marca>MARCA" + std::to_string(v) +
           "</marca><nVol>" + std::to_string(v) + "</nVol><pesoL>1234.500</pesoL><pesoB>1300.000</pesoB></vol>";
  const std::string contingencia =
      n.dhCont.empty() ? "" : "<dhCont>" + n.dhCont + "</dhCont><xJust>" + n.xJust + "</xJust>";
  std::string nfe =
      R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe Id="NFe)" + chave +
      R"(" versao="4.00"><ide><cUF>35</cUF><cNF>12345670</cNF><natOp>VENDA DE MERCADORIA</natOp><mod>55</mod><serie>)" +
      std::to_string(n.serie) + "</serie><nNF>" + std::to_string(n.nNF) +
      R"(</nNF><dhEmi>2024-04-05T10:20:30-03:00</dhEmi><dhSaiEnt>2024-04-05T14:15:16-03:00</dhSaiEnt><tpNF>1</tpNF><idDest>1</idDest>)"
      R"(<cMunFG>3550308</cMunFG><tpImp>1</tpImp><tpEmis>)" +
      std::to_string(n.tpEmis) + "</tpEmis><cDV>6</cDV><tpAmb>" + std::to_string(n.tpAmb) +
      R"(</tpAmb><finNFe>1</finNFe><indFinal>1</indFinal><indPres>1</indPres><procEmi>0</procEmi><verProc>Velmora</verProc>)" +
      contingencia +
      R"(</ide><emit><CNPJ>11222333000181</CNPJ><xNome>LOJA EXEMPLO LTDA</xNome><enderEmit><xLgr>RUA DAS FLORES</xLgr>)"
      R"(<nro>0</nro><xBairro>CENTRO</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01310100</CEP>)"
      R"(<cPais>1058</cPais><xPais>BRASIL</xPais><fone>1133334444</fone></enderEmit><IE>123456789110</IE><CRT>)" +
      std::to_string(n.CRT) +
      R"(</CRT></emit><dest><CPF>12345678909</CPF><xNome>MARIA DA SILVA</xNome><enderDest><xLgr>AVENIDA BRASIL</xLgr><nro>)" +
      n.destNro +
      R"(</nro><xBairro>JARDIM</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01415000</CEP>)"
      R"(</enderDest><indIEDest>9</indIEDest></dest>)" +
      (n.Retirada ? R"(<retirada><CNPJ>33444555000181</CNPJ><xNome>DEPOSITO CENTRAL</xNome><xLgr>RUA DA COLETA</xLgr>)"
                    R"(<nro>0</nro><xCpl>SALA 2</xCpl><xBairro>PORTO</xBairro><cMun>3548500</cMun><xMun>SANTOS</xMun>)"
                    R"(<UF>SP</UF><CEP>11010000</CEP></retirada>)"
                  : "") +
      itens +
      R"(<total><ICMSTot><vBC>20.00</vBC><vICMS>3.60</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP><vBCST>0.00</vBCST>)"
      R"(<vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>20.00</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>)" +
      n.vDescTotal +
      R"(</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS>)"
      R"(<vOutro>0.00</vOutro><vNF>1234.50</vNF>)" +
      (n.vTotTrib.empty() ? "" : "<vTotTrib>" + n.vTotTrib + "</vTotTrib>") +
      R"(</ICMSTot></total><transp><modFrete>0</modFrete><transporta><CNPJ>22333444000181</CNPJ><xNome>TRANSPORTES RAPIDOS</xNome>)"
      R"(<xEnder>RUA DO PORTO 5</xEnder><xMun>SANTOS</xMun><UF>SP</UF></transporta>)" +
      vol + "</transp>" + cobr + pag +
      (n.infCpl.empty() ? "" : "<infAdic><infCpl>" + n.infCpl + "</infCpl></infAdic>") + "</infNFe></NFe>";
  // Without a protocol the bare NFe is returned, not wrapped in nfeProc.
  if (n.cStat == 0) return R"(<?xml version="1.0" encoding="UTF-8"?>)" + nfe;
  return R"(<?xml version="1.0" encoding="UTF-8"?><nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">)" +
         nfe + R"(<protNFe versao="4.00"><infProt><tpAmb>)" + std::to_string(n.tpAmb) +
         R"(</tpAmb><verAplic>SP</verAplic><chNFe>)" + chave +
         R"(</chNFe><dhRecbto>2024-04-05T10:21:00-03:00</dhRecbto>)" +
         (n.nProt.empty() ? "" : "<nProt>" + n.nProt + "</nProt>") + "<digVal>abc=</digVal><cStat>" +
         std::to_string(n.cStat) + "</cStat><xMotivo>" + n.xMotivo + "</xMotivo>" +
         (n.xMsg.empty() ? "" : "<cMsg>1</cMsg><xMsg>" + n.xMsg + "</xMsg>") + "</infProt></protNFe></nfeProc>";
}

// The texts a control printed on the page, lines joined by "\n".
inline std::string TextoControle(const report::TPreparedPage& APagina, const std::string& ANome) {
  // Text is gathered in band order and then item order, so a column of two items reads
  // "1001\n1001". An empty result can mean that the control did not print or that it printed
  // empty; Peca tells the two apart.
  std::string texto;
  for (const auto& banda : APagina.Bands)
    for (const auto& item : banda.Items)
      if (item.Kind == report::TItemKind::Text && item.Name == ANome) texto += (texto.empty() ? "" : "\n") + item.Text;
  return texto;
}

// The first placed item of a control, of any kind; nullptr when it did not print.
inline const report::TPlacedItem* Peca(const report::TPreparedPage& APagina, const std::string& ANome) {
  // The pointer leads into the page passed in, so the report must be kept in a variable while it
  // is used.
  for (const auto& banda : APagina.Bands)
    for (const auto& item : banda.Items)
      if (item.Name == ANome) return &item;
  return nullptr;
}

// The extent of a drawn rectangle or line of a band (its border lines); empty when not drawn.
inline report::TRect Extensao(const report::TPreparedPage& APagina, const std::string& ABanda,
                              const std::string& ANome) {
  // The limits start inverted, so the first line found replaces all four. If x1 is still INT_MAX
  // afterwards, no line matched.
  int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
  for (const auto& banda : APagina.Bands)
    if (banda.Name == ABanda)
      for (const auto& item : banda.Items)
        if (item.Name == ANome && item.Kind == report::TItemKind::Line) {
          // Both ends are compared because a line may be drawn in either direction.
          x1 = std::min({x1, item.X1, item.X2});
          x2 = std::max({x2, item.X1, item.X2});
          y1 = std::min({y1, item.Y1, item.Y2});
          y2 = std::max({y2, item.Y1, item.Y2});
        }
  if (x1 == INT_MAX) return {};
  // The rectangle is left, top, width and height, measured between line coordinates: borders at 10
  // and 110 give a width of 100.
  return {x1, y1, x2 - x1, y2 - y1};
}

// The DANFE component on the NF-e component with the real page layouts, Brazilian formats and no preview.
class TDANFeLayoutTest : public printingtest::TPrintingTest {
 protected:
  // The base runs first, since NFe and Pasta are used here. Both layouts are registered, so a
  // derived fixture only has to choose the orientation.
  void SetUp() override {
    TPrintingTest::SetUp();
    nfe::RegistrarLayoutDANFe(nfe::TLayoutDANFe::Retrato, nfe::CriarDANFeRLRetrato);
    nfe::RegistrarLayoutDANFe(nfe::TLayoutDANFe::Paisagem, nfe::CriarDANFeRLPaisagem);
    danfe.SetDAZoNFe(&NFe);
    danfe.SetPathPDF((Pasta / "pdf").string());
    danfe.MostraPreview = false;
  }
  // The note as the component loads it, alone in the component.
  const nfe::TNFe& Carregar(const TNotaDANFe& ANota) {
    // Clearing first makes Items(0) the note just loaded. It also means that a reference from an
    // earlier Carregar must no longer be used.
    NFe.NotasFiscais().Clear();
    NFe.NotasFiscais().LoadFromString(XMLNotaDANFe(ANota));
    return NFe.NotasFiscais().Items(0).NFe();
  }
  // The page model of the note in a form of the layout.
  template <class TForm>
  report::TPreparedReport Preparar(const TNotaDANFe& ANota, int AAuxPDF = 0) {
    // The form receives plain pointers to the note and to danfe, so they are set before Prepare
    // and must outlive it. The form ends with this call; the pages are returned by value.
    const nfe::TNFe& nota = Carregar(ANota);
    TForm form;
    form.fpNFe = &nota;
    form.fpDANFe = &danfe;
    form.fpAuxDiferencaPDF = AAuxPDF;
    return form.RLNFe.Prepare();
  }
  static std::vector<TItemDANFe> Itens(int AQuantos) {
    std::vector<TItemDANFe> itens(AQuantos);
    // Codes run P1, P2, ... so rows can be told apart; the other fields keep their defaults.
    for (int i = 0; i < AQuantos; ++i) itens[i].cProd = Concat("P", std::to_string(i + 1));
    return itens;
  }

  // Members are built in this order and destroyed in reverse, so the formats and the seams are in
  // place for the whole life of danfe.
  testformat::Scoped formato{testformat::Brazilian()};
  testsupport::TRecordingReportSeams seams;
  nfe::TDAZoNFeDANFeRL danfe;
};

}  // namespace danfetest
