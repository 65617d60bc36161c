// The product-group windows over the whole schema: the group's two tax rules saved with it, the rate locks of
// the situation codes, the picture and the look-ups; a save that fails part-way leaves none of its rows.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "base/dialogs.h"
#include "base/forms/db_controls_ex.h"
#include "base/jpeg_image.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "entities/impostos_dto.h"
#include "platform/db/query.h"
#include "registry/forms/fch_grupo_produtos.h"
#include "registry/forms/lst_grupo_produtos.h"
#include "regras_impostos_fixture.h"
#include "support/file_bytes.h"
#include "support/jpeg_fixture.h"
#include "support/temp_dir.h"

namespace {

// Seeds three groups for the different loading paths: group 5 has one entry and one exit rule,
// group 6 has one entry and two exit rules, and group 7 has a type outside the form's list and no
// rules. Tests reach the form through the group list, as an operator does, and then compare what
// was committed.
class GrupoProdutosForms : public RegrasImpostosTest {
 protected:
  void SetUp() override {
    RegrasImpostosTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // inserts would run on a fixture that is not ready.
    if (HasFatalFailure()) return;
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, idCategoria, descricao, tipo, SubTipo) VALUES "
         "(5, 1, 'LATICINIOS', 'P', '00'), (6, 1, 'TRES REGRAS', 'P', '00'), (7, 1, 'COMBUSTIVEL', 'C', '04')");
    Exec("INSERT INTO impostos (idgrupoProduto, operacao, cstICMS, origem, pICMS, cstPIS, natCreditoEstPIS) VALUES "
         "(5, 'E', '000', '0', 7, '50', NULL), (5, 'S', '000', '0', 18, '01', '101'), "
         "(6, 'E', '000', '0', 0, '50', NULL), (6, 'S', '000', '0', 0, '01', NULL), (6, 'S', '040', '0', 0, '01', NULL)");
    Conn().Commit();
  }
  // Opens the list and then the record form: id 0 presses Add, any other id is located first
  // because Edit opens the current row. Returns null when the list does not open or the row is not
  // found, so callers assert the result before using it.
  TfchGrupoProdutos* Ficha(int32_t id) {
    lista = MDI->CriaForm<TlstGrupoProdutos>();
    if (!lista) return nullptr;
    if (id == 0) {
      lista->BtnAdd->click();
    } else {
      if (!DM1->zqGrupoProdutos.Locate("idgrupoProduto", {Variant(id)})) return nullptr;
      lista->BtnEdit->click();
    }
    return Aberto<TfchGrupoProdutos>();
  }
  // A new group with its description; the exit rule "[0]"/"[00]" when asked.
  TfchGrupoProdutos* Novo(const char* descricao) {
    TfchGrupoProdutos* f = Ficha(0);
    // Set on the dataset's current row instead of being typed into the form.
    if (f) DM1->zqGrupoProdutos.FieldByName("descricao") = Variant(std::string(descricao));
    return f;
  }
  // For saving a new group, which asks whether to insert another. The "no" is queued before the
  // click because the question comes up during it. Tests that save an existing group press BtnOk
  // themselves, since no question follows.
  void Salvar(TfchGrupoProdutos* f) {
    dialogs.QueueMensagem(IDNO);
    f->BtnOk->click();
    Liberar();
  }
  std::string IdDe(const char* descricao) {
    return Comitado(std::string("SELECT idgrupoProduto FROM grupo_produtos WHERE descricao = '") + descricao + "'");
  }
  TlstGrupoProdutos* lista = nullptr;
};

