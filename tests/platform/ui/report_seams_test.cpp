/*
 * Drives the Qt implementations of the report engine's printer and preview seams with small
 * reports built in memory. A typical test builds a TReport, hands a TQtReportPreview to
 * SetPreviewSeam and calls Preview(), which routes the pages to that object. Its Ask hooks answer
 * in place of the file and search dialogs, and WhileShown receives the open dialog, so the test
 * can trigger actions, copy what it sees into locals and close it. Expectations mostly run once
 * Preview() has returned. The seams and the application folder are shared by the whole process, so
 * each test that sets them puts them back.
 */
#include "platform/ui/report_seams.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>

#include "platform/report/report.h"
#include "platform/rtl/app_paths.h"
#include "platform/ui/report_page_view.h"
#include "support/file_dialog_seen.h"
#include "support/modal.h"
#include "support/pdf_tools.h"
#include "support/temp_dir.h"

namespace {

void ThreePages(report::TReport& r) {
  r.Title = "Relatorio de teste";
  r.PreviewCaption = "DANFe";
  // Records count from 1 and eof is set on the first one past the end: 1, 2 and 3 print, the call
  // with 4 stops the report. The 1000-high band leaves no room for a second on the same page,
  // hence three pages.
  r.OnDataRecord = [](int rec, bool& eof) { eof = rec > 3; };
  r.AddBand("de", report::TBandType::Detail, 1000).Add<report::TLabel>("l", 0, 0, 200, 20).Caption = "página";
}

TEST(TQtReportSeamsTest, PreviewShowsThePagesAndSavesThePdfThroughTheEngine) {
  testsupport::TempDir dir;
  report::TReport r;
  ThreePages(r);
  auto preview = std::make_unique<ui::TQtReportPreview>();
  const std::string file = (dir / "previa.pdf").string();
  std::string suggested;
  preview->AskPdfFile = [&](QWidget*, const std::string& name) {
    suggested = name;
    return file;
  };
  // Starts at a value no page count can have, so a dialog without the page view fails the check
  // instead of passing by chance.
  int shownPages = -1;
  QString caption;
  bool maximised = false;
  preview->WhileShown = [&](QWidget* dialog) {
    caption = dialog->windowTitle();
    maximised = dialog->isMaximized();
    if (auto* widget = dialog->findChild<ui::TReportPageView*>()) {
      widget->updatePreview();
      shownPages = widget->pageCount();
    }
    // The save has to be triggered before the reject below, while the dialog and its action are
    // still in use; the path comes from AskPdfFile, so no file dialog opens.
    if (auto* save = dialog->findChild<QAction*>("actSalvarPDF")) save->trigger();
    static_cast<QDialog*>(dialog)->reject();
  };
  report::SetPreviewSeam(std::move(preview));
  r.Preview();
  // The hooks hold references to this test's locals, so the seam lets go of the preview before
  // those locals go out of scope.
  report::SetPreviewSeam(nullptr);
  EXPECT_EQ(caption, "DANFe");
  EXPECT_TRUE(maximised) << "every action of the tool bar in sight";
  EXPECT_EQ(shownPages, 3);
  // The proposed name is the report's Title plus the extension, not the PreviewCaption that names
  // the window.
  EXPECT_EQ(suggested, "Relatorio de teste.pdf");
  EXPECT_EQ(testsupport::PdfPageCount(file), 3);
}

// Uses the preview's own AskPdfFile and AskExportFile, which open real dialogs, and refuses each
// one: the answer must be an empty string, and the folder and name seen in the dialog are
// compared.
TEST(TQtReportSeamsTest, TheSaveDialogsProposeTheFileInTheProgramsFolder) {
  testsupport::TempDir programa;
  SetApplicationFolder(programa.Path().string() + "/");
  ui::TQtReportPreview preview;
  // The folder was set with a trailing slash; absolutePath() gives it without one, which is the
  // form expected from the dialog.
  const QString esperada = QDir(QString::fromStdString(programa.Path().string())).absolutePath();
  for (const bool pdf : {true, false}) {
    SCOPED_TRACE(pdf ? "Salvar PDF" : "Exportar");
    testsupport::TDialogoArquivoVisto visto;
    // Armed before the call, because AskPdfFile and AskExportFile return only after their dialog
    // has been answered.
    testsupport::RecusarDialogoArquivo(visto);
    const std::string escolhido = pdf ? preview.AskPdfFile(nullptr, "Relatorio.pdf")
                                      : preview.AskExportFile(nullptr, "Relatorio.csv", "CSV (*.csv)");
    EXPECT_EQ(escolhido, "");
    EXPECT_EQ(visto.pasta, esperada);
    EXPECT_EQ(visto.nome, pdf ? "Relatorio.pdf" : "Relatorio.csv");
  }
  // The application folder outlives the test, and the temporary one is about to be deleted.
  SetApplicationFolder("");
}

// Two groups, a product a page: the outline lists them, the find goes to the page holding the text, the
// export writes the file the operator named, the copy takes the current page's text.
TEST(TQtReportSeamsTest, ThePreviewExportsFindsOutlinesAndCopies) {
  testsupport::TempDir dir;
  report::TReport r;
  const std::vector<std::string> grupos = {"BEBIDAS", "BEBIDAS", "LIMPEZA"};
  r.Title = "Estoque";
  r.OnDataRecord = [&](int rec, bool& eof) { eof = rec > static_cast<int>(grupos.size()); };
  // The key is looked up by the current record, less 1 for the zero-based vector. Records 1 and 2
  // share BEBIDAS, so the group changes once, at record 3.
  report::TGroup& g = r.AddGroup("grupo", [&] { return grupos[static_cast<size_t>(r.RecordNumber() - 1)]; });
  report::TBand& cabecalho = g.AddHeader("ghGrupo", 30);
  auto& rotulo = cabecalho.Add<report::TLabel>("lGrupo", 0, 0, 300, 16);
  // The caption is filled just before the band prints, when CurrentKey() holds the group being
  // opened; one header band serves both groups.
  cabecalho.BeforePrint = [&](report::TBand&, bool&) { rotulo.Caption = "Grupo: " + g.CurrentKey(); };
  // A product a page.
  report::TBand& linha = r.AddBand("mdProduto", report::TBandType::Detail, 700);
  auto& nome = linha.Add<report::TLabel>("lNome", 0, 0, 300, 16);
  auto& valor = linha.Add<report::TLabel>("lValor", 400, 0, 100, 16);
  valor.Alignment = report::TAlignment::Right;
  linha.BeforePrint = [&](report::TBand&, bool&) {
    nome.Caption = "PRODUTO " + std::to_string(r.RecordNumber());
    // The decimal comma is deliberate: record 1 gives 10,50, which the CSV must put in quotes to
    // keep it in one field.
    valor.Caption = std::to_string(r.RecordNumber()) + "0,50";
  };
  auto preview = std::make_unique<ui::TQtReportPreview>();
  const std::string csv = (dir / "estoque.csv").string();
  std::string sugerido, filtro;
  preview->AskExportFile = [&](QWidget*, const std::string& s, const std::string& f) {
    sugerido = s;
    filtro = f;
    return csv;
  };
  // Lower case against the printed PRODUTO 3, so the find must ignore case to reach it.
  preview->AskFindText = [](QWidget*) { return std::string("produto 3"); };
  QStringList estrutura;
  int paginaAchada = 0;
  QString copiado;
  preview->WhileShown = [&](QWidget* dialog) {
    auto* view = dialog->findChild<ui::TReportPageView*>();
    ASSERT_TRUE(view);
    view->updatePreview();
    if (auto* tree = dialog->findChild<QTreeWidget*>("tvEstrutura"))
      for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        estrutura << tree->topLevelItem(i)->text(0);
        if (i == 1) {
          // Emitting the signal stands in for the operator's click; selecting the item from code
          // would not raise itemClicked. Entry 1 is LIMPEZA, whose header is on page 2.
          emit tree->itemClicked(tree->topLevelItem(i), 0);
          paginaAchada = view->currentPage();
        }
      }
    // Back to page 1, so that the page reached next is the work of the find and not left over from
    // the outline click.
    view->setCurrentPage(1);
    if (auto* a = dialog->findChild<QAction*>("actLocalizar")) a->trigger();
    // Packs both results in one number: outline page 2 in the tens and find page 3 in the units
    // give 23.
    paginaAchada = paginaAchada * 10 + view->currentPage();
    // Must follow the find: the copy then takes page 3, which is why the clipboard is expected to
    // hold PRODUTO 3 and 30,50.
    if (auto* a = dialog->findChild<QAction*>("actCopiar")) a->trigger();
    copiado = QGuiApplication::clipboard()->text();
    if (auto* a = dialog->findChild<QAction*>("actExportarcsv")) a->trigger();
    static_cast<QDialog*>(dialog)->reject();
  };
  report::SetPreviewSeam(std::move(preview));
  r.Preview();
  report::SetPreviewSeam(nullptr);
  EXPECT_EQ(estrutura, (QStringList{"Grupo: BEBIDAS", "Grupo: LIMPEZA"}));
  // The second group's header ends the second page; "produto 3" is found on the third.
  EXPECT_EQ(paginaAchada, 23);
  EXPECT_TRUE(copiado.contains("PRODUTO 3")) << copiado.toStdString();
  EXPECT_TRUE(copiado.contains("30,50")) << copiado.toStdString();
  EXPECT_EQ(sugerido, "Estoque.csv");
  EXPECT_EQ(filtro, "Arquivo CSV (*.csv)");
  std::ifstream in(csv);
  std::string conteudo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each printed band becomes one row ended by CR LF, group headers included, and only the fields
  // with a comma are quoted.
  EXPECT_EQ(conteudo,
            "Grupo: BEBIDAS\r\nPRODUTO 1,\"10,50\"\r\nPRODUTO 2,\"20,50\"\r\nGrupo: LIMPEZA\r\n"
            "PRODUTO 3,\"30,50\"\r\n");
}

