#include "platform/ui/report_seams.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>

#include "platform/report/exports.h"
#include "platform/report/qt_render.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"

namespace ui {

namespace {

void Configure(QPrinter& printer, const report::TPrintJob& job) {
  if (!job.PrinterName.empty()) {
    if (QPrinterInfo::printerInfo(QString::fromStdString(job.PrinterName)).isNull())
      throw Exception("Impressora não encontrada: " + job.PrinterName);
    printer.setPrinterName(QString::fromStdString(job.PrinterName));
  }
  printer.setFullPage(true);
  printer.setDocName(QString::fromStdString(job.Title));
  printer.setCopyCount(std::max(1, job.Copies));
  printer.setDuplex(job.Duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
}

}  // namespace

std::string TQtReportPrinter::CurrentPrinter() const { return QPrinterInfo::defaultPrinterName().toStdString(); }

bool TQtReportPrinter::SupportsDuplex(const std::string& printerName) const {
  const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(printerName));
  if (info.isNull()) return false;
  for (QPrinter::DuplexMode mode : info.supportedDuplexModes())
    if (mode != QPrinter::DuplexNone) return true;
  return false;
}

void TQtReportPrinter::Print(const report::TPageSource& pages, const report::TPrintJob& job) {
  QPrinter printer(QPrinter::HighResolution);
  Configure(printer, job);
  if (job.ShowDialog) {
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return;
  }
  report::PaintPages(printer, pages);
}

TQtReportPreview::TQtReportPreview() {
  AskPdfFile = [](QWidget* parent, const std::string& suggested) {
    return QFileDialog::getSaveFileName(parent, "Salvar PDF", QString::fromStdString(ApplicationFolderFile(suggested)),
                                        "Documento PDF (*.pdf)")
        .toStdString();
  };
  AskExportFile = [](QWidget* parent, const std::string& suggested, const std::string& filter) {
    return QFileDialog::getSaveFileName(parent, "Exportar", QString::fromStdString(ApplicationFolderFile(suggested)),
                                        QString::fromStdString(filter))
        .toStdString();
  };
  AskFindText = [](QWidget* parent) {
    return QInputDialog::getText(parent, "Localizar", "Texto:").toStdString();
  };
}

namespace {

// The page's exported text, as the plain text export lays it out.
std::string PageText(const report::TPageSource& pages, int index) {
  report::TPreparedReport one;
  one.Title = pages.Title();
  one.Pages.push_back(pages.Page(static_cast<size_t>(index)));
  return report::RenderText(one);
}

bool PageHolds(const report::TPreparedPage& page, const QString& text) {
  for (const report::TPlacedBand& band : page.Bands)
    for (const report::TPlacedItem& item : band.Items)
      if (item.Kind == report::TItemKind::Text && QString::fromStdString(item.Text).contains(text, Qt::CaseInsensitive))
        return true;
  return false;
}

// The group headers, each with its page; a header repeated at the top of the next page is listed once.
QTreeWidget* Outline(const report::TPageSource& pages, QPrintPreviewWidget* view, QWidget* parent) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName("tvEstrutura");
  tree->setHeaderLabel("Estrutura");
  QString anterior;
  pages.ForEach([tree, &anterior](size_t p, const report::TPreparedPage& page) {
    for (const report::TPlacedBand& band : page.Bands) {
      if (band.BandType != report::TBandType::GroupHeader) continue;
      // The group's caption is the band's top line: column titles printed under it are no part of its name.
      const report::TPlacedItem* primeiro = nullptr;
      for (const report::TPlacedItem& item : band.Items)
        if (item.Kind == report::TItemKind::Text && !item.Text.empty() && (!primeiro || item.Rect.Top < primeiro->Rect.Top))
          primeiro = &item;
      QString texto;
      for (const report::TPlacedItem& item : band.Items)
        if (primeiro && item.Kind == report::TItemKind::Text && item.Rect.Top < primeiro->Rect.Top + primeiro->Rect.Height)
          texto += QString::fromStdString(item.Text) + QLatin1Char(' ');
      texto = texto.replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
      if (texto.isEmpty() || texto == anterior) continue;
      anterior = texto;
      auto* item = new QTreeWidgetItem(tree, QStringList{texto});
      item->setData(0, Qt::UserRole, static_cast<int>(p) + 1);
    }
  });
  QObject::connect(tree, &QTreeWidget::itemActivated, view,
                   [view](QTreeWidgetItem* item) { view->setCurrentPage(item->data(0, Qt::UserRole).toInt()); });
  QObject::connect(tree, &QTreeWidget::itemClicked, view,
                   [view](QTreeWidgetItem* item) { view->setCurrentPage(item->data(0, Qt::UserRole).toInt()); });
  return tree;
}

}  // namespace

