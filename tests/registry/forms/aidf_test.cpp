/*
 * Drives the list of aidfs series and its entry form through their own buttons, over the test
 * schema. Each test opens the list; those that edit or add go on through Ficha, which finds the
 * row and presses the list's button. Saved values are read back with a query on committed data,
 * and messages are collected by the fake dialogs, whose answers must be queued before the click
 * that asks. The voiding window is replaced by a hook that notes the current row.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "database/data_module.h"
#include "registry/forms/fch_aidf.h"
#include "registry/forms/lst_aidf.h"
#include "registry_forms_fixture.h"

namespace {

class AidfForms : public RegistryFormsTest {
 protected:
  void SetUp() override {
    RegistryFormsTest::SetUp();
    if (HasFatalFailure()) return;
    // The schema seeds NFE (1) and NFCE (2).
    Exec("INSERT INTO aidfs (idAidf, especie, serie, aidf, ultimoNumero) VALUES (3, 'CFE', '1', 'CFE', 5), "
         "(4, 'NF1', '2', 'A-77', 9), (5, 'nfe', '3', 'nfe', 1)");
    // Committed before a form opens, so that its queries find the three extra rows.
    Conn().Commit();
    // Stands in for the modal window: it notes which series the list stood on at the moment of
    // opening and returns at once.
    JanelasShell().Modais["TfrmInutilizacaoNFe"] = [this] { voidings.push_back(DM1->zqAIDFs.FieldByName("idAidf").AsString()); };
  }
  TlstAIDF* Abrir() { return MDI->CriaForm<TlstAIDF>(); }
  // Opens the entry form the way an operator does. Key 0 means a new record; another key must
  // exist, or the result is null, which is why the callers assert it before going on.
  TfchAIDF* Ficha(TlstAIDF* lista, int32_t id) {
    if (id == 0) {
      lista->BtnAdd->click();
    } else {
      if (!DM1->zqAIDFs.Locate("idAidf", {Variant(id)})) return nullptr;
      lista->BtnEdit->click();
    }
    return Aberto<TfchAIDF>();
  }
  std::vector<std::string> voidings;
};

TEST_F(AidfForms, TheSpeciesDecidesWhetherTheAidfNumberIsTyped) {
  TlstAIDF* lista = Abrir();
  ASSERT_TRUE(lista);
  EXPECT_EQ(lista->windowTitle().toStdString(), "Lista de AIDFs");
  EXPECT_EQ(Titulos(*lista->cxGrid1DBTableView1),
            (std::vector<std::string>{"ID", "especie", "Série", "AIDF", "Último Nº"}));
  TfchAIDF* ficha = Ficha(lista, 4);
  ASSERT_TRUE(ficha);
  ASSERT_EQ(ficha->cbEspecie->count(), 8);
  EXPECT_EQ(ficha->cbEspecie->currentText().toStdString(), "NF1");
  EXPECT_FALSE(ficha->edtAIDF->isReadOnly());
  // An electronic species fills the number with its own name and locks the field; going back to a
  // paper one unlocks it without restoring A-77.
  ficha->cbEspecie->setCurrentText("NFE");
  EXPECT_TRUE(ficha->edtAIDF->isReadOnly());
  EXPECT_EQ(ficha->edtAIDF->text().toStdString(), "NFE");
  ficha->cbEspecie->setCurrentText("NF1");
  EXPECT_FALSE(ficha->edtAIDF->isReadOnly());
  EXPECT_EQ(ficha->edtAIDF->text().toStdString(), "NFE") << "kept until the operator changes it";
}

TEST_F(AidfForms, ANewSeriesNeedsItsSpeciesAndStoresNoLastNumberAsZero) {
  TlstAIDF* lista = Abrir();
  ASSERT_TRUE(lista);
  TfchAIDF* ficha = Ficha(lista, 0);
  ASSERT_TRUE(ficha);
  EXPECT_EQ(ficha->cbEspecie->currentIndex(), -1);
  // The checks come one at a time and in a fixed order: species, series, number. Each step below
  // fills just enough to reach the next message.
  ficha->BtnOk->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Selecione a Espécie do AIDF."});
  EXPECT_EQ(dialogs.Last().Titulo, "AIDF");
  EXPECT_EQ(dialogs.Last().Flags, 16);

  dialogs.Clear();
  ficha->cbEspecie->setCurrentText("NFVC");
  ficha->BtnOk->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"O campo Série está vazio!"});
  dialogs.Clear();
  ficha->edtSerie->setFocus();
  QTest::keyClicks(ficha->edtSerie, "9");
  // Unlike click(), a mouse press can also move the focus to the button, so the field just typed
  // into is left as it would be in real use.
  QTest::mouseClick(ficha->BtnOk, Qt::LeftButton);
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"O campo AIDF está vazio!"}) << "a paper species types its number";

  dialogs.Clear();
  ficha->cbEspecie->setCurrentText("MDFE");
  // Answers the question that follows a successful save; No ends the entry there.
  dialogs.QueueMensagem(IDNO);
  ficha->BtnOk->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja inserir outro registro?"});
  // CONCAT_WS skips nulls, so a last number stored as null would shorten this text. The 0 in
  // fourth place shows that it was stored, and 1 and 99999999 were filled in without typing.
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', especie, serie, aidf, ultimoNumero, numInicial, numFinal) FROM aidfs "
                     "WHERE serie = '9'"),
            "MDFE|9|MDFE|0|1|99999999");
}

TEST_F(AidfForms, AStoredSpeciesOutsideTheListOpensWithNoneChosen) {
  TlstAIDF* lista = Abrir();
  ASSERT_TRUE(lista);
  // Row 5 holds nfe in small letters. The list has NFE, but the match respects case, so nothing is
  // selected and saving asks for a species even though the record has one.
  TfchAIDF* ficha = Ficha(lista, 5);
  ASSERT_TRUE(ficha);
  EXPECT_EQ(ficha->cbEspecie->currentIndex(), -1);
  ficha->BtnOk->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Selecione a Espécie do AIDF."});
}

TEST_F(AidfForms, ARowWithoutValidityShowsItEmptyAndKeepsItEmptyUnlessADateIsTyped) {
  TlstAIDF* lista = Abrir();
  ASSERT_TRUE(lista);
  TfchAIDF* ficha = Ficha(lista, 4);
  ASSERT_TRUE(ficha);
  EXPECT_EQ(ficha->dtInicio->text().trimmed(), "/  /");
  EXPECT_EQ(ficha->dtFim->text().trimmed(), "/  /");
  // Passing through the start writes nothing; a date typed into the end is stored.
  ficha->activateWindow();
  // Key events and focus changes need an active window, so the test waits for it before typing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(ficha->window()));
  ficha->dtInicio->setFocus();
  QTest::keyClick(ficha->dtInicio, Qt::Key_Tab);
  ficha->dtFim->setFocus();
  // Digits alone are typed; the mask supplies the slashes.
  QTest::keyClicks(ficha->dtFim, "31122027");
  EXPECT_EQ(ficha->dtFim->text(), "31/12/2027");
  QTest::mouseClick(ficha->BtnOk, Qt::LeftButton);
  // IFNULL marks the missing start with a dash, as CONCAT_WS would otherwise leave it out and the
  // end date would stand alone.
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', IFNULL(dtInicio, '-'), IFNULL(dtFim, '-')) FROM aidfs WHERE idAidf = 4"),
            "-|2027-12-31");
}

TEST_F(AidfForms, VoidingOpensOnlyForElectronicNoteSeries) {
  TlstAIDF* lista = Abrir();
  ASSERT_TRUE(lista);
  EXPECT_EQ(lista->BitBtn2->text().toStdString(), "Inutilizar Sequência");
  // Goes through the five rows in turn. CFE, NF1 and the nfe in small letters must leave no trace
  // in voidings.
  for (int32_t id : {1, 2, 3, 4, 5}) {
    ASSERT_TRUE(DM1->zqAIDFs.Locate("idAidf", {Variant(id)}));
    lista->BitBtn2->click();
  }
  EXPECT_EQ(voidings, (std::vector<std::string>{"1", "2"}));
}

TEST_F(AidfForms, TheSearchMovesToTheChosenSeries) {
  TlstAIDF* lista = Abrir();
  ASSERT_TRUE(lista);
  // Part of the number is enough: A-7 finds A-77, and choosing key 4 moves the shared query to
  // that row.
  const TBusca b = Buscar([&] { lista->BtnLocalizar->click(); }, "A-7", "4");
  EXPECT_EQ(b.listados, std::vector<std::string>{"4"});
  EXPECT_EQ(DM1->zqAIDFs.FieldByName("idAidf").AsString(), "4");
}

}  // namespace
