/*
 * Fills invoices in memory, has the NFe writer turn them into XML and reads that XML back to check
 * the totals, transport, billing, payment, observation and technical responsible groups. Two
 * results are compared: the child elements in document order, read through TXmlLido, and the
 * alerts the writer gathers in Gerador.ListaDeAlertas. Some checks go through the fixture's nota,
 * escritor and Gerar, which gets false where alerts are expected; table rows build their own TNFe
 * and TNFeW so that nothing carries over between versions. PreencherNota has to run before a test
 * sets its own fields, as it supplies the base invoice.
 */
#include <gtest/gtest.h>

#include "dfe/dfe_util.h"
#include "nfe_fixture.h"
#include "support/xml_lido.h"

using NFeClosing = TNFeEscritaTeste;

TEST_F(NFeClosing, IcmsTotalsByVersionAndTheOptionalTotals) {
  const std::vector<std::string> v2 = {"vBC", "vICMS", "vBCST", "vST", "vProd", "vFrete", "vSeg", "vDesc",
                                       "vII", "vIPI", "vPIS", "vCOFINS", "vOutro", "vNF"};
  const std::vector<std::string> v310 = {"vBC", "vICMS", "vICMSDeson", "vFCPUFDest", "vBCST", "vST", "vProd",
                                         "vFrete", "vSeg", "vDesc", "vII", "vIPI", "vPIS", "vCOFINS", "vOutro", "vNF"};
  const std::vector<std::string> v4 = {"vBC",   "vICMS", "vICMSDeson", "vFCPUFDest", "vFCP",    "vBCST",
                                       "vST",   "vFCPST", "vFCPSTRet", "vProd",     "vFrete",  "vSeg",
                                       "vDesc", "vII",   "vIPI",       "vIPIDevol", "vPIS",    "vCOFINS",
                                       "vOutro", "vNF"};
  // The first element spells out std::pair so that the list type can be deduced; the bare braces
  // after it then convert to the same type.
  for (const auto& [versao, campos] : {std::pair{2.0, v2}, {3.10, v310}, {4.0, v4}}) {
    TNFe n;
    PreencherNota(n, versao);
    // A non-zero amount proves the version gate: 2.0 must still leave vFCPUFDest out, while 3.10
    // and 4.0 write it right after vICMSDeson.
    n.Total.ICMSTot.vFCPUFDest = Currency(1);
    TNFeW w(&n);
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Filhos("//n:ICMSTot"), campos) << versao;
    EXPECT_EQ(lido.Filhos("//n:total"), std::vector<std::string>{"ICMSTot"});
  }

  // RTISSNenhum drops cRegTrib even in 4.0, and version 2 drops both dCompet and cRegTrib although
  // the last row sets a regime.
  const std::tuple<double, TfscRegTribISSQN, std::vector<std::string>> casos[] = {
      {4, RTISSNenhum, {"vServ", "dCompet"}},
      {4, RTISSMEEPP, {"vServ", "dCompet", "cRegTrib"}},
      {2, RTISSMEEPP, {"vServ"}},
  };
  for (const auto& [versao, regime, campos] : casos) {
    TNFe n;
    PreencherNota(n, versao);
    n.Total.ISSQNtot.vServ = Currency(10);
    n.Total.ISSQNtot.cRegTrib = regime;
    n.Total.retTrib.vRetPIS = Currency(1);
    TNFeW w(&n);
    // From 3.10 on the result is false because dCompet is left unset and raises an alert; version
    // 2 does not write that field, so the same invoice succeeds.
    EXPECT_EQ(w.GerarXml(), versao < 3.10);
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Filhos("//n:ISSQNtot"), campos);
    EXPECT_EQ(lido.Filhos("//n:total"), (std::vector<std::string>{"ICMSTot", "ISSQNtot", "retTrib"}));
    if (versao >= 3.10) {
      // The child list above shows that dCompet exists, so the empty text here means an element
      // written without content, not a missing one.
      EXPECT_EQ(lido.Texto("//n:dCompet"), "");
      EXPECT_NE(w.Gerador.ListaDeAlertas.at(0).find("ID:W22a/dCompet(Data da Prestação do Serviço) - Nenhum valor"),
                std::string::npos);
    }
  }
}