// A group header with its columns' titles under the group's caption: the outline names the group alone.
TEST(TQtReportSeamsTest, TheOutlineTakesTheGroupHeadersTopLineOnly) {
  report::TReport r;
  r.OnDataRecord = [](int rec, bool& eof) { eof = rec > 1; };
  report::TGroup& g = r.AddGroup("grupo", [] { return std::string("GERAL"); });
  report::TBand& cabecalho = g.AddHeader("GroupHeader1", 38);
  auto& rotulo = cabecalho.Add<report::TLabel>("grupo", 0, 2, 300, 16);
  // The titles sit at top 20, below the caption at top 2. An outline built from the whole band's
  // text would also carry ID and Nome.
  cabecalho.Add<report::TLabel>("tit_id", 0, 20, 60, 16).Caption = "ID";
  cabecalho.Add<report::TLabel>("tit_nome", 60, 20, 200, 16).Caption = "Nome";
  cabecalho.BeforePrint = [&](report::TBand&, bool&) { rotulo.Caption = "Grupo: " + g.CurrentKey(); };
  r.AddBand("de", report::TBandType::Detail, 20).Add<report::TLabel>("l", 0, 0, 200, 20).Caption = "ARROZ";
  auto preview = std::make_unique<ui::TQtReportPreview>();
  QStringList estrutura;
  preview->WhileShown = [&](QWidget* dialog) {
    if (auto* tree = dialog->findChild<QTreeWidget*>("tvEstrutura"))
      for (int i = 0; i < tree->topLevelItemCount(); ++i) estrutura << tree->topLevelItem(i)->text(0);
    static_cast<QDialog*>(dialog)->reject();
  };
  report::SetPreviewSeam(std::move(preview));
  r.Preview();
  report::SetPreviewSeam(nullptr);
  EXPECT_EQ(estrutura, QStringList{"Grupo: GERAL"});
}

