// The stock list and the movement's document window in an MDI main window over the whole schema, the clock fixed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/db_edit_ex.h"
#include "base/scripted_dialogs.h"
#include "base/text_routines.h"
#include "database/forms/fch_base.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "dfe/dfe_util.h"
#include "movements/forms/fch_movimentacao_nfe.h"
#include "movements/forms/fch_nf_referenciada.h"
#include "movements/forms/fmd_movimentacao_nfe.h"
#include "movements/forms/lst_movimentacao_nfe.h"
#include "platform/db/query.h"
#include "platform/ui/data_grid.h"
#include "sale/escolhedor_roteirizado.h"
#include "support/mdi_forms_test.h"

namespace {

// A stand-in item form: it posts the appended item row of product 1 and closes.
class TfchItemTeste : public TfchBase {
  Q_OBJECT

 public:
  // Binds the record field to the item key of the same dataset that the document window appends
  // to.
  TfchItemTeste() { DBENumReg->SetDataBinding(&DM1->zqItens, "idMovimentacaoItem"); }
  void FormShow() override {
    db::TQueryDataSet& itens = DM1->zqItens;
    // The number comes from the `SequenciaItem` global, which the document window sets before it
    // opens the form.
    itens.FieldByName("idItem") = Variant(SequenciaItem);
    itens.FieldByName("idProduto") = Variant(int64_t{1});
    itens.FieldByName("qtde") = Variant(Currency(2));
    // A fixed subtotal of 10 per item makes the expected totals plain: 20 for two items, 10 after
    // one is deleted.
    itens.FieldByName("subTotal") = Variant(Currency(10));
    itens.Post();
    // The form closes itself while being shown, so a test can click the add button again without
    // any window in between.
    form_support::Fechar(*this);
  }
};

// Runs the list and document windows over a small set of parties, natures and AIDFs with the clock
// held at 14 December 2026. The expected dates, periods and ids in the tests rest on this seed.
class MovimentacaoForms : public testsupport::MdiFormsTest {
 protected:
  void SetUp() override {
    MdiFormsTest::SetUp();
    // A fatal failure in the base `SetUp` does not stop this function by itself.
    if (HasFatalFailure()) return;
    Relogio(EncodeDateTime(2026, 12, 14, 10, 0, 0));
    DadosEmpresa.UF = "CE";
    DadosEmpresa.IE = "";
    DadosEmpresa.CEP = "60000000";
    // The schema brings the natures: COMPRA is the first entry one by description.
    ExecutarComitado("DELETE FROM aidfs");
    // After the delete above, these are the two AIDFs there are, so a choice by species has one
    // possible result: 4 for NFCe and 5 for NFe.
    ExecutarComitado("INSERT INTO aidfs (idAidf, especie, serie, aidf) VALUES (4, 'NFCe', '2', 'NFCE'), (5, 'NFe', '1', 'NFe')");
    ExecutarComitado("INSERT INTO cidades (codCidade, uf, cidade) VALUES ('2304400', 'CE', 'FORTALEZA')");
    // Party 5 is both supplier and customer, so it can be chosen on entries and on exits.
    ExecutarComitado("INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, rgIe, codCidade, bairro, logradouro, numero, cep, "
         "tpFornecedor, tpCliente) VALUES (5, 'ATACADO BOM PRECO', '11222333000181', '', '2304400', 'CENTRO', "
         "'RUA A', '10', '60000000', 'S', 'S')");
    ExecutarComitado("INSERT INTO produtos (idProduto, nome) VALUES (1, 'ARROZ')");
  }
  void TearDown() override {
    // `FichaItem` is static and outlives the test. Left set, it would open the test item form in
    // later tests that expect the real one.
    TfmdMovimentacaoNFe::FichaItem = {};
    MdiFormsTest::TearDown();
  }
  static void Relogio(TDateTime instante) {
    // The instant is captured by value, so the clock stands still until another call replaces it.
    SetNowSource([instante] { return instante; });
  }
  // Writes one value into both the movement and the issue date, and an empty key as NULL. The
  // values go into the SQL unescaped, so a text with a quote needs a parameter, as in the search
  // test.
  void Movimento(int64_t id, const std::string& modo, const std::string& tipo, const std::string& situacao,
                 const std::string& data, const std::string& chave = "") {
    ExecutarComitado("INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao, chaveNFe) "
         "VALUES (" + std::to_string(id) + ", '" + modo + "', '" + tipo + "', '" + situacao + "', '" + data + "', '" +
         data + "', " + (chave.empty() ? "NULL" : "'" + chave + "'") + ")");
  }
  TlstMovimentacaoNFe* AbrirLista(const std::string& modo) {
    // The form reads its direction from this global on creation, so the order of these two lines
    // matters.
    TipoListaMovimentacao = modo;
    return MDI->CriaForm<TlstMovimentacaoNFe>();
  }
  // Ids in the order the list holds them, read by row number so that the current row stays where
  // it is.
  std::vector<int64_t> Linhas() {
    std::vector<int64_t> ids;
    db::TQueryDataSet& m = DM1->zqMovimentacao;
    for (int r = 1; r <= m.RecordCount(); ++r) ids.push_back(m.RowValue(r, m.FieldIndex("idMovimentacao")).AsInt64());
    return ids;
  }
  // Opens the list of the direction and adds from it. The result is nullptr if the list or the
  // document window did not open.
  TfmdMovimentacaoNFe* NovoDocumento(const std::string& modo) {
    TlstMovimentacaoNFe* lista = AbrirLista(modo);
    if (!lista) return nullptr;
    lista->BtnAdd->click();
    return Aberto<TfmdMovimentacaoNFe>();
  }
  // The document window on a seeded movement, opened from the list of its direction with every status shown.
  TfmdMovimentacaoNFe* Documento(const std::string& modo, int64_t id) {
    TlstMovimentacaoNFe* lista = AbrirLista(modo);
    if (!lista) return nullptr;
    // The list opens on "[M] Montando", and a movement with another status could not be located
    // without this.
    lista->cbSituacao->setCurrentIndex(0);
    if (!DM1->zqMovimentacao.Locate("idMovimentacao", {Variant(id)})) return nullptr;
    lista->BtnEdit->click();
    return Aberto<TfmdMovimentacaoNFe>();
  }
  // A 44-digit access key that differs between calls by the note number alone, so two numbers give
  // two valid keys for the same issuer and series.
  static std::string Chave(int numero) {
    return MontarChaveAcesso(23, EncodeDate(2026, 12, 10), "11222333000181", 1, numero, 1, 12345678, 55);
  }
  // Reads the current movement row, which is the one the open document window is editing.
  static std::string Campo(const char* nome) { return DM1->zqMovimentacao.FieldByName(nome).AsString(); }

};

TEST_F(MovimentacaoForms, TheListShowsTheDirectionsMovementsOfTheLastMonthBeingAssembled) {
  Movimento(1, "E", "NFe", "M", "2026-12-10");
  Movimento(2, "E", "NFe", "E", "2026-12-10");
  Movimento(3, "S", "NFe", "M", "2026-12-10");
  Movimento(4, "E", "NFe", "M", "2026-11-13");
  Movimento(5, "E", "AJU", "M", "2026-11-14");
  Movimento(6, "E", "CMP", "M", "2026-12-01");
  TlstMovimentacaoNFe* lista = AbrirLista("E");
  ASSERT_TRUE(lista);
  EXPECT_EQ(lista->windowTitle(), "Lista de ENTRADA no estoque");
  // Movement 2 has another status and 3 the other direction. Number 4 is a day too old, as the
  // period runs from 14 November, which lets 5 in on its first day. Number 6 has a right date and
  // status but a kind the list leaves out.
  EXPECT_EQ(Linhas(), (std::vector<int64_t>{1, 5}));
  EXPECT_EQ(lista->cbTipo->findText("Produção"), -1);
  EXPECT_EQ(lista->cbSituacao->currentText(), "[M] Montando");

  // Every filter control runs the filter.
  lista->cbSituacao->setCurrentIndex(0);
  // Dropping the status condition brings in movement 2 and nothing else; the period and the kind
  // still hold.
  EXPECT_EQ(Linhas(), (std::vector<int64_t>{1, 2, 5}));
  lista->cbTipo->setCurrentIndex(4);
  // Index 4 keeps the NFe kind, so the AJU movement 5 goes.
  EXPECT_EQ(Linhas(), (std::vector<int64_t>{1, 2}));

  // Rows by status: "E" green; "M" keeps the default.
  ui::TDataGrid* grid = lista->cxGrid1DBTableView1;
  // The list now holds movements 1 and 2 in that order, so dataset row 2 is the issued one.
  const QVariant emitida = grid->model()->data(grid->model()->index(grid->ViewRowOf(2), 0), Qt::ForegroundRole);
  const QVariant montando = grid->model()->data(grid->model()->index(grid->ViewRowOf(1), 0), Qt::ForegroundRole);
  EXPECT_EQ(emitida.value<QColor>(), QColor(Qt::darkGreen));
  EXPECT_NE(montando.value<QColor>(), QColor(Qt::darkGreen));

  lista->BtnOk->click();
  Liberar();
  // Closing with the Ok button stored the chosen kind as its index.
  EXPECT_EQ(Comitado("SELECT valor FROM configuracoes WHERE grupo = 'LSTMOVIMENTACAO' AND chave = 'CBNATOP_INDEX'"),
            "4");
  TlstMovimentacaoNFe* saida = AbrirLista("S");
  ASSERT_TRUE(saida);
  EXPECT_EQ(saida->windowTitle(), "Lista de SAIDA do estoque");
  // The stored index is applied to the exits' list too, so both directions share one setting.
  EXPECT_EQ(saida->cbTipo->currentIndex(), 4);
  // The production kind is offered for exits, while the entries' list above did not have it.
  EXPECT_EQ(saida->cbTipo->itemText(13), "Produção");
  EXPECT_EQ(Linhas(), (std::vector<int64_t>{3}));
}

TEST_F(MovimentacaoForms, RowsAreColouredByStatusAndTheListIsReadAgainWhenActivated) {
  const struct {
    int64_t id;
    const char* situacao;
    // An invalid `QColor` stands for no colour from the model, which leaves the row to the grid's
    // default.
    QColor cor;
  } casos[] = {{1, "E", QColor(Qt::darkGreen)}, {2, "C", QColor(Qt::red)}, {3, "R", QColor(Qt::red)},
               {4, "D", QColor(Qt::blue)},      {5, "M", QColor()}};
  for (const auto& c : casos) Movimento(c.id, "E", "NFe", c.situacao, "2026-12-10");
  TlstMovimentacaoNFe* lista = AbrirLista("E");
  ASSERT_TRUE(lista);
  lista->cbSituacao->setCurrentIndex(0);
  ui::TDataGrid* grid = lista->cxGrid1DBTableView1;
  for (const auto& c : casos) {
    // The id is used as the dataset row number, so the cases must keep the ids 1 to 5 in listing
    // order.
    const QVariant cor = grid->model()->data(grid->model()->index(grid->ViewRowOf(static_cast<int>(c.id)), 0),
                                             Qt::ForegroundRole);
    EXPECT_EQ(cor.value<QColor>(), c.cor) << c.situacao;
  }
  // A movement written by another window shows when the list comes back to the front.
  Movimento(6, "E", "NFe", "M", "2026-12-11");
  // The new movement is in the table, but the list still holds the five rows it read before.
  EXPECT_EQ(Linhas().size(), 5u);
  // Calls the activation handler directly, so the check does not depend on window focus.
  lista->FormActivate();
  EXPECT_EQ(Linhas().size(), 6u);
}

TEST_F(MovimentacaoForms, DeletingSparesFiscalDocumentsAndReleasesTheReferencedKeys) {
  const std::string k1(44, '1'), k2(44, '2');
  Movimento(1, "E", "CF", "M", "2026-12-10");
  Movimento(2, "E", "NFe", "E", "2026-12-10", Chave(9));
  Movimento(3, "E", "NFe", "M", "2026-12-10");
  Movimento(7, "S", "NFe", "E", "2026-12-01", k1);
  Movimento(8, "S", "NFe", "E", "2026-12-01", k2);
  // Marks both referenced exits as taken, which is what the deletion has to undo.
  ExecutarComitado("UPDATE movimentacao SET englobamento = 'S' WHERE idMovimentacao IN (7, 8)");
  // Movement 3 refers to two keys, so a release that stopped after the first would show up as
  // "N,S" or "S,N".
  ExecutarComitado("INSERT INTO notas_referenciadas (idMovimentacao, tipo, refNFe) VALUES (3, 1, '" + k1 + "'), (3, 1, '" + k2 + "')");
  TlstMovimentacaoNFe* lista = AbrirLista("E");
  ASSERT_TRUE(lista);
  lista->cbSituacao->setCurrentIndex(0);
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  // One receipt (CF) still being assembled and one issued NF-e: neither may be deleted, and the
  // refusal comes without a message or a question.
  for (int64_t id : {1, 2}) {
    ASSERT_TRUE(m.Locate("idMovimentacao", {Variant(id)}));
    lista->BtnDelete->click();
  }
  EXPECT_TRUE(dialogs.Calls().empty());
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM movimentacao"), "5");

  ASSERT_TRUE(m.Locate("idMovimentacao", {Variant(int64_t{3})}));
  dialogs.QueueMensagem(IDNO);
  lista->BtnDelete->click();
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM movimentacao"), "5");
  // Answering no leaves the referenced exits marked as well, not just the movement in place.
  EXPECT_EQ(Comitado("SELECT GROUP_CONCAT(englobamento) FROM movimentacao WHERE idMovimentacao IN (7, 8)"), "S,S");

  // The row is located again because the refused deletion is not relied on to leave the list on
  // it.
  ASSERT_TRUE(m.Locate("idMovimentacao", {Variant(int64_t{3})}));
  dialogs.QueueMensagem(IDYES);
  lista->BtnDelete->click();
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM movimentacao WHERE idMovimentacao = 3"), "0");
  EXPECT_EQ(Comitado("SELECT GROUP_CONCAT(englobamento) FROM movimentacao WHERE idMovimentacao IN (7, 8)"), "N,N");
}

// A written movement takes its open accounts with it in the same commit; one settled account keeps the movement.
TEST_F(MovimentacaoForms, DeletingAWrittenMovementDeletesItsAccountsOrRefusesForASettledOne) {
  Movimento(3, "E", "NFe", "M", "2026-12-10");
  Movimento(4, "E", "NFe", "M", "2026-12-10");
  ExecutarComitado("REPLACE INTO tipo_pg (codTipoPg, descricao) VALUES ('1', 'DINHEIRO')");
  // Movement 3 has two open accounts, and movement 4 has one open and one settled (703). Account
  // 704 carries the same origin id 3 but comes from a sale, so it must outlive movement 3.
  ExecutarComitado("INSERT INTO contas (idConta, tpOrigem, idOrigem, tipo, valor, status, idPessoa, idCaixa, codTipoPg) VALUES "
       "(700, 'MOV', 3, 'D', 9, 'A', 5, 0, '1'), (701, 'MOV', 3, 'D', 9, 'A', 5, 0, '1'), "
       "(702, 'MOV', 4, 'D', 9, 'A', 5, 0, '1'), (703, 'MOV', 4, 'D', 9, 'P', 5, 0, '1'), "
       "(704, 'VEN', 3, 'C', 9, 'A', 5, 0, '1')");
  TlstMovimentacaoNFe* lista = AbrirLista("E");
  ASSERT_TRUE(lista);
  lista->cbSituacao->setCurrentIndex(0);
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  // Lists the account ids still in the table, so one string shows both what went and what stayed.
  const auto Contas = [this] { return Comitado("SELECT GROUP_CONCAT(idConta ORDER BY idConta) FROM contas"); };

  ASSERT_TRUE(m.Locate("idMovimentacao", {Variant(int64_t{3})}));
  dialogs.QueueMensagem(IDNO);
  lista->BtnDelete->click();
  EXPECT_EQ(Contas(), "700,701,702,703,704");  // refused: the accounts are given back

  ASSERT_TRUE(m.Locate("idMovimentacao", {Variant(int64_t{3})}));
  dialogs.QueueMensagem(IDYES);
  lista->BtnDelete->click();
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM movimentacao WHERE idMovimentacao = 3"), "0");
  // 700 and 701 went with their movement. 704 stayed because the origin kind counts as well as the
  // id.
  EXPECT_EQ(Contas(), "702,703,704");

  ASSERT_TRUE(m.Locate("idMovimentacao", {Variant(int64_t{4})}));
  // Empties the call record, so the single call counted below belongs to this deletion.
  dialogs.Clear();
  lista->BtnDelete->click();
  ASSERT_EQ(dialogs.Calls().size(), 1u);  // no question: the refusal says why
  // `rfind` with position 0 matches only at the start, so this tests the prefix and leaves the
  // rest of the message, after the customer label, open.
  EXPECT_EQ(dialogs.Calls().back().Texto.rfind(
                "A movimentação não pode ser apagada: ela tem contas baixadas.\rCód. Conta: 703 - Cliente: ", 0),
            0u)
      << dialogs.Calls().back().Texto;
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM movimentacao WHERE idMovimentacao = 4"), "1");
  // Account 702 is open, yet it stays too: a refused deletion takes none of the movement's
  // accounts.
  EXPECT_EQ(Contas(), "702,703,704");
}

TEST_F(MovimentacaoForms, TheSearchKeepsTheListsConditionsAndMatchesTheTextAsTyped) {
  // Each special text has a near miss beside it. If % worked as a wildcard, "50%" would also find
  // "500"; if the backslash were lost as an escape, "C\D" would find "CD". Row 15 has the right
  // text but an old date.
  const struct {
    int64_t id;
    const char* nome;
    const char* data;
  } linhas[] = {{11, "A'B", "2026-12-10"}, {12, "C\\D", "2026-12-10"}, {13, "50%", "2026-12-10"},
                {14, "500", "2026-12-10"},  {15, "50%", "2026-10-01"}, {16, "CD", "2026-12-10"}};
  for (const auto& l : linhas) {
    Movimento(l.id, "E", "NFe", "M", l.data);
    // The name goes in as a parameter, because the quote and the backslash would not survive being
    // pasted into the SQL.
    db::TQuery q(dm->FDConnection, "UPDATE movimentacao SET nomePessoa = :nome WHERE idMovimentacao = :id");
    q.ParamByName("nome") = Variant(std::string(l.nome));
    q.ParamByName("id") = Variant(l.id);
    q.ExecSQL();
  }
  // The updates ran on the application's own connection, so they are committed here before the
  // list is opened.
  dm->FDConnection.Commit();
  TlstMovimentacaoNFe* lista = AbrirLista("E");
  ASSERT_TRUE(lista);
  std::vector<std::pair<std::string, std::vector<int64_t>>> achados;
  // The search dialog is modal and the click below does not return until it closes. The timer
  // fires inside the dialog's own event loop, and the captured locals are still alive then.
  QTimer::singleShot(0, [&] {
    auto* busca = qobject_cast<TlstAuxiliar*>(QApplication::activeModalWidget());
    if (!busca) return;
    for (const char* texto : {"A'B", "C\\D", "50%"}) {
      busca->SetFiltro(texto, false);
      std::vector<int64_t> ids;
      db::TQueryDataSet& r = busca->zrqAuxiliar();
      // Column 0 of the result is the movement id.
      for (int n = 1; n <= r.RecordCount(); ++n) ids.push_back(r.RowValue(n, 0).AsInt64());
      achados.emplace_back(texto, ids);
    }
    // The last filter leaves movement 13 as the row that accepting the dialog chooses.
    busca->SetFiltro("50%", false);
    busca->accept();
  });
  lista->BtnLocalizar->click();
  // Three entries prove that the timer found the dialog; without this check a dialog that never
  // opened would go unnoticed.
  ASSERT_EQ(achados.size(), 3u);
  EXPECT_EQ(achados[0].second, (std::vector<int64_t>{11})) << achados[0].first;
  EXPECT_EQ(achados[1].second, (std::vector<int64_t>{12})) << achados[1].first;
  // Movement 15 has the text too, but lies outside the list's period.
  EXPECT_EQ(achados[2].second, (std::vector<int64_t>{13})) << achados[2].first;
  // Accepting the search moves the list to the movement found.
  EXPECT_EQ(DM1->zqMovimentacao.FieldByName("idMovimentacao").AsLargeInt(), 13);
}

TEST_F(MovimentacaoForms, ANewEntryOpensWithItsDefaults) {
  TfmdMovimentacaoNFe* f = NovoDocumento("E");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->windowTitle(), "Nota fiscal de ENTRADA");
  EXPECT_EQ(f->grpPessoa->title(), "Remetente");
  // An entry starts as somebody else's document, so series and number stay open for typing.
  EXPECT_EQ(f->cbDocProprio->currentText(), "[N] Não");
  EXPECT_FALSE(f->dbeSerie->ReadOnlyEx());
  EXPECT_FALSE(f->dbeNumNF->ReadOnlyEx());
  EXPECT_EQ(Campo("tpNota"), "NFe");
  // The issue date starts equal to the movement date, both taken from the fixed clock.
  EXPECT_EQ(Campo("dtEmissao"), Campo("dtMovimentacao"));
  EXPECT_EQ(DateToISO(DM1->zqMovimentacao.FieldByName("dtMovimentacao").AsDateTime()), "2026-12-14");
  EXPECT_EQ(TimeToISO(DM1->zqMovimentacao.FieldByName("hrMovimentacao").AsDateTime()), "10:00:00");
  EXPECT_TRUE(f->rbSomaICMSSTSim->isChecked());
  // No nature with the default code: the first one by description, and no change handler ran.
  EXPECT_EQ(ExtrairCodigo(f->cbNatOp->currentText().toStdString()), "1");
  // Of the two seeded AIDFs, 5 is the one for the default kind NFe.
  EXPECT_EQ(Campo("idAidf"), "5");
  EXPECT_EQ(Campo("especie"), "NFe");
  // An outside note: series and number are typed, not taken from the AIDF.
  EXPECT_EQ(Campo("serie"), "");
  // A supplier's NF-e: whose note it is stays fixed, its status is the operator's to confirm.
  EXPECT_FALSE(f->cbDocProprio->isEnabled());
  EXPECT_TRUE(f->cbSituacao->isEnabled());
}