TEST_F(GrupoProdutosForms, ANewGroupSavesItsRulesUnderTheKeyItsRowReceivesAndASecondSaveKeepsThem) {
  TfchGrupoProdutos* f = Novo("BEBIDAS");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->windowTitle().toStdString(), "Ficha Grupo de Produtos");
  EXPECT_TRUE(lista->Button1->isVisibleTo(lista));
  // A tab's rule is written only when its ICMS code is chosen, so both tabs get one here. Origin
  // "0" and code "00" are stored joined, as "000".
  Escolher(f->Entrada->cbOrigem, "0");
  Escolher(f->Entrada->cbCstIcms, "00");
  Escolher(f->Saida->cbOrigem, "0");
  Escolher(f->Saida->cbCstIcms, "00");
  Digitar(f->Saida->edtPICMS, "18");
  Salvar(f);
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja inserir outro registro?"});
  const std::string id = IdDe("BEBIDAS");
  ASSERT_NE(id, "<none>");
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', idCategoria, tipo, SubTipo) FROM grupo_produtos WHERE idgrupoProduto = " + id),
            "1|P|00");
  // Six columns are asked for and four values come back per row: the unset codCfop and codNcm add
  // no piece to the text. The entry rate was not typed and is stored as 0.00.
  EXPECT_EQ(Regras("idgrupoProduto = " + id, "operacao, cstICMS, origem, pICMS, codCfop, codNcm"),
            "E|000|0|0.00;S|000|0|18.00");
  // Looks for rules with no key or with a key no group has. Both would appear if the rules were
  // written before the new group's key reached them.
  EXPECT_EQ(Regras("idgrupoProduto IS NULL OR idgrupoProduto NOT IN (SELECT idgrupoProduto FROM grupo_produtos)"),
            "");

  // Forgets the question of the first save, so the later check for no messages speaks of the
  // second save alone.
  dialogs.Clear();
  f = Ficha(std::stoi(id));
  ASSERT_TRUE(f);
  EXPECT_EQ(combo_ex2::Codigo(*f->Entrada->cbCstIcms), "00");
  EXPECT_EQ(combo_ex2::Codigo(*f->Saida->cbCstIcms), "00");
  Digitar(f->Saida->edtPICMS, "12");
  f->BtnOk->click();
  Liberar();
  EXPECT_TRUE(Mensagens().empty());
  // Still exactly two rows: the second save updated the stored rules instead of adding another
  // pair.
  EXPECT_EQ(Regras("idgrupoProduto = " + id, "operacao, cstICMS, pICMS"), "E|000|0.00;S|000|12.00");
}

TEST_F(GrupoProdutosForms, FracionadoIsTickedWithTheMouseAndShownAgain) {
  TfchGrupoProdutos* f = Novo("HORTIFRUTI");
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->dbcbFracionado->isChecked());
  // Clicks near the left edge, over the tick box, and halfway down. The default position of
  // mouseClick is the centre of the widget, which may lie beyond the box and its text.
  QTest::mouseClick(f->dbcbFracionado, Qt::LeftButton, {}, QPoint(4, f->dbcbFracionado->height() / 2));
  Salvar(f);
  const std::string id = IdDe("HORTIFRUTI");
  ASSERT_NE(id, "<none>");
  EXPECT_EQ(Comitado("SELECT tpFracionado FROM grupo_produtos WHERE idgrupoProduto = " + id), "S");

  dialogs.Clear();
  f = Ficha(std::stoi(id));
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->dbcbFracionado->isChecked());
  QTest::mouseClick(f->dbcbFracionado, Qt::LeftButton, {}, QPoint(4, f->dbcbFracionado->height() / 2));
  f->BtnOk->click();
  Liberar();
  EXPECT_EQ(Comitado("SELECT tpFracionado FROM grupo_produtos WHERE idgrupoProduto = " + id), "N");
  EXPECT_EQ(Comitado("SELECT tpFracionado FROM grupo_produtos WHERE idgrupoProduto = 5"), "N") << "the default";
}

// In regime 3 the two-digit code is stored with the origin in front, so "2" and "60" become "260",
// and reopening has to take the origin off again to select "60". In regime 1 the three-digit "102"
// is stored unchanged. The origin also has its own column in both cases.
TEST_F(GrupoProdutosForms, TheIcmsCodeFollowsTheRegimeAndReopensSelected) {
  const struct {
    int crt;
    const char* origem;
    const char* cst;
    const char* gravado;
  } casos[] = {{3, "0", "00", "E|000|0"}, {3, "2", "60", "E|260|2"}, {1, "1", "102", "E|102|1"}};
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.gravado);
    // Set before the form opens, because the codes it offers depend on the regime.
    DadosEmpresa.CRT = c.crt;
    const std::string descricao = "REGIME " + std::to_string(++n);
    TfchGrupoProdutos* f = Novo(descricao.c_str());
    ASSERT_TRUE(f);
    Escolher(f->Entrada->cbOrigem, c.origem);
    Escolher(f->Entrada->cbCstIcms, c.cst);
    Salvar(f);
    const std::string id = IdDe(descricao.c_str());
    EXPECT_EQ(Regras("idgrupoProduto = " + id), c.gravado) << "no exit row: its ICMS code was not chosen";
    f = Ficha(std::stoi(id));
    ASSERT_TRUE(f);
    EXPECT_EQ(combo_ex2::Codigo(*f->Entrada->cbCstIcms), c.cst);
    EXPECT_EQ(combo_ex2::Codigo(*f->Entrada->cbOrigem), c.origem);
    EXPECT_EQ(f->Saida->cbCstIcms->currentIndex(), -1);
    f->BtnCancel->click();
    Liberar();
  }
}

