// The counter-sale window offscreen on the whole schema: its document flags, keys, letters and filters, the
// customer-field lock, the item list with its totals and cancellations, the start and reset of a sale, the TEF
// pending file, closing, and its rounded and gradient panels.
#include "sale/forms/frm_venda_balcao.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "../escolhedor_roteirizado.h"
#include "../impressora_diario.h"
#include "../venda_fixture.h"
#include "base/config_ini.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/forms/edit_ex.h"
#include "base/value_helpers.h"
#include "database/sql_helpers.h"
#include "devices/scales/scale_service.h"
#include "payments/tef/dpos.h"
#include "platform/access/rights.h"
#include "platform/rtl/exception.h"
#include "sale/delivery/despachar_status.h"
#include "sale/estoque.h"
#include "sale/forms/frm_finaliza_venda_balcao.h"
#include "sale/venda.h"
#include "sale/venda_impressao.h"
#include "sat/sat_config.h"
#include "venda_balcao_fixture.h"

namespace {

using saleformstest::VendaBalcaoTela;

// Settings, state and equipment are written before Abrir() in each case, and a fresh window is
// opened on them. The four menu actions of the inner loop stay hidden for fiscal and non-fiscal
// types alike, while btnADM and ReimprimirVenda1 follow the type.
TEST_F(VendaBalcaoTela, TheDocumentFlagsAndTheButtonsFollowTheSettings) {
  struct Caso {
    int equipamento;
    const char* uf;
    bool nfce;
    TTipoEmissaoDocumento tipo;
    bool mfe;
  };
  // With NFC-e on, the type is NFCe whether the equipment is 0 or 1; with it off, equipment 0
  // gives dNaoFiscal and 1 or 2 give CFe. MFE() is true for equipment 1 in "ce", written in lower
  // case here, and for equipment 2 even in "SP".
  const Caso casos[] = {{0, "SP", false, dNaoFiscal, false}, {1, "SP", false, CFe, false},
                        {1, "ce", false, CFe, true},          {2, "SP", false, CFe, true},
                        {1, "SP", true, NFCe, false},         {0, "SP", true, NFCe, false}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.equipamento) + c.uf + (c.nfce ? " NFC-e" : ""));
    TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(c.equipamento);
    DadosEmpresa.UF = c.uf;
    SetConfig("NFCe", "ativado", c.nfce, Programa(), true);
    Abrir();
    EXPECT_EQ(janela->TipoEmissao(), c.tipo);
    EXPECT_EQ(janela->MFE(), c.mfe);
    const bool fiscal = c.tipo != dNaoFiscal;
    EXPECT_EQ(janela->btnADM->isVisible(), fiscal);
    EXPECT_EQ(janela->ReimprimirVenda1->isVisible(), fiscal);
    for (QAction* a : {janela->LeituraX1, janela->ReducaoZ1, janela->SeparadorADM, janela->ReimprimirSuprimentoSangria1})
      EXPECT_FALSE(a->isVisible());
    // The window goes before the next case rewrites the settings, so no open window spans two
    // configurations.
    janela.reset();
  }
  Abrir();
  EXPECT_EQ(janela->windowTitle(), "Venda Balcão");
  EXPECT_EQ(janela->GetVenda()->TipoVenda(), TModoVenda::VendaBalcao);
  EXPECT_EQ(janela->TipoComissao, TTipoComissao::Normal);
  // Set by name through Qt's property system. Had the window not declared the property,
  // setProperty would merely attach a dynamic one and the member would still read Normal, so the
  // next check also proves the declaration.
  janela->setProperty("TipoComissao", 3);
  EXPECT_EQ(janela->TipoComissao, TTipoComissao::Compartilhada);
  // isVisible() is the effective state: it is false for a widget hidden itself or inside a hidden
  // parent, and true only once the window is shown. That is why these checks come after Abrir().
  for (QWidget* w : std::initializer_list<QWidget*>{janela->btnMedicamentos, janela->btnGravar, janela->edtVale,
                                                    janela->edtObservacao, janela->edtPlaca, janela->edtKm,
                                                    janela->btnTEF})
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  for (QWidget* w : std::initializer_list<QWidget*>{janela->btnTabPreco, janela->btnVendas, janela->btnFinalizar})
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
  EXPECT_EQ(Texto(janela->lblAviso), "CAIXA ABERTO");
  EXPECT_EQ(Texto(janela->LabelTotal), "0,00");
  EXPECT_TRUE(janela->edtLancamento->hasFocus());
}

TEST_F(VendaBalcaoTela, TheTefButtonNeedsTheSettingAndTheService) {
  // Only the first element names its type: the range takes std::pair<bool, bool> from it and the
  // bare braces convert to that. The three cases are both conditions met, then each one missing in
  // turn.
  for (const auto& [ativo, servico] : {std::pair{true, true}, {true, false}, {false, true}}) {
    TConfigIni::GetInstance().TEF().SetAtivarTEF(ativo);
    // ServicoTef outlives the window. Without the reset in the other branch, the service made for
    // the first case would still be there in the second, and the button would show although the
    // case wants no service.
    if (servico) ServicoTef = std::make_shared<TDPOS>(std::string(VELMORA_FAKE_DTEF_DIR) + "/completa/DPOSDRV.so");
    else ServicoTef.reset();
    Abrir();
    EXPECT_EQ(janela->btnTEF->isVisible(), ativo && servico);
    janela.reset();
  }
}

TEST_F(VendaBalcaoTela, BlockedFinishingIgnoresF6AndItsLetters) {
  for (bool bloqueada : {false, true}) {
    SCOPED_TRACE(bloqueada);
    TConfigIni::GetInstance().SetBloquearFinalizacao(bloqueada);
    Abrir();
    // Starts the record anew for this pass, so the expected list is just what this pass's three
    // inputs produced.
    comandos.clear();
    Tecla(Qt::Key_F6);
    Digitar("F");
    Digitar("0");
    // One entry for each input: F6, the letter F and the digit 0 all reach "Finalizar". No item
    // was added, so an entry means the command was reached, not that a sale was finished.
    const std::vector<std::string> esperados =
        bloqueada ? std::vector<std::string>{} : std::vector<std::string>{"Finalizar", "Finalizar", "Finalizar"};
    EXPECT_EQ(comandos, esperados);
    EXPECT_EQ(janela->btnFinalizar->isEnabled(), !bloqueada);
    janela.reset();
  }
}

class TNegaCancelarItem : public access_control::IRightsProvider {
 public:
  // Denies a single control of a single form and allows everything else, so no other missing right
  // can explain a silent key. The form is matched by the window's caption.
  bool ControleLiberado(const std::string& form, const std::string& controle) const override {
    return !(form == "Venda Balcão" && controle == "btnCancItem");
  }
};

TEST_F(VendaBalcaoTela, ADeniedButtonKeepsItsKeyAndLetterSilent) {
  // In place before the window opens, and held by a local object until the test ends.
  access_control::TRightsProviderScope direitos(std::make_shared<TNegaCancelarItem>());
  Abrir();
  Item(123, "CANETA AZUL", "1", "4");
  EXPECT_FALSE(janela->btnCancItem->isEnabled());
  Tecla(Qt::Key_F7);
  Digitar("I");
  // A cancellation that got through would have asked for an item number, which the dialog recorder
  // would hold. No call at all, and the item still at "N", show that neither F7 nor the letter
  // reached it.
  EXPECT_TRUE(dialogs.Calls().empty());
  EXPECT_EQ(janela->GetVenda()->GetDados().Itens[0]->Cancelado, "N");
}

TEST_F(VendaBalcaoTela, EnterOutsideTheEntryFieldsGoesBackToTheCodeField) {
  Abrir();
  // Before a sale the customer fields are locked and read-only; they are unlocked here so that the
  // name field is an entry field the operator could really be in.
  janela->BloquearCamposCliente(false, false);
  janela->edtNome->setFocus();
  QTest::keyClick(janela->edtNome, Qt::Key_Return);
  EXPECT_TRUE(janela->edtLancamento->hasFocus());
  // A click on the list gives the focus back to the entry control that had it last.
  janela->edtNome->setFocus();
  // The click is sent to the viewport because a table view takes mouse events there, not on its
  // outer frame.
  QTest::mouseClick(janela->dbcgItens->viewport(), Qt::LeftButton);
  EXPECT_TRUE(janela->edtNome->hasFocus());
}

