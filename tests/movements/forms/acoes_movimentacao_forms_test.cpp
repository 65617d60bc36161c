// The document window's nature combo, instalment tab and save, and the movement list's action buttons, in an MDI
// main window over the whole schema with the clock fixed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QAbstractItemView>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/spin_edit_ex.h"
#include "database/forms/fch_base.h"
#include "dfe/dfe_util.h"
#include "entities/contas_origem.h"
#include "movements/acoes_lista.h"
#include "movements/forms/fmd_movimentacao_nfe.h"
#include "movements/forms/lst_movimentacao_nfe.h"
#include "payments/estorno.h"
#include "platform/db/query.h"
#include "platform/rtl/message_box_codes.h"
#include "support/mdi_forms_test.h"

namespace {

// A stand-in item form: it posts the appended item of product 1 with CFOP 5102 and closes.
class TfchItemAcoes : public TfchBase {
  Q_OBJECT

 public:
  // The constructor binds the register number to the shared DM1->zqItens, the same dataset the
  // movement window shows, so what FormShow posts lands in that window's items.
  TfchItemAcoes() { DBENumReg->SetDataBinding(&DM1->zqItens, "idMovimentacaoItem"); }
  // The item is filled in and posted as soon as the form is shown, so a click on the window's
  // BtnAdd yields a finished row without any typing. The amounts agree with each other: 2 at 50
  // make the subtotal of 100 that the instalment tests later split.
  void FormShow() override {
    db::TQueryDataSet& itens = DM1->zqItens;
    itens.FieldByName("idItem") = Variant(SequenciaItem + 1);
    itens.FieldByName("idProduto") = Variant(int64_t{1});
    itens.FieldByName("qtde") = Variant(Currency(2));
    itens.FieldByName("valUn") = Variant(Currency(50));
    itens.FieldByName("subTotal") = Variant(Currency(100));
    itens.FieldByName("codCfop") = Variant(Cfop);
    itens.Post();
    // Closing from within FormShow hands control straight back to the window that opened the form,
    // so the click in NovaSaida needs no scripted input.
    form_support::Fechar(*this);
  }
  // Static because the window creates the form itself through FichaItem and a test has no instance
  // to configure. A test sets it before the item is added, and TearDown puts 5102 back.
  static inline std::string Cfop = "5102";
};

class AcoesMovimentacaoForms : public testsupport::MdiFormsTest {
 protected:
  void SetUp() override {
    MdiFormsTest::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, so the check keeps the
    // inserts below from running on a half-built fixture.
    if (HasFatalFailure()) return;
    // Every age in the cancelling test is counted from this instant, 14/12/2026 at 10:00. Moving
    // it means moving the dates and hours of that test too.
    SetNowSource([] { return EncodeDateTime(2026, 12, 14, 10, 0, 0); });
    DadosEmpresa.UF = "CE";
    DadosEmpresa.IE = "";
    DadosEmpresa.CEP = "60000000";
    ExecutarComitado("DELETE FROM aidfs");
    // Id 5 is the one the supplier's note below refers to in its idAidf column.
    ExecutarComitado("INSERT INTO aidfs (idAidf, especie, serie, aidf) VALUES (5, 'NFe', '1', 'NFe')");
    ExecutarComitado("REPLACE INTO tipo_pg (codTipoPg, descricao) VALUES ('1', 'DINHEIRO')");
    ExecutarComitado("INSERT INTO produtos (idProduto, nome) VALUES (1, 'ARROZ')");
    // One person is both customer and supplier, so the exits and the entry can share id 5. The
    // refusal messages quote its name, ATACADO.
    ExecutarComitado("INSERT INTO pessoas (idPessoa, razaoSocial, tpCliente, tpFornecedor) VALUES (5, 'ATACADO', 'S', 'S')");
    // The movement code reaches the account cancelling through this registered function. The tests
    // that expect open accounts to be cancelled, or settled ones to be named, depend on it.
    SetCancelarContasOrigem(financeiro::CancelarContasOrigem);
    // Has to be set before a window's BtnAdd is clicked, since that click opens whatever form
    // class is registered here.
    TfmdMovimentacaoNFe::FichaItem = FormClass<TfchItemAcoes>();
  }
  void TearDown() override {
    TfmdMovimentacaoNFe::FichaItem = {};
    // Cfop outlives the fixture object, so a test that changed it to 6102 would otherwise pass
    // that value on to the next one.
    TfchItemAcoes::Cfop = "5102";
    MdiFormsTest::TearDown();
  }
  TlstMovimentacaoNFe* Lista(const std::string& modo) {
    // The direction is a global the list works from, so it is set before the form is created: "S"
    // for exits, "E" for entries.
    TipoListaMovimentacao = modo;
    auto* lista = MDI->CriaForm<TlstMovimentacaoNFe>();
    // The situation filter is put on its first entry, so that the rows the tests insert with
    // different statuses can be found in the list.
    if (lista) lista->cbSituacao->setCurrentIndex(0);
    return lista;
  }
  // A new exit of the ECF species (no party checks) with one item through the stand-in item form.
  TfmdMovimentacaoNFe* NovaSaida() {
    TlstMovimentacaoNFe* lista = Lista("S");
    if (!lista) return nullptr;
    lista->BtnAdd->click();
    // The click has already opened the window by the time it returns, so the window is looked up
    // by its type. A null here goes back to the caller, whose ASSERT_TRUE reports it.
    auto* f = Aberto<TfmdMovimentacaoNFe>();
    if (!f) return nullptr;
    db::TQueryDataSet& m = DM1->zqMovimentacao;
    m.FieldByName("especie") = Variant("ECF");
    m.FieldByName("uf") = Variant("CE");
    m.FieldByName("idPessoa") = Variant(int32_t{5});
    // This click runs TfchItemAcoes to its end, so on return the item has been posted. The header
    // fields above are filled in first because the item belongs to this movement.
    f->BtnAdd->click();
    return f;
  }
  // The same, its totals worked out and two instalments asked for on its instalment tab.
  TfmdMovimentacaoNFe* NovaSaidaEmDuasParcelas() {
    TfmdMovimentacaoNFe* f = NovaSaida();
    if (!f) return nullptr;
    // The totals are worked out before any instalment is asked for, because the instalments are
    // shares of them: 100 in two gives 50 each.
    f->RecalcularTotais();
    f->edtQtdeParcelas->setValue(2);
    return f;
  }
  // A movement of the list's direction on its current row.
  TlstMovimentacaoNFe* NaLista(const std::string& modo, const std::string& colunas, const std::string& valores) {
    // The id is fixed at 40, so a test that calls this in a loop has to empty the table first. The
    // columns and values are spliced in as SQL text, so the caller supplies its own quotes.
    ExecutarComitado("INSERT INTO movimentacao (idMovimentacao, modoMov, dtMovimentacao, dtEmissao, " + colunas + ") VALUES (40, '" +
         modo + "', '2026-12-14', '2026-12-14', " + valores + ")");
    // The list is created after the insert, so the row is there when it loads. Locate then makes
    // it current, because the action buttons work on the current row.
    TlstMovimentacaoNFe* lista = Lista(modo);
    if (lista) DM1->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{40})});
    return lista;
  }
  std::string Ultima() const { return Mensagens().empty() ? "<none>" : Mensagens().back(); }

};

