/*
 * Checks the INI form of a fiscal note in both directions: LerArqIni turns text into a TNFe,
 * GerarNFeIni turns a TNFe into text. The reading tests feed short texts through Ler and look at
 * single fields, or use Falha to see what was kept when a value stopped the reading. Writing needs
 * the access key, so GerarXML has to run first, while a successful LerArqIni generates the XML by
 * itself. The round-trip tests chain both directions and compare XML and INI text. The notes of a
 * test share the configuration and the fixed time zone of one fixture.
 */
#include "nfe/model/nfe_ini.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dfe/time_zone.h"
#include "nfe/model/nfe_fixture.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "support/format_settings_scope.h"
#include "support/temp_dir.h"

namespace {

using namespace nfe;
namespace fs = std::filesystem;

// INI lines written one per element, joined with line breaks.
std::string Ini(const std::vector<std::string>& linhas) {
  std::string texto;
  // A bare LF ends each line, the last one included. The writer ends its lines with CRLF, so the
  // tests put both kinds through the reader.
  for (const std::string& l : linhas) texto += l + "\n";
  return texto;
}

std::vector<std::string> Linhas(const std::string& texto) { return SplitLines(texto); }

// The section's key=value lines in the order written.
std::vector<std::string> Secao(const std::string& texto, const std::string& nome) {
  std::vector<std::string> chaves;
  bool dentro = false;
  for (const std::string& l : Linhas(texto)) {
    if (!l.empty() && l[0] == '[') {
      // Each header switches the flag on or off, so keys are collected up to the next header. The
      // comparison is exact, case included, which lets the tests pin the spelling that the writer
      // uses.
      dentro = l == "[" + nome + "]";
      continue;
    }
    if (dentro) chaves.push_back(l);
  }
  return chaves;
}

bool TemSecao(const std::string& texto, const std::string& nome) {
  // The second half catches a section that ends the text with no key and no line break after it.
  return texto.find("[" + nome + "]\r\n") != std::string::npos || texto.ends_with("[" + nome + "]");
}

// Without an equals sign find gives npos, and substr then returns the whole line.
std::string Chave(const std::string& linha) { return linha.substr(0, linha.find('=')); }

class NFeIni : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema);
    // With tzSistema the offset is asked from this function: minus three hours in seconds, -10800.
    // The time zone of the machine running the tests has no say in the dates written.
    DefinirFonteFusoHorario([] { return -3L * 3600; });
    nfe_.Configuracoes().WebServices().Ambiente = taHomologacao;
    // The defaults test expects this form of issue and the environment above in a note whose text
    // names neither.
    nfe_.Configuracoes().Geral().FormaEmissao = teContingencia;
  }
  // The source is set by a free function and would outlast the fixture, so it is taken away after
  // each test.
  void TearDown() override { DefinirFonteFusoHorario(nullptr); }

  // Each call appends a new note to the fixture's list, so several texts can be read in one test
  // without mixing their contents.
  NotaFiscal& Ler(const std::string& ini) {
    NotaFiscal& nota = nfe_.NotasFiscais().Add();
    nota.LerArqIni(ini);
    return nota;
  }
  // Reads and returns the note even when reading fails, with the failure's message.
  std::string Falha(const std::string& ini, NotaFiscal*& nota) {
    // Assigned before the reading starts, so the caller can look at the half-filled note after a
    // failure.
    nota = &nfe_.NotasFiscais().Add();
    try {
      nota->LerArqIni(ini);
    } catch (const EConvertError& e) {
      // Only conversion errors become a message. An exception of another type passes through and
      // fails the test.
      return e.Message();
    }
    // An empty text means that the reading went through to its end.
    return "";
  }

  TDAZoNFe nfe_;
};

TEST_F(NFeIni, OnlyTheNumberGivesTheDefaultsAndTheKey) {
  NotaFiscal& nota = Ler("[Identificacao]\nnNF=12\n");
  const TNFe& n = nota.NFe();
  EXPECT_EQ(n.Ide.modelo, 65);
  EXPECT_EQ(n.Ide.serie, 1);
  EXPECT_EQ(n.Ide.nNF, 12);
  EXPECT_EQ(n.Ide.tpNF, tnSaida);
  EXPECT_EQ(n.Ide.tpAmb, taHomologacao);
  EXPECT_EQ(n.Ide.tpEmis, teContingencia);
  EXPECT_EQ(n.Ide.verProc, "DAZoNFe");
  EXPECT_EQ(n.Ide.finNFe, fnNormal);  // "0" is no purpose code: the first value
  EXPECT_DOUBLE_EQ(n.infNFe.Versao(), 4.00);
  EXPECT_EQ(n.Det.Count(), 0);
  EXPECT_EQ(n.Emit.EnderEmit.nro, "SEM NUMERO");
  // The 44-digit key and the XML are there without a call to GerarXML, because a reading that
  // succeeds ends with the generation.
  EXPECT_EQ(nota.NumID().size(), 44u);
  EXPECT_NE(nota.XML().find("<nNF>12</nNF>"), std::string::npos);
}

