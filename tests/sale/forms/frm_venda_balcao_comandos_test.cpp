// The counter-sale window's other commands offscreen on the whole schema, with the real lookup dialog: stored
// sales and AbrirVenda, holding, the customer and city look-ups, the TEF and administrative menus, the SEFAZ
// status check against the loopback simulator, full screen and closing inside the main window.
// First, and outside the unity batch: the NF-e headers use a word that Qt's headers define as a macro.
#include "emission/emissor_nfe.h"
#include "nfe/sefaz/ssl/dfe_win_crypt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "support/modal.h"
#include "base/config_ini.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/forms/edit_ex.h"
#include "base/forms/mdi.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "devices/scales/scale_service.h"
#include "entities/pessoa_dto.h"
#include "fakes/sefaz_simulator.h"
#include "sat/sat_config.h"
#include "dfe/time_zone.h"
#include "payments/tef/dpos.h"
#include "platform/rtl/exception.h"
#include "sale/estoque.h"
#include "sale/forms/escolhedor_qt.h"
#include "sale/forms/frm_finaliza_venda_balcao.h"
#include "sale/forms/frm_venda_balcao.h"
#include "sale/venda.h"
#include "shell/main_window_steps.h"
#include "support/schema_validation.h"
#include "venda_balcao_fixture.h"
#include "support/textos_mensagens.h"

