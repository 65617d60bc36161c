/*
 * Builds CF-e data from sales and checks the customer, items, taxes and payments that arrive in
 * the TSATDto, and how missing tax codes of a product are filled in or refused. The TVendaSAT
 * constructor does the whole build, so Montar creates a temporary and the test reads the filled
 * object afterwards. VendaSAT covers products that have their codes; ImpostosSAT adds products
 * that lack some and a group with a tax rule. Writes go through the program's connection, and a
 * second connection shows what the build committed.
 */
#include "sale/venda_sat.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "base/text_routines.h"
#include "sat/sat_exception.h"
#include "platform/rtl/exception.h"
#include "sale/venda.h"
#include "venda_fixture.h"
#include "support/currency_text.h"

namespace {

// Every tax column filled, as a product ready for a CF-e.
const char* const kCompleto =
    "codCfop, cstICMS, cstPIS, cstCOFINS, cstIPI, origem) VALUES ";

// Sets up one CFe number range and three products that differ in NCM and barcode: product 1 has an
// ncm row, product 2 names an NCM without a row, and product 3 has neither NCM nor barcode.
class VendaSAT : public saletest::VendaDbTest {
 protected:
  void SetUp() override {
    VendaDbTest::SetUp();
    if (HasFatalFailure()) return;
    DadosEmpresa.CRT = 1;
    Exec("DELETE FROM aidfs");
    // With no last number yet and a final number of 999 the range is still open. Without an open
    // range the build is refused.
    Exec("INSERT INTO aidfs (especie, serie, aidf, numFinal, ultimoNumero) VALUES ('CFe', '1', 'CFE', 999, NULL)");
    Exec("INSERT INTO ncm (codNcm, descricao, pNacional, pEstadual, pMunicipal) VALUES ('11112222', 'N', 10, 5, 1)");
    // kCompleto ends the column list and opens VALUES, so its six columns come last and their
    // values must follow in its order: CFOP, ICMS, PIS, COFINS, IPI, origin.
    Exec(std::string("INSERT INTO produtos (idProduto, nome, ncm, cest, codBarras, pICMS, pPIS, pCOFINS, ") +
         kCompleto + "(1, 'ARROZ', '11112222', '1234567', '" + Gtin("789123456789") +
         "', 18, 0.65, 3, '5102', '102', '01', '01', '99', '0'), "
         "(2, 'FEIJAO', '99998888', NULL, '" + Gtin("912345678901") + "', 0, 0, 0, '5102', '500', '49', '49', "
         "'99', '0'), (3, 'SAL', NULL, NULL, '', 0, 0, 0, '5405', '060', '04', '04', '99', '0')");
    venda = std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao);
    venda->NewVenda();
  }
  void TearDown() override {
    venda.reset();
    VendaDbTest::TearDown();
  }
  // Appends the check digit to 12 digits, which gives a valid 13-digit barcode.
  static std::string Gtin(const std::string& doze) { return doze + DigitoEAN13(doze); }
  // The returned pointer lets a test change the item after it was added, for example to cancel it;
  // the sale owns the object.
  TItemVendaDto* Vender(int64_t produto, const char* valUn, const char* qtde = "1") {
    auto i = Item(valUn, produto, qtde);
    TItemVendaDto* p = i.get();
    venda->AddItem(std::move(i));
    return p;
  }
  // Adds straight to the sale's own list, and the amount stays as given. No change is computed
  // here, which is why Montar takes it as an argument.
  TFormaPgtoDto* Pagar(TTipoNFCe tipo, const char* valor) {
    auto l = std::make_unique<TFormaPgtoDto>();
    l->fTipoNFCe = tipo;
    l->Valor = C(valor);
    TFormaPgtoDto* p = l.get();
    venda->GetListaFormaPgto()->Add(std::move(l));
    return p;
  }
  void Montar(sat::TSATDto& sat, const char* troco = "0") {
    // When the constructor throws, `sat` keeps what was filled in up to then; some tests rely on
    // that.
    TVendaSAT(&Programa(), sat, &venda->GetDados(), venda->GetListaFormaPgto(), C(troco));
  }
  // Gives each payment as code:amount in list order, for example "1:70.00".
  static std::vector<std::string> Pagamentos(const sat::TSATDto& sat) {
    std::vector<std::string> r;
    for (int i = 0; i < sat.Pagamento.Count(); ++i)
      r.push_back(std::to_string(sat.Pagamento.GetItem(i)->Codigo) + ":" +
                  sat.Pagamento.GetItem(i)->Valor().ToFixed(2));
    return r;
  }

