/*
 * Checks the XML text a TNFeW gives for a note, mainly how layouts 2.00, 3.10 and 4.00 and models
 * 55 and 65 change which elements appear and in what order. A test fills a TNFe through the shared
 * helpers, alters some fields, writes it, and queries the text by XPath or compares raw strings
 * where the exact form matters. The writer stores the key, check digit and drawn code in the note,
 * so a second write starts from changed fields. Doubtful content does not stop the output: it adds
 * an alert and makes GerarXml return false.
 */
#include "nfe/model/nfe_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/time_zone.h"
#include "nfe_fixture.h"
#include "support/xml_lido.h"
#include "support/temp_dir.h"

using namespace nfe;

using NFeWriter = TNFeEscritaTeste;

TEST_F(NFeWriter, AccessKeyOfTheFieldsIsStoredInTheNote) {
  PreencherNota(nota);
  const std::string xml = Gerar();
  // The write changes the note as well as the text: the Id becomes "NFe" plus the 44-digit key,
  // and cDV takes its last digit. The file name uses the bare key without the prefix.
  EXPECT_EQ(nota.infNFe.ID, "NFe" + kChave);
  EXPECT_EQ(nota.Ide.cDV, 6);
  EXPECT_EQ(nota.Ide.cNF, 12345670);
  EXPECT_EQ(escritor.ObterNomeArquivo(), kChave + "-nfe.xml");
  EXPECT_NE(xml.find("<infNFe versao=\"4.00\" Id=\"NFe" + kChave + "\">"), std::string::npos) << xml;
  TXmlLido lido(xml);
  EXPECT_EQ(lido.Texto("//n:ide/n:cNF"), "12345670");
  EXPECT_EQ(lido.Texto("//n:ide/n:cDV"), "6");
}

TEST_F(NFeWriter, IssuingOfficeCnpjTakesTheIssuersPlaceInTheKey) {
  PreencherNota(nota);
  nota.Avulsa.CNPJ = "46377222000129";
  nota.Avulsa.xOrgao = "SEFAZ";
  nota.Avulsa.matr = "123";
  nota.Avulsa.xAgente = "AGENTE";
  nota.Avulsa.UF = "SP";
  nota.Avulsa.repEmi = "REPARTICAO";
  Gerar();
  // The offset skips "NFe" and the 6 digits of state, year and month; the next 14 are the CNPJ.
  // The number of the issuing office must stand there, not the issuer's.
  EXPECT_EQ(nota.infNFe.ID.substr(3 + 6, 14), "46377222000129");
  EXPECT_EQ(TXmlLido(escritor.Gerador.ArquivoFormatoXML).Filhos("//n:avulsa"),
            (std::vector<std::string>{"CNPJ", "xOrgao", "matr", "xAgente", "UF", "repEmi"}));
}

TEST_F(NFeWriter, ADrawnCodeIsKeptAndTheCheckDigitFollowsTheNumber) {
  PreencherNota(nota);
  // A code of 0 means not chosen yet, so the writer draws one and stores it in the note.
  nota.Ide.cNF = 0;
  Gerar();
  const std::string chave = nota.infNFe.ID.substr(3);
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(chave.substr(35, 8), InteiroComZeros(nota.Ide.cNF, 8));
  EXPECT_NE(nota.Ide.cNF, 0);
  // A drawn code has to pass the rule that relates it to the note number, so both are handed to
  // the check.
  EXPECT_TRUE(CodigoNumericoPermitido(nota.Ide.cNF, nota.Ide.nNF));
  EXPECT_EQ(nota.Ide.cDV, chave.back() - '0');
  EXPECT_TRUE(ChaveAcessoValida(chave));

  // Writing again must give the same key. A new draw at this point would turn the same note into a
  // different document.
  Gerar();
  EXPECT_EQ(nota.infNFe.ID.substr(3), chave);

  nota.Ide.nNF = 124;
  Gerar();
  const std::string nova = nota.infNFe.ID.substr(3);
  // Digits 26 to 34 hold the number, so 124 appears as 000000124. The code behind it is kept and
  // the check digit is worked out again for the new key.
  EXPECT_EQ(nova.substr(25, 9), "000000124");
  EXPECT_EQ(nova.substr(35, 8), chave.substr(35, 8));
  EXPECT_EQ(nota.Ide.cDV, nova.back() - '0');
  EXPECT_TRUE(ChaveAcessoValida(nova));
}

namespace {

// The ide list holds the expected child elements in document order, so a missing, extra or
// misplaced element fails the comparison.
struct TCasoVersao {
  double versao;
  int modelo;
  std::vector<std::string> ide;
  std::string dEmi;  // text of dEmi or dhEmi
};

}  // namespace

