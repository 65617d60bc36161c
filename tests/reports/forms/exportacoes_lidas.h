#pragma once
// The preview's exports read back as a reader of each kind reads them: the CSV parsed, the spreadsheets' cells
// (numbers as numbers), the text of the HTML, the RTF and the plain text.
#include <zip.h>

#include <QString>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/report/exports.h"

namespace exportacoes {

// A cell: its text, and its number when the file stores one.
struct TCelula {
  std::string Texto;
  std::optional<double> Numero;
};
using TLinhas = std::vector<std::vector<TCelula>>;

inline std::string Ler(const std::string& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// RFC 4180: quoted fields may hold commas, doubled quotes and line breaks.
inline TLinhas LerCsv(const std::string& csv) {
  TLinhas linhas(1);
  std::string campo;
  bool aspas = false, temCampo = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (aspas) {
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') campo += csv[++i];
      else if (c == '"') aspas = false;
      else campo += c;
    } else if (c == '"') {
      aspas = temCampo = true;
    } else if (c == ',') {
      linhas.back().push_back({campo, {}});
      campo.clear();
    } else if (c == '\r') {
    } else if (c == '\n') {
      linhas.back().push_back({campo, {}});
      campo.clear();
      linhas.emplace_back();
    } else {
      campo += c;
      temCampo = true;
    }
  }
  if (linhas.back().empty()) linhas.pop_back();
  return linhas;
}

inline TLinhas LerSpreadsheetXml(const std::string& xml) {
  TLinhas linhas;
  QXmlStreamReader r(QByteArray::fromStdString(xml));
  while (!r.atEnd()) {
    if (r.readNext() != QXmlStreamReader::StartElement) continue;
    if (r.name() == QLatin1String("Row")) linhas.emplace_back();
    if (r.name() == QLatin1String("Data") && !linhas.empty()) {
      const bool numero =
          r.attributes().value("urn:schemas-microsoft-com:office:spreadsheet", "Type") == QLatin1String("Number");
      const QString texto = r.readElementText();
      linhas.back().push_back({texto.toStdString(), numero ? std::optional<double>(texto.toDouble()) : std::nullopt});
    }
  }
  return linhas;
}

inline std::string MembroZip(const std::string& arquivo, const char* nome) {
  int erro = 0;
  zip_t* z = zip_open(arquivo.c_str(), ZIP_RDONLY, &erro);
  if (!z) return {};
  std::string dados;
  zip_stat_t st;
  if (zip_stat(z, nome, 0, &st) == 0) {
    if (zip_file_t* f = zip_fopen(z, nome, 0)) {
      dados.resize(st.size);
      zip_fread(f, dados.data(), st.size);
      zip_fclose(f);
    }
  }
  zip_close(z);
  return dados;
}

// The first sheet's cells through the shared strings, as a spreadsheet program opens the file.
inline TLinhas LerXlsx(const std::string& arquivo) {
  std::vector<std::string> compartilhados;
  QXmlStreamReader s(QByteArray::fromStdString(MembroZip(arquivo, "xl/sharedStrings.xml")));
  while (!s.atEnd())
    if (s.readNext() == QXmlStreamReader::StartElement && s.name() == QLatin1String("t"))
      compartilhados.push_back(s.readElementText().toStdString());
  TLinhas linhas;
  QXmlStreamReader r(QByteArray::fromStdString(MembroZip(arquivo, "xl/worksheets/sheet1.xml")));
  bool compartilhado = false;
  while (!r.atEnd()) {
    if (r.readNext() != QXmlStreamReader::StartElement) continue;
    if (r.name() == QLatin1String("row")) linhas.emplace_back();
    if (r.name() == QLatin1String("c")) compartilhado = r.attributes().value("t") == QLatin1String("s");
    if (r.name() == QLatin1String("v") && !linhas.empty()) {
      const QString v = r.readElementText();
      if (compartilhado) linhas.back().push_back({compartilhados.at(static_cast<size_t>(v.toInt())), {}});
      else linhas.back().push_back({v.toStdString(), v.toDouble()});
    }
  }
  return linhas;
}

// The text an RTF reader shows: control words dropped, \uN? as its character, a line per row.
inline std::string TextoRtf(const std::string& rtf) {
  QString texto;
  for (size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    if (c == '{' || c == '}' || c == '\n' || c == '\r') {
      ++i;
    } else if (c == '\\' && i + 1 < rtf.size() && std::string("\\{}").find(rtf[i + 1]) != std::string::npos) {
      texto += QChar(rtf[i + 1]);
      i += 2;
    } else if (c == '\\') {
      size_t j = i + 1;
      while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
      const std::string palavra = rtf.substr(i + 1, j - i - 1);
      size_t k = j;
      if (k < rtf.size() && rtf[k] == '-') ++k;
      while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k]))) ++k;
      const std::string numero = rtf.substr(j, k - j);
      if (k < rtf.size() && rtf[k] == ' ') ++k;
      if (palavra == "u") {
        texto += QChar(static_cast<char16_t>(static_cast<int16_t>(std::stoi(numero))));
        if (k < rtf.size() && rtf[k] == '?') ++k;
      } else if (palavra == "cell") {
        texto += QLatin1Char('\t');
      } else if (palavra == "row" || palavra == "line") {
        texto += QLatin1Char('\n');
      }
      i = k;
    } else {
      texto += QChar(static_cast<unsigned char>(c));
      ++i;
    }
  }
  return texto.toStdString();
}