// A page a record, its text in red: red on the screen is a page painted there.
void LongReport(report::TReport& r, int pages, const std::function<void(int record)>& asked) {
  r.Title = "Relatorio longo";
  // Calls asked for each record requested, including the one past the end, so a full run of 40
  // pages reports 41 requests. The callback is copied into the lambda, but what it captured by
  // reference must outlive the preview.
  r.OnDataRecord = [pages, asked](int rec, bool& eof) {
    eof = rec > pages;
    asked(rec);
  };
  auto& rotulo = r.AddBand("de", report::TBandType::Detail, 1000).Add<report::TLabel>("l", 0, 0, 400, 40);
  rotulo.Font.Size = 24;
  rotulo.Font.Color = report::clRed;
  // The label belongs to the report, so the captured reference stays good after this function
  // returns, for as long as r lives.
  r.FindBand("de")->BeforePrint = [&r, &rotulo](report::TBand&, bool&) {
    rotulo.Caption = "PAGINA " + std::to_string(r.RecordNumber());
  };
}

// Renders the widget as it would appear and counts clearly red pixels. The thresholds accept
// slightly blended letter edges: (200, 60, 60) counts, while a pale (255, 128, 128) does not.
int RedPixels(QWidget* view) {
  const QImage tela = view->grab().toImage();
  int vermelhos = 0;
  for (int y = 0; y < tela.height(); ++y)
    for (int x = 0; x < tela.width(); ++x) {
      const QColor c = tela.pixelColor(x, y);
      if (c.red() > 160 && c.green() < 100 && c.blue() < 100) ++vermelhos;
    }
  return vermelhos;
}