// The entry tab gets an origin and a PIS code but no ICMS code, so nothing of it is stored and the
// reopened form shows all four of its combos unselected. The exit code "40" with origin "0" is
// stored as "040".
TEST_F(GrupoProdutosForms, OnlyTheExitCodeChosenWritesNoEntryRow) {
  TfchGrupoProdutos* f = Novo("SO SAIDA");
  ASSERT_TRUE(f);
  Escolher(f->Entrada->cbOrigem, "0");
  Escolher(f->Entrada->cbCstPis, "50");
  Escolher(f->Saida->cbOrigem, "0");
  Escolher(f->Saida->cbCstIcms, "40");
  Salvar(f);
  const std::string id = IdDe("SO SAIDA");
  EXPECT_EQ(Regras("idgrupoProduto = " + id), "S|040|0");
  f = Ficha(std::stoi(id));
  ASSERT_TRUE(f);
  for (TComboBoxEx2* cb : {f->Entrada->cbOrigem, f->Entrada->cbCstIcms, f->Entrada->cbCstPis, f->Entrada->cbCstIpi})
    EXPECT_EQ(cb->currentIndex(), -1) << cb->objectName().toStdString();
}

// Each case breaks one rule, and exactly one message must come. The first case also lacks an exit
// origin, yet only the description is reported, so that check comes first and ends the save.
TEST_F(GrupoProdutosForms, TheChecksRefuseWithTheirTextAndSaveNothing) {
  const struct {
    const char* descricao;
    bool entrada;
    const char* texto;
    int flags;
    int aba;
  } casos[] = {{"  ", false, "Informe a descrição do grupo de produtos", 16, 0},
               {"SEM ORIGEM", true, "Informe a Origem de Entrada do Produto.", 64, 0},
               {"SEM ORIGEM", false, "Informe a Origem de Saída do Produto.", 64, 1}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    dialogs.Clear();
    TfchGrupoProdutos* f = Novo(c.descricao);
    ASSERT_TRUE(f);
    Escolher(c.entrada ? f->Entrada->cbCstIcms : f->Saida->cbCstIcms, "00");
    // Brings the opposite tab to the front, so that finding c.aba current afterwards proves the
    // form switched to the tab with the missing origin. The description case does not look at the
    // tab.
    f->lgImpostos->setCurrentIndex(c.aba == 0 ? 1 : 0);
    f->BtnOk->click();
    ASSERT_EQ(Mensagens(), std::vector<std::string>{c.texto});
    EXPECT_EQ(dialogs.Last().Titulo, "Ficha Grupo de Produtos");
    EXPECT_EQ(dialogs.Last().Flags, c.flags);
    if (c.flags == 64) {
      EXPECT_EQ(f->lgImpostos->currentIndex(), c.aba);
    }
    f->BtnCancel->click();
    Liberar();
  }
  // The three seeded groups plus one that was there already, and the five seeded rules: no refused
  // save added a row.
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM grupo_produtos"), "4");
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM impostos"), "5");
}

