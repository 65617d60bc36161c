/*
 * Builds a whole nfeProc document by joining text, so that a test changes a few fields and gets a
 * note the NF-e reader can load. XML() takes the key from Chave(), adds one block per entry of
 * itens through Item(), and leaves out the elements whose field is empty. The fields hold the text
 * exactly as it goes into the XML: nothing is escaped, checked or added up, so a test that changes
 * one amount must also set those that depend on it. The two functions at the end serve the calls
 * that are expected to fail and the prints that must build their own addresses.
 */
#pragma once
// NFC-e notes of every kind the DANFC-e prints, as XML for the NF-e component's reader: the consumer (CPF,
// CNPJ, foreign id or none), emission type, environment, protocol, items with their adjustments, payments
// and change, own QR text and consultation address or none, layout 3.10 or 4.00; and the URL builders'
// endpoint table with a test CSC.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dfe/text_number.h"
#include "nfe/sefaz/dazo_nfe.h"

namespace nfcexml {

// Chooses the identification element of the recipient; Nenhum leaves out the whole dest element.
enum class TConsumidor { CPF, CNPJ, Estrangeiro, Nenhum };

// The defaults agree with each other: 2.0000 x 12.50 = 25.00. An adjustment left empty writes no
// element, and "0.00" would write one.
struct TItemNFCe {
  std::string xProd = "CAFE TORRADO 500G";
  std::string qCom = "2.0000";
  std::string vUnCom = "12.5000000000";
  std::string vProd = "25.00";
  std::string uCom = "UN";
  std::string vDesc;
  std::string vFrete;
  std::string vOutro;
  std::string infAdProd;
};

struct TNFCeXML {
  int nNF = 1234;
  TConsumidor consumidor = TConsumidor::CPF;
  std::string xNomeDest = "MARIA DA SILVA";
  int tpEmis = 1;
  int tpAmb = 1;
  bool comProtocolo = true;
  // Written inside the protocol, so it has no effect when comProtocolo is false.
  int cStat = 100;
  std::string versao = "4.00";
  std::vector<TItemNFCe> itens{TItemNFCe{}};
  std::string vDesc;
  std::string vFrete;
  std::string vOutro;
  std::string vProd = "25.00";
  std::string vNF = "25.00";
  std::string vTotTrib = "3.75";
  std::string vPag = "30.00";
  std::string vTroco;
  std::string infCpl;
  std::string infAdFisco;
  std::string xMsg;
  // Holds the key of the default note as fixed text; it does not follow a change of nNF or tpEmis.
  std::string qrCode = "https://nfce.exemplo.gov.br/qrcode?p=35240411222333000181650010000012341123456706|2|1|1|ABCD";
  std::string urlChave = "https://nfce.exemplo.gov.br/consulta";
  std::string foneEmit = "1133334444";

  // 44 digits: 20 for state, year and month and CNPJ, 2 for the model, 3 for the series, 9 for the
  // number, 1 for the emission type, 8 for the code and 1 check digit. Note 1234 gives
  // "000001234". The check digit is the constant 6, the same as cDV in XML(), and is not worked
  // out again when nNF or tpEmis change.
  std::string Chave() const {
    return "35240411222333000181" + std::string("65") + "001" + InteiroComZeros(nNF, 9) + std::to_string(tpEmis) +
           "12345670" + "6";
  }

  // An empty value gives no element at all, not an empty one. The value goes in unescaped, so a
  // test that wants "<" in the text passes "&lt;".
  static std::string Opcional(const std::string& tag, const std::string& valor) {
    return valor.empty() ? "" : "<" + tag + ">" + valor + "</" + tag + ">";
  }