TEST_F(AcoesMovimentacaoForms, EscapeOnTheNatureListKeepsTheNatureAndItsItems) {
  TlstMovimentacaoNFe* lista = Lista("S");
  ASSERT_TRUE(lista);
  lista->BtnAdd->click();
  auto* f = Aberto<TfmdMovimentacaoNFe>();
  ASSERT_TRUE(f);
  // Focus and key events need an active window, and activation arrives asynchronously on some
  // platforms, hence the wait before the Tab below.
  principal->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(principal.get()));
  // The state is recorded before the list drops down, so that the comparison after Escape shows
  // whether closing it lost the entries or the selection.
  const int itens = f->cbNatOp->count(), indice = f->cbNatOp->currentIndex();
  ASSERT_GT(itens, 0);
  const QString natureza = f->cbNatOp->currentText();
  f->dbeChaveNFe->setFocus();
  QTest::keyClick(f->dbeChaveNFe, Qt::Key_Tab);
  QCoreApplication::processEvents();
  // Leaving the key field drops the nature's list down.
  QWidget* popup = f->cbNatOp->view();
  ASSERT_TRUE(popup->isVisible());
  QTest::keyClick(popup, Qt::Key_Escape);
  QCoreApplication::processEvents();
  // The same pointer shows that Escape closed the dropped list and not the whole document window.
  ASSERT_EQ(Aberto<TfmdMovimentacaoNFe>(), f);
  EXPECT_EQ(f->cbNatOp->count(), itens);
  EXPECT_EQ(f->cbNatOp->currentIndex(), indice);
  EXPECT_EQ(f->cbNatOp->currentText(), natureza);
}