TEST_F(NFeIni, SectionsKeysAndValues) {
  // Each case pairs a short text with the check of what it must give. Besides the rules noted at
  // the checks, an [Avulsa] section without its CNPJ is passed over: xOrgao stays empty.
  struct Caso {
    std::string ini;
    std::function<void(const TNFe&)> confere;
  } casos[] = {
      {"[ide]\nnNF=7\n", [](const TNFe& n) { EXPECT_EQ(n.Ide.nNF, 7); }},
      {"[ide]\nnNF=7\n[Identificacao]\nSerie=3\n",
       [](const TNFe& n) {
         // [Identificacao] is present, so [ide] is not consulted at all, not even for the nNF that
         // only it has.
         EXPECT_EQ(n.Ide.nNF, 0);
         EXPECT_EQ(n.Ide.serie, 3);
       }},
      {"[IDENTIFICACAO]\nNNF=8\nTPEMIS=1\n",
       [](const TNFe& n) {
         // Section and key names are matched without regard to case.
         EXPECT_EQ(n.Ide.nNF, 8);
         EXPECT_EQ(n.Ide.tpEmis, teNormal);
       }},
      {"[Identificacao]\ncNF=5\nCodigo=7\n", [](const TNFe& n) { EXPECT_EQ(n.Ide.cNF, 5); }},
      {"[Identificacao]\nCodigo=7\n", [](const TNFe& n) { EXPECT_EQ(n.Ide.cNF, 7); }},
      {"[Identificacao]\nSerie=x\nnNF=0x1F\n",
       [](const TNFe& n) {
         // A Serie that is no number falls back to the default 1 instead of failing. nNF accepts
         // hexadecimal: 0x1F is 16 + 15 = 31.
         EXPECT_EQ(n.Ide.serie, 1);
         EXPECT_EQ(n.Ide.nNF, 31);
       }},
      {"[Identificacao]\nnatOp=VENDA\nNaturezaOperacao=OUTRA\ndEmi=05/04/2024 10:20:30\n",
       [](const TNFe& n) {
         // When both names of a key are given, natOp wins over NaturezaOperacao.
         EXPECT_EQ(n.Ide.natOp, "VENDA");
         EXPECT_DOUBLE_EQ(n.Ide.dEmi, EncodeDateTime(2024, 4, 5, 10, 20, 30));
       }},
      {"[Avulsa]\nCNPJ=11222333000181\nvDAR=1.234,56\ndEmi=05-04-2024\n",
       [](const TNFe& n) {
         // With a comma in the value the point merely groups thousands, so 1.234,56 is 1234.56. In
         // the next case the point stands alone and is the decimal separator.
         EXPECT_EQ(n.Avulsa.vDAR, Currency::Parse("1234.56"));
         EXPECT_DOUBLE_EQ(n.Avulsa.dEmi, EncodeDate(2024, 4, 5));
       }},
      {"[Avulsa]\nCNPJ=11222333000181\nvDAR=1234.56\n",
       [](const TNFe& n) { EXPECT_EQ(n.Avulsa.vDAR, Currency::Parse("1234.56")); }},
      {"[Avulsa]\nCNPJ=11222333000181\nvDAR=\n", [](const TNFe& n) { EXPECT_EQ(n.Avulsa.vDAR, Currency()); }},
      {"[Avulsa]\nxOrgao=SEFAZ\n", [](const TNFe& n) { EXPECT_EQ(n.Avulsa.xOrgao, ""); }},
      {"[Produto001]\ncProd=A\nvProd=1,23456\nvUnCom=1,23456\n",
       [](const TNFe& n) {
         // Currency keeps four decimals, so 1,23456 is rounded to 1.2346.
         EXPECT_EQ(n.Det.Items(0)->Prod.vProd, Currency::Parse("1.2346"));
         EXPECT_DOUBLE_EQ(n.Det.Items(0)->Prod.vUnCom, 1.23456);  // a unit value is no money
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.ini);
    // A fresh note for each text, so no case sees values left by the one before.
    c.confere(Ler(c.ini).NFe());
  }
}

// An INI of an older station: alternative sections and descriptive key names throughout.
TEST_F(NFeIni, OlderSectionAndKeyNames) {
  // The meaning of a descriptive key depends on its section: Numero is the number of the note in
  // [ide], the house number in [dest] and the number of the invoice or instalment in [fat] and
  // [dup001].
  const TNFe& n = Ler(Ini({"[ide]",
                           "NaturezaOperacao=VENDA",
                           "Modelo=55",
                           "Numero=9",
                           "Emissao=05/04/2024",
                           "Tipo=0",
                           "Finalidade=4",
                           "FormaPag=1",
                           "[emit]",
                           "CNPJCPF=11222333000181",
                           "Razao=LOJA",
                           "Fantasia=L",
                           "Logradouro=RUA A",
                           "Complemento=FUNDOS",
                           "Bairro=CENTRO",
                           "CidadeCod=3550308",
                           "Cidade=SAO PAULO",
                           "UF=SP",
                           "PaisCod=1058",
                           "Pais=BRASIL",
                           "[dest]",
                           "CPF=12345678909",
                           "NomeRazao=CLIENTE",
                           "Numero=20",
                           "[det001]",
                           "Codigo=A1",
                           "EAN=7891234567895",
                           "Descricao=CANETA",
                           "Unidade=UN",
                           "Quantidade=3",
                           "ValorUnitario=1,5",
                           "ValorTotal=4,5",
                           "ValorDesconto=0,5",
                           "[veicProd001]",
                           "Chassi=9BWZZZ377VT004251",
                           "CM3=1600",
                           "CMKG=1500",
                           "[med001001]",
                           "cProdANVISA=1234567890123",
                           "[comb001]",
                           "cProdANP=210203001",
                           "[ICMS001]",
                           "Origem=1",
                           "CST=20",
                           "Modalidade=3",
                           "PercentualReducao=10",
                           "ValorBase=4,05",
                           "Aliquota=18",
                           "Valor=0,73",
                           "[IPI001]",
                           "CST=50",
                           "ClasseEnquadramento=A",
                           "CodigoEnquadramento=999",
                           "ValorBase=4",
                           "Aliquota=5",
                           "Valor=0,2",
                           "[COFINS001]",
                           "CST=03",
                           "Quantidade=3",
                           "ValorAliquota=0,1",
                           "Valor=0,3",
                           "[COFINSST001]",
                           "ValorBase=4",
                           "AliquotaPerc=3",
                           "ValorCOFINSST=0,12",
                           "[ISSQN001]",
                           "ValorBase=10",
                           "MunicipioFatoGerador=3550308",
                           "CodigoServico=01.01",
                           "[transp]",
                           "FretePorConta=1",
                           "NomeRazao=TRANSP",
                           "Endereco=ROD 1",
                           "[vol001]",
                           "Quantidade=2",
                           "Especie=CX",
                           "Numeracao=1",
                           "PesoLiquido=1,5",
                           "PesoBruto=2",
                           "[fat]",
                           "Numero=F1",
                           "ValorOriginal=10",
                           "ValorLiquido=9",
                           "[dup001]",
                           "Numero=001",
                           "DataVencimento=05/05/2024",
                           "Valor=9",
                           "[infAdic]",
                           "Fisco=F",
                           "Complemento=C",
                           "[obsCont001]",
                           "Campo=X",
                           "Texto=Y",
                           "[Total]",
                           "BaseICMS=4,05",
                           "ValorNota=9"}))
                      .NFe();
  EXPECT_EQ(n.Ide.natOp, "VENDA");
  EXPECT_EQ(n.Ide.modelo, 55);
  EXPECT_EQ(n.Ide.nNF, 9);
  EXPECT_DOUBLE_EQ(n.Ide.dEmi, EncodeDate(2024, 4, 5));
  // The values are the codes of the layout, not positions typed by name: Tipo 0 is an entry,
  // Finalidade 4 a return and FormaPag 1 a payment in instalments.
  EXPECT_EQ(n.Ide.tpNF, tnEntrada);
  EXPECT_EQ(n.Ide.finNFe, fnDevolucao);
  EXPECT_EQ(n.Ide.indPag, ipPrazo);
  EXPECT_EQ(n.Emit.xNome, "LOJA");
  EXPECT_EQ(n.Emit.xFant, "L");
  EXPECT_EQ(n.Emit.EnderEmit.xLgr, "RUA A");
  EXPECT_EQ(n.Emit.EnderEmit.xCpl, "FUNDOS");
  EXPECT_EQ(n.Emit.EnderEmit.xMun, "SAO PAULO");
  // The text gives no city under [ide]; the code comes from the issuer's CidadeCod.
  EXPECT_EQ(n.Ide.cMunFG, 3550308);
  // The CPF key fills the same field that CNPJCPF fills elsewhere.
  EXPECT_EQ(n.Dest.CNPJCPF, "12345678909");
  EXPECT_EQ(n.Dest.xNome, "CLIENTE");
  EXPECT_EQ(n.Dest.EnderDest.nro, "20");
  ASSERT_EQ(n.Det.Count(), 1);
  const TDetCollectionItem& item = *n.Det.Items(0);
  EXPECT_EQ(item.Prod.cProd, "A1");
  EXPECT_EQ(item.Prod.cEAN, "7891234567895");
  EXPECT_EQ(item.Prod.xProd, "CANETA");
  EXPECT_EQ(item.Prod.qCom, Currency(3));
  EXPECT_EQ(item.Prod.vProd, Currency::Parse("4.5"));
  EXPECT_EQ(item.Prod.vDesc, Currency::Parse("0.5"));
  EXPECT_EQ(item.Prod.veicProd.Cilin, "1600");
  EXPECT_EQ(item.Prod.veicProd.CMT, "1500");
  EXPECT_EQ(item.Prod.veicProd.condVeic, cvAcabado);
  // The digits of [med001001] are two indexes of three digits each: item 001 and, within it,
  // medicine 001.
  ASSERT_EQ(item.Prod.med.Count(), 1);
  EXPECT_EQ(item.Prod.comb.cProdANP, 210203001);
  const TImposto& imp = item.Imposto;
  EXPECT_EQ(imp.ICMS.orig, oeEstrangeiraImportacaoDireta);
  EXPECT_EQ(imp.ICMS.CST, cst20);
  EXPECT_EQ(imp.ICMS.modBC, dbiValorOperacao);
  EXPECT_EQ(imp.ICMS.pRedBC, Currency(10));
  EXPECT_EQ(imp.ICMS.vICMS, Currency::Parse("0.73"));
  EXPECT_EQ(imp.IPI.CST, ipi50);
  EXPECT_EQ(imp.IPI.clEnq, "A");
  EXPECT_EQ(imp.IPI.cEnq, "999");
  EXPECT_EQ(imp.IPI.vIPI, Currency::Parse("0.2"));
  EXPECT_EQ(imp.COFINS.CST, cof03);
  EXPECT_EQ(imp.COFINS.qBCProd, Currency(3));
  EXPECT_EQ(imp.COFINS.vAliqProd, Currency::Parse("0.1"));
  EXPECT_EQ(imp.COFINSST.pCOFINS, Currency(3));
  EXPECT_EQ(imp.COFINSST.vCOFINS, Currency::Parse("0.12"));
  EXPECT_EQ(imp.ISSQN.cMunFG, 3550308);
  EXPECT_EQ(imp.ISSQN.cListServ, "01.01");
  // No country stands under [ISSQN001], yet 1058 comes out, the same value as the issuer's
  // PaisCod.
  EXPECT_EQ(imp.ISSQN.cPais, 1058);
  EXPECT_EQ(n.Transp.modFrete, mfContaDestinatario);
  EXPECT_EQ(n.Transp.Transporta.xNome, "TRANSP");
  EXPECT_EQ(n.Transp.Transporta.xEnder, "ROD 1");
  ASSERT_EQ(n.Transp.Vol.Count(), 1);
  EXPECT_EQ(n.Transp.Vol.Items(0)->qVol, 2);
  EXPECT_EQ(n.Transp.Vol.Items(0)->nVol, "1");
  EXPECT_EQ(n.Transp.Vol.Items(0)->pesoB, Currency(2));
  EXPECT_EQ(n.Cobr.Fat.nFat, "F1");
  EXPECT_EQ(n.Cobr.Fat.vLiq, Currency(9));
  ASSERT_EQ(n.Cobr.Dup.Count(), 1);
  EXPECT_DOUBLE_EQ(n.Cobr.Dup.Items(0)->dVenc, EncodeDate(2024, 5, 5));
  EXPECT_EQ(n.InfAdic.infAdFisco, "F");
  EXPECT_EQ(n.InfAdic.infCpl, "C");
  ASSERT_EQ(n.InfAdic.obsCont.Count(), 1);
  EXPECT_EQ(n.InfAdic.obsCont.Items(0)->xTexto, "Y");
  EXPECT_EQ(n.Total.ICMSTot.vBC, Currency::Parse("4.05"));
  EXPECT_EQ(n.Total.ICMSTot.vNF, Currency(9));
}

TEST_F(NFeIni, IssuerNumberStateAndCity) {
  // Presence decides, not content. An empty nro= still wins over Numero=10 and leaves the house
  // number empty; SEM NUMERO comes in when neither key is there.
  struct Caso {
    std::string chaves;
    std::string nro;
  } casos[] = {{"", "SEM NUMERO"}, {"Numero=10\n", "10"}, {"nro=\nNumero=10\n", ""}, {"nro=5\nNumero=10\n", "5"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.chaves);
    const TNFe& n = Ler("[Emitente]\nUF=RS\nCidadeCod=4314902\n" + c.chaves).NFe();
    EXPECT_EQ(n.Emit.EnderEmit.nro, c.nro);
    // The state code is derived from the issuer's UF: RS gives 43.
    EXPECT_EQ(n.Ide.cUF, 43);
    EXPECT_EQ(n.Ide.cMunFG, 4314902);
    EXPECT_EQ(n.Emit.EnderEmit.cMun, 4314902);
  }
  const TNFe& n = Ler("[emit]\nUF=XX\ncMunFG=3550308\nCNPJ=11222333000181\n").NFe();
  // XX is no state, which gives code 0 and does not stop the reading.
  EXPECT_EQ(n.Ide.cUF, 0);
  // The city of the taxable event is also accepted under cMunFG inside the issuer's section.
  EXPECT_EQ(n.Ide.cMunFG, 3550308);
  EXPECT_EQ(n.Emit.CNPJCPF, "11222333000181");
}

TEST_F(NFeIni, ReferencedDocumentsAndAuthorisedParties) {
  const TNFe& a =
      Ler(Ini({"[NFref001]", "Tipo=nfe", "refNFe=" + kChave, "[NFRef002]", "IE=123", "CNPJ=1", "[NFref003]", "Tipo=xyz",
               "[NFref004]", "nECF=001", "ModECF=2C", "[NFref005]", "AAMM=2401", "[NFref006]", "refCTe=1"}))
          .NFe();
  // Traced: 001 names its kind, 002 has none and is recognised by its IE, 003 gives the empty
  // element, 004 is recognised by nECF. 005 has no key that tells its kind, which ends the list,
  // so 006 is not reached: four elements.
  ASSERT_EQ(a.Ide.NFref.Count(), 4);
  EXPECT_EQ(a.Ide.NFref.Items(0)->refNFe, kChave);
  EXPECT_EQ(a.Ide.NFref.Items(1)->RefNFP.IE, "123");
  EXPECT_EQ(a.Ide.NFref.Items(1)->RefNFP.CNPJCPF, "1");
  EXPECT_EQ(a.Ide.NFref.Items(2)->RefNF.CNPJ, "");  // unknown kind: an empty element, reading goes on
  EXPECT_EQ(a.Ide.NFref.Items(3)->RefECF.nECF, "001");
  EXPECT_EQ(a.Ide.NFref.Items(3)->RefECF.modelo, ECFModRef2C);

  // Numbering has to start at 001. With that section absent the list ends at once, although 002 is
  // well formed.
  EXPECT_EQ(Ler("[NFref002]\nrefNFe=" + kChave + "\n").NFe().Ide.NFref.Count(), 0);

  const TNFe& b = Ler(Ini({"[autXML001]", "Tipo=x", "[autXML01]", "CPF=123.456.789-09", "[autXML002]",
                           "CNPJCPF=11222333000181", "[autXML004]", "CNPJ=46377222000129"}))
                      .NFe();
  // [autXML001] brings no document, so number 1 is taken from the two-digit [autXML01]. 002
  // follows, and the gap at 003 ends the list before 004: two entries.
  ASSERT_EQ(b.autXML.Count(), 2);
  // The punctuation of the CPF is dropped on reading.
  EXPECT_EQ(b.autXML.Items(0)->CNPJCPF, "12345678909");
  EXPECT_EQ(b.autXML.Items(1)->CNPJCPF, "11222333000181");
}

TEST_F(NFeIni, ItemsAndTheirGroups) {
  const TNFe& n = Ler(Ini({"[Produto001]", "cProd=", "Quantidade=2", "ValorUnitario=12,5", "Unidade=CX", "[DI001001]",
                           "nDi=111", "NumeroDI=222", "dDi=01/02/2024", "[adi001001001]", "nAdicao=3",
                           "[LADI001001002]", "nAdicao=4", "nSeqAdi=9", "[Produto003]", "cProd=C"}))
                      .NFe();
  // [Produto002] is absent, so [Produto003] is never read. An empty cProd= is enough to make 001
  // an item, since the key is present.
  ASSERT_EQ(n.Det.Count(), 1);
  const TProd& p = n.Det.Items(0)->Prod;
  EXPECT_EQ(p.nItem, 1);
  EXPECT_EQ(p.cProd, "");
  // The taxable unit, quantity and unit value are not in the text and repeat the commercial ones:
  // CX, 2 and 12.5.
  EXPECT_EQ(p.uTrib, "CX");
  EXPECT_EQ(p.qTrib, Currency(2));
  EXPECT_DOUBLE_EQ(p.vUnTrib, 12.5);
  ASSERT_EQ(p.DI.Count(), 1);
  // Here the descriptive name wins: NumeroDI replaces the 111 given under nDi.
  EXPECT_EQ(p.DI.Items(0)->nDi, "222");
  // [adi...] and [LADI...] are two names for one list. The nine digits are item, import
  // declaration and addition, so these are additions 1 and 2 of the same declaration.
  ASSERT_EQ(p.DI.Items(0)->adi.Count(), 2);
  EXPECT_EQ(p.DI.Items(0)->adi.Items(0)->nAdicao, 3);
  // Not given for the first addition, and it comes out as 1; the second brings its own 9.
  EXPECT_EQ(p.DI.Items(0)->adi.Items(0)->nSeqAdi, 1);
  EXPECT_EQ(p.DI.Items(0)->adi.Items(1)->nSeqAdi, 9);

  // The pump counter of a fuel item is written under the item's number and read back.
  NotaFiscal& origem = nfe_.NotasFiscais().Add();
  NotaCompletaNFe(origem.NFe());
  TComb& comb = origem.NFe().Det.Items(0)->Prod.comb;
  comb.cProdANP = 320102001;
  comb.descANP = "GASOLINA C COMUM";
  comb.UFcons = "SP";
  comb.encerrante.nBico = 3;
  comb.encerrante.nBomba = 1;
  comb.encerrante.nTanque = 2;
  comb.encerrante.vEncIni = Currency::Parse("1000.5");
  comb.encerrante.vEncFin = Currency::Parse("1050.5");
  // Has to come after the fields are filled and before GerarNFeIni, which refuses a note without a
  // key.
  origem.GerarXML();
  const std::string ini = origem.GerarNFeIni();
  ASSERT_TRUE(TemSecao(ini, "encerrante001"));
  // The fuel group is filled in the first item alone, so no section may appear for the second.
  EXPECT_FALSE(TemSecao(ini, "encerrante002"));
  const Tencerrante& lido = Ler(ini).NFe().Det.Items(0)->Prod.comb.encerrante;
  EXPECT_EQ(lido.nBico, 3);
  EXPECT_EQ(lido.vEncFin, Currency::Parse("1050.5"));
}

TEST_F(NFeIni, TaxSections) {
  NotaFiscal& nota = nfe_.NotasFiscais().Add();
  // An item that is in the note before anything is read. Its base of 77 tells later whether a tax
  // section of the text hit the wrong item.
  TICMS& antes = NovoItem(nota.NFe()).Imposto.ICMS;
  antes.vBC = Currency(77);
  const std::string base = "[Produto001]\ncProd=A\n[Produto002]\ncProd=B\n";
  nota.LerArqIni(base + Ini({"[ICMS001]", "vBC=5", "[ICMS002]", "CSOSN=102", "[IPI002]", "CST=77", "vIPI=9",
                             "[PISST002]", "qBCProd=3", "[COFINSST002]", "vAliqProd=1", "[PISST003]", "x=1"}));
  const TNFe& n = nota.NFe();
  // One item from before plus the two of the text. [PISST003] matches no item read, since the
  // numbers in the section names count the items of the text.
  ASSERT_EQ(n.Det.Count(), 3);
  // The list is appended to: ICMS001 names the first item read, and the item there before keeps its ICMS.
  EXPECT_EQ(n.Det.Items(0)->Imposto.ICMS.vBC, Currency(77));
  EXPECT_EQ(n.Det.Items(1)->Imposto.ICMS.vBC, Currency());  // no CST nor CSOSN: untouched
  const TImposto& b = n.Det.Items(2)->Imposto;
  EXPECT_EQ(b.ICMS.CST, cst00);
  // CSOSN alone is enough to have the ICMS section read, and CST then keeps its first value,
  // cst00.
  EXPECT_EQ(b.ICMS.CSOSN, csosn102);
  // 77 is no IPI code. The whole section is dropped with it, so the vIPI=9 next to it does not
  // arrive either.
  EXPECT_EQ(b.IPI.CST, static_cast<TfscCstIpi>(0));
  EXPECT_EQ(b.IPI.vIPI, Currency());
  EXPECT_EQ(b.PISST.qBCProd, Currency(3));
  EXPECT_EQ(b.COFINSST.vAliqProd, Currency());  // none of the four keys

  const TNFe& m = Ler(Ini({"[Produto001]", "cProd=A", "[PISST001]", "ValorBase=", "Quantidade=", "vBC=10", "[ISSQN001]",
                           "vBC=0", "cMunFG=3550308", "[COFINS001]", "CST=xx", "vCOFINS=4", "[PIS001]", "CST=99",
                           "ValorBase=10", "pPIS=1,65", "Valor=0,17"}))
                      .NFe();
  const TImposto& i = m.Det.Items(0)->Imposto;
  // vBC=10 stands in the section too, but does not count beside the empty ValorBase= and
  // Quantidade=.
  EXPECT_EQ(i.PISST.vBc, Currency());
  // A base of zero makes the reader pass over the ISSQN section, the city code included.
  EXPECT_EQ(i.ISSQN.cMunFG, 0);
  // An unknown CST leaves the COFINS group at its first value, and vCOFINS=4 is not taken.
  EXPECT_EQ(i.COFINS.CST, cof01);
  EXPECT_EQ(i.COFINS.vCOFINS, Currency());
  EXPECT_EQ(i.PIS.CST, pis99);
  // Older and newer key names may be mixed within a section: ValorBase and Valor stand here next
  // to pPIS.
  EXPECT_EQ(i.PIS.vBC, Currency(10));
  EXPECT_EQ(i.PIS.vPIS, Currency::Parse("0.17"));

  NotaFiscal& escrita = nfe_.NotasFiscais().Add();
  NotaCompletaNFe(escrita.NFe());
  escrita.GerarXML();
  const std::string ini = escrita.GerarNFeIni();
  EXPECT_TRUE(TemSecao(ini, "ICMSUFDEST001"));
  // The search is exact in case, so it would find the section under any spelling that starts this
  // way instead of the capitals expected above.
  EXPECT_EQ(ini.find("[ICMSUFDest"), std::string::npos);
}

TEST_F(NFeIni, ClosingGroups) {
  const TNFe& n =
      Ler(Ini({"[Volume001]", "Marca=ACME", "[Lacre001002]", "nLacre=L2", "[lacres001001]", "nLacre=L1", "[vol002]",
               "Especie=CX",  "qVol=3",     "[pag001]",      "tpag=01",   "vPag=10",        "vTroco=5",  "[pag002]",
               "tPag=03",     "vTroco=0",   "[compra]",      "xPed=P-1",  "[procNFe]",      "nProt=135", "cStat=100"}))
          .NFe();
  ASSERT_EQ(n.Transp.Vol.Count(), 2);
  // [Volume001] has no qVol, yet counts as a volume; the missing quantity is 0.
  EXPECT_EQ(n.Transp.Vol.Items(0)->qVol, 0);
  EXPECT_EQ(n.Transp.Vol.Items(0)->marca, "ACME");
  ASSERT_EQ(n.Transp.Vol.Items(0)->Lacres.Count(), 2);
  // The order follows the index in the section name, not the place in the text: [Lacre001002] is
  // written first but gives the second seal.
  EXPECT_EQ(n.Transp.Vol.Items(0)->Lacres.Items(1)->nLacre, "L2");
  EXPECT_EQ(n.Transp.Vol.Items(1)->qVol, 3);
  ASSERT_EQ(n.pag.Count(), 2);
  EXPECT_EQ(n.pag.Items(1)->tPag, fpCartaoCredito);
  // The change belongs to the payment list as a whole, although each payment section may carry it.
  // The zero in [pag002] does not wipe out the 5 read from [pag001].
  EXPECT_EQ(n.pag.vTroco, Currency(5));
  EXPECT_EQ(n.compra.xPed, "P-1");
  // The protocol section is written but not read back, so a text cannot make a note appear
  // authorised.
  EXPECT_EQ(n.procNFe.nProt, "");
  EXPECT_EQ(n.procNFe.cStat, 0);

  // A later value other than zero does replace the earlier one: 5 first, then 3.
  EXPECT_EQ(Ler("[pag001]\ntpag=01\nvTroco=5\n[pag002]\ntpag=01\nvTroco=3\n").NFe().pag.vTroco, Currency(3));

  NotaFiscal& nota = nfe_.NotasFiscais().Add();
  nota.NFe().infRespTec.xContato = "ANTES";
  nota.LerArqIni("[Identificacao]\nnNF=1\n");
  // The text has no section for this group, and what the note held before stays.
  EXPECT_EQ(nota.NFe().infRespTec.xContato, "ANTES");

  NotaFiscal& nfce = nfe_.NotasFiscais().Add();
  NotaCompletaNFCe(nfce.NFe());
  // Emptied to show that the section is still written, with each of its keys and no values.
  nfce.NFe().infRespTec = TinfRespTec{};
  nfce.NFe().procNFe.nProt = "135240000000001";
  nfce.GerarXML();
  const std::string ini = nfce.GerarNFeIni();
  EXPECT_EQ(Secao(ini, "infRespTec"), (std::vector<std::string>{"CNPJ=", "xContato=", "email=", "fone="}));
  // First and last occurrence are the same place, so the key is written once in the whole text.
  // The check further down finds it as the last line of the second payment.
  EXPECT_EQ(ini.find("vTroco"), ini.rfind("vTroco"));
  const std::vector<std::string> pag2 = Secao(ini, "pag002");
  ASSERT_FALSE(pag2.empty());
  EXPECT_EQ(pag2.back(), "vTroco=10");
  EXPECT_NE(Secao(ini, "procNFe"), std::vector<std::string>{});
  // The number set above was written under [procNFe], and reading the same text leaves the field
  // empty.
  EXPECT_EQ(Ler(ini).NFe().procNFe.nProt, "");
}

TEST_F(NFeIni, WritingNeedsTheKeyAndFollowsTheTables) {
  NotaFiscal& nota = nfe_.NotasFiscais().Add();
  NotaCompletaNFe(nota.NFe());
  try {
    nota.GerarNFeIni();
    // Reached only when GerarNFeIni did not throw, since GerarXML has not run and there is no key
    // yet.
    ADD_FAILURE();
  } catch (const EDAZoNFeException& e) {
    EXPECT_EQ(e.Message(), "NFe Inconsistente para gerar INI. Chave Inválida.");
  }
  nota.GerarXML();
  const std::string ini = nota.GerarNFeIni();
  EXPECT_EQ(ini.find("\r\n\r\n"), std::string::npos);
  // The first LF of the text sits one place after the first CR LF pair begins, which rules out a
  // bare LF before it.
  EXPECT_EQ(ini.find('\n'), ini.find("\r\n") + 1);
  for (const std::string& l : Linhas(ini)) EXPECT_FALSE(l.empty());
  const std::vector<std::string> linhas = Linhas(ini);
  EXPECT_EQ(linhas[0], "[infNFe]");
  EXPECT_EQ(linhas[1], "ID=NFe" + nota.NumID());
  // The version is written as a plain number, 4.00 becoming 4.
  EXPECT_EQ(linhas[2], "Versao=4");

  std::vector<std::string> ide;
  // Keys alone are compared here, with their order. The spelling is fixed as well, older names
  // such as Codigo standing next to tpemis and natOp.
  for (const std::string& l : Secao(ini, "Identificacao")) ide.push_back(Chave(l));
  EXPECT_EQ(ide, (std::vector<std::string>{"cUF",     "Codigo",      "natOp",   "indPag",  "Modelo", "Serie",
                                           "nNF",     "dEmi",        "dSaiEnt", "hSaiEnt", "tpNF",   "idDest",
                                           "cMunFG",  "tpAmb",       "tpImp",   "tpemis",  "finNFe", "indFinal",
                                           "indPres", "indIntermed", "procEmi", "verProc", "dhCont", "xJust"}));
  std::vector<std::string> secoes;
  for (const std::string& l : linhas)
    if (l[0] == '[') secoes.push_back(l);
  // Each item is followed by its own tax sections before the next item starts, and the groups of
  // the whole note come after the last item.
  const std::vector<std::string> esperadas = {
      "[infNFe]",        "[Identificacao]", "[Emitente]",        "[Destinatario]", "[Produto001]",   "[ICMS001]",
      "[ICMSUFDEST001]", "[PIS001]",        "[COFINS001]",       "[Produto002]",   "[ICMS002]",      "[ICMSUFDEST002]",
      "[PIS002]",        "[COFINS002]",     "[Total]",           "[ISSQNtot]",     "[retTrib]",      "[Transportador]",
      "[Volume001]",     "[Lacre001001]",   "[Lacre001002]",     "[Fatura]",       "[Duplicata001]", "[Duplicata002]",
      "[pag001]",        "[infIntermed]",   "[DadosAdicionais]", "[cana]",         "[infRespTec]",   "[procNFe]"};
  EXPECT_EQ(secoes, esperadas);
  // Written dates are day/month/year with the time behind them, or without one when the field is a
  // plain date. Decimals use a comma.
  EXPECT_NE(ini.find("dEmi=05/04/2024 10:20:30\r\n"), std::string::npos);
  EXPECT_NE(ini.find("dVenc=05/05/2024\r\n"), std::string::npos);
  EXPECT_NE(ini.find("pPIS=1,65\r\n"), std::string::npos);

  // Switched to NFC-e before the note is added; the message below then names NFCe instead of NFe.
  nfe_.Configuracoes().Geral().SetModeloDF(moNFCe);
  NotaFiscal& nfce = nfe_.NotasFiscais().Add();
  NotaCompletaNFCe(nfce.NFe());
  try {
    nfce.GerarNFeIni();
    ADD_FAILURE();
  } catch (const EDAZoNFeException& e) {
    EXPECT_EQ(e.Message(), "NFCe Inconsistente para gerar INI. Chave Inválida.");
  }
}

// A note with every group that the INI form carries, in the version asked.
void NotaRica(TNFe& n, double versao) {
  // The base note brings the first two items and one volume. Everything below adds to it, so the
  // indexes used here rest on what that function fills.
  NotaCompletaNFe(n, versao);
  TIde& ide = n.Ide;
  ide.cMunFG = 3509502;  // not the issuer's city
  ide.tpEmis = teContingencia;
  ide.dhCont = EncodeDateTime(2024, 4, 5, 9, 15, 0);
  ide.xJust = "FALHA NA COMUNICACAO COM A SEFAZ";
  ide.dSaiEnt = EncodeDateTime(2024, 4, 5, 14, 5, 0);
  ide.hSaiEnt = EncodeTime(14, 5, 0);
  ide.finNFe = fnDevolucao;
  ide.NFref.New()->refNFe = kChave;
  TNFrefCollectionItem& nf = *ide.NFref.New();
  // These groups are filled by position, so a member inserted or moved in the struct would shift
  // the values that follow.
  nf.RefNF = {{}, 35, "2403", "11222333000181", 1, 2, 3};
  TNFrefCollectionItem& nfp = *ide.NFref.New();
  nfp.RefNFP = {{}, 35, "2403", "12345678909", "123456789", "04", 1, 9};
  ide.NFref.New()->refCTe = "35240411222333000181570010000001231123456706";
  TNFrefCollectionItem& ecf = *ide.NFref.New();
  ecf.RefECF = {{}, ECFModRef2D, "001", "000123"};
  n.Emit.xFant = "LOJA";
  n.Emit.IM = "12345";
  n.Emit.CNAE = "4781400";
  n.Emit.EnderEmit.xCpl = "LOJA 2";
  n.Dest.IM = "998877";
  n.Dest.Email = "cliente@exemplo.com.br";
  n.Dest.EnderDest.fone = "1144445555";
  // Pickup and delivery place get the same contents, so one list of values exercises both
  // sections.
  for (TLocal* l : {&n.Retirada, &n.Entrega}) {
    l->CNPJCPF = "46377222000129";
    l->xNome = "DEPOSITO CENTRAL";
    l->xLgr = "RUA B";
    l->nro = "5";
    l->xCpl = "GALPAO 3";
    l->xBairro = "DISTRITO";
    l->cMun = 3509502;
    l->xMun = "CAMPINAS";
    l->UF = "SP";
    l->CEP = 13000000;
    l->cPais = 1058;
    l->xPais = "BRASIL";
    l->fone = "1932323232";
    l->Email = "deposito@exemplo.com.br";
    l->IE = "244000000110";
  }
  n.autXML.New()->CNPJCPF = "46377222000129";
  n.autXML.New()->CNPJCPF = "12345678909";

  TProd& p = n.Det.Items(0)->Prod;
  p.NVE.New()->NVE = "AA0001";
  TRastroCollectionItem& r = *p.rastro.New();
  r.nLote = "L1";
  r.qLote = Currency(2);
  r.dFab = EncodeDate(2024, 1, 2);
  r.dVal = EncodeDate(2025, 1, 2);
  TDICollectionItem& di = *p.DI.New();
  di.nDi = "2401234567";
  di.dDi = EncodeDate(2024, 3, 1);
  di.xLocDesemb = "SANTOS";
  di.UFDesemb = "SP";
  di.dDesemb = EncodeDate(2024, 3, 2);
  di.tpViaTransp = tvMaritima;
  di.vAFRMM = Currency(12);
  di.tpIntermedio = tiContaOrdem;
  di.CNPJ = "46377222000129";
  di.UFTerceiro = "RJ";
  di.cExportador = "EXP1";
  TAdiCollectionItem& adi = *di.adi.New();
  adi.nAdicao = 1;
  adi.nSeqAdi = 1;
  adi.cFabricante = "FAB";
  adi.vDescDI = Currency(1);
  // The first export has a registration and no drawback number, the second a drawback number
  // alone. Each must come back in its own place, although neither is complete.
  TdetExportCollectionItem& semDraw = *p.detExport.New();
  semDraw.nRE = "240000000001";
  semDraw.chNFe = kChave;
  semDraw.qExport = Currency(1);
  p.detExport.New()->nDraw = "20240001";
  // The medicine group depends on the layout: from 4.00 on it has the product's registration code,
  // before that lot, quantity and dates.
  if (versao >= 4) {
    TmedCollectionItem& med = *p.med.New();
    med.cProdANVISA = "1234567890123";
    med.vPMC = Currency(10);
  } else {
    TmedCollectionItem& med = *p.med.New();
    med.nLote = "ML1";
    med.qLote = Currency(1);
    med.dFab = EncodeDate(2024, 1, 1);
    med.dVal = EncodeDate(2026, 1, 1);
    med.vPMC = Currency(10);
  }
  TImposto& imp = n.Det.Items(0)->Imposto;
  imp.vTotTrib = Currency::Parse("12.34");
  imp.IPI.CST = ipi53;
  imp.IPI.cEnq = "301";
  imp.PIS.CST = pis49;
  imp.PIS.vBC = Currency(50);
  imp.PIS.pPIS = Currency::Parse("1.65");
  // 1.65 percent of 50 is 0.825, rounded to 0.83. COFINS below is 7.6 percent of 50, exactly 3.80.
  imp.PIS.vPIS = Currency::Parse("0.83");
  imp.COFINS.CST = cof49;
  imp.COFINS.vBC = Currency(50);
  imp.COFINS.pCOFINS = Currency::Parse("7.6");
  imp.COFINS.vCOFINS = Currency::Parse("3.80");
  // This group is given by quantity and value per unit, 2 x 0.5 = 1, and has no percentage.
  imp.PISST.qBCProd = Currency(2);
  imp.PISST.vAliqProd = Currency::Parse("0.5");
  imp.PISST.vPIS = Currency(1);
  imp.ICMSUFDest = {{},           Currency(50),  Currency(50), Currency(2), Currency(18),
                    Currency(12), Currency(100), Currency(1),  Currency(3), Currency()};
  imp.II = {{}, Currency(40), Currency(1), Currency(4), Currency(0)};

  TDetCollectionItem& comb = NovoItem(n, 3);
  comb.Prod.comb.cProdANP = 320102001;
  comb.Prod.comb.descANP = "GASOLINA C COMUM";
  comb.Prod.comb.UFcons = "SP";
  comb.Prod.comb.encerrante = {{}, 3, 1, 2, Currency(1000), Currency(1050)};
  comb.Imposto.COFINSST.vBC = Currency(10);
  comb.Imposto.COFINSST.pCOFINS = Currency(3);
  // 3 percent of the base of 10.
  comb.Imposto.COFINSST.vCOFINS = Currency::Parse("0.3");

  TDetCollectionItem& servico = NovoItem(n, 4);
  servico.Prod.CFOP = "5933";
  // A service item is taxed by ISSQN, so the ICMS group that came with the new item is emptied.
  servico.Imposto.ICMS = TICMS{};
  servico.Imposto.ISSQN.vBC = Currency(100);
  servico.Imposto.ISSQN.vAliq = Currency(5);
  servico.Imposto.ISSQN.vISSQN = Currency(5);
  servico.Imposto.ISSQN.cMunFG = 3550308;
  // From layout 3.10 on the service code has a point and the tax situation stays empty; before
  // that it is four digits with a situation.
  servico.Imposto.ISSQN.cListServ = versao >= 3.10 ? "01.01" : "0101";
  servico.Imposto.ISSQN.cSitTrib = versao >= 3.10 ? ISSQNcSitTribVazio : ISSQNcSitTribNORMAL;
  servico.Imposto.ISSQN.cPais = 1058;

  // The service totals repeat item 4, the one service: base 100 and tax 5.
  n.Total.ISSQNtot.vServ = Currency(100);
  n.Total.ISSQNtot.vBC = Currency(100);
  n.Total.ISSQNtot.vISS = Currency(5);
  n.Total.ISSQNtot.dCompet = EncodeDate(2024, 4, 5);
  n.Total.ISSQNtot.cRegTrib = RTISSMicroempresaMunicipal;
  n.Total.retTrib.vRetPIS = Currency(1);
  n.Transp.veicTransp = {{}, "ABC1234", "SP", "RNTC1"};
  TreboqueCollectionItem& reboque = *n.Transp.Reboque.New();
  reboque = {{}, "XYZ9876", "PR", "RNTC2"};
  n.Transp.Vol.Items(0)->marca = "ACME";
  n.Transp.Vol.Items(0)->nVol = "1/2";
  n.InfAdic.infAdFisco = "FISCO";
  n.InfAdic.obsCont.New()->xCampo = "CAMPO1";
  // Items(0) is taken to be the element added on the line above, so the base note must bring no
  // remarks of its own.
  n.InfAdic.obsCont.Items(0)->xTexto = "TEXTO1";
  n.InfAdic.obsFisco.New()->xCampo = "CAMPO2";
  n.InfAdic.obsFisco.Items(0)->xTexto = "TEXTO2";
  n.InfAdic.procRef.New()->nProc = "PROC1";
  n.InfAdic.procRef.Items(0)->indProc = ipJusticaFederal;
  n.exporta.UFSaidaPais = "SP";
  n.exporta.xLocExporta = "PORTO DE SANTOS";
  n.compra.xPed = "PED-9";
  n.cana.safra = "2023/2024";
  n.cana.ref = "03/2024";
  n.cana.qTotMes = 1.5;
  n.cana.qTotAnt = 2.25;
  // Month plus earlier balance: 1.5 + 2.25 = 3.75. The net value below is 10 - 1 = 9.
  n.cana.qTotGer = 3.75;
  n.cana.vFor = Currency(10);
  n.cana.vTotDed = Currency(1);
  n.cana.vLiqFor = Currency(9);
  TForDiaCollectionItem& dia = *n.cana.fordia.New();
  dia.dia = 5;
  dia.qtde = Currency::Parse("1.5");
  TDeducCollectionItem& deduc = *n.cana.deduc.New();
  deduc.xDed = "FRETE";
  deduc.vDed = Currency(1);
  n.infIntermed.CNPJ = "46377222000129";
  n.infIntermed.idCadIntTran = "LOJA-XYZ";
}

class NFeIniIdaEVolta : public NFeIni {
 protected:
  // GerarNFeIni, LerArqIni into a new note, then GerarXML: the same XML.
  void Conferir(const std::function<void(TNFe&)>& preencher) {
    NotaFiscal& original = nfe_.NotasFiscais().Add();
    preencher(original.NFe());
    // Runs before GerarNFeIni because it gives the note its key. The result is kept as a string of
    // its own for the comparison with the second note.
    const std::string xml = original.GerarXML();
    const std::string ini = original.GerarNFeIni();
    NotaFiscal& lida = nfe_.NotasFiscais().Add();
    lida.LerArqIni(ini);
    // LerArqIni has already generated this XML. A group lost or altered on the way through the
    // text shows up here, with the INI text in the failure message.
    EXPECT_EQ(lida.XML(), xml) << ini;
    // Writing the note once more also catches values that the text carries but the XML does not
    // show.
    EXPECT_EQ(lida.GerarNFeIni(), ini);
  }
};

TEST_F(NFeIniIdaEVolta, RichNotesOfEveryLayoutComeBackWhole) {
  // The three NF-e layouts are needed because NotaRica fills the medicine differently from 4.00 on
  // and the service item differently from 3.10 on.
  struct Caso {
    const char* nome;
    std::function<void(TNFe&)> preencher;
  } casos[] = {
      {"NF-e 4.00", [](TNFe& n) { NotaRica(n, 4); }},
      {"NF-e 3.10 with a medicine", [](TNFe& n) { NotaRica(n, 3.10); }},
      {"NF-e 2.00 with hSaiEnt", [](TNFe& n) { NotaRica(n, 2); }},
      {"NFC-e 4.00", [](TNFe& n) { NotaCompletaNFCe(n); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Conferir(c.preencher);
  }
}

TEST_F(NFeIniIdaEVolta, TheMendedAsymmetriesAreWrittenUnderKeysTheReaderReads) {
  NotaFiscal& nota = nfe_.NotasFiscais().Add();
  NotaRica(nota.NFe(), 4);
  nota.GerarXML();
  const std::string ini = nota.GerarNFeIni();
  // Looks at the fields themselves, where the round trip compares whole texts: a group missing
  // from both XMLs would still match there.
  const TNFe& n = Ler(ini).NFe();
  EXPECT_EQ(n.autXML.Count(), 2);
  EXPECT_EQ(n.Entrega.xNome, "DEPOSITO CENTRAL");
  EXPECT_EQ(n.Entrega.CEP, 13000000);
  EXPECT_EQ(n.Retirada.IE, "244000000110");
  EXPECT_EQ(n.Dest.IM, "998877");
  // Index 4 is the fifth reference of NotaRica, after NFe, NF, NFP and CTe, so it also shows that
  // the four before it were recognised.
  EXPECT_EQ(n.Ide.NFref.Items(4)->RefECF.modelo, ECFModRef2D);
  EXPECT_DOUBLE_EQ(n.Ide.dhCont, EncodeDateTime(2024, 4, 5, 9, 15, 0));
  EXPECT_DOUBLE_EQ(n.Ide.hSaiEnt, EncodeTime(14, 5, 0));
  // Differs from the issuer's city, so it cannot come from the fallback to the issuer's code and
  // must have been written and read under its own key.
  EXPECT_EQ(n.Ide.cMunFG, 3509502);
  const TProd& p = n.Det.Items(0)->Prod;
  ASSERT_EQ(p.detExport.Count(), 2);
  EXPECT_EQ(p.detExport.Items(0)->nRE, "240000000001");
  EXPECT_EQ(p.detExport.Items(1)->nDraw, "20240001");
  const TImposto& imp = n.Det.Items(0)->Imposto;
  EXPECT_EQ(imp.PIS.vPIS, Currency::Parse("0.83"));
  EXPECT_EQ(imp.COFINS.vBC, Currency(50));
  EXPECT_EQ(imp.IPI.cEnq, "301");
  EXPECT_EQ(imp.IPI.CST, ipi53);
  EXPECT_EQ(imp.PISST.qBCProd, Currency(2));
  EXPECT_EQ(n.compra.xPed, "PED-9");
}

// The INI forms give the same results whatever the format settings and the process locale.
TEST_F(NFeIniIdaEVolta, SameResultsUnderEveryLocale) {
  // Mixes both number styles, 1.234,56 and 2.5, with dates whose day and month could be confused,
  // such as 05/04.
  const std::string ini = Ini({"[Identificacao]", "nNF=3", "dEmi=05/04/2024 10:20:30", "[Produto001]", "cProd=A",
                               "vProd=1.234,56", "vUnCom=2.5", "[Duplicata001]", "nDup=1", "dVenc=31/12/2024"});
  std::string textoBase;
  std::string xmlBase;
  // Copied into a string, because the pointer that setlocale returns may be overwritten by the
  // calls in the loop.
  const std::string localeAntes = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "pt_BR.UTF-8"}) {
    // A locale that is not installed is skipped. The C locale always exists, so at least the
    // passes under it run.
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    for (const TFormatSettings& formato : {testformat::Brazilian(), testformat::American()}) {
      // The format settings hold for the rest of this pass and end with the scope, before the next
      // pair is tried.
      testformat::Scoped escopo(formato);
      SCOPED_TRACE(std::string(locale) + " " + formato.ShortDateFormat);
      const TNFe& n = Ler(ini).NFe();
      EXPECT_DOUBLE_EQ(n.Ide.dEmi, EncodeDateTime(2024, 4, 5, 10, 20, 30));
      EXPECT_EQ(n.Det.Items(0)->Prod.vProd, Currency::Parse("1234.56"));
      EXPECT_DOUBLE_EQ(n.Det.Items(0)->Prod.vUnCom, 2.5);
      EXPECT_DOUBLE_EQ(n.Cobr.Dup.Items(0)->dVenc, EncodeDate(2024, 12, 31));

      NotaFiscal& rica = nfe_.NotasFiscais().Add();
      NotaRica(rica.NFe(), 4);
      const std::string xml = rica.GerarXML();
      const std::string texto = rica.GerarNFeIni();
      // The first pass sets the texts that each later combination of locale and format settings
      // has to reproduce.
      if (textoBase.empty()) {
        textoBase = texto;
        xmlBase = xml;
      }
      EXPECT_EQ(texto, textoBase);
      // Reading the text under the current settings must also give the XML of the first pass, so
      // reader and generator are both covered.
      EXPECT_EQ(Ler(texto).XML(), xmlBase);
    }
  }
  // The locale belongs to the whole process, so the earlier one is put back for the tests that
  // follow.
  std::setlocale(LC_ALL, localeAntes.c_str());
  // Shows that the loop compared something at all.
  EXPECT_FALSE(textoBase.empty());
}

TEST_F(NFeIni, TheListAddsOneNoteAndWritesTheFirst) {
  TNotasFiscais& lista = nfe_.NotasFiscais();
  EXPECT_EQ(lista.GerarIni(), "");
  // The doubled backslashes leave the escapes as plain characters in the argument, so LoadFromIni
  // itself has to turn them into line breaks and the \xE3 into the accented letter of João.
  EXPECT_TRUE(
      lista.LoadFromIni("[Identificacao]\\x0D\\x0AnNF=41\\x0D\\x0A[Emitente]\\x0D\\x0AUF=SP\\x0D\\x0ACNPJ="
                        "11222333000181\\x0D\\x0AxNome=Jo\\xE3o"));
  ASSERT_EQ(lista.Count(), 1);
  EXPECT_EQ(lista[0].NFe().Ide.nNF, 41);
  EXPECT_EQ(lista[0].NFe().Emit.xNome, "João");
  for (int i = 0; i < 2; ++i) {
    NotaFiscal& outra = lista.Add();
    NotaCompletaNFe(outra.NFe());
    outra.GerarXML();
  }
  const std::string ini = lista.GerarIni();
  // Two more notes are in the list by now, yet the text is that of the first one alone.
  EXPECT_EQ(ini, lista[0].GerarNFeIni());
  EXPECT_NE(ini.find("nNF=41"), std::string::npos);
}

TEST_F(NFeIni, TextOrFile) {
  testsupport::TempDir pasta;
  const fs::path arquivo = pasta / "nota.ini";
  std::ofstream(arquivo) << "[Identificacao]\r\nnNF=99\r\n";
  // The same argument of LerArqIni takes either INI text or the path of a file.
  EXPECT_EQ(Ler(arquivo.string()).NFe().Ide.nNF, 99);

  // Neither value is INI text or an existing file. The first is refused as text, the second is
  // taken for a file name and reported as not found.
  struct Caso {
    std::string argumento;
    std::string mensagem;
  } casos[] = {{"<NFe/>", "String INI informada não é válida."}, {"x.ini", "Arquivo: x.ini não encontrado."}};
  for (const Caso& c : casos) {
    try {
      Ler(c.argumento);
      ADD_FAILURE() << c.argumento;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.mensagem);
    }
  }
}