  // Items count from 1 and the product code is 100 plus the number, so the first item is 101. The
  // taxable quantity, unit and price repeat the commercial ones.
  std::string Item(int n, const TItemNFCe& i) const {
    return "<det nItem=\"" + std::to_string(n) + "\"><prod><cProd>" + std::to_string(100 + n) +
           "</cProd><cEAN>SEM GTIN</cEAN><xProd>" + i.xProd + "</xProd><NCM>09012100</NCM><CFOP>5102</CFOP><uCom>" +
           i.uCom + "</uCom><qCom>" + i.qCom + "</qCom><vUnCom>" + i.vUnCom + "</vUnCom><vProd>" + i.vProd +
           "</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>" + i.uCom + "</uTrib><qTrib>" + i.qCom +
           "</qTrib><vUnTrib>" + i.vUnCom + "</vUnTrib>" + Opcional("vFrete", i.vFrete) + Opcional("vDesc", i.vDesc) +
           Opcional("vOutro", i.vOutro) +
           "<indTot>1</indTot></prod><imposto><ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>"
           "</imposto>" +
           Opcional("infAdProd", i.infAdProd) + "</det>";
  }

  std::string Destinatario() const {
    std::string id;
    switch (consumidor) {
      case TConsumidor::CPF: id = "<CPF>12345678909</CPF>"; break;
      case TConsumidor::CNPJ: id = "<CNPJ>44555666000199</CNPJ>"; break;
      case TConsumidor::Estrangeiro: id = "<idEstrangeiro>AB123456</idEstrangeiro>"; break;
      case TConsumidor::Nenhum: return "";
    }
    return "<dest>" + id + "<xNome>" + xNomeDest +
           "</xNome><enderDest><xLgr>RUA DAS PALMEIRAS</xLgr><nro>45</nro><xBairro>VILA NOVA</xBairro>"
           "<cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF></enderDest><indIEDest>9</indIEDest></dest>";
  }

  std::string Pagamento() const {
    // Layout 3.10 has the payment directly in pag and no place for change, so vTroco is ignored
    // there; 4.00 puts the payment in detPag with vTroco after it.
    if (versao == "3.10") return "<pag><tPag>01</tPag><vPag>" + vPag + "</vPag></pag>";
    return "<pag><detPag><tPag>01</tPag><vPag>" + vPag + "</vPag></detPag>" + Opcional("vTroco", vTroco) + "</pag>";
  }

  std::string XML() const {
    const std::string chave = Chave();
    std::string itensXml;
    for (size_t n = 0; n < itens.size(); ++n) itensXml += Item(static_cast<int>(n) + 1, itens[n]);
    // Several raw strings end just after an opening quote and the next one begins with the closing
    // quote, so an attribute's value lies between two pieces. Moving a piece means moving both
    // halves of the attribute.
    std::string xml =
        R"(<?xml version="1.0" encoding="UTF-8"?><nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao=")" +
        versao + R"("><NFe><infNFe Id="NFe)" + chave + R"(" versao=")" + versao +
        R"("><ide><cUF>35</cUF><cNF>12345670</cNF><natOp>VENDA</natOp>)" +
        (versao == "3.10" ? "<indPag>0</indPag>" : "") + R"(<mod>65</mod><serie>1</serie><nNF>)" +
        std::to_string(nNF) + R"(</nNF><dhEmi>2024-04-05T10:20:30-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest>)"
        R"(<cMunFG>3550308</cMunFG><tpImp>4</tpImp><tpEmis>)" + std::to_string(tpEmis) +
        "</tpEmis><cDV>6</cDV><tpAmb>" + std::to_string(tpAmb) +
        R"(</tpAmb><finNFe>1</finNFe><indFinal>1</indFinal><indPres>1</indPres><procEmi>0</procEmi>)"
        R"(<verProc>Velmora</verProc></ide>)"
        R"(<emit><CNPJ>11222333000181</CNPJ><xNome>MERCADO BOM PRECO LTDA</xNome><xFant>BOM PRECO</xFant>)"
        R"(<enderEmit><xLgr>AV PAULISTA</xLgr><nro>1000</nro><xBairro>BELA VISTA</xBairro><cMun>3550308</cMun>)"
        R"(<xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01310100</CEP><cPais>1058</cPais><xPais>BRASIL</xPais>)" +
        Opcional("fone", foneEmit) + R"(</enderEmit><IE>123456789110</IE><CRT>1</CRT></emit>)" + Destinatario() +
        itensXml + R"(<total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vProd>)" + vProd + "</vProd>" +
        Opcional("vFrete", vFrete) + Opcional("vDesc", vDesc) + Opcional("vOutro", vOutro) + "<vNF>" + vNF +
        "</vNF>" + Opcional("vTotTrib", vTotTrib) +
        R"(</ICMSTot></total><transp><modFrete>9</modFrete></transp>)" + Pagamento();
    // The group is written when at least one of the two texts exists, so that no empty infAdic
    // appears.
    if (!infCpl.empty() || !infAdFisco.empty())
      xml += "<infAdic>" + Opcional("infAdFisco", infAdFisco) + Opcional("infCpl", infCpl) + "</infAdic>";
    xml += "</infNFe>";
    // This block lies outside infNFe and before the signature. Clearing both texts removes it,
    // which makes the print ask the URL builders.
    if (!qrCode.empty() || !urlChave.empty())
      xml += "<infNFeSupl>" + Opcional("qrCode", qrCode) + Opcional("urlChave", urlChave) + "</infNFeSupl>";
    // Carries just the reference to the key and a fixed digest, which the print passes to the QR
    // builder.
    xml += R"(<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo><Reference URI="#NFe)" + chave +
           R"("><DigestValue>ZGlnZXN0ZGFub3Rh</DigestValue></Reference></SignedInfo></Signature></NFe>)";
    // Without the protocol the nfeProc root stays, so contingency notes load through the same
    // path.
    if (comProtocolo)
      xml += R"(<protNFe versao=")" + versao + R"("><infProt><tpAmb>)" + std::to_string(tpAmb) +
             R"(</tpAmb><verAplic>SP</verAplic><chNFe>)" + chave +
             R"(</chNFe><dhRecbto>2024-04-05T10:21:00-03:00</dhRecbto><nProt>135240000000001</nProt><digVal>x</digVal>)"
             R"(<cStat>)" + std::to_string(cStat) + R"(</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>)" +
             Opcional("xMsg", xMsg) + R"(</infProt></protNFe>)";
    return xml + "</nfeProc>";
  }
};