TEST_F(NFeWriter, IdeFieldsByVersionAndModel) {
  // In 2.00 both models give the same list, with NFref in the middle. From 3.10 NFref moves to the
  // end, date and time share one element, and idDest, indFinal and indPres appear. Model 65 then
  // has no dhSaiEnt, and 4.00 drops indPag.
  const std::vector<TCasoVersao> casos = {
      {2.00, 55,
       {"cUF", "cNF", "natOp", "indPag", "mod", "serie", "nNF", "dEmi", "dSaiEnt", "hSaiEnt", "tpNF", "cMunFG",
        "NFref", "tpImp", "tpEmis", "cDV", "tpAmb", "finNFe", "procEmi", "verProc"},
       "2024-04-05"},
      {2.00, 65,
       {"cUF", "cNF", "natOp", "indPag", "mod", "serie", "nNF", "dEmi", "dSaiEnt", "hSaiEnt", "tpNF", "cMunFG",
        "NFref", "tpImp", "tpEmis", "cDV", "tpAmb", "finNFe", "procEmi", "verProc"},
       "2024-04-05"},
      {3.10, 55,
       {"cUF", "cNF", "natOp", "indPag", "mod", "serie", "nNF", "dhEmi", "dhSaiEnt", "tpNF", "idDest", "cMunFG",
        "tpImp", "tpEmis", "cDV", "tpAmb", "finNFe", "indFinal", "indPres", "procEmi", "verProc", "NFref"},
       "2024-04-05T10:20:30-03:00"},
      {3.10, 65,
       {"cUF", "cNF", "natOp", "indPag", "mod", "serie", "nNF", "dhEmi", "tpNF", "idDest", "cMunFG", "tpImp",
        "tpEmis", "cDV", "tpAmb", "finNFe", "indFinal", "indPres", "procEmi", "verProc", "NFref"},
       "2024-04-05T10:20:30-03:00"},
      {4.00, 55,
       {"cUF", "cNF", "natOp", "mod", "serie", "nNF", "dhEmi", "dhSaiEnt", "tpNF", "idDest", "cMunFG", "tpImp",
        "tpEmis", "cDV", "tpAmb", "finNFe", "indFinal", "indPres", "procEmi", "verProc", "NFref"},
       "2024-04-05T10:20:30-03:00"},
      {4.00, 65,
       {"cUF", "cNF", "natOp", "mod", "serie", "nNF", "dhEmi", "tpNF", "idDest", "cMunFG", "tpImp", "tpEmis", "cDV",
        "tpAmb", "finNFe", "indFinal", "indPres", "procEmi", "verProc", "NFref"},
       "2024-04-05T10:20:30-03:00"},
  };
  for (const TCasoVersao& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.versao) + " model " + std::to_string(caso.modelo));
    TNFe n;
    PreencherNota(n, caso.versao, caso.modelo);
    // The departure is set for model 65 too, so its absence from the lists of 3.10 and 4.00 shows
    // that the model suppresses it and not an empty field.
    n.Ide.dSaiEnt = EncodeDateTime(2024, 4, 6, 8, 0, 0);
    n.Ide.hSaiEnt = EncodeTime(8, 0, 0);
    n.Ide.NFref.New()->refNFe = kChave;
    TNFeW w(&n);
    EXPECT_TRUE(w.GerarXml());
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    ASSERT_TRUE(lido.BemFormado());
    EXPECT_EQ(lido.Filhos("//n:ide"), caso.ide);
    EXPECT_EQ(lido.Texto(caso.versao < 3 ? "//n:dEmi" : "//n:dhEmi"), caso.dEmi);
    if (caso.versao < 3) {
      EXPECT_EQ(lido.Texto("//n:dSaiEnt"), "2024-04-06");
      EXPECT_EQ(lido.Texto("//n:hSaiEnt"), "08:00:00");
      EXPECT_EQ(n.Dest.indIEDest, inContribuinte);
      // Layout 2.00 has no such element, although the note in memory holds a value for it.
      EXPECT_EQ(lido.Contar("//n:dest/n:indIEDest"), 0);
    } else if (caso.modelo == 55) {
      EXPECT_EQ(lido.Texto("//n:dhSaiEnt"), "2024-04-06T08:00:00-03:00");
    }
    // Both sides come from the same literal 3.10, so the floating-point comparison is exact for
    // that row.
    if (caso.versao >= 3.10) {
      EXPECT_EQ(lido.Texto("//n:dest/n:indIEDest"), "9");
    }
  }
}

TEST_F(NFeWriter, OptionalIdeFieldsOnlyWhenSet) {
  PreencherNota(nota, 2);
  TXmlLido semSaida(Gerar());
  EXPECT_EQ(semSaida.Contar("//n:dSaiEnt"), 0);
  nota.Ide.hSaiEnt = EncodeTime(8, 0, 0);
  EXPECT_EQ(TXmlLido(Gerar()).Contar("//n:hSaiEnt"), 0);  // no time without its date

  PreencherNota(nota, 4);
  nota.Ide.indIntermed = iiOperacaoComIntermediador;
  TXmlLido comIntermed(Gerar());
  EXPECT_EQ(comIntermed.Texto("//n:indIntermed"), "1");
  EXPECT_EQ(comIntermed.Contar("//n:indPag"), 0);

  // Contingency: both fields as soon as one of them is set, with the offset from 3.00 only.
  const std::tuple<double, TDateTime, std::string, std::string> casos[] = {
      {2, EncodeDateTime(2024, 4, 5, 9, 0, 0), "", "2024-04-05T09:00:00"},
      {4, EncodeDateTime(2024, 4, 5, 9, 0, 0), "SEM CONEXAO COM A SEFAZ DE ORIGEM", "2024-04-05T09:00:00-03:00"},
  };
  for (const auto& [versao, dhCont, xJust, texto] : casos) {
    TNFe n;
    PreencherNota(n, versao);
    n.Ide.dhCont = dhCont;
    n.Ide.xJust = xJust;
    TNFeW w(&n);
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Texto("//n:dhCont"), texto);
    // The 2.00 row sets a time but no reason, and its xJust element is still expected, since the
    // two are written as a pair.
    EXPECT_EQ(lido.Contar("//n:xJust"), 1);
  }
  nota.Ide.dhCont = 0;
  nota.Ide.xJust = "";
  EXPECT_EQ(TXmlLido(Gerar()).Contar("//n:dhCont"), 0);
}