  std::unique_ptr<TVenda> venda;
};

TEST_F(VendaSAT, CustomerItemsAndTaxTotalsAreCopied) {
  TVendaDto& d = venda->GetDados();
  d.Cliente->Cpfcnpj = "12345678909";
  d.Cliente->Razaosocial = "MARIA";
  d.Cliente->Logradouro = "RUA A";
  d.Cliente->Numero = "10";
  d.Cliente->Bairro = "CENTRO";
  d.Cliente->Cidade = "CURITIBA";
  d.Cliente->Uf = "PR";
  d.Obs = "obs";
  Vender(1, "5.00", "2");
  Vender(2, "0.00");
  Vender(3, "3.00");
  // Two of the five items reach the CF-e: the one of value 0, this cancelled one and the service
  // below are left out.
  Vender(1, "4.00")->Cancelado = "S";
  auto servico = Item("7.00", 3);
  servico->Tipo = "S";
  venda->AddItem(std::move(servico));
  sat::TSATDto sat;
  Montar(sat);
  EXPECT_EQ(sat.Destinatario.CnpjCpf, "12345678909");
  EXPECT_EQ(sat.Destinatario.Nome, "MARIA");
  EXPECT_EQ(sat.Destinatario.Endereco.Logradouro + "|" + sat.Destinatario.Endereco.Numero + "|" +
                sat.Destinatario.Endereco.Bairro + "|" + sat.Destinatario.Endereco.Cidade + "|" +
                sat.Destinatario.Endereco.UF + "|" + sat.Destinatario.Endereco.Complemento,
            "RUA A|10|CENTRO|CURITIBA|PR|");
  ASSERT_EQ(sat.Itens.Count(), 2);
  const sat::TItemSATDto& a = *sat.Itens.GetItem(0);
  const sat::TItemSATDto& b = *sat.Itens.GetItem(1);
  EXPECT_EQ(a.Item, 1);
  EXPECT_EQ(b.Item, 2);
  EXPECT_EQ(a.Produto.Codigo, "1");
  EXPECT_EQ(b.Produto.Codigo, "3") << "the item of value 0 is skipped and uses no number";
  EXPECT_EQ(a.Produto.Quantidade(), C("2"));
  EXPECT_EQ(a.Produto.NCM + "|" + a.Produto.CEST + "|" + a.Produto.CFOP + "|" + a.Produto.Unidade,
            "11112222|1234567|5102|UN");
  EXPECT_EQ(a.Produto.EAN, Gtin("789123456789"));
  EXPECT_EQ(b.Produto.EAN, "");
  EXPECT_EQ(a.Impostos.ICMS.CST, sat::csosn102);
  EXPECT_EQ(a.Impostos.ICMS.Percentual, C("18"));
  EXPECT_EQ(a.Impostos.PIS.CST, sat::pis01);
  // The base is 2 x 5.00. The ncm percentages 10, 5 and 1 of it give the 1.00, 0.50 and 0.10 in
  // the totals text, and product 3 adds nothing to them.
  EXPECT_EQ(a.Impostos.PIS.BaseCalculo, C("10.00"));
  EXPECT_EQ(a.Impostos.COFINS.Percentual, C("3"));
  EXPECT_EQ(b.Impostos.ICMS.CST, sat::icms60);
  EXPECT_EQ(a.Impostos.Lei12741.NacionalVal, C("1.00"));
  EXPECT_EQ(a.Impostos.Lei12741.EstadualVal, C("0.50"));
  EXPECT_EQ(b.Impostos.Lei12741.NacionalPer, C("0")) << "no ncm row: no percentages";
  EXPECT_EQ(b.Impostos.Lei12741.NacionalVal, C("0"));
  EXPECT_EQ(sat.InfCpl,
            "obs\r Tributos Federais   R$ 1,00\r Tributos Estaduais  R$ 0,50\r Tributos Municipais R$ 0,10");
}

