/*
 * Runs command-line tools on a PDF and turns their output into text, a page count, word boxes or
 * decoded symbols. Each tool is looked up in the shell before it is run, and paths are quoted into
 * the command line. Output comes back through a pipe, and a failed command raises an exception
 * that carries it. Decoding symbols first renders the page to a PNG, which it removes afterwards.
 */
#include "support/pdf_tools.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <sys/wait.h>

namespace testsupport {

namespace {

std::string Quoted(const std::string& s) {
  std::string q = "'";
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string reopened: a'b becomes 'a'\''b'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

void Require(const std::string& tool, const std::string& package) {
  const std::string probe = "command -v " + tool + " >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0)
    throw std::runtime_error(tool + " is missing: install the package " + package + " (scripts/setup)");
}

std::string Run(const std::string& command, bool mustSucceed = true) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  std::string out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  const int status = pclose(pipe);
  // The exit code has a meaning only when the shell ended normally, so WIFEXITED is tested first.
  if (mustSucceed && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
    throw std::runtime_error("failed: " + command + "\n" + out);
  return out;
}

}  // namespace

std::string PdfInfo(const std::string& pdfFile, bool meta) {
  Require("pdfinfo", "poppler-utils");
  return Run("pdfinfo " + std::string(meta ? "-meta " : "") + Quoted(pdfFile) + " 2>&1");
}

int PdfPageCount(const std::string& pdfFile) {
  const std::string info = PdfInfo(pdfFile);
  const size_t at = info.find("Pages:");
  if (at == std::string::npos) throw std::runtime_error("pdfinfo gave no page count:\n" + info);
  // Skips the 6 characters of "Pages:"; stoi passes over the blanks and stops after the digits, so
  // "Pages:   3" gives 3.
  return std::stoi(info.substr(at + 6));
}

std::string PdfText(const std::string& pdfFile, bool layout) {
  Require("pdftotext", "poppler-utils");
  return Run("pdftotext -enc UTF-8 " + std::string(layout ? "-layout " : "") + Quoted(pdfFile) + " - 2>&1");
}

std::vector<TPdfWord> PdfWords(const std::string& pdfFile) {
  Require("pdftotext", "poppler-utils");
  const std::string html = Run("pdftotext -enc UTF-8 -bbox " + Quoted(pdfFile) + " - 2>&1");
  std::vector<TPdfWord> words;
  int page = 0;
  // Matches page openings and words in one pass, in document order, so the counter already stands
  // at a word's page when the word is reached.
  const std::regex token(R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  const std::sregex_iterator none;
  for (std::sregex_iterator it(html.begin(), html.end(), token); it != none; ++it) {
    const std::smatch& m = *it;
    if (m.str(0) == "<page ") {
      ++page;
      continue;
    }
    words.push_back({m.str(5), std::stod(m.str(1)), std::stod(m.str(2)), std::stod(m.str(3)), std::stod(m.str(4)), page});
  }
  return words;
}

std::string RenderPagePng(const std::string& pdfFile, int page, int dpi) {
  Require("pdftoppm", "poppler-utils");
  // With -singlefile the tool adds only ".png" and no page number: a.pdf gives a.pdf.page.png, and
  // a later render of any page overwrites it.
  const std::string base = pdfFile + ".page";
  Run("pdftoppm -png -singlefile -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
      std::to_string(page) + " " + Quoted(pdfFile) + " " + Quoted(base) + " 2>&1");
  return base + ".png";
}

std::vector<std::string> DecodeSymbols(const std::string& pdfFile, int page, int dpi) {
  Require("zbarimg", "zbar-tools");
  const std::string png = RenderPagePng(pdfFile, page, dpi);
  // zbarimg exits 4 when it finds nothing: that is an empty result, not a failure.
  const std::string out = Run("zbarimg --quiet " + Quoted(png) + " 2>/dev/null", false);
  std::filesystem::remove(png);
  std::vector<std::string> symbols;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    const size_t colon = line.find(':');
    // Cuts at the first colon only, so data may hold colons itself: "QR-Code:a:b" gives "a:b".
    if (colon != std::string::npos) symbols.push_back(line.substr(colon + 1));
    start = end + 1;
  }
  return symbols;
}

}  // namespace testsupport
