/*
 * Checks how TRede turns network settings into an XML document and back. The tests fill a record,
 * write it with GetXMLString, and inspect the result through TXmlLido, reading it back with
 * SetXMLString or through a file where the round trip matters. The elements written depend on the
 * kind of connection and of address, so the expected child lists are the core of the checks.
 */
#include "sat/rede.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/file_error.h"
#include "support/temp_dir.h"
#include "support/xml_lido.h"

namespace {

using Nomes = std::vector<std::string>;

// Compares field by field with EXPECT, so one run reports all the fields that differ after a round
// trip.
void ConferirIgual(const TRede& a, const TRede& b) {
  EXPECT_EQ(a.tipoInter, b.tipoInter);
  EXPECT_EQ(a.SSID, b.SSID);
  EXPECT_EQ(a.seg, b.seg);
  EXPECT_EQ(a.codigo, b.codigo);
  EXPECT_EQ(a.tipoLan, b.tipoLan);
  EXPECT_EQ(a.lanIP, b.lanIP);
  EXPECT_EQ(a.lanMask, b.lanMask);
  EXPECT_EQ(a.lanGW, b.lanGW);
  EXPECT_EQ(a.lanDNS1, b.lanDNS1);
  EXPECT_EQ(a.lanDNS2, b.lanDNS2);
  EXPECT_EQ(a.usuario, b.usuario);
  EXPECT_EQ(a.senha, b.senha);
  EXPECT_EQ(a.proxy, b.proxy);
  EXPECT_EQ(a.proxy_ip, b.proxy_ip);
  EXPECT_EQ(a.proxy_porta, b.proxy_porta);
}

}  // namespace

TEST(TRedeTest, DocumentsByKindOfConnection) {
  TRede cabo;
  TXmlLido simples(cabo.GetXMLString());
  ASSERT_TRUE(simples.BemFormado());
  // A default record is wired with DHCP, so neither the wireless fields nor the fixed address
  // fields are written; proxy is written even when it is 0.
  EXPECT_EQ(simples.Filhos("/config"), (Nomes{"tipoInter", "tipoLan", "proxy"}));
  EXPECT_EQ(simples.Texto("/config/tipoInter"), "ETHE");
  EXPECT_EQ(simples.Texto("/config/tipoLan"), "DHCP");
  EXPECT_EQ(simples.Texto("/config/proxy"), "0");

  TRede wifi;
  wifi.tipoInter = infWIFI;
  wifi.SSID = "Loja";
  wifi.seg = segWPA2;
  wifi.codigo = "segredo123";
  wifi.tipoLan = lanIPFIX;
  wifi.lanIP = "192.168.0.10";
  wifi.lanMask = "255.255.255.0";
  wifi.lanGW = "192.168.0.1";
  wifi.lanDNS1 = "8.8.8.8";
  wifi.lanDNS2 = "8.8.4.4";
  wifi.proxy = 1;
  wifi.proxy_ip = "10.0.0.1";
  wifi.proxy_porta = 3128;
  const std::string xml = wifi.GetXMLString();
  TXmlLido lido(xml);
  ASSERT_TRUE(lido.BemFormado());
  EXPECT_EQ(lido.Filhos("/config"), (Nomes{"tipoInter", "SSID", "seg", "codigo", "tipoLan", "lanIP", "lanMask", "lanGW",
                                           "lanDNS1", "lanDNS2", "proxy", "proxy_ip", "proxy_porta"}));
  EXPECT_EQ(lido.Texto("/config/seg"), "WPA2");
  // Pins the layout too: a CR LF line break and an indent of three spaces before a child of the
  // root.
  EXPECT_NE(xml.find("\r\n   <tipoInter>"), std::string::npos);
  TRede relido;
  relido.SetXMLString(xml);
  ConferirIgual(relido, wifi);

  TRede pppoe;
  pppoe.tipoLan = lanPPPoE;
  pppoe.usuario = "u";
  pppoe.senha = "s";
  // Set on purpose although PPPoE does not use it: lanIP must be missing from the child list
  // below, because the address kind decides what is written, not whether a field is filled.
  pppoe.lanIP = "1.2.3.4";
  TXmlLido discado(pppoe.GetXMLString());
  EXPECT_EQ(discado.Filhos("/config"), (Nomes{"tipoInter", "tipoLan", "usuario", "senha", "proxy"}));

  TRede aberta;
  aberta.tipoInter = infWIFI;
  aberta.SSID = "Aberta";
  TXmlLido semSeg(aberta.GetXMLString());
  // With no security chosen on a wireless network, seg is left out rather than written empty.
  EXPECT_EQ(semSeg.Contar("/config/seg"), 0);
}

TEST(TRedeTest, OverLongValuesAreWrittenWithAnAlert) {
  TRede r;
  r.tipoInter = infWIFI;
  r.SSID = std::string(40, 'n');
  TRedeW w(r);
  // The false result reports the alert, not a lost document: the 40 characters of SSID are still
  // written in full, without being cut.
  EXPECT_FALSE(w.GerarXml());
  ASSERT_EQ(w.Gerador.ListaDeAlertas.size(), 1u);
  EXPECT_NE(w.Gerador.ListaDeAlertas[0].find("Nome da rede sem fio do estabelecimento"), std::string::npos);
  TXmlLido lido(w.Gerador.ArquivoFormatoXML);
  EXPECT_EQ(lido.Texto("/config/SSID"), std::string(40, 'n'));
}

TEST(TRedeTest, ReadingCodesAndFiles) {
  TRede r;
  // A leftover value, which the document below does not mention. Reading must bring it back to 0
  // instead of keeping it.
  r.proxy = 2;
  r.SetXMLString("<config><tipoInter>wifi</tipoInter><tipoLan>XYZ</tipoLan><seg>wpapersonal</seg></config>");
  EXPECT_EQ(r.tipoInter, infWIFI);
  // An unknown code falls back to DHCP without an error, while the lower-case wifi and wpapersonal
  // are recognised.
  EXPECT_EQ(r.tipoLan, lanDHCP);
  EXPECT_EQ(r.seg, segWPA_PERSONAL);
  EXPECT_EQ(r.proxy, 0);

  r.SSID = "x";
  // A document with another root still clears the record: SSID becomes empty, not y, and tipoInter
  // returns from infWIFI to infETHE.
  r.SetXMLString("<outro><SSID>y</SSID></outro>");
  EXPECT_EQ(r.SSID, "");
  EXPECT_EQ(r.tipoInter, infETHE);

  testsupport::TempDir pasta;
  TRede salvo;
  salvo.tipoLan = lanPPPoE;
  salvo.usuario = "operador";
  const std::string arquivo = (pasta / "rede.xml").string();
  EXPECT_TRUE(salvo.SaveToFile(arquivo));
  TRede carregado;
  EXPECT_TRUE(carregado.LoadFromFile(arquivo));
  ConferirIgual(carregado, salvo);
  // A missing file raises EFileError; it is not reported through the boolean result.
  EXPECT_THROW(carregado.LoadFromFile((pasta / "nada.xml").string()), EFileError);
}
