// The fiscal-files window offscreen on the whole schema, clock at 10 March 2024: the period, the settings it
// keeps, the accountant's address and the files it writes.
#include "sped/forms/frm_sped.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/empresa.h"
#include "base/forms/date_edit_ex.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "registry/correcoes.h"
#include "sped/entrega_arquivos.h"
#include "support/file_bytes.h"
#include "support/mdi_forms_test.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the real window against the fixture's connection with scripted dialogs. A test sets the
// controls, queues the answers the operator would give, and presses the button through Falha.
class JanelaSped : public testsupport::MdiFormsTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, so that whatever is built there already sees this date. The
    // window's default period comes from it: 10 March gives 1 to 29 February, 2024 being a leap
    // year.
    SetNowSource([] { return EncodeDateTime(2024, 3, 10, 9, 0, 0); });
    MdiFormsTest::SetUp();
    if (HasFatalFailure()) return;
    DadosEmpresa.RazaoSocial = "Padaria São José";
    DadosEmpresa.CNPJ = "12345678000190";
    DadosEmpresa.UF = "CE";
    // With several company rows, the accountant test can tell an update of all of them from an
    // update of one.
    ExecutarComitado("INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj) VALUES ('A', 'A', '1'), ('B', 'B', '2')");
  }
  std::unique_ptr<TfrmSped> Nova() {
    auto f = std::make_unique<TfrmSped>(dm->FDConnection);
    // Every window made here clears both XML members of the delivery object through this hook, so
    // the delivery runs without them.
    f->PrepararEntrega = [](TEntregaArquivos& e) {
      e.XMLsNFe = nullptr;
      e.XMLsSat = nullptr;
    };
    return f;
  }
  // Presses the button and returns the text of the exception, or "" when none came out. An empty
  // result does not mean that files were written: a refused period and a cancelled folder give it
  // too. Exceptions of other types are not caught and fail the test.
  std::string Falha(TfrmSped& f) {
    try {
      f.btnGerarClick();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }

  testsupport::TempDir pasta;
};

TEST_F(JanelaSped, ThePeriodIsThePreviousMonthAndTheInventoryFollowsTheEndDate) {
  auto f = Nova();
  EXPECT_EQ(f->mcInicio->selectedDate(), QDate(2024, 2, 1));
  EXPECT_EQ(f->mcFim->selectedDate(), QDate(2024, 2, 29));
  EXPECT_TRUE(f->cbGerarInventario->isChecked());
  EXPECT_TRUE(f->dtpInventario->isEnabled());
  // The inventory date is the last day of the year before the period's end: an end in February
  // 2024 gives 31 December 2023, and one in March 2025 gives 31 December 2024. The box is ticked
  // for the February end and cleared for the March one, and the date field is enabled along with
  // it.
  EXPECT_EQ(f->dtpInventario->Date(), EncodeDate(2023, 12, 31));
  EXPECT_TRUE(f->GravarDadosECF());
  EXPECT_TRUE(f->GravarDadosLMC());
  f->mcFim->setSelectedDate(QDate(2025, 3, 5));
  // Choosing a date from code does not emit the calendar's clicked signal, so the handler is
  // called directly.
  f->mcFimClick();
  EXPECT_FALSE(f->cbGerarInventario->isChecked());
  EXPECT_FALSE(f->dtpInventario->isEnabled());
  EXPECT_EQ(f->dtpInventario->Date(), EncodeDate(2024, 12, 31));

  // The chosen origin is kept even when the folder dialog is cancelled.
  f->cbCSTs->setCurrentIndex(1);
  EXPECT_EQ(f->cbCSTs->currentText().toStdString(), "[1] Movimentação");
  // An empty optional stands for a folder dialog closed without a choice.
  dialogs.QueuePasta(std::nullopt);
  EXPECT_EQ(Falha(*f), "");
  EXPECT_EQ(Comitado("SELECT valor FROM configuracoes WHERE grupo = 'FORTES' AND chave = 'ORIGEMCSTS'"),
            "1");
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty());
  // A second window reads the stored origin back, which shows that it survives the first one.
  EXPECT_EQ(Nova()->cbCSTs->currentIndex(), 1);
}

