/*
 * Tests the document model in memory: the values that a new note and new list items start with,
 * the bounds of the lists, and copying through Assign. NotaCheia builds a note with nested lists,
 * and the deep-copy test changes and frees that note before it reads the copy, so an object shared
 * between the two would show. A note that was never given a version reports 2, and a copy of it
 * stores that 2 as its own. The last tests cover copying between unrelated classes and the
 * embedded Gerador, which Assign leaves behind.
 */
#include "nfe/model/nfe_document.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/exception.h"

using namespace nfe;

namespace {

// A note with the lists and sub-lists whose copies must be the copy's own.
std::unique_ptr<TNFe> NotaCheia() {
  auto nota = std::make_unique<TNFe>();
  nota->infNFe.SetVersao(4);
  nota->infNFe.ID = "NFe35240411222333000181550010000001231123456706";
  nota->Ide.nNF = 123;
  nota->Ide.NFref.New()->refNFe = "35240411222333000181550010000001001123456701";
  nota->Emit.xNome = "Loja";
  nota->Dest.EnderDest.xLgr = "Rua A";
  nota->autXML.New()->CNPJCPF = "11222333000181";
  for (int i = 1; i <= 3; ++i) {
    TDetCollectionItem* item = nota->Det.New();
    item->Prod.nItem = i;
    item->Prod.xProd = "Produto " + std::to_string(i);
    item->Imposto.ICMS.vBC = Currency(10 * i);
  }
  TProd& importado = nota->Det.Items(0)->Prod;
  for (int d = 1; d <= 2; ++d) {
    TDICollectionItem* di = importado.DI.New();
    di->nDi = "DI" + std::to_string(d);
    for (int a = 1; a <= 2; ++a) {
      TAdiCollectionItem* adi = di->adi.New();
      adi->nAdicao = a;
      // Declaration number, then addition number: d = 2 and a = 1 give "F21", which the copy test
      // looks for at DI index 1, adi index 0.
      adi->cFabricante = "F" + std::to_string(d) + std::to_string(a);
    }
  }
  // Fuel data sits on the second item alone. The three shares differ (60.5 + 20.25 + 19.25 = 100),
  // so a copy that mixed up two of these fields would fail.
  TComb& comb = nota->Det.Items(1)->Prod.comb;
  comb.cProdANP = 210203001;
  comb.pGLP = Currency::Parse("60.5");
  comb.pGNn = Currency::Parse("20.25");
  comb.pGNi = Currency::Parse("19.25");
  comb.vPart = Currency::Parse("12.34");
  comb.encerrante.nBico = 3;
  // vTroco belongs to the payment list itself and not to one of its items, so copying the list
  // means carrying this value as well as the elements.
  nota->pag.vTroco = Currency(5);
  nota->pag.New()->vPag = Currency(100);
  nota->pag.New()->vPag = Currency(20);
  TVolCollectionItem* vol = nota->Transp.Vol.New();
  vol->qVol = 2;
  vol->Lacres.New()->nLacre = "L1";
  vol->Lacres.New()->nLacre = "L2";
  nota->Cobr.Dup.New()->nDup = "001";
  nota->InfAdic.obsCont.New()->xCampo = "campo";
  nota->cana.fordia.New()->dia = 1;
  nota->signature.DigestValue = "digest";
  nota->procNFe.nProt = "135240000000001";
  nota->procNFe.Gerador.ArquivoFormatoXML = "<nao/>";
  nota->infRespTec.CNPJ = "11222333000181";
  return nota;
}

}  // namespace