TEST_F(NFeWriter, SummerTimeOffsetOfTheIssuersState) {
  ConfiguracaoFusoHorario().SetModoDeteccao(tzPCN);
  PreencherNota(nota, 3.10);
  nota.Ide.dEmi = EncodeDateTime(2016, 1, 15, 10, 0, 0);
  TXmlLido lido(Gerar());
  // São Paulo was on summer time on 15 January 2016, so the offset is -02:00 and not the usual
  // -03:00. It has to follow the date and state of the note, not the clock of the machine running
  // the test.
  EXPECT_EQ(lido.Texto("//n:dhEmi"), "2016-01-15T10:00:00-02:00");
}

namespace {

// A note with every optional group of infNFe filled.
void PreencherTodosOsGrupos(TNFe& n) {
  // Adds to a note already filled by PreencherNota. The calls to New append, so running this twice
  // on one note would double the lists that the order test counts on.
  n.Avulsa.CNPJ = "46377222000129";
  n.Avulsa.xOrgao = "SEFAZ";
  n.Avulsa.matr = "1";
  n.Avulsa.xAgente = "A";
  n.Avulsa.UF = "SP";
  n.Avulsa.repEmi = "R";
  for (TLocal* local : {&n.Retirada, &n.Entrega}) {
    local->CNPJCPF = "11222333000181";
    local->xLgr = "RUA DO DEPOSITO";
    local->nro = "1";
    local->xBairro = "BAIRRO";
    local->cMun = 3550308;
    local->xMun = "SAO PAULO";
    local->UF = "SP";
  }
  // Two entries, one with 14 digits and one with 11, so that both a CNPJ and a CPF element are
  // written.
  n.autXML.New()->CNPJCPF = "11222333000181";
  n.autXML.New()->CNPJCPF = "12345678909";
  NovoItem(n);
  TDupCollectionItem& dup = *n.Cobr.Dup.New();
  dup.nDup = "001";
  dup.dVenc = EncodeDate(2024, 5, 5);
  dup.vDup = Currency(50);
  n.pag.New()->vPag = Currency(50);
  n.infIntermed.CNPJ = "11222333000181";
  n.infIntermed.idCadIntTran = "LOJA";
  n.InfAdic.infCpl = "OBS";
  n.exporta.UFSaidaPais = "SP";
  n.exporta.UFembarq = "SP";
  n.exporta.xLocExporta = "SANTOS";
  n.exporta.xLocEmbarq = "SANTOS";
  n.compra.xPed = "P1";
  n.cana.safra = "2023/2024";
  n.infRespTec.CNPJ = "11222333000181";
  n.infRespTec.xContato = "SUPORTE";
  n.infRespTec.email = "suporte@velmora.com.br";
  n.infRespTec.fone = "1133334444";
}

}  // namespace

TEST_F(NFeWriter, GroupOrderInsideTheNote) {
  const std::vector<std::string> comuns = {"ide", "emit", "avulsa", "dest", "retirada", "entrega", "autXML",
                                           "autXML", "det", "total", "transp", "cobr"};
  // The closing groups depend on layout and model. For 3.10 pag is written for model 65 alone, in
  // 4.00 for both, and in 2.00 not at all, while infIntermed and infRespTec belong to 4.00. The
  // helper fills them regardless, so the writer must leave out what does not fit.
  const std::tuple<double, int, std::vector<std::string>> casos[] = {
      {4, 55, {"pag", "infIntermed", "infAdic", "exporta", "compra", "cana", "infRespTec"}},
      {4, 65, {"pag", "infIntermed", "infAdic", "exporta", "compra", "cana", "infRespTec"}},
      {3.10, 55, {"infAdic", "exporta", "compra", "cana"}},
      {3.10, 65, {"pag", "infAdic", "exporta", "compra", "cana"}},
      {2, 65, {"infAdic", "exporta", "compra", "cana"}},
  };
  for (const auto& [versao, modelo, finais] : casos) {
    TNFe n;
    PreencherNota(n, versao, modelo);
    PreencherTodosOsGrupos(n);
    TNFeW w(&n);
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    std::vector<std::string> ordem = comuns;
    ordem.insert(ordem.end(), finais.begin(), finais.end());
    EXPECT_EQ(lido.Filhos("/n:NFe/n:infNFe"), ordem) << versao << " " << modelo;
  }
  PreencherNota(nota);
  PreencherTodosOsGrupos(nota);
  TXmlLido lido(Gerar());
  EXPECT_EQ(lido.Filhos("/n:NFe/n:infNFe/n:emit"),
            (std::vector<std::string>{"CNPJ", "xNome", "enderEmit", "IE", "CRT"}));
  EXPECT_EQ(lido.Texto("//n:emit/n:IE"), "123456789110");
  // The postal code is held as a number, so its leading zero has to be put back to reach eight
  // digits.
  EXPECT_EQ(lido.Texto("//n:enderEmit/n:CEP"), "01310100");
  EXPECT_EQ(lido.Texto("//n:enderEmit/n:fone"), "1133334444");
  EXPECT_EQ(lido.Texto("//n:autXML[2]/n:CPF"), "12345678909");
}