// The window opened as the menu opens it: what the operator types first is a code, and the focus comes back to
// the code field after an item, a finish and a cancellation.
TEST_F(VendaBalcaoTela, TheFocusStartsAndStaysInTheCodeField) {
  saletest::TDiarioImpressora impressora;
  PrepararFinalizacao(impressora);
  // A child of the main window's MDI area, whose frame hands the focus to a child when it is activated.
  auto area = std::make_unique<QMdiArea>();
  // addSubWindow makes the area's frame the parent of the window, which janela owns as well.
  // Locals are destroyed in reverse order, so this guard, declared after the area, deletes the
  // window first and Qt then drops it from its parent. Without it the area would delete the window
  // and janela would delete it again. It also runs when an ASSERT leaves the test early.
  struct TAntesDaArea {
    std::unique_ptr<TfrmVendaBalcao>& janela;
    ~TAntesDaArea() { janela.reset(); }
  } antesDaArea{janela};
  area->resize(1200, 800);
  area->show();
  janela = std::make_unique<TfrmVendaBalcao>();
  janela->SetVenda(std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao));
  QMdiSubWindow* moldura = area->addSubWindow(janela.get());
  moldura->show();
  QApplication::setActiveWindow(area.get());
  // QApplication::focusWidget() is null while the application has no active window, so the
  // activation is waited for before the focus is checked.
  ASSERT_TRUE(QTest::qWaitForWindowActive(area.get()));
  area->setActiveSubWindow(moldura);
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), janela->edtLancamento)
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
  // The read-only city and state fields are filled from the city list only: no tab stop.
  for (TEditEx* e : {janela->edtCidade, janela->edtUF}) EXPECT_EQ(e->focusPolicy(), Qt::NoFocus);

  // The keys go to whatever widget holds the focus, not to the code field by name: if the focus
  // had moved, the text would land elsewhere and the row counts below would fail. The focus is
  // looked up again for Return.
  auto teclar = [](const char* texto) {
    QTest::keyClicks(QApplication::focusWidget(), texto);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  };
  teclar("2*123");
  ASSERT_EQ(janela->cdsItens->rowCount(), 1) << (dialogs.Calls().empty() ? "" : dialogs.Last().Texto);
  EXPECT_EQ(QApplication::focusWidget(), janela->edtLancamento) << "after an item";

  // The sale cancelled with F8 and Yes.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
  EXPECT_EQ(janela->cdsItens->rowCount(), 0);
  EXPECT_EQ(QApplication::focusWidget(), janela->edtLancamento) << "after a cancellation";

  teclar("1*123");
  ASSERT_EQ(janela->cdsItens->rowCount(), 1) << (dialogs.Calls().empty() ? "" : dialogs.Last().Texto);
  // Queued before F6 because the key press does not return while the modal dialog is open. The
  // dialog's own event loop runs the timer, which finds the dialog as the active modal widget and
  // clicks Pay. Any other modal widget, or none, is left alone.
  QTimer::singleShot(0, [] {
    if (auto* d = qobject_cast<TfrmFinalizaVendaBalcao*>(QApplication::activeModalWidget())) d->BtnPagar->click();
  });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
  // The factory is global while impressora is a local of this test, so the factory is cleared
  // before the printer goes out of scope.
  SetFabricaMiniImpressora(nullptr);
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "1");
  EXPECT_EQ(janela->cdsItens->rowCount(), 0);
  // The finish dialog gone, the window's own focus is where the next key goes.
  EXPECT_EQ(janela->focusWidget(), janela->edtLancamento) << "after a finish";
}

TEST_F(VendaBalcaoTela, EachCommandLetterReachesItsCommand) {
  // Equipment 1 makes the document fiscal, which is what makes the administrative button visible;
  // the letter "A" further down opens the menu under that button.
  TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(1);
  Abrir();
  struct Caso {
    const char* texto;
    std::vector<std::string> comandos;
    const char* restante;
  };
  // Covers both letter cases, a digit used as a command, and "E15", where the number after the
  // letter travels with the command as "Clientes:15". "G" and "M" reach no command, yet the field
  // is emptied for them too, so restante is empty throughout.
  const Caso casos[] = {{"V", {"Vendas"}, ""},         {"c", {"CancelarVenda"}, ""}, {"F", {"Finalizar"}, ""},
                        {"0", {"Finalizar"}, ""},      {"E15", {"Clientes:15"}, ""}, {"E", {"Clientes"}, ""},
                        {"G", {}, ""},                 {"M", {}, ""}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    comandos.clear();
    // "M" cannot be typed: the field holds it as set.
    // On the empty window "C" offers a previous sale's cancellation: declined here.
    if (std::string(c.texto) == "c") dialogs.QueueMensagem(IDNO);
    janela->edtLancamento->setText(c.texto);
    janela->edtLancamento->setFocus();
    QTest::keyClick(janela->edtLancamento, Qt::Key_Return);
    EXPECT_EQ(comandos, c.comandos);
    EXPECT_EQ(janela->edtLancamento->text().toStdString(), c.restante);
  }
  // The administrative menu opens under its button.
  Digitar("A");
  EXPECT_TRUE(janela->pFuncoesADM->isVisible());
  janela->pFuncoesADM->hide();
  // The exchange of goods is typed like the other letters; during a sale it asks to finish first.
  Item(123, "CANETA AZUL", "1", "4");
  Digitar("t");
  EXPECT_EQ(dialogs.Last().Texto, "Finalize a venda atual antes de realizar uma Troca de Mercadoria");
  // The hold button is hidden, so its key does nothing either.
  comandos.clear();
  Tecla(Qt::Key_F11);
  EXPECT_TRUE(comandos.empty());
}

TEST_F(VendaBalcaoTela, AnEmptyCodeOpensTheManualEntry) {
  Abrir();
  std::string vista;
  // Runs inside the event loop of the modal window, notes its title and closes it so that the key
  // press below can return. If nothing modal opened, vista stays empty and the title check fails
  // instead of the test hanging.
  QTimer::singleShot(0, [&] {
    if (QWidget* m = QApplication::activeModalWidget()) {
      vista = m->windowTitle().toStdString();
      m->close();
    }
  });
  QTest::keyClick(janela->edtLancamento, Qt::Key_Return);
  EXPECT_EQ(vista, "Adição manual");
  EXPECT_EQ(janela->cdsItens->rowCount(), 0);
}

TEST_F(VendaBalcaoTela, TypedKeysOutsideEachFieldsFilterAreDropped) {
  Abrir();
  // Of the 17 characters typed, m, b and x are dropped; digits, "*", "," and "/" stay, and the
  // remaining letters arrive in upper case.
  QTest::keyClicks(janela->edtLancamento, "3*a,/mtbx9ecfgipv");
  EXPECT_EQ(janela->edtLancamento->text().toStdString(), "3*A,/T9ECFGIPV");
  // The unit decides whether the quantity may have decimals: for "UN" the comma is dropped and
  // "1,5" becomes "15", for "KG" it stays. The unit is set before the typing because the filter
  // works key by key.
  for (const auto& [un, esperado] : {std::pair{"UN", "15"}, {"KG", "1,5"}}) {
    Entrada().SetUnidade(un);
    Entrada().SetTextoQuantidade("");
    janela->edtQtde->setFocus();
    QTest::keyClicks(janela->edtQtde, "1,5");
    EXPECT_EQ(janela->edtQtde->text().toStdString(), esperado) << un;
  }
  // Locked header fields take nothing.
  janela->edtNome->setFocus();
  QTest::keyClicks(janela->edtNome, "ANA");
  EXPECT_EQ(janela->edtNome->text().toStdString(), "");
  janela->BloquearCamposCliente(false, false);
  janela->edtCpfCnpj->setFocus();
  // The letter, the dot and the hyphen are dropped and the comma is kept: "12a,3.-4" leaves
  // "12,34".
  QTest::keyClicks(janela->edtCpfCnpj, "12a,3.-4");
  EXPECT_EQ(janela->edtCpfCnpj->text().toStdString(), "12,34");
  janela->edtNumero->setFocus();
  // The number field filters the other way round from the document field: the hyphen stays and the
  // comma goes, so "12a-3," leaves "12-3".
  QTest::keyClicks(janela->edtNumero, "12a-3,");
  EXPECT_EQ(janela->edtNumero->text().toStdString(), "12-3");
  janela->edtNome->setFocus();
  QTest::keyClicks(janela->edtNome, "ana");
  EXPECT_EQ(janela->edtNome->text().toStdString(), "ANA");
}