TEST_F(VendaSAT, ABarcodeOfAnInternalCodeIsNoEANAndNoNcmRowGivesZeroTotals) {
  Vender(2, "4.00");
  sat::TSATDto sat;
  Montar(sat);
  ASSERT_EQ(sat.Itens.Count(), 1);
  // The barcode has a correct check digit, so it is the leading 9 that keeps it out.
  EXPECT_EQ(sat.Itens.GetItem(0)->Produto.EAN, "") << "13 digits beginning with 9";
  EXPECT_EQ(sat.Itens.GetItem(0)->Impostos.PIS.CST, sat::pis49);
  // Without a remark on the sale the text starts directly with the separator.
  EXPECT_EQ(sat.InfCpl, "\r Tributos Federais   R$ 0,00\r Tributos Estaduais  R$ 0,00\r Tributos Municipais R$ 0,00");
}

TEST_F(VendaSAT, PaymentsAreGroupedByCodeAndTheChangeGoesToTheFirstLargerOne) {
  Vender(1, "60.00");
  Pagar(TTipoNFCe::Dinheiro, "50.00");
  Pagar(TTipoNFCe::CartaoCredito, "30.00");
  Pagar(TTipoNFCe::Dinheiro, "20.00");
  Pagar(TTipoNFCe::CartaoDebito, "0.00");
  auto antecipado = std::make_unique<TPgtoAntecipado>();
  antecipado->TipoNFCe = TTipoNFCe::CreditoLoja;
  venda->GetDados().LstPgtoParcial.Add(std::move(antecipado));
  {
    sat::TSATDto sat;
    Montar(sat);
    // The two cash lines add up to 70.00 in the place of the first. The debit line of 0.00
    // disappears, whereas the advance payment is listed even though its amount was never set.
    EXPECT_EQ(Pagamentos(sat), (std::vector<std::string>{"1:70.00", "3:30.00", "5:0.00"}));
  }
  // Left in place, the advance payment would add its own entry to each of the cases below.
  venda->GetDados().LstPgtoParcial.Clear();
  // The change is added to a payment. In the first case 30.00 is not above 40.00, so the cash
  // becomes 50.00 + 40.00 = 90.00. In the second neither line is above 40.00 and the last takes
  // it: 20.00 + 40.00 = 60.00. In the third there is nothing to add.
  const struct {
    std::vector<std::pair<TTipoNFCe, const char*>> linhas;
    const char* troco;
    std::vector<std::string> esperado;
  } casos[] = {
      {{{TTipoNFCe::CartaoCredito, "30.00"}, {TTipoNFCe::Dinheiro, "50.00"}}, "40.00", {"3:30.00", "1:90.00"}},
      {{{TTipoNFCe::CartaoCredito, "30.00"}, {TTipoNFCe::ValeAlimentacao, "20.00"}}, "40.00", {"3:30.00", "10:60.00"}},
      {{{TTipoNFCe::CartaoCredito, "30.00"}, {TTipoNFCe::Dinheiro, "50.00"}}, "0", {"3:30.00", "1:50.00"}},
  };
  for (const auto& c : casos) {
    venda->GetListaFormaPgto()->Clear();
    for (const auto& [tipo, valor] : c.linhas) Pagar(tipo, valor);
    sat::TSATDto sat;
    Montar(sat, c.troco);
    EXPECT_EQ(Pagamentos(sat), c.esperado) << c.troco;
  }
  // A negative line cannot become a CF-e payment.
  venda->GetListaFormaPgto()->Clear();
  Pagar(TTipoNFCe::Dinheiro, "-1.00");
  sat::TSATDto sat;
  EXPECT_THROW(Montar(sat), ESat);
}