TEST_F(NFeWriter, RecipientPresenceOfAnNFCe) {
  struct TCaso {
    std::string cnpjcpf, estrangeiro, uf;
    bool dest;
  };
  // A document, a foreign identification or the state EX is enough on its own to bring the group
  // out. With none of them the buyer is unidentified and dest is left out.
  const TCaso casos[] = {{"", "", "SP", false},
                         {"", "", "EX", true},
                         {"12345678909", "", "SP", true},
                         {"", "AB123", "SP", true}};
  for (const TCaso& caso : casos) {
    TNFe n;
    PreencherNota(n, 4, 65);
    n.Dest.CNPJCPF = caso.cnpjcpf;
    n.Dest.idEstrangeiro = caso.estrangeiro;
    n.Dest.EnderDest.UF = caso.uf;
    TNFeW w(&n);
    w.GerarXml();
    EXPECT_EQ(TXmlLido(w.Gerador.ArquivoFormatoXML).Contar("//n:dest"), caso.dest ? 1 : 0)
        << caso.cnpjcpf << caso.estrangeiro << caso.uf;
  }
}

TEST_F(NFeWriter, RecipientNameInHomologationAndForeignRecipients) {
  PreencherNota(nota, 4, 65);
  nota.Ide.tpAmb = taHomologacao;
  // In the test environment the recipient's own name is replaced by this fixed sentence.
  EXPECT_EQ(TXmlLido(Gerar()).Texto("//n:dest/n:xNome"),
            "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");

  // A foreign recipient is known by idEstrangeiro from 3.00; 2.00 writes its CNPJ or CPF element.
  const std::tuple<double, int, int> casos[] = {{2, 1, 0}, {3.10, 0, 1}, {4, 0, 1}};
  // The columns are layout, number of CNPJ or CPF elements and number of idEstrangeiro elements.
  // The document field is empty in these notes, so the one expected for 2.00 is an empty element.
  for (const auto& [versao, documento, estrangeiro] : casos) {
    TNFe n;
    PreencherNota(n, versao);
    n.Dest.CNPJCPF = "";
    n.Dest.idEstrangeiro = "PASS1234";
    n.Dest.EnderDest.cPais = 1600;
    n.Dest.EnderDest.xPais = "CHINA";
    TNFeW w(&n);
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Contar("//n:dest/n:CNPJ") + lido.Contar("//n:dest/n:CPF"), documento) << versao;
    EXPECT_EQ(lido.Contar("//n:dest/n:idEstrangeiro"), estrangeiro) << versao;
    // Any country but Brazil forces these three values, whatever city and state the address holds.
    EXPECT_EQ(lido.Texto("//n:enderDest/n:cMun"), "9999999");
    EXPECT_EQ(lido.Texto("//n:enderDest/n:xMun"), "EXTERIOR");
    EXPECT_EQ(lido.Texto("//n:enderDest/n:UF"), "EX");
  }
}

TEST_F(NFeWriter, RecipientStateRegistrationRule) {
  struct TCaso {
    double versao;
    int modelo;
    TfscindIEDest indicador;
    std::string IE;
    int elementos;
    std::string texto;
  };
  // Dots are stripped and "isento" is raised to capitals. An exempt recipient loses its number,
  // and a non-contributor with nothing to show gets no element. A contributor without a number
  // gets an empty element, and blanks count as nothing.
  const TCaso casos[] = {
      {4, 55, inContribuinte, "110.042.490.114", 1, "110042490114"},
      {4, 55, inContribuinte, "isento", 1, "ISENTO"},
      {4, 55, inNaoContribuinte, "", 0, ""},
      {4, 55, inIsento, "110042490114", 0, ""},
      {2, 55, inContribuinte, "", 1, ""},
      {4, 55, inContribuinte, "   ", 1, ""},
      {4, 65, inNaoContribuinte, "   ", 0, ""},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.IE + " " + std::to_string(caso.modelo));
    TNFe n;
    PreencherNota(n, caso.versao, caso.modelo);
    n.Dest.indIEDest = caso.indicador;
    n.Dest.IE = caso.IE;
    TNFeW w(&n);
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    // The count is needed beside the text because Texto gives an empty string both for an empty
    // element and for an absent one.
    EXPECT_EQ(lido.Contar("//n:dest/n:IE"), caso.elementos);
    EXPECT_EQ(lido.Texto("//n:dest/n:IE"), caso.texto);
  }
}