TEST_F(VendaBalcaoTela, TheCustomerFieldLockColoursThemAndDisablesTheCityButton) {
  Abrir();
  // Locked, unlocked, locked again: the last pass shows that the read-only state, focus policy and
  // colour all come back after an unlock.
  for (bool bloqueado : {true, false, true}) {
    SCOPED_TRACE(bloqueado);
    janela->BloquearCamposCliente(bloqueado, true);
    for (TEditEx* e : {janela->edtNome, janela->edtCpfCnpj, janela->EdtBairro, janela->edtLogradouro, janela->edtNumero}) {
      EXPECT_EQ(e->isReadOnly(), bloqueado);
      EXPECT_EQ(e->focusPolicy() == Qt::NoFocus, bloqueado);
      // The number 15918295 is 0xF2E4D7 and keeps red in its lowest byte, so it reads as red D7,
      // green E4, blue F2. Taken as plain RGB, red and blue would change places.
      if (bloqueado) EXPECT_EQ(e->Color(), QColor(0xD7, 0xE4, 0xF2)) << "15918295";
      else EXPECT_NE(e->Color(), QColor(0xD7, 0xE4, 0xF2));
    }
    EXPECT_EQ(janela->btnCidade->isEnabled(), !bloqueado);
    // Locking and unlocking must not bring out the plate field, which this kind of sale keeps
    // hidden.
    EXPECT_FALSE(janela->edtPlaca->isVisible());
  }
}

TEST_F(VendaBalcaoTela, TheFirstItemStartsTheSaleAndTheRowsShowIt) {
  Abrir();
  // The flag lives outside the window, so it is checked before the first item too: opening the
  // window must not set it.
  EXPECT_FALSE(VendaEmAndamento);
  Item(123, "CANETA AZUL", "3", "4");
  EXPECT_EQ(Texto(janela->lblAviso), "VENDA");
  EXPECT_TRUE(VendaEmAndamento);
  EXPECT_TRUE(janela->VendaAberta());
  EXPECT_FALSE(janela->edtNome->isReadOnly());
  EXPECT_TRUE(janela->btnCidade->isEnabled());
  // The last argument is appended to the name after " - ". With 3 x 4,00 = 12,00 from the first
  // row and 6,00 from this one, subtotal and total read 18,00.
  Item(124, "CANETA PRETA", "1", "6", "AZUL P");
  ASSERT_EQ(janela->cdsItens->rowCount(), 2);
  EXPECT_EQ(Celula(0, TfrmVendaBalcao::ciItem), "001");
  EXPECT_EQ(Celula(0, TfrmVendaBalcao::ciNome), "123 - CANETA AZUL");
  EXPECT_EQ(Celula(0, TfrmVendaBalcao::ciQtde), "3,000");
  EXPECT_EQ(Celula(0, TfrmVendaBalcao::ciValorUn), "4,00");
  EXPECT_EQ(Celula(0, TfrmVendaBalcao::ciTotal), "12,00");
  EXPECT_EQ(Celula(1, TfrmVendaBalcao::ciItem), "002");
  EXPECT_EQ(Celula(1, TfrmVendaBalcao::ciNome), "124 - CANETA PRETA - AZUL P");
  EXPECT_EQ(Texto(janela->LabelTotal), "18,00");
  EXPECT_EQ(Texto(janela->lbSubtotal), "18,00");
}

TEST_F(VendaBalcaoTela, ARegisteredCustomerKeepsTheFieldsLocked) {
  Abrir();
  // The customer is set before the first item because it is that item that starts the sale and
  // settles the lock. Without a customer the same step unlocks the name field and the city button,
  // as the test above shows.
  janela->GetVenda()->SetCliente(15);
  Item(123, "CANETA AZUL", "1", "4");
  EXPECT_TRUE(janela->edtNome->isReadOnly());
  EXPECT_FALSE(janela->btnCidade->isEnabled());
  EXPECT_EQ(Texto(janela->lblAviso), "VENDA");
}

TEST_F(VendaBalcaoTela, CancellingAnItemStrikesItsRowThroughAndKeepsItsNumber) {
  Abrir();
  Item(123, "CANETA AZUL", "1", "4");
  Item(124, "CANETA PRETA", "1", "6");
  Item(123, "CANETA AZUL", "2", "4");
  // Not a number and 0 ask again; 2 is the item.
  dialogs.QueueNumero("abc");
  dialogs.QueueNumero("0");
  dialogs.QueueNumero(" 2 ");
  Tecla(Qt::Key_F7);
  // A single F7 used up all three answers, the refused ones without an error message in between.
  // The blanks around " 2 " do not matter.
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::InputNumero).size(), 3u);
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty());
  EXPECT_EQ(dialogs.Last().Titulo, "Cancelar Item");
  EXPECT_EQ(dialogs.Last().Texto, "Digite o numero do Item");
  EXPECT_NE(dynamic_cast<TItemCanceladoDelegate*>(janela->dbcgItens->itemDelegate()), nullptr);
  EXPECT_FALSE(Riscada(0));
  EXPECT_TRUE(Riscada(1));
  EXPECT_EQ(Celula(1, TfrmVendaBalcao::ciItem), "002");
  EXPECT_EQ(janela->GetVenda()->GetDados().Itens[1]->Cancelado, "S");
  // The rows are worth 4,00, 6,00 and 8,00. The struck row 2 stays in the list but no longer
  // counts, which leaves 12,00.
  EXPECT_EQ(Texto(janela->LabelTotal), "12,00");
  // An unknown number is an error; an empty answer ends without a change.
  dialogs.QueueNumero("9");
  Digitar("I");
  EXPECT_EQ(dialogs.Last().Texto, "O item 9 não foi encontrado");
  EXPECT_EQ(dialogs.Last().Titulo, "Venda Balcão");
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONERROR);
  dialogs.Clear();
  dialogs.QueueNumero("");
  Tecla(Qt::Key_F7);
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty());
  // The next item takes the next free number.
  Item(124, "CANETA PRETA", "1", "6");
  // The cancelled row keeps its place, so this item is the fourth row, index 3, and gets 004
  // instead of reusing 002.
  EXPECT_EQ(Celula(3, TfrmVendaBalcao::ciItem), "004");
}

TEST_F(VendaBalcaoTela, ClearingTheScreenEndsTheSaleAndClearsTheFacadeOnlyWhenAsked) {
  Abrir();
  // With false the rows go but the facade keeps its items; with true both are emptied. The second
  // pass sells again on the same window, which also shows that a cleared window can start another
  // sale.
  for (bool limpar : {false, true}) {
    SCOPED_TRACE(limpar);
    Item(123, "CANETA AZUL", "1", "4");
    janela->edtNome->setText("ANA");
    janela->LimparTela(limpar);
    EXPECT_EQ(janela->cdsItens->rowCount(), 0);
    EXPECT_EQ(janela->GetVenda()->GetDados().Itens.Count() == 0, limpar);
    EXPECT_FALSE(VendaEmAndamento);
    EXPECT_FALSE(janela->VendaAberta());
    EXPECT_EQ(Texto(janela->lblAviso), "CAIXA ABERTO");
    EXPECT_TRUE(janela->edtNome->text().isEmpty());
    EXPECT_TRUE(janela->edtNome->isReadOnly());
    for (QLabel* l : {janela->lbValorUn, janela->lbTotalItem, janela->lbSubtotal, janela->LabelTotal})
      EXPECT_EQ(Texto(l), "0,00");
    EXPECT_TRUE(janela->edtLancamento->hasFocus());
  }
}