TEST_F(MovimentacaoForms, ANewExitOpenedLateLeavesStockThatDayAtThatTime) {
  // Replaces the clock set in `SetUp`. It has to happen before the window opens, since the
  // defaults are taken then.
  Relogio(EncodeDateTime(2026, 12, 14, 23, 30, 0));
  TfmdMovimentacaoNFe* f = NovoDocumento("S");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->windowTitle(), "Nota fiscal de SAIDA");
  // An exit is the company's own document, so series, AIDF, number and key are not typed and their
  // fields are read-only.
  EXPECT_EQ(f->cbDocProprio->currentText(), "[S] Sim");
  EXPECT_TRUE(f->dbeSerie->ReadOnlyEx());
  EXPECT_TRUE(f->dbeAidf->ReadOnlyEx());
  EXPECT_TRUE(f->dbeNumNF->ReadOnlyEx());
  EXPECT_TRUE(f->dbeChaveNFe->ReadOnlyEx());
  EXPECT_EQ(DateToISO(DM1->zqMovimentacao.FieldByName("dtEmissao").AsDateTime()), "2026-12-14");
  // Half an hour before midnight, the movement date must not slip to the 15th.
  EXPECT_EQ(DateToISO(DM1->zqMovimentacao.FieldByName("dtMovimentacao").AsDateTime()), "2026-12-14");
  EXPECT_EQ(TimeToISO(DM1->zqMovimentacao.FieldByName("hrMovimentacao").AsDateTime()), "23:30:00");
  // Unlike on an entry, the series is filled at once from AIDF 5.
  EXPECT_EQ(Campo("serie"), "1");
  EXPECT_EQ(Campo("aidf"), "NFe");
}