TEST_F(NFeWriter, IssuerCountryIsAlwaysBrazil) {
  PreencherNota(nota);
  nota.Emit.EnderEmit.cPais = 1600;
  TXmlLido lido(Gerar());
  EXPECT_EQ(lido.Texto("//n:enderEmit/n:cPais"), "1058");
  EXPECT_EQ(lido.Texto("//n:enderEmit/n:cMun"), "3550308");
  // The country is corrected in the output only, and the note keeps the value the caller gave.
  EXPECT_EQ(nota.Emit.EnderEmit.cPais, 1600);
}

TEST_F(NFeWriter, PickUpAndDeliveryPlaces) {
  PreencherNota(nota);
  // A place is written when its street has content, and blanks do not count as content.
  nota.Retirada.xLgr = "   ";
  nota.Entrega.xLgr = "";
  TXmlLido vazio(Gerar());
  EXPECT_EQ(vazio.Contar("//n:retirada") + vazio.Contar("//n:entrega"), 0);

  // The pick-up place takes the issuer's country; the delivery place is written as it stands.
  nota.Emit.EnderEmit.cPais = 0;
  for (TLocal* local : {&nota.Retirada, &nota.Entrega}) {
    // Punctuation is stripped before the kind of document is chosen: 123.456.789-09 leaves 11
    // digits, so a CPF element is expected.
    local->CNPJCPF = "123.456.789-09";
    local->xLgr = "RUA DO DEPOSITO";
    local->nro = "1";
    local->xBairro = "BAIRRO";
    local->cMun = 3550308;
    local->xMun = "SAO PAULO";
    local->UF = "SP";
    local->IE = "ISENTO";
  }
  TXmlLido lido(Gerar());
  // The issuer's country was set to 0, which is not Brazil, so the pick-up place is written as
  // foreign even though its own fields name São Paulo. The delivery place has the same data and
  // keeps it.
  EXPECT_EQ(lido.Texto("//n:retirada/n:cMun"), "9999999");
  EXPECT_EQ(lido.Texto("//n:retirada/n:UF"), "EX");
  EXPECT_EQ(lido.Texto("//n:entrega/n:cMun"), "3550308");
  EXPECT_EQ(lido.Texto("//n:entrega/n:xMun"), "SAO PAULO");
  EXPECT_EQ(lido.Texto("//n:entrega/n:CPF"), "12345678909");
  EXPECT_EQ(lido.Texto("//n:entrega/n:IE"), "ISENTO");
  EXPECT_EQ(lido.Filhos("//n:entrega"),
            (std::vector<std::string>{"CPF", "xLgr", "nro", "xBairro", "cMun", "xMun", "UF", "IE"}));
}

TEST_F(NFeWriter, MunicipalityCompletedFromTheIbgeCache) {
  testsupport::TempDir pasta;
  {
    // The inner block closes the stream, so the cache is completely written before the writer
    // looks it up.
    std::ofstream cache(pasta / "DAZoIBGE.txt", std::ios::binary);
    const std::pair<int, const char*> ufs[] = {
        {11, "RO"}, {12, "AC"}, {13, "AM"}, {14, "RR"}, {15, "PA"}, {16, "AP"}, {17, "TO"}, {21, "MA"}, {22, "PI"},
        {23, "CE"}, {24, "RN"}, {25, "PB"}, {26, "PE"}, {27, "AL"}, {28, "SE"}, {29, "BA"}, {31, "MG"}, {32, "ES"},
        {33, "RJ"}, {35, "SP"}, {41, "PR"}, {42, "SC"}, {43, "RS"}, {50, "MS"}, {51, "MT"}, {52, "GO"}, {53, "DF"}};
    for (const auto& [codigo, uf] : ufs) {
      // A state line starts with the state code and is followed by lines for its municipalities,
      // which start with the 7-digit code. São Paulo is the one state given municipalities here.
      cache << codigo << "|" << uf << "|Estado " << uf << "|R|Regiao|0|0\r\n";
      if (codigo == 35) cache << "3509502|Campinas|35|SP|0|0\r\n3550308|São Paulo|35|SP|0|0\r\n";
    }
  }
  PreencherNota(nota);
  // The two addresses test opposite directions: the issuer has a name and no code, the recipient a
  // code and no name.
  nota.Emit.EnderEmit.cMun = 0;
  nota.Emit.EnderEmit.xMun = "São Paulo";
  nota.Dest.EnderDest.xMun = "";
  nota.Dest.EnderDest.cMun = 3509502;
  escritor.Opcoes.NormatizarMunicipios = true;
  // The option takes the folder; the file name DAZoIBGE.txt is not part of it.
  escritor.Opcoes.PathArquivoMunicipios = pasta.Path().string();
  TXmlLido lido(Gerar());
  EXPECT_EQ(lido.Texto("//n:enderEmit/n:cMun"), "3550308");
  EXPECT_EQ(lido.Texto("//n:enderDest/n:xMun"), "Campinas");
  // The values found go into the text only, so the note still has its gaps afterwards.
  EXPECT_EQ(nota.Emit.EnderEmit.cMun, 0);
  EXPECT_EQ(nota.Dest.EnderDest.xMun, "");
}