TEST_F(VendaBalcaoTela, WithTefTheStartOfASaleErasesThePendingTransactions) {
  TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
  ServicoTef = std::make_shared<TDPOS>(std::string(VELMORA_FAKE_DTEF_DIR) + "/completa/DPOSDRV.so");
  // The pending file is written before the window opens and its presence asserted below, so that
  // its absence after the first item means it was erased, not that it never existed.
  const std::string arquivo = TransacaoPendente();
  // A reference to the service's own list, so the count at the end is what the window left in it,
  // not a copy taken earlier.
  TListaTransacoesEfetuadas& pendentes = ServicoTef->GetTransacoesEfetuadas();
  ASSERT_TRUE(std::filesystem::exists(arquivo));
  Abrir();
  Item(123, "CANETA AZUL", "1", "4");
  EXPECT_FALSE(std::filesystem::exists(arquivo));
  EXPECT_EQ(pendentes.Count(), 0);
}

TEST_F(VendaBalcaoTela, WithTefTheStartOfASaleKeepsARecordedSalesUnconfirmedPaymentAndSaysSo) {
  TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
  ServicoTef = std::make_shared<TDPOS>(std::string(VELMORA_FAKE_DTEF_DIR) + "/completa/DPOSDRV.so");
  TListaTransacoesEfetuadas& pendentes = ServicoTef->GetTransacoesEfetuadas();
  auto t = std::make_unique<TTransacaoEfetuada>();
  t->NumeroControle = "000123";
  t->ValorOperacao = Currency::Parse("4.00");
  // This mark is what separates the case from the one above: a pending transaction without a
  // recorded sale is erased at the start of a sale, while one with it is kept if its confirmation
  // fails.
  t->VendaGravada = true;
  pendentes.Add(std::move(t));
  pendentes.GravarArquivo();
  const std::string arquivo = pendentes.ArquivoDeDados();
  const std::string controle = arquivo + ".controle";
  // Tells the fake library to answer ConfirmaCartaoCredito with 5, so the confirmation tried at
  // the start of the sale fails. The file is named through the environment and must be in place
  // before the first item, which starts the sale.
  std::ofstream(controle) << "codigo.ConfirmaCartaoCredito=5\n";
  setenv("DTEF_FAKE_CONTROLE", controle.c_str(), 1);
  Abrir();
  Item(123, "CANETA AZUL", "1", "4");
  // The environment belongs to the whole process: left set, the variable would carry the failing
  // answer into tests that run later.
  unsetenv("DTEF_FAKE_CONTROLE");
  std::filesystem::remove(controle);
  const auto avisos = dialogs.CallsOf(TDialogCallKind::Mensagem);
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_NE(avisos[0].Texto.find("Controle 000123, R$ 4,00"), std::string::npos) << avisos[0].Texto;
  EXPECT_EQ(avisos[0].Flags, MB_ICONERROR);
  EXPECT_TRUE(std::filesystem::exists(arquivo));
  // The payment survives in memory as well as on disk, with its flag still false, so the failed
  // confirmation loses nothing.
  ASSERT_EQ(pendentes.Count(), 1);
  EXPECT_FALSE(pendentes[0].ImpressoCCD);
  EXPECT_EQ(janela->cdsItens->rowCount(), 1) << "the sale goes on";
}

TEST_F(VendaBalcaoTela, TheBackgroundPictureComesFromTheProgramsResource) {
  Abrir();
  const QPixmap figura = janela->imgFundo->pixmap();
  ASSERT_FALSE(figura.isNull());
  // Compared by size with the resource loaded separately. The check for null comes first because
  // two missing pictures would have equal sizes.
  EXPECT_EQ(figura.size(), QPixmap(":/fundo", "PNG").size());
}