TEST_F(GrupoProdutosForms, TheSituationCodesLockTheRatesOfTheirTab) {
  TfchGrupoProdutos* f = Ficha(5);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->Saida->edtPICMS->isReadOnly());
  EXPECT_EQ(f->Saida->edtPICMS->Value(), Currency(18));
  EXPECT_EQ(combo_ex2::Codigo(*f->Saida->cbNatCreditoPIS), "101") << "the exit row's reversal values show";
  // Typed before the entry code changes, to show later that the new code leaves this rate as it
  // is.
  Digitar(f->Entrada->edtPICMS, "4");
  // The same code "40" acts differently on the two tabs: it locks the ICMS rate on the exit tab
  // and leaves it editable on the entry tab.
  Escolher(f->Saida->cbCstIcms, "40");
  Escolher(f->Entrada->cbCstIcms, "40");
  EXPECT_TRUE(f->Saida->edtPICMS->isReadOnly());
  EXPECT_FALSE(f->Entrada->edtPICMS->isReadOnly());
  EXPECT_TRUE(f->Saida->edtPRedICMS->isReadOnly());
  EXPECT_FALSE(f->Saida->edtPICMSST->isReadOnly() && f->Entrada->edtPICMSST->isReadOnly());

  // Three combinations of rate and look-up button: "04" locks the rate and enables the button,
  // "01" opens the rate and disables the button, and no code at all locks the rate with the button
  // disabled.
  const struct {
    const char* pis;
    bool taxaTravada;
    bool botao;
  } pis[] = {{"04", true, true}, {"01", false, false}, {"", true, false}};
  for (const auto& c : pis) {
    SCOPED_TRACE(c.pis);
    Escolher(f->Saida->cbCstPis, c.pis);
    EXPECT_EQ(f->Saida->edtPPIS->isReadOnly(), c.taxaTravada);
    EXPECT_EQ(f->Saida->btnPIS->isEnabled(), c.botao);
  }
  // Puts the seeded PIS code back, since the loop ended with none selected.
  Escolher(f->Saida->cbCstPis, "01");
  f->BtnOk->click();
  Liberar();
  EXPECT_EQ(Regras("idgrupoProduto = 5", "operacao, cstICMS, pICMS"), "E|040|4.00;S|040|18.00")
      << "a locked rate keeps what it held";
}

TEST_F(GrupoProdutosForms, TheRateCaptionOfTheSimplesCodes) {
  DadosEmpresa.CRT = 1;
  TfchGrupoProdutos* f = Novo("SIMPLES");
  ASSERT_TRUE(f);
  // The codes are chosen one after another in the same form, so the caption must also change back:
  // "101" sets "% ICMS SN", "102" restores "% ICMS" and "201" sets it again.
  for (const char* cst : {"101", "102", "201", "500", "900"}) {
    Escolher(f->Entrada->cbCstIcms, cst);
    const bool sn = std::string(cst) == "101" || std::string(cst) == "201" || std::string(cst) == "900";
    EXPECT_EQ(f->Entrada->lblPICMS->text().toStdString(), sn ? "% ICMS SN" : "% ICMS") << cst;
  }
}

// Group 7 holds type C, which the combo does not offer, so the form falls back to P. Pressing OK
// without touching anything is enough to store that, while the subtype "04" is kept.
TEST_F(GrupoProdutosForms, AStoredTypeOutsideTheListShowsAndSavesAsProduct) {
  TfchGrupoProdutos* f = Ficha(7);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->cbTipo->currentText().toStdString(), "[P] Produto");
  EXPECT_EQ(combo_ex2::Codigo(*f->cbSubTipo), "04");
  f->BtnOk->click();
  Liberar();
  EXPECT_EQ(Comitado("SELECT CONCAT(tipo, SubTipo) FROM grupo_produtos WHERE idgrupoProduto = 7"), "P04");
}

TEST_F(GrupoProdutosForms, ThreeStoredRulesShowTheCountMessageAndNoneOfThem) {
  // Group 6 has three rules where the form expects two. It loads none of them instead of picking a
  // pair, which is why both tabs are empty and there is no entry DTO.
  TfchGrupoProdutos* f = Ficha(6);
  ASSERT_TRUE(f);
  ASSERT_EQ(Mensagens(),
            std::vector<std::string>{"A quantidade de registros de impostos encontrada diverge de dois."});
  EXPECT_EQ(dialogs.Last().Flags, 16);
  EXPECT_EQ(f->Entrada->cbCstIcms->currentIndex(), -1);
  EXPECT_EQ(f->Saida->cbCstIcms->currentIndex(), -1);
  EXPECT_EQ(f->DtoEntrada(), nullptr);
  // Choosing an exit code would normally write a rule. Here nothing with "041" may appear after
  // the save, and the three stored rows must be unchanged.
  Escolher(f->Saida->cbOrigem, "0");
  Escolher(f->Saida->cbCstIcms, "41");
  dialogs.Clear();
  f->BtnOk->click();
  Liberar();
  EXPECT_TRUE(Mensagens().empty());
  EXPECT_EQ(Regras("idgrupoProduto = 6"), "E|000|0;S|000|0;S|040|0") << "the rows not loaded stay as they are";
}

