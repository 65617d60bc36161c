/*
 * Drives TfrmNfvc with key presses, clicks and index changes against a real database, and checks
 * what it shows, asks and writes. Product lookup, manual entry and the component check come from
 * fakes installed through TServicosVendaBalcaoScope, and message and input boxes take their
 * answers from TScriptedDialogs. A test opens the form with Abrir, queues the answers before the
 * action that asks for them, enters items with Lancar, and then reads the grid, the movement
 * object and the tables. The form works on Conn(), so a second connection is needed to see what
 * has been committed.
 */
#include "entities/forms/frm_nfvc.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>
#include <functional>
#include <map>
#include <optional>

#include "base/forms/combo_box_ex2.h"
#include "base/forms/date_edit_ex.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/edit_ex.h"
#include "base/scripted_dialogs.h"
#include "database/sql_helpers.h"
#include "entities/servicos_venda_balcao.h"
#include "platform/db/query.h"
#include "support/schema_db_test.h"
#include "support/textos_mensagens.h"

namespace {

// A price that holds from minimo units up. With {0, 2.5} and {10, 2}, 2.5 units cost 2.50 apiece
// and 12 units 2.00.
struct TFaixa {
  int minimo;
  Currency valor;
};

// The defaults describe a product that was not found, with id 0, no name and no prices. Manufatura
// "T" keeps the component check out of play, which the tests reach with "P".
struct TProdutoFalso {
  int64_t id = 0;
  std::string nome;
  std::vector<TFaixa> faixas;
  std::string manufatura = "T";
  Currency estoque = 1000;
};

// Builds the DTO with a cstICMS of "102" whatever the product, so the refusal of product 500 comes
// from its NULL in the produtos table and not from here.
std::unique_ptr<TProdutoDto> Montar(db::TConnection& conn, const TProdutoFalso& p) {
  auto produto = std::make_unique<TProdutoDto>(conn);
  produto->ID = p.id;
  produto->nome = p.nome;
  produto->un = "UN";
  produto->cstICMS = "102";
  produto->Manufatura = p.manufatura;
  produto->Estoque = p.estoque;
  produto->IdEstoque = 1;
  for (const TFaixa& f : p.faixas) {
    auto preco = std::make_unique<TPrecoDto>();
    preco->QtdeMinima = f.minimo;
    preco->SetValor(f.valor);
    produto->ListaPrecos.Add(std::move(preco));
  }
  return produto;
}

// The operator's answers to the manual entry.
struct TEntradaFalsa {
  bool confirmar = true;
  TProdutoFalso produto;
  Currency quantidade = 1;
  Currency acrescimo, desconto;
};

// Answers as the manual entry dialog would, without a window. SetConector must come before
// Executar, which builds the product on that connection, and Executar before Preco, which
// dereferences the product.
class TEntradaManualFalsa : public IEntradaManual {
 public:
  TEntradaManualFalsa(TEntradaFalsa entrada, bool& alterarValor) : fEntrada(std::move(entrada)), fAlterar(alterarValor) {}
  void SetConector(db::TConnection& conector) override { fConector = &conector; }
  // Written through a reference to the flag in TServicosFalsos, so the test can still read it once
  // this object is gone.
  void SetAlterarValor(bool valor) override { fAlterar = valor; }
  bool Executar() override {
    fProduto = Montar(*fConector, fEntrada.produto);
    fProduto->Quantidade = fEntrada.quantidade;
    // The product exists even after a refusal; it is the return value that tells the caller to
    // drop it.
    return fEntrada.confirmar;
  }
  TProdutoDto* Produto() const override { return fProduto.get(); }
  TPrecoDto* Preco() const override { return fProduto->GetValorVenda(fProduto->Quantidade); }
  Currency ValorAcrecimo() const override { return fEntrada.acrescimo; }
  Currency ValorDesconto() const override { return fEntrada.desconto; }

 private:
  TEntradaFalsa fEntrada;
  bool& fAlterar;
  db::TConnection* fConector = nullptr;
  std::unique_ptr<TProdutoDto> fProduto;
};

class TServicosFalsos : public IServicosVendaBalcao {
 public:
  explicit TServicosFalsos(db::TConnection& conn) : fConn(conn) {}

  std::map<std::string, TProdutoFalso> produtos;
  std::vector<std::string> codigos;
  // Must be set before a test opens the manual entry: value() throws std::bad_optional_access on
  // an empty optional.
  std::optional<TEntradaFalsa> entrada;
  bool alterarValor = false;
  bool composicaoBasta = true;
  std::vector<std::pair<std::string, Currency>> composicoes;

