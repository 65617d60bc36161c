// The bulk product windows over the whole schema: the group's adjustment opened from the group list with the
// operator's right, its checks before the confirmation, its look-ups, the price page; and the adjustment by
// NCM position. What they wrote is read from a second session.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "base/dialogs.h"
#include "base/forms/edit_ex.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "platform/access/access_control.h"
#include "platform/access/rights.h"
#include "platform/rtl/datetime.h"
#include "registry/forms/frm_ajuste_por_ncm.h"
#include "registry/forms/frm_gerencial_produtos.h"
#include "registry/forms/lst_grupo_produtos.h"
#include "registry/forms/lst_ncm.h"
#include "regras_impostos_fixture.h"
#include "support/format_settings_scope.h"
#include "support/modal.h"

namespace {

using ajuste_produtos::ipFrete;

// Two groups of two products each, so that every change to one group can be checked against the
// other. Products 10 and 11 belong to group 5, 12 and 13 to group 6.
class AjusteProdutosForms : public RegrasImpostosTest {
 protected:
  void SetUp() override {
    RegrasImpostosTest::SetUp();
    if (HasFatalFailure()) return;
    // Fixes the clock at noon on 17 December 2026. The products start with 2020-01-01 as their
    // update date, so that column tells which rows an adjustment touched.
    SetNowSource([] { return EncodeDate(2026, 12, 17) + 0.5; });
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, idCategoria, descricao, tipo) VALUES (5, 1, 'BEBIDAS', 'P'), "
         "(6, 1, 'LIMPEZA', 'P')");
    Exec("INSERT INTO pessoas (idPessoa, tipo, razaoSocial, tpFornecedor, status) VALUES "
         "(70, 'J', 'DISTRIBUIDORA', 'S', 'A'), (71, 'J', 'CLIENTE SO', 'N', 'A')");
    // The values are picked for the averages and the gaps: freight averages (4 + 2) / 2 = 3 in
    // group 5 and (9 + 0) / 2 = 4.5 in group 6, while 12 has an empty cstICMS and 13 has nulls.
    Exec("INSERT INTO produtos (idProduto, idgrupoProduto, nome, ncm, valCompra, cstICMS, pFrete, dtAtualizacao) VALUES "
         "(10, 5, 'AGUA', '01012100', 20, '000', 4, '2020-01-01'), (11, 5, 'SUCO', '84713012', 50, '200', 2, "
         "'2020-01-01'), (12, 6, 'SABAO', '84710000', 20, '', 9, '2020-01-01'), (13, 6, 'BALDE', NULL, 20, NULL, 0, "
         "'2020-01-01')");
    // The supplier is linked to product 11 only, which makes it narrower than group 5.
    Exec("INSERT INTO fornecedor_produtos (idPessoa, idProduto, codFornecedor) VALUES (70, 11, 'S-11')");
    Exec("INSERT INTO ncm (codNcm, descricao) VALUES ('84713012', 'COMPUTADORES'), ('01012100', 'CAVALOS')");
    // CEST rows are keyed by NCM prefixes of different lengths: 8471 and 847130 both begin
    // 84713012, while 0101 does not.
    Exec("INSERT INTO cest (codNcm, codCest, descricao) VALUES ('8471', '2100100', 'A'), ('847130', '2100200', 'B'), "
         "('0101', '2100300', 'C')");
    Exec("INSERT INTO nat_receita (idNatReceita, natReceita, descricao, cst) VALUES (31, '401', 'ALFA', '04'), "
         "(32, '402', 'BETA', '06')");
    Conn().Commit();
  }
  // Puts one column of the four products on a line, in key order, as id=value. The argument goes
  // into the SQL as written, so an expression works too; a null shows as NULL, which keeps it
  // apart from an empty string.
  std::string Produtos(const std::string& coluna) {
    return Comitado("SELECT GROUP_CONCAT(CONCAT(idProduto, '=', COALESCE(" + coluna +
                    ", 'NULL')) ORDER BY idProduto SEPARATOR ';') FROM produtos");
  }
  template <class T>
  static T* Filho(QWidget& f, const char* nome) {
    // A missing child fails the test but still comes back as null, so callers have to check it
    // before use.
    T* w = f.findChild<T*>(nome);
    EXPECT_TRUE(w) << nome;
    return w;
  }
  static void Clicar(QWidget& f, const char* botao) {
    if (QPushButton* b = Filho<QPushButton>(f, botao)) b->click();
  }
  // The group is set before the form is shown. Passing null leaves IdGrupo alone, and the operator
  // then has to choose the group.
  std::unique_ptr<TfrmGerencialProdutos> Grupo(const char* id) {
    auto f = std::make_unique<TfrmGerencialProdutos>(principal.get());
    if (id) f->IdGrupo = id;
    f->show();
    return f;
  }
  // Keeps the decimal comma in force for each test, on which texts such as 3,00 and typed values
  // such as 1,5 depend.
  testformat::Scoped formato{testformat::Brazilian()};
};