TEST_F(NFeClosing, CarrierRetentionAndTrailers) {
  PreencherNota(nota);
  nota.Transp.Transporta.xNome = "TRANSPORTADORA";
  nota.Transp.Transporta.IE = "123.456.789-0";
  // One filled field is enough to open retTransp. Its amounts then come out as zeros such as 0.00,
  // and the unset CFOP as an empty element that costs two alerts.
  nota.Transp.retTransp.cMunFG = 3550308;
  // Six trailers are one more than the limit of 5. The surplus one is still written, so the limit
  // shows up as an alert and not as lost data.
  for (int i = 0; i < 6; ++i) {
    TVeiculo& reboque = *nota.Transp.Reboque.New();
    reboque.placa = "ABC1D2" + std::to_string(i);
  }
  TVolCollectionItem& vol = *nota.Transp.Vol.New();
  vol.qVol = 1;
  TXmlLido lido(Gerar(false));
  EXPECT_EQ(lido.Texto("//n:transporta/n:IE"), "1234567890");
  EXPECT_EQ(lido.Filhos("//n:retTransp"),
            (std::vector<std::string>{"vServ", "vBCRet", "pICMSRet", "vICMSRet", "CFOP", "cMunFG"}));
  EXPECT_EQ(lido.Texto("//n:retTransp/n:vServ"), "0.00");
  EXPECT_EQ(lido.Texto("//n:retTransp/n:CFOP"), "");
  EXPECT_EQ(lido.Contar("//n:reboque"), 6);
  EXPECT_EQ(lido.Filhos("//n:vol"), std::vector<std::string>{"qVol"});  // zero weights are left out
  const auto& alertas = escritor.Gerador.ListaDeAlertas;
  // ASSERT stops the test here if the count differs, which keeps the indexing below within bounds.
  ASSERT_EQ(alertas.size(), 3u);
  EXPECT_NE(alertas[0].find("ID:X16/CFOP(CFOP) - Conteúdo inválido"), std::string::npos) << alertas[0];
  EXPECT_NE(alertas[1].find("ID:X16/CFOP(CFOP) - Nenhum valor informado"), std::string::npos) << alertas[1];
  EXPECT_NE(alertas[2].find("ID:X22/reboque(Reboque) - Número de ocorrências maior que o máximo permitido - Máximo 5"),
            std::string::npos);

  // The spaces around ISENTO go, but the word itself stays, whereas the numeric registration above
  // lost its dots and dash: 123.456.789-0 became 1234567890.
  nota.Transp.Transporta.IE = " ISENTO ";
  EXPECT_EQ(TXmlLido(Gerar(false)).Texto("//n:transporta/n:IE"), "ISENTO");
}