TEST_F(JanelaSped, TheCalendarsTheirMonthArrowsAndTheInventoryDateHaveAccessibleNames) {
  auto f = Nova();
  auto nome = [](QWidget* w) {
    // A missing widget or interface gives "(none)", so the comparison fails with a readable value
    // instead of a null pointer being followed.
    QAccessibleInterface* i = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return i ? i->text(QAccessible::Name).toStdString() : std::string("(none)");
  };
  // The arrows belong to Qt's calendar and are reached by the object names Qt gives them; if one
  // were not found, its null pointer would go through nome like the rest.
  const std::vector<std::pair<QWidget*, std::string>> casos = {
      {f->mcInicio, "Inicio"},
      {f->mcFim, "Fim"},
      {f->mcInicio->findChild<QToolButton*>("qt_calendar_prevmonth"), "Mês anterior"},
      {f->mcInicio->findChild<QToolButton*>("qt_calendar_nextmonth"), "Próximo mês"},
      {f->mcFim->findChild<QToolButton*>("qt_calendar_prevmonth"), "Mês anterior"},
      {f->mcFim->findChild<QToolButton*>("qt_calendar_nextmonth"), "Próximo mês"},
      {f->dtpInventario, "Data do Inventário"},
  };
  for (const auto& [w, esperado] : casos) EXPECT_EQ(nome(w), esperado);
}

TEST_F(JanelaSped, APeriodThatEndsBeforeItStartsIsRefusedBeforeAnythingIsAskedOrWritten) {
  DadosEmpresa.Contador.EMail = "contabil@escritorio.cnt.br";
  auto f = Nova();
  f->cbSintegra->setChecked(true);
  // Changes the origin from its default so that the last check can tell whether the refusal came
  // before it was saved.
  f->cbCSTs->setCurrentIndex(1);
  f->mcInicio->setSelectedDate(QDate(2024, 2, 10));
  // One day before the start, the smallest period that is the wrong way round.
  f->mcFim->setSelectedDate(QDate(2024, 2, 9));
  // Queued but not to be used: the single recorded call below has to be the refusal, not the
  // folder dialog.
  dialogs.QueuePasta(pasta.Path().string());
  EXPECT_EQ(Falha(*f), "");
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Last().Kind, TDialogCallKind::Mensagem);
  EXPECT_EQ(dialogs.Last().Texto, "A data final do período é anterior à data inicial.");
  EXPECT_EQ(dialogs.Last().Titulo, "SPED");
  EXPECT_EQ(dialogs.Last().Flags, 64);
  EXPECT_TRUE(fs::is_empty(pasta.Path()));
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM configuracoes WHERE grupo = 'fortes' AND chave = 'OrigemCSTs'"),
            "0");
}

TEST_F(JanelaSped, AnEmptyAccountantAddressIsAskedAndChecked) {
  auto f = Nova();
  // Leaves no file to write, so the test sees only the question about the address and its check.
  f->cbEfd->setChecked(false);
  // In turn: a domain without a dot, a domain that begins with one, and a line break that would
  // carry an extra header into a mail.
  for (const char* invalido : {"a@b", "x@.com", "contabil@x.com\r\nBcc: y@z.com"}) {
    SCOPED_TRACE(invalido);
    // Drops the calls of the previous address, so the count of notices below belongs to this one
    // alone.
    dialogs.Clear();
    dialogs.QueuePasta(pasta.Path().string());
    dialogs.QueueTexto(std::string(invalido));
    EXPECT_EQ(Falha(*f), "");
    const auto avisos = dialogs.CallsOf(TDialogCallKind::Mensagem);
    ASSERT_EQ(avisos.size(), 2u);
    EXPECT_EQ(avisos[0].Texto,
              "O email do contador está em branco.\rPor favor informe o email do contador para gerar o arquivo");
    EXPECT_EQ(avisos[1].Texto, "E-mail inválido");
    // A refused address is not kept, so the next pass finds the field empty and asks again.
    EXPECT_EQ(DadosEmpresa.Contador.EMail, "");
  }
  // Accepted and stored in every company row; nothing to write: no final question.
  dialogs.Clear();
  dialogs.QueuePasta(pasta.Path().string());
  dialogs.QueueTexto(std::string("contabil@escritorio.cnt.br"));
  EXPECT_EQ(Falha(*f), "");
  EXPECT_EQ(DadosEmpresa.Contador.EMail, "contabil@escritorio.cnt.br");
  // Compared with the table's own count rather than a number, so rows made by the base fixture are
  // covered as well.
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM empresa WHERE contadorEMail = 'contabil@escritorio.cnt.br'"),
            Comitado("SELECT COUNT(*) FROM empresa"));
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
  EXPECT_TRUE(fs::is_empty(pasta.Path()));
}

