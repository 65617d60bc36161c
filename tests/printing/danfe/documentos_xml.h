/*
 * Builds whole documents by string concatenation, so a test changes just the values it is about
 * and keeps the defaults for the rest. A test sets fields of the note struct and asks for its XML,
 * which joins the access key, one block for each item, the totals, the optional billing group and
 * the optional protocol. The event builder takes a key as text, so passing it the key of a note
 * ties the event to that note. Nothing is kept between calls, and the same struct can be changed
 * and rendered again. Values go into the XML unescaped, so an ampersand in one must already be
 * written as an entity.
 */
#pragma once
// Stored notes and events of every kind the simplified DANFE and the event print show, as XML for the NF-e
// component's readers: a note whose status, emission type, environment, regime, items, duplicates and taxes
// a test chooses, and an event of any type with its details and its registration.
#include <string>

#include "dfe/text_number.h"

namespace documentosxml {

struct TNotaXML {
  int nNF = 1234;
  int serie = 1;
  int cStat = 100;
  // Together with cStat this appears in the protocol block alone, so neither has an effect when
  // comProtocolo is false.
  std::string xMotivo = "Autorizado o uso da NF-e";
  // Leaves protNFe out (a note never sent).
  bool comProtocolo = true;
  int tpEmis = 1;
  // Written both in the note's identification and in its protocol, so the two agree.
  int tpAmb = 1;
  int CRT = 3;
  int itens = 1;
  std::string infAdProd;
  int duplicatas = 0;
  std::string nFat;
  // Fills both the products total and the note total. It is not summed from the items, so a test
  // with several items sets it when the total matters.
  std::string vNF = "200.00";
  std::string vTotTrib = "30.00";
  std::string nroEmitente = "100";

  // The parts add up to 44 digits while serie has at most three digits, nNF nine and tpEmis one.
  // With the defaults they are 35240411222333000181, 55, 001, 000001234, 1 and 123456706. The last
  // nine digits are fixed and do not follow the other fields.
  std::string Chave() const {
    return "35240411222333000181" + std::string("55") + InteiroComZeros(serie, 3) + InteiroComZeros(nNF, 9) +
           std::to_string(tpEmis) + "123456706";
  }

  std::string Item(int n) const {
    // CRT 1 selects the Simples Nacional group with a CSOSN; any other value gives ICMS00, where
    // 18% of 200.00 is 36.00.
    const std::string icms =
        CRT == 1 ? "<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102>"
                 : "<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>200.00</vBC><pICMS>18.00</pICMS>"
                   "<vICMS>36.00</vICMS></ICMS00>";
    // Code and description carry the item number, so a test can tell items apart; quantity and
    // price are the same for all, 2 x 100.00 = 200.00.
    std::string xml = "<det nItem=\"" + std::to_string(n) + "\"><prod><cProd>P" + std::to_string(n) +
                      "</cProd><cEAN>SEM GTIN</cEAN><xProd>PRODUTO NUMERO " + std::to_string(n) +
                      "</xProd><NCM>61091000</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>2.0000</qCom>"
                      "<vUnCom>100.0000000000</vUnCom><vProd>200.00</vProd><cEANTrib>SEM GTIN</cEANTrib>"
                      "<uTrib>UN</uTrib><qTrib>2.0000</qTrib><vUnTrib>100.0000000000</vUnTrib><indTot>1</indTot>"
                      "</prod><imposto><ICMS>" + icms + "</ICMS></imposto>";
    if (!infAdProd.empty()) xml += "<infAdProd>" + infAdProd + "</infAdProd>";
    return xml + "</det>";
  }

