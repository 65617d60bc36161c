/*
 * Prints reports through QPrinter and shows them in a modal preview window, plugging both into the
 * report engine as its printer and preview seams. A print job configures one QPrinter, may let the
 * operator change it in the print dialog, and then has PaintPages draw the page source on it. A
 * preview builds a window over the same kind of source: PagesAdded takes in the pages stored so
 * far, and Finished enables what needs the whole report. PreviewAsPrepared drives that window from
 * the layout's page callback on one thread, handling events between pages, and a closed window
 * ends the layout by an exception.
 */
#include "platform/ui/report_seams.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/report/exports.h"
#include "platform/report/qt_render.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "platform/ui/report_page_view.h"

namespace ui {

namespace {

// Carries a job's settings into a printer, for Print and for the preview window alike. An empty
// PrinterName leaves the printer QPrinter chose by default; a name is looked up first, so that an
// unknown one raises before anything is set on the printer.
void Configure(QPrinter& printer, const report::TPrintJob& job) {
  if (!job.PrinterName.empty()) {
    if (QPrinterInfo::printerInfo(QString::fromStdString(job.PrinterName)).isNull())
      throw Exception("Impressora não encontrada: " + job.PrinterName);
    printer.setPrinterName(QString::fromStdString(job.PrinterName));
  }
  // Full page puts the painter's origin at the paper's corner instead of the printable area's, so
  // page coordinates count from the sheet's edge.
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
  // A printer may list DuplexNone among its modes, which means one-sided: {None, LongSide} answers
  // true, {None} alone false.
  for (QPrinter::DuplexMode mode : info.supportedDuplexModes())
    if (mode != QPrinter::DuplexNone) return true;
  return false;
}

// Configure comes before the dialog so that it opens with the job's printer, copies and duplex,
// and what the operator changes there lands in the same QPrinter that PaintPages draws on.
void TQtReportPrinter::Print(const report::TPageSource& pages, const report::TPrintJob& job) {
  QPrinter printer(QPrinter::HighResolution);
  Configure(printer, job);
  if (job.ShowDialog) {
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return;
  }
  report::PaintPages(printer, pages);
}

// Gives the three questions their Qt dialogs. The window calls them without testing whether they
// are set, so a replacement must be callable; WhileShown stays empty here and is tested before
// use. A cancelled Qt dialog gives an empty string, which the callers take as no answer.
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
  AskFindText = [](QWidget* parent) { return QInputDialog::getText(parent, "Localizar", "Texto:").toStdString(); };
}

namespace {

// The page's exported text, as the plain text export lays it out.
std::string PageText(const report::TPageSource& pages, int index) {
  report::TPreparedReport one;
  one.Title = pages.Title();
  one.Pages.push_back(pages.Page(static_cast<size_t>(index)));
  return report::RenderText(one);
}

// Looks into one text item at a time, ignoring case: a phrase split between two items is not
// found.
bool PageHolds(const report::TPreparedPage& page, const QString& text) {
  for (const report::TPlacedBand& band : page.Bands)
    for (const report::TPlacedItem& item : band.Items)
      if (item.Kind == report::TItemKind::Text && QString::fromStdString(item.Text).contains(text, Qt::CaseInsensitive))
        return true;
  return false;
}

// The group's caption is its header's top line: column titles printed under it are no part of its name.
QString GroupCaption(const report::TPlacedBand& band) {
  // Takes two passes: first the highest text item that is not empty, then the text items starting
  // above that one's bottom edge. With the first at top 10 and 12 high, an item at 14 joins the
  // caption and one at 30 does not. They join in the band's order, not from left to right.
  const report::TPlacedItem* primeiro = nullptr;
  for (const report::TPlacedItem& item : band.Items)
    if (item.Kind == report::TItemKind::Text && !item.Text.empty() && (!primeiro || item.Rect.Top < primeiro->Rect.Top))
      primeiro = &item;
  QString texto;
  for (const report::TPlacedItem& item : band.Items)
    if (primeiro && item.Kind == report::TItemKind::Text && item.Rect.Top < primeiro->Rect.Top + primeiro->Rect.Height)
      texto += QString::fromStdString(item.Text) + QLatin1Char(' ');
  return texto.replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
}

// While the layout yields to the event loop, the timers of the other windows wait: their handlers read the same
// database connection the report's data sets are being read from, and may not run between two of its rows. A
// held timer fires once the layout has ended.
class TOtherTimersHeld : public QObject {
 public:
  explicit TOtherTimersHeld(QWidget& window) : window_(window) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~TOtherTimersHeld() override { QCoreApplication::instance()->removeEventFilter(this); }
  TOtherTimersHeld(const TOtherTimersHeld&) = delete;
  TOtherTimersHeld& operator=(const TOtherTimersHeld&) = delete;

