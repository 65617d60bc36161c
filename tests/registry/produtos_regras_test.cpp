// The product record's rules without a window: the checks before saving, the CEST requirement, the rates the
// situation codes lock, units, bar codes, the price panel's arithmetic, and the copy of a product.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "base/text_routines.h"
#include "platform/db/query.h"
#include "registry/codigo_barras_produto.h"
#include "registry/preco_venda_produto.h"
#include "registry/produtos_regras.h"
#include "entities/unidades_medida.h"
#include "support/format_settings_scope.h"
#include "support/schema_db_test.h"

namespace {

using namespace produtos_regras;

// Checks the product rules with plain calls and compares their answers with fixed tables. The save
// checks take a product that passes them all, change one thing in a fresh copy and compare the
// refusal; look-ups and random draws are replaced by small lambdas. Objects that remember locked
// rates are driven by a series of code changes, so the order of the calls matters there. The last
// tests run against a schema database seeded before each one, because the CEST count, the search
// for a taken bar code and the product copy work on stored rows.
TProdutoVerificado ProdutoValido() {
  TProdutoVerificado p;
  p.Nome = "CANETA";
  p.Grupo = "MERCEARIA";
  p.Tipo = 'P';
  p.Ncm = "96081000";
  p.Un = "UN";
  p.CodCfop = "5102";
  p.CstICMSEnt = "000";
  p.CstPISEnt = "50";
  p.CstCOFINSEnt = "50";
  p.CstICMS = "000";
  p.CstPIS = "01";
  p.CstCOFINS = "01";
  p.ValCompra = Currency(2);
  p.ValAquisicao = Currency(2);
  p.ValVenda = Currency(4);
  return p;
}

// One row of the table: a change to a valid product and its environment, and the refusal that must
// follow. A null message leaves the text uncompared, while the tab and the editor are compared in
// every refused case. In a passing case neither is looked at.
struct TCasoVerificacao {
  const char* nome;
  std::function<void(TProdutoVerificado&, TAmbienteProduto&)> mudar;
  int verificacao;  // 0: passes
  const char* mensagem = nullptr;
  TAba aba = TAba::Nenhuma;
  TFoco foco = TFoco::Nenhum;
};

TEST(VerificarProduto, EachCheckRefusesWithItsMessageTabAndEditor) {
  // The first row breaks many rules at once and still expects check 1, since one call reports a
  // single failure, the first in number order. Near the price limit, a sale price equal to the
  // acquisition value of 2 passes and 1.99 is refused.
  const TCasoVerificacao casos[] = {
      {"everything missing", [](auto& p, auto&) { p = TProdutoVerificado{}; }, 1, "Informe o nome do produto.",
       TAba::Geral, TFoco::Nome},
      {"code taken", [](auto& p, auto&) { p.CodBarras = "789"; }, 2, "Código de barras já cadastrado.", TAba::Nenhuma,
       TFoco::Nenhum},
      {"no group", [](auto& p, auto&) { p.Grupo = ' '; }, 3, "Selecione um Grupo de Produtos.", TAba::Geral,
       TFoco::Grupo},
      {"no NCM", [](auto& p, auto&) { p.Ncm.clear(); }, 4, "Selecione um NCM.", TAba::Geral, TFoco::Ncm},
      {"fuel 60/30/0",
       [](auto& p, auto&) {
         // The shares add up to 60 + 30 + 0 = 90, so check 5 refuses. The rows below mark the
         // limits: 99.99 and 100.01 are refused, 60 + 40 passes, and so does a fuel with all three
         // shares left at zero.
         p.Tipo = 'C';
         p.Glp = Currency(60);
         p.Gnn = Currency(30);
       },
       5, "A soma dos campos pGLP + pGNn + pGNi deve ser igual a 100 %", TAba::Nenhuma, TFoco::Glp},
      {"fuel 99.99", [](auto& p, auto&) { p.Tipo = 'G', p.Glp = Currency::Parse("99.99"); }, 5, nullptr,
       TAba::Nenhuma, TFoco::Glp},
      {"fuel 100.01", [](auto& p, auto&) { p.Tipo = "C", p.Glp = Currency::Parse("100.01"); }, 5, nullptr,
       TAba::Nenhuma, TFoco::Glp},
      {"fuel 60/40/0", [](auto& p, auto&) { p.Tipo = 'C', p.Glp = Currency(60), p.Gnn = Currency(40); }, 0, nullptr, TAba::Nenhuma, TFoco::Nenhum},
      {"fuel 0/0/0", [](auto& p, auto&) { p.Tipo = 'G'; }, 0, nullptr, TAba::Nenhuma, TFoco::Nenhum},
      {"empty CEST table", [](auto& p, auto&) { p.CstICMS = "060", p.Ncm = "00000000"; }, 6,
       "A tabela de CEST está vazia, contate o suporte técnico.", TAba::Nenhuma, TFoco::Nenhum},
      {"CEST needed", [](auto& p, auto&) { p.CstICMS = "060"; }, 7, "Informe o código CEST", TAba::Geral, TFoco::Cest},
      {"CEST given", [](auto& p, auto&) { p.CstICMS = "060", p.Cest = "1900100"; }, 0, nullptr, TAba::Nenhuma, TFoco::Nenhum},
      {"code 00 never needs one", [](auto& p, auto&) { p.CstICMS = "000", p.Ncm = "00000000"; }, 0, nullptr, TAba::Nenhuma, TFoco::Nenhum},
      {"CSOSN 500 under Simples",
       [](auto& p, auto& a) {
         // Code 500 asks for a CEST under this regime but not under CRT 3. The product keeps its
         // usual NCM, for which the stub reports a filled table, so the refusal is check 7 and not
         // check 6.
         a.CRT = 1;
         p.CstICMS = "500";
       },
       7, nullptr, TAba::Geral, TFoco::Cest},
      {"purchase price 0", [](auto& p, auto&) { p.ValCompra = Currency(0); }, 8,
       "O valor de compra deve ser MAIOR que zero.", TAba::Geral, TFoco::ValCompra},
      {"sale price 0", [](auto& p, auto&) { p.ValVenda = Currency(0), p.ValAquisicao = Currency(0); }, 9,
       "O valor de venda deve ser MAIOR que zero.", TAba::Geral, TFoco::ValVenda},
      {"sale equal to acquisition", [](auto& p, auto&) { p.ValVenda = Currency(2); }, 0, nullptr, TAba::Nenhuma, TFoco::Nenhum},
      {"one cent below acquisition", [](auto& p, auto&) { p.ValVenda = Currency::Parse("1.99"); }, 10,
       "O valor de venda deve ser MAIOR que o valor da aquisição.", TAba::Geral, TFoco::ValVenda},
      {"no unit", [](auto& p, auto&) { p.Un.clear(); }, 11, "Selecione uma unidade.", TAba::Geral, TFoco::Unidade},
      {"NFC-e without CFOP", [](auto& p, auto& a) { a.NFCeAtivado = true, p.CodCfop.clear(); }, 12,
       "Informe o CFOP para NFC-e/CF-e", TAba::ImpSaida, TFoco::Cfop},
      {"SAT without CFOP", [](auto& p, auto& a) { a.SatEmUso = true, p.CodCfop.clear(); }, 12, nullptr,
       TAba::ImpSaida, TFoco::Cfop},
      {"no CFOP, neither NFC-e nor SAT", [](auto& p, auto&) { p.CodCfop.clear(); }, 0, nullptr, TAba::Nenhuma, TFoco::Nenhum},
      {"entry ICMS", [](auto& p, auto&) { p.CstICMSEnt.clear(); }, 13, "Informe o CST do ICMS de entrada.",
       TAba::ImpEntrada, TFoco::IcmsEntrada},
      {"entry PIS", [](auto& p, auto&) { p.CstPISEnt.clear(); }, 14, "Informe o CST do PIS de entrada.",
       TAba::ImpEntrada, TFoco::PisEntrada},
      {"entry COFINS", [](auto& p, auto&) { p.CstCOFINSEnt.clear(); }, 15, "Informe o CST do COFINS de entrada.",
       TAba::ImpEntrada, TFoco::CofinsEntrada},
      {"exit ICMS", [](auto& p, auto&) { p.CstICMS.clear(); }, 16, "Informe o CST do ICMS de venda.", TAba::ImpSaida,
       TFoco::IcmsSaida},
      {"exit PIS", [](auto& p, auto&) { p.CstPIS.clear(); }, 17, "Informe o CST do PIS de venda.", TAba::ImpSaida,
       TFoco::PisSaida},
      {"exit COFINS", [](auto& p, auto&) { p.CstCOFINS.clear(); }, 18, "Informe o CST do COFINS de venda.",
       TAba::ImpSaida, TFoco::CofinsSaida},
      {"no digital books: price 0 and no codes",
       [](auto& p, auto& a) {
         // With this flag off, the zero purchase price and the six empty tax codes pass together,
         // although rows above show each of them refused by itself. The sale price is still 4
         // against an acquisition value of 2, so checks 9 and 10 have nothing to refuse.
         a.ObrigadoSPEDA = false;
         p.ValCompra = Currency(0);
         p.CstICMSEnt = p.CstPISEnt = p.CstCOFINSEnt = p.CstICMS = p.CstPIS = p.CstCOFINS = "";
       },
       0, nullptr, TAba::Nenhuma, TFoco::Nenhum},
      {"service without NCM, CEST and codes",
       [](auto& p, auto& a) {
         // For a service, the empty NCM, the empty CFOP with NFC-e on and code 060 without a CEST
         // would otherwise meet checks 4, 12 and 7. The exit ICMS code stays filled, so this row
         // does not show whether a service may leave that one empty.
         p.Tipo = "S";
         p.Ncm = p.CodCfop = "";
         p.CstICMSEnt = p.CstPISEnt = p.CstCOFINSEnt = p.CstPIS = p.CstCOFINS = "";
         p.CstICMS = "060";
         a.NFCeAtivado = true;
       },
       0, nullptr, TAba::Nenhuma, TFoco::Nenhum},
  };
  for (const TCasoVerificacao& c : casos) {
    // Product and environment are built anew on each pass; a change left over from one row could
    // make a later row fail at an earlier check.
    TProdutoVerificado p = ProdutoValido();
    TAmbienteProduto ambiente;
    c.mudar(p, ambiente);
    std::vector<std::string> ncmsContados;
    TConsultasProduto consultas;
    consultas.CodigoBarrasExiste = [](const std::string& codigo) { return codigo == "789"; };
    // Stands in for the count over the CEST table. NCM 00000000 gets an empty count, which leads
    // to check 6; any other NCM gets a filled one, which leads to check 7 when the code needs a
    // CEST and none is given.
    consultas.ContarCest = [&](const std::string& ncm) {
      ncmsContados.push_back(ncm);
      return ncm == "00000000" ? TContagemCest{} : TContagemCest{5, 1};
    };
    const std::optional<TFalhaProduto> falha = VerificarProduto(p, ambiente, consultas);
    // A passing row ends here, because the comparisons below read through an optional that is
    // empty when nothing was refused.
    if (c.verificacao == 0) {
      EXPECT_FALSE(falha) << c.nome << ": " << falha->Mensagem;
      continue;
    }
    // An unexpected pass ends the whole test at this row, since the next lines dereference the
    // result. The remaining rows are then not run.
    ASSERT_TRUE(falha) << c.nome;
    EXPECT_EQ(falha->Verificacao, c.verificacao) << c.nome;
    if (c.mensagem) {
      EXPECT_EQ(falha->Mensagem, c.mensagem) << c.nome;
    }
    EXPECT_EQ(falha->Aba, c.aba) << c.nome;
    EXPECT_EQ(falha->Foco, c.foco) << c.nome;
  }
}

TEST(VerificarProduto, OnlyTheCodesThatCarryTaxSubstitutionAskForACest) {
  // With CRT 3 the origin digit does not count: 010, 060, 170 and 290 all ask for a CEST by their
  // last two digits. With CRT 1 the whole code decides, so 500 asks for one and 060 does not, the
  // reverse of CRT 3.
  const struct {
    const char* cst;
    int crt;
    bool exige;
  } casos[] = {{"010", 3, true}, {"030", 3, true}, {"060", 3, true}, {"170", 3, true}, {"290", 3, true},
               {"000", 3, false}, {"020", 3, false}, {"500", 3, false}, {"201", 1, true}, {"202", 2, true},
               {"203", 1, true},  {"500", 1, true},  {"900", 1, true},  {"101", 1, false}, {"060", 1, false},
               {"", 3, false}};
  for (const auto& c : casos) EXPECT_EQ(ExigeCest(c.cst, c.crt), c.exige) << c.cst << " " << c.crt;
  // Under CRT 3 the stored code is the origin digit followed by the situation code, \"0\" and
  // \"60\" giving 060. Under CRT 1 the origin is left out, and the reading back below follows the
  // same split.
  EXPECT_EQ(ComporCstIcms("0", "60", 3), "060");
  EXPECT_EQ(ComporCstIcms("0", "500", 1), "500");
  EXPECT_EQ(CodigoIcmsDoCampo("260", 3), "60");
  EXPECT_EQ(CodigoIcmsDoCampo("500", 1), "500");
  // The prefixes run from the full eight digits down to two, longest first, which makes seven
  // entries. The vector comparison fixes that order too.
  EXPECT_EQ(PrefixosNcm("22021000"),
            (std::vector<std::string>{"22021000", "2202100", "220210", "22021", "2202", "220", "22"}));
}

TEST(AliquotasProduto, SituationCodesLockTheirRatesAndSavingZeroesTheLockedOnes) {
  // The order of these names counts as well as their presence, because the list of zeroed rates is
  // compared with this vector element by element.
  const std::vector<std::string> icmsSaida = {"pRedICMS", "pICMS", "pRedICMSST", "pAgrICMSST", "pICMSST"};
  {
    TAliquotasProduto a;
    a.IcmsAlterado('S', "10");
    for (const std::string& campo : icmsSaida) EXPECT_FALSE(a.SomenteLeitura(campo)) << campo;
    a.IcmsAlterado('S', "60");
    for (const std::string& campo : icmsSaida) EXPECT_TRUE(a.SomenteLeitura(campo)) << campo;
    EXPECT_EQ(a.AliquotasZeradas(), icmsSaida);
    // An empty code leaves the states as they were.
    a.IcmsAlterado('S', "");
    EXPECT_TRUE(a.SomenteLeitura("pICMS"));
    // The entry side follows a different rule for the same code: 60 locks the entry ICMS rate but
    // leaves its three substitution fields open, while on the exit side all five are locked.
    a.IcmsAlterado('E', "60");
    for (const char* campo : {"pRedICMSSTEnt", "pAgrICMSSTEnt", "pICMSSTEnt"}) EXPECT_FALSE(a.SomenteLeitura(campo));
    EXPECT_TRUE(a.SomenteLeitura("pICMSEnt"));
    // The entry ICMS rates are never zeroed.
    EXPECT_EQ(a.AliquotasZeradas(), icmsSaida);
  }
  {
    // A new object starts without the locks set above. Code 101 changes the label on both sides,
    // but locks the rates on the exit side alone.
    TAliquotasProduto a;
    a.IcmsAlterado('S', "101");
    EXPECT_EQ(a.RotuloIcms('S'), "% ICMS SN");
    for (const std::string& campo : icmsSaida) EXPECT_TRUE(a.SomenteLeitura(campo)) << campo;
    a.IcmsAlterado('E', "101");
    EXPECT_EQ(a.RotuloIcms('E'), "% ICMS SN");
    EXPECT_FALSE(a.SomenteLeitura("pICMSEnt"));
    EXPECT_FALSE(a.SomenteLeitura("pRedICMSEnt"));
    // The label is worked out again at each change, so moving from 101 to 102 brings the plain
    // text back.
    a.IcmsAlterado('S', "102");
    EXPECT_EQ(a.RotuloIcms('S'), "% ICMS");
  }
  // An empty code locks the PIS and COFINS rates on the exit side without enabling the revenue
  // nature. Of the four codes here, 06 is the one that enables it.
  const struct {
    const char* codigo;
    bool somenteLeitura;
    bool natureza;
  } pis[] = {{"01", false, false}, {"06", true, true}, {"99", false, false}, {"", true, false}};
  for (const auto& c : pis) {
    TAliquotasProduto a;
    a.PisAlterado('S', c.codigo);
    a.CofinsAlterado('S', c.codigo);
    EXPECT_EQ(a.SomenteLeitura("pPIS"), c.somenteLeitura) << c.codigo;
    EXPECT_EQ(a.SomenteLeitura("pCOFINS"), c.somenteLeitura) << c.codigo;
    EXPECT_EQ(a.NaturezaPisHabilitada(), c.natureza) << c.codigo;
    EXPECT_EQ(a.NaturezaCofinsHabilitada(), c.natureza) << c.codigo;
  }
  TAliquotasProduto ipi;
  // An empty PIS code leaves the entry rate open, unlike on the exit side, where it locks the
  // rate.
  ipi.PisAlterado('E', "");
  EXPECT_FALSE(ipi.SomenteLeitura("pPISEnt"));
  ipi.IpiAlterado('E', "49");
  ipi.IpiAlterado('S', "52");
  EXPECT_FALSE(ipi.SomenteLeitura("pIPI"));
  ipi.IpiAlterado('S', "99");
  EXPECT_FALSE(ipi.SomenteLeitura("pIPI"));
  ipi.IpiAlterado('E', "60");
  ipi.IpiAlterado('S', "60");
  // The exit rate comes first although the entry code was set first, so the list has an order of
  // its own. The earlier empty PIS code adds nothing to it.
  EXPECT_EQ(ipi.AliquotasZeradas(), (std::vector<std::string>{"pIPI", "pIPIEnt"}));
}

TEST(UnidadesMedida, FiftyUnitsWithUnAsTheDefaultAndCodesMatchedWithoutCase) {
  // The size is asserted first because the lines below index the list directly at 23 and 29.
  ASSERT_EQ(UnidadesMedida().size(), 50u);
  EXPECT_EQ(ItensUnidadesMedida()[kIndiceUnidadePadrao], "[UN] UNIDADE");
  EXPECT_EQ(ItensUnidadesMedida()[29], "[M3] METRO CÚBICO");
  EXPECT_EQ(ItensUnidadesMedida()[23], "[KG] QUILOGRAMA");
  EXPECT_EQ(IndiceUnidadeMedida("kg"), 23);
  EXPECT_EQ(IndiceUnidadeMedida("KG"), 23);
  // An unknown or empty code gives the default unit's index instead of a negative one, so a caller
  // cannot tell from the index whether the unit was found.
  EXPECT_EQ(IndiceUnidadeMedida("XYZ"), kIndiceUnidadePadrao);
  EXPECT_EQ(IndiceUnidadeMedida(""), kIndiceUnidadePadrao);
}

TEST(CodigoBarras, TheFilterDropsPunctuationAndKeepsLettersDigitsAndBlanks) {
  for (char32_t c : {U'-', U'.', U'/', U'!', U'#', U':', U'@', U'[', U'_', U'{', U'}', U'~', U'¨', U'ª', U'´', U'º'})
    EXPECT_FALSE(TeclaCodigoBarras(c)) << static_cast<int>(c);
  // The kept set is wider than letters, digits and blanks: the double quote, the backspace and the
  // vertical bar pass too.
  for (char32_t c : {U'A', U'z', U'0', U'9', U' ', U'"', U'\b', U'|', U'Ç'})
    EXPECT_TRUE(TeclaCodigoBarras(c)) << static_cast<int>(c);
}

TEST(CodigoBarras, AGeneratedCodeIsAnEan13BeginningWithNineDrawnAgainWhileTaken) {
  // The second value is the highest that can be drawn, one below the limit of 1215752191. Two
  // values are enough, since the predicate below reports just the first candidate as taken.
  std::vector<int64_t> sorteios = {42, 1215752190};
  size_t proximo = 0;
  std::vector<int64_t> limites;
  auto sorteio = [&](int64_t limite) {
    limites.push_back(limite);
    return sorteios[proximo++];
  };
  std::vector<std::string> consultados;
  const std::string codigo = codigo_barras_produto::GerarCodigoInterno(
      [&](const std::string& c) {
        consultados.push_back(c);
        // Answers that the code is taken on the first question and free on the second, which
        // forces exactly one new draw.
        return consultados.size() == 1;
      },
      sorteio);
  ASSERT_EQ(consultados.size(), 2u);
  // A small draw keeps its zeros between the 9 and the drawn digits.
  EXPECT_EQ(consultados[0], "900000000042" + DigitoEAN13("900000000042"));
  // The draw is filled with zeros to eleven digits after the 9: 1215752190 has ten digits, so one
  // zero stands before it. The check digit makes the thirteenth character.
  EXPECT_EQ(codigo, "901215752190" + DigitoEAN13("901215752190"));
  // The limit is exclusive and is the same for the second draw as for the first.
  EXPECT_EQ(limites, (std::vector<int64_t>{1215752191, 1215752191}));
  // The check digit completes the weighted sum to a multiple of ten.
  for (const std::string& c : consultados) {
    ASSERT_EQ(c.size(), 13u);
    int soma = 0;
    // Digits at even indexes weigh 1 and those at odd indexes weigh 3. For 900000000042 that is 9
    // + 4 + 2 × 3 = 19, so the check digit is 1 and the sum reaches 20.
    for (size_t i = 0; i < 13; ++i) soma += (c[i] - '0') * (i % 2 == 0 ? 1 : 3);
    EXPECT_EQ(soma % 10, 0) << c;
  }
  for (int i = 0; i < 50; ++i) {
    const int64_t n = codigo_barras_produto::GerarNumeroAleatorio(3);
    EXPECT_TRUE(n >= 0 && n < 3);
  }
}

TEST(PrecoVendaProduto, ForwardAndBackwardThroughThePriceFormulas) {
  // The expected texts have a decimal comma, so the Brazilian settings must be in place before the
  // first value is formatted.
  testformat::Scoped formato(testformat::Brazilian());
  EXPECT_EQ(preco_venda_produto::TextoValor(Currency::Parse("1.5")), "1,500");
  // Three decimals with rounding and no thousands separator: 1234.5678 becomes 1234,568.
  EXPECT_EQ(preco_venda_produto::TextoValor(Currency::Parse("1234.5678")), "1234,568");
  preco_venda_produto::TPrecoProduto p;
  p.ValCompra = Currency(100);
  p.PFrete = Currency(10);
  p.PCusto = Currency(10);
  p.PLucro = Currency(20);
  p.PImpVenda = Currency(7);
  p.PSN = Currency(4);
  p.PICMS = Currency(18);
  // The flag picks the direction: false builds the price from the percentages, true starts from
  // the sale price. Cost and profit are taken on the acquisition value, not on the purchase price:
  // 10 % of 110 is 11 and 20 % of 110 is 22.
  preco_venda_produto::TResultadoPreco r = preco_venda_produto::CalcularPreco(p, false);
  EXPECT_EQ(r.ValAquisicao, Currency(110));
  EXPECT_EQ(r.Custo, Currency(11));
  EXPECT_EQ(r.LucroVal, Currency(22));
  // The typed sale tax stays while its box is off.
  EXPECT_EQ(r.PImpVenda, Currency(7));
  // With the boxes on, the typed 7 is replaced by PSN + PICMS, 4 + 18 = 22, and the purchase tax
  // takes the entry ICMS rate of 12.
  p.ObterImpVenda = true;
  p.ObterImpCompra = true;
  p.PICMSEnt = Currency(12);
  r = preco_venda_produto::CalcularPreco(p, false);
  EXPECT_EQ(r.PImpVenda, Currency(22));
  EXPECT_EQ(r.PImpCompra, Currency(12));

  // Backwards: a price that leaves exactly no margin is kept, one below is refused and rebuilt.
  preco_venda_produto::TPrecoProduto q;
  q.ValCompra = Currency(100);
  q.PLucro = Currency(30);
  q.ValVenda = Currency(100);
  r = preco_venda_produto::CalcularPreco(q, true);
  EXPECT_FALSE(r.MargemRecusada);
  EXPECT_EQ(r.PLucro, Currency(0));
  EXPECT_EQ(r.ValVenda, Currency(100));
  // At 90 against a purchase value of 100 the margin would be negative. The price is refused and
  // built again from the 30 % still in q: 100 + 30 = 130.
  q.ValVenda = Currency(90);
  r = preco_venda_produto::CalcularPreco(q, true);
  EXPECT_TRUE(r.MargemRecusada);
  EXPECT_EQ(r.PLucro, Currency(30));
  EXPECT_EQ(r.ValVenda, Currency(130));
}

class ProdutosRegrasDb : public testsupport::SchemaDbTest {
 protected:
  // Gives the first column of the first row as text. A missing row and a NULL both come back as
  // \"<null>\", and the end-of-rows test comes first so that no field is read without a row.
  std::string Valor(const std::string& sql) {
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Eof() || q.Field(0).IsNull() ? "<null>" : q.Field(0).AsString();
  }
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal assertion in the base set-up leaves that function only, so it has to be asked for
    // here; otherwise the inserts would run on a database that was not prepared.
    if (HasFatalFailure()) return;
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo) VALUES (5, 'BEBIDAS', 'P')");
    // Product 10 carries 7, 2 and 10 in tipoProd, decreto29560 and comb_pGLP. The copy test
    // expects the column defaults there instead of these values.
    Exec("INSERT INTO produtos (idProduto, idgrupoProduto, nome, codBarras, valVenda, pLucro, tipoProd, idMarca, "
         "decreto29560, comb_pGLP) VALUES (10, 5, 'REFRI', '7891000', 5, 30, 7, NULL, 2, 10), "
         "(11, 5, 'SUCO', '7892000', 4, 20, 0, NULL, 0, 0)");
    Exec("INSERT INTO produtos_barras (idProduto, codBarras) VALUES (10, 'ADIC10'), (11, 'ADIC11')");
  }
};