namespace {

namespace fs = std::filesystem;

// TEscolhedorQt opens the real lookup dialog, so these tests answer it through WhenModal,
// registered before the key or click that opens the modal list. Some tests use the single window
// from the base fixture, others a window opened inside a main window through the registry.
class ComandosVendaBalcao : public saleformstest::VendaBalcaoTela {
 protected:
  // Cities, and customer 15 with her document, address and discount beside an inactive and another customer.
  void SetUp() override {
    VendaBalcaoTela::SetUp();
    if (HasFatalFailure()) return;
    // The rows serve the checks: RIO DE JANEIRO lies outside the company's state, JOAO is
    // inactive, and MARIA's discount of 5 brings up the question at the finish. ANA has no
    // address.
    Conn().ExecScript(
        "INSERT INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO'),"
        " ('3509502', 'SP', 'CAMPINAS'), ('3304557', 'RJ', 'RIO DE JANEIRO');"
        "UPDATE pessoas SET cpfCnpj = '12345678909', codCidade = '3509502', bairro = 'CENTRO', logradouro = 'RUA A',"
        " numero = '10', pDesconto = 5 WHERE idPessoa = 15;"
        "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, tpCliente, status, codCidade, bairro, logradouro,"
        " numero, pDesconto) VALUES (16, 'F', 'JOAO', '', 'S', 'I', NULL, '', '', '', 0),"
        " (18, 'F', 'ANA', '', 'S', 'A', NULL, '', '', '', 0);");
    Conn().Commit();
  }
  // The windows go before the registry, and the registry before the base fixture. The variable
  // belongs to the process, so it is removed here to keep it from reaching later tests.
  void TearDown() override {
    janela.reset();
    principal.reset();
    MDI.reset();
    unsetenv("DTEF_FAKE_CONTROLE");
    VendaBalcaoTela::TearDown();
  }
  // The main window with its menu and MDI area, the registry on it, and the sale window opened through it.
  TfrmVendaBalcao& AbrirNaPrincipal() {
    // The registry gets its parent window before CriaForm opens the sale window through it. The
    // caller receives a reference to a window that janela does not hold, so it ends through its
    // own close or with the main window.
    principal = std::make_unique<QMainWindow>();
    principal->menuBar()->addMenu("Vendas");
    principal->setCentralWidget(new QMdiArea(principal.get()));
    principal->resize(1000, 700);
    principal->show();
    MDI = std::make_unique<TMDI>();
    MDI->SetFormPai(principal.get());
    auto* venda = MDI->CriaForm<TfrmVendaBalcao>();
    venda->SetVenda(std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao));
    return *venda;
  }
  // Puts the whole text into the code field at once and confirms it with Enter.
  void Digitar(const char* texto) {
    // setText sends no key events, so the window sees the complete command when Enter comes, not
    // one letter at a time.
    janela->edtLancamento->setText(texto);
    janela->edtLancamento->setFocus();
    QTest::keyClick(janela->edtLancamento, Qt::Key_Return);
  }
  using VendaBalcaoTela::Texto;
  // Stands beside the inherited overloads, which the using-declaration keeps visible; without it
  // this declaration would hide them.
  static std::string Texto(const QLineEdit* e) { return e->text().toStdString(); }
  std::vector<std::string> Mensagens() const { return testsupport::TextosMensagens(dialogs); }
  // One column of every row the lookup dialog shows.
  static std::vector<std::string> ColunaDaLista(TlstAuxiliar& lista, const std::string& coluna) {
    std::vector<std::string> valores;
    db::TQueryDataSet& q = lista.zrqAuxiliar();
    // Record numbers start at 1. The loop moves the dialog's own dataset and leaves it on the last
    // row, so a test that wants a certain row filters the list afterwards.
    for (int n = 1; n <= q.RecordCount(); ++n) {
      q.SetRecNo(n);
      valores.push_back(q.FieldByName(coluna).AsString());
    }
    return valores;
  }
  // A stored sale with a live, a cancelled and another live item.
  void VendaGuardada(int64_t id, const char* status, const char* tipo) {
    Exec("INSERT INTO vendas (idVenda, idCliente, status, tipo, dtVenda, vTotal, obs) VALUES (" + std::to_string(id) +
         ", 15, '" + status + "', '" + tipo + "', '2024-03-01', 14, 'ENTREGAR')");
    // The stored total of 14 comes from the live items: 2 x 4 less a discount of 1 is 7, and 1 x 6
    // plus a surcharge of 1 is 7. The cancelled item in the middle adds nothing, and its place
    // shows whether item numbers and indexes survive loading.
    Exec("INSERT INTO itens_vendas (idVenda, idItem, idProduto, nome, qtde, valUn, vAcrescimo, vDesconto, un, tipo,"
         " cancelado) VALUES (" + std::to_string(id) + ", 1, 123, 'CANETA AZUL', 2, 4, 0, 1, 'UN', 'P', 'N'), (" +
         std::to_string(id) + ", 2, 124, 'CANETA PRETA', 1, 6, 0, 0, 'UN', 'P', 'S'), (" + std::to_string(id) +
         ", 3, 124, 'CANETA PRETA', 1, 6, 1, 0, 'UN', 'P', 'N')");
    Programa().Commit();
  }
  // The TEF service over the simulated library, with one pending transaction in its file.
  std::string TefComPendente() {
    TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
    // The service is built on a simulated library, and the transaction added after it leaves a
    // file whose path lets a test see whether it was undone.
    ServicoTef = std::make_shared<TDPOS>(std::string(VELMORA_FAKE_DTEF_DIR) + "/completa/DPOSDRV.so");
    return TransacaoPendente();
  }

  TEscolhedorScope escopoListas{std::make_shared<TEscolhedorQt>()};
  std::unique_ptr<QMainWindow> principal;
};