TEST_F(MovimentacaoForms, FreightStatusAndAnIssuedExitShapeTheWindow) {
  Movimento(9, "S", "NFe", "E", "2026-12-10");
  // Freight 9 should hide the carrier, and the stored reason contradicts a status that is not
  // cancelled, so opening the window has something to correct.
  ExecutarComitado("UPDATE movimentacao SET especie = 'NFe', modFrete = 9, motivoCancelamento = 'X' WHERE idMovimentacao = 9");
  TlstMovimentacaoNFe* lista = AbrirLista("S");
  ASSERT_TRUE(lista);
  lista->cbSituacao->setCurrentIndex(0);
  ASSERT_TRUE(DM1->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{9})}));
  lista->BtnEdit->click();
  auto* f = Aberto<TfmdMovimentacaoNFe>();
  ASSERT_TRUE(f);
  // An issued exit can no longer be changed: neither its items nor the document can be added to,
  // edited, deleted or saved.
  for (QWidget* w : {static_cast<QWidget*>(f->BtnAdd), static_cast<QWidget*>(f->BtnDelete),
                     static_cast<QWidget*>(f->BtnEdit), static_cast<QWidget*>(f->BtnOk),
                     static_cast<QWidget*>(f->DBGridEx)})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  for (QWidget* aba : {f->tabValores, f->tabInfAdicionais, f->tabParcelamento})
    EXPECT_FALSE(f->pgcAbas->isTabVisible(f->pgcAbas->indexOf(aba))) << aba->objectName().toStdString();
  EXPECT_FALSE(f->grpTransportador->isVisible());
  // Not cancelled: the reason is emptied and read-only.
  EXPECT_TRUE(f->dbeMotivoCancelamento->ReadOnlyEx());
  // The stored 'X' is emptied in the dataset when the window opens, not merely hidden from view.
  EXPECT_EQ(Campo("motivoCancelamento"), "");
  EXPECT_FALSE(f->pgcAbas->isTabVisible(f->pgcAbas->indexOf(f->tabImportacao)));
}

