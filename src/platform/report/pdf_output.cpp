#include <QBuffer>
#include <QByteArray>
#include <QPdfWriter>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/report/qt_render.h"
#include "platform/report/report.h"
#include "platform/rtl/file_error.h"

namespace report {

namespace {

// Fine enough that the painter's whole-unit rounding never shows.
constexpr int kPdfResolution = 1200;

QString XmlEscaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

QByteArray XmpMetadata(const TPdfDocumentInfo& info) {
  QString xmp =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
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

std::string RenderPdf(const TPreparedReport& pages, const TPdfDocumentInfo& info) {
  if (pages.Pages.empty()) throw Exception("O relatório não tem páginas para gerar o PDF");
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(kPdfResolution);
    writer.setTitle(QString::fromStdString(info.Title));
    writer.setCreator(QString::fromStdString(info.Creator));
    writer.setDocumentXmpMetadata(XmpMetadata(info));
    PaintPages(writer, pages);
  }
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

void WritePdfFile(const TPreparedReport& pages, const TPdfDocumentInfo& info, const std::string& fileName) {
  WriteReportFile(fileName, RenderPdf(pages, info));
}

void WriteReportFile(const std::string& fileName, const std::string& bytes) {
  // Written beside the target and renamed, so a failure leaves nothing under the name.
  std::string temp = fileName + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) throw EFileError(fileName, errno);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      std::remove(temp.c_str());
      throw EFileError(fileName, err);
    }
    done += static_cast<size_t>(n);
  }
  // mkstemp makes the file private; the output gets the usual mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0 || ::close(fd) != 0) {
    const int err = errno;
    std::remove(temp.c_str());
    throw EFileError(fileName, err);
  }
  if (std::rename(temp.c_str(), fileName.c_str()) != 0) {
    const int err = errno;
    std::remove(temp.c_str());
    throw EFileError(fileName, err);
  }
}

}  // namespace report