TEST_F(ComandosVendaBalcao, F4ListsTheOpenStoredSalesAndOpensTheChosenOneWithItsLiveItems) {
  VendaGuardada(30, "A", "ESP");
  VendaGuardada(31, "C", "NOR");
  const std::string pendente = TefComPendente();
  Abrir();
  int linhas = -1;
  std::string titulo, tipo;
  WhenModal<TlstAuxiliar>([&](TlstAuxiliar* d) {
    titulo = d->windowTitle().toStdString();
    linhas = d->zrqAuxiliar().RecordCount();
    tipo = d->zrqAuxiliar().FieldByName("Tipo").AsString();
    d->BtnOk()->click();
  });
  Tecla(Qt::Key_F4);
  EXPECT_EQ(titulo, "Lista auxiliar de Vendas");
  EXPECT_EQ(linhas, 1) << "the cancelled sale is not offered";
  EXPECT_EQ(tipo, "ESPERA");
  ASSERT_EQ(janela->GetVenda()->GetDados().IdVenda, 30);
  ASSERT_EQ(janela->cdsItens->rowCount(), 2);
  EXPECT_EQ(Celula(0, TfrmVendaBalcao::ciItem), "001");
  EXPECT_EQ(Celula(0, TfrmVendaBalcao::ciVDesconto), "1,00");
  // The number 003 and the index 2 come from the stored position: the cancelled item keeps its
  // place in the sale's list and gets no row, so row 1 is not index 1.
  EXPECT_EQ(Celula(1, TfrmVendaBalcao::ciItem), "003");
  EXPECT_EQ(Celula(1, TfrmVendaBalcao::ciVAcrescimo), "1,00");
  EXPECT_EQ(Celula(1, TfrmVendaBalcao::ciIndex), "2");
  EXPECT_EQ(Texto(janela->edtNome), "MARIA");
  EXPECT_EQ(Texto(janela->edtCpfCnpj), "12345678909");
  EXPECT_EQ(Texto(janela->edtCidade), "CAMPINAS");
  EXPECT_EQ(Texto(janela->edtUF), "SP");
  EXPECT_EQ(Texto(janela->EdtBairro), "CENTRO");
  EXPECT_EQ(Texto(janela->edtLogradouro), "RUA A");
  EXPECT_EQ(Texto(janela->edtNumero), "10");
  EXPECT_EQ(Texto(janela->edtObservacao), "ENTREGAR");
  EXPECT_EQ(Texto(janela->LabelTotal), "14,00");
  EXPECT_TRUE(janela->VendaAberta());
  EXPECT_TRUE(VendaEmAndamento);
  EXPECT_EQ(Texto(janela->lblAviso), "VENDA");
  EXPECT_FALSE(janela->edtNome->isReadOnly());
  // Loading a stored sale also drops the card payments left pending: the file goes and the
  // service's list is empty.
  EXPECT_FALSE(fs::exists(pendente));
  EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 0);
  EXPECT_FALSE(janela->pnlSubtotal->isVisible());
  EXPECT_FALSE(janela->pnlPgtoAntecipado->isVisible());

  // Cancelling the list leaves the sale on the screen.
  WhenModal<TlstAuxiliar>([](TlstAuxiliar* d) { d->BtnCancel()->click(); });
  Digitar("V");
  EXPECT_EQ(janela->cdsItens->rowCount(), 2);
}

TEST_F(ComandosVendaBalcao, AbrirVendaShowsTheAskedPanelsAndNamesItsErrors) {
  VendaGuardada(30, "A", "NOR");
  Abrir();
  janela->Delivery = true;
  // Both flags are on, so the panels that stayed hidden after F4 appear here, and the sale is
  // marked for partial payment.
  janela->AbrirVenda(true, true, 30);
  EXPECT_TRUE(janela->pnlSubtotal->isVisible());
  EXPECT_TRUE(janela->pnlTaxas->isVisible());
  EXPECT_TRUE(janela->pnlPgtoAntecipado->isVisible());
  EXPECT_EQ(Texto(janela->lbTituloTaxas), "TAXA DE ENTREGA");
  EXPECT_TRUE(janela->GetVenda()->GetPagamentoParcial());
  EXPECT_EQ(Texto(janela->lbSubtotal), "14,00");
  // The exchange shows the rows without surcharge and discount.
  janela->MostrarVenda(false);
  ASSERT_EQ(janela->cdsItens->rowCount(), 2);
  EXPECT_EQ(Celula(0, TfrmVendaBalcao::ciVDesconto), "");
  EXPECT_EQ(Celula(1, TfrmVendaBalcao::ciVAcrescimo), "");
  // The surcharge cell is blank but the total still includes it: 6 plus 1.
  EXPECT_EQ(Celula(1, TfrmVendaBalcao::ciTotal), "7,00");

  // Without a sale object the method must raise its own error, with its name in front of the text.
  janela->SetVenda(nullptr);
  try {
    janela->AbrirVenda(false, false, 30);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "AbrirVenda.Selecione uma venda.");
  }
}