// Sends the key to whichever widget has the focus, as a real keyboard would, so a preview that
// fails to take the focus is caught too. keyClick delivers the key before it returns.
void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* alvo = QApplication::focusWidget();
  ASSERT_TRUE(alvo) << "no widget holds the keyboard";
  QTest::keyClick(alvo, static_cast<Qt::Key>(key), modifiers);
}

// The layout asks for its records while the window already shows page 1: the test steps it by its records, and
// the operator's keys reach the window between pages.
TEST(TQtReportSeamsTest, ThePreviewShowsTheFirstPageWhileTheRestIsLaidOut) {
  constexpr int kPages = 40;
  report::TReport r;
  // The starting values contradict what is expected later, such as saveEnabled true and ready 0,
  // so a callback that never gets this far makes the test fail.
  struct TSeen {
    bool visible = false;
    int ready = 0;
    int current = 0;
    QString total;
    bool saveEnabled = true;
    int red = 0;
    int afterEnd = 0;
    int afterHome = 0;
  } during;
  // A window's timer outside the preview: its handler would read the database between two of the report's rows.
  QTimer outside;
  int outsideFired = 0, outsideFiredDuring = -1;
  QObject::connect(&outside, &QTimer::timeout, [&outsideFired] { ++outsideFired; });
  // With interval 0 the timer fires as soon as an event loop serves it, so an unfiltered event
  // turn between two records would raise the counter.
  outside.start(0);
  LongReport(r, kPages, [&during, &outsideFired, &outsideFiredDuring](int rec) {
    // Halfway through the 40 records some pages are ready and others are not, which is the state
    // being examined.
    if (rec != 20) return;
    outsideFiredDuring = outsideFired;
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog) << "no preview while the layout goes on";
    auto* view = dialog->findChild<ui::TReportPageView*>();
    ASSERT_TRUE(view);
    during.visible = dialog->isVisible();
    during.ready = view->pageCount();
    during.current = view->currentPage();
    during.total = dialog->findChild<QLabel*>("lPaginas")->text();
    during.saveEnabled = dialog->findChild<QAction*>("actSalvarPDF")->isEnabled();
    during.red = RedPixels(view->viewport());
    // End may only go as far as the pages ready at this moment, and Home then leaves the view on
    // page 1, where the later PageDown starts.
    Key(Qt::Key_End);
    during.afterEnd = view->currentPage();
    Key(Qt::Key_Home);
    during.afterHome = view->currentPage();
  });
  auto preview = std::make_unique<ui::TQtReportPreview>();
  int finalPages = 0, afterPageDown = 0;
  QString finalTotal;
  bool saveEnabled = false;
  double zoomBefore = 0, zoomAfter = 0;
  bool closed = false;
  // Runs once the layout is complete, unlike the record callback above, so the full count and the
  // enabled save action are expected here.
  preview->WhileShown = [&](QWidget* dialog) {
    auto* view = dialog->findChild<ui::TReportPageView*>();
    ASSERT_TRUE(view);
    finalPages = view->pageCount();
    finalTotal = dialog->findChild<QLabel*>("lPaginas")->text();
    saveEnabled = dialog->findChild<QAction*>("actSalvarPDF")->isEnabled();
    Key(Qt::Key_PageDown);
    afterPageDown = view->currentPage();
    zoomBefore = view->ZoomFactor();
    Key(Qt::Key_Plus, Qt::ControlModifier);
    zoomAfter = view->ZoomFactor();
    // Escape takes the place of reject() and must close the dialog by itself; closed records that
    // it did.
    Key(Qt::Key_Escape);
    closed = !dialog->isVisible();
  };
  report::SetPreviewSeam(std::move(preview));
  r.Preview();
  report::SetPreviewSeam(nullptr);
  EXPECT_TRUE(during.visible);
  EXPECT_GT(during.ready, 0);
  EXPECT_LT(during.ready, kPages);
  EXPECT_EQ(during.current, 1);
  EXPECT_EQ(during.total, QString::fromUtf8("%1 prontas…").arg(during.ready)) << "no count before it is known";
  EXPECT_FALSE(during.saveEnabled) << "a PDF of the pages ready so far";
  EXPECT_GT(during.red, 100) << "page 1 not painted";
  EXPECT_EQ(during.afterEnd, during.ready);
  EXPECT_EQ(during.afterHome, 1);
  EXPECT_EQ(finalPages, kPages);
  EXPECT_EQ(finalTotal, QString("de %1").arg(kPages));
  EXPECT_TRUE(saveEnabled);
  EXPECT_EQ(afterPageDown, 2);
  EXPECT_GT(zoomAfter, zoomBefore);
  EXPECT_TRUE(closed);
  EXPECT_EQ(outsideFiredDuring, 0) << "an outside timer ran in the middle of the layout";
  // Together with the zero counted at record 20, this shows that the timer was only held back
  // during the layout and ran again later.
  EXPECT_GT(outsideFired, 0) << "the outside timer was held past the layout";
}

