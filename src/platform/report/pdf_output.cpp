/*
 * Produces a PDF from prepared pages as a string, on a stream or in a file, and writes report
 * files so that a failure leaves the target as it was. Each way ends in PaintPdf, which sets up
 * Qt's PDF writer over a device and leaves the drawing to PaintPages. WritePdfFile runs WritePdf
 * inside WriteReportFile, so a stream error becomes an exception that also removes the temporary
 * file.
 */
#include <QBuffer>
#include <QByteArray>
#include <QPdfWriter>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/report/qt_render.h"
#include "platform/report/report.h"
#include "platform/rtl/file_error.h"

namespace report {

namespace {

// Fine enough that the painter's whole-unit rounding never shows.
constexpr int kPdfResolution = 1200;

// Reads the text as UTF-8 and turns <, >, & and double quotes into entities; a bare & in a title
// would make the XML malformed.
QString XmlEscaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

QByteArray XmpMetadata(const TPdfDocumentInfo& info) {
  QString xmp =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
  // The title element is written even when empty; the other fields are left out when they have no
  // text.
  xmp += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlEscaped(info.Title) +
         "</rdf:li></rdf:Alt></dc:title>\n";
  if (!info.Author.empty()) xmp += "<dc:creator><rdf:Seq><rdf:li>" + XmlEscaped(info.Author) + "</rdf:li></rdf:Seq></dc:creator>\n";
  if (!info.Subject.empty())
    xmp += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlEscaped(info.Subject) +
           "</rdf:li></rdf:Alt></dc:description>\n";
  if (!info.Keywords.empty()) xmp += "<pdf:Keywords>" + XmlEscaped(info.Keywords) + "</pdf:Keywords>\n";
  if (!info.Creator.empty()) xmp += "<xmp:CreatorTool>" + XmlEscaped(info.Creator) + "</xmp:CreatorTool>\n";
  xmp += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return xmp.toUtf8();
}

}  // namespace

namespace {

// A write-only device over a standard stream: the PDF writer's bytes go on as it writes them.
class TStreamDevice : public QIODevice {
 public:
  explicit TStreamDevice(std::ostream& out) : out_(out) {}

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  // Returning -1 reports the failure to Qt, and the stream keeps its failed state for WritePdf to
  // check.
  qint64 writeData(const char* data, qint64 size) override {
    out_.write(data, static_cast<std::streamsize>(size));
    return out_ ? size : -1;
  }

 private:
  std::ostream& out_;
};

void PaintPdf(const TPageSource& pages, const TPdfDocumentInfo& info, QIODevice& device) {
  QPdfWriter writer(&device);
  // PaintPages scales by this resolution: at 1200 dots an inch, paper 210 mm wide spans about 9921
  // units.
  writer.setResolution(kPdfResolution);
  writer.setTitle(QString::fromStdString(info.Title));
  writer.setCreator(QString::fromStdString(info.Creator));
  // The metadata given here replaces what Qt would generate, so it repeats the title and creator
  // set above.
  writer.setDocumentXmpMetadata(XmpMetadata(info));
  PaintPages(writer, pages);
}

}  // namespace

std::string RenderPdf(const TPageSource& pages, const TPdfDocumentInfo& info) {
  if (pages.Empty()) throw Exception("O relatório não tem páginas para gerar o PDF");
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  // The writer is gone when this returns, so data holds the finished document.
  PaintPdf(pages, info, buffer);
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

void WritePdf(const TPageSource& pages, const TPdfDocumentInfo& info, std::ostream& out) {
  if (pages.Empty()) throw Exception("O relatório não tem páginas para gerar o PDF");
  TStreamDevice device(out);
  device.open(QIODevice::WriteOnly);
  PaintPdf(pages, info, device);
  // PaintPdf returns no status, so the stream's state tells whether all bytes went out; flushing
  // first brings out errors still hidden in its buffer.
  out.flush();
  if (!out) throw Exception("Erro ao gravar o PDF no stream");
}

void WritePdfFile(const TPageSource& pages, const TPdfDocumentInfo& info, const std::string& fileName) {
  // Checked before WriteReportFile, so an empty report creates no temporary file.
  if (pages.Empty()) throw Exception("O relatório não tem páginas para gerar o PDF");
  WriteReportFile(fileName, [&](std::ostream& out) { WritePdf(pages, info, out); });
}

void WriteReportFile(const std::string& fileName, const std::string& bytes) {
  WriteReportFile(fileName, [&bytes](std::ostream& out) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
}

void WriteReportFile(const std::string& fileName, const std::function<void(std::ostream& out)>& write) {
  // Written beside the target and renamed, so a failure leaves nothing under the name.
  std::string temp = fileName + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) throw EFileError(fileName, errno);
  ::close(fd);
  // The error number arrives by value, so std::remove cannot change it before the throw.
  auto fail = [&temp, &fileName](int err) {
    std::remove(temp.c_str());
    throw EFileError(fileName, err);
  };
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) fail(errno);
    try {
      // Whatever write throws reaches the caller unchanged, once the temporary file is closed and
      // removed.
      write(out);
    } catch (...) {
      out.close();
      std::remove(temp.c_str());
      throw;
    }
    out.close();
    // Closing writes the last buffered bytes and can fail on a full disk. The stream need not set
    // errno, so EIO stands in for 0.
    if (!out) fail(errno ? errno : EIO);
  }
  // mkstemp makes the file private; the output gets the usual mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The umask can only be read by setting it, hence the two calls. A mask of 022 gives 0644, set
  // before the file appears under its final name.
  if (::chmod(temp.c_str(), 0666 & ~mask) != 0) fail(errno);
  // Both names are in the same directory, so the rename replaces an existing target in one step.
  if (std::rename(temp.c_str(), fileName.c_str()) != 0) fail(errno);
}

}  // namespace report