TEST_F(VendaBalcaoTela, TheItemListShowsWholeRowsOf35Pixels) {
  Abrir();
  // The height is divided by 35 and the remainder dropped: 700 / 35 is 20, 734 / 35 is 20.97 and
  // still gives 20, and 735 is the first height with room for a 21st row.
  for (const auto& [altura, linhas] : {std::pair{700, 20}, {720, 20}, {734, 20}, {735, 21}}) {
    janela->dbcgItens->resize(400, altura);
    EXPECT_EQ(janela->LinhasVisiveis(), linhas) << altura;
  }
}

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminancia(const QColor& c) {
  // Turns a channel of 0 to 255 into linear light: sRGB is a straight line near black and a power
  // curve above it. The weights below add up to 1, so white gives 1 and black 0.
  auto canal = [](int v) {
    const double x = v / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * canal(c.red()) + 0.7152 * canal(c.green()) + 0.0722 * canal(c.blue());
}
// The lighter colour goes on top, so the order of the arguments does not matter. The ratio runs
// from 1 for equal colours to 1.05 / 0.05 = 21 for black on white, and the added 0.05 keeps the
// divisor above zero.
double Contraste(const QColor& a, const QColor& b) {
  const double la = Luminancia(a), lb = Luminancia(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(VendaBalcaoTela, TheTextOnTheGradientPanelsCanBeRead) {
  Abrir();
  QApplication::processEvents();
  int vistos = 0;
  for (TPanel* painel : janela->findChildren<TPanel*>()) {
    if (!painel->Gradiente() || !painel->isVisible()) continue;
    // findChildren also looks inside nested widgets, so a label need not sit directly on the
    // panel; hence its position is mapped to the panel's coordinates before the rows are worked
    // out.
    for (QLabel* rotulo : painel->findChildren<QLabel*>()) {
      if (!rotulo->isVisible()) continue;
      ++vistos;
      const QColor texto = rotulo->palette().color(QPalette::WindowText);
      const QRect area(rotulo->mapTo(painel, QPoint(0, 0)), rotulo->size());
      // Starts above 21, the highest possible ratio, so that the first row measured replaces it.
      double pior = 99;
      // The gradient changes from row to row, so the text is compared with the background of each
      // row it covers and the worst one counts. The range is cut to the panel because a label may
      // reach past its edges, where there is no row to ask for.
      for (int linha = std::max(0, area.top()); linha <= std::min(painel->height() - 1, area.bottom()); ++linha)
        pior = std::min(pior, Contraste(texto, TPanel::CorDaLinha(painel->Color1(), painel->Color2(),
                                                                   painel->height(), linha)));
      // 4.5 is the guidelines' minimum ratio for text of normal size.
      EXPECT_GE(pior, 4.5) << rotulo->objectName().toStdString() << " on " << painel->objectName().toStdString();
    }
  }
  // Keeps the test from passing on nothing: if no gradient panel or label were found, the loops
  // above would check no contrast at all.
  EXPECT_GE(vistos, 4) << "the product, notice and total panels' titles and values";
}

// At the smallest size of the main window the list shows every column, the product's name taking what is left.
TEST_F(VendaBalcaoTela, TheItemListsColumnsFitTheWindow) {
  Abrir();
  janela->resize(1011, 560);
  // A long name and wide figures together: 1234.5 x 1234.56 comes to 1,524,064.32, so the total
  // column needs a lot of room just when the name wants it too.
  Item(123, "CANETA AZUL ESFEROGRAFICA PONTA MEDIA CORPO TRANSP", "1234.5", "1234.56");
  // Lets the pending layout and resize events run, so that the widths read below are the settled
  // ones.
  QTest::qWait(50);
  QTableView& grade = *janela->dbcgItens;
  const QHeaderView& cabecalho = *grade.horizontalHeader();
  int largura = 0;
  for (int c = 0; c < cabecalho.count(); ++c)
    if (!grade.isColumnHidden(c)) largura += grade.columnWidth(c);
  EXPECT_LE(largura, grade.viewport()->width()) << "no column off the right edge";
  const QFontMetrics medida(grade.font());
  for (int c : {TfrmVendaBalcao::ciItem, TfrmVendaBalcao::ciQtde, TfrmVendaBalcao::ciValorUn,
                TfrmVendaBalcao::ciTotal}) {
    const QString texto = janela->cdsItens->item(0, c)->text();
    EXPECT_GE(grade.columnWidth(c), medida.horizontalAdvance(texto)) << texto.toStdString();
  }
  // M is about the widest letter, so half the width of 30 of them stands for 30 mixed characters.
  EXPECT_GE(grade.columnWidth(TfrmVendaBalcao::ciNome), medida.horizontalAdvance(QString(30, 'M')) / 2)
      << "about 30 characters of the name";
}

// Figures of every width and digit, some of one shape with other digits: each figure column stays as wide as the
// widest of its rows wants, and the next sale's columns fit its own rows again.
TEST_F(VendaBalcaoTela, EachFigureColumnFitsTheWidestOfItsRows) {
  Abrir();
  QTableView& grade = *janela->dbcgItens;
  // Goes over the whole list after each added item, not just the new row: a narrow row added after
  // a wide one must not shrink the column under the wide one. The size hint is what the cell's
  // delegate asks for, margins included.
  auto cabem = [&] {
    for (int linha = 0; linha < janela->cdsItens->rowCount(); ++linha)
      for (int c : {TfrmVendaBalcao::ciItem, TfrmVendaBalcao::ciQtde, TfrmVendaBalcao::ciValorUn,
                    TfrmVendaBalcao::ciVAcrescimo, TfrmVendaBalcao::ciVDesconto, TfrmVendaBalcao::ciTotal}) {
        const QModelIndex celula = janela->cdsItens->index(linha, c);
        EXPECT_GE(grade.columnWidth(c), grade.sizeHintForIndex(celula).width())
            << "row " << linha << ": " << celula.data().toString().toStdString();
      }
  };
  // Wide and narrow rows alternate on purpose. "1.11" and "7.77" have the same number of
  // characters but may differ in width in a proportional font, so counting characters is not
  // enough. The widest total is 999 x 999.99 = 998,990.01.
  const struct {
    const char *qtde, *valor;
  } itens[] = {{"1", "1"},      {"9", "9.99"},     {"1", "1.11"},     {"888.125", "88.88"},
               {"4", "1234.56"}, {"999", "999.99"}, {"1", "7.77"}};
  for (const auto& i : itens) {
    Item(123, "CANETA", i.qtde, i.valor);
    cabem();
  }
  // Taken while the 998.990,01 row is still listed. After the reset a lone 1,00 must give a
  // narrower column, so a width that could only grow would fail here.
  const int largo = grade.columnWidth(TfrmVendaBalcao::ciTotal);
  janela->LimparTela(true);
  Item(123, "CANETA", "1", "1");
  cabem();
  EXPECT_LT(grade.columnWidth(TfrmVendaBalcao::ciTotal), largo) << "the old sale's rows no longer count";
}

// The next sale after the grid's font grew: its figures and titles are measured in the new font.
TEST_F(VendaBalcaoTela, AfterTheGridsFontGrowsTheNextSaleMeasuresItsFiguresAndTitlesAgain) {
  Abrir();
  QTableView& grade = *janela->dbcgItens;
  Item(123, "CANETA", "1", "1");
  janela->LimparTela(true);
  QFont maior = grade.font();
  // Both sales have the same figures, so widths remembered from the first would look right to code
  // that compares only the text. At twice the size they are far too narrow, which exposes any
  // measure kept from the old font.
  maior.setPointSizeF(maior.pointSizeF() * 2);
  grade.setFont(maior);
  Item(123, "CANETA", "1", "1");
  for (int c : {TfrmVendaBalcao::ciItem, TfrmVendaBalcao::ciQtde, TfrmVendaBalcao::ciValorUn,
                TfrmVendaBalcao::ciVAcrescimo, TfrmVendaBalcao::ciVDesconto, TfrmVendaBalcao::ciTotal}) {
    const QModelIndex celula = janela->cdsItens->index(0, c);
    EXPECT_GE(grade.columnWidth(c), grade.sizeHintForIndex(celula).width()) << "column " << c;
    EXPECT_GE(grade.columnWidth(c), grade.horizontalHeader()->sectionSizeHint(c)) << "title of column " << c;
  }
}

// Far down a long sale, a row with wider figures than any before still widens their columns, and it is the row
// in view.
TEST_F(VendaBalcaoTela, ALateRowWithWiderFiguresWidensTheirColumnsAndIsScrolledIntoView) {
  Abrir();
  QTableView& grade = *janela->dbcgItens;
  for (int i = 0; i < 40; ++i) Item(123, "CANETA", "1", "1");
  const int valor = grade.columnWidth(TfrmVendaBalcao::ciValorUn), total = grade.columnWidth(TfrmVendaBalcao::ciTotal);
  // 999 x 99999.99 = 99,899,990.01, wider than any of the forty totals of 1,00 before it. The long
  // name competes for the same space.
  Item(124, "CANETA AZUL ESFEROGRAFICA PONTA MEDIA CORPO TRANSPARENTE", "999", "99999.99");
  ASSERT_EQ(janela->cdsItens->rowCount(), 41);
  EXPECT_EQ(Celula(40, TfrmVendaBalcao::ciTotal), "99.899.990,01");
  EXPECT_GT(grade.columnWidth(TfrmVendaBalcao::ciValorUn), valor);
  EXPECT_GT(grade.columnWidth(TfrmVendaBalcao::ciTotal), total);
  for (int c :
       {TfrmVendaBalcao::ciItem, TfrmVendaBalcao::ciQtde, TfrmVendaBalcao::ciValorUn, TfrmVendaBalcao::ciTotal}) {
    const QModelIndex celula = janela->cdsItens->index(40, c);
    EXPECT_GE(grade.columnWidth(c), grade.sizeHintForIndex(celula).width()) << celula.data().toString().toStdString();
    // The whole cell has to lie in the viewport, which fails both when the list was not scrolled
    // down to row 41 and when a column is cut off at the right.
    EXPECT_TRUE(grade.viewport()->rect().contains(grade.visualRect(celula))) << "column " << c << " of the new row";
  }
  int largura = 0;
  for (int c = 0; c < grade.horizontalHeader()->count(); ++c)
    if (!grade.isColumnHidden(c)) largura += grade.columnWidth(c);
  EXPECT_LE(largura, grade.viewport()->width()) << "the name gives way: no column off the right edge";
}

// The subtotal and total shown after items typed in, cancelled, and changed in place by a discount (the finish
// spreads one over the items) are the facade's own count over every item.
TEST_F(VendaBalcaoTela, TheTotalsShownAreTheFacadesCountAfterAddsCancellationsAndDiscounts) {
  Abrir();
  // Works the expected figures out from the facade's items at the moment of the call. A total that
  // the window keeps up step by step is thus compared with a full count, and any drift shows after
  // the step that caused it.
  auto contados = [&](const std::string& quando) {
    const TVendaDto& venda = janela->GetVenda()->GetDados();
    auto numero = [](Currency v) { return THelperFloat::ToStringF(v, TFloatFormat::ffNumber, 2); };
    EXPECT_EQ(Texto(janela->lbSubtotal), numero(venda.GetSubTotal(true))) << quando;
    EXPECT_EQ(Texto(janela->LabelTotal), numero(venda.GetTotal(true, true, true) + janela->ValorTaxa)) << quando;
  };
  // Even turns add 2 x 4,00 = 8,00 and odd ones 3 x 6,00 = 18,00: six pairs of 26,00 make 156,00.
  // Cancelling item 2 takes off 18,00 and leaves 138,00, and one more unit of 123 brings 142,00.
  for (int i = 0; i < 12; ++i) Digitar(i % 2 ? "3*124" : "2*123");
  ASSERT_EQ(janela->cdsItens->rowCount(), 12) << (dialogs.Calls().empty() ? "" : dialogs.Last().Texto);
  EXPECT_EQ(Texto(janela->LabelTotal), "156,00");
  contados("after the adds");

  dialogs.QueueNumero("2");
  Tecla(Qt::Key_F7);
  EXPECT_EQ(Texto(janela->LabelTotal), "138,00");
  contados("after cancelling item 2");
  Digitar("1*123");
  EXPECT_EQ(Texto(janela->LabelTotal), "142,00");
  contados("after an add following the cancellation");

  // A discount spread over the items while the finish is open, the finish closed without finishing.
  QTimer::singleShot(0, [&] {
    if (auto* d = qobject_cast<TfrmFinalizaVendaBalcao*>(QApplication::activeModalWidget())) {
      // Changes the items behind the list's back while the dialog is open. Cancelling the dialog
      // adds no row, so the window gets no hint from the list that its totals are out of date.
      janela->GetVenda()->SetValDesconto(Currency(10), false);
      d->BtnCancel->click();
    }
  });
  janela->edtLancamento->setFocus();
  Tecla(Qt::Key_F6);
  Digitar("1*124");
  // Twelve typed, one after the cancellation and this one: the cancelled row stays in the list and
  // is counted.
  ASSERT_EQ(janela->cdsItens->rowCount(), 14);
  contados("after the finish spread a discount and an add");
  // The same in place with no window open, then a command that changes nothing itself.
  janela->GetVenda()->SetValDesconto(Currency(20), false);
  // Forgets the number asked for when item 2 was cancelled, so the count below is of this F7
  // alone.
  dialogs.Clear();
  dialogs.QueueNumero("");
  QTest::keyClick(janela->edtLancamento, Qt::Key_F7);
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::InputNumero).size(), 1u);
  Digitar("2*123");
  contados("after a discount, an empty cancellation and an add");
  // Makes sure the comparisons above had a discount to find: without one both labels would show
  // the same amount and a total that ignored discounts would pass.
  EXPECT_NE(Texto(janela->LabelTotal), Texto(janela->lbSubtotal)) << "the discount counts";
}

TEST_F(VendaBalcaoTela, ASaleWithItemsRefusesToCloseEvenWithOnlyCancelledOnes) {
  Abrir();
  Item(123, "CANETA AZUL", "1", "4");
  // Cancelled straight in the facade, which keeps the item and marks it. The rule looks at whether
  // the sale has items at all, not at whether any is still valid.
  janela->GetVenda()->CancelItem(janela->GetVenda()->GetDados().Itens[0]);
  Tecla(Qt::Key_Escape);
  EXPECT_TRUE(janela->isVisible());
  EXPECT_EQ(dialogs.Last().Texto, "Existe uma venda em aberto. Finalize a venda ou cancele antes de sair.");
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONINFORMATION);
  // The desktop's close request (Alt+F4) meets the same rule.
  EXPECT_FALSE(janela->close());
  // The argument true empties the facade too. Once there are no items the window agrees to close,
  // and it then lets go of the sale, so GetVenda() gives null from here on.
  janela->LimparTela(true);
  EXPECT_TRUE(janela->close());
  EXPECT_EQ(janela->GetVenda(), nullptr);
  EXPECT_FALSE(VendaEmAndamento);
}

