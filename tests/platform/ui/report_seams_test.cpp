#include "platform/ui/report_seams.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintPreviewWidget>
#include <QTreeWidget>
#include <fstream>

#include "platform/report/report.h"
#include "platform/rtl/app_paths.h"
#include "support/file_dialog_seen.h"
#include "support/modal.h"
#include "support/pdf_tools.h"
#include "support/temp_dir.h"

namespace {

void ThreePages(report::TReport& r) {
  r.Title = "Relatorio de teste";
  r.PreviewCaption = "DANFe";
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
  int shownPages = -1;
  QString caption;
  bool maximised = false;
  preview->WhileShown = [&](QWidget* dialog) {
    caption = dialog->windowTitle();
    maximised = dialog->isMaximized();
    if (auto* widget = dialog->findChild<QPrintPreviewWidget*>()) {
      widget->updatePreview();
      shownPages = widget->pageCount();
    }
    if (auto* save = dialog->findChild<QAction*>("actSalvarPDF")) save->trigger();
    static_cast<QDialog*>(dialog)->reject();
  };
  report::SetPreviewSeam(std::move(preview));
  r.Preview();
  report::SetPreviewSeam(nullptr);
  EXPECT_EQ(caption, "DANFe");
  EXPECT_TRUE(maximised) << "every action of the tool bar in sight";
  EXPECT_EQ(shownPages, 3);
  EXPECT_EQ(suggested, "Relatorio de teste.pdf");
  EXPECT_EQ(testsupport::PdfPageCount(file), 3);
}

TEST(TQtReportSeamsTest, TheSaveDialogsProposeTheFileInTheProgramsFolder) {
  testsupport::TempDir programa;
  SetApplicationFolder(programa.Path().string() + "/");
  ui::TQtReportPreview preview;
  const QString esperada = QDir(QString::fromStdString(programa.Path().string())).absolutePath();
  for (const bool pdf : {true, false}) {
    SCOPED_TRACE(pdf ? "Salvar PDF" : "Exportar");
    testsupport::TDialogoArquivoVisto visto;
    testsupport::RecusarDialogoArquivo(visto);
    const std::string escolhido = pdf ? preview.AskPdfFile(nullptr, "Relatorio.pdf")
                                      : preview.AskExportFile(nullptr, "Relatorio.csv", "CSV (*.csv)");
    EXPECT_EQ(escolhido, "");
    EXPECT_EQ(visto.pasta, esperada);
    EXPECT_EQ(visto.nome, pdf ? "Relatorio.pdf" : "Relatorio.csv");
  }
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
  report::TGroup& g = r.AddGroup("grupo", [&] { return grupos[static_cast<size_t>(r.RecordNumber() - 1)]; });
  report::TBand& cabecalho = g.AddHeader("ghGrupo", 30);
  auto& rotulo = cabecalho.Add<report::TLabel>("lGrupo", 0, 0, 300, 16);
  cabecalho.BeforePrint = [&](report::TBand&, bool&) { rotulo.Caption = "Grupo: " + g.CurrentKey(); };
  // A product a page.
  report::TBand& linha = r.AddBand("mdProduto", report::TBandType::Detail, 700);
  auto& nome = linha.Add<report::TLabel>("lNome", 0, 0, 300, 16);
  auto& valor = linha.Add<report::TLabel>("lValor", 400, 0, 100, 16);
  valor.Alignment = report::TAlignment::Right;
  linha.BeforePrint = [&](report::TBand&, bool&) {
    nome.Caption = "PRODUTO " + std::to_string(r.RecordNumber());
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
  preview->AskFindText = [](QWidget*) { return std::string("produto 3"); };
  QStringList estrutura;
  int paginaAchada = 0;
  QString copiado;
  preview->WhileShown = [&](QWidget* dialog) {
    auto* view = dialog->findChild<QPrintPreviewWidget*>();
    ASSERT_TRUE(view);
    view->updatePreview();
    if (auto* tree = dialog->findChild<QTreeWidget*>("tvEstrutura"))
      for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        estrutura << tree->topLevelItem(i)->text(0);
        if (i == 1) {
          emit tree->itemClicked(tree->topLevelItem(i), 0);
          paginaAchada = view->currentPage();
        }
      }
    view->setCurrentPage(1);
    if (auto* a = dialog->findChild<QAction*>("actLocalizar")) a->trigger();
    paginaAchada = paginaAchada * 10 + view->currentPage();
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
  EXPECT_EQ(conteudo, "Grupo: BEBIDAS\r\nPRODUTO 1,\"10,50\"\r\nPRODUTO 2,\"20,50\"\r\nGrupo: LIMPEZA\r\n"
                      "PRODUTO 3,\"30,50\"\r\n");
}

// A group header with its columns' titles under the group's caption: the outline names the group alone.
TEST(TQtReportSeamsTest, TheOutlineTakesTheGroupHeadersTopLineOnly) {
  report::TReport r;
  r.OnDataRecord = [](int rec, bool& eof) { eof = rec > 1; };
  report::TGroup& g = r.AddGroup("grupo", [] { return std::string("GERAL"); });
  report::TBand& cabecalho = g.AddHeader("GroupHeader1", 38);
  auto& rotulo = cabecalho.Add<report::TLabel>("grupo", 0, 2, 300, 16);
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

TEST(TQtReportSeamsTest, AnUnknownPrinterIsRefusedByName) {
  ui::TQtReportPrinter printer;
  EXPECT_FALSE(printer.SupportsDuplex("Impressora_Inexistente"));
  report::TPrintJob job;
  job.PrinterName = "Impressora_Inexistente";
  report::TReport r;
  ThreePages(r);
  try {
    printer.Print(r.Prepare(), job);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("Impressora_Inexistente"), std::string::npos) << e.Message();
  }
}

TEST(TQtReportSeamsTest, InstallPutsBothSeamsInPlace) {
  ui::InstallReportSeams();
  EXPECT_NE(dynamic_cast<ui::TQtReportPrinter*>(&report::PrinterSeam()), nullptr);
  EXPECT_NE(dynamic_cast<ui::TQtReportPreview*>(&report::PreviewSeam()), nullptr);
  report::SetPrinterSeam(nullptr);
  report::SetPreviewSeam(nullptr);
}

}  // namespace