TEST_F(NFeWriter, ReferencedDocumentsAndTheirLimit) {
  PreencherNota(nota);
  // One more than the limit of 500. The surplus is not cut off: all 501 are written and a single
  // alert reports it.
  for (int i = 0; i < 501; ++i) nota.Ide.NFref.New()->refNFe = kChave;
  TXmlLido lido(Gerar(false));
  EXPECT_EQ(lido.Contar("//n:NFref"), 501);
  ASSERT_EQ(escritor.Gerador.ListaDeAlertas.size(), 1u);
  EXPECT_EQ(escritor.Gerador.ListaDeAlertas[0],
            "TAG:<ide> ID:B12a/NFref(Quantidade de Documento Fiscal) - Número de ocorrências maior que o máximo "
            "permitido - Máximo 500.");

  TNFe n;
  PreencherNota(n);
  for (int i = 0; i < 11; ++i) n.autXML.New()->CNPJCPF = "11222333000181";
  TNFeW w(&n);
  EXPECT_FALSE(w.GerarXml());
  EXPECT_EQ(TXmlLido(w.Gerador.ArquivoFormatoXML).Contar("//n:autXML"), 11);
  ASSERT_EQ(w.Gerador.ListaDeAlertas.size(), 1u);
  EXPECT_NE(w.Gerador.ListaDeAlertas[0].find("ID:G50/autXML() - Número de ocorrências maior que o máximo "
                                             "permitido - Máximo 10."),
            std::string::npos);
}

TEST_F(NFeWriter, ReferencedPaperNotesAndCoupons) {
  PreencherNota(nota, 3.10);
  TNFrefCollectionItem& ref = *nota.Ide.NFref.New();
  // A single reference is given four kinds of document at once, which shows their fixed order
  // inside NFref: refCTe comes before refECF although it is set after it here.
  ref.RefNF = {{}, 35, "2403", "11222333000181", 1, 1, 10};
  ref.RefNFP = {{}, 35, "2404", "123.456.789-09", "ISENTO", "04", 2, 20};
  ref.RefECF = {{}, ECFModRef2D, "5", "123"};
  ref.refCTe = "35240411222333000181570010000001231123456700";
  TXmlLido lido(Gerar(false));  // the CT-e key's check digit is wrong
  EXPECT_EQ(lido.Filhos("//n:NFref"), (std::vector<std::string>{"refNF", "refNFP", "refCTe", "refECF"}));
  EXPECT_EQ(lido.Filhos("//n:refNF"), (std::vector<std::string>{"cUF", "AAMM", "CNPJ", "mod", "serie", "nNF"}));
  EXPECT_EQ(lido.Texto("//n:refNF/n:mod"), "01");
  EXPECT_EQ(lido.Texto("//n:refNFP/n:CPF"), "12345678909");
  // Short coupon numbers are padded with zeros to their fixed widths, 3 for nECF and 6 for nCOO,
  // so 5 becomes 005 and 123 becomes 000123.
  EXPECT_EQ(lido.Texto("//n:refECF/n:nECF"), "005");
  EXPECT_EQ(lido.Texto("//n:refECF/n:nCOO"), "000123");
  EXPECT_EQ(escritor.Gerador.ListaDeAlertas.size(), 1u);
  EXPECT_TRUE(TemAlerta("ID:B20i/refCTe(Chave de acesso do CT-e referenciado) - Conteúdo inválido."));
}

TEST_F(NFeWriter, ContentChecksOnlyAddAlerts) {
  struct TCaso {
    std::string nome;
    std::function<void(TNFe&)> mudar;
    std::string alerta;
  };
  const std::vector<TCaso> casos = {
      {"cUF", [](TNFe& n) { n.Ide.cUF = 99; }, "ID:B02/cUF(Código do UF (Unidade da Federação)) - Conteúdo inválido."},
      {"cMunFG", [](TNFe& n) { n.Ide.cMunFG = 3550300; }, "ID:B12/cMunFG(Código do Município FG) - Conteúdo inválido."},
      {"AAMM",
       [](TNFe& n) {
         // The value is year and month, so 2413 asks for month 13 of 2024.
         n.Ide.NFref.New()->RefNF = {{}, 35, "2413", "11222333000181", 1, 1, 10};
       },
       "ID:B16/AAMM(Ano e Mês) - Periodo inválido."},
      {"modelo 2 antes de 4.00",
       [](TNFe& n) {
         n.infNFe.SetVersao(3.10);
         n.Ide.NFref.New()->RefNF = {{}, 35, "2403", "11222333000181", 2, 1, 10};
       },
       "ID:B18/mod(Modelo) - Modelo de documento inválido."},
      {"xNome curto", [](TNFe& n) { n.Emit.xNome = "L"; },
       "ID:C03/xNome(Razão Social ou Nome) - Tamanho menor que o mínimo permitido [L]."},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TNFe n;
    PreencherNota(n);
    caso.mudar(n);
    TNFeW w(&n);
    EXPECT_FALSE(w.GerarXml());
    // Bad content is still written as well-formed XML. The false result and the alert are what
    // tell the caller not to send it.
    EXPECT_TRUE(TXmlLido(w.Gerador.ArquivoFormatoXML).BemFormado());
    ASSERT_EQ(w.Gerador.ListaDeAlertas.size(), 1u);
    // Only part of the alert is compared because the full text starts with the path of the
    // enclosing tag.
    EXPECT_NE(w.Gerador.ListaDeAlertas[0].find(caso.alerta), std::string::npos) << w.Gerador.ListaDeAlertas[0];
  }
  TNFe n;
  PreencherNota(n);
  n.Ide.NFref.New()->RefNF = {{}, 35, "2403", "11222333000181", 2, 1, 10};
  TNFeW w(&n);
  EXPECT_TRUE(w.GerarXml());  // model 2 is a valid reference from 4.00
}