TEST_F(AcoesMovimentacaoForms, TheSaveStopsAtAnItemOfTheWrongRegionThenPostsCommitsAndCloses) {
  // A CFOP starting with 6 is for operations between states, while the company and the movement
  // are both in CE. Set before NovaSaida, because the item is posted there.
  TfchItemAcoes::Cfop = "6102";
  TfmdMovimentacaoNFe* f = NovaSaida();
  ASSERT_TRUE(f);
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  ASSERT_EQ(DM1->zqItens.RecordCount(), 1) << Ultima();
  // Adding the item may have left the movement in browse state, and a field can be assigned only
  // while the row is being edited or inserted.
  if (!m.Editing()) m.Edit();
  m.FieldByName("tpNota") = Variant("NFe");
  f->BtnOk->click();
  EXPECT_EQ(Ultima(), "CFOP inválido para operação dentro do estado.");
  EXPECT_EQ(Aberto<TfmdMovimentacaoNFe>(), f);
  // A sale that is no NF-e skips the region check.
  m.FieldByName("tpNota") = Variant("VB");
  // Earlier messages are dropped so that Ultima() in the checks below speaks of the second save,
  // not of the refusal above.
  dialogs.Clear();
  f->BtnOk->click();
  // Liberar runs after the closing click and before the window is looked up, here and after the
  // other saves that close it, so that a closed window is no longer found.
  Liberar();
  EXPECT_EQ(Aberto<TfmdMovimentacaoNFe>(), nullptr) << Ultima();
  const std::string id = m.FieldByName("idMovimentacao").AsString();
  // The value is read from the table rather than from the dataset, so a row that was posted but
  // not committed would fail here.
  EXPECT_EQ(Comitado("SELECT tpNota FROM movimentacao WHERE idMovimentacao = " + id), "VB");
}

TEST_F(AcoesMovimentacaoForms, SavingACancelledMovementCancelsItsOpenAccountsAndNamesTheSettledOnes) {
  TfmdMovimentacaoNFe* f = NovaSaida();
  ASSERT_TRUE(f);
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  const std::string id = m.FieldByName("idMovimentacao").AsString();
  ASSERT_FALSE(id.empty()) << Ultima();
  // Both accounts point to the movement through tpOrigem and idOrigem and differ only in status:
  // 700 is open ('A') and 701 settled ('P'). The save should treat them differently.
  ExecutarComitado("INSERT INTO contas (idConta, tpOrigem, idOrigem, tipo, valor, status, idPessoa, idCaixa, codTipoPg) VALUES "
       "(700, 'MOV', " + id + ", 'C', 9, 'A', 5, 0, '1'), (701, 'MOV', " + id + ", 'C', 9, 'P', 5, 0, '1')");
  // Index 2 is the cancelled situation, the one that stores stMov 'C', as checked at the end.
  f->cbSituacao->setCurrentIndex(2);
  if (!m.Editing()) m.Edit();
  m.FieldByName("motivoCancelamento") = Variant("DESISTENCIA DO CLIENTE");
  dialogs.Clear();
  f->BtnOk->click();
  Liberar();
  bool nomeada = false;
  // The messages are searched rather than taking the last one, so the test doesn't depend on what
  // else the save shows after naming account 701.
  for (const TDialogCall& c : dialogs.Calls())
    nomeada |= c.Texto == "Não foi Possível Cancelar essas Contas pois já foram Baixadas\rCód. Conta: 701 - Cliente: ATACADO";
  EXPECT_TRUE(nomeada) << Ultima();
  EXPECT_EQ(Aberto<TfmdMovimentacaoNFe>(), nullptr) << Ultima();
  // The settled account doesn't hold up the rest: 700 is cancelled, 701 keeps its 'P', and the
  // movement itself is still saved as cancelled.
  EXPECT_EQ(Comitado("SELECT status FROM contas WHERE idConta = 700"), "C");
  EXPECT_EQ(Comitado("SELECT status FROM contas WHERE idConta = 701"), "P");
  EXPECT_EQ(Comitado("SELECT stMov FROM movimentacao WHERE idMovimentacao = " + id), "C");
}