TEST_F(VendaBalcaoTela, ThePriceTableMenuGivesTheDefaultKey) {
  Abrir();
  // With no entry checked the answer is 0, whether the menu is empty or has an unchecked entry.
  // The argument is a fallback for something else: a checked entry whose brackets hold no number,
  // as "[X] OUTRA" below, which gives back -2.
  EXPECT_EQ(janela->TabelaPrecoPadrao(-2), 0);
  QAction* a = janela->pTabelaPreco->addAction("[12] ATACADO");
  a->setCheckable(true);
  EXPECT_EQ(janela->TabelaPrecoPadrao(-2), 0);
  a->setChecked(true);
  EXPECT_EQ(janela->TabelaPrecoPadrao(-2), 12);
  a->setText("[X] OUTRA");
  EXPECT_EQ(janela->TabelaPrecoPadrao(-2), -2);
}

TEST_F(VendaBalcaoTela, TypedEntriesGoThroughTheEntryIntoTheList) {
  Abrir();
  // Quantity and key in a single entry go straight into the list, without a stop in the quantity
  // field; the price comes from the product: 3 x 4,00 = 12,00.
  Digitar("3*123");
  ASSERT_EQ(janela->cdsItens->rowCount(), 1) << (dialogs.Calls().empty() ? "" : dialogs.Last().Texto);
  EXPECT_EQ(Celula(0, TfrmVendaBalcao::ciNome), "123 - CANETA AZUL");
  EXPECT_EQ(Celula(0, TfrmVendaBalcao::ciQtde), "3,000");
  EXPECT_EQ(Texto(janela->LabelTotal), "12,00");
  EXPECT_EQ(Texto(janela->lblAviso), "VENDA");
  EXPECT_TRUE(VendaEmAndamento);
  EXPECT_TRUE(janela->edtLancamento->text().isEmpty());
  // A key shows the product and waits in the quantity field, whose filter follows the unit "UN".
  Digitar("124");
  EXPECT_EQ(Texto(janela->lbProduto), "CANETA PRETA");
  EXPECT_EQ(janela->edtLancamento->text().toStdString(), "124");
  ASSERT_TRUE(janela->edtQtde->hasFocus());
  janela->edtQtde->selectAll();
  // The comma is dropped for "UN", so "2,5" becomes "25" and the Backspace below leaves "2". The
  // item's total then already reads 2 x 6,00 = 12,00, before Return adds the item.
  QTest::keyClicks(janela->edtQtde, "2,5");
  EXPECT_EQ(janela->edtQtde->text().toStdString(), "25");
  QTest::keyClick(janela->edtQtde, Qt::Key_Backspace);
  EXPECT_EQ(Texto(janela->lbTotalItem), "12,00");
  QTest::keyClick(janela->edtQtde, Qt::Key_Return);
  ASSERT_EQ(janela->cdsItens->rowCount(), 2);
  EXPECT_EQ(Celula(1, TfrmVendaBalcao::ciItem), "002");
  EXPECT_EQ(Celula(1, TfrmVendaBalcao::ciQtde), "2,000");
  // The 12,00 of the first row plus the 12,00 of this one. Return also empties the quantity field
  // and hands the focus back to the code field, ready for the next entry.
  EXPECT_EQ(Texto(janela->LabelTotal), "24,00");
  EXPECT_TRUE(janela->edtLancamento->hasFocus());
  EXPECT_TRUE(janela->edtQtde->text().isEmpty());
  // A bad prefix leaves the window as it was.
  Digitar("0*123");
  EXPECT_EQ(janela->cdsItens->rowCount(), 2);
  EXPECT_EQ(dialogs.Last().Texto, "Quantidade inválida.");
}

// After the product list the window gets the focus back with the quantity field already focused: the quantity
// shown is still replaced by the one typed.
TEST_F(VendaBalcaoTela, TheQuantityTypedReplacesTheOneShownWhenTheFieldAlreadyHadTheFocus) {
  Abrir();
  Digitar("124");
  ASSERT_TRUE(janela->edtQtde->hasFocus());
  IJanelaLancamento& tela = *janela;
  tela.SetTextoQuantidade("1");
  // Giving the focus to a widget that has it already sends no focus event, so a selection made
  // only on focus-in would not happen here. The "1" would then stay and typing "2" would give
  // "12".
  tela.FocarQuantidade();
  QTest::keyClicks(janela->edtQtde, "2");
  EXPECT_EQ(janela->edtQtde->text().toStdString(), "2");
  QTest::keyClick(janela->edtQtde, Qt::Key_Return);
  ASSERT_EQ(janela->cdsItens->rowCount(), 1) << (dialogs.Calls().empty() ? "" : dialogs.Last().Texto);
  EXPECT_EQ(Celula(0, TfrmVendaBalcao::ciQtde), "2,000");
}