TEST_F(NFeClosing, BillingGroups) {
  PreencherNota(nota);
  // With neither invoice fields nor instalments the whole cobr group is left out.
  EXPECT_EQ(TXmlLido(Gerar()).Contar("//n:cobr"), 0);

  TDupCollectionItem& dup = *nota.Cobr.Dup.New();
  dup.nDup = "001";
  dup.dVenc = EncodeDate(2024, 5, 5);
  dup.vDup = Currency(10);
  EXPECT_EQ(TXmlLido(Gerar()).Filhos("//n:cobr"), std::vector<std::string>{"dup"});

  // A zero discount of the invoice is written when the invoice fields are required (4.00 only).
  const std::tuple<double, std::vector<std::string>, int> casos[] = {
      {4, {"nFat", "vOrig", "vDesc", "vLiq"}, 1},
      {3.10, {"nFat", "vOrig", "vLiq"}, 0},
  };
  // nDupVazio is the expected number of nDup elements for an instalment without a number: 4.00
  // writes one empty element and raises an alert, 3.10 leaves it out silently.
  for (const auto& [versao, campos, nDupVazio] : casos) {
    TNFe n;
    PreencherNota(n, versao);
    n.Cobr.Fat.nFat = "1";
    n.Cobr.Fat.vOrig = n.Cobr.Fat.vLiq = Currency(10);
    n.Cobr.Dup.New()->vDup = Currency(10);
    TNFeW w(&n);
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Filhos("//n:fat"), campos) << versao;
    EXPECT_EQ(lido.Contar("//n:dup/n:nDup"), nDupVazio) << versao;
    // The whole list is searched because these cases fix neither the number of alerts nor their
    // order.
    bool alerta = false;
    for (const std::string& a : w.Gerador.ListaDeAlertas)
      alerta = alerta || a.find("ID:Y08/nDup(Número da duplicata) - Nenhum valor informado") != std::string::npos;
    EXPECT_EQ(alerta, nDupVazio == 1) << versao;
  }

  // dup still refers to the first instalment while 120 more are added, so this relies on New
  // leaving existing items where they are. The sum is 121, one above the limit of 120.
  for (int i = 0; i < 120; ++i) *nota.Cobr.Dup.New() = dup;
  EXPECT_EQ(TXmlLido(Gerar(false)).Contar("//n:dup"), 121);
  ASSERT_EQ(escritor.Gerador.ListaDeAlertas.size(), 1u);
  EXPECT_NE(escritor.Gerador.ListaDeAlertas[0].find("ID:Y07/dup(Numero do item) - Número de ocorrências maior que o "
                                                    "máximo permitido - Máximo 120."),
            std::string::npos);
}

TEST_F(NFeClosing, PaymentGroupsByVersionAndModel) {
  // In 4.00 one pag holds a detPag per payment plus the change. In 3.10 model 65 repeats pag
  // itself, so two payments give two groups, and model 55 has no payment group.
  const std::tuple<double, int, int, std::vector<std::string>> casos[] = {
      {4, 55, 1, {"detPag", "detPag", "vTroco"}},
      {3.10, 65, 2, {"tPag", "vPag"}},
      {3.10, 55, 0, {}},
  };
  for (const auto& [versao, modelo, grupos, filhos] : casos) {
    TNFe n;
    PreencherNota(n, versao, modelo);
    n.pag.New()->vPag = Currency(10);
    n.pag.New()->vPag = Currency(20);
    n.pag.vTroco = Currency(5);
    TNFeW w(&n);
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Contar("//n:infNFe/n:pag"), grupos) << versao << " " << modelo;
    // For the row without groups the path matches nothing, and the expected child list is empty.
    EXPECT_EQ(lido.Filhos("//n:infNFe/n:pag[1]"), filhos);
    EXPECT_EQ(lido.Contar("//n:vTroco"), versao >= 4 ? 1 : 0);
  }

  struct TCaso {
    TfscFormaPagamento forma;
    TtpIntegra integracao;
    std::string cnpj;
    std::vector<std::string> card;
  };
  // A card group needs a card payment and also either an integration type or a CNPJ. The cash row
  // has both and still gets none; the last row shows that a CNPJ alone brings tpIntegra along.
  const TCaso cartoes[] = {
      {fpCartaoCredito, tiNaoInformado, "", {}},
      {fpCartaoDebito, tiPagIntegrado, "", {"tpIntegra"}},
      {fpDinheiro, tiPagIntegrado, "46377222000129", {}},
      {fpCartaoCredito, tiNaoInformado, "46377222000129", {"tpIntegra", "CNPJ"}},
  };
  for (const TCaso& caso : cartoes) {
    TNFe n;
    PreencherNota(n, 4, 65);
    TpagCollectionItem& p = *n.pag.New();
    p.tPag = caso.forma;
    p.tpIntegra = caso.integracao;
    p.CNPJ = caso.cnpj;
    p.vPag = Currency(10);
    TNFeW w(&n);
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Filhos("//n:detPag/n:card"), caso.card);
    // The value is compared just where the row sets tiPagIntegrado; the row with tiNaoInformado
    // checks no more than the presence of tpIntegra.
    if (!caso.card.empty() && caso.integracao == tiPagIntegrado) {
      EXPECT_EQ(lido.Texto("//n:tpIntegra"), "1");
    }
  }

  PreencherNota(nota);
  // One payment above the limit of 100: the 101 entries are written and a single alert reports the
  // excess.
  for (int i = 0; i < 101; ++i) nota.pag.New()->vPag = Currency(1);
  EXPECT_EQ(TXmlLido(Gerar(false)).Contar("//n:detPag"), 101);
  ASSERT_EQ(escritor.Gerador.ListaDeAlertas.size(), 1u);
  EXPECT_NE(escritor.Gerador.ListaDeAlertas[0].find("ID:YA01/pag() - Número de ocorrências maior que o máximo "
                                                    "permitido - Máximo 100."),
            std::string::npos);
}

