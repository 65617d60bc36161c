/*
 * Runs the POS card dialog and the separate machine picker against real rows of maquineta_pos.
 * Tests insert the machines they need, run the form with Execute or load it with Preparar, drive
 * its widgets by clicks and keys, and then check the public result fields, the step given by Etapa
 * and the messages caught by the scripted dialogs. SetUp empties the table, so the number and kind
 * of machines a test inserts decide which path the form takes.
 */
#include "payments/forms/frm_pg_pos.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include "base/empresa.h"
#include "base/scripted_dialogs.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "payments_forms_fixture.h"
#include "support/textos_mensagens.h"

namespace {

class FrmPGPos : public PaymentFormsTest {
 protected:
  void SetUp() override {
    PaymentFormsTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    DM1 = dm.get();
    Exec("DELETE FROM maquineta_pos");
    Conn().Commit();
  }
  // Derives the text columns from the id, so a test can tell which row was read: id 4 gives
  // "Adquirente 4", "SER4", "EST4" and "CHAVE4". A tipo of 1 makes an integrated machine, 0 a
  // manual one.
  void Maquina(int id, const std::string& descricao, int tipo) {
    Exec("INSERT INTO maquineta_pos (idMaquinetaPOS, descricao, adquirente, serial, codigoEstabelecimento, "
         "ChaveRequisicao, tpMaquineta) VALUES (" +
         std::to_string(id) + ", '" + descricao + "', 'Adquirente " + std::to_string(id) + "', 'SER" +
         std::to_string(id) + "', 'EST" + std::to_string(id) + "', 'CHAVE" + std::to_string(id) + "', " +
         std::to_string(tipo) + ")");
    Conn().Commit();
  }
  std::vector<std::string> Textos() const { return testsupport::TextosMensagens(dialogs); }
};

TEST_F(FrmPGPos, OneIntegratedMachineClosesAtOnce) {
  Maquina(4, "Integrada", 1);
  TfrmPGPos f;
  f.ValorOperacao = Currency::Parse("80");
  f.TipoCD = ttDebito;
  // No answer is queued and no key is pressed, so Execute has to finish by itself; the brand stays
  // 0 because no brand step is passed.
  ASSERT_EQ(f.Execute(), QDialog::Accepted);
  EXPECT_TRUE(f.PosIntegrado);
  EXPECT_EQ(f.Bandeira, 0);
  EXPECT_EQ(f.IdMaquineta, 4);
  EXPECT_EQ(f.Adquirente, "Adquirente 4");
  EXPECT_EQ(f.Serial, "SER4");
  EXPECT_EQ(f.CodigoEstabelecimento, "EST4");
  EXPECT_EQ(f.ChaveRequisicao, "CHAVE4");
  EXPECT_EQ(f.windowTitle().toStdString(), "Tipo de Operação - Cartão Débito R$ 80,00");
  EXPECT_TRUE(Textos().empty());
}

// The short brand list of a CE company on the old NF-e layout with NFC-e on.
TEST_F(FrmPGPos, BrandListByStateLayoutAndNfce) {
  Maquina(1, "Manual", 0);
  struct Caso {
    const char* uf;
    int versao;
    bool nfce;
    int itens;
  };
  // The five-item list needs all three conditions together; each of the other cases changes just
  // one of them and gets the full ten.
  for (const Caso& c : {Caso{"CE", 0, true, 5}, Caso{"SP", 0, true, 10}, Caso{"CE", 1, true, 10},
                        Caso{"CE", 0, false, 10}}) {
    SCOPED_TRACE(std::string(c.uf) + std::to_string(c.versao) + std::to_string(c.nfce));
    DadosEmpresa.UF = c.uf;
    SetConfig("NFe", "VersaoNFe", Variant(c.versao), dm->FDConnection, true);
    SetConfig("NFCe", "ativado", Variant(c.nfce), dm->FDConnection, true);
    TfrmPGPos f;
    f.Preparar();
    f.show();
    ASSERT_EQ(f.lstBandeira->count(), c.itens);
    // A single manual machine leaves nothing to choose, so the dialog starts at the brand step.
    EXPECT_EQ(f.Etapa(), eoBandeira);
    // The last row gives brand 99 in both lists, at row 4 of five and at row 9 of ten, so that
    // code does not come from the row number.
    f.lstBandeira->setCurrentRow(c.itens - 1);
    f.Confirmar();
    EXPECT_EQ(f.Bandeira, 99);
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_FALSE(f.PosIntegrado);
    if (c.itens == 10) {
      TfrmPGPos g;
      g.Preparar();
      // Other rows of the long list map to row plus one: row 6 gives brand 7.
      g.lstBandeira->setCurrentRow(6);
      g.Confirmar();
      EXPECT_EQ(g.Bandeira, 7);
    }
  }
}

TEST_F(FrmPGPos, MachineBrandAndNsuSteps) {
  Maquina(1, "Primeira", 0);
  Maquina(2, "Segunda", 0);
  TfrmPGPos f;
  // With VFPe set, the brand step leads on to the NSU step; in the brand list test, where it is
  // not set, confirming the brand accepts the dialog.
  f.VFPe = true;
  f.Preparar();
  f.show();
  EXPECT_EQ(f.Etapa(), eoMaquina);
  ASSERT_EQ(f.grdMaquinas->rowCount(), 2);
  f.grdMaquinas->setCurrentCell(1, 0);
  f.btnOk->click();
  EXPECT_EQ(f.IdMaquineta, 2);
  EXPECT_EQ(f.Etapa(), eoBandeira);
  // Drops both the current row and the selection, so the next click on OK finds no brand and draws
  // the first of the three messages.
  f.lstBandeira->setCurrentRow(-1);
  f.lstBandeira->clearSelection();
  f.btnOk->click();
  f.lstBandeira->setCurrentRow(1);
  f.btnOk->click();
  EXPECT_EQ(f.Bandeira, 2);
  EXPECT_EQ(f.Etapa(), eoNSU);
  // The two codes are checked in order: with both empty the authorization code is asked for, with
  // only that one filled the NSU is, and with both the dialog accepts.
  f.btnOk->click();
  f.edtCodigoAutorizacao->setText("ab12");
  f.btnOk->click();
  f.edtCodigoPagamento->setText("987654");
  f.btnOk->click();
  EXPECT_EQ(Textos(), (std::vector<std::string>{"Selecione a Bandeira", "Informe o Código de Autorização.",
                                                "Informe o NSU."}));
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(f.CodigoAutorizacao, "ab12");
  EXPECT_EQ(f.NSU, "987654");
}

TEST_F(FrmPGPos, KeyedCodesAreUpperCase) {
  TfrmPGPos f;
  f.show();
  // Sent as keystrokes because the upper-casing acts on typing; text put in by setText, as in the
  // step test, keeps its lower case.
  QTest::keyClicks(f.edtCodigoAutorizacao, "ab1c");
  EXPECT_EQ(f.edtCodigoAutorizacao->text().toStdString(), "AB1C");
}

TEST_F(FrmPGPos, NoMachineIsRefusedAndCancelAsks) {
  TfrmPGPos f;
  f.Preparar();
  f.show();
  EXPECT_EQ(f.Etapa(), eoMaquina);
  f.Confirmar();
  EXPECT_TRUE(f.isVisible());
  // The answer has to be queued before the key that raises the question. Esc and the Cancel button
  // ask the same thing, and only Yes closes the window.
  dialogs.QueueMensagem(IDNO);
  QTest::keyClick(&f, Qt::Key_Escape);
  EXPECT_TRUE(f.isVisible());
  dialogs.QueueMensagem(IDYES);
  f.btnCancelar->click();
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.result(), QDialog::Rejected);
  EXPECT_EQ(Textos(), (std::vector<std::string>{"Não há Maquineta POS cadastrada.", "Deseja Cancelar a Operação",
                                                "Deseja Cancelar a Operação"}));
}