TEST_F(MovimentacaoForms, TheTotalsShowTwoDecimalsAndTheWeightsThree) {
  Movimento(9, "E", "NFe", "M", "2026-12-10");
  TfmdMovimentacaoNFe* f = Documento("E", 9);
  ASSERT_TRUE(f);
  // The sums the window works out are shown as the stored ones are.
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  // Fields can be set only while the row is in edit or insert.
  if (!m.Editing()) m.Edit();
  m.FieldByName("totalBruto") = Variant(Currency::Parse("1234.5"));
  // Four decimals going in test the rounding of the display: 0.1251 is shown as 0,13.
  m.FieldByName("valDesconto") = Variant(0.1251);
  // A NULL amount must show as an empty field and not as 0,00.
  m.FieldByName("valFrete") = Variant();
  m.FieldByName("pesoB") = Variant(12.5);
  m.FieldByName("pesoL") = Variant(Currency(10));
  const std::pair<const char*, const char*> mostrados[] = {{"dbetotalBruto", "1234,50"}, {"dbevalDesconto", "0,13"},
                                                          {"dbevalFrete", ""},           {"dbePesoB", "12,500"},
                                                          {"dbePesoL", "10,000"}};
  for (const auto& [nome, texto] : mostrados) {
    // The fields are looked up by object name, so a renamed widget fails at the assertion with its
    // name in the message.
    auto* campo = f->findChild<TDBEditEx*>(nome);
    ASSERT_TRUE(campo) << nome;
    EXPECT_EQ(campo->text().toStdString(), texto) << nome;
  }
}