// Every kind as rows of cells; the kinds without cells give one cell per line of their text.
inline TLinhas LerExportacao(report::TExportFormat formato, const std::string& arquivo) {
  const auto porLinha = [](const std::string& texto) {
    TLinhas linhas;
    std::istringstream in(texto);
    for (std::string l; std::getline(in, l);) linhas.push_back({{l, {}}});
    return linhas;
  };
  switch (formato) {
    case report::TExportFormat::Csv: return LerCsv(Ler(arquivo));
    case report::TExportFormat::SpreadsheetXml: return LerSpreadsheetXml(Ler(arquivo));
    case report::TExportFormat::Xlsx: return LerXlsx(arquivo);
    case report::TExportFormat::Text: return porLinha(Ler(arquivo));
    case report::TExportFormat::Rtf: return porLinha(TextoRtf(Ler(arquivo)));
    case report::TExportFormat::Html: {
      // Each text is a block of its own there: the page is one line.
      QTextDocument doc;
      doc.setHtml(QString::fromStdString(Ler(arquivo)));
      return {{{doc.toPlainText().replace(QChar::ParagraphSeparator, QLatin1Char(' ')).toStdString(), {}}}};
    }
  }
  return {};
}

// The row holds the text: as a cell of its own in the kinds with cells (a number cell by its value), inside a
// line in the others.
inline bool Contem(report::TExportFormat formato, const std::vector<TCelula>& linha, const std::string& texto) {
  const bool celulas = formato == report::TExportFormat::Csv || formato == report::TExportFormat::SpreadsheetXml ||
                       formato == report::TExportFormat::Xlsx;
  const std::optional<double> numero = report::BrazilianNumber(texto);
  for (const TCelula& c : linha) {
    if (!celulas && c.Texto.find(texto) != std::string::npos) return true;
    if (celulas && c.Numero && numero && std::fabs(*c.Numero - *numero) < 0.005) return true;
    if (celulas && !c.Numero && c.Texto == texto) return true;
  }
  return false;
}

// The export grid's column of the first cell holding the text (-1 when none), as the CSV and xlsx lay it out.
inline int ColunaExportada(const report::TPreparedReport& paginas, const std::string& texto) {
  for (const report::TExportRow& linha : report::ExportTable(paginas).Rows)
    for (const report::TExportCell& c : linha.Cells)
      if (c.Text == texto) return c.Column;
  return -1;
}

}  // namespace exportacoes