TEST_F(NFeIni, StrictNumbersAndDatesStopTheReading) {
  // Common beginning of the cases: the number and one item are read before the part that fails.
  const std::string inicio = "[Identificacao]\nnNF=5\n[Produto001]\ncProd=A\n";
  // Unlike Serie, which falls back to its default, these numbers and dates stop the reading.
  // [ISSQN001] with vBC=10 and nothing more fails too, so a missing value is not taken as zero
  // there.
  struct Caso {
    std::string resto;
    int itens;
    std::function<void(const TNFe&)> lidoAntes;
  } casos[] = {
      {"[DI001001]\nnDi=1\n[LADI001001001]\nnAdicao= x\n", 1,
       [](const TNFe& n) { EXPECT_EQ(n.Det.Items(0)->Prod.DI.Items(0)->nDi, "1"); }},
      {"[ISSQN001]\nvBC=10\n", 1, [](const TNFe& n) { EXPECT_EQ(n.Det.Items(0)->Imposto.ISSQN.vBC, Currency(10)); }},
      {"[ISSQN001]\nvBC=10\ncMunFG=abc\n", 1, [](const TNFe&) {}},
      {"[Volume001]\nqVol=x\n", 1, [](const TNFe& n) { EXPECT_EQ(n.Transp.Vol.Count(), 1); }},
      {"[forDia001]\ndia=x\n", 1, [](const TNFe& n) { EXPECT_EQ(n.cana.fordia.Count(), 1); }},
      {"[Duplicata001]\nnDup=1\ndVenc=32/01/2024\n", 1, [](const TNFe& n) { EXPECT_EQ(n.Cobr.Dup.Count(), 1); }},
      {"[ISSQNtot]\nvServ=3\ndCompet=amanha\n", 1,
       [](const TNFe& n) { EXPECT_EQ(n.Total.ISSQNtot.vServ, Currency(3)); }},
      {"[rastro001001]\nnLote=L\ndFab=x\n", 1, [](const TNFe&) {}},
      // The same section twice is one section: the date fails after the number was read, before any item.
      {"[Identificacao]\ndhEmi=x\n", 0, [](const TNFe&) {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.resto);
    NotaFiscal* nota = nullptr;
    // A message that is not empty means that a conversion error was raised.
    EXPECT_NE(Falha(inicio + c.resto, nota), "");
    // What was read before the failure stays in the note; nothing is rolled back.
    EXPECT_EQ(nota->NFe().Ide.nNF, 5);
    // Stops the test on a mismatch, because the checks in lidoAntes go straight to the first item.
    ASSERT_EQ(nota->NFe().Det.Count(), c.itens);
    c.lidoAntes(nota->NFe());
    EXPECT_EQ(nota->XML(), "");  // the generation never ran
  }
}

}  // namespace