// A supplier's NF-e comes in "M" (typed or imported): its window confirms it, and the triggers follow the status.
TEST_F(AcoesMovimentacaoForms, ASuppliersNoteIsConfirmedInItsWindowAndStockFollowsItsStatus) {
  // The key is built from the same issue date, CNPJ and note number 30 that the row below carries,
  // so the header and its key agree.
  const std::string chave = MontarChaveAcesso(23, EncodeDate(2026, 12, 10), "11222333000181", 1, 30, 1, 12345678, 55);
  ExecutarComitado("INSERT INTO produtos (idProduto, nome) VALUES (2, 'FEIJAO')");
  ExecutarComitado("INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, docProprio, especie, idAidf, aidf, serie, "
       "numNF, chaveNFe, finNFe, modFrete, idNatOp, idPessoa, cpfCnpj, uf, codcidade, cep, bairro, logradouro, "
       "numero, dtEmissao, dtMovimentacao) VALUES (30, 'E', 'NFe', 'M', 'N', 'NFe', 5, 'NFe', '001', 30, '" + chave +
       "', 1, 9, 1, 5, '11222333000181', 'CE', '2304400', '60000000', 'CENTRO', 'RUA A', '10', '2026-12-10', "
       "'2026-12-10')");
  // 12 of product 1 and 5 of product 2 are the quantities that the expected stock strings below
  // repeat.
  ExecutarComitado("INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde, valUn, subTotal, cancelado, "
       "codCfop) VALUES (301, 30, 1, 1, 12, 2, 24, 'N', '1102'), (302, 30, 2, 2, 5, 3, 15, 'N', '1102')");
  // Gives both stocks as one string in product order, for example "1:12,2:5". COALESCE turns a
  // missing stock into 0 and ROUND drops the decimals, so the text compares exactly.
  const auto estoque = [this] {
    return Comitado("SELECT GROUP_CONCAT(CONCAT(idProduto, ':', ROUND(COALESCE(estoque, 0))) ORDER BY idProduto) "
                    "FROM produtos_estoque WHERE idProduto IN (1, 2)");
  };
  // With the note still in "M" its items are in the table but not in stock, which gives the zero
  // point for the steps below.
  ASSERT_EQ(estoque(), "1:0,2:0");
  // The steps build on each other, so their order matters. Confirming twice must leave 12, not 24.
  // Going back to "M" takes the stock out, a new confirmation returns it, and cancelling removes
  // it again.
  const struct {
    int indice;
    const char* situacao;
    const char* estoque;
  } casos[] = {{1, "E", "1:12,2:5"}, {1, "E", "1:12,2:5"}, {0, "M", "1:0,2:0"}, {1, "E", "1:12,2:5"},
               {2, "C", "1:0,2:0"}};
  for (const auto& c : casos) {
    TlstMovimentacaoNFe* lista = Lista("E");
    ASSERT_TRUE(lista);
    ASSERT_TRUE(DM1->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{30})}));
    lista->BtnEdit->click();
    auto* f = Aberto<TfmdMovimentacaoNFe>();
    ASSERT_TRUE(f);
    // Whose note it is stays as the NF-e says; its status is the operator's.
    EXPECT_FALSE(f->cbDocProprio->isEnabled());
    ASSERT_TRUE(f->cbSituacao->isEnabled()) << c.situacao;
    f->cbSituacao->setCurrentIndex(c.indice);
    // Clearing before each save keeps a message of an earlier pass out of this pass's failure
    // text.
    dialogs.Clear();
    f->BtnOk->click();
    Liberar();
    EXPECT_EQ(Aberto<TfmdMovimentacaoNFe>(), nullptr) << Ultima();
    EXPECT_EQ(Comitado("SELECT stMov FROM movimentacao WHERE idMovimentacao = 30"), c.situacao);
    EXPECT_EQ(estoque(), c.estoque) << "after " << c.situacao;
    // The list is closed as well, so that the next pass starts from a new one that loads the
    // status just saved.
    lista->BtnOk->click();
    Liberar();
  }

  // An own NF-e entered in stock takes its status from SEFAZ, not from this window.
  ExecutarComitado("UPDATE movimentacao SET docProprio = 'S', stMov = 'M' WHERE idMovimentacao = 30");
  // Opened after the UPDATE, so the window loads the note as an own one in "M". With the same
  // status as before, the ownership alone makes the situation combo read-only.
  TlstMovimentacaoNFe* lista = Lista("E");
  ASSERT_TRUE(lista);
  ASSERT_TRUE(DM1->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{30})}));
  lista->BtnEdit->click();
  auto* f = Aberto<TfmdMovimentacaoNFe>();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->cbDocProprio->currentText(), "[S] Sim");
  EXPECT_FALSE(f->cbSituacao->isEnabled());
  EXPECT_FALSE(f->cbDocProprio->isEnabled());
}

