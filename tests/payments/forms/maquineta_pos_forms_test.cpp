/*
 * Drives the card machine list and its form as an operator would: clicks and typed text go in, and
 * the results are read from the widgets, the shared dataset DM1->zqMaquinetaPOS and the tables.
 * Most tests open the list, reach the form through its add or edit button, fill it and save.
 * Message box and lookup answers have to be queued before the click that opens them. After a save,
 * the stored rows are read back with Comitado, so only committed data counts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFormLayout>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include "base/empresa.h"
#include "base/forms/choice_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/edit_ex.h"
#include "database/sql_helpers.h"
#include "payments_forms_fixture.h"
#include "payments/forms/fch_maquineta_pos.h"
#include "payments/forms/imagens_bandeiras.h"
#include "payments/forms/lst_maquineta_pos.h"
#include "platform/rtl/text.h"
#include "platform/ui/data_grid.h"
#include "support/escolha_na_lista.h"

namespace {

class PosMachineForms : public PaymentFormsTest {
 protected:
  // Opens the list, keeps it in lista and clicks its add button, then looks the form up among the
  // open windows. Null means that the list or the form did not open, so callers assert on the
  // result before using it.
  TfchMaquinetaPOS* NovaFicha() {
    lista = MDI->CriaForm<TlstMaquinetaPOS>();
    if (!lista) return nullptr;
    lista->BtnAdd->click();
    return Aberto<TfchMaquinetaPOS>();
  }
  // The edit button works on the dataset's current record, so the machine has to be located first.
  // Refresh comes before Locate because the row may have been written after the dataset was read.
  // An id that is not found gives null without a click.
  TfchMaquinetaPOS* EditarFicha(int id) {
    lista = MDI->CriaForm<TlstMaquinetaPOS>();
    if (!lista) return nullptr;
    DM1->zqMaquinetaPOS.Refresh();
    if (!DM1->zqMaquinetaPOS.Locate("idMaquinetaPOS", {Variant(int32_t{id})})) return nullptr;
    lista->BtnEdit->click();
    return Aberto<TfchMaquinetaPOS>();
  }
  // Types in lower case on purpose: the boxes turn the text into capitals, so "balcao" is later
  // expected as BALCAO. The request key is left blank, which suits only the states where the form
  // does not ask for it.
  static void Preencher(TfchMaquinetaPOS* f) {
    Digitar(f->edtDescricao, "balcao");
    Digitar(f->edtAdquirente, "rede");
    Digitar(f->edtSerial, "sn-1");
    Digitar(f->edtCodEstabelecimento, "est-9");
  }
  // Enter where the operator is; after a modal lookup the window may not be active yet, then the button.
  static void Salvar(TfchMaquinetaPOS* f) {
    QWidget* focado = QApplication::focusWidget();
    if (focado && f->isAncestorOf(focado)) QTest::keyClick(focado, Qt::Key_Return);
    else f->BtnOk->click();
  }
  // A fee cell as the operator types it.
  static bool EditarTaxa(TfchMaquinetaPOS* f, int linha, const char* coluna, const QString& texto) {
    // Writes through the model with the edit role, so the grid's own checks decide and the result
    // tells whether the text was accepted. The row counts from 0 here, while RowValue on the
    // dataset counts from 1: grid row 1 is record 2.
    QAbstractItemModel* m = f->grdTaxas->model();
    return m->setData(m->index(linha, f->grdTaxas->Model().ColumnOfField(coluna)), texto, Qt::EditRole);
  }
  // Collects field 1, the picture number, in record order, so one comparison checks both which
  // brands are present and how they are sorted.
  static std::vector<int> Imagens(TfchMaquinetaPOS* f) {
    std::vector<int> v;
    for (int r = 1; r <= f->fdmTaxas.RecordCount(); ++r) v.push_back(f->fdmTaxas.RowValue(r, 1).AsInteger());
    return v;
  }
  // Joins the fee rows of one machine into a single text, each as brand=debito/vale/cred01/cred13.
  // Ordering by brand makes the result independent of the order of insertion and puts brand 99
  // last.
  std::string Taxas(int id) {
    return Comitado("SELECT GROUP_CONCAT(CONCAT(idBandeira, '=', debito, '/', vale, '/', cred01, '/', cred13) "
                    "ORDER BY idBandeira) FROM bandeiras_taxas WHERE idMaquinetaPOS = " + std::to_string(id));
  }

  // Stays null until a list is opened. The window is created through MDI, and the tests only
  // borrow the pointer.
  TlstMaquinetaPOS* lista = nullptr;
};

// Follows one machine through insert, reopen and edit. The state is left as the fixture has it, so
// the type choice and the request key must stay hidden.
TEST_F(PosMachineForms, OutsideCeANewMachineSavesWithoutKeyAndWithAZeroFeeRowPerBrand) {
  TfchMaquinetaPOS* ficha = NovaFicha();
  ASSERT_TRUE(ficha);
  EXPECT_EQ(lista->windowTitle().toStdString(), "Lista de Maquinetas");
  EXPECT_EQ(ficha->windowTitle().toStdString(), "Ficha de Maquineta");
  EXPECT_FALSE(ficha->rgTipo->isVisibleTo(ficha));
  EXPECT_FALSE(ficha->edtChaveRequisicao->isVisibleTo(ficha));
  EXPECT_EQ(ficha->edtFinanceira->text().toStdString(), "[0] Sem Financeira");
  EXPECT_EQ(ficha->fdmTaxas.RecordCount(), 10);
  EXPECT_EQ(Imagens(ficha), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  Preencher(ficha);
  // Grid row 1 is the second brand, so the typed "1,25" must come back as 1.25 under brand 2. Row
  // 9 shows picture 10, which belongs to brand 99, so its "4,5" must be stored there as 4.50.
  ASSERT_TRUE(EditarTaxa(ficha, 1, "Debito", "1,25"));
  ASSERT_TRUE(EditarTaxa(ficha, 9, "Cred13", "4,5"));
  // The answer is queued first because the question about another record comes up while Salvar is
  // still running. IDNO lets the form close.
  dialogs.QueueMensagem(IDNO);
  Salvar(ficha);
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja inserir outro registro?"});
  // A closed window has to be released before the lookup by class can show that no form is left.
  Liberar();
  EXPECT_FALSE(Aberto<TfchMaquinetaPOS>());
  const std::string id = Comitado("SELECT MAX(idMaquinetaPOS) FROM maquineta_pos");
  // CONCAT_WS skips null arguments, so without IFNULL a null key would vanish from the text
  // instead of showing as <null>.
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', descricao, adquirente, serial, codigoEstabelecimento, "
                     "IFNULL(ChaveRequisicao, '<null>'), tpMaquineta, idFinanceira) FROM maquineta_pos"),
            "BALCAO|REDE|SN-1|EST-9|<null>|0|0");
  EXPECT_EQ(Taxas(std::stoi(id)),
            "1=0.00/0.00/0.00/0.00,2=1.25/0.00/0.00/0.00,3=0.00/0.00/0.00/0.00,4=0.00/0.00/0.00/0.00,"
            "5=0.00/0.00/0.00/0.00,6=0.00/0.00/0.00/0.00,7=0.00/0.00/0.00/0.00,8=0.00/0.00/0.00/0.00,"
            "9=0.00/0.00/0.00/0.00,99=0.00/0.00/0.00/4.50");

  // Reopening shows exactly the stored rows; an edited fee updates its row.
  ficha = EditarFicha(std::stoi(id));
  ASSERT_TRUE(ficha);
  EXPECT_EQ(ficha->edtFinanceira->text().toStdString(), "[0] Sem Financeira");
  ASSERT_EQ(ficha->fdmTaxas.RecordCount(), 10);
  EXPECT_EQ(Imagens(ficha), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  QAbstractItemModel* m = ficha->grdTaxas->model();
  EXPECT_EQ(m->data(m->index(1, ficha->grdTaxas->Model().ColumnOfField("Debito"))).toString().toStdString(), "1,25");
  // The grid calls this field Vales while the table column is vale, so the edit also checks the
  // mapping between the two.
  ASSERT_TRUE(EditarTaxa(ficha, 1, "Vales", "2"));
  Salvar(ficha);
  // The recorded messages were not cleared since the first save, so a size of 1 means that its
  // question is still the only one.
  EXPECT_TRUE(Mensagens().size() == 1) << "no question after an edit";
  // Ten rows after the second save show that the fees were updated in place. A second insert of
  // the set would have given 20.
  EXPECT_EQ(Comitado("SELECT CONCAT(COUNT(*), '/', SUM(vale)) FROM bandeiras_taxas WHERE idMaquinetaPOS = " + id),
            "10/2.00");
}

// Each refusal must name the first field still empty. The expected messages and the array campos
// share their index, so message i belongs to field i, and the fifth pair exists only for "ce".
TEST_F(PosMachineForms, ValidationRefusesInOrderAndKeepsTheFormWithItsData) {
  const struct {
    const char* uf;
    std::vector<std::string> recusas;
  } casos[] = {
      {"SP",
       {"Informe a Descrição.", "Informe a Adquirente.", "Informe o Serial.", "Informe o Cód. Estabelecimento."}},
      {"ce",
       {"Informe a Descrição.", "Informe a Adquirente.", "Informe o Serial.", "Informe o Cód. Estabelecimento.",
        "Informe a Chave Requisição."}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.uf);
    // The state is set before the form is opened, since it decides which fields the form shows.
    // The lower case "ce" checks that the comparison ignores case.
    DadosEmpresa.UF = c.uf;
    TfchMaquinetaPOS* ficha = NovaFicha();
    ASSERT_TRUE(ficha);
    const bool ce = std::string(c.uf) == "ce";
    EXPECT_EQ(ficha->rgTipo->isVisibleTo(ficha), ce);
    EXPECT_EQ(ficha->edtChaveRequisicao->isVisibleTo(ficha), ce);
    QLineEdit* campos[] = {ficha->edtDescricao, ficha->edtAdquirente, ficha->edtSerial, ficha->edtCodEstabelecimento,
                           ficha->edtChaveRequisicao};
    // At the start of pass i, the fields before i are filled and the rest are empty. With i = 2,
    // description and acquirer hold X0 and X1, the refusal asks for the serial, and "x2" is typed
    // afterwards for the next pass.
    for (size_t i = 0; i < c.recusas.size(); ++i) {
      dialogs.Clear();
      Salvar(ficha);
      ASSERT_EQ(Mensagens(), std::vector<std::string>{c.recusas[i]});
      EXPECT_EQ(dialogs.Last().Titulo, "Ficha de Maquineta");
      EXPECT_EQ(dialogs.Last().Flags, MB_ICONERROR);
      ASSERT_EQ(Aberto<TfchMaquinetaPOS>(), ficha);
      // A refused save must leave the dataset inserting, otherwise the next attempt would have no
      // pending record to post.
      EXPECT_EQ(DM1->zqMaquinetaPOS.State(), db::TDataSetState::dsInsert);
      for (size_t j = 0; j < i; ++j) EXPECT_EQ(campos[j]->text().toStdString(), Concat("X", std::to_string(j)));
      Digitar(campos[i], QString::fromStdString(Concat("x", std::to_string(i))));
    }
    // With the last required field filled, the save goes through and only the usual question is
    // left to answer.
    dialogs.Clear();
    dialogs.QueueMensagem(IDNO);
    Salvar(ficha);
    EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja inserir outro registro?"});
    Liberar();
  }
  // One row for each state, in the order saved: null where the key was not asked for, and X4 from
  // the text typed into field 4.
  EXPECT_EQ(Comitado("SELECT GROUP_CONCAT(IFNULL(ChaveRequisicao, '<null>') ORDER BY idMaquinetaPOS) FROM "
                     "maquineta_pos"),
            "<null>,X4");
}

// Calls sttSalvar on the dataset directly, past the form's own checks, with only the description
// left unset. The message must use the caption "Descrição" rather than the column name, and the
// record stays in insert state until Cancel drops it.
TEST_F(PosMachineForms, TheRequiredFieldRefusalNamesTheCaption) {
  MDI->CriaForm<TlstMaquinetaPOS>();
  db::TQueryDataSet& ds = DM1->zqMaquinetaPOS;
  ds.Append();
  ds.FieldByName("adquirente").SetValue(Variant(std::string("REDE")));
  ds.FieldByName("serial").SetValue(Variant(std::string("S")));
  ds.FieldByName("codigoEstabelecimento").SetValue(Variant(std::string("E")));
  EXPECT_FALSE(sttSalvar(ds));
  ASSERT_EQ(Mensagens(), std::vector<std::string>{"O campo Descrição está vazio!"});
  EXPECT_EQ(dialogs.Last().Titulo, "Ação cancelada");
  EXPECT_EQ(ds.State(), db::TDataSetState::dsInsert);
  ds.Cancel();
}

TEST_F(PosMachineForms, TheInstitutionLookupFillsTheBoxAndItsIdIsStored) {
  // FORNECEDOR also contains an "o", so the first search below can leave it out only because its
  // tpFinanceira is 'N'.
  Exec("INSERT INTO pessoas (idPessoa, razaoSocial, tpFinanceira) VALUES (40, 'FINANCEIRA O''HARA', 'S'), "
       "(41, 'BANCO DO NORTE', 'S'), (42, 'FORNECEDOR', 'N')");
  Conn().Commit();
  TfchMaquinetaPOS* ficha = NovaFicha();
  ASSERT_TRUE(ficha);
  Preencher(ficha);

  // The responder is set up before the click because the lookup is modal and has to be answered
  // while it is open. The last value false means cancel.
  auto busca = testsupport::ResponderLista({"o", {}, false});
  ficha->btnFinanceira->click();
  EXPECT_EQ(busca->titulo, "Lista auxiliar de Financeiras");
  EXPECT_EQ(busca->listados, (std::vector<std::string>{"40", "41"})) << "institutions only";
  EXPECT_EQ(ficha->edtFinanceira->text().toStdString(), "[0] Sem Financeira") << "cancel keeps the box";

  // The apostrophe belongs to the search text: "'H" must find O'HARA alone, so a quote has to
  // reach the query as data without breaking it.
  busca = testsupport::ResponderLista({"'H", {}, true});
  ficha->btnFinanceira->click();
  EXPECT_EQ(busca->listados, std::vector<std::string>{"40"});
  EXPECT_EQ(ficha->edtFinanceira->text().toStdString(), "[40] FINANCEIRA O'HARA");
  dialogs.QueueMensagem(IDNO);
  Salvar(ficha);
  Liberar();
  const std::string id = Comitado("SELECT MAX(idMaquinetaPOS) FROM maquineta_pos");
  EXPECT_EQ(Comitado("SELECT idFinanceira FROM maquineta_pos WHERE idMaquinetaPOS = " + id), "40");
  // Only the id is stored, so a reopened form has to find the name again to show the same text.
  ficha = EditarFicha(std::stoi(id));
  ASSERT_TRUE(ficha);
  EXPECT_EQ(ficha->edtFinanceira->text().toStdString(), "[40] FINANCEIRA O'HARA");
}

TEST_F(PosMachineForms, TheFeeGridShowsPicturesAndFormatsAndTakesOnlyFeeEdits) {
  // Only two of the ten brands get a fee row, and 99 is inserted before 6. The grid must still
  // show all ten, with the stored ones sorted by brand.
  Exec("INSERT INTO maquineta_pos (idMaquinetaPOS, descricao, adquirente, serial, codigoEstabelecimento) VALUES "
       "(5, 'CAIXA', 'CIELO', 'S5', 'E5')");
  Exec("INSERT INTO bandeiras_taxas (idMaquinetaPOS, idBandeira, debito, vale, cred01, cred13) VALUES "
       "(5, 99, 123.5, -1.5, 0, 2), (5, 6, 0.99, 0, 0, 0)");
  Conn().Commit();
  TfchMaquinetaPOS* ficha = EditarFicha(5);
  ASSERT_TRUE(ficha);
  ASSERT_EQ(ficha->fdmTaxas.RecordCount(), 10);
  // The stored rows by brand, then the brands without one.
  EXPECT_EQ(Imagens(ficha), (std::vector<int>{6, 10, 1, 2, 3, 4, 5, 7, 8, 9}));
  ui::TDataGrid* g = ficha->grdTaxas;
  QAbstractItemModel* m = g->model();
  auto texto = [&](int linha, const char* coluna) {
    return m->data(m->index(linha, g->Model().ColumnOfField(coluna))).toString().toStdString();
  };
  // Row 1 is brand 99 and row 0 is brand 6, following the order just checked. Row 2 is brand 1,
  // which has no stored row and so shows zero fees.
  EXPECT_EQ(texto(1, "Debito"), "123,50");
  EXPECT_EQ(texto(1, "Vales"), "-1,50");
  EXPECT_EQ(texto(0, "Debito"), "0,99");
  EXPECT_EQ(texto(2, "Cred13"), "0,00");
  EXPECT_EQ(g->Model().ColumnOfField("index"), -1) << "hidden";
  // The picture column comes first and has an empty title; the brand name follows it, then the
  // fees.
  std::vector<std::string> titulos;
  for (int c = 0; c < m->columnCount(); ++c) titulos.push_back(m->headerData(c, Qt::Horizontal).toString().toStdString());
  EXPECT_EQ(titulos, (std::vector<std::string>{"", "Bandeira", "Débito", "Vales", "01 Par", "02 Par", "03 Par", "04 Par", "05 Par",
                                               "06 Par", "07 Par", "08 Par", "09 Par", "10 Par", "11 Par", "12 Par",
                                               "+ de 12 Par"}));
  // Each badge has its brand's name beside it.
  std::vector<std::string> nomes;
  for (int linha = 0; linha < m->rowCount(); ++linha) nomes.push_back(texto(linha, "Bandeira"));
  EXPECT_EQ(nomes, (std::vector<std::string>{"Elo", "Outros", "Visa", "Mastercard", "American Express", "Sorocred",
                                             "Diners Club", "Hipercard", "Aura", "Cabal"}));
  EXPECT_EQ(g->Model().ColumnOfField("Bandeira"), g->Model().ColumnOfField("Img") + 1);
  EXPECT_FALSE(m->flags(m->index(0, g->Model().ColumnOfField("Bandeira"))) & Qt::ItemIsEditable);
  EXPECT_FALSE(m->flags(m->index(0, g->Model().ColumnOfField("Img"))) & Qt::ItemIsEditable);
  EXPECT_TRUE(m->flags(m->index(0, g->Model().ColumnOfField("Cred05"))) & Qt::ItemIsEditable);
  EXPECT_FALSE(g->isSortingEnabled());
  EXPECT_FALSE(g->horizontalHeader()->sectionsMovable());
  // Both refused edits must report false, one for a column that takes no input and one for text
  // that is not a number, and the old value must survive.
  EXPECT_FALSE(EditarTaxa(ficha, 0, "Img", "3"));
  EXPECT_FALSE(EditarTaxa(ficha, 0, "Debito", "abc")) << "a typed text that is no number";
  EXPECT_EQ(texto(0, "Debito"), "0,99");

  // Ten distinct pictures; brand 99 shows the tenth.
  const std::vector<QPixmap>& imagens = ImagensBandeiras();
  ASSERT_EQ(imagens.size(), 10u);
  for (size_t i = 0; i < imagens.size(); ++i) {
    EXPECT_FALSE(imagens[i].isNull()) << i;
    // Compares each pair once, 45 in total for ten pictures. The pixmaps are turned into images
    // because QImage compares by content.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(imagens[i].toImage(), imagens[j].toImage()) << i << " " << j;
  }
  EXPECT_EQ(NumeroImagemBandeira(99), 10);
  EXPECT_EQ(NumeroImagemBandeira(7), 7);
  // Picture numbers start at 1, so 0 gives a null pixmap and number 10 is element 9 of the vector.
  EXPECT_TRUE(ImagemBandeira(0).isNull());
  EXPECT_EQ(ImagemBandeira(10).toImage(), imagens[9].toImage());
  dialogs.Clear();
  ficha->BtnCancel->click();
}

// Answering yes keeps the same window and starts a new record in it. The fees typed for the first
// machine must not carry over to the second.
TEST_F(PosMachineForms, InsertingAnotherStartsAFreshFeeGrid) {
  TfchMaquinetaPOS* ficha = NovaFicha();
  ASSERT_TRUE(ficha);
  Preencher(ficha);
  ASSERT_TRUE(EditarTaxa(ficha, 0, "Debito", "3"));
  dialogs.QueueMensagem(IDYES);
  Salvar(ficha);
  ASSERT_EQ(Aberto<TfchMaquinetaPOS>(), ficha);
  EXPECT_EQ(DM1->zqMaquinetaPOS.State(), db::TDataSetState::dsInsert);
  EXPECT_EQ(QApplication::focusWidget(), ficha->edtDescricao);
  ASSERT_EQ(ficha->fdmTaxas.RecordCount(), 10);
  // Record 1 is grid row 0, where 3 was typed before the save, so a zero here shows that the grid
  // was really reset.
  EXPECT_EQ(ficha->fdmTaxas.RowValue(1, ficha->fdmTaxas.FieldIndex("Debito")).AsCurrency(), Currency(0));
  Digitar(ficha->edtDescricao, "segunda");
  Digitar(ficha->edtAdquirente, "cielo");
  Digitar(ficha->edtSerial, "sn-2");
  Digitar(ficha->edtCodEstabelecimento, "est-2");
  dialogs.QueueMensagem(IDNO);
  Salvar(ficha);
  // Counts and sums the fees of each machine separately. A value left over from the first machine
  // would turn the second part into 3.00.
  EXPECT_EQ(Comitado("SELECT GROUP_CONCAT(CONCAT(m.descricao, ':', (SELECT CONCAT(COUNT(*), '/', SUM(debito)) "
                     "FROM bandeiras_taxas b WHERE b.idMaquinetaPOS = m.idMaquinetaPOS)) ORDER BY m.idMaquinetaPOS) "
                     "FROM maquineta_pos m"),
            "BALCAO:10/3.00,SEGUNDA:10/0.00");
}

// The machine and its fees have to be stored together: when one fee is refused, the machine must
// not remain either, and the operator can correct the value and save again.
TEST_F(PosMachineForms, AFailedFeeStoreShowsItsMessageAndKeepsTheForm) {
  // The server refuses one fee value: no statement of the test has to wait for the form's transaction.
  Exec("CREATE TRIGGER recusa_taxa BEFORE INSERT ON bandeiras_taxas FOR EACH ROW BEGIN "
       "IF NEW.debito = 7.77 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'taxa recusada'; END IF; END");
  TfchMaquinetaPOS* ficha = NovaFicha();
  ASSERT_TRUE(ficha);
  Preencher(ficha);
  // The typed "7,77" becomes 7.77, the one value the trigger rejects. The corrected "7,7" further
  // down passes it.
  ASSERT_TRUE(EditarTaxa(ficha, 3, "Debito", "7,77"));
  Salvar(ficha);
  ASSERT_EQ(Mensagens().size(), 1u);
  EXPECT_NE(Mensagens().front().find("taxa recusada"), std::string::npos) << Mensagens().front();
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONERROR);
  EXPECT_EQ(dialogs.Last().Titulo, "Ficha de Maquineta");
  EXPECT_EQ(Aberto<TfchMaquinetaPOS>(), ficha);
  EXPECT_EQ(ficha->edtDescricao->text().toStdString(), "BALCAO");
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM maquineta_pos"), "0") << "nothing committed";

  ASSERT_TRUE(EditarTaxa(ficha, 3, "Debito", "7,7"));
  dialogs.Clear();
  dialogs.QueueMensagem(IDNO);
  Salvar(ficha);
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja inserir outro registro?"});
  // Ten fee rows, one machine and a sum of 7.70 show that the retry stored everything once and
  // that the failed attempt left nothing behind.
  EXPECT_EQ(Comitado("SELECT CONCAT(COUNT(*), '/', COUNT(DISTINCT m.idMaquinetaPOS), '/', SUM(b.debito)) FROM "
                     "maquineta_pos m JOIN bandeiras_taxas b ON b.idMaquinetaPOS = m.idMaquinetaPOS"),
            "10/1/7.70");
}

TEST_F(PosMachineForms, FindMovesTheListToTheChosenMachine) {
  // The C++ escape leaves a backslash before the quote in the SQL text, so the serial of the third
  // machine is stored as X'3.
  Exec("INSERT INTO maquineta_pos (idMaquinetaPOS, descricao, adquirente, serial, codigoEstabelecimento, "
       "ChaveRequisicao) VALUES (1, 'BALCAO', 'REDE', 'S1', 'E1', NULL), (2, 'CAIXA 2', 'CIELO', 'S2', 'E2', 'K-2'), "
       "(3, 'RUA', 'STONE', 'X\\'3', 'E3', 'K-3')");
  Conn().Commit();
  lista = MDI->CriaForm<TlstMaquinetaPOS>();
  ASSERT_TRUE(lista);
  std::vector<std::string> titulos;
  QAbstractItemModel* m = lista->cxGrid1DBTableView1->model();
  for (int c = 0; c < m->columnCount(); ++c) titulos.push_back(m->headerData(c, Qt::Horizontal).toString().toStdString());
  EXPECT_EQ(titulos, (std::vector<std::string>{"ID", "Descrição", "Adquirente", "Serial", "Cód. Estabelecimento",
                                               "Chave Requisição", "Financeira"}));
  // The cases run in order on one list, and each starts from the record the previous one left. The
  // third is cancelled, so the list stays on machine 3 from the second. "E" matches all three
  // establishment codes, and confirming takes the first, machine 1.
  const struct {
    const char* filtro;
    std::vector<std::string> listados;
    bool confirmar;
    int atual;
  } casos[] = {
      {"k-2", {"2"}, true, 2},
      {"x'", {"3"}, true, 3},
      {"CIELO", {"2"}, false, 3},
      {"E", {"1", "2", "3"}, true, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.filtro);
    const auto busca = testsupport::ResponderLista({c.filtro, {}, c.confirmar});
    lista->BtnLocalizar->click();
    EXPECT_EQ(busca->titulo, "Busca");
    EXPECT_EQ(busca->listados, c.listados);
    EXPECT_EQ(DM1->zqMaquinetaPOS.FieldByName("idMaquinetaPOS").AsInteger(), c.atual);
    // Focus has to return to the grid after the search, whether it was confirmed or cancelled.
    EXPECT_EQ(lista->focusWidget(), lista->cxGrid1DBTableView1);
  }
}

}  // namespace