TEST_F(ComandosVendaBalcao, HoldingAsksThenShowsTheFacadesRefusalAndKeepsTheSale) {
  Abrir();
  janela->btnGravar->show();
  // An empty sale asks nothing.
  Tecla(Qt::Key_F11);
  EXPECT_TRUE(dialogs.Calls().empty());
  janela->LancaProduto("2*123");
  ASSERT_EQ(janela->cdsItens->rowCount(), 1);
  janela->edtNome->setText("JOSE");
  dialogs.QueueMensagem(IDNO);
  janela->edtLancamento->setFocus();
  Tecla(Qt::Key_F11);
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja gravar a venda?"});
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONQUESTION | MB_YESNO);
  dialogs.Clear();
  dialogs.QueueMensagem(IDYES);
  Digitar("G");
  // TVenda's own Gravar refuses, which is why a later test brings a subclass that stores. By then
  // the window has already marked the sale as held and copied the typed name to the customer, and
  // the refusal leaves both.
  EXPECT_EQ(Mensagens(), (std::vector<std::string>{"Deseja gravar a venda?", "Módulo não suportado."}));
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONERROR);
  EXPECT_EQ(janela->GetVenda()->GetDados().Tipo, "ESP");
  EXPECT_EQ(janela->GetVenda()->GetDados().Cliente->Razaosocial, "JOSE");
  EXPECT_EQ(janela->cdsItens->rowCount(), 1);
  EXPECT_EQ(janela->GetVenda()->GetDados().Itens.Count(), 1);
  EXPECT_TRUE(janela->VendaAberta());
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM vendas"), "0");
}

// A facade that stores held sales through its sale store, or fails with an exception.
class TVendaGravavel : public TVenda {
 public:
  // Overrides the one step that TVenda refuses, so the window's commit and rollback around it can
  // be tested. With falhar it throws before anything is stored.
  TVendaGravavel(db::TConnection& conexao, bool falhar) : TVenda(conexao, TModoVenda::VendaBalcao), fFalhar(falhar) {}
  TReturnBoolean Gravar() override {
    if (fFalhar) throw Exception("sem espaço");
    // The sale's store writes the rows and reports through r; the test then checks from another
    // connection that they were committed.
    TReturnBoolean r;
    GetVendaBlo().Gravar(r);
    return r;
  }

 private:
  bool fFalhar;
};

TEST_F(ComandosVendaBalcao, AHeldSaleIsCommittedAndTheWindowResetOrAFailureRollsBack) {
  Abrir();
  janela->SetVenda(std::make_unique<TVendaGravavel>(Programa(), false));
  janela->btnGravar->show();
  janela->LancaProduto("2*123");
  janela->edtNome->setText("JOSE");
  janela->edtCpfCnpj->setText("123,456");
  janela->btnGravar->click();
  EXPECT_EQ(Outra("SELECT CONCAT(tipo, ':', status, ':', razaoSocial, ':', cpfCnpj, ':', dtVenda) FROM vendas"),
            "ESP:A:JOSE:123456:2024-03-03");
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM itens_vendas"), "1");
  EXPECT_EQ(janela->cdsItens->rowCount(), 0);
  EXPECT_FALSE(janela->VendaAberta());

  janela->SetVenda(std::make_unique<TVendaGravavel>(Programa(), true));
  janela->LancaProduto("1*124");
  // This row is written on the program's connection and not committed. When it is gone after the
  // failure, the window has rolled back the whole transaction and not merely left the sale
  // unsaved.
  Exec("INSERT INTO cidades (codCidade, uf, cidade) VALUES ('9000002', 'SP', 'PENDENTE')");
  dialogs.Clear();
  janela->btnGravar->click();
  EXPECT_EQ(Mensagens().back(), "TfrmVendaBalcao.btnGravarClick: sem espaço");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM cidades WHERE codCidade = '9000002'"), "0");
  EXPECT_EQ(janela->cdsItens->rowCount(), 1);
}