TEST_F(AcoesMovimentacaoForms, TheInstalmentTabAsksForAPaymentFormRefusesSettledAccountsAndPosts) {
  TfmdMovimentacaoNFe* f = NovaSaidaEmDuasParcelas();
  ASSERT_TRUE(f);
  const std::string id = DM1->zqMovimentacao.FieldByName("idMovimentacao").AsString();
  ASSERT_FALSE(id.empty()) << Ultima();
  // No payment form is chosen yet and no answer is queued: the refusal has to come before the
  // question whether to generate the accounts.
  f->btnGerarPercelas->click();
  EXPECT_EQ(Ultima(), "Selecione uma forma de pagamento.");

  // The entry is found by its code prefix, so the test depends neither on the position nor on the
  // description. findText gives -1 when nothing matches, which the next assertion catches.
  f->cbFormaPagamento->setCurrentIndex(f->cbFormaPagamento->findText("[1]", Qt::MatchStartsWith));
  ASSERT_GE(f->cbFormaPagamento->currentIndex(), 0) << f->cbFormaPagamento->count();
  ExecutarComitado("INSERT INTO contas (idConta, tpOrigem, idOrigem, tipo, valor, status, idPessoa, idCaixa, codTipoPg) VALUES "
       "(710, 'MOV', " + id + ", 'C', 9, 'P', 5, 0, '1')");
  // The account was inserted by SQL behind the window's back, so the window's own dataset is
  // reopened to see it.
  f->AbrirContas();
  dialogs.Clear();
  // The Yes answers the question whether to generate the accounts. The refusal over account 710
  // comes after it.
  dialogs.QueueMensagem(IDYES);
  f->btnGerarPercelas->click();
  EXPECT_EQ(Ultima(), "Não foi Possível Cancelar essas Contas pois já foram Baixadas\rCód. Conta: 710 - Cliente: ATACADO");
  // The one account left is 710: after the refusal no new instalments were added beside it.
  EXPECT_EQ(f->zqContas->RecordCount(), 1);

  ExecutarComitado("DELETE FROM contas WHERE idConta = 710");
  f->AbrirContas();
  // Cleared so that front() below is the first message of this attempt, the question itself.
  dialogs.Clear();
  dialogs.QueueMensagem(IDYES);
  f->btnGerarPercelas->click();
  ASSERT_FALSE(Mensagens().empty());
  EXPECT_EQ(Mensagens().front(), "Deseja gerar as contas movimentação?");
  ASSERT_EQ(f->zqContas->RecordCount(), 2) << Ultima();
  f->zqContas->First();
  // The item's 100 over two instalments gives 50 for the first.
  EXPECT_EQ(f->zqContas->FieldByName("valor").AsCurrency(), Currency(50));
}