TEST_F(MovimentacaoForms, AnOutsideNotesKeyFillsTheHeaderAndThePartyComesFromItsId) {
  TfmdMovimentacaoNFe* f = NovoDocumento("E");
  ASSERT_TRUE(f);
  // An invalid key: the checker's message and nothing changes.
  f->dbeChaveNFe->setFocus();
  // Dropping the first digit leaves 43, one short of a key.
  QTest::keyClicks(f->dbeChaveNFe, QString::fromStdString(Chave(1234).substr(1)));
  // Moving the focus away fires the key field's exit, which does the checking.
  f->BtnLocalizar->setFocus();
  ASSERT_FALSE(Mensagens().empty());
  EXPECT_EQ(Mensagens().back(), "A chave de acesso deve conter 44 caracteres.");
  EXPECT_EQ(Campo("numNF"), "");

  dialogs.Clear();
  f->dbeChaveNFe->setFocus();
  // The rejected 43 digits are still in the field and have to be replaced, not added to.
  f->dbeChaveNFe->selectAll();
  QTest::keyClicks(f->dbeChaveNFe, QString::fromStdString(Chave(1234)));
  // With no name yet the party look-up opens; it is left without a choice.
  QString consulta;
  // The look-up is modal and opens during the focus change below, so the timer that closes it must
  // be set beforehand.
  QTimer::singleShot(0, [&consulta] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      consulta = d->windowTitle();
      d->reject();
    }
  });
  f->BtnLocalizar->setFocus();
  EXPECT_EQ(consulta, "Lista auxiliar de Fornecedores");
  EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
  // Issuer, series and number are read out of the key built by `Chave(1234)`: its CNPJ, series 1
  // written as "001", and the number without leading zeros.
  EXPECT_EQ(Campo("cpfCnpj"), "11222333000181");
  EXPECT_EQ(Campo("especie"), "NFE");
  EXPECT_EQ(Campo("idAidf"), "5");
  EXPECT_EQ(Campo("aidf"), "NFE");
  EXPECT_EQ(Campo("serie"), "001");
  EXPECT_EQ(Campo("numNF"), "1234");

  // A supplier's id typed into the name is taken without a dialog.
  principal->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(principal.get()));
  f->dbeNome->setFocus();
  ASSERT_TRUE(f->dbeNome->hasFocus());
  QTest::keyClicks(f->dbeNome, "5");
  f->BtnLocalizar->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(Campo("idPessoa"), "5");
  EXPECT_EQ(Campo("nomePessoa"), "ATACADO BOM PRECO");
  // The city name comes from the party's city code 2304400, as the party record holds no name.
  EXPECT_EQ(Campo("cidade"), "FORTALEZA");
}

TEST_F(MovimentacaoForms, AddingAnItemChecksPostsTheHeaderAndNumbersTheItem) {
  // Replaces the item form by the one above, so that this test is about the document window alone.
  TfmdMovimentacaoNFe::FichaItem = FormClass<TfchItemTeste>();
  TfmdMovimentacaoNFe* f = NovoDocumento("S");
  ASSERT_TRUE(f);
  ExecutarComitado("INSERT INTO pessoas (idPessoa, razaoSocial) VALUES (6, 'X')");
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  // Set before the click, because the add button runs its checks on the header first.
  m.FieldByName("especie") = Variant("ECF");  // no party checks for this species
  f->BtnAdd->click();
  // The header has to be posted and have its id before an item row can belong to it.
  ASSERT_FALSE(m.FieldByName("idMovimentacao").IsNull()) << (Mensagens().empty() ? "" : Mensagens().back());
  EXPECT_EQ(SequenciaItem, 0);
  EXPECT_EQ(DM1->zqItens.RecordCount(), 1);
  f->BtnAdd->click();
  // Numbering goes on from the items already there: 0 for the first, 1 for the second.
  EXPECT_EQ(SequenciaItem, 1);
  EXPECT_EQ(DM1->zqItens.RecordCount(), 2);
  // Deleting recomputes the totals.
  f->RecalcularTotais();
  // Two items with a subtotal of 10 each.
  EXPECT_EQ(m.FieldByName("totalBruto").AsCurrency(), Currency(20));
  dialogs.QueueMensagem(IDYES);
  f->BtnDelete->click();
  EXPECT_EQ(m.FieldByName("totalBruto").AsCurrency(), Currency(10));
}

TEST_F(MovimentacaoForms, AReferencedDocumentKeepsOnlyItsTypesFields) {
  Movimento(3, "E", "NFe", "M", "2026-12-10");
  // A type 2 reference that also carries an access key, so changing its type leaves fields that do
  // not belong to the new one.
  ExecutarComitado("INSERT INTO notas_referenciadas (idNotasReferenciadas, idMovimentacao, tipo, refNFe, cUF, CNPJ, modelo, serie, "
       "nNF) VALUES (31, 3, 2, '" + Chave(1) + "', 23, '11222333000181', 1, 2, 3)");
  TfmdMovimentacaoNFe* f = Documento("E", 3);
  ASSERT_TRUE(f);
  f->btnNFRefEditClick();
  auto* ref = Aberto<TfchNFReferenciada>();
  ASSERT_TRUE(ref);
  EXPECT_TRUE(ref->grpNF->isVisible());
  ref->cbTipo->setCurrentIndex(3);  // [4] NFC-e
  EXPECT_EQ(ref->grpChave->title(), "NFC-e");
  // No state chosen at all: the save must cope with an index of -1.
  ref->cbUF->setCurrentIndex(-1);
  ref->BtnOk->click();
  // CONCAT_WS would silently skip NULLs, so each nullable column is written out as 'null' and
  // keeps its place in the string. The key stays, and the number's own fields are cleared.
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', tipo, refNFe, IFNULL(cUF, 'null'), IFNULL(CNPJ, 'null'), IFNULL(modelo, "
                     "'null'), IFNULL(serie, 'null')) FROM notas_referenciadas WHERE idNotasReferenciadas = 31"),
            "4|" + Chave(1) + "|null|null|null|null");
  Liberar();

  // A new one with no type chosen is an NF-e; the save asks for another.
  f->pgcAbas->setCurrentWidget(f->tabNotasReferenciadas);
  // The form edits the current row of this dataset, so the new row is appended before the form is
  // created.
  DM1->zqNotasReferenciadas.Append();
  MDI->CriaForm(FormClass<TfchNFReferenciada>());
  ref = Aberto<TfchNFReferenciada>();
  ASSERT_TRUE(ref);
  // Queued ahead for the question asked after the save; answering no ends the entry after this one
  // record.
  dialogs.QueueMensagem(IDNO);
  ref->dbeRefNFe->setFocus();
  QTest::keyClicks(ref->dbeRefNFe, QString::fromStdString(Chave(2)));
  // Moves the focus off the key field, so that the typed key is taken before the save.
  ref->BtnOk->setFocus();
  ref->BtnOk->click();
  EXPECT_EQ(Mensagens().back(), "Deseja inserir outro registro?");
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', tipo, idMovimentacao) FROM notas_referenciadas WHERE refNFe = '" + Chave(2) +
                     "'"),
            "1|3");
}