TEST_F(ComandosVendaBalcao, ATypedCustomerKeyOpensThatActiveCustomerWithoutTheList) {
  Abrir();
  Digitar("E15");
  EXPECT_TRUE(dialogs.Calls().empty());
  EXPECT_EQ(janela->GetVenda()->GetDados().Cliente->Idpessoa(), 15);
  EXPECT_EQ(Texto(janela->edtNome), "MARIA");
  EXPECT_EQ(Texto(janela->edtCpfCnpj), "12345678909");
  EXPECT_EQ(Texto(janela->edtCidade), "CAMPINAS");
  EXPECT_EQ(Texto(janela->edtUF), "SP");
  EXPECT_EQ(Texto(janela->EdtBairro), "CENTRO");
  EXPECT_EQ(Texto(janela->edtNumero), "10");
  // A customer loaded from the register locks the name field and the city button, in contrast to a
  // name typed by hand.
  EXPECT_TRUE(janela->edtNome->isReadOnly());
  EXPECT_FALSE(janela->btnCidade->isEnabled());
  EXPECT_TRUE(janela->edtLancamento->text().isEmpty());
  EXPECT_TRUE(janela->edtLancamento->hasFocus());
  // A missing, an inactive and a malformed key.
  for (const auto& [texto, chave] : {std::pair{"E99", "99"}, {"E16", "16"}, {"EAC", "AC"}}) {
    dialogs.Clear();
    Digitar(texto);
    ASSERT_EQ(Mensagens(), std::vector<std::string>{std::string("O cliente ") + chave + " não foi encontrado"});
    EXPECT_EQ(dialogs.Last().Titulo, "Lista auxiliar de Cliente");
    EXPECT_EQ(dialogs.Last().Flags, MB_ICONINFORMATION);
  }
  EXPECT_EQ(janela->GetVenda()->GetDados().Cliente->Idpessoa(), 15);
}

TEST_F(ComandosVendaBalcao, TheChosenCustomersDiscountIsOfferedAtTheFinish) {
  Abrir();
  Digitar("E15");
  janela->LancaProduto("1*123");
  ASSERT_EQ(janela->cdsItens->rowCount(), 1);
  bool dialogo = false;
  WhenModal<TfrmFinalizaVendaBalcao>([&](TfrmFinalizaVendaBalcao* d) {
    // The flag is set from the pointer, so a missing dialog fails the check on the flag instead of
    // ending in a null access.
    dialogo = d != nullptr;
    if (d) d->BtnCancel->click();
  });
  janela->edtLancamento->setFocus();
  Tecla(Qt::Key_F6);
  EXPECT_TRUE(dialogo);
  // MARIA's discount of 5 brings up this question on the way to the finish; cancelling the finish
  // dialog keeps the sale on the window.
  EXPECT_EQ(Mensagens(),
            std::vector<std::string>{"Cliente tem um desconto pré-cadastrado, deseja aplicar na venda?"});
  EXPECT_EQ(janela->cdsItens->rowCount(), 1);
}

TEST_F(ComandosVendaBalcao, TheLetterEAloneListsEveryActiveCustomer) {
  Abrir();
  std::vector<std::string> nomes;
  WhenModal<TlstAuxiliar>([&](TlstAuxiliar* d) {
    nomes = ColunaDaLista(*d, "Razão Social");
    // The filter comes after the names are read, since it narrows the list towards ANA, the row
    // that OK then takes.
    d->SetFiltro("ANA", false);
    d->BtnOk()->click();
  });
  Digitar("E");
  EXPECT_EQ(nomes, (std::vector<std::string>{"CLIENTE VENDA BALCÃO", "MARIA", "ANA"}));
  EXPECT_EQ(janela->GetVenda()->GetDados().Cliente->Idpessoa(), 18);
  EXPECT_EQ(Texto(janela->edtNome), "ANA");
  // focusWidget names the child that holds or would regain the focus, so the check does not depend
  // on the window being active again after the dialog.
  EXPECT_EQ(janela->focusWidget(), janela->edtLancamento);
}