  // Logs the code asked for and answers an unknown one with a product of id 0, not with a null
  // pointer.
  std::unique_ptr<TProdutoDto> GetSaida(db::TConnection&, const std::string& codigo) override {
    codigos.push_back(codigo);
    auto achado = produtos.find(codigo);
    return Montar(fConn, achado == produtos.end() ? TProdutoFalso{} : achado->second);
  }
  std::unique_ptr<IEntradaManual> CriarEntradaManual() override {
    return std::make_unique<TEntradaManualFalsa>(entrada.value(), alterarValor);
  }
  bool VerificarEstoqueComposicao(const std::string& idProduto, Currency quantidade) override {
    composicoes.emplace_back(idProduto, quantidade);
    return composicaoBasta;
  }

 private:
  db::TConnection& fConn;
};

TDateTime Dia(int ano, int mes, int dia) { return EncodeDate(ano, mes, dia); }

class NfvcForm : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal failure in the base ends that call only, and the script below needs its database.
    if (HasFatalFailure()) return;
    // AIDF 10 has used 41 of 500 numbers and 11 has used 44 of 45, so they propose 42 and 45. AIDF
    // 12 is of another species and must not be offered, and 13 is valid for ten days either side
    // of today. The 6102 CFOP and the entry nature COMPRA are there to be filtered out.
    Conn().ExecScript(
        "DELETE FROM cfops; DELETE FROM nat_op; DELETE FROM aidfs;"
        "INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (7, 'VENDA', 'S'), (8, 'BONIFICACAO', 'S'),"
        " (9, 'COMPRA', 'E');"
        "INSERT INTO cfops (codCfop, idNatOp, descricao) VALUES ('5102', 7, 'Venda de mercadoria'),"
        " ('5405', 7, 'Venda com ST'), ('6102', 7, 'Venda interestadual'), ('5910', 8, 'Bonificação');"
        "INSERT INTO aidfs (idAidf, especie, serie, aidf, numInicial, numFinal, ultimoNumero, dtInicio, dtFim)"
        " VALUES (10, 'NFVC', 'U', 'A100', 1, 500, 41, '2000-01-01', '2099-12-31'),"
        " (11, 'NFVC', 'D', 'B200', 1, 45, 44, '2000-01-01', '2099-12-31'),"
        " (12, 'NFE', '1', 'NFE', 1, 999, 0, '2000-01-01', '2099-12-31'),"
        " (13, 'NFVC', 'T', 'C300', 1, 500, 0, CURDATE() - INTERVAL 10 DAY, CURDATE() + INTERVAL 10 DAY);"
        "INSERT INTO produtos (idProduto, nome, un, cstICMS, cstPIS, cstCOFINS, cstIPI)"
        " VALUES (123, 'CANETA AZUL', 'UN', '102', '49', '49', '99'), (200, 'CADERNO', 'UN', '102', '49', '49', '99'),"
        " (500, 'SEM CST', 'UN', NULL, '49', '49', '99');");
    // Makes the seed visible to a second connection and keeps it out of reach of a rollback by the
    // form.
    Conn().Commit();
    servicos = std::make_shared<TServicosFalsos>(Conn());
    servicos->produtos["123"] = {123, "CANETA AZUL", {{0, Currency::Parse("2.5")}, {10, 2}}};
    servicos->produtos["200"] = {200, "CADERNO", {{0, 10}}};
    escopo = std::make_unique<TServicosVendaBalcaoScope>(servicos);
  }
  void TearDown() override {
    // The form goes first, while the services it uses are still installed.
    form.reset();
    escopo.reset();
    DbTest::TearDown();
  }

  // Opens a fresh form and destroys the one opened before, so a reference from an earlier call
  // must not be used again. The connection has to be set before Execute, which fills the combos
  // from it.
  TfrmNfvc& Abrir() {
    form = std::make_unique<TfrmNfvc>();
    form->SetConector(&Conn());
    // The combos' drop-down on focus is not under test here.
    for (TComboBoxEx2* c : {form->cbCancelado, form->cbNatOp, form->cbAifd, form->cbCfop}) c->SetAutoDrop(false);
    form->Execute();
    return *form;
  }
  // Types into the entry box and confirms with Enter. Besides products, the tests use it for the
  // one-letter commands I, F and L, and an empty text asks for the manual entry.
  void Lancar(const QString& texto) {
    QTest::keyClicks(form->edtLancamento, texto);
    QTest::keyClick(form->edtLancamento, Qt::Key_Return);
  }
  std::vector<std::string> Mensagens() const { return testsupport::TextosMensagens(dialogs); }
  std::string Celula(int linha, int coluna) const { return form->cdsItens->item(linha, coluna)->text().toStdString(); }
  // Reads on the form's own connection, so uncommitted writes count too.
  int64_t Contar(const std::string& sql) {
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Field(0).AsInt64();
  }

  // dialogScope refers to dialogs and so has to be declared after it; members are destroyed in the
  // reverse order.
  TScriptedDialogs dialogs;
  TDialogProviderScope dialogScope{dialogs};
  std::shared_ptr<TServicosFalsos> servicos;
  std::unique_ptr<TServicosVendaBalcaoScope> escopo;
  std::unique_ptr<TfrmNfvc> form;
};

