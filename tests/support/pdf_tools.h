#pragma once
// Reading a PDF back as a reader would: pdfinfo, pdftotext, pdftoppm + zbarimg. A missing tool raises
// std::runtime_error naming the package to install (poppler-utils, zbar-tools), so the test fails.
#include <string>
#include <vector>

namespace testsupport {

// pdfinfo's output (with meta: the XMP metadata).
std::string PdfInfo(const std::string& pdfFile, bool meta = false);
// The "Pages:" figure of pdfinfo.
int PdfPageCount(const std::string& pdfFile);
// pdftotext's text of the file (pages separated by form feeds), in reading order unless layout is asked.
std::string PdfText(const std::string& pdfFile, bool layout = false);
struct TPdfWord {
  std::string Text;
  double XMin, YMin, XMax, YMax;  // points from the page's top left
  int Page;                       // from 1
};
// Every word with its box, as pdftotext -bbox gives them.
std::vector<TPdfWord> PdfWords(const std::string& pdfFile);
// The page rendered by pdftoppm at dpi as a PNG file beside the PDF; returns the PNG's path.
std::string RenderPagePng(const std::string& pdfFile, int page = 1, int dpi = 96);
// The symbols zbarimg decodes on one page rendered at dpi, as "TYPE:data" lines without the type.
std::vector<std::string> DecodeSymbols(const std::string& pdfFile, int page = 1, int dpi = 300);

}  // namespace testsupport