  std::string XML() const {
    const std::string chave = Chave();
    std::string xml =
        R"(<?xml version="1.0" encoding="UTF-8"?><nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">)"
        R"(<NFe><infNFe Id="NFe)" + chave + R"(" versao="4.00"><ide><cUF>35</cUF><cNF>12345670</cNF>)"
        R"(<natOp>VENDA</natOp><mod>55</mod><serie>)" + std::to_string(serie) + "</serie><nNF>" +
        std::to_string(nNF) + R"(</nNF><dhEmi>2024-04-05T10:20:30-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest>)"
        R"(<cMunFG>3550308</cMunFG><tpImp>1</tpImp><tpEmis>)" + std::to_string(tpEmis) +
        "</tpEmis><cDV>0</cDV><tpAmb>" + std::to_string(tpAmb) +
        R"(</tpAmb><finNFe>1</finNFe><indFinal>1</indFinal><indPres>1</indPres><procEmi>0</procEmi>)"
        R"(<verProc>Velmora</verProc></ide>)"
        R"(<emit><CNPJ>11222333000181</CNPJ><xNome>LOJA EXEMPLO LTDA</xNome><xFant>LOJA</xFant><enderEmit>)"
        R"(<xLgr>RUA DAS FLORES</xLgr><nro>)" + nroEmitente + R"(</nro><xBairro>CENTRO</xBairro><cMun>3550308</cMun>)"
        R"(<xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01310100</CEP><cPais>1058</cPais><xPais>BRASIL</xPais>)"
        R"(<fone>1133334444</fone></enderEmit><IE>123456789110</IE><CRT>)" + std::to_string(CRT) + "</CRT></emit>" +
        R"(<dest><CPF>12345678909</CPF><xNome>MARIA DA SILVA</xNome><enderDest><xLgr>AVENIDA BRASIL</xLgr>)"
        R"(<nro>200</nro><xCpl>APTO 5</xCpl><xBairro>JARDIM</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun>)"
        R"(<UF>SP</UF><CEP>01415000</CEP><fone>11999998888</fone></enderDest><indIEDest>9</indIEDest></dest>)";
    for (int i = 1; i <= itens; ++i) xml += Item(i);
    xml += "<total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vProd>" + vNF + "</vProd><vNF>" + vNF +
           "</vNF><vTotTrib>" + vTotTrib + "</vTotTrib></ICMSTot></total><transp><modFrete>9</modFrete></transp>";
    // Either field alone opens the billing group: duplicates may come without an invoice, and an
    // invoice without duplicates.
    if (duplicatas > 0 || !nFat.empty()) {
      xml += "<cobr>";
      if (!nFat.empty())
        xml += "<fat><nFat>" + nFat + "</nFat><vOrig>200.00</vOrig><vDesc>10.00</vDesc><vLiq>190.00</vLiq></fat>";
      // Due dates advance one day per duplicate and change month after 28, so each day exists in
      // its month: 1 gives 2024-05-01, 28 gives 2024-05-28 and 29 gives 2024-06-01. The month
      // stays within 12 up to 224 duplicates. Each value equals its number, which makes a
      // misplaced duplicate visible.
      for (int i = 1; i <= duplicatas; ++i)
        xml += "<dup><nDup>" + InteiroComZeros(i, 3) + "</nDup><dVenc>2024-" + InteiroComZeros(5 + (i - 1) / 28, 2) +
               "-" + InteiroComZeros(1 + (i - 1) % 28, 2) + "</dVenc><vDup>" + std::to_string(i) + ".00</vDup></dup>";
      xml += "</cobr>";
    }
    xml += "</infNFe></NFe>";
    if (comProtocolo)
      xml += R"(<protNFe versao="4.00"><infProt><tpAmb>)" + std::to_string(tpAmb) +
             R"(</tpAmb><verAplic>SP</verAplic><chNFe>)" + chave +
             R"(</chNFe><dhRecbto>2024-04-05T10:21:00-03:00</dhRecbto><nProt>135240000000001</nProt><cStat>)" +
             std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo + "</xMotivo></infProt></protNFe>";
    return xml + "</nfeProc>";
  }
};

// A stored event (procEventoNFe) of the type code with its detEvento contents.
inline std::string EventoXML(const std::string& chave, const std::string& tpEvento, const std::string& detalhe,
                             const std::string& tpAmb = "1") {
  // The trailing 01 matches the nSeqEvento of 1 written in the event and in its registration.
  const std::string id = "ID" + tpEvento + chave + "01";
  return R"(<?xml version="1.0" encoding="UTF-8"?><procEventoNFe xmlns="http://www.portalfiscal.inf.br/nfe" versao="1.00">)"
         R"(<evento versao="1.00"><infEvento Id=")" + id + R"("><cOrgao>35</cOrgao><tpAmb>)" + tpAmb +
         R"(</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>)" + chave +
         R"(</chNFe><dhEvento>2024-04-06T09:00:00-03:00</dhEvento><tpEvento>)" + tpEvento +
         R"(</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao="1.00">)" + detalhe +
         R"(</detEvento></infEvento></evento><retEvento versao="1.00"><infEvento><tpAmb>)" + tpAmb +
         R"(</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>)"
         R"(<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>)" + chave + R"(</chNFe><tpEvento>)" +
         tpEvento + R"(</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>2024-04-06T09:00:05-03:00</dhRegEvento>)"
         R"(<nProt>135240000000002</nProt></infEvento></retEvento></procEventoNFe>)";
}

}  // namespace documentosxml
