/*
 * Turns prepared pages into CSV, plain text, spreadsheet XML, RTF and XLSX, and picks the renderer
 * for a chosen format. ExportTable first flattens the pages into rows of cells on one grid of
 * columns, and those five writers read that table; HTML is rendered from the pages directly. CSV
 * and the spreadsheets place cells by grid column, while plain text and RTF go by each cell's
 * pixel position. The formats rendered as a string are built whole in memory before
 * WriteReportFile gets them, whereas XLSX is built in a temporary file that is then renamed.
 */
#include "platform/report/exports.h"

#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <regex>

#include "platform/report/report.h"
#include "platform/rtl/file_error.h"

namespace report {

namespace {

// Texts whose left edges are this close share a column.
constexpr int kColumnTolerance = 3;
// Texts of one band whose tops are this close are one line.
constexpr int kLineTolerance = 4;
// Report pixels per character of the plain text (an 8-point character is about 7 pixels wide).
constexpr int kPixelsPerChar = 7;

std::string Xml(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped().toStdString(); }

void CheckPages(const TPageSource& pages) {
  if (pages.Empty()) throw Exception("O relatório não tem páginas para exportar");
}

}  // namespace

const std::vector<TExportFilter>& ExportFilters() {
  static const std::vector<TExportFilter> filters = {
      {TExportFormat::Csv, "Arquivo CSV (*.csv)", ".csv"},
      {TExportFormat::Text, "Arquivo Texto (*.txt)", ".txt"},
      {TExportFormat::SpreadsheetXml, "Planilha XML (*.xml)", ".xml"},
      {TExportFormat::Html, "Página HTML (*.html)", ".html"},
      {TExportFormat::Xlsx, "Planilha Excel (*.xlsx)", ".xlsx"},
      {TExportFormat::Rtf, "Documento RTF (*.rtf)", ".rtf"},
  };
  return filters;
}

// Also called by RenderSinglePageHtml, so the HTML export keeps the same bands as the table
// formats.
bool ExportedBand(const TPlacedBand& band, bool firstPage) {
  if (band.BandType == TBandType::Footer) return false;
  return firstPage || (band.BandType != TBandType::Header && band.BandType != TBandType::ColumnHeader);
}

// Works in two passes: the first gathers the rows and the left edge of each text, the second gives
// the cells their columns. The second needs the grid of the whole report, so it cannot start
// before the last page is read.
TExportTable ExportTable(const TPageSource& pages) {
  TExportTable table;
  std::vector<int> lefts;
  pages.ForEach([&table, &lefts](size_t p, const TPreparedPage& page) {
    table.Width = std::max(table.Width, page.Width);
    for (const TPlacedBand& band : page.Bands) {
      if (!ExportedBand(band, p == 0)) continue;
      // Empty texts are dropped, so a band without text adds no row and each row has at least one
      // cell. RenderCsv relies on that when it reads the row's last cell.
      std::vector<const TPlacedItem*> texts;
      for (const TPlacedItem& item : band.Items)
        if (item.Kind == TItemKind::Text && !item.Text.empty()) texts.push_back(&item);
      std::stable_sort(texts.begin(), texts.end(), [](const TPlacedItem* a, const TPlacedItem* b) {
        return a->Rect.Top != b->Rect.Top ? a->Rect.Top < b->Rect.Top : a->Rect.Left < b->Rect.Left;
      });
      // A band of several lines (a totals grid, a memo) gives a row per line.
      std::vector<TExportRow> lines;
      int lineTop = 0;
      for (const TPlacedItem* item : texts) {
        // The gap is measured from the first text of the line, not from the previous text, so
        // small steps do not chain: tops 10, 13 and 16 give one row for 10 and 13 and another for
        // 16, since 16 - 10 is over 4.
        if (lines.empty() || item->Rect.Top - lineTop > kLineTolerance) {
          lines.push_back({band.BandType, {}});
          lineTop = item->Rect.Top;
        }
        TExportCell cell;
        cell.Text = item->Text;
        cell.Rect = item->Rect;
        cell.Alignment = item->Alignment;
        cell.Bold = item->Font.Bold;
        lines.back().Cells.push_back(std::move(cell));
        lefts.push_back(item->Rect.Left);
      }
      // The sort above went by top first, so a text at top 10, left 200 came before one at top 12,
      // left 50. Column numbering needs the cells of a row from left to right.
      for (TExportRow& line : lines) {
        std::stable_sort(line.Cells.begin(), line.Cells.end(),
                         [](const TExportCell& a, const TExportCell& b) { return a.Rect.Left < b.Rect.Left; });
        table.Rows.push_back(std::move(line));
      }
    }
  });
  std::sort(lefts.begin(), lefts.end());
  // Each column is anchored at its first, smallest edge: edges 10, 12, 13 and 15 give the columns
  // 10 and 15, because 13 - 10 is within 3 and 15 - 10 is not.
  for (int left : lefts)
    if (table.ColumnLefts.empty() || left - table.ColumnLefts.back() > kColumnTolerance)
      table.ColumnLefts.push_back(left);
  for (TExportRow& row : table.Rows) {
    // Starts at -1 so that the first cell may take column 0. Pushing a cell to the right can pass
    // the end of ColumnLefts, so a row must be sized by its last cell and not by the grid.
    int previous = -1;
    for (TExportCell& cell : row.Cells) {
      // Points past the last column that starts at or before the cell's left edge plus 3, hence
      // the minus 1 below. The grid holds a start no greater than any cell's left edge, so the
      // result is never negative.
      const auto at = std::upper_bound(table.ColumnLefts.begin(), table.ColumnLefts.end(),
                                       cell.Rect.Left + kColumnTolerance);
      // Two texts of one band in one column: the second moves right, nothing is lost.
      cell.Column = std::max(static_cast<int>(at - table.ColumnLefts.begin()) - 1, previous + 1);
      previous = cell.Column;
    }
  }
  return table;
}

std::optional<double> BrazilianNumber(const std::string& text) {
  // The comma and decimals are required, and points must part groups of exactly three digits:
  // "1234,5" and "1.234,50" match, "1.23,4" does not. The minus sign follows the currency sign, so
  // "R$ -5,00" is a number and "-R$ 5,00" stays text.
  static const std::regex form(R"(^\s*(R\$\s*)?(-?)(\d{1,3}(\.\d{3})+|\d+),(\d+)\s*$)");
  std::smatch m;
  if (!std::regex_match(text, m, form)) return std::nullopt;
  // The points only group thousands, so they go, and the decimals are joined with a point:
  // "1.234,56" is read as "1234.56".
  std::string digits = m[3].str();
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  // Read without the C library, whose decimal point follows the locale.
  bool ok = false;
  const double value = QString::fromStdString(digits + "." + m[5].str()).toDouble(&ok);
  if (!ok) return std::nullopt;
  return m[2].str().empty() ? value : -value;
}

std::string RenderCsv(const TPageSource& pages) {
  CheckPages(pages);
  const TExportTable table = ExportTable(pages);
  std::string csv;
  for (const TExportRow& row : table.Rows) {
    // The last cell has the highest column, so cells in columns 0 and 3 give four fields, the
    // middle two empty. A row is not padded to the width of the table.
    std::vector<std::string> fields(static_cast<size_t>(row.Cells.back().Column) + 1);
    for (const TExportCell& cell : row.Cells) {
      std::string& field = fields[static_cast<size_t>(cell.Column)];
      if (cell.Text.find_first_of(",\"\r\n") == std::string::npos) {
        field = cell.Text;
        continue;
      }
      field.assign(1, '"');
      for (char c : cell.Text) {
        if (c == '"') field += '"';
        field += c;
      }
      field += '"';
    }
    for (size_t f = 0; f < fields.size(); ++f) csv += (f ? "," : "") + fields[f];
    csv += "\r\n";
  }
  return csv;
}

std::string RenderText(const TPageSource& pages) {
  CheckPages(pages);
  const TExportTable table = ExportTable(pages);
  std::string out;
  for (const TExportRow& row : table.Rows) {
    QString line;
    for (const TExportCell& cell : row.Cells) {
      // QString counts UTF-16 units and not UTF-8 bytes, so a letter such as é takes one position
      // in the sums below. Line feeds become blanks to keep the row on one line.
      const QString text = QString::fromStdString(cell.Text).replace(QLatin1Char('\n'), QLatin1Char(' '));
      // A text at pixel 70 starts at character 10. A right-aligned one of 5 characters whose right
      // edge is at 210 starts at 25, so that it ends at 30.
      int start = cell.Rect.Left / kPixelsPerChar;
      if (cell.Alignment == TAlignment::Right)
        start = (cell.Rect.Left + cell.Rect.Width) / kPixelsPerChar - static_cast<int>(text.size());
      else if (cell.Alignment == TAlignment::Center)
        start = (cell.Rect.Left + cell.Rect.Width / 2) / kPixelsPerChar - static_cast<int>(text.size()) / 2;
      // Always a space between two texts, so that neither runs into the other.
      start = std::max(start, line.isEmpty() ? 0 : static_cast<int>(line.size()) + 1);
      // start is now at least the length of the line, even where a long right-aligned text gave a
      // negative position, so the padding count cannot fall below zero.
      line += QString(start - static_cast<int>(line.size()), QLatin1Char(' ')) + text;
    }
    out += line.toStdString() + "\n";
  }
  return out;
}

std::string RenderSpreadsheetXml(const TPageSource& pages, const std::string& title) {
  CheckPages(pages);
  const TExportTable table = ExportTable(pages);
  // The title is cut to Excel's limit of 31 characters before it is escaped, so the cut cannot
  // fall inside an escaped character.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
      "<Styles><Style ss:ID=\"b\"><Font ss:Bold=\"1\"/></Style></Styles>\n"
      "<Worksheet ss:Name=\"" +
      Xml(title.empty() ? std::string("Relatorio") : QString::fromStdString(title).left(31).toStdString()) +
      "\">\n<Table>\n";
  for (const TExportRow& row : table.Rows) {
    xml += "<Row>";
    for (const TExportCell& cell : row.Cells) {
      // The index counts from 1, so column 0 is written as 1; giving it on each cell lets empty
      // columns be left out.
      xml += "<Cell ss:Index=\"" + std::to_string(cell.Column + 1) + "\"" + (cell.Bold ? " ss:StyleID=\"b\"" : "") +
             ">";
      if (const std::optional<double> n = BrazilianNumber(cell.Text)) {
        // QString::number writes a decimal point whatever the locale, as the XML needs.
        xml += "<Data ss:Type=\"Number\">" + QString::number(*n, 'g', 15).toStdString() + "</Data>";
      } else {
        xml += "<Data ss:Type=\"String\">" + Xml(cell.Text) + "</Data>";
      }
      xml += "</Cell>";
    }
    xml += "</Row>\n";
  }
  return xml + "</Table>\n</Worksheet>\n</Workbook>\n";
}

std::string RenderRtf(const TPageSource& pages) {
  CheckPages(pages);
  const TExportTable table = ExportTable(pages);
  // 15 twips to a report pixel (96 to the inch).
  const auto twips = [](int px) { return std::to_string(px * 15); };
  const auto escaped = [](const std::string& text) {
    std::string rtf;
    for (const char16_t c : QString::fromStdString(text).toStdU16String()) {
      if (c == u'\\' || c == u'{' || c == u'}') rtf += std::string("\\") + static_cast<char>(c);
      else if (c == u'\n') rtf += "\\line ";
      else if (c < 0x80) rtf += static_cast<char>(c);
      else rtf += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
    }
    return rtf;
  };
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs16\n";
  for (const TExportRow& row : table.Rows) {
    rtf += "\\trowd\\trgaph30";
    for (size_t c = 0; c < row.Cells.size(); ++c) {
      // A cell reaches to where the next one begins; the last reaches to the widest page's width,
      // or to its own right edge when that is further.
      const int right = c + 1 < row.Cells.size() ? row.Cells[c + 1].Rect.Left
                                                 : std::max(table.Width, row.Cells[c].Rect.Left + row.Cells[c].Rect.Width);
      // Two cells with the same left edge would leave the first without width, so each ends at
      // least one pixel after its start. An edge at 96 pixels is written as 1440 twips.
      rtf += "\\cellx" + twips(std::max(right, row.Cells[c].Rect.Left + 1));
    }
    rtf += "\n";
    for (const TExportCell& cell : row.Cells) {
      const char* align = cell.Alignment == TAlignment::Right ? "\\qr" : cell.Alignment == TAlignment::Center ? "\\qc" : "\\ql";
      rtf += std::string("\\pard\\intbl") + align + "{" + (cell.Bold ? "\\b " : "") + escaped(cell.Text) + "}\\cell\n";
    }
    rtf += "\\row\n";
  }
  return rtf + "}\n";
}

namespace {

// Written beside the target and renamed, so a failure leaves nothing under the name.
void WriteXlsx(const TPageSource& pages, const std::string& title, const std::string& fileName) {
  CheckPages(pages);
  const TExportTable table = ExportTable(pages);
  // Being in the target's directory keeps the rename within one file system, where it replaces the
  // target in one step. mkstemp fills in the X's and creates the file; the descriptor is not
  // needed, as the library opens the file by name.
  std::string temp = fileName + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) throw EFileError(fileName, errno);
  ::close(fd);
  lxw_workbook* book = workbook_new(temp.c_str());
  if (!book) {
    std::remove(temp.c_str());
    throw EFileError(fileName, errno);
  }
  std::string name = title.empty() ? std::string("Relatorio") : title;
  // Excel does not accept these characters in a sheet name.
  for (char& c : name)
    if (std::string("[]:*?/\\").find(c) != std::string::npos) c = ' ';
  lxw_worksheet* sheet = workbook_add_worksheet(book, QString::fromStdString(name).left(31).toStdString().c_str());
  // A name the library still refuses gives null; without a name it numbers the sheet itself.
  if (!sheet) sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  lxw_row_t r = 0;
  for (const TExportRow& row : table.Rows) {
    for (const TExportCell& cell : row.Cells) {
      lxw_format* format = cell.Bold ? bold : nullptr;
      const auto column = static_cast<lxw_col_t>(cell.Column);
      if (const std::optional<double> n = BrazilianNumber(cell.Text))
        worksheet_write_number(sheet, r, column, *n, format);
      else
        worksheet_write_string(sheet, r, column, cell.Text.c_str(), format);
    }
    ++r;
  }
  // The library prints numbers with the C library, whose decimal point follows the locale: "C" for this thread.
  const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  const locale_t before = c ? uselocale(c) : static_cast<locale_t>(nullptr);
  // Closing writes the file and frees the workbook with its sheets and formats, so none of those
  // pointers may be used afterwards.
  const lxw_error error = workbook_close(book);
  if (c) {
    uselocale(before);
    freelocale(c);
  }
  if (error != LXW_NO_ERROR) {
    std::remove(temp.c_str());
    throw Exception("Planilha Excel não gravada: " + std::string(lxw_strerror(error)) + " (" + fileName + ")");
  }
  // The mask can only be read by setting it, so it is set and put back at once. mkstemp creates
  // the file for its owner alone; with a mask of 022 it becomes 0644, like a file created in the
  // ordinary way.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::chmod(temp.c_str(), 0666 & ~mask) != 0 || std::rename(temp.c_str(), fileName.c_str()) != 0) {
    // Saved first, because std::remove may change errno.
    const int err = errno;
    std::remove(temp.c_str());
    throw EFileError(fileName, err);
  }
}

}  // namespace

void ExportToFile(const TPageSource& pages, TExportFormat format, const std::string& title,
                  const std::string& fileName) {
  switch (format) {
    case TExportFormat::Csv: WriteReportFile(fileName, RenderCsv(pages)); return;
    case TExportFormat::Text: WriteReportFile(fileName, RenderText(pages)); return;
    case TExportFormat::SpreadsheetXml: WriteReportFile(fileName, RenderSpreadsheetXml(pages, title)); return;
    case TExportFormat::Html: WriteReportFile(fileName, RenderSinglePageHtml(pages, title)); return;
    case TExportFormat::Rtf: WriteReportFile(fileName, RenderRtf(pages)); return;
    case TExportFormat::Xlsx: WriteXlsx(pages, title, fileName); return;
  }
}

}  // namespace report
