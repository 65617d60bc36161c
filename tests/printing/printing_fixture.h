#pragma once
// What the printing tests share: notes, events and voidings as the NF-e component loads them from XML, a
// component whose file settings point at a temporary folder, and the program's folder and clock fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dfe/text_number.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/nfe_eventos.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

namespace printingtest {

// An access key of model 55 whose number is nNF (check digit not verified by the prints).
inline std::string ChaveNota(int nNF, const std::string& modelo = "55") {
  return "3524041122233300018" + std::string("1") + modelo + "001" + InteiroComZeros(nNF, 9) + "1123456706";
}

// An authorised note (nfeProc) of the key, number and recipient.
inline std::string XMLNota(const std::string& chave, int nNF, const std::string& destinatario,
                           const std::string& vNF = "1234.50") {
  return R"(<?xml version="1.0" encoding="UTF-8"?><nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">)"
         R"(<NFe><infNFe Id="NFe)" + chave + R"(" versao="4.00"><ide><cUF>35</cUF><cNF>12345670</cNF>)"
         R"(<natOp>VENDA</natOp><mod>55</mod><serie>1</serie><nNF>)" + std::to_string(nNF) +
         R"(</nNF><dhEmi>2024-04-05T10:20:30-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG>)"
         R"(<tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>6</cDV><tpAmb>2</tpAmb><finNFe>1</finNFe><indFinal>1</indFinal>)"
         R"(<indPres>1</indPres><procEmi>0</procEmi><verProc>Velmora</verProc></ide>)"
         R"(<emit><CNPJ>11222333000181</CNPJ><xNome>LOJA EXEMPLO LTDA</xNome><enderEmit><xLgr>RUA DAS FLORES</xLgr>)"
         R"(<nro>100</nro><xBairro>CENTRO</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>)"
         R"(<CEP>01310100</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></enderEmit><IE>123456789110</IE><CRT>3</CRT></emit>)"
         R"(<dest><CPF>12345678909</CPF><xNome>)" + destinatario + R"(</xNome><enderDest><xLgr>AVENIDA BRASIL</xLgr>)"
         R"(<nro>200</nro><xBairro>JARDIM</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>)"
         R"(<CEP>01415000</CEP></enderDest><indIEDest>9</indIEDest></dest>)"
         R"(<total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vProd>)" + vNF + R"(</vProd><vNF>)" + vNF +
         R"(</vNF></ICMSTot></total><transp><modFrete>9</modFrete></transp></infNFe></NFe>)"
         R"(<protNFe versao="4.00"><infProt><tpAmb>2</tpAmb><verAplic>SP</verAplic><chNFe>)" + chave +
         R"(</chNFe><dhRecbto>2024-04-05T10:21:00-03:00</dhRecbto><nProt>135240000000001</nProt>)"
         R"(<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>)";
}

// A stored cancellation event (procEventoNFe) of the key.
inline std::string XMLEvento(const std::string& chave) {
  const std::string id = "ID110111" + chave + "01";
  return R"(<?xml version="1.0" encoding="UTF-8"?><procEventoNFe xmlns="http://www.portalfiscal.inf.br/nfe" versao="1.00">)"
         R"(<evento versao="1.00"><infEvento Id=")" + id + R"("><cOrgao>35</cOrgao><tpAmb>2</tpAmb>)"
         R"(<CNPJ>11222333000181</CNPJ><chNFe>)" + chave + R"(</chNFe><dhEvento>2024-04-06T09:00:00-03:00</dhEvento>)"
         R"(<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>)"
         R"(<detEvento versao="1.00"><descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt>)"
         R"(<xJust>Pedido cancelado pelo cliente</xJust></detEvento></infEvento></evento>)"
         R"(<retEvento versao="1.00"><infEvento><tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao>)"
         R"(<cStat>135</cStat><xMotivo>Evento registrado</xMotivo><chNFe>)" + chave + R"(</chNFe>)"
         R"(<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>2024-04-06T09:00:05-03:00</dhRegEvento>)"
         R"(<nProt>135240000000002</nProt></infEvento></retEvento></procEventoNFe>)";
}

// A stored number voiding (procInutNFe) of numbers 10 to 20 of series 1.
inline std::string XMLInutilizacao() {
  return R"(<?xml version="1.0" encoding="UTF-8"?><procInutNFe xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">)"
         R"(<inutNFe versao="4.00"><infInut Id="ID35241122233300018155001000000010000000020"><tpAmb>2</tpAmb>)"
         R"(<xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>24</ano><CNPJ>11222333000181</CNPJ><mod>55</mod>)"
         R"(<serie>1</serie><nNFIni>10</nNFIni><nNFFin>20</nNFFin><xJust>Numeracao pulada por falha no sistema</xJust>)"
         R"(</infInut></inutNFe><retInutNFe versao="4.00"><infInut><tpAmb>2</tpAmb><verAplic>SP</verAplic>)"
         R"(<cStat>102</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF><ano>24</ano>)"
         R"(<CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>20</nNFFin>)"
         R"(<dhRecbto>2024-04-06T09:00:05-03:00</dhRecbto><nProt>135240000000003</nProt></infInut></retInutNFe>)"
         R"(</procInutNFe>)";
}

// The NF-e component with its files in a temporary folder, the program's folder there too and the clock fixed.
class TPrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationFolder(Pasta.Path().string());
    SetNowSource([] { return EncodeDateTime(2024, 5, 1, 12, 0, 0); });
    NFe.Configuracoes().Arquivos().SetPathSalvar((Pasta / "salvar").string());
  }
  // Loads an authorised note of number nNF and returns its key.
  std::string CarregarNota(int nNF, const std::string& destinatario = "CLIENTE EXEMPLO") {
    const std::string chave = ChaveNota(nNF);
    NFe.NotasFiscais().LoadFromString(XMLNota(chave, nNF, destinatario));
    return chave;
  }
  void CarregarEvento(const std::string& chave) { NFe.EventoNFe().LerXMLFromString(XMLEvento(chave)); }

  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope EstadoPrograma;
  testsupport::TempDir Pasta;
  nfe::TDAZoNFe NFe;
};

}  // namespace printingtest