TEST_F(VendaSAT, TheLineIsReconciledWithWhatTheSaleChargesForTheItem) {
  // A cent of difference goes to the discount when the line is too high and to the other charges
  // when it is too low. With a discount of 1.00 the discount itself moves: 9.98 - 0.99 and 10.00 -
  // 1.01 both give the 8.99 the sale charges.
  const struct {
    const char* valUn;
    const char* desconto;
    const char* esperadoDesconto;
    const char* esperadoOutro;
  } casos[] = {
      {"9.9949", "0", "0.01", "0.00"},  // the line computes 10.00 against 9.99
      {"9.9851", "0", "0.00", "0.01"},  // 9.98 against 9.99
      {"9.9851", "1.00", "0.99", "0.00"},  // a line with a discount absorbs it either way
      {"9.9949", "1.00", "1.01", "0.00"},
      {"5.00", "0", "0.00", "0.00"},
  };
  for (const auto& c : casos) {
    // Clearing the sale first keeps the item under test at index 0.
    venda->Clear();
    Vender(3, c.valUn)->VDesconto = C(c.desconto);
    sat::TSATDto sat;
    Montar(sat);
    ASSERT_EQ(sat.Itens.Count(), 1);
    const sat::TProdutoSATDto& p = sat.Itens.GetItem(0)->Produto;
    EXPECT_EQ(p.ValDesconto().ToFixed(2), c.esperadoDesconto) << c.valUn << " " << c.desconto;
    EXPECT_EQ(p.ValOutro().ToFixed(2), c.esperadoOutro) << c.valUn << " " << c.desconto;
    EXPECT_EQ(p.GetTotal(), venda->GetDados().Itens[0]->GetTotal(true));
    EXPECT_EQ(sat.Itens.GetItem(0)->Impostos.PIS.BaseCalculo, p.GetTotal());
  }
}

TEST_F(VendaSAT, BuildingRefusesWithoutConnectionSaleOrCFeRange) {
  sat::TSATDto sat;
  try {
    TVendaSAT nenhum(nullptr);
    ADD_FAILURE();
  } catch (const EParamError& e) {
    EXPECT_EQ(std::string(e.what()), "Informe um conector");
  }
  try {
    TVendaSAT(&Programa(), sat, nullptr, nullptr, C("0"));
    ADD_FAILURE();
  } catch (const EParamError& e) {
    EXPECT_EQ(std::string(e.what()), "Informe a venda");
  }
  TVendaSAT simples(&Programa());
  // AddItem reports a missing item through its result, with the value -1, where the constructor
  // throws for a missing sale.
  TReturnInteger r = simples.AddItem(sat, nullptr, 1);
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Value, -1);
  EXPECT_EQ(r.Mensage, "Informe a venda");

  // The last number now equals the final number 999, so the range is used up and the build fails
  // with a different exception type.
  Exec("UPDATE aidfs SET ultimoNumero = 999");
  try {
    Montar(sat);
    ADD_FAILURE();
  } catch (const EPropertyError& e) {
    EXPECT_EQ(std::string(e.what()), "Cadastre a AIDF CFe");
  }
}

// Adds products with missing codes: 7 belongs to group 501, which has a rule, while 8, 9 and 10
// belong to group 502, which has none. Product 8 has just a PIS code, 9 has no codes and 10 lacks
// only the IPI code.
class ImpostosSAT : public VendaSAT {
 protected:
  void SetUp() override {
    VendaSAT::SetUp();
    if (HasFatalFailure()) return;
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao) VALUES (501, 'COM REGRA'), (502, 'SEM REGRA')");
    // The 'E' and 'S' rows differ in every tax column, so the stored codes reveal which row was
    // used; the tests expect 'S'.
    Exec("INSERT INTO impostos (idgrupoProduto, operacao, cstICMS, cstPIS, cstCOFINS, cstIPI, origem, cfopCupom) "
         "VALUES (501, 'E', '00', '50', '50', '00', '1', '1102'), (501, 'S', '60', '06', '07', '53', '0', '5405')");
    Exec("INSERT INTO produtos (idProduto, nome, idgrupoProduto, cstPIS) VALUES (7, 'VELA', 501, NULL), "
         "(8, 'PAVIO', 502, '07'), (9, 'CERA', 502, NULL)");
    Exec(std::string("INSERT INTO produtos (idProduto, nome, idgrupoProduto, ") + kCompleto +
         "(10, 'SO SEM IPI', 502, '5102', '102', '01', '01', NULL, '0')");
    // Committed so that the second connection sees the products, and so that later pending changes
    // are the test's own.
    Programa().Commit();
  }
  // Reads through the other connection, so a filled code also proves the commit. NULL is shown as
  // "-" because CONCAT_WS skips NULL values and the later columns would move up; an empty string
  // stays empty.
  std::string Impostos(int produto) {
    return Outra("SELECT CONCAT_WS('|', IFNULL(cstICMS, '-'), IFNULL(cstPIS, '-'), IFNULL(cstCOFINS, '-'), "
                 "IFNULL(origem, '-'), IFNULL(cstIPI, '-'), IFNULL(codCfop, '-')) FROM produtos WHERE idProduto = " +
                 std::to_string(produto));
  }
  // Counts from the start of the test, not per build.
  size_t Perguntas() const { return dialogs.CallsOf(TDialogCallKind::Mensagem).size(); }
};