TEST_F(ProdutosRegrasDb, CestRowsApplyByTheNcmAndItsPrefixes) {
  db::TConnection& c = Conn();
  EXPECT_EQ(ContarCest(c, "22021000").Total, 0);
  // The last row's NCM is 22'0; the backslash escapes the quote inside the SQL text.
  Exec("INSERT INTO cest (codNcm, codCest, descricao) VALUES ('2202', '0300700', 'A'), ('22', '0300800', 'B'), "
       "('22021000', '0300900', 'C'), ('22029900', '0301000', 'D'), ('22\\'0', '0301100', 'E')");
  const TContagemCest contagem = ContarCest(c, "22021000");
  EXPECT_EQ(contagem.Total, 5);
  // For 22021000 the rows 2202, 22 and 22021000 apply. 22029900 has the same length but is no
  // prefix, and 22'0 differs at its third character.
  EXPECT_EQ(contagem.Aplicaveis, 3);
  EXPECT_EQ(ContarCest(c, "84713012").Aplicaveis, 0);
  // The NCM travels bound.
  EXPECT_EQ(ContarCest(c, "22'01234").Aplicaveis, 2);
}

TEST_F(ProdutosRegrasDb, ACodeExistsOnceInTheWholeRegistry) {
  using codigo_barras_produto::CodigoBarrasAdicionalExiste;
  using codigo_barras_produto::CodigoBarrasExiste;
  db::TConnection& c = Conn();
  // The second column is the product being edited. Its own main code does not count as taken, but
  // its own additional code does, as ADIC10 with product 10 shows. An empty code is never reported
  // as taken.
  const struct {
    const char* codigo;
    std::optional<int64_t> produto;
    bool existe;
  } principal[] = {{"7891000", 10, false},   {"7891000", 11, true},  {"7891000", std::nullopt, true},
                   {"ADIC11", 10, true},     {"ADIC10", 10, true},   {"NOVO", 10, false},
                   {"", std::nullopt, false}};
  for (const auto& caso : principal)
    EXPECT_EQ(CodigoBarrasExiste(c, caso.codigo, caso.produto), caso.existe) << caso.codigo;
  // The insert left this key to the database, so it is read back instead of assumed.
  const int64_t adic10 = std::stoll(Valor("SELECT idProdutoBarra FROM produtos_barras WHERE codBarras = 'ADIC10'"));
  // Here the exclusion is by the additional code's own row, not by product. ADIC10 is free for its
  // own row and taken for a new one, and a main code of any product counts as taken.
  const struct {
    const char* codigo;
    std::optional<int64_t> barra;
    bool existe;
  } adicional[] = {{"7891000", std::nullopt, true}, {"7892000", adic10, true}, {"ADIC10", adic10, false},
                   {"ADIC10", std::nullopt, true},   {"ADIC11", adic10, true}, {"NOVO", std::nullopt, false}};
  for (const auto& caso : adicional)
    EXPECT_EQ(CodigoBarrasAdicionalExiste(c, caso.codigo, caso.barra), caso.existe) << caso.codigo;
}

