#include "platform/report/measure.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>
#include <QCoreApplication>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/report/qt_render.h"

namespace report {

namespace {

double Advance(const QFontMetricsF& fm, const QString& text) { return fm.horizontalAdvance(text); }

int Ceil(double v) { return static_cast<int>(std::ceil(v - 1e-6)); }

// Breaks one paragraph; the blanks where it breaks are dropped.
void WrapParagraph(const QFontMetricsF& fm, const QString& text, double width, std::vector<std::string>& out) {
  const QStringList words = text.split(QLatin1Char(' '));
  QString line;
  bool lineStarted = false;
  for (const QString& word : words) {
    const QString candidate = lineStarted ? line + QLatin1Char(' ') + word : word;
    if (!lineStarted || Advance(fm, candidate) <= width) {
      line = candidate;
      lineStarted = true;
    } else {
      out.push_back(line.toStdString());
      line = word;
    }
    // A word wider than the whole width is broken between characters.
    while (Advance(fm, line) > width && line.size() > 1) {
      qsizetype fit = 1;
      while (fit < line.size() && Advance(fm, line.left(fit + 1)) <= width) ++fit;
      out.push_back(line.left(fit).toStdString());
      line = line.mid(fit);
    }
  }
  out.push_back(line.toStdString());
}

}  // namespace

namespace {

struct TFonteResolvida {
  TFont font;
  QFont qfont;
  std::unique_ptr<QFontMetricsF> metrics;
};

bool MesmaFonte(const TFont& a, const TFont& b) {
  return a.Size == b.Size && a.Bold == b.Bold && a.Italic == b.Italic && a.Underline == b.Underline &&
         a.StrikeOut == b.StrikeOut && a.Name == b.Name;
}

const TFonteResolvida& Resolvida(const TFont& font) {
  // Kept for the thread's life and never destroyed: Qt fonts must not outlive the application object, which
  // goes before thread-local objects do. A new application object starts a new set.
  thread_local std::vector<TFonteResolvida*>* fontes = nullptr;
  thread_local const QCoreApplication* aplicacao = nullptr;
  thread_local const TFonteResolvida* ultima = nullptr;
  if (!fontes || aplicacao != QCoreApplication::instance()) {
    fontes = new std::vector<TFonteResolvida*>;
    aplicacao = QCoreApplication::instance();
    ultima = nullptr;
  }
  if (ultima && MesmaFonte(ultima->font, font)) return *ultima;
  for (const TFonteResolvida* f : *fontes)
    if (MesmaFonte(f->font, font)) return *(ultima = f);
  auto* nova = new TFonteResolvida{font, ToQFont(font), nullptr};
  nova->metrics = std::make_unique<QFontMetricsF>(nova->qfont);
  fontes->push_back(nova);
  return *(ultima = nova);
}

}  // namespace

const QFont& CachedQFont(const TFont& font) { return Resolvida(font).qfont; }

const QFontMetricsF& CachedMetrics(const TFont& font) { return *Resolvida(font).metrics; }

int TFont::PixelHeight() const { return std::max(1, static_cast<int>(std::lround(Size * 96.0 / 72.0))); }

QFont ToQFont(const TFont& font) {
  QString family = QString::fromStdString(font.Name);
  // The usual Windows faces map to metric-compatible ones, so line breaks agree on every machine.
  const QString lower = family.toLower();
  if (lower == "arial" || lower == "helvetica" || lower == "ms sans serif" || lower == "tahoma")
    family = "Liberation Sans";
  else if (lower == "times new roman" || lower == "times")
    family = "Liberation Serif";
  else if (lower == "courier new" || lower == "courier")
    family = "Liberation Mono";
  else if (lower == "lucida console")
    family = "DejaVu Sans Mono";
  QFont f(family);
  f.setPixelSize(font.PixelHeight());
  f.setBold(font.Bold);
  f.setItalic(font.Italic);
  f.setUnderline(font.Underline);
  f.setStrikeOut(font.StrikeOut);
  // Unhinted outlines measure the same on screen and in the PDF.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::PreferOutline);
  return f;
}

int TextWidth(const TFont& font, std::string_view text) {
  const QFontMetricsF& fm = CachedMetrics(font);
  return Ceil(Advance(fm, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
}

int LineHeight(const TFont& font) {
  const QFontMetricsF& fm = CachedMetrics(font);
  return Ceil(fm.ascent() + fm.descent());
}

std::vector<std::string> WrapText(const TFont& font, std::string_view text, int width) {
  const QFontMetricsF& fm = CachedMetrics(font);
  std::vector<std::string> out;
  const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  for (QString paragraph : all.split(QLatin1Char('\n'))) {
    if (paragraph.endsWith(QLatin1Char('\r'))) paragraph.chop(1);
    WrapParagraph(fm, paragraph, std::max(1, width), out);
  }
  return out;
}

std::vector<std::string> MemoLines(const TMemo& memo) {
  std::vector<std::string> out;
  for (const std::string& line : memo.Lines) {
    if (!memo.WordWrap) {
      out.push_back(line);
      continue;
    }
    std::vector<std::string> wrapped = WrapText(memo.Font, line, memo.Width);
    out.insert(out.end(), wrapped.begin(), wrapped.end());
  }
  return out;
}

int MemoTextHeight(const TMemo& memo) {
  return static_cast<int>(MemoLines(memo).size()) * LineHeight(memo.Font);
}

int MemoLinesThatFit(const TMemo& memo) {
  const int lh = LineHeight(memo.Font);
  return lh > 0 ? std::max(0, memo.Height / lh) : 0;
}

std::string ResolvedFontFamily(const TFont& font) { return QFontInfo(ToQFont(font)).family().toStdString(); }

}  // namespace report