TEST_F(NfvcForm, ExecuteOffersTheExitNaturesTheValidNfvcAidfsAndTheirInStateCfops) {
  TfrmNfvc& f = Abrir();
  ASSERT_EQ(f.cbNatOp->count(), 2);
  EXPECT_EQ(f.cbNatOp->GetText(), "BONIFICACAO");  // ordered by description; nothing remembered: the first
  ASSERT_EQ(f.cbAifd->count(), 3);
  EXPECT_EQ(f.cbAifd->currentText().toStdString(), "[10] A100");
  EXPECT_EQ(f.cbCancelado->currentText().toStdString(), "[N] Não");
  EXPECT_EQ(f.edtNumero->text(), "42");
  EXPECT_EQ(f.labelTotal->text(), "0,00");
  ASSERT_EQ(f.cbCfop->count(), 1);
  EXPECT_EQ(f.cbCfop->GetCode().AsString(), "5910");

  f.cbNatOp->setCurrentIndex(1);  // VENDA: the 5xxx CFOPs only, in code order
  ASSERT_EQ(f.cbCfop->count(), 2);
  EXPECT_EQ(f.cbCfop->itemText(0).toStdString().substr(0, 6), "[5102]");
  EXPECT_EQ(f.cbCfop->itemText(1).toStdString().substr(0, 6), "[5405]");

  f.cbAifd->setCurrentIndex(1);
  EXPECT_EQ(f.edtNumero->text(), "45");
  EXPECT_EQ(f.Numero(), 45);
  f.edtNumero->setText("77");
  EXPECT_EQ(f.Numero(), 77);
  // An empty box does not reset the number; the last one typed stands.
  f.edtNumero->setText("");
  EXPECT_EQ(f.Numero(), 77);
}

TEST_F(NfvcForm, RememberedChoicesAreTakenAndAMissingCfopFallsBackToTheFirst) {
  struct Caso {
    std::string codCfop;
    std::string esperado;
  };
  // 5910 belongs to another nature and 6102 is not a 5xxx code, so neither is in the list for
  // nature 7 and its first entry, 5102, is taken.
  for (const Caso& c : {Caso{"5405", "5405"}, Caso{"", "5102"}, Caso{"5910", "5102"}, Caso{"6102", "5102"}}) {
    SCOPED_TRACE(c.codCfop);
    SetConfig("NFVC", "idNatOp", Variant(int64_t{7}), Conn(), false);
    SetConfig("NFVC", "idAidf", Variant(int64_t{11}), Conn(), false);
    SetConfig("NFVC", "codCfop", Variant(c.codCfop), Conn(), false);
    TfrmNfvc& f = Abrir();
    EXPECT_EQ(f.cbNatOp->GetCode().AsString(), "7");
    EXPECT_EQ(f.cbAifd->GetCode().AsString(), "11");
    EXPECT_EQ(f.cbCfop->GetCode().AsString(), c.esperado);
  }
}

TEST_F(NfvcForm, AnAidfWithoutARowProposesNumberOneAndNoNatureLeavesTheCfopsEmpty) {
  TfrmNfvc& f = Abrir();
  Conn().ExecScript("DELETE FROM aidfs WHERE idAidf = 10");
  // The row was deleted after the combo was filled. Leaving the entry and returning makes the form
  // look it up again, and with no last number to add to it proposes 1.
  f.cbAifd->setCurrentIndex(1);
  f.cbAifd->setCurrentIndex(0);
  EXPECT_EQ(f.edtNumero->text(), "1");

  Conn().ExecScript("DELETE FROM cfops; DELETE FROM nat_op;");
  TfrmNfvc& vazio = Abrir();
  EXPECT_EQ(vazio.cbNatOp->currentIndex(), -1);
  EXPECT_EQ(vazio.cbCfop->count(), 0);
}

