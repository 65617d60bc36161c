/*
 * Checks how LoadFromIni fills a TCFe from INI text or from a file, and what is left in the
 * document when that fails. Most rules sit in one table: each row holds an INI text and a function
 * that inspects the document after loading. The remaining tests separate input that is refused
 * with an exception, which leaves the document alone, from an error in the middle of reading,
 * which returns false and empties it. The fixture class fixes the number and date formats for all
 * of them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "sat/cfe.h"
#include "support/format_settings_scope.h"
#include "support/temp_dir.h"

using namespace cfe;

class TCFeIniTest : public ::testing::Test {
 protected:
  // The Brazilian settings, so that no value depends on the machine's locale.
  testformat::Scoped formato_{testformat::Brazilian()};
};

TEST_F(TCFeIniTest, ReadingCases) {
  struct Caso {
    const char* nome;
    const char* ini;
    std::function<void(const TCFe&)> conferir;
  };
  const Caso casos[] = {
      {"state letters give the state code", "[Emitente]\nUF=SP\n", [](const TCFe& c) { EXPECT_EQ(c.ide.cUF, 35); }},
      {"an invalid state gives 0", "[Emitente]\nUF=ZZ\n", [](const TCFe& c) { EXPECT_EQ(c.ide.cUF, 0); }},
      {"item series ends at the first gap", "[Produto001]\nCodigo=A\n[Produto003]\nCodigo=C\n",
       [](const TCFe& c) {
         // Produto002 is missing, so the search stops there and Produto003 is never read.
         ASSERT_EQ(c.Det.Count(), 1);
         EXPECT_EQ(c.Det[0]->nItem, 1);
       }},
      {"an empty code still makes an item", "[Produto001]\nCodigo=\nDescricao=Sem codigo\n",
       [](const TCFe& c) {
         // The presence of the Codigo key makes the item, not its value.
         ASSERT_EQ(c.Det.Count(), 1);
         EXPECT_EQ(c.Det[0]->Prod.xProd, "Sem codigo");
       }},
      {"PIS without CST keeps the defaults", "[Produto001]\ncProd=A\n[PIS001]\nvBC=10\n",
       [](const TCFe& c) {
         // A PIS section without a CST is skipped as a whole: the vBC of 10 is not stored either.
         EXPECT_EQ(c.Det[0]->Imposto.PIS.CST, pis01);
         EXPECT_EQ(c.Det[0]->Imposto.PIS.vBC, Currency());
       }},
      {"item values with commas",
       "[Produto001]\ncProd=A\nqCom=2,5\nvUnCom=3,999\nCombustivel=1\nindRegra=T\n[ICMS001]\nCSOSN=102\n"
       "[PIS001]\nCST=49\nvBC=1.50\n[ISSQN001]\ncNatOp=1\n",
       [](const TCFe& c) {
         // Amounts are accepted with a comma or a point whatever the settings say: 2,5 gives 2.5
         // and 1.50 gives 1.5 in the same text.
         const TDetCollectionItem& i = *c.Det[0];
         EXPECT_EQ(i.Prod.qCom, Currency::Parse("2.5"));
         EXPECT_DOUBLE_EQ(i.Prod.vUnCom, 3.999);
         EXPECT_TRUE(i.Prod.EhCombustivel);
         EXPECT_EQ(i.Prod.indRegra, irTruncamento);
         EXPECT_EQ(i.Imposto.ICMS.CSOSN, csosn102);
         EXPECT_EQ(i.Imposto.ICMS.CST, cst00);
         EXPECT_EQ(i.Imposto.PIS.CST, pis49);
         EXPECT_EQ(i.Imposto.PIS.vBC, Currency::Parse("1.5"));
         EXPECT_EQ(i.Imposto.ISSQN.cNatOp, 1);
         // The section has no indIncFisc key and the result is iiSim, although a new item starts
         // with iiNao.
         EXPECT_EQ(i.Imposto.ISSQN.indIncFisc, iiSim);
       }},
      {"a Pagto section with a comma", "[Pagto001]\ncMP=04\nvMP=10,50\n",
       [](const TCFe& c) {
         ASSERT_EQ(c.Pagto.Count(), 1);
         EXPECT_EQ(c.Pagto[0]->cMP, mpCartaodeDebito);
         EXPECT_EQ(c.Pagto[0]->vMP, Currency::Parse("10.5"));
       }},
      {"a pag section with only tpag", "[pag001]\ntpag=03\nvPag=5,00\n[pag002]\ncMP=01\nvMP=1.25\n",
       [](const TCFe& c) {
         // Both spellings of the keys, tpag with vPag and cMP with vMP, belong to one series and
         // keep their order.
         ASSERT_EQ(c.Pagto.Count(), 2);
         EXPECT_EQ(c.Pagto[0]->cMP, mpCartaodeCredito);
         EXPECT_EQ(c.Pagto[0]->vMP, Currency(5));
         EXPECT_EQ(c.Pagto[1]->vMP, Currency::Parse("1.25"));
       }},
      {"observations of 0.07", "[infCFe]\nversao=0.07\n[ObsFisco001]\nxCampo=c\nxTexto=t\n",
       [](const TCFe& c) {
         // The version read from the infCFe section chooses the list: 0.07 puts observations under
         // InfAdic, 0.08 in the document's own list.
         EXPECT_EQ(c.InfAdic.obsFisco.Count(), 1);
         EXPECT_EQ(c.obsFisco.Count(), 0);
       }},
      {"observations of 0.08", "[infCFe]\nversao=0,08\n[ObsFisco001]\nCampo=c\nTexto=t\n[ObsFisco002]\nxCampo=\n",
       [](const TCFe& c) {
         EXPECT_EQ(c.InfAdic.obsFisco.Count(), 0);
         // The second section has an empty xCampo and adds nothing, unlike a product, where an
         // empty code still makes an item.
         ASSERT_EQ(c.obsFisco.Count(), 1);
         EXPECT_EQ(c.obsFisco[0]->xTexto, "t");
         EXPECT_EQ(c.infCFe.versaoDadosEnt, Currency::Parse("0.08"));
       }},
      {"dhEmi sets both parts and hEmi is not read",
       "[Identificacao]\ndhEmi=05/03/2022 14:07:09\nhEmi=10:00:00\n",
       [](const TCFe& c) { EXPECT_EQ(c.ide.DataHora(), EncodeDateTime(2022, 3, 5, 14, 7, 9)); }},
      {"dEmi and hEmi apart", "[Identificacao]\ndEmi=05/03/2022\nhEmi=10:11:12\n",
       [](const TCFe& c) { EXPECT_EQ(c.ide.DataHora(), EncodeDateTime(2022, 3, 5, 10, 11, 12)); }},
      {"names without regard to case", "[EMITENTE]\nxnome=Loja\n[produto001]\nCODIGO=X\n",
       [](const TCFe& c) {
         EXPECT_EQ(c.Emit.xNome, "Loja");
         ASSERT_EQ(c.Det.Count(), 1);
         EXPECT_EQ(c.Det[0]->Prod.cProd, "X");
       }},
      {"the short PIS total is the ICMS total only", "[Total]\nvPIS=1,00\nvBC=2,00\n[ISSQNtot]\nValorCONFINSISS=0,30\n",
       [](const TCFe& c) {
         // In the Total section vPIS goes to ICMSTot alone, while vBC from the same section also
         // reaches ISSQNtot.
         EXPECT_EQ(c.Total.ICMSTot.vPIS, Currency(1));
         EXPECT_EQ(c.Total.ISSQNtot.vPIS, Currency());
         EXPECT_EQ(c.Total.ISSQNtot.vBC, Currency(2));
         EXPECT_EQ(c.Total.ISSQNtot.vCOFINS, Currency::Parse("0.3"));
       }},
      {"values that do not convert fall back", "[Identificacao]\nnumeroCaixa=abc\ndEmi=32/13/2022\n[Total]\nvCFe=x\n",
       [](const TCFe& c) {
         // The 7 and the date of 2021 are the values the loop below sets before loading, so a bad
         // value leaves the field as it was.
         EXPECT_EQ(c.ide.numeroCaixa, 7);
         EXPECT_EQ(c.ide.dEmi(), EncodeDate(2021, 1, 2));
         EXPECT_EQ(c.Total.vCFe, Currency());
       }},
      {"buyer and delivery", "[Destinatario]\nCPF=11144477735\nNomeRazao=Ana\n[Entrega]\nxLgr=Rua B\nUF=RJ\n",
       [](const TCFe& c) {
         EXPECT_EQ(c.Dest.CNPJCPF, "11144477735");
         EXPECT_EQ(c.Dest.xNome, "Ana");
         EXPECT_EQ(c.Entrega.UF, "RJ");
       }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TCFe c;
    // These give the fallback row something to fall back to. They must be set before LoadFromIni,
    // which does not clear the document first.
    c.ide.numeroCaixa = 7;
    c.ide.SetdEmi(EncodeDate(2021, 1, 2));
    EXPECT_TRUE(c.LoadFromIni(caso.ini));
    caso.conferir(c);
  }
}

TEST_F(TCFeIniTest, BadInputRaisesOrClears) {
  TCFe c;
  c.Emit.xNome = "Loja";
  try {
    // XML text is refused before any field changes, which the check of xNome after the catch
    // confirms.
    c.LoadFromIni("<CFe><infCFe></infCFe></CFe>");
    // Without this line the test would pass unnoticed if nothing were thrown.
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "String INI informada não é válida.");
  }
  EXPECT_EQ(c.Emit.xNome, "Loja");

  testsupport::TempDir pasta;
  const std::string faltando = (pasta / "x.ini").string();
  try {
    c.LoadFromIni(faltando);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Arquivo: " + faltando + " não encontrado.");
  }

  // The temporary stream closes at the end of the statement, so the text is on disk before
  // LoadFromIni opens the file.
  std::ofstream(pasta / "venda.ini") << "[Emitente]\nxNome=Do arquivo\n";
  EXPECT_TRUE(c.LoadFromIni((pasta / "venda.ini").string()));
  EXPECT_EQ(c.Emit.xNome, "Do arquivo");
}

// The name and the item set here before the call must be gone too, not just what the INI text
// brought in. A caller that gets false therefore has to fill the document again.
TEST_F(TCFeIniTest, AnErrorWhileReadingClearsTheDocument) {
  TCFe c;
  c.Emit.xNome = "Loja";
  c.Det.New();
  // A quantity beyond what an amount can hold cannot be stored.
  EXPECT_FALSE(c.LoadFromIni("[Emitente]\nxFant=Nova\n[Produto001]\ncProd=A\nqCom=1e300\n"));
  EXPECT_EQ(c.Emit.xNome, "");
  EXPECT_EQ(c.Emit.xFant, "");
  EXPECT_EQ(c.Det.Count(), 0);
}