TEST_F(JanelaSped, OnlySintegraIsWrittenPackedAndItsFolderOpened) {
  DadosEmpresa.Contador.EMail = "contabil@escritorio.cnt.br";
  // A recording file manager first on the path; its record appears whole (written aside, then renamed), so the
  // wait below never reads it half written.
  fs::create_directories(pasta / "bin");
  const fs::path registro = pasta / "aberto.txt";
  // The script stands in for the desktop's opener and records its first argument, the folder it
  // was asked to show.
  WriteFileBytes(pasta / "bin" / "xdg-open", "#!/bin/sh\necho \"$1\" > '" + registro.string() + ".tmp' && mv '" +
                                                 registro.string() + ".tmp' '" + registro.string() + "'\n");
  // Without the execute permission the search along the path would pass over the script.
  fs::permissions(pasta / "bin" / "xdg-open", fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  // The old path stays behind the new folder, because the script still needs mv from it. It is
  // kept in a variable to be put back later in the test.
  setenv("PATH", ((pasta / "bin").string() + ":" + path).c_str(), 1);
  // The output has a folder of its own, apart from the script and its record.
  fs::create_directories(pasta / "saida");

  auto f = Nova();
  f->cbEfd->setChecked(false);
  f->cbSintegra->setChecked(true);
  dialogs.QueuePasta((pasta / "saida").string());
  dialogs.QueueMensagemTempo(2);  // no upload service: no mail
  // Answers the final question checked below; after this answer the folder is opened.
  dialogs.QueueMensagem(6);
  EXPECT_EQ(Falha(*f), "");
  EXPECT_TRUE(fs::exists(pasta / "saida" / "SINTEGRA_20240201_20240229.txt"));
  EXPECT_TRUE(fs::exists(pasta / "saida" / "SINTEGRA_20240201_20240229.zip"));
  const auto perguntas = dialogs.CallsOf(TDialogCallKind::Mensagem);
  ASSERT_EQ(perguntas.size(), 1u);
  EXPECT_EQ(perguntas[0].Texto, "Deseja ir para o local do(s) arquivo(s)?");
  EXPECT_EQ(perguntas[0].Titulo, "Arquivo(s) gerado(s) scom sucesso!");
  // The opener is a process of its own and may finish after the button returns. The loop ends as
  // soon as the record exists and gives up after 6000 waits of 10 ms, about a minute.
  for (int i = 0; i < 6000 && !fs::exists(registro); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The line break is added by echo; the argument itself is the bare folder.
  EXPECT_EQ(ReadFileBytes(registro), (pasta / "saida").string() + "\n");
  // The month stored is that of the clock, March, not the February of the period.
  EXPECT_EQ(Comitado("SELECT valor FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = 'MESSPED'"),
            "03/2024");

  // A writer's failure comes back under the window's name.
  setenv("PATH", path.c_str(), 1);
  // With 0 as the payment day the EFD writer throws, which gives the window an error to pass on.
  DadosEmpresa.DiaPagamentoICMS = 0;
  f->cbEfd->setChecked(true);
  dialogs.QueuePasta((pasta / "saida").string());
  const std::string erro = Falha(*f);
  // Only the beginning is compared: the window's method first, then the writer's, each ended by a
  // carriage return. The rest of the text is left free.
  EXPECT_EQ(erro.rfind("TfrmSped.btnSalvarClick:\rTEFD.Salvar\r", 0), 0u) << erro;
}

TEST_F(JanelaSped, AnEfdWithDataErrorsKeepsItsErrorFileAndStopsBeforeSintegraAndTheDelivery) {
  DadosEmpresa.Contador.EMail = "contabil@escritorio.cnt.br";
  DadosEmpresa.DiaPagamentoICMS = 10;
  DadosEmpresa.Perfil = "A";
  std::vector<int> pausas;
  // Replaces real waiting. The lambda refers to a local vector, so the handler is taken off right
  // after the button, before an ASSERT could leave the test.
  SetSleepHandler([&pausas](int ms) { pausas.push_back(ms); });
  // A February note without series, number or key.
  ExecutarComitado("INSERT INTO movimentacao (idMovimentacao, stMov, modoMov, tpNota, dtMovimentacao, dtEmissao, "
                   "docProprio) VALUES (1, 'E', 'S', 'NFe', '2024-02-10', '2024-02-10', 'S')");
  auto f = Nova();
  // Ticked so that the missing SINTEGRA file below shows the stop and not an option left off.
  f->cbSintegra->setChecked(true);
  dialogs.QueuePasta(pasta.Path().string());
  const std::string erro = Falha(*f);
  SetSleepHandler(nullptr);
  EXPECT_EQ(erro, "");
  const auto avisos = dialogs.CallsOf(TDialogCallKind::MensagemTempo);
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0].Texto,
            "ATENÇÃO!!!\rForam encontrados erros durante o rocesso de exportação dos dados para o SPED.");
  EXPECT_EQ(avisos[0].Titulo, "SPED");
  EXPECT_EQ(avisos[0].Segundos, 5u);
  EXPECT_FALSE(avisos[0].BloquearTudo);
  // Only the error file: no EFD, no SINTEGRA, no archive; no delivery and no final question.
  std::vector<std::string> arquivos;
  for (const auto& a : fs::directory_iterator(pasta.Path())) arquivos.push_back(a.path().filename().string());
  // Compares the whole folder, so an unexpected extra file fails the test as much as a missing
  // one.
  ASSERT_EQ(arquivos, std::vector<std::string>{"EFD_20240201_20240229_Erros.txt"});
  EXPECT_NE(ReadFileBytes(pasta / "EFD_20240201_20240229_Erros.txt").find("Campo serie em branco"), std::string::npos);
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty());
  // No row exists for the month, because it is stored only on a run that gets past the EFD. The
  // origin below is already there, so it is saved before the writing starts.
  EXPECT_EQ(Comitado("SELECT valor FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = 'MESSPED'"),
            "<none>");
  EXPECT_EQ(Comitado("SELECT valor FROM configuracoes WHERE grupo = 'FORTES' AND chave = 'ORIGEMCSTS'"),
            "0");
}