TEST_F(ProdutosRegrasDb, TheCopyTakesTheStoredRowANewKeyNoCodeTodayAndTheDefaultsOfTheOtherColumns) {
  // A fixed day passed in as today, so the two dates in the copy can be compared with constant
  // text.
  const TDateTime hoje = EncodeDate(2026, 12, 14);
  TReturnInt64 copia = DuplicarProduto(Conn(), 10, hoje);
  ASSERT_FALSE(copia.HasError) << copia.Mensage;
  // The seeded products end at 11, so a higher key shows that a new row was made.
  EXPECT_GT(copia.Value, 11);
  const std::string id = std::to_string(copia.Value);
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', nome, idgrupoProduto, valVenda, pLucro, dtCadastro, dtAtualizacao) FROM "
                  "produtos WHERE idProduto = " + id),
            "REFRI|5|5.000|30.000|2026-12-14|2026-12-14");
  // COALESCE makes NULL and empty text equal, so the copy may store either when it drops the bar
  // code.
  EXPECT_EQ(Valor("SELECT COALESCE(codBarras, '') FROM produtos WHERE idProduto = " + id), "");
  // Columns the record does not carry take their defaults; additional codes stay with the original.
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', tipoProd, decreto29560, comb_pGLP) FROM produtos WHERE idProduto = " + id),
            Valor("SELECT CONCAT_WS('|', DEFAULT(tipoProd), DEFAULT(decreto29560), DEFAULT(comb_pGLP)) FROM produtos "
                  "LIMIT 1"));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM produtos_barras WHERE idProduto = " + id), "0");
  // A product that is not there comes back as an error result with its message, and the caller has
  // to look at HasError before using Value.
  TReturnInt64 nenhum = DuplicarProduto(Conn(), 999, hoje);
  EXPECT_TRUE(nenhum.HasError);
  EXPECT_EQ(nenhum.Mensage, "Erro ao recuperar produto.");
}

}  // namespace