TEST_F(NfvcForm, EntriesByCodeAndQuantity) {
  TfrmNfvc& f = Abrir();
  // The comma is the decimal separator: 2.5 units at 2.50 make 6.25.
  Lancar("2,5*123");
  ASSERT_EQ(f.cdsItens->rowCount(), 1);
  EXPECT_EQ(Celula(0, TfrmNfvc::ciItem), "001");
  EXPECT_EQ(Celula(0, TfrmNfvc::ciId), "123");
  EXPECT_EQ(Celula(0, TfrmNfvc::ciNome), "CANETA AZUL");
  EXPECT_EQ(Celula(0, TfrmNfvc::ciValorUn), "2,50");
  EXPECT_EQ(Celula(0, TfrmNfvc::ciTotal), "6,25");
  const TItemMovimentacaoDto& item = *f.Movimentacao()->Registro().Itens()->GetObject(0);
  EXPECT_EQ(item.Qtde, Currency::Parse("2.5"));
  EXPECT_EQ(item.CodCfop, "5910");
  EXPECT_EQ(f.labelTotal->text(), "6,25");
  EXPECT_TRUE(f.edtLancamento->text().isEmpty());

  Lancar("12*123");  // the second tier from 10 units
  Lancar("200");     // no "*": one unit
  ASSERT_EQ(f.cdsItens->rowCount(), 3);
  EXPECT_EQ(Celula(1, TfrmNfvc::ciValorUn), "2,00");
  EXPECT_EQ(Celula(2, TfrmNfvc::ciItem), "003");
  EXPECT_EQ(f.Movimentacao()->Registro().Itens()->GetObject(2)->Qtde, Currency(1));
  EXPECT_EQ(f.labelTotal->text(), "40,25");
  EXPECT_TRUE(Mensagens().empty());
}

TEST_F(NfvcForm, RefusedEntriesAddNothing) {
  TfrmNfvc& f = Abrir();
  struct Caso {
    QString entrada;
    std::string codigoPedido;
    std::string mensagem;  // the start of the message; empty: silently nothing
  };
  // The only price starts at 5 units, so an entry of 2 finds none.
  servicos->produtos["300"] = {300, "SEM PRECO", {{5, 1}}};
  servicos->produtos["500"] = {500, "SEM CST", {{0, 1}}};
  servicos->produtos["400"] = {400, "GRATIS", {{0, 0}}};
  // Nothing before the "*" counts as quantity 0, not as 1, and nothing after it is looked up as
  // code "0". A product that is not found is passed over without a message.
  const Caso casos[] = {
      {"*123", "123", "O quantidade do produto 123 - CANETA AZUL deve ser maior que zero."},
      {"12*", "0", ""},
      {"999", "999", ""},
      {"1*400", "400", "O valor unitário do produto 400 - GRATIS deve ser maior que zero."},
      {"2*300", "300", "O produto 300 - SEM PRECO não tem preço para a quantidade 2,000."},
      {"500", "500", "Informe o CST ICMS do produto"},  // the movement's own refusal
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.entrada.toStdString());
    dialogs.Clear();
    servicos->codigos.clear();
    Lancar(c.entrada);
    EXPECT_EQ(servicos->codigos, std::vector<std::string>{c.codigoPedido});
    EXPECT_EQ(f.cdsItens->rowCount(), 0);
    EXPECT_EQ(f.Movimentacao()->Registro().Itens()->Count(), 0);
    if (c.mensagem.empty()) {
      EXPECT_TRUE(Mensagens().empty());
    } else {
      ASSERT_EQ(Mensagens().size(), 1u);
      EXPECT_EQ(dialogs.Last().Texto.substr(0, c.mensagem.size()), c.mensagem);
      EXPECT_EQ(dialogs.Last().Titulo, "NFVC");
      // 0xF0 masks the icon bits of the message box flags. The missing price is reported as
      // information, the other refusals as errors.
      EXPECT_EQ(dialogs.Last().Flags & 0xF0, c.codigoPedido == "300" ? MB_ICONINFORMATION : MB_ICONERROR);
    }
  }
}

TEST_F(NfvcForm, TheEntryBoxTakesOnlyItsCharacters) {
  TfrmNfvc& f = Abrir();
  QTest::keyClicks(f.edtLancamento, "1a,b5*x1;2 3fil");
  EXPECT_EQ(f.edtLancamento->text(), "1,5*123FIL");
  QTest::keyClick(f.edtLancamento, Qt::Key_Backspace);
  EXPECT_EQ(f.edtLancamento->text(), "1,5*123FI");
}