TEST_F(MovimentacaoForms, AnEditableMovementFollowsItsFreightStatusAndForeignParty) {
  // The foreign state "EX" opens the import tab on an entry and the export tab on an exit. A party
  // from "CE" opens neither.
  const struct {
    const char* modo;
    int natOp;
    const char* uf;
    bool importacao, exportacao;
  } casos[] = {{"E", 1, "EX", true, false}, {"S", 2, "EX", false, true}, {"E", 1, "CE", false, false}};
  int64_t id = 20;
  for (const auto& c : casos) {
    // The ids run from 21 to 23, one movement per case, so each case starts from an untouched row.
    ++id;
    Movimento(id, c.modo, "NF1", "M", "2026-12-10");
    ExecutarComitado("UPDATE movimentacao SET especie = 'NF1', modFrete = 9, motivoCancelamento = 'X', uf = '" +
         std::string(c.uf) + "', idNatOp = " + std::to_string(c.natOp) + " WHERE idMovimentacao = " +
         std::to_string(id));
    TfmdMovimentacaoNFe* f = Documento(c.modo, id);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->pgcAbas->isTabVisible(f->pgcAbas->indexOf(f->tabImportacao)), c.importacao) << c.modo << c.uf;
    EXPECT_EQ(f->pgcAbas->isTabVisible(f->pgcAbas->indexOf(f->tabExportacao)), c.exportacao) << c.modo << c.uf;
    // Freight 9 hides the carrier; any other freight shows it again, editable.
    EXPECT_FALSE(f->grpTransportador->isVisible());
    f->cbFrete->setCurrentIndex(0);
    EXPECT_TRUE(f->grpTransportador->isVisible());
    EXPECT_TRUE(f->BtnAdd->isEnabled());
    // Not cancelled, the stored reason went at opening; "C" opens it, another status empties and closes it.
    EXPECT_EQ(Campo("motivoCancelamento"), "");
    ASSERT_TRUE(f->cbSituacao->isEnabled());
    // Index 2 is the cancelled status, the one in which a reason may be written.
    f->cbSituacao->setCurrentIndex(2);
    EXPECT_FALSE(f->dbeMotivoCancelamento->ReadOnlyEx());
    // Gives the later change of status something to empty.
    DM1->zqMovimentacao.FieldByName("motivoCancelamento") = Variant("DESISTENCIA");
    f->cbSituacao->setCurrentIndex(0);
    EXPECT_TRUE(f->dbeMotivoCancelamento->ReadOnlyEx());
    EXPECT_EQ(Campo("motivoCancelamento"), "");
    // Closes the list and the document together, so the next case opens its own direction with no
    // window left from this one.
    qobject_cast<QMdiArea*>(principal->centralWidget())->closeAllSubWindows();
    Liberar();
  }
}

TEST_F(MovimentacaoForms, ThePickersFillTheHeaderAndAKeyWithoutItsAidfChangesNothing) {
  // Party 8 is a carrier and not a supplier. Parties 9 and 10 share a CNPJ and differ in the state
  // registration, invalid for CE in the first and valid in the second.
  ExecutarComitado("INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, rgIe, codCidade, logradouro, bairro, numero, "
       "placaVeiculo, ufVeiculo, rntc, tpTransportador, tpFornecedor) VALUES "
       "(8, 'TRANSPORTES RAPIDO', '33444555000172', '', '2304400', 'RUA B', 'CENTRO', '20', 'ABC1D23', 'CE', "
       "'RNTC9', 'S', 'N'), "
       "(9, 'FORNECEDOR IE ERRADA', '11444777000161', '123', '2304400', 'RUA C', 'CENTRO', '1', NULL, NULL, NULL, "
       "'N', 'S'), "
       "(10, 'FORNECEDOR IE CERTA', '11444777000161', '060000015', '2304400', 'RUA C', 'CENTRO', '1', NULL, NULL, "
       "NULL, 'N', 'S')");
  TfmdMovimentacaoNFe* f = NovoDocumento("E");
  ASSERT_TRUE(f);
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  // Picks the first row a dialog lists for the text.
  auto escolher = [](const char* texto, QString* titulo) {
    QTimer::singleShot(0, [texto, titulo] {
      auto* d = qobject_cast<TlstAuxiliar*>(QApplication::activeModalWidget());
      if (!d) return;
      *titulo = d->windowTitle();
      d->SetFiltro(texto, false);
      d->accept();
    });
  };

  // The AIDF picker: the kind follows the species and the number is emptied.
  m.FieldByName("numNF") = Variant(int32_t{77});
  QString titulo;
  escolher("NFCe", &titulo);
  f->btnAIDFClick();
  EXPECT_EQ(titulo, "Lista auxiliar de AIDFs");
  EXPECT_EQ(Campo("tpNota"), "NFCe");
  EXPECT_EQ(Campo("idAidf"), "4");
  EXPECT_EQ(Campo("especie"), "NFCe");
  EXPECT_TRUE(m.FieldByName("numNF").IsNull());
  EXPECT_EQ(f->cbSituacao->currentIndex(), 0);

  escolher("TRANSPORTES", &titulo);
  f->PesquisarTransportador(true);
  EXPECT_EQ(titulo, "Lista auxiliar de Transportadores");
  EXPECT_EQ(Campo("IdTransportador"), "8");
  EXPECT_EQ(Campo("nomeTransportador"), "TRANSPORTES RAPIDO");
  EXPECT_EQ(Campo("cpfCnpjTransportador"), "33444555000172");
  EXPECT_EQ(Campo("placaVeicTransp"), "ABC1D23");
  EXPECT_EQ(Campo("ufVeicTrans"), "CE");
  EXPECT_EQ(Campo("RNTC"), "RNTC9");
  EXPECT_EQ(Campo("cidadeTransp"), "FORTALEZA");
  // Street, district and number are joined with single spaces.
  EXPECT_EQ(Campo("enderecoTransp"), "RUA B CENTRO 20");

  escolher("FORTALEZA", &titulo);
  f->PesquisarCidade();
  EXPECT_EQ(titulo, "Lista auxiliar de Cidades");
  EXPECT_EQ(Campo("codcidade"), "2304400");
  EXPECT_EQ(Campo("uf"), "CE");
  EXPECT_EQ(Campo("cidade"), "FORTALEZA");

  // A registration that is not valid in the party's state is left out.
  for (const auto& [id, ie] : {std::pair{"9", ""}, std::pair{"10", "060000015"}}) {
    f->dbeNome->setText(id);
    f->PesquisarPessoa(false);
    EXPECT_EQ(Campo("idPessoa"), id);
    EXPECT_EQ(Campo("rgIe"), ie) << id;
  }

  // No NF-e AIDF: the key's fill stops with its message.
  ExecutarComitado("DELETE FROM aidfs WHERE especie = 'NFe'");
  dialogs.Clear();
  m.FieldByName("tpNota") = Variant("NFe");
  m.FieldByName("numNF").Clear();
  // `setText` simulates no typing, so the widget and the dataset field are both set and the exit
  // handler is then called by hand.
  f->dbeChaveNFe->setText(QString::fromStdString(Chave(55)));
  m.FieldByName("chaveNFe") = Variant(Chave(55));
  f->dbeChaveNFeExit();
  // Exactly one message: the missing AIDF is reported once and nothing else is asked.
  ASSERT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
  EXPECT_EQ(dialogs.Last().Texto, "AIDF NFe não cadastrada.");
  EXPECT_EQ(dialogs.Last().Flags, 16);
  EXPECT_TRUE(m.FieldByName("numNF").IsNull());
  // The key carries the CNPJ 11222333000181. The header still shows party 10's, so the fill
  // stopped before it wrote anything.
  EXPECT_EQ(Campo("cpfCnpj"), "11444777000161");
}