// After "Gerar Contas" the header still takes typing: the keys land in the note's text and the save keeps them.
TEST_F(AcoesMovimentacaoForms, AfterGeneratingTheAccountsTheHeaderStillTakesTypingAndTheSaveKeepsIt) {
  TfmdMovimentacaoNFe* f = NovaSaidaEmDuasParcelas();
  ASSERT_TRUE(f);
  const std::string id = DM1->zqMovimentacao.FieldByName("idMovimentacao").AsString();
  ASSERT_FALSE(id.empty()) << Ultima();
  f->cbFormaPagamento->setCurrentIndex(f->cbFormaPagamento->findText("[1]", Qt::MatchStartsWith));
  dialogs.Clear();
  dialogs.QueueMensagem(IDYES);
  f->btnGerarPercelas->click();
  ASSERT_EQ(f->zqContas->RecordCount(), 2) << Ultima();
  // The click on the generate button may have moved the focus, and typing needs an active window,
  // so activation is waited for again.
  principal->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(principal.get()));
  // A widget on a hidden tab page can't take the focus, so the page is brought to the front before
  // setFocus.
  f->pgcAbas->setCurrentWidget(f->tabInfAdicionais);
  auto* memo = f->findChild<TDBMemoEx*>("dbminfCpl");
  ASSERT_TRUE(memo);
  memo->setFocus();
  // The focus change may arrive late, so it is polled. Without it a lost focus would show up only
  // as missing text.
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(memo));
  QTest::keyClicks(memo, "ENTREGA NA LOJA");
  EXPECT_EQ(memo->toPlainText().toStdString(), "ENTREGA NA LOJA");
  dialogs.Clear();
  f->BtnOk->click();
  Liberar();
  EXPECT_EQ(Aberto<TfmdMovimentacaoNFe>(), nullptr) << Ultima();
  EXPECT_EQ(Comitado("SELECT infCpl FROM movimentacao WHERE idMovimentacao = " + id), "ENTREGA NA LOJA");
  // The save leaves the generated accounts as they were: still two, neither dropped nor generated
  // a second time.
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = " + id), "2");
}

TEST_F(AcoesMovimentacaoForms, EmitRefusesIssuedDeniedAndOutsideNotes) {
  // Each row breaks one rule: already issued, denied, or in "M" but not the company's own
  // document.
  const struct {
    const char* situacao;
    const char* proprio;
    const char* mensagem;
  } casos[] = {{"E", "S", "A NFe/NFCe já foi emitida."},
               {"D", "S", "Uma nota DENEGADA não pode ser emitida."},
               {"M", "N", "Informe D. Próprio sim para emitir a NFe."}};
  for (const auto& c : casos) {
    // NaLista inserts with the fixed id 40, so the row of the previous pass has to go first.
    ExecutarComitado("DELETE FROM movimentacao");
    TlstMovimentacaoNFe* lista =
        NaLista("S", "tpNota, stMov, docProprio", std::string("'NFe', '") + c.situacao + "', '" + c.proprio + "'");
    ASSERT_TRUE(lista);
    dialogs.Clear();
    lista->btnNFe->click();
    EXPECT_EQ(Ultima(), c.mensagem);
    ASSERT_FALSE(dialogs.Calls().empty());
    EXPECT_EQ(dialogs.Last().Titulo, "Lista de SAIDA do estoque");
    lista->BtnOk->click();
    Liberar();
  }
}

