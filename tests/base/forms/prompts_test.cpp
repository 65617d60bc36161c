/*
 * Exercises the input prompts, the progress and status windows, the row list and the file and
 * folder choosers through the free functions that reach the Qt provider. The prompts and choosers
 * block, so each of those calls is preceded by a queued step that inspects the open dialog and
 * then accepts or cancels it. The progress and status windows do not block; they are read through
 * qt_ between calls. The fixture installs the provider for the length of one test, and tests that
 * change the global application folder reset it.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <memory>

#include "base/dialogs.h"
#include "base/forms/edit_ex.h"
#include "base/forms/frm_status.h"
#include "base/forms/qt_dialogs.h"
#include "support/file_dialog_seen.h"
#include "support/modal.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "support/temp_dir.h"

namespace {

class Prompts : public ::testing::Test {
 protected:
  // Clicks the buttons whose caption matches exactly. If there is none nothing happens and the
  // dialog stays open, which blocks the call under test.
  static void Press(QDialog* d, const QString& caption) {
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == caption) b->click();
  }
  TQtDialogs qt_;
  TDialogProviderScope scope_{qt_};
  // Held by the fixture so that one table entry can open the window and another close it. Being
  // the last member it is destroyed first, while the provider still exists.
  std::unique_ptr<IJanelaRotulo> fJanela;
};

TEST_F(Prompts, NumberPromptCancelledGivesZeroAndTypedTextIsFiltered) {
  WhenModal<QDialog>([](QDialog* d) {
    auto* edit = d->findChild<TEditNumericEx*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "1");
    // The offered value comes up selected, so the first typed key replaces it; otherwise the next
    // prompt would read 142 and not 42.
    EXPECT_EQ(edit->selectedText(), "1");
    Press(d, "Cancelar");
  });
  // Cancel returns 0 and not the offered 1, so a caller cannot tell it from a typed 0.
  EXPECT_EQ(InputNumero("Caixa", "Informe o número do caixa", 1), 0);

  WhenModal<QDialog>([](QDialog* d) {
    auto* edit = d->findChild<TEditNumericEx*>();
    // Letters, the minus sign, the point and the comma are refused one by one, which leaves 4 and
    // 2.
    QTest::keyClicks(edit, "4a-2.,b");
    EXPECT_EQ(edit->text(), "42");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  EXPECT_EQ(InputNumero("Caixa", "Informe o número do caixa", 1), 42);

  WhenModal<QDialog>([](QDialog* d) {
    // Eleven digits pass the filter but do not fit a 32-bit int, so the error comes from the
    // conversion after Ok, out of InputNumero itself.
    QTest::keyClicks(d->findChild<TEditNumericEx*>(), "99999999999");
    Press(d, "Ok");
  });
  EXPECT_THROW(InputNumero("Caixa", "Número", 0), EConvertError);
}

TEST_F(Prompts, TextPromptTakesTheTypedTextInItsCaseAndCancelKeepsTheOffer) {
  WhenModal<QDialog>([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Venda Balcão");
    auto* rotulo = d->findChild<QLabel*>();
    ASSERT_NE(rotulo, nullptr);
    EXPECT_EQ(rotulo->text(), "Informe o motivo do cancelamento.");
    auto* edit = d->findChild<TEditEx*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    // Named by its question on the accessibility bus.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Name),
              "Informe o motivo do cancelamento.");
    EXPECT_EQ(edit->text(), "oferta");
    edit->clear();
    QTest::keyClicks(edit, "Cliente desistiu, 2 itens");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  // motivo goes in as the offered text and comes out as the typed one. It changes only when the
  // prompt is accepted, so the cancelled call further down leaves the first answer in it.
  std::string motivo = "oferta";
  EXPECT_TRUE(InputQuery("Venda Balcão", "Informe o motivo do cancelamento.", motivo));
  EXPECT_EQ(motivo, "Cliente desistiu, 2 itens");

  WhenModal<QDialog>([](QDialog* d) {
    QTest::keyClicks(d->findChild<TEditEx*>(), "outro");
    Press(d, "Cancelar");
  });
  EXPECT_FALSE(InputQuery("Venda Balcão", "Informe o motivo do cancelamento.", motivo));
  EXPECT_EQ(motivo, "Cliente desistiu, 2 itens");
}

TEST_F(Prompts, PasswordPromptEchoesStarsAndKeepsTheDefaultWhenCancelled) {
  WhenModal<QDialog>([](QDialog* d) {
    auto* edit = d->findChild<TEditEx*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(d->windowTitle(), "Configurações");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit->maxLength(), 20);
    EXPECT_EQ(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit), '*');
    // Something is typed before cancelling to show that the default is returned even when the
    // field is no longer empty.
    QTest::keyClicks(edit, "abc");
    Press(d, "Cancelar");
  });
  EXPECT_EQ(InputSenha("Configurações", "Por favor digite a senha.", "padrao"), "padrao");

  WhenModal<QDialog>([](QDialog* d) {
    auto* edit = d->findChild<TEditEx*>();
    // These are 23 characters: 5 letters and 18 digits. The limit keeps the letters and the first
    // 15 digits.
    QTest::keyClicks(edit, "SeNha123456789012345678");  // normal case, cut at 20
    Press(d, "Ok");
  });
  EXPECT_EQ(InputSenha("Configurações", "Por favor digite a senha.", ""), "SeNha123456789012345");
}

TEST_F(Prompts, ProgressKeepsItsFirstCaptionAndMaximum) {
  // Advancing and closing with no window open must do nothing, and in particular must not create
  // one.
  AvancarProgresso(0);
  FecharProgresso();
  EXPECT_EQ(qt_.JanelaProgresso(), nullptr);
  MostrarProgresso("Importando", "Notas", "nota 1", 3);
  // A second call updates the open window: the new title and the maximum of 10 are ignored, the
  // empty text leaves "Notas" in place, and the detail line becomes "nota 2".
  MostrarProgresso("Outro título", "", "nota 2", 10);
  QDialog* w = qt_.JanelaProgresso();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Importando");
  auto* gauge = w->findChild<QProgressBar*>();
  EXPECT_EQ(gauge->maximum(), 3);
  EXPECT_EQ(w->findChild<QLabel*>("lblTexto")->text(), "Notas");
  EXPECT_EQ(w->findChild<QLabel*>("lblDetalhe")->text(), "nota 2");
  AvancarProgresso(0);
  AvancarProgresso(0);
  // Each call with 0 moved the gauge one step, so 0 does not mean standing still.
  EXPECT_EQ(gauge->value(), 2);
  FecharProgresso();
  EXPECT_EQ(qt_.JanelaProgresso(), nullptr);
}

TEST_F(Prompts, StatusWindowKeepsItsLastNonEmptyTexts) {
  FecharStatus();
  MostrarStatus("Status do componente SAT/MFe", "Consultando");
  // An empty argument means keep the text already shown. This call changes the status line alone
  // and the next one the heading alone, so the window ends with the heading of the third call and
  // the status of the second.
  MostrarStatus("", "Enviando");
  MostrarStatus("Status do componente Impressora", "");
  TfrmStatus* s = qt_.JanelaStatus();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->lbl1()->text(), "Status do componente Impressora");
  EXPECT_EQ(s->lblStatus()->text(), "Enviando");
  EXPECT_EQ(s->size(), QSize(481, 48));
  FecharStatus();
  EXPECT_EQ(qt_.JanelaStatus(), nullptr);
}

// A click the operator makes while the work runs, as the window system queues it.
void PostarClique(QPushButton& botao) {
  const QPointF centro(botao.width() / 2.0, botao.height() / 2.0);
  const QPointF global = botao.mapToGlobal(centro);
  // The event must come from new, because postEvent takes ownership and deletes it after delivery.
  // It stays queued until events are processed, which lets the test place the click before the
  // work starts.
  QCoreApplication::postEvent(&botao, new QMouseEvent(QEvent::MouseButtonPress, centro, global, Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
  // The button being released is the left one, but the set of buttons still held is empty by then,
  // unlike in the press above.
  QCoreApplication::postEvent(&botao, new QMouseEvent(QEvent::MouseButtonRelease, centro, global, Qt::LeftButton,
                                                      Qt::NoButton, Qt::NoModifier));
}

// The click is posted before the work begins, so ProcessarMensagens finds it waiting in the queue.
// With a window up it must be held back, giving 0 clicks during the work and 1 after closing.
// Without a window it arrives during the work, and the count has to stay at 1 afterwards, which
// rules out a second delivery.
TEST_F(Prompts, StatusAndProgressWindowsHoldBackAClickMeantForAnotherWindowUntilTheyClose) {
  const struct {
    const char* caso;
    std::function<void()> trabalho;  // the long operation, with its window up
    std::function<void()> fim;
    int durante;  // clicks delivered while it runs
  } casos[] = {
      {"status",
       [] {
         MostrarStatus("", "Enviando dados da NFe...");
         MostrarStatus("", "Recebendo dados da NFe...");
         ProcessarMensagens();
       },
       [] { FecharStatus(); }, 0},
      {"progress",
       [] {
         MostrarProgresso("Importando", "Notas", "nota 1", 3);
         AvancarProgresso(0);
         MostrarProgresso("", "", "nota 2", 3);
         ProcessarMensagens();
       },
       [] { FecharProgresso(); }, 0},
      {"label window",
       [this] {
         fJanela = DialogProvider().CriarJanelaRotulo();
         fJanela->SetTexto("Baixando atualização");
         ProcessarMensagens();
       },
       [this] { fJanela.reset(); }, 0},
      // Without such a window the program's own waits let input through.
      {"no window", [] { ProcessarMensagens(); }, [] {}, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    QPushButton botao("Emitir");
    int cliques = 0;
    QObject::connect(&botao, &QPushButton::clicked, [&] { ++cliques; });
    botao.show();
    // Handles the events caused by show() first, so the button is up before the click is aimed at
    // its centre.
    QCoreApplication::processEvents();
    PostarClique(botao);
    c.trabalho();
    EXPECT_EQ(cliques, c.durante);
    c.fim();
    // Closing the window only lifts the block; the held click reaches the button when events are
    // processed again.
    QCoreApplication::processEvents();
    EXPECT_EQ(cliques, 1) << "delivered once, when the work is over";
  }
}

}  // namespace

namespace {

TEST_F(Prompts, RowListChoosesCancelsAndImports) {
  const std::vector<std::string> colunas = {"Número de Série", "Titular", "Validade"};
  const std::vector<std::vector<std::string>> linhas = {{"01", "CN=A", "01/01/2030"}, {"02", "CN=B", "02/02/2031"}};
  WhenModal<QDialog>([](QDialog* d) {
    auto* tabela = d->findChild<QTableWidget*>();
    ASSERT_NE(tabela, nullptr);
    EXPECT_EQ(tabela->rowCount(), 2);
    EXPECT_EQ(tabela->horizontalHeaderItem(1)->text(), "Titular");
    EXPECT_EQ(tabela->item(1, 1)->text(), "CN=B");
    EXPECT_EQ(d->windowTitle(), "Selecione um Certificado");
    tabela->selectRow(1);
    Press(d, "OK");
  });
  // The result is the zero-based index into linhas, so the second row gives 1.
  EXPECT_EQ(EscolherLinha("Selecione um Certificado", "Escolha:", colunas, linhas, "Importar..."), 1);

  WhenModal<QDialog>([](QDialog* d) { Press(d, "Cancelar"); });
  // Cancel gives -1, which cannot be mistaken for a row index.
  EXPECT_EQ(EscolherLinha("Selecione um Certificado", "Escolha:", colunas, linhas, "Importar..."), -1);

  WhenModal<QDialog>([](QDialog* d) { Press(d, "Importar..."); });
  // With no rows the list still opens, so importing stays possible when there is nothing to
  // choose. The answer is a constant of its own and not an index.
  EXPECT_EQ(EscolherLinha("Selecione um Certificado", "Escolha:", colunas, {}, "Importar..."), kEscolhaImportar);

  // Without an import caption there is no import button.
  WhenModal<QDialog>([](QDialog* d) {
    for (QPushButton* b : d->findChildren<QPushButton*>()) EXPECT_NE(b->text(), "Importar...");
    Press(d, "Cancelar");
  });
  EXPECT_EQ(EscolherLinha("Lista", "Escolha:", colunas, linhas), -1);
}

}  // namespace

namespace {

TEST_F(Prompts, AProposedFileWithItsFolderOpensTheChooserThere) {
  testsupport::TempDir pasta;
  const QString backup = QString::fromStdString((pasta.Path() / "Backup").string());
  // The folder has to exist on disk, since a chooser cannot open in a missing one.
  QDir().mkpath(backup);
  QString aberta, nome;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    ASSERT_NE(d, nullptr);
    aberta = d->directory().absolutePath();
    // value(0) gives an empty string when nothing is selected, where indexing an empty list would
    // be an error.
    nome = d->selectedFiles().value(0);
    d->reject();
  });
  std::string arquivo = (pasta.Path() / "Backup" / "LOJA 20210118 153012.sql").string();
  EXPECT_FALSE(EscolherArquivo(TTipoDialogoArquivo::Salvar, "Backup do Banco de dados", "Backup|*.sql", "sql", arquivo));
  EXPECT_EQ(aberta, QDir(backup).absolutePath());
  EXPECT_EQ(nome, QDir(backup).absoluteFilePath("LOJA 20210118 153012.sql"));
}

}  // namespace

namespace {

TEST_F(Prompts, WithoutAFolderTheChoosersOpenInTheProgramsFolderNotTheWorkingOne) {
  testsupport::TempDir programa;
  SetApplicationFolder(programa.Path().string() + "/");
  const QString esperada = QDir(QString::fromStdString(programa.Path().string())).absolutePath();
  // If the working folder were the program's folder, the cases below would pass whichever of the
  // two the chooser used.
  ASSERT_NE(QDir::currentPath(), esperada);
  const struct {
    const char* caso;
    std::function<void()> abrir;
  } casos[] = {
      {"save a bare name",
       [] {
         std::string arquivo = "SAT_LOG.txt";
         EscolherArquivo(TTipoDialogoArquivo::Salvar, "Salvar", "Texto|*.txt", "txt", arquivo);
       }},
      {"open with no name",
       [] {
         std::string arquivo;
         EscolherArquivo(TTipoDialogoArquivo::Abrir, "Abrir", "XML|*.xml", "", arquivo);
       }},
      {"no folder yet",
       [] {
         std::string pasta;
         EscolherPasta("Selecione a pasta de XMLs para importar.", pasta);
       }},
      {"a folder that is gone",
       [&programa] {
         // The path is never created, so the chooser has to fall back to the program's folder
         // although a folder was given.
         std::string pasta = (programa.Path() / "sumiu").string();
         EscolherPasta("Selecione a pasta do SPED.", pasta);
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    testsupport::TDialogoArquivoVisto visto;
    // visto is handed over before the chooser opens and read after abrir() returns.
    testsupport::RecusarDialogoArquivo(visto);
    c.abrir();
    EXPECT_EQ(visto.pasta, esperada);
    if (std::string(c.caso) == "save a bare name") {
      EXPECT_EQ(visto.nome, "SAT_LOG.txt");
    }
  }
  SetApplicationFolder("");
}

// Captions and patterns alternate between the bars, and each pair becomes one Qt filter with its
// patterns in parentheses, separated by spaces. In the "All" case the caption already carries
// "(*.jpg;*.jpeg)"; the result has a single "(*.jpg *.jpeg)", so the pattern is not written twice.
// A filter without a bar passes through unchanged.
TEST_F(Prompts, FileFiltersOfCaptionAndPatternPairsBecomeTheChoosersFilters) {
  struct Caso {
    const char* filtro;
    QStringList esperados;
  } casos[] = {
      {"Backup|*.sql", {"Backup (*.sql)"}},
      {"Certificado PKCS#12|*.pfx *.p12", {"Certificado PKCS#12 (*.pfx *.p12)"}},
      {"All (*.jpg;*.jpeg)|*.jpg;*.jpeg|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg",
       {"All (*.jpg *.jpeg)", "JPEG Image File (*.jpg)", "JPEG Image File (*.jpeg)"}},
      {"Arquivo Texto (*.txt)", {"Arquivo Texto (*.txt)"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.filtro);
    QStringList filtros;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      ASSERT_NE(d, nullptr);
      filtros = d->nameFilters();
      d->reject();
    });
    std::string arquivo;
    EXPECT_FALSE(EscolherArquivo(TTipoDialogoArquivo::Abrir, "Carregar", c.filtro, "", arquivo));
    EXPECT_EQ(filtros, c.esperados);
  }
}

TEST_F(Prompts, TheFolderChooserOpensInTheGivenFolderAndGivesTheChosenOne) {
  testsupport::TempDir pasta;
  const QString xmls = QString::fromStdString((pasta.Path() / "xmls").string());
  QDir().mkpath(xmls);
  QString aberta;
  bool soPastas = false;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    ASSERT_NE(d, nullptr);
    aberta = d->directory().absolutePath();
    soPastas = d->fileMode() == QFileDialog::Directory;
    d->selectFile(xmls);
    // accept() is protected in QFileDialog but public in QDialog, so the call goes through the
    // base class; it is virtual and still runs the file dialog's own version.
    static_cast<QDialog*>(d)->accept();
  });
  std::string escolhida = pasta.Path().string();
  ASSERT_TRUE(EscolherPasta("Selecione a pasta de XMLs para importar.", escolhida));
  EXPECT_EQ(aberta, QDir(QString::fromStdString(pasta.Path().string())).absolutePath());
  EXPECT_TRUE(soPastas);
  // Both sides pass through QDir, so a trailing slash or a different spelling of the same path
  // does not fail the comparison.
  EXPECT_EQ(QDir(QString::fromStdString(escolhida)).absolutePath(), QDir(xmls).absolutePath());

  // Cancelled: the folder stays as it came.
  WhenModal<QFileDialog>([&](QFileDialog* d) { d->reject(); });
  std::string mantida = "/tmp/origem";
  EXPECT_FALSE(EscolherPasta("Selecione a pasta de XMLs para importar.", mantida));
  EXPECT_EQ(mantida, "/tmp/origem");
}

}  // namespace