TEST_F(ImpostosSAT, AGroupRuleFillsTheMissingCodesByTheRegimeAndCommitsAtOnce) {
  for (int crt : {3, 1}) {
    SCOPED_TRACE(crt);
    DadosEmpresa.CRT = crt;
    Exec("UPDATE produtos SET cstICMS = NULL, cstPIS = NULL, cstCOFINS = NULL, origem = NULL, cstIPI = NULL, "
         "codCfop = NULL WHERE idProduto = 7");
    Programa().Commit();
    venda->Clear();
    Vender(7, "2.00");
    // An unrelated row is left uncommitted before the build. The other station then sees one such
    // row after the first pass and two after the second, with the regime number serving as a
    // distinct key.
    Exec("INSERT INTO marcas (idMarca, descricao) VALUES (" + std::to_string(crt) + ", 'PENDENTE')");
    sat::TSATDto sat;
    Montar(sat);
    EXPECT_EQ(Impostos(7), std::string(crt == 3 ? "060" : "60") + "|06|07|0|53|5405");
    EXPECT_EQ(Outra("SELECT COUNT(*) FROM marcas WHERE descricao = 'PENDENTE'"), crt == 3 ? "1" : "2")
        << "the commit takes what else was pending";
    EXPECT_EQ(Perguntas(), 0u);
    ASSERT_EQ(sat.Itens.Count(), 1);
    // The code stored as 060 is recognised as icms60, while the bare 60 stored under regime 1
    // leaves the ICMS code empty.
    EXPECT_EQ(sat.Itens.GetItem(0)->Impostos.ICMS.CST, crt == 3 ? sat::icms60 : sat::icmsVazio);
  }
}

TEST_F(ImpostosSAT, WithoutARuleTheOperatorIsAskedOnceAndYesFillsOnlyTheEmptyColumns) {
  // 6 is the answer that accepts the defaults, and 7 in the tests below refuses them. One queued
  // answer is enough for both products of this build.
  dialogs.QueueMensagem(6);
  Vender(8, "1.00");
  Vender(9, "1.00");
  sat::TSATDto sat;
  Montar(sat);
  ASSERT_EQ(Perguntas(), 1u);
  const TDialogCall pergunta = dialogs.CallsOf(TDialogCallKind::Mensagem)[0];
  EXPECT_EQ(pergunta.Titulo, "AVISO");
  EXPECT_EQ(pergunta.Flags, 36);
  // rfind from position 0 compares the beginning of the text only, so the message may go on after
  // it.
  EXPECT_EQ(pergunta.Texto.rfind("O Produto não possui impostos cadastrados.\rGostaria que o sistema fizesse uma "
                                 "atualização com impostos padrões?\r\rAVISO: Os impostos sempre devem ser "
                                 "consultados ao Contador.",
                                 0),
            0u);
  EXPECT_EQ(Impostos(8), "500|07|99|0|99|5405") << "the PIS code it had stays";
  EXPECT_EQ(Impostos(9), "500|99|99|0|99|5405");
  EXPECT_EQ(sat.Itens.Count(), 2);

  // The next build asks again; under the normal regime the defaults differ.
  DadosEmpresa.CRT = 3;
  // A NULL and an empty string both count as missing. Regime 3 puts 060 where regime 1 put 500,
  // and the codes still present stay as they are.
  Exec("UPDATE produtos SET cstICMS = NULL, codCfop = '' WHERE idProduto = 9");
  dialogs.QueueMensagem(6);
  sat::TSATDto outro;
  Montar(outro);
  EXPECT_EQ(Perguntas(), 2u);
  EXPECT_EQ(Impostos(9), "060|99|99|0|99|5405");
}