TEST_F(AcoesMovimentacaoForms, CancellingKeepsItsTimeLimits) {
  // The first row is 25 hours old at the fixed clock, past the 24-hour limit too, yet it gets the
  // message about its status: the status is looked at before the age.
  const struct {
    const char* situacao;
    const char* hora;  // of 13/12 or, with "-", of 09/12
    const char* mensagem;
  } casos[] = {
      {"C", "09:00:00", "A NFe/NFCe já foi cancelada."},
      {"E", "04:00:00", "Uma NFe/NFCe só pode ser cancelada até 24 horas depois da emissão,\r"
                        "após isso o cancelamento é passível de multa de acordo com o estado do emissor.\r"
                        "Deseja efetuar o cancelamento?"},
      {"E", "-", "Uma NFe/NFCe só pode ser cancelada em até 120 horas apos sua emissão."},
  };
  for (const auto& c : casos) {
    ExecutarComitado("DELETE FROM movimentacao");
    const bool antigo = std::string(c.hora) == "-";
    TlstMovimentacaoNFe* lista = NaLista("S", "tpNota, stMov, docProprio, hrEmissao",
                                         std::string("'NFe', '") + c.situacao + "', 'S', '" + (antigo ? "09:00:00" : c.hora) + "'");
    ASSERT_TRUE(lista);
    // 30 hours back, or 121.
    ExecutarComitado(std::string("UPDATE movimentacao SET dtEmissao = '") + (antigo ? "2026-12-09" : "2026-12-13") + "'");
    // The list was loaded with the issue date of 14/12 that NaLista writes. Without the refresh
    // the button would judge that date and not the one just updated.
    DM1->zqMovimentacao.Refresh();
    dialogs.Clear();
    // The No declines the question of the 30-hour case, so nothing is cancelled and the question
    // stays the last message.
    dialogs.QueueMensagem(IDNO);
    lista->BitBtn2->click();
    EXPECT_EQ(Ultima(), c.mensagem);
    lista->BtnOk->click();
    Liberar();
  }
}

TEST_F(AcoesMovimentacaoForms, TheSmallActionsOfTheList) {
  const std::string chave(44, '7');
  // An issued NFC-e with numCCe at 0 suits the refusals below, as it is neither an NF-e nor a "VB"
  // sale and has no correction letter.
  TlstMovimentacaoNFe* lista = NaLista("S", "tpNota, stMov, docProprio, chaveNFe, numCCe",
                                       "'NFCe', 'E', 'S', '" + chave + "', 0");
  ASSERT_TRUE(lista);
  lista->BitBtn3->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), chave);
  // No correction letter window for an NFC-e, no letter to print.
  lista->BitBtn4->click();
  EXPECT_TRUE(Mensagens().empty()) << Ultima();
  lista->btnImpCCE->click();
  EXPECT_EQ(Ultima(), "NFe não tem carta de correção.");
  // Only a "VB" sale becomes an NF-e.
  lista->btnConverterEmNFe->click();
  EXPECT_EQ(Ultima(), "O registro não pode ser convertido em NFe");
  lista->cxbDuplicarNFe->click();
  EXPECT_EQ(Ultima(), "Nota não é uma NFe.");
  // The table holds just this row, so no WHERE is needed. The refresh then shows the list the new
  // type, which the convert button checks.
  ExecutarComitado("UPDATE movimentacao SET tpNota = 'VB'");
  DM1->zqMovimentacao.Refresh();
  dialogs.Clear();
  dialogs.QueueMensagem(IDYES);
  lista->btnConverterEmNFe->click();
  // The type and the status change together: the converted sale goes from "E" back to "M".
  EXPECT_EQ(Comitado("SELECT CONCAT(tpNota, stMov) FROM movimentacao WHERE idMovimentacao = 40"), "NFeM");
  // This is the exit list; the import button is enabled in the entry list, as the import test
  // checks.
  EXPECT_FALSE(lista->btnImportarTxt->isEnabled());
  EXPECT_FALSE(lista->btnRomaneio->isEnabled());
}