TEST_F(NFeClosing, ObservationsExportPurchaseAndCane) {
  PreencherNota(nota);
  TObservacao& longa = *nota.InfAdic.obsCont.New();
  // A name of 21 characters raises the length alert but is written uncut; the 19 characters of the
  // second observation raise none.
  longa.xCampo = std::string(21, 'A');
  longa.xTexto = "TEXTO";
  TObservacao& especial = *nota.InfAdic.obsCont.New();
  // Quotes, ampersand and angle brackets must be escaped inside an attribute, and leading spaces
  // survive in obsCont while obsFisco trims them.
  especial.xCampo = "  \"Campo\" & <outro>";
  especial.xTexto = "T";
  TObservacao& fisco = *nota.InfAdic.obsFisco.New();
  fisco.xCampo = "  FISCO";
  fisco.xTexto = "T";
  TXmlLido lido(Gerar(false));
  ASSERT_TRUE(lido.BemFormado());
  EXPECT_EQ(lido.Texto("//n:obsCont[1]/@xCampo"), std::string(21, 'A'));
  EXPECT_EQ(lido.Texto("//n:obsCont[2]/@xCampo"), "  \"Campo\" & <outro>");
  EXPECT_EQ(lido.Texto("//n:obsFisco/@xCampo"), "FISCO");
  ASSERT_EQ(escritor.Gerador.ListaDeAlertas.size(), 1u);
  EXPECT_NE(escritor.Gerador.ListaDeAlertas[0].find("ID:ZO5/xCampo(Identificação do Campo) - Tamanho maior que o "
                                                    "máximo permitido."),
            std::string::npos)
      << escritor.Gerador.ListaDeAlertas[0];

  TNFe n;
  PreencherNota(n);
  // Naming the place without the state still opens exporta, with an empty UFSaidaPais and two
  // alerts. Here the missing value is reported before the invalid content, the reverse of CFOP in
  // retTransp.
  n.exporta.xLocExporta = "SANTOS";
  n.compra.xCont = "CONTRATO 1";
  for (int dia = 1; dia <= 31; ++dia) n.cana.fordia.New()->dia = dia;
  TNFeW w(&n);
  w.GerarXml();
  TXmlLido outros(w.Gerador.ArquivoFormatoXML);
  EXPECT_EQ(outros.Filhos("//n:exporta"), (std::vector<std::string>{"UFSaidaPais", "xLocExporta"}));
  EXPECT_EQ(outros.Filhos("//n:compra"), std::vector<std::string>{"xCont"});
  EXPECT_EQ(outros.Contar("//n:forDia"), 31);
  EXPECT_EQ(outros.Texto("//n:forDia[31]/@dia"), "31");
  ASSERT_EQ(w.Gerador.ListaDeAlertas.size(), 2u);
  EXPECT_NE(w.Gerador.ListaDeAlertas[0].find("ID:ZA02/UFSaidaPais(Sigla da UF onde ocorrerá o embarque dos "
                                             "produtos) - Nenhum valor informado."),
            std::string::npos);
  EXPECT_NE(w.Gerador.ListaDeAlertas[1].find("ID:ZA02/UFSaidaPais(Sigla da UF onde ocorrerá o embarque dos "
                                             "produtos) - Conteúdo inválido."),
            std::string::npos);

  // The second run on the same writer gives 3 alerts, the two about UFSaidaPais plus the new one
  // for 32 days. Had the list not been restarted, it would hold 5.
  n.cana.fordia.New()->dia = 32;
  w.GerarXml();
  EXPECT_EQ(w.Gerador.ListaDeAlertas.size(), 3u);
  EXPECT_NE(w.Gerador.ListaDeAlertas.back().find("Máximo 31."), std::string::npos);
  // Assigning default objects empties both groups, so the sum below is 0 just when neither is
  // written.
  n.compra = TCompra{};
  n.exporta = TExporta{};
  w.GerarXml();
  TXmlLido sem(w.Gerador.ArquivoFormatoXML);
  EXPECT_EQ(sem.Contar("//n:compra") + sem.Contar("//n:exporta"), 0);
}