// Allows everything except the adjustment button of the group list. The form is named here without
// the leading T of its class.
class SemAjuste : public access_control::IRightsProvider {
 public:
  bool ControleLiberado(const std::string& form, const std::string& controle) const override {
    return !(form == "lstGrupoProdutos" && controle == "Button1");
  }
};

TEST_F(AjusteProdutosForms, TheGroupListOpensTheAdjustmentOnItsGroupOnlyWithTheRight) {
  auto* lista = MDI->CriaForm<TlstGrupoProdutos>();
  ASSERT_TRUE(lista);
  ASSERT_TRUE(DM1->zqGrupoProdutos.Locate("idgrupoProduto", {Variant(int32_t{5})}));
  EXPECT_TRUE(lista->Button1->isVisible());
  EXPECT_TRUE(lista->Button1->isEnabled());
  std::string estado;
  // Has to be set up before the click, because a modal window holds the click until it closes. The
  // handler therefore does the whole visit, including the exit button.
  WhenModal<TfrmGerencialProdutos>([&](TfrmGerencialProdutos* f) {
    if (!f) return;
    // Gathered into one text and compared after the window has closed, so that a mismatch does not
    // interrupt the visit.
    estado = f->windowTitle().toStdString() + "|" + combo_ex2::Codigo(*f->cbbGrupo) + "|" +
             (f->cbbGrupo->isEnabled() ? "livre" : "fixo") + "|" + f->edtNome->text().toStdString() + "|" +
             f->Valores[ipFrete]->text().toStdString();
    // The value is a percentage on top of the purchase price: 20 becomes 22 and 50 becomes 55, and
    // group 6 keeps its prices.
    f->edtValorCompra->setText("10");
    dialogs.QueueMensagem(IDYES);
    f->findChild<QPushButton*>("btnValorCompra")->click();
    f->btnSair->click();
  });
  lista->Button1->click();
  EXPECT_EQ(estado, "Ajuste por Grupo de Produtos|5|fixo|[0] TODOS|3,00");
  EXPECT_EQ(Mensagens(), std::vector<std::string>{
                             "Esta opção irá alterar PERMANENTEMENTE o valor de compra.\r\rDeseja continuar?"});
  EXPECT_EQ(Produtos("valCompra"), "10=22.000;11=55.000;12=20.000;13=20.000");
  EXPECT_EQ(Produtos("dtAtualizacao"), "10=2026-12-17;11=2026-12-17;12=2020-01-01;13=2020-01-01");
  // The first list must be gone before the restricted rights apply, so that the next CriaForm
  // builds a new one under them.
  lista->close();
  Liberar();

  access_control::TRightsProviderScope escopo(std::make_shared<SemAjuste>());
  lista = MDI->CriaForm<TlstGrupoProdutos>();
  ASSERT_TRUE(lista);
  EXPECT_FALSE(lista->Button1->isEnabled());
  // Calls the handler directly, past the disabled button: the right is checked there as well, and
  // no window may open.
  lista->Button1Click();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(AjusteProdutosForms, WhatAButtonNeedsIsAskedBeforeTheConfirmationAndNoChangesNothing) {
  auto f = Grupo(nullptr);
  EXPECT_TRUE(f->cbbGrupo->isEnabled());
  EXPECT_EQ(f->cbbGrupo->currentIndex(), -1);
  // No group is chosen yet, so this click gives the first of the four messages; the three clicks
  // after the choice lack a value instead.
  Clicar(*f, "btnValorCompra");
  Escolher(f->cbbGrupo, "6");
  EXPECT_EQ(f->IdGrupo, "6");
  EXPECT_EQ(f->Valores[ipFrete]->text().toStdString(), "4,50") << "the averages follow the group";
  Clicar(*f, "btnUnidade");
  Clicar(*f, "btnNcm");
  Clicar(*f, "btnCstPisEntrada");
  EXPECT_EQ(Mensagens(), (std::vector<std::string>{"Selecione o grupo de produtos.", "Informe o valor a ser aplicado.",
                                                    "Informe o valor a ser aplicado.",
                                                    "Informe o valor a ser aplicado."}));
  dialogs.Clear();
  Escolher(f->cbUnidade, "CX");
  dialogs.QueueMensagem(IDNO);
  Clicar(*f, "btnUnidade");
  EXPECT_EQ(Mensagens(), std::vector<std::string>{
                             "Esta opção irá alterar PERMANENTEMENTE a unidade.\r\rDeseja continuar?"});
  EXPECT_EQ(Produtos("un"), "10=UN;11=UN;12=UN;13=UN");
  // An empty CEST clears the CEST.
  Exec("UPDATE produtos SET cest = '2100100'");
  // The form works through another session, which would not see the uncommitted values.
  Conn().Commit();
  dialogs.QueueMensagem(IDYES);
  Clicar(*f, "btnCest");
  // An empty CEST is a valid choice, so the question comes up instead of the missing value
  // message. Group 6 ends with empty strings, not nulls, and group 5 keeps its code.
  EXPECT_EQ(Produtos("cest"), "10=2100100;11=2100100;12=;13=");
}

TEST_F(AjusteProdutosForms, TheIcmsButtonsFollowTheRegimeAndTheNumericFieldsTakeDigitsAndTheComma) {
  // Under regime 3 the origin digit goes before the two-digit code, 1 and 00 giving 100. Under
  // regime 1 the three-digit code is stored as it is, and the SN fields are enabled.
  const struct {
    int crt;
    const char* origem;
    const char* cst;
    const char* gravado;
    bool simples;
  } casos[] = {{3, "1", "00", "12=100;13=100", false}, {1, "", "102", "12=102;13=102", true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.crt);
    // Set before the form is created, as the form arranges its tax fields by the regime.
    DadosEmpresa.CRT = c.crt;
    auto f = Grupo("6");
    if (*c.origem) Escolher(f->Impostos.cbOrigemSaida, c.origem);
    Escolher(f->Impostos.cbCstIcmsSaida, c.cst);
    dialogs.QueueMensagem(IDYES);
    Clicar(*f, "btnCstIcmsSaida");
    EXPECT_EQ(Produtos("cstICMS"), std::string("10=000;11=200;") + c.gravado);
    EXPECT_EQ(f->Impostos.EdtSN->isEnabled(), c.simples);
    EXPECT_EQ(f->Impostos.btnSN->isEnabled(), c.simples);
  }
  auto f = Grupo("6");
  auto* icms = Filho<TEditNumericEx>(*f, "edtIcmsEntrada");
  ASSERT_TRUE(icms);
  icms->clear();
  // The letter and the minus sign are rejected as they are typed, which leaves 1,5; the column
  // then stores it as 1.50.
  QTest::keyClicks(icms, "a-1,5");
  EXPECT_EQ(icms->text().toStdString(), "1,5");
  dialogs.QueueMensagem(IDYES);
  Clicar(*f, "btnIcmsEntrada");
  EXPECT_EQ(Produtos("pICMSEnt"), "10=0.00;11=0.00;12=1.50;13=1.50");
}

TEST_F(AjusteProdutosForms, TheLookUpsFillTheirFieldsAndTheSupplierNarrowsTheChange) {
  auto f = Grupo("5");
  // The CEST search depends on an NCM, so without one it only asks for it.
  Clicar(*f, "BitBtn4");
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Selecione o NCM referência para o CEST."});
  TBusca ncm = Buscar([&] { Clicar(*f, "BitBtn1"); }, "", "84713012");
  EXPECT_EQ(ncm.titulo, "Lista auxiliar de NCM");
  EXPECT_EQ(f->edtNcm->text().toStdString(), "84713012");
  TBusca cest = Buscar([&] { Clicar(*f, "BitBtn4"); }, "", "2100200");
  // The two rows whose prefix fits the chosen NCM are offered; the one for 0101 is not.
  EXPECT_EQ(cest.listados, (std::vector<std::string>{"2100100", "2100200"}));
  EXPECT_EQ(f->edtCest->text().toStdString(), "2100200");
  Escolher(f->Impostos.cbCstPisSaida, "06");
  TBusca nat = Buscar([&] { Clicar(*f, "btnPIS"); }, "", "32");
  // The chosen CST limits the search: 06 leaves row 32, while row 31 belongs to 04.
  EXPECT_EQ(nat.listados, std::vector<std::string>{"32"});
  EXPECT_EQ(f->Impostos.edtNatReceitaPIS->text().toStdString(), "402");
  TBusca fornecedor = Buscar([&] { Clicar(*f, "btnClentes"); }, "", "70");
  // Entry 0 stands for no limit by supplier. Person 71 is not marked as a supplier and does not
  // appear.
  EXPECT_EQ(fornecedor.listados, (std::vector<std::string>{"0", "70"}));
  EXPECT_EQ(f->edtNome->text().toStdString(), "[70] DISTRIBUIDORA");
  dialogs.QueueMensagem(IDYES);
  Clicar(*f, "btnNcm");
  dialogs.QueueMensagem(IDYES);
  Clicar(*f, "btnPisRecSaida");
  // Product 10 is in the group but does not come from supplier 70, so only 11 is touched.
  EXPECT_EQ(Produtos("dtAtualizacao"), "10=2020-01-01;11=2026-12-17;12=2020-01-01;13=2020-01-01");
  // CONCAT gives null as soon as one part is null, so 32/402 proves that both the key and the code
  // were stored.
  EXPECT_EQ(Produtos("CONCAT(idNatReceitaPIS, '/', natReceitaPIS)"), "10=NULL;11=32/402;12=NULL;13=NULL");
}

TEST_F(AjusteProdutosForms, ThePricePageRecalculatesTheGroupAndCommits) {
  SetConfig("GerencialProdutos", "Acao", Variant(int32_t{7}), Conn(), true);
  auto g = Grupo("5");
  EXPECT_EQ(g->cbAcao->currentIndex(), -1) << "a stored code of no item selects none";
  g->btnCalcular->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Selecione a ação."});
  dialogs.Clear();
  Escolher(g->cbAcao, "1");
  EXPECT_FALSE(g->Valores[ipFrete]->isEnabled());
  // The mark decides whether its value takes part, and it opens the field for typing.
  g->Marcas[ipFrete]->setChecked(true);
  EXPECT_TRUE(g->Valores[ipFrete]->isEnabled());
  g->Valores[ipFrete]->setText("5");
  g->cbObterImpVenda->setChecked(true);
  // Taking the sales tax from elsewhere rules out setting it by hand, so its mark is locked.
  EXPECT_FALSE(g->Marcas[ajuste_produtos::ipImpVenda]->isEnabled());
  dialogs.QueueMensagem(IDYES);
  g->btnCalcular->click();
  EXPECT_EQ(Mensagens().back(), "Concluido!");
  // Progress counts products, and group 5 has two.
  EXPECT_EQ(g->pbProgresso->value(), 2);
  EXPECT_EQ(g->pbProgresso->maximum(), 2);
  // With 5 percent freight as the only mark set, 20 becomes 21 and 50 becomes 52.5. The other
  // group keeps its freight and its zero prices.
  EXPECT_EQ(Produtos("CONCAT(pFrete, '|', valVenda)"), "10=5.00|21.000;11=5.00|52.500;12=9.00|0.000;13=0.00|0.000");
  EXPECT_EQ(Comitado("SELECT valor FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = 'OBTERIMPVENDA'"),
            "True");
  // The shared product query is left closed after the change, so it holds no rows with the old
  // prices.
  EXPECT_FALSE(DM1->zqProdutos.Active());
}

TEST_F(AjusteProdutosForms, ThePositionFormChangesTheProductsOfThePrefix) {
  auto* lista = MDI->CriaForm<TlstNCM>();
  ASSERT_TRUE(lista);
  bool aberto = false;
  // Only proves that the list opens the window; the cases below use a form of their own that is
  // not modal.
  WhenModal<TfrmAjustePorNCM>([&](TfrmAjustePorNCM* f) {
    aberto = f != nullptr;
    if (f) f->btnSair->click();
  });
  lista->btnAjuste->click();
  EXPECT_TRUE(aberto);

  TfrmAjustePorNCM f(principal.get());
  f.show();
  // The cases build on each other, so each expected text includes the earlier changes. The origin
  // digit is kept, 200 becoming 240, and an empty code counts as origin 0, giving 040. Three
  // digits are too few, and 01O1 is refused for its letter O.
  const struct {
    const char* posicao;
    const char* cst;
    const char* gravado;
    bool aceito;
  } casos[] = {{"847", "40", "10=000;11=200;12=;13=NULL", false},
               {"8471", "40", "10=000;11=240;12=040;13=NULL", true},
               {"0101", "60", "10=060;11=240;12=040;13=NULL", true},
               {"01O1", "60", "10=060;11=240;12=040;13=NULL", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.posicao);
    dialogs.Clear();
    f.edtPosicao->setText(c.posicao);
    Escolher(f.Impostos.cbCstIcmsSaida, c.cst);
    // The answer is queued only where the question is expected; a refused position stops before
    // it.
    if (c.aceito) dialogs.QueueMensagem(IDYES);
    Clicar(f, "btnCstIcmsSaida");
    EXPECT_EQ(Produtos("cstICMS"), c.gravado);
    if (!c.aceito) {
      EXPECT_EQ(Mensagens(), std::vector<std::string>{"Informe a posição do NCM com 4 casas decimais ou mais"});
    }
  }
  // Product 13 has no NCM, so no prefix matches it and its date never changes.
  EXPECT_EQ(Produtos("dtAtualizacao"), "10=2026-12-17;11=2026-12-17;12=2026-12-17;13=2020-01-01");
}

}  // namespace