TEST_F(NfvcForm, CancellingItems) {
  TfrmNfvc& f = Abrir();
  Lancar("i");  // no items: no question
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::InputNumero).empty());

  for (int i = 0; i < 5; ++i) Lancar("123");
  EXPECT_EQ(f.labelTotal->text(), "12,50");

  dialogs.QueueNumero(std::string("7"));
  Lancar("I");
  ASSERT_EQ(dialogs.CallsOf(TDialogCallKind::InputNumero).size(), 1u);
  EXPECT_EQ(dialogs.Last().Texto, "O item 007 não foi encontrado");

  // Asked again until the answer is empty or a number above 0.
  dialogs.Clear();
  // Three refused answers and then " 3 ", whose spaces are ignored, make the four questions
  // counted below.
  for (const char* resposta : {"abc", "0", "-2", " 3 "}) dialogs.QueueNumero(std::string(resposta));
  Lancar("I");
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::InputNumero).size(), 4u);
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::InputNumero)[0].Titulo, "Cancelar Item");
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::InputNumero)[0].Texto, "Digite o numero do Item");
  EXPECT_TRUE(Mensagens().empty());
  // Cancelling marks the item and leaves it in the list; its 2.50 merely drops out of the total.
  EXPECT_EQ(f.Movimentacao()->Registro().Itens()->Find(3)->Cancelado, "S");
  EXPECT_EQ(f.Movimentacao()->Registro().Itens()->Count(), 5);
  EXPECT_EQ(f.labelTotal->text(), "10,00");

  dialogs.Clear();
  // An empty text and no answer at all both end the question after one round.
  dialogs.QueueNumero(std::string(""));
  dialogs.QueueNumero(std::nullopt);
  Lancar("I");
  Lancar("I");
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::InputNumero).size(), 2u);
  EXPECT_EQ(f.labelTotal->text(), "10,00");

  // The grid strikes the cancelled row through, and only that one.
  auto* delegate = qobject_cast<TDelegateItemCancelado*>(f.DBGridEx1->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  for (int linha = 0; linha < 5; ++linha) {
    QStyleOptionViewItem opcao;
    // Asks the delegate for the style it would paint with, so the check needs no rendering.
    delegate->initStyleOption(&opcao, f.cdsItens->index(linha, TfrmNfvc::ciNome));
    EXPECT_EQ(opcao.font.strikeOut(), linha == 2) << linha;
  }
}

TEST_F(NfvcForm, ItemNumbersFollowTheLargestIncludingCancelledOnes) {
  TfrmNfvc& f = Abrir();
  for (int i = 0; i < 3; ++i) Lancar("123");
  dialogs.QueueNumero(std::string("3"));
  Lancar("I");
  Lancar("200");
  ASSERT_EQ(f.cdsItens->rowCount(), 4);
  EXPECT_EQ(Celula(3, TfrmNfvc::ciItem), "004");
  EXPECT_EQ(f.Movimentacao()->Registro().Itens()->GetObject(3)->IdItem, 4);
  // ciIndex holds the position in Itens counted from 0, while the item number counts from 1.
  EXPECT_EQ(Celula(3, TfrmNfvc::ciIndex), "3");
}