TEST_F(GrupoProdutosForms, ThePictureIsStoredOnlyForASavedGroupAndWithinItsSize) {
  testsupport::TempDir dir;
  TfchGrupoProdutos* f = Novo("FOTO");
  ASSERT_TRUE(f);
  // The group is still unsaved, so the button answers with a message and no file needs to be
  // queued.
  f->BitBtn4->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Salve o grupo antes de inserir uma imagem."});
  f->BtnCancel->click();
  Liberar();

  int lado = 100;
  std::string jpeg = testsupport::MakeJpeg(lado, lado, true);
  // Grows the side by 10 pixels until the file reaches 50 KB (51,200 bytes). The assert after the
  // loop confirms that the last step did not pass the 100 KB limit of 102,400 bytes, so this
  // picture must be accepted.
  while (jpeg.size() < 50 * 1024) {
    lado += 10;
    jpeg = testsupport::MakeJpeg(lado, lado, true);
  }
  ASSERT_LT(jpeg.size(), 102400u);
  WriteFileBytes(dir.Path() / "foto.jpg", jpeg);
  WriteFileBytes(dir.Path() / "grande.jpg", testsupport::MakeJpeg(400, 400, true));
  WriteFileBytes(dir.Path() / "texto.jpg", "isto nao e uma imagem");
  f = Ficha(5);
  ASSERT_TRUE(f);
  dialogs.Clear();
  // One file is too large and the other is not an image despite its extension. Each must add one
  // message and leave the picture empty.
  for (const char* arquivo : {"grande.jpg", "texto.jpg"}) {
    dialogs.QueueArquivo((dir.Path() / arquivo).string());
    f->BitBtn4->click();
  }
  const std::vector<std::string> m = Mensagens();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], "Tamanho da imagem excedeu 100 Kb.");
  EXPECT_TRUE(f->Image->pixmap().isNull());
  dialogs.QueueArquivo((dir.Path() / "foto.jpg").string());
  f->BitBtn4->click();
  EXPECT_FALSE(f->Image->pixmap().isNull());
  // m was copied before the good file was chosen, so equal sizes mean that file added no message.
  EXPECT_EQ(m.size(), Mensagens().size());
  f->BtnOk->click();
  Liberar();
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM grupo_produtos_imagem WHERE idGrupoProduto = 5"), "1");
  {
    // Reads through a second connection, which sees the picture only if the save committed it.
    // Equal bytes show that the file is stored as it was chosen and not encoded again.
    auto outra = Connect();
    EXPECT_EQ(CarregarImagem("5", true, *outra).Bytes(), jpeg);
  }
  f = Ficha(5);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->Image->pixmap().isNull()) << "the stored picture shows";
  // Clears the picture on screen. After OK the stored row must be gone as well, not left behind
  // with empty contents.
  f->BitBtn5->click();
  EXPECT_TRUE(f->Image->pixmap().isNull());
  f->BtnOk->click();
  Liberar();
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM grupo_produtos_imagem"), "0");
}

// With NFCe switched off the look-up lists four codes; switched on, it leaves out 5152 and 5202.
// The picked code 5405 is in both lists, so both passes can choose and save it.
TEST_F(GrupoProdutosForms, TheReceiptCfopLookupListsTheSaleCodesOfTheNfceNature) {
  const struct {
    const char* ativado;
    std::vector<std::string> listados;
  } casos[] = {{"False", {"5102", "5152", "5202", "5405"}}, {"True", {"5102", "5405"}}};
  SetConfig("NFCe", "natOp", Variant(int32_t{2}), Conn(), true);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ativado);
    SetConfig("NFCe", "ativado", Variant(std::string(c.ativado)), Conn(), true);
    TfchGrupoProdutos* f = Ficha(5);
    ASSERT_TRUE(f);
    const TBusca b = Buscar([&] { f->btnCfopPropertiesButtonClick(); }, "", "5405");
    EXPECT_EQ(b.titulo, "Lista auxiliar de CFOPs");
    EXPECT_EQ(b.listados, c.listados);
    EXPECT_EQ(f->Saida->edtCfopCupom->text().toStdString(), "5405");
    f->BtnOk->click();
    Liberar();
    EXPECT_EQ(Regras("idgrupoProduto = 5 AND operacao = 'S'", "cfopCupom"), "5405");
  }
}