TEST_F(NFeWriter, SupplementaryGroupOfTheNFCe) {
  const std::string urlQr = "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx";
  const std::string qrV2 = urlQr + "?p=" + kChave + "|2|2|1|3A2B4C5D6E7F8091A2B3C4D5E6F708192A3B4C5D";
  const std::string qrV1 = urlQr + "?chNFe=" + kChave + "&nVersao=100&tpAmb=2&cDest=12345678909";
  const std::string url = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
  const std::tuple<double, std::string, std::string, int> casos[] = {
      {4, qrV2, "<qrCode>" + qrV2 + "</qrCode>", 1},
      {4, qrV1, "<qrCode><![CDATA[" + qrV1 + "]]></qrCode>", 1},
      {3.10, qrV1, "<qrCode><![CDATA[" + qrV1 + "]]></qrCode>", 0},
  };
  for (const auto& [versao, qr, texto, urls] : casos) {
    TNFe n;
    PreencherNota(n, versao, 65);
    n.infNFeSupl.qrCode = qr;
    n.infNFeSupl.urlChave = url;
    TNFeW w(&n);
    EXPECT_TRUE(w.GerarXml());
    const std::string& xml = w.Gerador.ArquivoFormatoXML;
    EXPECT_NE(xml.find("</infNFe><infNFeSupl>" + texto), std::string::npos) << xml;
    TXmlLido lido(xml);
    ASSERT_TRUE(lido.BemFormado());
    // Once parsed, the plain and the CDATA form must give back the same address that was set.
    EXPECT_EQ(lido.Texto("//n:qrCode"), qr);
    EXPECT_EQ(lido.Contar("//n:infNFeSupl/n:urlChave"), urls);
  }
  PreencherNota(nota, 4, 65);
  EXPECT_EQ(TXmlLido(Gerar()).Contar("//n:infNFeSupl"), 0);
}