// The message of what the call raises; "" when it raises nothing.
inline std::string MensagemDe(const std::function<void()>& AChamada) {
  try {
    AChamada();
  } catch (const std::exception& e) {
    // The text is copied into the result before the exception object is gone. Anything thrown that
    // does not derive from std::exception passes through to the caller.
    return e.what();
  }
  return "";
}

// The URL builders' table for SP homologation and production, with the CSC the QR codes are signed with.
inline void ConfigurarURLs(nfe::TDAZoNFe& ANFe, const std::filesystem::path& APasta) {
  const std::filesystem::path tabela = APasta / "servicos.ini";
  // The unnamed stream is closed at the end of this statement, so the table is complete on disk
  // before its path is handed over below. The folder must already exist.
  std::ofstream(tabela) << "[NFCe_SP_H]\n"
                           "URL-QRCode=https://homologacao.nfce.sp.test/qrcode\n"
                           "URL-QRCode_2.00=https://homologacao.nfce.sp.test/qrcode?p=\n"
                           "URL-ConsultaNFCe=https://homologacao.nfce.sp.test/consulta\n"
                           "URL-ConsultaNFCe_2.00=https://homologacao.nfce.sp.test/consulta\n"
                           "[NFCe_SP_P]\n"
                           "URL-QRCode=https://nfce.sp.test/qrcode\n"
                           "URL-QRCode_2.00=https://nfce.sp.test/qrcode?p=\n"
                           "URL-ConsultaNFCe=https://nfce.sp.test/consulta\n"
                           "URL-ConsultaNFCe_2.00=https://nfce.sp.test/consulta\n";
  ANFe.Configuracoes().Arquivos().SetIniServicos(tabela.string());
  // The table has sections for NFC-e only, hence the model set here along with the CSC and its id.
  ANFe.Configuracoes().Geral().SetModeloDF(nfe::moNFCe);
  ANFe.Configuracoes().Geral().SetIdCSC("000001");
  ANFe.Configuracoes().Geral().SetCSC("0123456789ABCDEF");
}

}  // namespace nfcexml
