#pragma once
// The preview's exports of prepared pages into other file kinds. Each band that printed is a row and its texts
// are cells, left to right; the columns of every row come from one grid of the texts' left edges, so a column of
// the report is a column of the sheet. The page header and the column header count once (the first page's), page
// footers not at all: the rows read as one table. A text in the Brazilian number form ("1.234,56") is a number
// in the spreadsheets.
#include <optional>
#include <string>
#include <vector>

#include "platform/report/page_store.h"

namespace report {

enum class TExportFormat { Csv, Text, SpreadsheetXml, Html, Xlsx, Rtf };

struct TExportFilter {
  TExportFormat Format;
  const char* Caption;    // "Arquivo CSV (*.csv)", as the save dialog lists it
  const char* Extension;  // ".csv"
};
// Every export, in the order the preview offers them.
const std::vector<TExportFilter>& ExportFilters();

// Whether the band is one of the exported rows: no page footer, the page and column headers of the first page only.
bool ExportedBand(const TPlacedBand& band, bool firstPage);

struct TExportCell {
  int Column = 0;  // in the grid of left edges
  std::string Text;
  TRect Rect;
  TAlignment Alignment = TAlignment::Left;
  bool Bold = false;
};
struct TExportRow {
  TBandType BandType = TBandType::Detail;
  std::vector<TExportCell> Cells;
};
struct TExportTable {
  std::vector<TExportRow> Rows;
  std::vector<int> ColumnLefts;  // report pixels, ascending
  int Width = 0;                 // the widest page
};
TExportTable ExportTable(const TPageSource& pages);

// "1.234,56", "-0,50", "R$ 10,00" as a number; nullopt for any other text (codes and whole numbers stay text).
std::optional<double> BrazilianNumber(const std::string& text);

std::string RenderCsv(const TPageSource& pages);  // "," between cells, quoted as RFC 4180 asks
std::string RenderText(const TPageSource& pages);  // each text at its column in characters
std::string RenderSpreadsheetXml(const TPageSource& pages, const std::string& title);  // SpreadsheetML
std::string RenderRtf(const TPageSource& pages);  // a table row per band
// The bands one after the other on one page, each text where the layout placed it across.
std::string RenderSinglePageHtml(const TPageSource& pages, const std::string& title);

// Writes the export; Exception for a report without pages, EFileError when the file cannot be written.
void ExportToFile(const TPageSource& pages, TExportFormat format, const std::string& title,
                  const std::string& fileName);

}  // namespace report