TEST_F(NFeWriter, SignatureBlockDecision) {
  // The columns are the option, whether the note has its three signature values, and the number of
  // blocks expected. The last two options are opposites: one writes the block for signed notes,
  // the other for unsigned ones.
  const std::tuple<TfscTagAssinatura, bool, int> casos[] = {
      {taSempre, false, 1},        {taSempre, true, 1},
      {taNunca, false, 0},         {taNunca, true, 0},
      {taSomenteSeAssinada, false, 0}, {taSomenteSeAssinada, true, 1},
      {taSomenteParaNaoAssinada, false, 1}, {taSomenteParaNaoAssinada, true, 0},
  };
  for (const auto& [opcao, assinada, blocos] : casos) {
    SCOPED_TRACE(std::to_string(opcao) + (assinada ? " signed" : " unsigned"));
    TNFe n;
    PreencherNota(n);
    if (assinada) {
      n.signature.DigestValue = "ZGlnZXN0";
      n.signature.SignatureValue = "c2lnbmF0dXJl";
      n.signature.X509Certificate = "Y2VydA==";
    }
    TNFeW w(&n);
    w.Opcoes.GerarTagAssinatura = opcao;
    w.GerarXml();
    TXmlLido lido(w.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(lido.Contar("/n:NFe/ds:Signature"), blocos);
    // When present, the block must be the last child of NFe, after infNFe.
    EXPECT_EQ(lido.Filhos("/n:NFe").back(), blocos ? "Signature" : "infNFe");
  }
  // Only the digest filled: not signed, and not unsigned either.
  PreencherNota(nota);
  nota.signature.DigestValue = "ZGlnZXN0";
  escritor.Opcoes.GerarTagAssinatura = taSomenteSeAssinada;
  EXPECT_EQ(TXmlLido(Gerar()).Contar("//ds:Signature"), 0);
  escritor.Opcoes.GerarTagAssinatura = taSomenteParaNaoAssinada;
  EXPECT_EQ(TXmlLido(Gerar()).Contar("//ds:Signature"), 0);

  // The option for unsigned notes is still set, so clearing the digest brings back an empty block
  // ready for signing, with its reference already filled.
  nota.signature.DigestValue = "";
  TXmlLido vazio(Gerar());
  EXPECT_EQ(vazio.Texto("//ds:Reference/@URI"), "#NFe" + kChave);
  // The predicate counts elements that exist and are empty, which reading their text could not
  // tell from missing ones.
  EXPECT_EQ(vazio.Contar("//ds:DigestValue[.='']"), 1);
  EXPECT_EQ(vazio.Contar("//ds:SignatureValue[.='']"), 1);
  EXPECT_EQ(vazio.Contar("//ds:X509Certificate[.='']"), 1);
}

TEST_F(NFeWriter, AuthorisedNoteIsWrittenInsideNfeProc) {
  PreencherNota(nota);
  Autorizar(nota);
  const std::string xml = Gerar();
  const std::string ns = "http://www.portalfiscal.inf.br/nfe";
  // A result of 0 from rfind limited to position 0 means the text starts with this string, so no
  // XML declaration may come before nfeProc. The namespace is repeated on NFe.
  EXPECT_EQ(xml.rfind("<nfeProc versao=\"4.00\" xmlns=\"" + ns + "\"><NFe xmlns=\"" + ns + "\">", 0), 0u) << xml;
  const std::string prot =
      "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + kChave +
      "</chNFe><dhRecbto>2024-04-05T10:21:05-03:00</dhRecbto><nProt>135240000000123</nProt><digVal>"
      "u2fEjVGWKQ/Za6xTwJkNmQ3/+Ek=</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
      "</infProt></protNFe></nfeProc>";
  // The protocol is compared character by character to the end of the document. With no message
  // set there is no cMsg or xMsg, and infProt has no Id attribute.
  EXPECT_EQ(xml.substr(xml.size() - prot.size()), prot);
  EXPECT_EQ(TXmlLido(xml).Filhos("/n:nfeProc"), (std::vector<std::string>{"NFe", "protNFe"}));
}

TEST_F(NFeWriter, ProtocolMessageAndVersionForms) {
  // The message elements come as a pair: a code without text or a text without code brings out
  // both, and with neither set they are left out.
  const std::tuple<double, int, std::string, std::string> casos[] = {
      {4, 0, "", ""},
      {4, 5, "", "<cMsg>5</cMsg><xMsg></xMsg>"},
      {4, 0, "Aviso", "<cMsg>0</cMsg><xMsg>Aviso</xMsg>"},
      {3.10, 0, "", ""},
      {2, 0, "", ""},
  };
  for (const auto& [versao, cMsg, xMsg, mensagem] : casos) {
    TNFe n;
    PreencherNota(n, versao);
    Autorizar(n);
    n.procNFe.cMsg = cMsg;
    n.procNFe.xMsg = xMsg;
    TNFeW w(&n);
    w.GerarXml();
    const std::string& xml = w.Gerador.ArquivoFormatoXML;
    EXPECT_TRUE(TXmlLido(xml).BemFormado());
    EXPECT_NE(xml.find("</xMotivo>" + mensagem + "</infProt>"), std::string::npos) << xml;
    // The offset is part of the receipt time from layout 3.10 on; 2.00 has the bare date and time.
    const std::string dh = versao >= 3.10 ? "2024-04-05T10:21:05-03:00" : "2024-04-05T10:21:05";
    EXPECT_NE(xml.find("<dhRecbto>" + dh + "</dhRecbto>"), std::string::npos) << xml;
  }
}

TEST_F(NFeWriter, AuthorityTextsCannotBreakTheStoredDocument) {
  PreencherNota(nota);
  Autorizar(nota);
  nota.procNFe.xMotivo = "Rejeição: valor < 0 & outro";
  nota.procNFe.xMsg = "<b>x</b>";
  TXmlLido lido(Gerar());
  ASSERT_TRUE(lido.BemFormado());
  EXPECT_EQ(lido.Texto("//n:protNFe/n:infProt/n:xMotivo"), "Rejeição: valor < 0 & outro");
  // Markup in a message from the authority must stay text. If it were copied raw, a b element
  // would appear inside infProt.
  EXPECT_EQ(lido.Texto("//n:infProt/n:xMsg"), "<b>x</b>");
  EXPECT_EQ(lido.Contar("//n:infProt/n:b"), 0);
}

TEST_F(NFeWriter, IndentedOutputFollowsTheFieldWriter) {
  PreencherNota(nota);
  // Indentation is an option of the inner field writer, Gerador, and not of the note writer's own
  // options.
  escritor.Gerador.Opcoes.IdentarXML = true;
  const std::string xml = Gerar();
  // A level is indented by three spaces and lines end in CR LF, so ide stands at 6 spaces and its
  // fields at 9.
  EXPECT_EQ(xml.rfind("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">\r\n   <infNFe ", 0), 0u) << xml;
  EXPECT_NE(xml.find("\r\n      <ide>\r\n         <cUF>35</cUF>\r\n"), std::string::npos) << xml;
  // The closing tag has 6 characters and the line end 2, hence 8: indented output ends with a line
  // break.
  EXPECT_EQ(xml.substr(xml.size() - 8), "</NFe>\r\n");
}