TEST_F(NFeClosing, TechnicalResponsibleCodeHash) {
  // The worked example of the technical note on the responsible's code.
  auto preparar = [](TNFe& n) {
    // These fields feed the access key and the hash is computed over that key, so changing one of
    // them invalidates both expected values below.
    PreencherNota(n);
    n.Ide.cUF = 41;
    n.Ide.dEmi = EncodeDateTime(2018, 6, 10, 10, 0, 0);
    n.Emit.CNPJCPF = "78393592000146";
    n.Ide.serie = 890;
    n.Ide.nNF = 604;
    n.Ide.cNF = 2819069;
    n.Ide.cMunFG = 4106902;
    n.infRespTec.CNPJ = "11222333000181";
    n.infRespTec.xContato = "SUPORTE";
    n.infRespTec.email = "suporte@velmora.com.br";
    n.infRespTec.fone = "1133334444";
  };
  const std::string csrt = "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO";
  preparar(nota);
  escritor.IdCSRT = 1;
  escritor.CSRT = csrt;
  const std::string xml = Gerar();
  // The ID is known after Gerar has run. It reads 41, 1806, the CNPJ, 55, 890, 000000604, 1,
  // 02819069 and the check digit 7.
  EXPECT_EQ(nota.infNFe.ID, "NFe41180678393592000146558900000006041028190697");
  TXmlLido lido(xml);
  EXPECT_EQ(lido.Filhos("//n:infRespTec"),
            (std::vector<std::string>{"CNPJ", "xContato", "email", "fone", "idCSRT", "hashCSRT"}));
  EXPECT_EQ(lido.Texto("//n:idCSRT"), "01");
  EXPECT_EQ(lido.Texto("//n:hashCSRT"), "aWv6LeEM4X6u4+qBI2OYZ8grigw=");
  // The XML may carry the hash but not the code it was made from.
  EXPECT_EQ(xml.find(csrt), std::string::npos);

  // An id of 0 or an empty code is enough to drop both elements; neither is written without the
  // other.
  for (const auto& [id, codigo] : {std::pair<int, std::string>{0, csrt}, {1, ""}}) {
    TNFe n;
    preparar(n);
    TNFeW w(&n);
    w.IdCSRT = id;
    w.CSRT = codigo;
    w.GerarXml();
    TXmlLido sem(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(sem.Contar("//n:idCSRT") + sem.Contar("//n:hashCSRT"), 0);
  }
}