TEST_F(JanelaSped, AProductWithoutTaxesIsListedAndAClickOnItsNoticeOpensTheProductAtTheField) {
  DadosEmpresa.Contador.EMail = "contabil@escritorio.cnt.br";
  DadosEmpresa.DiaPagamentoICMS = 10;
  DadosEmpresa.Perfil = "A";
  SetSleepHandler([](int) {});
  // A product the XML import created without taxes, bought in February.
  ExecutarComitado("INSERT INTO produtos (idProduto, nome, un) VALUES (80, 'IMPORTADO', 'UN')");
  ExecutarComitado("INSERT INTO movimentacao (idMovimentacao, stMov, modoMov, tpNota, dtMovimentacao, dtEmissao, "
                   "docProprio, serie, numNF, chaveNFe) VALUES (1, 'E', 'E', 'NFe', '2024-02-10', '2024-02-10', 'N', "
                   "'1', 1, '23240212345678000190550010000000011000000010')");
  ExecutarComitado("INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, codCfop, cancelado) VALUES "
                   "(1, 1, 80, 1, '1102', 'N')");
  // The openers are shared by the whole process. They are cleared here to drop earlier ones, and
  // again at the end because the one registered below refers to a local vector.
  TCorrecao::LimparAbridores();
  std::vector<std::pair<std::string, TCampos>> abertos;
  // An opener takes no arguments, so it reads the product and the field from the last link
  // followed.
  TCorrecao::RegistrarAbridor(TTelas::produtos, [&abertos] {
    abertos.emplace_back(TCorrecao::UltimoLink().Id, TCorrecao::UltimoLink().Campo);
  });
  auto f = Nova();
  // A child widget counts as visible only when its window is shown, so without this the checks on
  // the list would prove nothing.
  f->show();
  EXPECT_FALSE(f->lstErros->isVisible());
  dialogs.QueuePasta(pasta.Path().string());
  EXPECT_EQ(Falha(*f), "");
  SetSleepHandler(nullptr);
  EXPECT_FALSE(fs::exists(pasta / "EFD_20240201_20240229.txt"));
  ASSERT_TRUE(f->lstErros->isVisible());
  std::vector<std::string> linhas;
  for (int i = 0; i < f->lstErros->count(); ++i) linhas.push_back(f->lstErros->item(i)->text().toStdString());
  // Built with the same function that formats notices, so the expected line carries the same link
  // to the product and field as the one in the list.
  const std::string pis =
      TCorrecao::GetMsg("PRODUTO", "Produto 80 IMPORTADO: CST do PIS em branco", TTelas::produtos, TCampos::cstPIS,
                        "80", "");
  const auto linha = std::find(linhas.begin(), linhas.end(), pis);
  // Fatal, because the position found is used next to pick the item.
  ASSERT_NE(linha, linhas.end()) << testing::PrintToString(linhas);
  // The operator clicks the notice.
  QListWidgetItem* item = f->lstErros->item(static_cast<int>(linha - linhas.begin()));
  // Brings the item into view first, since a click can only land on what the viewport shows.
  f->lstErros->scrollToItem(item);
  // The click goes to the viewport and not to the list, because visualItemRect is given in the
  // viewport's coordinates.
  QTest::mouseClick(f->lstErros->viewport(), Qt::LeftButton, {}, f->lstErros->visualItemRect(item).center());
  // Exactly one opening, with the product's id and the field the notice names, so a single click
  // does not open it twice.
  EXPECT_EQ(abertos, (std::vector<std::pair<std::string, TCampos>>{{"80", TCampos::cstPIS}}));
  TCorrecao::LimparAbridores();
}

}  // namespace