TEST_F(NfvcForm, ManualEntryChecksTheInventoryWhenAsked) {
  TfrmNfvc& f = Abrir();
  struct Caso {
    const char* nome;
    bool bloquear;
    std::string manufatura;
    Currency estoque;
    bool composicao;
    bool confirmar;
    std::string mensagem;
    int itens;
  };
  // The quantity is 3 throughout. With blocking on, a stock of exactly 3 is enough and 2.5 is not.
  // For Manufatura "P" the product's own stock is ignored: 0 passes and 100 fails, as the
  // component check alone decides.
  const Caso casos[] = {
      {"cancelled dialog", true, "T", 100, true, false, "", 0},
      {"enough stock", true, "T", 3, true, true, "", 1},
      {"too little stock", true, "T", Currency::Parse("2.5"), true, true, "Só existem 2,500 unidades disponíveis.", 0},
      {"negative stock allowed", false, "T", 0, false, true, "", 1},
      {"own production, components enough", true, "P", 0, true, true, "", 1},
      {"own production, components short", true, "P", 100, false, true,
       "A quantidade de composto excede o estoque de materia prima.", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Set while the form is open, so the setting has to be read at the entry and not when the form
    // opens.
    SetConfig("InfoGeral", "BloquearEstoqueNegativo", Variant(c.bloquear), Conn(), false);
    // The movement and the grid are separate stores, so both are emptied between cases.
    f.Movimentacao()->Clear();
    f.cdsItens->removeRows(0, f.cdsItens->rowCount());
    dialogs.Clear();
    servicos->composicoes.clear();
    servicos->composicaoBasta = c.composicao;
    TProdutoFalso produto{200, "CADERNO", {{0, 10}}, c.manufatura, c.estoque};
    servicos->entrada = TEntradaFalsa{c.confirmar, produto, 3, Currency::Parse("1.5"), Currency::Parse("0.5")};
    Lancar("");
    EXPECT_TRUE(servicos->alterarValor);
    // The components are asked for just when negative stock is blocked, the dialog was confirmed
    // and the product is of type "P".
    EXPECT_EQ(servicos->composicoes.size(), c.bloquear && c.confirmar && c.manufatura == "P" ? 1u : 0u);
    EXPECT_EQ(f.cdsItens->rowCount(), c.itens);
    if (c.mensagem.empty()) {
      EXPECT_TRUE(Mensagens().empty());
    } else {
      ASSERT_FALSE(Mensagens().empty());
      EXPECT_EQ(dialogs.Last().Texto, c.mensagem);
    }
    if (c.itens == 1) {
      const TItemMovimentacaoDto& item = *f.Movimentacao()->Registro().Itens()->GetObject(0);
      EXPECT_EQ(item.ValOutrasDespesas, Currency::Parse("1.5"));
      EXPECT_EQ(item.ValDesconto, Currency::Parse("0.5"));
      EXPECT_EQ(item.ValUn, Currency(10));
      EXPECT_EQ(item.Qtde, Currency(3));
      // 3 × 10.00 less the discount of 0.50 is 29.50; the note's total below adds the 1.50.
      EXPECT_EQ(Celula(0, TfrmNfvc::ciTotal), "29,50");  // other expenses stay out of the item's total
      EXPECT_EQ(f.labelTotal->text(), "31,00");
    }
  }
  EXPECT_EQ(servicos->composicoes.empty() ? std::string() : servicos->composicoes[0].first, "200");
}

TEST_F(NfvcForm, SavingChecksInOrderAndFocusesTheControl) {
  TfrmNfvc& f = Abrir();
  f.show();
  struct Caso {
    const char* nome;
    std::function<void()> preparar;
    std::string mensagem;
    QWidget* foco;
  };
  // The first three cases have no items either, so their messages also show that nature, AIDF and
  // CFOP are checked before the items.
  const Caso casos[] = {
      {"nature", [&] { f.cbNatOp->setCurrentIndex(-1); }, "Selecione uma Natureza de Operação.", f.cbNatOp},
      {"aidf", [&] { f.cbAifd->setCurrentIndex(-1); }, "Selecione um AIDF.", f.cbAifd},
      {"cfop", [&] { f.cbCfop->setCurrentIndex(-1); }, "Selecione um CFOP.", f.cbCfop},
      {"no items", [] {}, "Você deve adicionar pelo menos um item.", f.edtLancamento},
      {"only a cancelled item",
       [&] {
         Lancar("123");
         dialogs.QueueNumero(std::string("1"));
         Lancar("I");
         dialogs.Clear();
       },
       "Você deve adicionar pelo menos um item.", f.edtLancamento},
      {"number below the range", [&] { f.edtNumero->setText("0"); }, "Número menor que o número inicial da AIDF",
       f.cbAifd},
      {"number above the range", [&] { f.edtNumero->setText("501"); }, "Número maior que o número Final da AIDF",
       f.cbAifd},
      {"number in a date before the validity",
       [&] {
         // Index 2 is AIDF 13, valid for ten days either side of today, so 11 days is the first
         // date outside. The case names here begin with "number" because the loop keys on that
         // prefix.
         f.cbAifd->setCurrentIndex(2);
         f.dtpEmissao->SetDate(Date() - 11);
       },
       "Data menor que a data inicial da validade do AIDF", f.cbAifd},
      {"number in a date after the validity",
       [&] {
         f.cbAifd->setCurrentIndex(2);
         f.dtpEmissao->SetDate(Date() + 11);
       },
       "Data maior que a data final da validade do AIDF", f.cbAifd},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Restores a state that would pass apart from the missing item, so a case fails for its own
    // reason.
    f.Movimentacao()->Clear();
    f.cdsItens->removeRows(0, f.cdsItens->rowCount());
    f.cbNatOp->setCurrentIndex(0);
    f.cbAifd->setCurrentIndex(0);
    f.cbCfop->setCurrentIndex(0);
    f.edtNumero->setText("42");
    f.dtpEmissao->SetDate(Date());
    dialogs.Clear();
    // No case expects this control, so the focus found afterwards was moved by the save.
    f.edtNumero->setFocus();
    c.preparar();
    // These cases need an item, or the check for items would answer before the AIDF's own checks.
    if (std::string(c.nome).rfind("number", 0) == 0) Lancar("123");
    dialogs.Clear();
    QTest::mouseClick(f.BtnOk, Qt::LeftButton);
    // A single message: the first failed check ends the save.
    ASSERT_EQ(Mensagens(), std::vector<std::string>{c.mensagem});
    EXPECT_EQ(dialogs.Last().Flags & 0xF0, MB_ICONINFORMATION);
    EXPECT_EQ(dialogs.Last().Titulo, "NFVC");
    EXPECT_EQ(f.focusWidget(), c.foco);
  }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM movimentacao"), 0);
}

TEST_F(NfvcForm, TheEmissionDateMayBeTwelveCalendarMonthsAway) {
  struct Caso {
    TDateTime hoje, emissao;
    bool aceita;
  };
  // Both limits are inclusive. From 29 February the month count lands on 28 February, as the other
  // years have no 29th, so 1 March 2025 is already too far.
  const Caso casos[] = {
      {Dia(2024, 5, 15), Dia(2023, 5, 15), true},  {Dia(2024, 5, 15), Dia(2023, 5, 14), false},
      {Dia(2024, 5, 15), Dia(2025, 5, 15), true},  {Dia(2024, 5, 15), Dia(2025, 5, 16), false},
      {Dia(2024, 2, 29), Dia(2023, 2, 28), true},  {Dia(2024, 2, 29), Dia(2023, 2, 27), false},
      {Dia(2024, 2, 29), Dia(2025, 2, 28), true},  {Dia(2024, 2, 29), Dia(2025, 3, 1), false},
  };
  TfrmNfvc& f = Abrir();
  f.cbCancelado->setCurrentIndex(1);  // a cancelled note needs no item
  for (const Caso& c : casos) {
    SCOPED_TRACE(DateToISO(c.hoje) + " " + DateToISO(c.emissao));
    // Noon, so the time of day must not affect the comparison of dates.
    SetNowSource([&] { return c.hoje + 0.5; });
    f.dtpEmissao->SetDate(c.emissao);
    dialogs.Clear();
    // No keeps an accepted date from being written, so the same form serves the next case.
    dialogs.QueueMensagem(IDNO);
    f.BtnOkClick();
    ASSERT_EQ(Mensagens().size(), 1u);
    EXPECT_EQ(dialogs.Last().Texto, c.aceita ? "Deseja emitir a NFVC?" : "A data está fora do período aceitável");
  }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM movimentacao"), 0);
}

TEST_F(NfvcForm, ANumberAlreadyUsedInTheAidfIsRefused) {
  // AIDF 10 still has 41 as its last number, so the form proposes 42, which this row already
  // holds.
  Conn().ExecScript(
      "INSERT INTO movimentacao (idMovimentacao, idAidf, numNF, dtEmissao, dtMovimentacao, tpNota)"
      " VALUES (900, 10, 42, CURDATE(), CURDATE(), 'NVC')");
  TfrmNfvc& f = Abrir();
  f.show();
  Lancar("123");
  dialogs.Clear();
  f.BtnOkClick();
  ASSERT_EQ(Mensagens().size(), 1u);
  EXPECT_EQ(dialogs.Last().Texto.rfind("Já existe uma movimentação com o número 42 no AIDF A100", 0), 0u)
      << dialogs.Last().Texto;
  EXPECT_EQ(dialogs.Last().Flags & 0xF0, MB_ICONERROR);
  EXPECT_EQ(f.focusWidget(), f.edtNumero);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM movimentacao"), 1);
  // The refused save must not use up a number.
  EXPECT_EQ(Contar("SELECT ultimoNumero FROM aidfs WHERE idAidf = 10"), 41);
}

TEST_F(NfvcForm, SavingWritesTheNoteCommitsAndProposesTheNext) {
  TfrmNfvc& f = Abrir();
  f.cbNatOp->setCurrentIndex(1);  // VENDA
  f.cbCfop->setCurrentIndex(1);   // 5405
  Lancar("2*123");
  Lancar("200");
  dialogs.Clear();
  dialogs.QueueMensagem(IDYES);  // emit
  dialogs.QueueMensagem(IDNO);   // do not clear
  // The letter F saves just as BtnOk does.
  Lancar("f");
  ASSERT_EQ(Mensagens(), (std::vector<std::string>{"Deseja emitir a NFVC?", "Deseja limpar as informações atuais?"}));

  // Another station sees the note and the AIDF's number.
  auto outra = Connect();
  db::TQuery m(*outra,
               "SELECT tpNota, modoMov, finNFe, stMov, numNF, idAidf, aidf, serie, especie, idNatOp, docProprio,"
               " dtEmissao, totalLiquido FROM movimentacao");
  m.Open();
  ASSERT_FALSE(m.Eof());
  EXPECT_EQ(m.FieldByName("tpNota").AsString(), "NVC");
  EXPECT_EQ(m.FieldByName("modoMov").AsString(), "S");
  EXPECT_EQ(m.FieldByName("finNFe").AsInteger(), 1);
  EXPECT_EQ(m.FieldByName("stMov").AsString(), "E");
  EXPECT_EQ(m.FieldByName("numNF").AsInteger(), 42);
  EXPECT_EQ(m.FieldByName("idAidf").AsInteger(), 10);
  EXPECT_EQ(m.FieldByName("aidf").AsString(), "A100");
  EXPECT_EQ(m.FieldByName("serie").AsString(), "U");
  EXPECT_EQ(m.FieldByName("especie").AsString(), "NFVC");
  EXPECT_EQ(m.FieldByName("idNatOp").AsInteger(), 7);
  EXPECT_EQ(m.FieldByName("docProprio").AsString(), "S");
  EXPECT_EQ(DateOf(m.FieldByName("dtEmissao").AsDateTime()), Date());
  EXPECT_EQ(m.FieldByName("totalLiquido").AsCurrency(), Currency(15));
  m.Next();
  EXPECT_TRUE(m.Eof());
  db::TQuery itens(*outra, "SELECT COUNT(*) FROM itens WHERE codCfop = '5405'");
  itens.Open();
  EXPECT_EQ(itens.Field(0).AsInt64(), 2);
  db::TQuery aidf(*outra, "SELECT ultimoNumero FROM aidfs WHERE idAidf = 10");
  aidf.Open();
  EXPECT_EQ(aidf.Field(0).AsInteger(), 42);

  // The remembered choices wait for the next commit.
  EXPECT_EQ(GetConfig("NFVC", "idNatOp", 0, *outra).AsString(), "0");
  EXPECT_EQ(GetConfig("NFVC", "idNatOp", 0, Conn()).AsString(), "7");
  EXPECT_EQ(GetConfig("NFVC", "idAidf", 0, Conn()).AsString(), "10");
  EXPECT_EQ(GetConfig("NFVC", "codCfop", std::string(), Conn()).AsString(), "5405");

  // No to the clearing: the saved note stays, with the next number proposed.
  EXPECT_EQ(f.cdsItens->rowCount(), 2);
  EXPECT_EQ(f.edtNumero->text(), "43");

  dialogs.QueueMensagem(IDNO);
  Lancar("l");
  EXPECT_EQ(dialogs.Last().Texto, "Deseja limpar as informações atuais?");
  EXPECT_EQ(f.cdsItens->rowCount(), 2);
  dialogs.QueueMensagem(IDYES);
  // The button leads to the same question as the letter L.
  QTest::mouseClick(f.btnLimpar, Qt::LeftButton);
  EXPECT_EQ(f.cdsItens->rowCount(), 0);
  EXPECT_EQ(f.Movimentacao()->Registro().Itens()->Count(), 0);
  EXPECT_EQ(f.edtNumero->text(), "43");
  EXPECT_EQ(f.cbCfop->GetCode().AsString(), "5405");
  EXPECT_EQ(f.labelTotal->text(), "0,00");
}

TEST_F(NfvcForm, ACancelledNoteIsSavedWithoutItems) {
  TfrmNfvc& f = Abrir();
  f.cbCancelado->setCurrentIndex(1);
  dialogs.QueueMensagem(IDYES);
  dialogs.QueueMensagem(IDYES);
  f.BtnOkClick();
  // A cancelled note is stored with stMov C in place of E and still uses up its number.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM movimentacao WHERE stMov = 'C' AND tpNota = 'NVC' AND numNF = 42"), 1);
  EXPECT_EQ(f.cbCancelado->GetCode().AsString(), "N");  // cleared for the next note
  EXPECT_EQ(f.edtNumero->text(), "43");
}

TEST_F(NfvcForm, AFailedWriteRollsBackAndKeepsTheNote) {
  TfrmNfvc& f = Abrir();
  Lancar("123");
  // The key function is gone: the write fails after the form's own checks passed.
  Conn().ExecScript("DROP FUNCTION getId");
  // Left uncommitted as a witness: reading 0 afterwards proves that the form rolled back. It has
  // to follow the DROP, since DDL commits implicitly in MySQL and would make the setting
  // permanent.
  SetConfig("NFVC", "idNatOp", Variant(int64_t{99}), Conn(), false);
  dialogs.Clear();
  dialogs.QueueMensagem(IDYES);
  f.BtnOkClick();
  ASSERT_EQ(Mensagens().size(), 2u);
  EXPECT_EQ(dialogs.Last().Flags & 0xF0, MB_ICONERROR);
  EXPECT_EQ(f.focusWidget(), f.edtNumero);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM movimentacao"), 0);
  EXPECT_EQ(GetConfig("NFVC", "idNatOp", 0, Conn()).AsString(), "0");  // rolled back with the rest
  EXPECT_EQ(f.cdsItens->rowCount(), 1);
  EXPECT_EQ(f.edtNumero->text(), "42");
}

TEST_F(NfvcForm, LeavingAsksOnlyWithItems) {
  TfrmNfvc& f = Abrir();
  f.show();
  // Without items Escape closes at once, and the form then gives up its movement.
  QTest::keyClick(&f, Qt::Key_Escape);
  EXPECT_TRUE(Mensagens().empty());
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.Movimentacao(), nullptr);

  // This destroys the first form, so f is not used from here on.
  TfrmNfvc& g = Abrir();
  g.show();
  Lancar("123");
  dialogs.QueueMensagem(IDNO);
  QTest::mouseClick(g.btnSair, Qt::LeftButton);
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja sair sem lançar a NFVC?"});
  EXPECT_TRUE(g.isVisible());
  dialogs.QueueMensagem(IDYES);
  QTest::mouseClick(g.btnSair, Qt::LeftButton);
  EXPECT_FALSE(g.isVisible());
}

}  // namespace