TEST_F(VendaBalcaoTela, TheProductSearchLeavesThePickedKeyAfterTheTypedPrefix) {
  Abrir();
  QTest::keyClicks(janela->edtLancamento, "3");
  // The answer is queued before the key because the search asks for it while F3 is being handled.
  // The quantity typed before it is kept, so "3" and key 123 become "3*123", ready for Return.
  escolhedor->QueueChave(123);
  Tecla(Qt::Key_F3);
  EXPECT_EQ(janela->edtLancamento->text().toStdString(), "3*123");
  EXPECT_TRUE(janela->edtLancamento->hasFocus());
  // The letter starts from the cleared field; nothing picked leaves it as it is.
  janela->edtLancamento->setText("P");
  escolhedor->QueueChave(124);
  QTest::keyClick(janela->edtLancamento, Qt::Key_Return);
  EXPECT_EQ(janela->edtLancamento->text().toStdString(), "124");
  escolhedor->QueueCancelar();
  Tecla(Qt::Key_F3);
  EXPECT_EQ(janela->edtLancamento->text().toStdString(), "124");
  EXPECT_EQ(janela->cdsItens->rowCount(), 0);
}

TEST_F(VendaBalcaoTela, AddingAnItemRefusesAZeroPriceOrQuantity) {
  Abrir();
  const struct {
    const char* valor;
    const char* qtde;
    const char* texto;
  } casos[] = {{"0", "1", "O valor unitário do produto 123 - X deve ser maior que zero."},
               {"4", "0", "O quantidade do produto 123 - X deve ser maior que zero."}};
  for (const auto& c : casos) {
    // This form of Item takes the price first and hands the item back instead of adding it, so a
    // case can spoil one value and leave the other valid; the message must then name the right
    // one.
    auto item = Item(c.valor, 123, c.qtde);
    item->Nome = "X";
    try {
      janela->AdicionarItem(std::move(item));
      // Reached only if AdicionarItem accepted the item. An exception of another type is not
      // caught here and fails the test too.
      ADD_FAILURE() << c.texto;
    } catch (const EParamError& e) {
      EXPECT_EQ(std::string(e.what()), c.texto);
    }
  }
  EXPECT_EQ(janela->cdsItens->rowCount(), 0);
  // The refusal comes before anything is stored: neither the list nor the facade holds a trace of
  // the two refused items.
  EXPECT_EQ(janela->GetVenda()->GetDados().Itens.Count(), 0);
  auto item = Item("4", 123, "1");
  item->Nome = "CANETA AZUL";
  janela->AdicionarItem(std::move(item));
  EXPECT_EQ(janela->cdsItens->rowCount(), 1);
}

TEST(PainelVenda, MakeRoundedCutsTheCornersAndFollowsTheSize) {
  TPanel painel;
  painel.resize(200, 100);
  painel.show();
  EXPECT_TRUE(painel.mask().isEmpty());
  painel.SetArrendondar(true);
  // The two opposite corners are cut, while the points 10 pixels along the top and left edges are
  // still inside, so the rounding is confined to the corners themselves.
  EXPECT_FALSE(painel.mask().contains(QPoint(0, 0)));
  EXPECT_FALSE(painel.mask().contains(QPoint(199, 99)));
  EXPECT_TRUE(painel.mask().contains(QPoint(10, 0)));
  EXPECT_TRUE(painel.mask().contains(QPoint(0, 10)));
  EXPECT_TRUE(painel.mask().contains(QPoint(100, 50)));
  painel.resize(300, 120);
  // The shape is made again on resizing. The old one would still span 200 x 100 and hide the part
  // of the panel that was added.
  EXPECT_EQ(painel.mask().boundingRect().size(), QSize(300, 120));
  const QRegion forma = painel.mask();
  painel.SetArrendondar(false);
  painel.resize(400, 150);
  EXPECT_EQ(painel.mask(), forma) << "a panel no longer rounded keeps its last shape";
}

TEST(PainelVenda, PaintDrawsTheGradientRowByRow) {
  // Blue to dark blue over 10 rows: red 4 to 0, green 96 to 35, blue 187 to 100, each step rounded up.
  const int cores[][3] = {{4, 96, 187}, {4, 90, 179}, {2, 66, 144}, {1, 42, 109}};
  const int linhas[] = {0, 1, 5, 9};
  // The colour number keeps blue in its high byte: 12279812 is 0xBB6004, red 4, green 96, blue
  // 187. The change is divided by the 10 rows, not by the 9 steps between them, so the last row
  // stops short of the second colour: green in row 9 is 96 - 61 x 9 / 10 = 41.1, rounded up to 42,
  // not 35.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(TPanel::CorDaLinha(12279812, 6562560, 10, linhas[i]), QColor(cores[i][0], cores[i][1], cores[i][2]))
        << linhas[i];
  TPanel painel;
  painel.SetColor1(12279812);
  painel.SetColor2(6562560);
  painel.SetGradiente(true);
  painel.resize(30, 10);
  // grab() paints the panel into a picture without showing it. Columns 0 and 29 are the outermost,
  // so a border or a gradient running sideways would show up here.
  const QImage imagem = painel.grab().toImage();
  for (int i = 0; i < 4; ++i)
    for (int x : {0, 29})
      EXPECT_EQ(imagem.pixelColor(x, linhas[i]), QColor(cores[i][0], cores[i][1], cores[i][2])) << linhas[i];
}


// The finish from the window: F6 opens the real finish dialog; its Pay hands the sale to the finish.
TEST_F(VendaBalcaoTela, F6FinishesACashSaleThroughTheDialogAndResetsTheWindow) {
  saletest::TDiarioImpressora impressora;
  PrepararFinalizacao(impressora);
  Abrir();
  Item(123, "CANETA AZUL", "2", "4.00");
  std::string titulo;
  QTimer::singleShot(0, [&] {
    if (auto* d = qobject_cast<TfrmFinalizaVendaBalcao*>(QApplication::activeModalWidget())) {
      // Copied while the dialog exists. If it never opened, the text stays empty and the title
      // check fails.
      titulo = d->windowTitle().toStdString();
      d->BtnPagar->click();
    }
  });
  QTest::keyClick(janela->edtLancamento, Qt::Key_F6);
  SetFabricaMiniImpressora(nullptr);
  EXPECT_EQ(titulo, "Fechar Venda");
  // Type and state are joined so that one query checks both.
  EXPECT_EQ(Outra("SELECT CONCAT(tpNota, ':', stMov) FROM movimentacao"), "VB:E");
  EXPECT_EQ(impressora.impressoes, 1);
  EXPECT_EQ(janela->cdsItens->rowCount(), 0);
  EXPECT_EQ(Texto(janela->LabelTotal), "0,00");
  EXPECT_EQ(janela->TipoEmissao(), dNaoFiscal);
  EXPECT_EQ(comandos, std::vector<std::string>{"Finalizar"});
}