 protected:
  // Returning true swallows the timer event. The walk up the parents lets through the timers of
  // the window and its children; a timer with no such ancestor is held, even one that belongs to
  // no window.
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() != QEvent::Timer) return false;
    for (QObject* o = target; o; o = o->parent())
      if (o == &window_) return false;
    return true;
  }

 private:
  QWidget& window_;
};

// Raised from the layout's page callback once the operator has closed the preview: it ends the layout. Not a
// std::exception, so that no handler on the way takes it for a failure.
struct TPreviewClosed {};

// The preview window over a page source that may still be growing: the pages, the outline of the report's groups
// beside them, and the tool bar. What needs every page (print, save, export, find) waits for the layout's end.
class TPreviewWindow {
 public:
  // The order matters: the tree and the view come before the tools that connect to them, and
  // PagesAdded comes last because it writes to the page field and count label made by PageTools
  // and may check the action made by DocumentTools. Configure may throw for an unknown printer,
  // before anything is shown.
  TPreviewWindow(TQtReportPreview& owner, const report::TPageSource& pages, const report::TPreviewRequest& request)
      : owner_(owner), pages_(pages), request_(request), printer_(QPrinter::HighResolution) {
    Configure(printer_, request.Job);
    dialog_.setWindowTitle(QString::fromStdString(request.Caption));
    auto* layout = new QVBoxLayout(&dialog_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new QToolBar(&dialog_);
    layout->addWidget(bar_);
    auto* splitter = new QSplitter(&dialog_);
    tree_ = new QTreeWidget(splitter);
    tree_->setObjectName("tvEstrutura");
    tree_->setHeaderLabel("Estrutura");
    tree_->setVisible(false);
    view_ = new TReportPageView(pages, splitter);
    splitter->addWidget(tree_);
    splitter->addWidget(view_);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
    QObject::connect(tree_, &QTreeWidget::itemActivated, view_,
                     [this](QTreeWidgetItem* item) { view_->setCurrentPage(item->data(0, Qt::UserRole).toInt()); });
    QObject::connect(tree_, &QTreeWidget::itemClicked, view_,
                     [this](QTreeWidgetItem* item) { view_->setCurrentPage(item->data(0, Qt::UserRole).toInt()); });
    // finished comes however the dialog is closed, Escape included; the layout's callback reads
    // this flag to know when to stop.
    QObject::connect(&dialog_, &QDialog::finished, [this] { closed_ = true; });
    // What the operator does with the report first, in sight on any screen; the ways of looking at it after.
    DocumentTools();
    bar_->addSeparator();
    PageTools();
    ZoomTools();
    ModeTools();
    PagesAdded();
  }

  QDialog& Dialog() { return dialog_; }
  bool Closed() const { return closed_; }

  // Shows the window maximised and modal, with the pages stored so far.
  void Show() {
    // Maximised: a narrower window hides the tool bar's last actions behind its overflow button. The screen's
    // area is given first, for a desktop without a window manager to maximise it.
    if (QScreen* tela = dialog_.screen()) dialog_.setGeometry(tela->availableGeometry());
    dialog_.setWindowState(dialog_.windowState() | Qt::WindowMaximized);
    dialog_.setWindowModality(Qt::ApplicationModal);
    dialog_.show();
    view_->setFocus();
  }

  // Takes in the pages stored since the last call: the view's, the outline's and the count's.
  void PagesAdded() {
    view_->PagesAdded();
    // outlined_ carries on where the last call ended: with 3 pages outlined and 5 stored, this
    // reads indexes 3 and 4.
    for (; outlined_ < pages_.Count(); ++outlined_) Outline(outlined_, pages_.Page(outlined_));
    Count();
  }

  // The layout has ended: the page count is known and each page numbered.
  void Finished() {
    // Set before PagesAdded, whose count text then turns from "7 prontas…" into "de 7".
    finished_ = true;
    PagesAdded();
    view_->updatePreview();
    // Printing and saving are offered as they always were; an empty report has nothing to export or find.
    for (QAction* a : whole_) a->setEnabled(!pages_.Empty() || a == save_ || a == whole_.front());
    Count();
  }

 private:
  void Count() {
    total_->setText(finished_ ? QString("de %1").arg(pages_.Count())
                              : QString::fromUtf8("%1 prontas…").arg(pages_.Count()));
    // A number being typed is left alone, as pages may arrive between two keystrokes.
    if (!pagina_->hasFocus()) pagina_->setText(QString::number(view_->currentPage()));
  }

  // The group headers of a page, each listed with its page once (a header repeated at the top of the next page
  // is not listed again).
  void Outline(size_t index, const report::TPreparedPage& page) {
    for (const report::TPlacedBand& band : page.Bands) {
      if (band.BandType != report::TBandType::GroupHeader) continue;
      const QString texto = GroupCaption(band);
      // Compared with the previous caption alone, kept across pages: A, A, B, A is listed as A, B,
      // A.
      if (texto.isEmpty() || texto == anterior_) continue;
      anterior_ = texto;
      auto* item = new QTreeWidgetItem(tree_, QStringList{texto});
      item->setData(0, Qt::UserRole, static_cast<int>(index) + 1);
      // The outline comes into sight with its first group, unless the operator has chosen otherwise.
      if (tree_->topLevelItemCount() == 1 && !outlineChosen_) {
        // Without the blocker, setChecked would emit toggled, whose handler records the change as
        // the operator's choice. Since that handler is silenced, the tree has to be shown by hand
        // below.
        QSignalBlocker quieto(estrutura_);
        estrutura_->setChecked(true);
        tree_->setVisible(true);
      }
    }
  }

  // An action with an icon shows the icon alone; its caption stays its tip and its accessible name.
  QAction* Add(const QString& caption, const char* name, std::optional<QStyle::StandardPixmap> icon = {}) {
    QAction* a = bar_->addAction(caption);
    a->setObjectName(name);
    if (icon) a->setIcon(dialog_.style()->standardIcon(*icon));
    return a;
  }

  void ZoomTools() {
    auto* ajuste = new QActionGroup(&dialog_);
    // Optional exclusion lets the group stand with neither action checked, as a custom zoom needs;
    // a plain exclusive group would refuse the uncheck further down.
    ajuste->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    QAction* largura = Add(QString::fromUtf8("Ajustar à largura"), "actAjustarLargura");
    QAction* pagina = Add(QString::fromUtf8("Ajustar à página"), "actAjustarPagina");
    for (QAction* a : {largura, pagina}) {
      a->setCheckable(true);
      ajuste->addAction(a);
    }
    largura->setChecked(true);
    QObject::connect(largura, &QAction::triggered, view_,
                     [this] { view_->SetZoomMode(TReportPageView::TZoomMode::FitWidth); });
    QObject::connect(pagina, &QAction::triggered, view_,
                     [this] { view_->SetZoomMode(TReportPageView::TZoomMode::FitPage); });
    auto* zoom = new QComboBox(bar_);
    zoom->setObjectName("cbZoom");
    zoom->setAccessibleName("Zoom");
    zoom->setEditable(true);
    zoom->setInsertPolicy(QComboBox::NoInsert);
    for (const char* f : {"12,5%", "25%", "50%", "75%", "100%", "125%", "150%", "200%", "400%", "800%"})
      zoom->addItem(f);
    bar_->addWidget(zoom);
    QObject::connect(zoom, &QComboBox::textActivated, view_, [this](const QString& texto) {
      bool ok = false;
      // Accepts the comma or the point as decimal mark, with or without the percent sign: "12,5%"
      // becomes 12.5 and a factor of 0.125. Text that is no number, zero and negatives change
      // nothing.
      const double f =
          QString(texto).remove(QLatin1Char('%')).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
      if (ok && f > 0) view_->SetZoomFactor(f / 100);
    });
    QObject::connect(view_, &TReportPageView::ZoomChanged, zoom, [this, zoom, ajuste](double f) {
      zoom->setEditText(QString::number(std::lround(f * 100)) + QLatin1Char('%'));
      if (view_->ZoomMode() == TReportPageView::TZoomMode::Custom && ajuste->checkedAction())
        ajuste->checkedAction()->setChecked(false);
    });
    zoom->setEditText(QString::number(std::lround(view_->ZoomFactor() * 100)) + QLatin1Char('%'));
    QAction* ampliar = Add("Ampliar", "actAmpliar");
    ampliar->setShortcut(QKeySequence::ZoomIn);
    QObject::connect(ampliar, &QAction::triggered, view_, &TReportPageView::ZoomIn);
    QAction* reduzir = Add("Reduzir", "actReduzir");
    reduzir->setShortcut(QKeySequence::ZoomOut);
    QObject::connect(reduzir, &QAction::triggered, view_, &TReportPageView::ZoomOut);
    bar_->addSeparator();
  }

  void PageTools() {
    QObject::connect(Add(QString::fromUtf8("Primeira página"), "actPrimeiraPagina", QStyle::SP_MediaSkipBackward),
                     &QAction::triggered, view_, [this] { view_->setCurrentPage(1); });
    // On page 1 this asks for page 0, which setCurrentPage ignores, so the ends need no test here.
    QObject::connect(Add(QString::fromUtf8("Página anterior"), "actPaginaAnterior", QStyle::SP_MediaSeekBackward),
                     &QAction::triggered, view_, [this] { view_->setCurrentPage(view_->currentPage() - 1); });
    pagina_ = new QLineEdit(bar_);
    pagina_->setObjectName("edPagina");
    pagina_->setAccessibleName(QString::fromUtf8("Página"));
    pagina_->setValidator(new QIntValidator(1, std::numeric_limits<int>::max(), pagina_));
    pagina_->setAlignment(Qt::AlignRight);
    pagina_->setMaximumWidth(pagina_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    bar_->addWidget(pagina_);
    QObject::connect(pagina_, &QLineEdit::returnPressed, view_, [this] {
      view_->setCurrentPage(pagina_->text().toInt());
      // Writes back the page really shown: 999 typed in a report of 12 pages is ignored and the
      // field returns to the current number.
      pagina_->setText(QString::number(view_->currentPage()));
      view_->setFocus();
    });
    total_ = new QLabel(bar_);
    total_->setObjectName("lPaginas");
    total_->setContentsMargins(4, 0, 4, 0);
    bar_->addWidget(total_);
    QObject::connect(view_, &TReportPageView::CurrentPageChanged, pagina_,
                     [this](int page) { pagina_->setText(QString::number(page)); });
    QObject::connect(Add(QString::fromUtf8("Próxima página"), "actProximaPagina", QStyle::SP_MediaSeekForward),
                     &QAction::triggered, view_, [this] { view_->setCurrentPage(view_->currentPage() + 1); });
    QObject::connect(Add(QString::fromUtf8("Última página"), "actUltimaPagina", QStyle::SP_MediaSkipForward),
                     &QAction::triggered, view_, [this] { view_->setCurrentPage(view_->pageCount()); });
    bar_->addSeparator();
  }

  void ModeTools() {
    auto* modo = new QActionGroup(&dialog_);
    const std::pair<const char*, int> modos[] = {
        {"actPaginaUnica", 1}, {"actPaginasLadoALado", 2}, {"actVisaoGeral", 4}};
    const QString nomes[] = {QString::fromUtf8("Página única"), QString::fromUtf8("Páginas lado a lado"),
                             QString::fromUtf8("Visão geral")};
    for (size_t i = 0; i < 3; ++i) {
      QAction* a = Add(nomes[i], modos[i].first);
      a->setCheckable(true);
      a->setChecked(i == 0);
      modo->addAction(a);
      const int colunas = modos[i].second;
      QObject::connect(a, &QAction::triggered, view_, [this, colunas] { view_->SetColumns(colunas); });
    }
  }

  void DocumentTools() {
    QAction* imprimir = Add("Imprimir", "actImprimir");
    imprimir->setShortcut(QKeySequence::Print);
    // Uses the window's own printer, so choices made in "Configurar Página" and in earlier prints
    // are still there. Errors end in a message box because an exception may not cross Qt's event
    // loop from a slot.
    QObject::connect(imprimir, &QAction::triggered, &dialog_, [this] {
      QPrintDialog pergunta(&printer_, &dialog_);
      if (pergunta.exec() != QDialog::Accepted) return;
      try {
        report::PaintPages(printer_, pages_);
      } catch (const std::exception& e) {
        QMessageBox::warning(&dialog_, QString::fromUtf8("Impressão"), QString::fromUtf8(e.what()));
      }
    });
    save_ = Add("Salvar PDF", "actSalvarPDF");
    QObject::connect(save_, &QAction::triggered, &dialog_, [this] {
      const std::string suggested = request_.Job.Title.empty() ? "relatorio.pdf" : request_.Job.Title + ".pdf";
      const std::string file = owner_.AskPdfFile(&dialog_, suggested);
      if (file.empty() || !request_.SavePdf) return;
      try {
        request_.SavePdf(file);
      } catch (const std::exception& e) {
        QMessageBox::warning(&dialog_, "Salvar PDF", QString::fromUtf8(e.what()));
      }
    });
    const std::string titulo = request_.Job.Title.empty() ? std::string("relatorio") : request_.Job.Title;
    auto* menu = new QMenu(&dialog_);
    for (const report::TExportFilter& f : report::ExportFilters()) {
      QAction* a = menu->addAction(QString::fromUtf8(f.Caption));
      a->setObjectName(QString("actExportar") + QString(f.Extension).mid(1));
      // titulo is a local of this function and f the loop's reference, so both are captured by
      // value to be there when the action fires.
      QObject::connect(a, &QAction::triggered, &dialog_, [this, titulo, f] {
        const std::string file = owner_.AskExportFile(&dialog_, titulo + f.Extension, f.Caption);
        if (file.empty()) return;
        try {
          report::ExportToFile(pages_, f.Format, titulo, file);
        } catch (const std::exception& e) {
          QMessageBox::warning(&dialog_, "Exportar", QString::fromUtf8(e.what()));
        }
      });
    }
    QAction* exportar = Add("Exportar", "actExportar");
    exportar->setMenu(menu);
    QObject::connect(exportar, &QAction::triggered, &dialog_, [this, menu, exportar] {
      menu->exec(bar_->mapToGlobal(bar_->actionGeometry(exportar).bottomLeft()));
    });

    QAction* localizar = Add("Localizar", "actLocalizar");
    localizar->setShortcut(QKeySequence::Find);
    QObject::connect(localizar, &QAction::triggered, &dialog_, [this] {
      const QString texto = QString::fromStdString(owner_.AskFindText(&dialog_)).trimmed();
      if (texto.isEmpty()) return;
      const int total = static_cast<int>(pages_.Count());
      // From the page after the current one, round to the current one.
      for (int n = 1; n <= total; ++n) {
        // With 5 pages and page 4 current, n = 1 gives (3 + 1) % 5 = 4, the fifth page; n = 2
        // gives 0, the first; n = 5 gives 3, page 4 itself. Without pages the loop does not run,
        // so there is no division by zero.
        const int index = (view_->currentPage() - 1 + n) % total;
        if (PageHolds(pages_.Page(static_cast<size_t>(index)), texto)) {
          view_->setCurrentPage(index + 1);
          return;
        }
      }
      QMessageBox::information(&dialog_, "Localizar", QString::fromUtf8("Texto não encontrado: ") + texto);
    });

    QAction* pagina = Add(QString::fromUtf8("Configurar Página"), "actConfigurarPagina");
    QObject::connect(pagina, &QAction::triggered, &dialog_, [this] {
      QPageSetupDialog setup(&printer_, &dialog_);
      if (setup.exec() == QDialog::Accepted) view_->updatePreview();
    });

    QAction* copiar = Add("Copiar", "actCopiar");
    copiar->setShortcut(QKeySequence::Copy);
    QObject::connect(copiar, &QAction::triggered, &dialog_, [this] {
      // Guards the clamp below: with no pages its upper bound would be 0, under the lower bound of
      // 1. Copying is open while the layout still goes on, with the pages stored so far.
      if (pages_.Empty()) return;
      const int index = std::clamp(view_->currentPage(), 1, static_cast<int>(pages_.Count())) - 1;
      QGuiApplication::clipboard()->setText(QString::fromStdString(PageText(pages_, index)));
    });

    estrutura_ = Add("Estrutura", "actEstrutura");
    estrutura_->setCheckable(true);
    QObject::connect(estrutura_, &QAction::toggled, tree_, [this](bool on) {
      outlineChosen_ = true;
      tree_->setVisible(on);
    });
    // Finished finds the print action as front(), so it must stay first in this list.
    whole_ = {imprimir, save_, exportar, localizar};
    for (QAction* a : whole_) a->setEnabled(false);
  }

  // The owner, the pages and the request are held by reference and must outlive the window, which
  // lives on the stack of the two preview methods.
  TQtReportPreview& owner_;
  const report::TPageSource& pages_;
  const report::TPreviewRequest& request_;
  QPrinter printer_;
  // Owns the widgets and actions the raw pointers below refer to; they are valid as long as it
  // lives.
  QDialog dialog_{QApplication::activeWindow()};
  QToolBar* bar_ = nullptr;
  TReportPageView* view_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QLineEdit* pagina_ = nullptr;
  QLabel* total_ = nullptr;
  QAction* save_ = nullptr;
  QAction* estrutura_ = nullptr;
  std::vector<QAction*> whole_;
  size_t outlined_ = 0;
  QString anterior_;
  bool outlineChosen_ = false;
  bool finished_ = false;
  bool closed_ = false;
};

}  // namespace

// The source is complete, so Finished runs before the window is shown and the operator meets it
// with the actions enabled and the total known.
void TQtReportPreview::Preview(const report::TPageSource& pages, const report::TPreviewRequest& request) {
  TPreviewWindow window(*this, pages, request);
  window.Finished();
  window.Show();
  // A zero timer fires once exec's event loop runs, so WhileShown gets a dialog already on screen
  // and can close it.
  if (WhileShown) QTimer::singleShot(0, &window.Dialog(), [this, &window] { WhileShown(&window.Dialog()); });
  window.Dialog().exec();
}

// Runs prepare with a callback that feeds the window between pages. There are three ways out: the
// operator closes the window and the callback throws through prepare; an exception of another type
// leaves to the caller; or the layout ends and the window goes on in exec, as in Preview.
void TQtReportPreview::PreviewAsPrepared(const report::TPageStore& store, const report::TPreviewRequest& request,
                                         const report::TPreparePages& prepare) {
  const report::TPageSource pages(store);
  TPreviewWindow window(*this, pages, request);
  // Invalid until the first start, so the callback's time test cannot hold before events were
  // handled once.
  QElapsedTimer desde;
  try {
    // Lives for the try block: the other windows' timers run again before exec.
    const TOtherTimersHeld held(window.Dialog());
    prepare([&window, &desde](size_t count) {
      window.PagesAdded();
      // The first page shows at once; later ones let the window paint and take the operator's keys a few times a
      // second, so that a long layout is not slowed by painting each page it adds.
      if (count == 1) {
        window.Show();
      } else if (desde.isValid() && desde.elapsed() < 50) {
        // Less than 50 ms since events were last handled: the page is taken in, but painting and
        // keys wait.
        if (window.Closed()) throw TPreviewClosed{};
        return;
      }
      QCoreApplication::processEvents();
      desde.start();
      if (window.Closed()) throw TPreviewClosed{};
    });
  } catch (const TPreviewClosed&) {
    return;
  }
  if (window.Closed()) return;
  window.Finished();
  // Without a callback at count 1, as when no page was stored, the window is still hidden.
  if (!window.Dialog().isVisible()) window.Show();
  if (WhileShown) QTimer::singleShot(0, &window.Dialog(), [this, &window] { WhileShown(&window.Dialog()); });
  window.Dialog().exec();
}

void InstallReportSeams() {
  report::SetPrinterSeam(std::make_unique<TQtReportPrinter>());
  report::SetPreviewSeam(std::make_unique<TQtReportPreview>());
}

}  // namespace ui
