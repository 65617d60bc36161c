#include "platform/report/measure.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPainterPath>
#include <QRawFont>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QCoreApplication>
#include <algorithm>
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

// The ink of one character around its origin on the baseline, and its advance.
struct TTinta {
  bool lida = false;
  bool conhecida = false;
  bool tinta = false;  // a blank has none
  double avanco = 0, esquerda = 0, topo = 0, direita = 0, base = 0;
};

// The characters whose ink is kept: Latin-1 and Latin Extended-A and B, where a report's texts are.
constexpr char16_t kTintasConhecidas = 0x250;

struct TFonteResolvida {
  TFont font;
  QFont qfont;
  std::unique_ptr<QFontMetricsF> metrics;
  std::unique_ptr<TTinta[]> tintas = nullptr;
  // The advances of the texts measured last: a report repeats the same values on every page, and each
  // measure shapes the whole text.
  QHash<QString, double> avancos = {};
  // The outlines the font draws with, for the ink; invalid when the face drawn is not the one asked for (a
  // bold or italic made up from a plain face), whose ink the outlines would not show.
  QRawFont contornos = QRawFont();

  // Nullptr for a control character, one beyond the kept ranges or one the font itself does not have.
  const TTinta* Tinta(char16_t c) {
    if (c >= kTintasConhecidas) return nullptr;
    if (!tintas) {
      tintas = std::make_unique<TTinta[]>(kTintasConhecidas);
      contornos = QRawFont::fromFont(qfont);
      // A made-up bold is stroked and a made-up italic slanted by the PDF writer: the face's own style tells.
      const QString estilo = QFontInfo(qfont).styleName();
      const auto tem = [&estilo](const char* nomes) {
        return estilo.contains(QRegularExpression(nomes, QRegularExpression::CaseInsensitiveOption));
      };
      const bool negrito = tem("bold|black|heavy|demi");
      const bool italico = tem("italic|oblique");
      if ((font.Bold && !negrito) || (font.Italic && !italico)) contornos = QRawFont();
    }
    TTinta& t = tintas[c];
    if (!t.lida) {
      t.lida = true;
      const QChar ch(c);
      const QList<quint32> glifo =
          ch.isPrint() && contornos.isValid() ? contornos.glyphIndexesForString(QString(ch)) : QList<quint32>();
      t.conhecida = glifo.size() == 1 && glifo[0] != 0;
      if (t.conhecida) {
        // The outline's own box: the glyph metrics are rounded out to whole pixels.
        const QRectF b = contornos.pathForGlyph(glifo[0]).boundingRect();
        t.avanco = metrics->horizontalAdvance(ch);
        t.tinta = !b.isNull();
        t.esquerda = b.left();
        t.direita = b.right();
        t.topo = b.top();
        t.base = b.bottom();
      }
    }
    return t.conhecida ? &t : nullptr;
  }

  double Avanco(const QString& text) {
    if (const auto at = avancos.constFind(text); at != avancos.constEnd()) return *at;
    // Bounded: a long report of distinct texts starts the set again.
    if (avancos.size() >= 20000) avancos.clear();
    return *avancos.insert(text, metrics->horizontalAdvance(text));
  }
};

bool MesmaFonte(const TFont& a, const TFont& b) {
  return a.Size == b.Size && a.Bold == b.Bold && a.Italic == b.Italic && a.Underline == b.Underline &&
         a.StrikeOut == b.StrikeOut && a.Name == b.Name;
}

TFonteResolvida& Resolvida(const TFont& font) {
  // Kept for the thread's life and never destroyed: Qt fonts must not outlive the application object, which
  // goes before thread-local objects do. A new application object starts a new set.
  thread_local std::vector<TFonteResolvida*>* fontes = nullptr;
  thread_local const QCoreApplication* aplicacao = nullptr;
  thread_local TFonteResolvida* ultima = nullptr;
  if (!fontes || aplicacao != QCoreApplication::instance()) {
    fontes = new std::vector<TFonteResolvida*>;
    aplicacao = QCoreApplication::instance();
    ultima = nullptr;
  }
  if (ultima && MesmaFonte(ultima->font, font)) return *ultima;
  for (TFonteResolvida* f : *fontes)
    if (MesmaFonte(f->font, font)) return *(ultima = f);
  auto* nova = new TFonteResolvida{font, ToQFont(font), nullptr};
  nova->metrics = std::make_unique<QFontMetricsF>(nova->qfont);
  fontes->push_back(nova);
  return *(ultima = nova);
}

}  // namespace

const QFont& CachedQFont(const TFont& font) { return Resolvida(font).qfont; }

const QFontMetricsF& CachedMetrics(const TFont& font) { return *Resolvida(font).metrics; }

double TextAdvance(const TFont& font, const QString& text) { return Resolvida(font).Avanco(text); }

bool TextInkWithin(const TFont& font, const QString& text, double x, double baseline, double width,
                   const QRectF& box) {
  TFonteResolvida& f = Resolvida(font);
  // Kerning moves a glyph by far less than a tenth of the size from its neighbour; a text that might need more
  // room than the box has is measured.
  const double folga = f.qfont.pixelSize() * 0.1;
  // Each glyph at its unkerned place, moved by the most kerning could move it towards that side.
  constexpr double kSem = 1e300;
  double soma = 0, esquerda = kSem, direita = -kSem, topo = kSem, base = -kSem;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const TTinta* t = f.Tinta(text[i].unicode());
    if (!t) return false;
    if (t->tinta) {
      esquerda = std::min(esquerda, soma + t->esquerda - folga * static_cast<double>(i));
      direita = std::max(direita, soma + t->direita - folga * static_cast<double>(i));
      topo = std::min(topo, t->topo);
      base = std::max(base, t->base);
    }
    soma += t->avanco;
  }
  const double pares = folga * static_cast<double>(std::max<qsizetype>(0, text.size() - 1));
  // The ink's right end from the text's end, whose place the advance gives.
  double alemDoFim = direita + pares - soma;
  const bool linha = font.Underline || font.StrikeOut;
  if (linha) {
    // Drawn as QPainter draws them: from the whole pixel at or left of the start to the end; the underline's
    // offset rounded up and half a pixel more, kept above the descent; the strike-out a third of the ascent up.
    const QFontMetricsF& fm = *f.metrics;
    double sublinhado = std::ceil(fm.underlinePos()) + 0.5;
    if (fm.underlinePos() <= fm.descent()) sublinhado = std::min(sublinhado, fm.descent() - 0.5);
    esquerda = std::min(esquerda, std::floor(x) - x);
    alemDoFim = std::max(alemDoFim, 0.0);
    topo = std::min(topo, -fm.ascent() / 3 - fm.lineWidth());
    base = std::max(base, sublinhado + fm.lineWidth());
  } else if (esquerda > direita) {
    return true;  // blanks only: no ink
  }
  // A right-aligned text ends on the box's edge but for the rounding of x = right - width.
  constexpr double kArredondamento = 1e-6;
  const QRectF limite = box.adjusted(-kArredondamento, -kArredondamento, kArredondamento, kArredondamento);
  if (x + esquerda < limite.left() || baseline + topo < limite.top() || baseline + base > limite.bottom()) return false;
  if (width < 0) {
    width = soma + pares;
    if (x + width + alemDoFim > limite.right()) width = f.Avanco(text);
  }
  return x + width + alemDoFim <= limite.right();
}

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
  return Ceil(TextAdvance(font, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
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