TEST_F(ComandosVendaBalcao, TheCityListKeepsToTheCompanysStateAndMovesToTheDistrict) {
  Abrir();
  janela->LancaProduto("1*123");
  ASSERT_TRUE(janela->btnCidade->isEnabled());
  std::vector<std::string> cidades;
  WhenModal<TlstAuxiliar>([&](TlstAuxiliar* d) {
    EXPECT_EQ(d->windowTitle(), "Lista auxiliar de Cidades");
    cidades = ColunaDaLista(*d, "Cidade");
    d->SetFiltro("PAULO", false);
    d->BtnOk()->click();
  });
  janela->btnCidade->click();
  // RIO DE JANEIRO is missing because the list keeps to the company's state, SP.
  EXPECT_EQ(cidades, (std::vector<std::string>{"CAMPINAS", "SAO PAULO"}));
  const TPessoaDto& cliente = *janela->GetVenda()->GetDados().Cliente;
  EXPECT_EQ(cliente.Codcidade, "3550308");
  EXPECT_EQ(cliente.Cidade, "SAO PAULO");
  EXPECT_EQ(cliente.Uf, "SP");
  EXPECT_EQ(Texto(janela->edtCidade), "SAO PAULO");
  EXPECT_EQ(Texto(janela->edtUF), "SP");
  EXPECT_EQ(janela->focusWidget(), janela->EdtBairro);

  WhenModal<TlstAuxiliar>([](TlstAuxiliar* d) { d->BtnCancel()->click(); });
  janela->btnCidade->click();
  // Cancelling keeps the city and sends the focus back to the name, whereas a choice moves on to
  // the district.
  EXPECT_EQ(janela->focusWidget(), janela->edtNome);
  EXPECT_EQ(cliente.Codcidade, "3550308");
}