TEST_F(GrupoProdutosForms, TheRevenueNatureLookupFillsTheExitNumbers) {
  // Two natures under different codes: with PIS code "04" chosen, the look-up may list row 11 and
  // must leave out row 12, which belongs to "06".
  Exec("INSERT INTO nat_receita (idNatReceita, cst, natReceita, descricao) VALUES (11, '04', '101', 'ALFA'), "
       "(12, '06', '202', 'BETA')");
  Conn().Commit();
  TfchGrupoProdutos* f = Ficha(5);
  ASSERT_TRUE(f);
  // Comes before the click because this code enables btnPIS, and click() on a disabled button does
  // nothing.
  Escolher(f->Saida->cbCstPis, "04");
  const TBusca b = Buscar([&] { f->Saida->btnPIS->click(); }, "", "11");
  EXPECT_EQ(b.listados, std::vector<std::string>{"11"});
  f->BtnOk->click();
  Liberar();
  // Picking one row fills two fields, the id 11 and the nature number 101.
  EXPECT_EQ(Regras("idgrupoProduto = 5 AND operacao = 'S'", "cstPIS, idNatReceitaPIS, natReceitaPIS"), "04|11|101");
}

TEST_F(GrupoProdutosForms, ASaveThatFailsPartWayLeavesNoneOfItsRowsAndTheNextSaveWritesThem) {
  // The first trigger refuses only the exit rule, so the save fails after the group row has been
  // accepted; the second refuses the group row itself. Their texts end in "recusada" and
  // "recusado", which is why the message is searched for "recusad".
  const struct {
    const char* gatilho;
  } casos[] = {{"CREATE TRIGGER recusa BEFORE INSERT ON impostos FOR EACH ROW IF NEW.operacao = 'S' THEN "
                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'regra recusada'; END IF"},
               {"CREATE TRIGGER recusa BEFORE INSERT ON grupo_produtos FOR EACH ROW "
                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'grupo recusado'"}};
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.gatilho);
    // Has to run before the pending row is inserted: MySQL and MariaDB commit implicitly on CREATE
    // TRIGGER, which would settle that row too early.
    DM1->FDConnection.ExecDirect(c.gatilho);
    const std::string descricao = "PARCIAL " + std::to_string(++n);
    TfchGrupoProdutos* f = Novo(descricao.c_str());
    ASSERT_TRUE(f);
    // Another window's pending row on the same connection.
    const std::string marca = "MARCA PENDENTE " + std::to_string(n);
    db::TQuery pendente(DM1->FDConnection, "INSERT INTO marcas (descricao) VALUES (:d)");
    pendente.ParamByName("d") = marca;
    pendente.ExecSQL();
    Escolher(f->Entrada->cbOrigem, "0");
    Escolher(f->Entrada->cbCstIcms, "00");
    Escolher(f->Saida->cbOrigem, "0");
    Escolher(f->Saida->cbCstIcms, "00");
    dialogs.Clear();
    f->BtnOk->click();
    ASSERT_EQ(Mensagens().size(), 1u);
    EXPECT_NE(Mensagens()[0].find("recusad"), std::string::npos) << Mensagens()[0];
    EXPECT_EQ(Aberto<TfchGrupoProdutos>(), f);
    // The key is already in the dataset although its row was not stored. It serves to look for
    // leftover rules now and to check that the next save uses the same number.
    const int64_t chave = DM1->zqGrupoProdutos.FieldByName("idgrupoProduto").AsLargeInt();
    EXPECT_GT(chave, 0);
    // Commits whatever the failed save left on the connection. The group and its rules must not
    // appear, while the other window's row must, so the save has to undo its own work without
    // rolling back the whole transaction.
    DM1->FDConnection.Commit();
    EXPECT_EQ(Regras("idgrupoProduto = " + std::to_string(chave)), "");
    EXPECT_EQ(IdDe(descricao.c_str()), "<none>");
    EXPECT_EQ(Comitado("SELECT COUNT(*) FROM marcas WHERE descricao = '" + marca + "'"), "1");

    DM1->FDConnection.ExecDirect("DROP TRIGGER recusa");
    dialogs.Clear();
    // Same form and same values, now without the trigger: the failed attempt must leave the form
    // able to save everything.
    Salvar(f);
    EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja inserir outro registro?"});
    EXPECT_EQ(IdDe(descricao.c_str()), std::to_string(chave)) << "the key drawn once";
    EXPECT_EQ(Regras("idgrupoProduto = " + std::to_string(chave)), "E|000|0;S|000|0")
        << Regras("1", "idImposto, idgrupoProduto, operacao");
  }
}

}  // namespace