TEST_F(MovimentacaoForms, AReceiptReferenceKeepsItsModelAndAnEmptyStateIsStoredNull) {
  Movimento(3, "E", "NFe", "M", "2026-12-10");
  // A type 3 reference filled with fields of other types too: key, CNPJ, series and note number.
  ExecutarComitado("INSERT INTO notas_referenciadas (idNotasReferenciadas, idMovimentacao, tipo, refNFe, cUF, CNPJ, modelo, "
       "serie, nNF, nECF, nCOO) VALUES (32, 3, 3, '" + Chave(1) + "', 23, '11222333000181', 2, 5, 6, 1, 99)");
  TfmdMovimentacaoNFe* f = Documento("E", 3);
  ASSERT_TRUE(f);
  f->btnNFRefEditClick();
  auto* ref = Aberto<TfchNFReferenciada>();
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->cbTipo->currentText(), "[3] CF");
  EXPECT_EQ(ref->cbUF->currentText(), "[23] CE");
  ref->cbUF->setCurrentIndex(-1);
  ref->BtnOk->click();
  // Model, ECF number and COO remain and the others are NULL. The last two columns have no IFNULL,
  // so if either were NULL the string would come out shorter and not match.
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', tipo, IFNULL(refNFe, 'null'), IFNULL(cUF, 'null'), IFNULL(CNPJ, 'null'), "
                     "IFNULL(modelo, 'null'), IFNULL(serie, 'null'), IFNULL(nNF, 'null'), nECF, nCOO) "
                     "FROM notas_referenciadas WHERE idNotasReferenciadas = 32"),
            "3|null|null|null|2|null|null|1|99");
}

TEST_F(MovimentacaoForms, AnAddTheOperatorMayNotDoIsRefusedAndTheNfvcKindOpensItsOwnForm) {
  TlstMovimentacaoNFe* lista = AbrirLista("E");
  ASSERT_TRUE(lista);
  // The NFVC kind enters its notes in their own window.
  lista->cbTipo->setCurrentIndex(8);
  QString aberta;
  // The window for this kind is modal and would hold up the click, so it is recorded by class name
  // and closed from inside its own loop.
  QTimer::singleShot(0, [&aberta] {
    if (QWidget* m = QApplication::activeModalWidget()) {
      aberta = m->metaObject()->className();
      m->close();
    }
  });
  lista->BtnAdd->click();
  EXPECT_EQ(aberta, "TfrmNfvc");
  EXPECT_EQ(Aberto<TfmdMovimentacaoNFe>(), nullptr);

  lista->cbTipo->setCurrentIndex(0);
  lista->BtnAdd->click();
  auto* f = Aberto<TfmdMovimentacaoNFe>();
  ASSERT_TRUE(f);
  dialogs.Clear();
  // `click()` does nothing on a disabled button, so the handlers are called directly to reach
  // their own refusal.
  f->BtnAdd->setEnabled(false);
  f->BtnAddClick();
  lista->BtnAdd->setEnabled(false);
  lista->BtnAddClick();
  const std::vector<TDialogCall> recusas = dialogs.CallsOf(TDialogCallKind::Mensagem);
  ASSERT_EQ(recusas.size(), 2u);
  for (const TDialogCall& c : recusas) {
    EXPECT_EQ(c.Texto, "Não é possivel inserir registros");
    EXPECT_EQ(c.Titulo, "Erro");
    // The mask keeps two of the icon bits. The error icon gives 0x10, while an exclamation would
    // give 0x30 and fail.
    EXPECT_EQ(c.Flags & 0x30, 0x10);
  }
  // The refusal came before any item row was appended.
  EXPECT_EQ(DM1->zqItens.RecordCount(), 0);
}

TEST_F(MovimentacaoForms, AddingOpensTheItemFormWhichSavesTheChosenProductAndTheTotalsFollow) {
  auto escolhedor = std::make_shared<TEscolhedorRoteirizado>();
  // The scripted chooser is in force for as long as `escopo` lives, so it stays a named local
  // until the test ends.
  TEscolhedorScope escopo{escolhedor};
  DadosEmpresa.CRT = 1;
  ExecutarComitado("REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00')");
  ExecutarComitado("INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura, cstICMS, "
       "cstPIS, cstCOFINS, cstIPI) VALUES (7, 1, 'FEIJAO', 'KG', 8.5, 'A', 'T', '102', '99', '99', '99')");
  // Works whether or not a stock row for product 7 already exists when this runs.
  ExecutarComitado("INSERT INTO produtos_estoque (idProduto, estoque) VALUES (7, 100) ON DUPLICATE KEY UPDATE estoque = 100");
  TfmdMovimentacaoNFe* f = NovoDocumento("S");
  ASSERT_TRUE(f);
  DM1->zqMovimentacao.FieldByName("especie") = Variant("ECF");  // no party checks for this species
  // The product is queued first because it is asked for while the add button's click is being
  // handled.
  escolhedor->QueueChave(7);
  f->BtnAdd->click();
  auto* item = Aberto<TfchMovimentacaoNFe>();
  ASSERT_TRUE(item) << (Mensagens().empty() ? "" : Mensagens().back());
  EXPECT_EQ(item->windowTitle(), "Ficha do item");
  db::TQueryDataSet& itens = DM1->zqItens;
  EXPECT_EQ(itens.FieldByName("idProduto").AsLargeInt(), 7);
  // On an exit the unit price is taken from the product's sale price.
  EXPECT_EQ(itens.FieldByName("valUn").AsCurrency(), Currency::Parse("8.5"));
  EXPECT_EQ(item->cbCST_ICMS->currentText().left(5), "[102]");

  principal->activateWindow();
  // The quantity is typed with real key events, which need an active window and a focused field.
  ASSERT_TRUE(QTest::qWaitForWindowActive(principal.get()));
  item->dbEdtQtde->setFocus();
  item->dbEdtQtde->selectAll();
  QTest::keyClicks(item->dbEdtQtde, "3");
  // Leaving the quantity recalculates the subtotal: 3 x 8.50 = 25.50.
  item->DBEdit5->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(itens.FieldByName("subTotal").AsCurrency(), Currency::Parse("25.5"));
  dialogs.Clear();
  dialogs.QueueMensagem(IDNO);  // no other item
  item->BtnOk->click();
  Liberar();
  EXPECT_EQ(Aberto<TfchMovimentacaoNFe>(), nullptr) << (Mensagens().empty() ? "" : Mensagens().back());
  ASSERT_FALSE(Mensagens().empty());
  EXPECT_EQ(Mensagens().back(), "Deseja inserir outro registro?");
  // The row is read back from the table, so the check covers what was saved and not what the form
  // shows.
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', idItem, idProduto, CONCAT(qtde), CONCAT(subTotal), cancelado, codCfop, "
                     "cstICMS) FROM itens WHERE idMovimentacao = " + Campo("idMovimentacao")),
            "1|7|3.000|25.50|N|5202|102");  // the first CFOP of the nature
  // The document window reads its total from the items when it is activated again; the handler is
  // called directly here.
  f->FormActivate();
  EXPECT_EQ(DM1->zqMovimentacao.FieldByName("totalBruto").AsCurrency(), Currency::Parse("25.5"));
}