TEST_F(ImpostosSAT, RefusingTheDefaultsFailsTheItemAndAsksNoMoreInThatBuild) {
  dialogs.QueueMensagem(7);
  // Product 10 comes first so that one item is already in the CF-e when product 8 fails.
  Vender(10, "1.00");
  Vender(8, "1.00");
  Vender(9, "1.00");
  Pagar(TTipoNFCe::Dinheiro, "3.00");
  sat::TSATDto sat;
  try {
    Montar(sat);
    ADD_FAILURE();
  } catch (const EParamError& e) {
    // The product name in the message is the one on the sale item, "PRODUTO 8", not the "PAVIO" of
    // the products table.
    EXPECT_EQ(std::string(e.what()), "Informe o CST ICMS do produto 8 - PRODUTO 8");
  }
  EXPECT_EQ(Perguntas(), 1u);
  ASSERT_EQ(sat.Itens.Count(), 1) << "the product lacking only its IPI code is still sent";
  EXPECT_EQ(sat.Itens.GetItem(0)->Produto.Codigo, "10");
  EXPECT_EQ(Pagamentos(sat), std::vector<std::string>{"1:3.00"}) << "payments are filled before the refusal";
  EXPECT_EQ(Impostos(8), "-|07|-|-|-|-");

  // A regime the defaults do not know writes nothing even when accepted.
  DadosEmpresa.CRT = 0;
  venda->Clear();
  Vender(9, "1.00");
  dialogs.QueueMensagem(6);
  sat::TSATDto outro;
  try {
    Montar(outro);
    ADD_FAILURE();
  } catch (const EParamError& e) {
    EXPECT_EQ(std::string(e.what()), "Informe o CST ICMS do produto 9 - PRODUTO 9");
  }
  // The operator accepted, but regime 0 has no defaults, so the columns stay NULL and the build
  // fails just as after a refusal.
  EXPECT_EQ(Impostos(9), "-|-|-|-|-|-");
}

TEST_F(ImpostosSAT, EachCodeStillMissingFailsItsItemWithItsOwnText) {
  // Each product lacks exactly one code and has the others, so the message can only come from the
  // check of that code. The rows need no commit because the build reads on the same connection.
  Exec(std::string("INSERT INTO produtos (idProduto, nome, idgrupoProduto, ") + kCompleto +
       "(11, 'A', 502, '5102', '102', NULL, '01', '99', '0'), (12, 'B', 502, '5102', '102', '01', NULL, '99', '0'), "
       "(13, 'C', 502, NULL, '102', '01', '01', '99', '0')");
  const struct {
    int64_t produto;
    const char* texto;
  } casos[] = {{11, "Informe o CST PIS do produto 11 - PRODUTO 11"},
               {12, "Informe o CST COFINS do produto 12 - PRODUTO 12"},
               {13, "Informe o CFOP para CF-e do produto 13 - PRODUTO 13"}};
  for (const auto& c : casos) {
    venda->Clear();
    Vender(c.produto, "1.00");
    // The refusal holds for one build, so it is queued again for each case.
    dialogs.QueueMensagem(7);
    sat::TSATDto sat;
    try {
      Montar(sat);
      ADD_FAILURE() << c.texto;
    } catch (const EParamError& e) {
      EXPECT_EQ(std::string(e.what()), c.texto);
    }
    EXPECT_EQ(sat.Itens.Count(), 0);
  }
}

TEST_F(ImpostosSAT, AProductWithEveryCodeIsNeitherAskedAboutNorTouched) {
  Vender(1, "1.00");
  // This pending change acts as a probe: had the build committed, the other station would read the
  // new name.
  Exec("UPDATE produtos SET nome = 'ARROZ NOVO' WHERE idProduto = 1");
  sat::TSATDto sat;
  Montar(sat);
  EXPECT_EQ(Perguntas(), 0u);
  EXPECT_EQ(Outra("SELECT nome FROM produtos WHERE idProduto = 1"), "ARROZ") << "nothing was committed";
}

}  // namespace