// Escape before the last page: the layout asks for no record after the page it was on, and the report previews
// whole again afterwards.
TEST(TQtReportSeamsTest, ClosingThePreviewMidwayEndsTheLayout) {
  constexpr int kPages = 40;
  report::TReport r;
  int asked = 0;
  bool closing = true;
  LongReport(r, kPages, [&asked, &closing](int rec) {
    asked = std::max(asked, rec);
    // The flag limits the Escape to the first preview; the second one uses the same callback and
    // must run to its end.
    if (rec != 10 || !closing) return;
    ASSERT_TRUE(QApplication::activeModalWidget());
    Key(Qt::Key_Escape);
  });
  auto preview = std::make_unique<ui::TQtReportPreview>();
  bool shownWhole = false;
  int pagesAgain = 0;
  auto* seam = preview.get();
  seam->WhileShown = [&](QWidget* dialog) {
    shownWhole = true;
    pagesAgain = dialog->findChild<ui::TReportPageView*>()->pageCount();
    static_cast<QDialog*>(dialog)->reject();
  };
  report::SetPreviewSeam(std::move(preview));
  r.Preview();
  // The key arrives at record 10, and the bound tolerates two more requests before the layout
  // stops, far short of 40.
  EXPECT_LE(asked, 12) << "the layout went on after the preview closed";
  // WhileShown is not called for a preview closed before its last page.
  EXPECT_FALSE(shownWhole);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // The same report and the same installed seam are used again, so anything left over from the
  // interrupted layout would show in the second run.
  closing = false;
  asked = 0;
  r.Preview();
  report::SetPreviewSeam(nullptr);
  EXPECT_TRUE(shownWhole);
  EXPECT_EQ(pagesAgain, kPages);
  // 40 records that print plus the request that answers eof.
  EXPECT_EQ(asked, kPages + 1);
}

TEST(TQtReportSeamsTest, AnUnknownPrinterIsRefusedByName) {
  ui::TQtReportPrinter printer;
  EXPECT_FALSE(printer.SupportsDuplex("Impressora_Inexistente"));
  report::TPrintJob job;
  job.PrinterName = "Impressora_Inexistente";
  report::TReport r;
  ThreePages(r);
  try {
    // Prepare() lays the pages out without a printer, so the exception is expected from Print
    // alone; returning normally counts as a failure.
    printer.Print(r.Prepare(), job);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("Impressora_Inexistente"), std::string::npos) << e.Message();
  }
}

TEST(TQtReportSeamsTest, InstallPutsBothSeamsInPlace) {
  ui::InstallReportSeams();
  // The pointer form of dynamic_cast gives null for another type, so this checks which class is
  // installed and not merely that something is.
  EXPECT_NE(dynamic_cast<ui::TQtReportPrinter*>(&report::PrinterSeam()), nullptr);
  EXPECT_NE(dynamic_cast<ui::TQtReportPreview*>(&report::PreviewSeam()), nullptr);
  // Clears both seams so that later tests don't inherit the Qt ones.
  report::SetPrinterSeam(nullptr);
  report::SetPreviewSeam(nullptr);
}

}  // namespace