TEST_F(MovimentacaoForms, AKitOnAnExitBecomesOneNumberedRowPerComponentAndTheItemFormCloses) {
  auto escolhedor = std::make_shared<TEscolhedorRoteirizado>();
  TEscolhedorScope escopo{escolhedor};
  DadosEmpresa.CRT = 1;
  ExecutarComitado("REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00')");
  // Product 20 is the kit (kind 'K') with a price of its own, 30. The components 21 and 22 have
  // their own prices and a PIS rate of 1.
  ExecutarComitado("INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura, cstICMS, "
       "cstPIS, cstCOFINS, cstIPI, pPIS) VALUES (20, 1, 'CESTA', 'UN', 30, 'A', 'K', '102', '99', '99', '99', 0), "
       "(21, 1, 'ACUCAR', 'KG', 4, 'A', 'T', '102', '01', '01', '99', 1), "
       "(22, 1, 'OLEO', 'UN', 9, 'A', 'T', '102', '01', '01', '99', 1)");
  // The kit itself has no stock, while its components have 50 each.
  ExecutarComitado("INSERT INTO produtos_estoque (idProduto, estoque) VALUES (20, 0), (21, 50), (22, 50) "
       "ON DUPLICATE KEY UPDATE estoque = VALUES(estoque)");
  // One kit is two of product 21 and one of product 22.
  ExecutarComitado("INSERT INTO composicao (idComposto, idComponente, qtde) VALUES (20, 21, 2), (20, 22, 1)");
  TfmdMovimentacaoNFe* f = NovoDocumento("S");
  ASSERT_TRUE(f);
  DM1->zqMovimentacao.FieldByName("especie") = Variant("ECF");
  escolhedor->QueueChave(20);
  f->BtnAdd->click();
  Liberar();
  EXPECT_EQ(Aberto<TfchMovimentacaoNFe>(), nullptr) << (Mensagens().empty() ? "" : Mensagens().back());
  // No row for the kit and no trace of its price of 30. Each component has its own number,
  // quantity and price, and a PIS base of quantity times price: 2 x 4 = 8 and 1 x 9 = 9.
  EXPECT_EQ(Comitado("SELECT GROUP_CONCAT(CONCAT_WS('|', idItem, idProduto, CONCAT(qtde), CONCAT(valUn), cancelado, "
                     "CONCAT(bcPIS)) ORDER BY idItem SEPARATOR ',') FROM itens WHERE idMovimentacao = " +
                     Campo("idMovimentacao")),
            "1|21|2.000|4.000|N|8.00,2|22|1.000|9.000|N|9.00");
}

TEST_F(MovimentacaoForms, TheListAndTheItemGridShowCaptionsAndTheWholeWindowFitsAWideScreen) {
  Movimento(1, "E", "NFe", "M", "2026-12-10");
  TlstMovimentacaoNFe* lista = AbrirLista("E");
  ASSERT_TRUE(lista);
  // Captions of the visible columns alone, since hidden ones may still bear the plain field name.
  auto titulos = [](ui::TDataGrid* g) {
    std::vector<std::string> t;
    for (int c = 0; c < g->model()->columnCount(); ++c)
      if (!g->isColumnHidden(c)) t.push_back(g->model()->headerData(c, Qt::Horizontal).toString().toStdString());
    return t;
  };
  const std::vector<std::string> lista_ = titulos(lista->cxGrid1DBTableView1);
  ASSERT_EQ(lista_.size(), 21u);
  EXPECT_EQ(lista_.front(), "ID");
  EXPECT_NE(std::find(lista_.begin(), lista_.end(), "Total Líquido"), lista_.end());
  // A field name in the captions would mean a column that was given no title.
  EXPECT_EQ(std::find(lista_.begin(), lista_.end(), "idMovimentacao"), lista_.end());

  TfmdMovimentacaoNFe::FichaItem = FormClass<TfchItemTeste>();
  lista->BtnAdd->click();
  auto* f = Aberto<TfmdMovimentacaoNFe>();
  ASSERT_TRUE(f);
  const std::vector<std::string> itens = titulos(f->DBGridEx);
  EXPECT_NE(std::find(itens.begin(), itens.end(), "ID Produto"), itens.end());
  EXPECT_EQ(std::find(itens.begin(), itens.end(), "idProduto"), itens.end());
  EXPECT_EQ(titulos(f->findChild<ui::TDataGrid*>("grdContas")),
            (std::vector<std::string>{"Conta", "Lançamento", "Vencimento", "Parcela", "Qtde. Parcelas", "Valor",
                                      "Dt. Baixa", "Val. Baixa", "Histórico"}));

  // On a 1366 x 768 screen, less the menu and the window frame, every part of the document is on view.
  auto* janela = qobject_cast<QMdiSubWindow*>(f->parentWidget());
  ASSERT_TRUE(janela);
  // Takes the window out of any maximised state, so that the size set next is the one it has.
  janela->showNormal();
  janela->resize(1366, 660);
  f->cbFrete->setCurrentIndex(0);  // the carrier shows too
  // Laying out can post further events, so the queue is run twice before the positions are
  // measured.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  for (QWidget* w : std::initializer_list<QWidget*>{f->dbeChaveNFe, f->cbFrete, f->dbeNome, f->dbeUF, f->dbePesoL,
                                                    f->DBGridEx, f->pgcAbas, f->BtnOk}) {
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
    // The widgets sit at different depths, so their positions are mapped to the form before they
    // are compared with its area.
    const QRect r(w->mapTo(f, QPoint(0, 0)), w->size());
    EXPECT_TRUE(f->rect().contains(r)) << w->objectName().toStdString() << " at " << r.y() << "+" << r.height()
                                       << " of " << f->height();
  }
  // Nothing of the header hides behind its scroll bar.
  auto* cabecalho = f->findChild<QScrollArea*>("sbxCabecalho");
  ASSERT_TRUE(cabecalho);
  // A scroll range of 0 means that the whole header fits; on failure the message gives the height
  // it got and the height it wanted.
  EXPECT_EQ(cabecalho->verticalScrollBar()->maximum(), 0) << "header " << f->divisor->sizes()[0] << " of "
                                                          << f->pnlCampos->sizeHint().height();
  // The header must not win its room by squeezing the item grid to nothing.
  EXPECT_GE(f->DBGridEx->height(), 120);
}

}  // namespace

#include "movimentacao_forms_test.moc"