TEST_F(ComandosVendaBalcao, TheTefMenuReachesTheServiceAndSwallowsItsErrors) {
  const fs::path diario = pasta.Path() / "diario.txt", controle = pasta.Path() / "controle.txt";
  std::ofstream(controle) << "diario=" << diario.string() << "\n";
  // The fake library finds its control file through this variable, and the control file names the
  // diary where it notes its calls. Both are set up before the service that loads the library is
  // created.
  setenv("DTEF_FAKE_CONTROLE", controle.c_str(), 1);
  TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
  ServicoTef = std::make_shared<TDPOS>(std::string(VELMORA_FAKE_DTEF_DIR) + "/completa/DPOSDRV.so");
  Abrir();
  ASSERT_TRUE(janela->btnTEF->isVisible());
  const QList<QAction*> entradas = janela->pTef->actions();
  ASSERT_EQ(entradas.size(), 3);
  for (QAction* a : entradas) a->trigger();
  std::vector<std::string> chamadas;
  std::ifstream in(diario);
  // Loading and unloading are noted in the diary as well; left in, they would shift the positions
  // checked below.
  for (std::string l; std::getline(in, l);)
    if (l != "load" && l != "unload") chamadas.push_back(l);
  // In menu order: the reprint, the prize with 0 and 0, the cancellation.
  std::vector<std::string> nomes;
  for (const std::string& c : chamadas) nomes.push_back(c.substr(0, c.find('(')));
  ASSERT_GE(nomes.size(), 3u);
  EXPECT_EQ(nomes[0], "TransacaoReimpressaoCupom");
  EXPECT_EQ(chamadas[1].rfind("TransacaoResgatePremio(000000|0", 0), 0u) << chamadas[1];
  EXPECT_EQ(nomes[2], "TransacaoCancelamentoPagamento");

  // Without its library every entry raises inside, and the operator sees nothing.
  ServicoTef = std::make_shared<TDPOS>((pasta.Path() / "nada" / "DPOSDRV.so").string());
  dialogs.Clear();
  // The same menu actions reach the new service, as they look up ServicoTef when they are
  // triggered and keep no copy.
  for (QAction* a : entradas) a->trigger();
  EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(ComandosVendaBalcao, TheAdministrativeCashEntriesDoNothing) {
  TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(1);
  Abrir();
  janela->LancaProduto("1*123");
  const std::string caixas = Valor("SELECT COUNT(*) FROM caixas");
  for (QAction* a : janela->pFuncoesADM->actions()) {
    const std::string texto = a->text().toStdString();
    // The reprint entry is left out because it opens a modal list that would wait for an answer.
    if (texto == "Reimprimir Venda" || a->isSeparator()) continue;
    a->trigger();
  }
  EXPECT_TRUE(dialogs.Calls().empty());
  EXPECT_EQ(janela->cdsItens->rowCount(), 1);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM caixas"), caixas);
}

TEST_F(ComandosVendaBalcao, ClosingAnEmptyWindowRollsBackSetsTheShortcutsAndLeavesTheRegistry) {
  TfrmVendaBalcao& venda = AbrirNaPrincipal();
  QAction processo("Processo"), contas("Contas");
  venda.MenuProcesso = &processo;
  venda.MenuContas = &contas;
  // What another window posted and did not commit.
  Exec("INSERT INTO cidades (codCidade, uf, cidade) VALUES ('9000001', 'SP', 'PENDENTE')");
  // Valor reads on the program's own connection and so sees the uncommitted row, which proves that
  // its later absence comes from the rollback.
  ASSERT_EQ(Valor("SELECT COUNT(*) FROM cidades WHERE codCidade = '9000001'"), "1");
  ASSERT_EQ(MDI->FindForm("TfrmVendaBalcao"), &venda);
  venda.btnSair->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(MDI->FindForm("TfrmVendaBalcao"), nullptr);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM cidades WHERE codCidade = '9000001'"), "0");
  // F8 and F11 cancel and hold a sale while this window is in use; on closing, the keys go to the
  // two menu entries.
  EXPECT_EQ(processo.shortcut(), QKeySequence(Qt::Key_F8));
  EXPECT_EQ(contas.shortcut(), QKeySequence(Qt::Key_F11));
  EXPECT_FALSE(VendaEmAndamento);
}

TEST_F(ComandosVendaBalcao, FullScreenTakesTheMainWindowsMenuAndBorderAndGivesThemBack) {
  TfrmVendaBalcao& venda = AbrirNaPrincipal();
  QWidget* menu = principal->menuBar();
  venda.MainMenu = principal->menuBar();
  venda.TelaCheia();
  EXPECT_TRUE(venda.EmTelaCheia());
  EXPECT_FALSE(menu->isVisible());
  EXPECT_TRUE(principal->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(principal->isMaximized());
  EXPECT_EQ(principal->pos(), QPoint(0, 0));
  EXPECT_EQ(venda.findChild<QWidget*>("pnlCabecalho")->height(), 105);
  venda.SairTelaCheia();
  EXPECT_TRUE(menu->isVisible());
  EXPECT_FALSE(principal->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(principal->isVisible());
  // Leaving full screen keeps the sale window open but minimised inside the main window.
  EXPECT_TRUE(qobject_cast<QMdiSubWindow*>(venda.parentWidget())->isMinimized());

  // Closing in full screen gives the main window back as well.
  venda.TelaCheia();
  // The test does not call SairTelaCheia this time, so the menu and the border come back through
  // the closing itself.
  venda.btnSair->click();
  EXPECT_TRUE(menu->isVisible());
  EXPECT_FALSE(principal->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(ComandosVendaBalcao, FullScreenWithoutTheMainWindowNamesItsStep) {
  Abrir();
  // Pointers to members run both methods through the same check. Abrir gives the window no main
  // window, and each method puts its own name before the shared text.
  for (const auto& [passo, nome] : {std::pair{&TfrmVendaBalcao::EntrarTelaCheia, "EntrarTelaCheia."},
                                    {&TfrmVendaBalcao::SairTelaCheia, "SairTelaCheia."}}) {
    try {
      (janela.get()->*passo)();
      ADD_FAILURE() << nome;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), std::string(nome) + "Janela principal não definida.");
    }
  }
}

// The SEFAZ status check of the opening window against the loopback simulator, with the company's
// certificate and endpoint table in the program folder.
class StatusSefazVendaBalcao : public ComandosVendaBalcao {
 protected:
  void SetUp() override {
    ComandosVendaBalcao::SetUp();
    if (HasFatalFailure()) return;
    // The simulator's certificates are valid now, not on the fixture's day.
    SetNowSource(nullptr);
    // Emitters and PINs kept from an earlier test would go on with its certificate and settings,
    // so both are forgotten before the new ones are written.
    nfe::TEmissorNFe::DescartarTudo();
    TDFeWinCrypt::EsquecerPINs();
    ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema);
    // A fixed offset of minus three hours, in seconds, makes the test independent of the machine's
    // time zone.
    DefinirFonteFusoHorario([] { return -3L * 3600; });
    SetSleepHandler([](int) {});
    sim.WriteEndpointFile(pasta.Path() / "DAZoNFeServicos.ini", true);
    // The simulator uses its own certificate authority, so that authority's file is put into the
    // program folder for the connection to be accepted.
    fs::copy_file(sim.CaFile(), pasta.Path() / "CertificadosConfiaveis.pem");
    // The same company number as in the empresa row below, there written with punctuation, so
    // certificate and issuer agree.
    const fakes::TTaxpayerCertificate cert = sim.IssueTaxpayer("11222333000181");
    std::ofstream(pasta.Path() / "certificado.pfx", std::ios::binary) << cert.pkcs12;
    const std::string enviadas = (pasta.Path() / "enviadas").string() + "/",
                      retorno = (pasta.Path() / "retorno").string() + "/";
    fs::create_directories(enviadas);
    fs::create_directories(retorno);
    Exec("INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, uf, crt, ambiente, cidade, contadorNome, contadoruf,"
         " contadorEMail, enviadas, retorno, idToken, csc) VALUES ('Loja Exemplo Ltda', 'Loja', '11.222.333/0001-81',"
         " 'SP', 3, 2, 'Sao Paulo', '', '', '', '" + enviadas + "', '" + retorno + "', '1', 'CSC-DE-TESTE')");
    Programa().Commit();
    // DadosEmpresa is a copy in memory and has to be loaded again to hold the row just inserted.
    CarregarEmpresa(dm->zqEmpresa, DadosEmpresa);
    for (const auto& [chave, valor] : std::initializer_list<std::pair<const char*, std::string>>{
             {"EmissorNFe", "0"},
             {"pastaSchemas", testsupport::PastaSchemasNFe()},
             {"TipoCertificado", "0"},
             {"CaminhoCertificado", (pasta.Path() / "certificado.pfx").string()},
             {"SenhaCertificado", cert.password}})
      SetConfig("NFe", chave, valor, Programa(), true);
  }
  void TearDown() override {
    janela.reset();
    // The emitters work on the program's connection: they go before it.
    nfe::TEmissorNFe::DescartarTudo();
    DefinirFonteFusoHorario(nullptr);
    ComandosVendaBalcao::TearDown();
  }

  fakes::TSefazSimulator sim;
};

TEST_F(StatusSefazVendaBalcao, TheOpeningCheckAsksTheStatusOnlyWithNfceAndShowsAnError) {
  Abrir();
  ASSERT_TRUE(janela->TimerSefaz->isActive());
  EXPECT_TRUE(janela->TimerSefaz->isSingleShot());
  EXPECT_EQ(janela->TimerSefaz->interval(), 500);
  // Called directly, so the test does not have to wait the 500 ms; the method also stops the
  // timer, and without NFC-e it sends no request.
  janela->TimerSefazTimer();
  EXPECT_FALSE(janela->TimerSefaz->isActive());
  EXPECT_TRUE(sim.RequestsOf("NfeStatusServico").empty());

  SetConfig("NFCe", "ativado", true, Programa(), true);
  janela->TimerSefazTimer();
  // The call before this one left the simulator's list empty, so the one entry is the request of
  // this second call.
  EXPECT_EQ(sim.RequestsOf("NfeStatusServico").size(), 1u);
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty())
      << dialogs.CallsOf(TDialogCallKind::Mensagem).front().Texto;

  // The simulator answers the next status request with code 108 and this reason, and the window
  // shows the reason to the operator after its own line.
  sim.Script("NfeStatusServico", fakes::TSefazScript::Code(108, "Servico Paralisado Momentaneamente"));
  janela->TimerSefazTimer();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{
                             "Erro ao verificar comunicação com o servidor da Sefaz.\rServico Paralisado Momentaneamente"});
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONERROR);
  EXPECT_EQ(dialogs.Last().Titulo, "Venda Balcão");
}

}  // namespace