TEST(NFeDocument, NewDocumentDefaults) {
  TNFe nota;
  EXPECT_DOUBLE_EQ(nota.infNFe.Versao(), 2);
  EXPECT_EQ(nota.infNFe.VersaoStr(), "versao=\"2.00\"");
  EXPECT_EQ(nota.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(nota.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(nota.Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(nota.Dest.EnderDest.xPais, "BRASIL");
  // Unlike the two addresses above, these start without a country, so whoever fills them has to
  // supply cPais and xPais too.
  EXPECT_EQ(nota.Retirada.cPais, 0);
  EXPECT_EQ(nota.Entrega.cPais, 0);
  EXPECT_EQ(nota.Retirada.xPais, "");
  EXPECT_EQ(nota.Emit.CRT, crtRegimeNormal);
  EXPECT_EQ(nota.Dest.indIEDest, inContribuinte);
  EXPECT_EQ(nota.Ide.tpAmb, taProducao);
  EXPECT_EQ(nota.Ide.tpEmis, teNormal);
  EXPECT_EQ(nota.Ide.tpNF, tnEntrada);
  EXPECT_EQ(nota.Ide.finNFe, fnNormal);
  EXPECT_EQ(nota.Ide.indPag, ipVista);
  EXPECT_EQ(nota.Ide.indIntermed, iiSemOperacao);
  EXPECT_EQ(nota.pag.vTroco, Currency(0));
  EXPECT_EQ(nota.pag.Count(), 0);
  EXPECT_EQ(nota.Transp.modFrete, mfContaEmitente);
  EXPECT_EQ(nota.Total.ISSQNtot.cRegTrib, RTISSMicroempresaMunicipal);
  EXPECT_EQ(nota.procNFe.tpAmb, taProducao);
  EXPECT_EQ(nota.procNFe.cStat, 0);
}

TEST(NFeDocument, VersionTextFollowsTheStoredVersion) {
  TNFe nota;
  // One note goes through all four versions, so each SetVersao must replace the text left by the
  // one before. The text has two decimals: 3.1 becomes 3.10.
  const std::pair<double, const char*> casos[] = {{4, "versao=\"4.00\""}, {3.1, "versao=\"3.10\""},
                                                  {2, "versao=\"2.00\""}, {3, "versao=\"3.00\""}};
  for (const auto& [versao, texto] : casos) {
    nota.infNFe.SetVersao(versao);
    EXPECT_DOUBLE_EQ(nota.infNFe.Versao(), versao);
    EXPECT_EQ(nota.infNFe.VersaoStr(), texto);
  }
}

TEST(NFeDocument, NewItemHasEveryGroupEmptyWithItsDefaults) {
  TNFe nota;
  const TDetCollectionItem& item = *nota.Det.New();
  EXPECT_EQ(item.Prod.IndTot, itSomaTotalNFe);
  EXPECT_EQ(item.Prod.indEscala, ieNenhum);
  EXPECT_EQ(item.Prod.cProd, "");
  // Counts cannot be negative, so a zero sum means that each of the six lists is empty.
  EXPECT_EQ(item.Prod.NVE.Count() + item.Prod.DI.Count() + item.Prod.detExport.Count() + item.Prod.rastro.Count() +
                item.Prod.med.Count() + item.Prod.arma.Count(),
            0);
  EXPECT_EQ(item.Prod.veicProd.chassi, "");
  EXPECT_EQ(item.Prod.comb.cProdANP, 0);
  EXPECT_EQ(item.Prod.comb.CIDE.vCIDE, Currency(0));
  EXPECT_EQ(item.Prod.comb.ICMS.vICMS, Currency(0));
  EXPECT_EQ(item.Prod.comb.ICMSInter.vICMSSTDest, Currency(0));
  EXPECT_EQ(item.Prod.comb.ICMSCons.UFcons, "");
  EXPECT_EQ(item.Prod.comb.encerrante.nBico, 0);
  EXPECT_EQ(item.Imposto.ICMS.CST, cst00);
  EXPECT_EQ(item.Imposto.ICMS.CSOSN, csosnVazio);
  EXPECT_EQ(item.Imposto.ICMS.orig, oeNacional);
  EXPECT_EQ(item.Imposto.IPI.CST, ipi00);
  EXPECT_EQ(item.Imposto.PIS.CST, pis01);
  EXPECT_EQ(item.Imposto.COFINS.CST, cof01);
  EXPECT_EQ(item.Imposto.PISST.indSomaPISST, ispNenhum);
  EXPECT_EQ(item.Imposto.COFINSST.indSomaCOFINSST, iscNenhum);
  EXPECT_EQ(item.Imposto.II.vII, Currency(0));
  EXPECT_EQ(item.Imposto.ISSQN.cSitTrib, ISSQNcSitTribVazio);
  EXPECT_EQ(item.Imposto.ICMSUFDest.pICMSInterPart, Currency(0));
}

TEST(NFeDocument, NewListItemsHaveTheirSubGroupsAndDefaults) {
  TNFe nota;
  const TNFrefCollectionItem& ref = *nota.Ide.NFref.New();
  EXPECT_EQ(ref.RefNF.nNF, 0);
  EXPECT_EQ(ref.RefNFP.nNF, 0);
  EXPECT_EQ(ref.RefECF.nCOO, "");
  EXPECT_EQ(ref.RefECF.modelo, ECFModRefVazio);
  const TpagCollectionItem& pag = *nota.pag.Add();
  EXPECT_EQ(pag.indPag, ipNenhum);
  EXPECT_EQ(pag.tBand, kBandeiraCartaoNenhuma);
  EXPECT_EQ(BandeiraCartaoParaStr(pag.tBand), "");
  EXPECT_EQ(nota.Transp.Vol.New()->Lacres.Count(), 0);
  EXPECT_EQ(nota.pag.Count(), 1);
}

// Valid indexes run from 0 to Count() - 1. With one item in Det, index 1 is the first one refused
// above the range and -1 is refused below it; pag is empty, so even 0 raises.
TEST(NFeDocument, ListIndexOutsideTheListRaises) {
  TNFe nota;
  nota.Det.New();
  EXPECT_NO_THROW(nota.Det.Items(0));
  EXPECT_THROW(nota.Det.Items(1), EOutOfRange);
  EXPECT_THROW(nota.Det.Items(-1), EOutOfRange);
  EXPECT_THROW(nota.pag.Items(0), EOutOfRange);
}

// A leading zero makes no difference to the match, since "2" and "02" give the same text. Codes
// without an entry, such as "19", "00" or "X", come back as they were given, so getting text back
// does not mean that the code is known.
TEST(NFeDocument, CombDescricaoNamesTheKnownFuels) {
  TveicProd veiculo;
  const std::pair<const char*, const char*> casos[] = {
      {"01", "01 - ALCOOL"},           {"02", "02 - GASOLINA"}, {"2", "02 - GASOLINA"},
      {"11", "11 - VIDE/CAMPO/OBSERVACAO"}, {"18", "18 - GASOLINA/ELETRICO"}, {"19", "19"},
      {"X", "X"},                      {"00", "00"},           {"", ""}};
  for (const auto& [codigo, texto] : casos) {
    veiculo.tpComb = codigo;
    EXPECT_EQ(veiculo.CombDescricao(), texto) << codigo;
  }
}

// Works in three steps: copy, disturb and free the source, then read the copy. The changes reach
// several depths, from a payment's own field down to an addition inside a declaration, because a
// copy could be deep at one level and share objects at the next.
TEST(NFeDocument, AssignMakesADeepCopyThatOutlivesTheSource) {
  auto fonte = NotaCheia();
  TNFe copia;
  copia.Det.New()->Prod.xProd = "antigo";  // cleared by the copy
  copia.Assign(*fonte);

  // Change and then free the source: the copy must neither follow nor read freed objects.
  fonte->Det.Items(0)->Prod.DI.Items(1)->adi.Items(0)->cFabricante = "mudou";
  fonte->Det.Items(1)->Prod.comb.pGLP = Currency(1);
  fonte->pag.Items(0)->vPag = Currency(1);
  fonte->Transp.Vol.Items(0)->Lacres.Items(1)->nLacre = "mudou";
  fonte->Det.Delete(2);
  // From here on the source's objects are gone, so a pointer shared with the copy would be read
  // after being freed, which a memory checker reports even if the old value happens to survive.
  fonte.reset();

  EXPECT_DOUBLE_EQ(copia.infNFe.Versao(), 4);
  EXPECT_EQ(copia.infNFe.ID, "NFe35240411222333000181550010000001231123456706");
  ASSERT_EQ(copia.Det.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copia.Det.Items(i)->Prod.nItem, i + 1);
    EXPECT_EQ(copia.Det.Items(i)->Imposto.ICMS.vBC, Currency(10 * (i + 1)));
  }
  const TProd& importado = copia.Det.Items(0)->Prod;
  ASSERT_EQ(importado.DI.Count(), 2);
  ASSERT_EQ(importado.DI.Items(1)->adi.Count(), 2);
  EXPECT_EQ(importado.DI.Items(1)->nDi, "DI2");
  // The source held "mudou" here when it was freed, so "F21" can only come from an object that the
  // copy made for itself.
  EXPECT_EQ(importado.DI.Items(1)->adi.Items(0)->cFabricante, "F21");
  EXPECT_EQ(importado.DI.Items(1)->adi.Items(1)->nAdicao, 2);
  const TComb& comb = copia.Det.Items(1)->Prod.comb;
  EXPECT_EQ(comb.cProdANP, 210203001);
  EXPECT_EQ(comb.pGLP, Currency::Parse("60.5"));
  EXPECT_EQ(comb.pGNn, Currency::Parse("20.25"));
  EXPECT_EQ(comb.pGNi, Currency::Parse("19.25"));
  EXPECT_EQ(comb.vPart, Currency::Parse("12.34"));
  EXPECT_EQ(comb.encerrante.nBico, 3);
  EXPECT_EQ(copia.pag.vTroco, Currency(5));
  ASSERT_EQ(copia.pag.Count(), 2);
  EXPECT_EQ(copia.pag.Items(0)->vPag, Currency(100));
  EXPECT_EQ(copia.pag.Items(1)->vPag, Currency(20));
  ASSERT_EQ(copia.Transp.Vol.Count(), 1);
  ASSERT_EQ(copia.Transp.Vol.Items(0)->Lacres.Count(), 2);
  EXPECT_EQ(copia.Transp.Vol.Items(0)->Lacres.Items(1)->nLacre, "L2");
  EXPECT_EQ(copia.Ide.NFref.Count(), 1);
  EXPECT_EQ(copia.autXML.Items(0)->CNPJCPF, "11222333000181");
  EXPECT_EQ(copia.Cobr.Dup.Items(0)->nDup, "001");
  EXPECT_EQ(copia.InfAdic.obsCont.Items(0)->xCampo, "campo");
  EXPECT_EQ(copia.cana.fordia.Items(0)->dia, 1);
  EXPECT_EQ(copia.Dest.EnderDest.xLgr, "Rua A");
  EXPECT_EQ(copia.signature.DigestValue, "digest");
  EXPECT_EQ(copia.procNFe.nProt, "135240000000001");
  EXPECT_EQ(copia.procNFe.Gerador.ArquivoFormatoXML, "");
  EXPECT_EQ(copia.infRespTec.CNPJ, "11222333000181");
}

TEST(NFeDocument, CopyOfAnUnversionedNoteStoresVersion2) {
  TNFe fonte;
  TNFe copia;
  // The target starts at 4, so a final 2 proves that Assign overwrote the version even though the
  // source was never given one.
  copia.infNFe.SetVersao(4);
  copia.Assign(fonte);
  EXPECT_DOUBLE_EQ(copia.infNFe.Versao(), 2);
  // Stored, not defaulted: the attribute text is that of a set version.
  fonte.infNFe.SetVersao(0);
  EXPECT_EQ(copia.infNFe.VersaoStr(), "versao=\"2.00\"");
}

// Covers plain assignment of a list to a note's member. The source is changed afterwards and the
// element addresses are compared, so neither shared values nor shared objects would pass.
TEST(NFeDocument, SettingAListCopiesTheItems) {
  TNFe nota;
  TDupCollection parcelas;
  parcelas.New()->nDup = "1";
  parcelas.New()->nDup = "2";
  nota.Cobr.Dup = parcelas;
  parcelas.Items(0)->nDup = "mudou";
  ASSERT_EQ(nota.Cobr.Dup.Count(), 2);
  EXPECT_EQ(nota.Cobr.Dup.Items(0)->nDup, "1");
  EXPECT_NE(nota.Cobr.Dup.Items(0), parcelas.Items(0));
  // An Assign that emptied the target before reading the source would lose both items when the two
  // are the same list.
  nota.Cobr.Dup.Assign(nota.Cobr.Dup);  // onto itself: nothing is lost
  EXPECT_EQ(nota.Cobr.Dup.Count(), 2);
}

// Both directions are tried. The calls compile, so the mismatch of classes surfaces only at run
// time, as EConvertError.
TEST(NFeDocument, AssignRefusesOtherClasses) {
  TNFe nota;
  TProcNFe protocolo;
  EXPECT_THROW(nota.Assign(protocolo), EConvertError);
  EXPECT_THROW(protocolo.Assign(nota), EConvertError);
}

// Distinctive values go into the source, so a field missing from Assign shows up as a mismatch. A
// field added to TProcNFe is covered only once it has a line in both halves of this test.
TEST(ProcNFe, AssignCopiesEveryFieldButTheWriter) {
  TProcNFe fonte;
  fonte.PathNFe = "a";
  fonte.PathRetConsReciNFe = "b";
  fonte.PathRetConsSitNFe = "c";
  fonte.tpAmb = taHomologacao;
  fonte.verAplic = "SP_NFE_PL_009";
  fonte.chNFe = "35240411222333000181550010000001231123456706";
  fonte.dhRecbto = EncodeDateTime(2024, 4, 5, 10, 21, 0);
  fonte.nProt = "135240000000001";
  fonte.digVal = "abc=";
  fonte.cStat = 100;
  fonte.xMotivo = "Autorizado o uso da NF-e";
  fonte.Versao = "4.00";
  fonte.cMsg = 7;
  fonte.xMsg = "msg";
  fonte.XML_NFe = "<NFe/>";
  fonte.XML_prot = "<protNFe/>";
  // The writer's text and alerts are filled in the source, since finding them empty in the copy
  // would prove nothing if they had been empty from the start.
  fonte.Gerador.ArquivoFormatoXML = "<saida/>";
  fonte.Gerador.ListaDeAlertas.push_back("alerta");

  TProcNFe copia;
  copia.Assign(fonte);
  EXPECT_EQ(copia.PathNFe, "a");
  EXPECT_EQ(copia.PathRetConsReciNFe, "b");
  EXPECT_EQ(copia.PathRetConsSitNFe, "c");
  EXPECT_EQ(copia.tpAmb, taHomologacao);
  EXPECT_EQ(copia.verAplic, "SP_NFE_PL_009");
  EXPECT_EQ(copia.chNFe, fonte.chNFe);
  EXPECT_DOUBLE_EQ(copia.dhRecbto, fonte.dhRecbto);
  EXPECT_EQ(copia.nProt, "135240000000001");
  EXPECT_EQ(copia.digVal, "abc=");
  EXPECT_EQ(copia.cStat, 100);
  EXPECT_EQ(copia.xMotivo, "Autorizado o uso da NF-e");
  EXPECT_EQ(copia.Versao, "4.00");
  EXPECT_EQ(copia.cMsg, 7);
  EXPECT_EQ(copia.xMsg, "msg");
  EXPECT_EQ(copia.XML_NFe, "<NFe/>");
  EXPECT_EQ(copia.XML_prot, "<protNFe/>");
  EXPECT_EQ(copia.Gerador.ArquivoFormatoXML, "");
  EXPECT_TRUE(copia.Gerador.ListaDeAlertas.empty());
}
