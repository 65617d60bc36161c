/*
 * Writes prepared pages as HTML whose elements stand at absolute pixel positions. RenderHtml gives
 * each page a box of its own with its background and bands, while RenderSinglePageHtml stacks the
 * exported bands of all pages in one box. Both pass their items through Item, which writes texts
 * and non-empty images and adds nothing for other kinds. WriteHtmlFile saves what RenderHtml
 * returns.
 */
#include <QByteArray>
#include <algorithm>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "platform/report/exports.h"
#include "platform/report/report.h"
#include "platform/rtl/file_error.h"

namespace report {

namespace {

std::string Escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped().toStdString(); }

std::string Box(const TRect& r) {
  return "left:" + std::to_string(r.Left) + "px;top:" + std::to_string(r.Top) + "px;width:" + std::to_string(r.Width) +
         "px;height:" + std::to_string(r.Height) + "px;";
}

std::string Hex(TColor c) {
  // Room for "#ff8000" and the closing null, with each colour part between 0 and 255.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", ColorRed(c), ColorGreen(c), ColorBlue(c));
  return text;
}

// The item is taken by value so that the shift moves a copy and the prepared page stays as it was.
void Item(std::string& html, TPlacedItem item, int shift = 0) {
  item.Rect.Top += shift;
  if (item.Kind == TItemKind::Text) {
    const char* align = item.Alignment == TAlignment::Right ? "right" : item.Alignment == TAlignment::Center ? "center" : "left";
    html += "<div style=\"position:absolute;white-space:pre;overflow:visible;" + Box(item.Rect) +
            "font-family:'" + Escaped(item.Font.Name) + "';font-size:" + std::to_string(item.Font.Size) + "pt;" +
            (item.Font.Bold ? "font-weight:bold;" : "") + (item.Font.Italic ? "font-style:italic;" : "") +
            (item.Font.StrikeOut ? "text-decoration:line-through;" : "") +
            "color:" + Hex(item.Font.Color) + ";text-align:" + align + ";\">" + Escaped(item.Text) + "</div>\n";
  } else if (item.Kind == TItemKind::Image && item.Picture && !item.Picture->Empty()) {
    const std::string bmp = item.Picture->SaveToBmpBytes();
    // The picture is embedded as base64, so the document needs no files beside it.
    const QByteArray base64 = QByteArray(bmp.data(), static_cast<qsizetype>(bmp.size())).toBase64();
    html += "<img style=\"position:absolute;" + Box(item.Rect) + (item.Smooth ? "" : "image-rendering:pixelated;") +
            "\" src=\"data:image/bmp;base64," + std::string(base64.constData(), static_cast<size_t>(base64.size())) +
            "\" alt=\"" + Escaped(item.Name) + "\">\n";
  }
}

}  // namespace

std::string RenderHtml(const TPageSource& pages, const std::string& title) {
  if (pages.Empty()) throw Exception("O relatório não tem páginas para gerar o HTML");
  std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + Escaped(title) +
                     "</title></head>\n<body style=\"background:#808080;margin:0\">\n";
  pages.ForEach([&html](size_t, const TPreparedPage& page) {
    // The relative position makes this box the origin of the absolute positions inside it.
    html += "<div class=\"page\" style=\"position:relative;background:#ffffff;margin:8px auto;width:" +
            std::to_string(page.Width) + "px;height:" + std::to_string(page.Height) + "px;\">\n";
    for (const TPlacedItem& item : page.Background) Item(html, item);
    for (const TPlacedBand& band : page.Bands)
      for (const TPlacedItem& item : band.Items) Item(html, item);
    html += "</div>\n";
  });
  return html + "</body></html>\n";
}

std::string RenderSinglePageHtml(const TPageSource& pages, const std::string& title) {
  if (pages.Empty()) throw Exception("O relatório não tem páginas para gerar o HTML");
  std::string body;
  int top = 0, width = 0;
  pages.ForEach([&](size_t p, const TPreparedPage& page) {
    width = std::max(width, page.Width);
    for (const TPlacedBand& band : page.Bands) {
      if (!ExportedBand(band, p == 0)) continue;
      // Items carry page positions, so the band's own top is taken off and the height stacked so
      // far added: a band from 300 that lands at 120 moves its items by -180.
      for (const TPlacedItem& item : band.Items) Item(body, item, top - band.Rect.Top);
      top += band.Rect.Height;
    }
  });
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + Escaped(title) +
         "</title></head>\n<body style=\"margin:0\">\n<div class=\"page\" style=\"position:relative;margin:8px auto;width:" +
         std::to_string(width) + "px;height:" + std::to_string(top) + "px;\">\n" + body + "</div>\n</body></html>\n";
}

void WriteHtmlFile(const TPageSource& pages, const std::string& title, const std::string& fileName) {
  // Rendered before the file is opened, so a report without pages throws before an existing file
  // is emptied.
  const std::string html = RenderHtml(pages, title);
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) throw EFileError(fileName, errno);
  out.write(html.data(), static_cast<std::streamsize>(html.size()));
  // Closing flushes the buffer, so a full disk may show only here; the test after it catches this
  // and a failed write alike.
  out.close();
  if (!out) throw EFileError(fileName, errno);
}

}  // namespace report