void TQtReportPreview::Preview(const report::TPageSource& pages, const report::TPreviewRequest& request) {
  QPrinter printer(QPrinter::HighResolution);
  Configure(printer, request.Job);
  QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
  dialog.setWindowTitle(QString::fromStdString(request.Caption));
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&pages](QPrinter* p) {
    try {
      report::PaintPages(*p, pages);
    } catch (const std::exception& e) {
      QMessageBox::warning(nullptr, "Impressão", QString::fromUtf8(e.what()));
    }
  });
  if (QToolBar* bar = dialog.findChild<QToolBar*>()) {
    QAction* save = bar->addAction("Salvar PDF");
    save->setObjectName("actSalvarPDF");
    QObject::connect(save, &QAction::triggered, [this, &dialog, &request]() {
      const std::string suggested = request.Job.Title.empty() ? "relatorio.pdf" : request.Job.Title + ".pdf";
      const std::string file = AskPdfFile(&dialog, suggested);
      if (file.empty() || !request.SavePdf) return;
      try {
        request.SavePdf(file);
      } catch (const std::exception& e) {
        QMessageBox::warning(&dialog, "Salvar PDF", QString::fromUtf8(e.what()));
      }
    });
  }
  QToolBar* bar = dialog.findChild<QToolBar*>();
  QPrintPreviewWidget* view = dialog.findChild<QPrintPreviewWidget*>();
  if (bar && view && !pages.Empty()) {
    const std::string titulo = request.Job.Title.empty() ? std::string("relatorio") : request.Job.Title;
    auto* menu = new QMenu(&dialog);
    for (const report::TExportFilter& f : report::ExportFilters()) {
      QAction* a = menu->addAction(QString::fromUtf8(f.Caption));
      a->setObjectName(QString("actExportar") + QString(f.Extension).mid(1));
      QObject::connect(a, &QAction::triggered, &dialog, [this, &dialog, &pages, titulo, f]() {
        const std::string file = AskExportFile(&dialog, titulo + f.Extension, f.Caption);
        if (file.empty()) return;
        try {
          report::ExportToFile(pages, f.Format, titulo, file);
        } catch (const std::exception& e) {
          QMessageBox::warning(&dialog, "Exportar", QString::fromUtf8(e.what()));
        }
      });
    }
    QAction* exportar = bar->addAction("Exportar");
    exportar->setObjectName("actExportar");
    exportar->setMenu(menu);
    QObject::connect(exportar, &QAction::triggered, &dialog, [menu, bar, exportar]() {
      menu->exec(bar->mapToGlobal(bar->actionGeometry(exportar).bottomLeft()));
    });

    QAction* localizar = bar->addAction("Localizar");
    localizar->setObjectName("actLocalizar");
    localizar->setShortcut(QKeySequence::Find);
    QObject::connect(localizar, &QAction::triggered, &dialog, [this, &dialog, &pages, view]() {
      const QString texto = QString::fromStdString(AskFindText(&dialog)).trimmed();
      if (texto.isEmpty()) return;
      const int total = static_cast<int>(pages.Count());
      // From the page after the current one, round to the current one.
      for (int n = 1; n <= total; ++n) {
        const int index = (view->currentPage() - 1 + n) % total;
        if (PageHolds(pages.Page(static_cast<size_t>(index)), texto)) {
          view->setCurrentPage(index + 1);
          return;
        }
      }
      QMessageBox::information(&dialog, "Localizar", QString::fromUtf8("Texto não encontrado: ") + texto);
    });

    QAction* pagina = bar->addAction(QString::fromUtf8("Configurar Página"));
    pagina->setObjectName("actConfigurarPagina");
    QObject::connect(pagina, &QAction::triggered, &dialog, [&dialog, &printer, view]() {
      QPageSetupDialog setup(&printer, &dialog);
      if (setup.exec() == QDialog::Accepted) view->updatePreview();
    });

    QAction* copiar = bar->addAction("Copiar");
    copiar->setObjectName("actCopiar");
    copiar->setShortcut(QKeySequence::Copy);
    QObject::connect(copiar, &QAction::triggered, &dialog, [&pages, view]() {
      const int index = std::clamp(view->currentPage(), 1, static_cast<int>(pages.Count())) - 1;
      QGuiApplication::clipboard()->setText(QString::fromStdString(PageText(pages, index)));
    });

    // The outline goes beside the view, where the view sits: the central widget of the dialog's inner main
    // window, or an item of a layout. A splitter left out of both would shrink the view to nothing.
    QWidget* holder = view->parentWidget();
    auto* janela = qobject_cast<QMainWindow*>(holder);
    QLayout* layout = holder ? holder->layout() : nullptr;
    if ((janela && janela->centralWidget() == view) || (!janela && layout && layout->indexOf(view) >= 0)) {
      QTreeWidget* tree = Outline(pages, view, &dialog);
      auto* splitter = new QSplitter(holder);
      if (janela) janela->takeCentralWidget();
      else delete layout->replaceWidget(view, splitter);
      splitter->addWidget(tree);
      splitter->addWidget(view);
      splitter->setStretchFactor(1, 1);
      if (janela) janela->setCentralWidget(splitter);
      tree->setVisible(tree->topLevelItemCount() > 0);
      QAction* estrutura = bar->addAction("Estrutura");
      estrutura->setObjectName("actEstrutura");
      estrutura->setCheckable(true);
      estrutura->setChecked(tree->topLevelItemCount() > 0);
      QObject::connect(estrutura, &QAction::toggled, tree, &QWidget::setVisible);
    }
  }
  // Maximised: a narrower window hides the tool bar's last actions behind its overflow button. The screen's area
  // is given first, for a desktop without a window manager to maximise it.
  if (QScreen* tela = dialog.screen()) dialog.setGeometry(tela->availableGeometry());
  dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
  if (WhileShown) QTimer::singleShot(0, &dialog, [this, &dialog]() { WhileShown(&dialog); });
  dialog.exec();
}

void InstallReportSeams() {
  report::SetPrinterSeam(std::make_unique<TQtReportPrinter>());
  report::SetPreviewSeam(std::make_unique<TQtReportPreview>());
}

}  // namespace ui