TEST_F(AcoesMovimentacaoForms, DuplicatingWithoutInversionMovesTheListToTheCopy) {
  TlstMovimentacaoNFe* lista = NaLista("S", "tpNota, stMov, docProprio, numNF, chaveNFe", "'NFe', 'E', 'S', 5, 'K'");
  ASSERT_TRUE(lista);
  ExecutarComitado("INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal) VALUES (40, 1, 1, 1, 2, 2)");
  // The answers are used in the order they are queued: Yes to duplicating, then No to inverting
  // the operation.
  dialogs.QueueMensagem(IDYES);
  dialogs.QueueMensagem(IDNO);
  lista->cxbDuplicarNFe->click();
  EXPECT_EQ(Ultima(), "NFe duplicada com sucesso.");
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  // The current row is no longer 40, so the list stands on the copy. The copy starts in "M"
  // although its source was issued, and keeps direction "S" because the inversion was declined.
  EXPECT_NE(m.FieldByName("idMovimentacao").AsLargeInt(), 40);
  EXPECT_EQ(m.FieldByName("stMov").AsString(), "M");
  EXPECT_EQ(m.FieldByName("modoMov").AsString(), "S");
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM movimentacao"), "2");
  // The invert question's default is No.
  bool padraoNao = false;
  for (const TDialogCall& c : dialogs.Calls())
    padraoNao |= c.Texto == "Deseja inverter a operação da NFe?" && (c.Flags & MB_DEFBUTTON2);
  EXPECT_TRUE(padraoNao);
}

TEST_F(AcoesMovimentacaoForms, ImportAndPackingListGoThroughTheirRegisteredRoutines) {
  std::vector<std::string> chamadas;
  // The routine records its call and fails for the name "ruim.txt" alone, so one registration
  // serves both the error and the success path.
  movimentacao_nfe::SetImportarTxtNFe([&chamadas](db::TConnection&, const std::string& arquivo) {
    chamadas.push_back("importar " + arquivo);
    TReturnBoolean r;
    r.HasError = arquivo == "ruim.txt";
    r.Value = !r.HasError;
    r.Mensage = r.HasError ? "Layout desconhecido" : "1 nota importada";
    return r;
  });
  movimentacao_nfe::SetImprimirRomaneio([&chamadas](const std::string& id, const std::string& modo) {
    chamadas.push_back("romaneio " + id + " " + modo);
  });
  // The entry direction is needed here, since the import button is disabled in the exit list.
  TlstMovimentacaoNFe* lista = NaLista("E", "tpNota, stMov", "'NFe', 'M'");
  ASSERT_TRUE(lista);
  ASSERT_TRUE(lista->btnImportarTxt->isEnabled());
  // An empty optional plays a dismissed file chooser: the routine must not be called at all.
  dialogs.QueueArquivo(std::nullopt);
  lista->btnImportarTxt->click();
  EXPECT_TRUE(chamadas.empty());
  dialogs.QueueArquivo("ruim.txt");
  lista->btnImportarTxt->click();
  EXPECT_EQ(Ultima(), "Layout desconhecido");
  // A result with HasError is shown as a warning, with the routine's own text as the message.
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONWARNING);
  dialogs.QueueArquivo("boa.txt");
  lista->btnImportarTxt->click();
  EXPECT_EQ(Ultima(), "1 nota importada");
  const auto escolhas = dialogs.CallsOf(TDialogCallKind::EscolherArquivo);
  ASSERT_FALSE(escolhas.empty());
  EXPECT_EQ(escolhas.back().Titulo, "Arquivo NFe");
  EXPECT_EQ(escolhas.back().Filtro, "NFe|*.txt");
  lista->btnRomaneio->click();
  // The order proves the whole path: the dismissed choice left no entry, each chosen file was
  // passed on unchanged, and the packing list received the current row's id and the list's
  // direction.
  EXPECT_EQ(chamadas, (std::vector<std::string>{"importar ruim.txt", "importar boa.txt", "romaneio 40 E"}));
}

}  // namespace

#include "acoes_movimentacao_forms_test.moc"