// Screen readers and the accessibility bus know a field only by its name: each entry field and each amount of the
// finish dialog is named by the label beside it.
TEST_F(VendaBalcaoTela, TheEntryFieldsAndTheFinishAmountsAreNamedByTheirLabels) {
  // A widget without an accessible interface gives an empty name, which then fails the comparison
  // instead of crashing the test.
  auto nome = [](QWidget* w) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name).toStdString() : std::string();
  };
  saletest::TDiarioImpressora impressora;
  PrepararFinalizacao(impressora);
  // A type's own "&" is shown as it was typed.
  Exec("INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('20', 'VALE & CIA', 'N', 99)");
  Programa().Commit();
  Abrir();
  EXPECT_EQ(nome(janela->edtLancamento), "CÓDIGO");
  EXPECT_EQ(nome(janela->edtQtde), "QUANTIDADE");
  EXPECT_EQ(nome(janela->edtNome), "Nome");
  EXPECT_EQ(nome(janela->edtCpfCnpj), "CPF/CNPJ");
  EXPECT_EQ(nome(janela->edtNumero), "Núm.");
  Item(123, "CANETA AZUL", "2", "4.00");
  std::vector<std::string> nomes;
  std::string vale, nomeVale;
  QTimer::singleShot(0, [&] {
    if (auto* d = qobject_cast<TfrmFinalizaVendaBalcao*>(QApplication::activeModalWidget())) {
      // A payment type's label and its amount field share an index. The type is searched for by
      // its text because its place in the list depends on the other types in the table.
      for (size_t i = 0; i < d->lFormaPag.size(); ++i)
        if (d->lFormaPag[i]->text().contains("VALE &")) {
          vale = d->lFormaPag[i]->text().toStdString();
          nomeVale = nome(d->edtValRec[i]);
        }
      // The texts are copied out as strings here, inside the dialog's event loop, and looked at
      // only after it has closed.
      nomes = {nome(d->edtValRec[0]), d->lFormaPag[0]->text().toStdString(), nome(d->edtTotal), nome(d->edtTroco),
               nome(d->edtvDesconto), nome(d->edtValPrazo[0]), nome(d->seQtde[0])};
      d->BtnCancel->click();
    }
  });
  QTest::keyClick(janela->edtLancamento, Qt::Key_F6);
  SetFabricaMiniImpressora(nullptr);
  // An ASSERT, because the lines below index the vector and step two past its start; it would be
  // empty if the dialog had not opened.
  ASSERT_EQ(nomes.size(), 7u);
  EXPECT_FALSE(nomes[0].empty());
  EXPECT_EQ(nomes[0], nomes[1]);
  EXPECT_EQ(vale, "F6:  VALE & CIA");
  EXPECT_EQ(nomeVale, vale);
  EXPECT_EQ(std::vector<std::string>(nomes.begin() + 2, nomes.end()),
            (std::vector<std::string>{"TOTAL:", "TROCO:", "Desconto: Valor($)", "Valor", "Qtde. Parc."}));
}

// A shop that does not deal with IPI: a product without any tax code is sold without a fiscal document.
TEST_F(VendaBalcaoTela, ANonFiscalFinishSellsAProductWithoutTaxCodes) {
  saletest::TDiarioImpressora impressora;
  PrepararFinalizacao(impressora);
  Abrir();
  Item(124, "CANETA PRETA", "1", "6.00");
  QTimer::singleShot(0, [&] {
    if (auto* d = qobject_cast<TfrmFinalizaVendaBalcao*>(QApplication::activeModalWidget())) d->BtnPagar->click();
  });
  QTest::keyClick(janela->edtLancamento, Qt::Key_F6);
  SetFabricaMiniImpressora(nullptr);
  // Looks at the messages shown during the finish for one that asks the operator to fill something
  // in, which would mean the missing codes were demanded after all.
  for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::Mensagem))
    EXPECT_EQ(c.Texto.find("Informe"), std::string::npos) << c.Texto;
  EXPECT_EQ(Outra("SELECT CONCAT(tpNota, ':', stMov) FROM movimentacao"), "VB:E");
  // An empty text and a NULL both read as "-", so either way of storing no code is accepted.
  EXPECT_EQ(Outra("SELECT COALESCE(NULLIF(cstIPI, ''), '-') FROM itens"), "-");
  EXPECT_EQ(Outra("SELECT CAST(estoque AS SIGNED) FROM produtos_estoque WHERE idProduto = 124"), "99");
  EXPECT_EQ(janela->cdsItens->rowCount(), 0);
}

TEST_F(VendaBalcaoTela, TheFinishChecksTheConsumerFieldsAndACancelledDialogLeavesTheSale) {
  Abrir();
  Item(123, "CANETA AZUL", "1", "4.00");
  janela->edtNome->setText("JOSE");
  // Set directly, so the key filter plays no part: the number is refused for being invalid. No
  // timer is queued for this first F6, because the check must stop the finish before the modal
  // dialog opens; otherwise the key press would wait for someone to close it.
  janela->edtCpfCnpj->setText("123");
  QTest::keyClick(janela->edtLancamento, Qt::Key_F6);
  ASSERT_FALSE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty());
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem).back().Texto, "CPF/CNPJ Inválido.");
  EXPECT_EQ(QApplication::focusWidget(), janela->edtCpfCnpj);

  // An empty document is accepted even with a name filled in, so the second F6 gets as far as the
  // dialog.
  janela->edtCpfCnpj->clear();
  bool aberto = false;
  QTimer::singleShot(0, [&] {
    if (auto* d = qobject_cast<TfrmFinalizaVendaBalcao*>(QApplication::activeModalWidget())) {
      aberto = true;
      d->BtnCancel->click();
    }
  });
  janela->edtLancamento->setFocus();
  QTest::keyClick(janela->edtLancamento, Qt::Key_F6);
  EXPECT_TRUE(aberto);
  EXPECT_EQ(janela->cdsItens->rowCount(), 1);
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "0");
}


// A marketplace client of kind 1 that keeps the status changes it is given.
class TMarketplaceAnotado : public delivery::ADeliveryWeb {
 public:
  // Holds a reference to the caller's list, which must therefore outlive the client.
  explicit TMarketplaceAnotado(std::vector<std::string>& avisos) : ADeliveryWeb(1), avisos_(avisos) {}
  TReturnBoolean SetStatusOrder(const std::string& ID, delivery::TStatusOrder StatusOrder) override {
    // Noted before the answer is worked out, so refused orders are on the list too. An entry reads
    // as the order and the status number, for example "PED-7:3".
    avisos_.push_back(ID + ":" + std::to_string(static_cast<int>(StatusOrder)));
    TReturnBoolean r;
    r.Clear();
    r.HasError = ID == "PED-RECUSADO";
    r.Value = !r.HasError;
    if (r.HasError) r.Mensage = "Pedido não encontrado no marketplace";
    return r;
  }
  // Succeeds in all cases, so the one refusal in the test comes from the status change.
  TReturnBoolean RefreshAuthorization() override {
    TReturnBoolean r;
    r.Clear();
    r.Value = true;
    return r;
  }

 private:
  std::vector<std::string>& avisos_;
};

TEST_F(VendaBalcaoTela, AFinishedMarketplaceOrderIsReportedDeliveredAndARefusalIsShownWithoutStoppingTheFinish) {
  saletest::TDiarioImpressora impressora;
  PrepararFinalizacao(impressora);
  std::vector<std::string> avisos;
  // The registry takes over the client and outlives the test. The kind 1 given to the client's
  // base is the value put into TpDeliveryWeb below, which ties the sale to this client.
  delivery::TDespachanteDelivery::GetInstance().Registrar(std::make_unique<TMarketplaceAnotado>(avisos));
  Abrir();
  for (const char* pedido : {"PED-7", "PED-RECUSADO"}) {
    SCOPED_TRACE(pedido);
    dialogs.Clear();
    Item(123, "CANETA AZUL", "1", "4.00");
    // Set after the item, once the sale has started, and before the finish that reports the order
    // under this identifier.
    janela->GetVenda()->GetDados().TpDeliveryWeb = 1;
    janela->GetVenda()->GetDados().CorrelationId = pedido;
    QTimer::singleShot(0, [&] {
      if (auto* d = qobject_cast<TfrmFinalizaVendaBalcao*>(QApplication::activeModalWidget())) d->BtnPagar->click();
    });
    janela->edtLancamento->setFocus();
    QTest::keyClick(janela->edtLancamento, Qt::Key_F6);
    EXPECT_EQ(avisos.back(), std::string(pedido) + ":3") << "delivered";
    EXPECT_EQ(janela->cdsItens->rowCount(), 0) << "the finish went on";
  }
  // Only the refused order's report is shown, under the marketplace caption.
  std::vector<std::string> delivery;
  for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::Mensagem))
    if (c.Titulo == "Delivery Web") delivery.push_back(c.Texto);
  EXPECT_EQ(delivery, std::vector<std::string>{"Pedido não encontrado no marketplace"});
  // Both sales are recorded, the one the marketplace refused included: the report does not decide
  // whether the sale stands.
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao WHERE stMov = 'E'"), "2");
  EXPECT_EQ(avisos.size(), 2u);
  // The client still refers to the local list avisos, so it is removed from the global registry
  // before that list is destroyed.
  delivery::TDespachanteDelivery::GetInstance().Limpar();
  SetFabricaMiniImpressora(nullptr);
}

}  // namespace