TEST_F(FrmPGPos, FailedReadReachesTheCaller) {
  Exec("RENAME TABLE maquineta_pos TO maquineta_pos_fora");
  TfrmPGPos f;
  TfrmSelecionaMaquinaPOS s;
  EXPECT_ANY_THROW(f.Preparar());
  EXPECT_ANY_THROW(s.Execute());
  // The checks above are EXPECT and not ASSERT, so this line is reached even when one fails; the
  // next SetUp deletes from the table by its usual name.
  Exec("RENAME TABLE maquineta_pos_fora TO maquineta_pos");
}

TEST_F(FrmPGPos, SelectionTakesTheOnlyMachineWithoutDialog) {
  Maquina(9, "Unica", 0);
  TfrmSelecionaMaquinaPOS s;
  s.Execute();
  EXPECT_EQ(s.Qtde, 1);
  EXPECT_FALSE(s.isVisible());
  EXPECT_EQ(s.IdMaquineta, 9);
  EXPECT_EQ(s.ChaveRequisicao, "CHAVE9");
  EXPECT_EQ(s.Serial, "SER9");
  EXPECT_EQ(s.CodigoEstabelecimento, "EST9");
  EXPECT_EQ(s.Adquirente, "Adquirente 9");
  // The picker reads through a query on the shared data module and has to leave it closed.
  EXPECT_FALSE(dm->zqMaquinetaPOS.Active());
}

TEST_F(FrmPGPos, SelectionOfNoneIsRefused) {
  TfrmSelecionaMaquinaPOS vazio;
  vazio.Execute();
  EXPECT_EQ(vazio.Qtde, 0);
  vazio.show();
  vazio.btnOk->click();
  EXPECT_TRUE(vazio.isVisible());
  EXPECT_EQ(Textos(), std::vector<std::string>{"Não há Maquineta POS cadastrada."});
  vazio.done(QDialog::Rejected);
}

TEST_F(FrmPGPos, SelectionOfSeveralTakesTheCurrentRow) {
  Maquina(1, "Primeira", 0);
  Maquina(2, "Segunda", 1);
  TfrmSelecionaMaquinaPOS s;
  s.Execute();
  EXPECT_EQ(s.Qtde, 2);
  // With several machines Execute only loads the grid and leaves the id at 0; the choice is made
  // when the current row is confirmed. Manual and integrated machines are listed together.
  EXPECT_EQ(s.IdMaquineta, 0);
  ASSERT_EQ(s.grdMaquinas->rowCount(), 2);
  EXPECT_EQ(s.grdMaquinas->item(1, 1)->text().toStdString(), "Segunda");
  s.show();
  s.grdMaquinas->setCurrentCell(1, 0);
  QTest::keyClick(&s, Qt::Key_Return);
  EXPECT_EQ(s.result(), QDialog::Accepted);
  EXPECT_EQ(s.IdMaquineta, 2);
  EXPECT_EQ(s.Serial, "SER2");
}

}  // namespace
