/*
 * Tests the mail component from two sides. SaveToFile output is read back with a separate MIME
 * parser, and Send talks to an SMTP stub that records sessions, client lines and messages and can
 * be scripted to refuse a verb. Saving or sending uses up the message: recipients, subject, bodies
 * and attachments are cleared while host, login and sender stay, so results are read from the file
 * or the stub. Thread sends work on a copy and deliver their events on the main thread, which the
 * test must keep serving.
 */
#include "dfe/mail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "fakes/mime_outline.h"
#include "fakes/smtp_stub.h"
#include "fakes/test_ca.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/main_thread.h"
#include "support/temp_dir.h"
#include "support/file_bytes.h"

using fakes::ParseMime;
using fakes::TMimeNode;
using fakes::TSmtpSecurity;
using fakes::TSmtpStub;
using fakes::TSmtpStubOptions;

namespace {

// The message as SaveToFile writes it, read back by the independent parser.
TMimeNode Saved(TDAZoMail& mail) {
  // The file is read before the temporary folder goes away. Saving also empties the message, so a
  // second call on the same component would show only what was added since.
  testsupport::TempDir dir;
  mail.SaveToFile((dir / "m.eml").string());
  return ParseMime(ReadFileBytes(dir / "m.eml"));
}

// Names are compared with exact letter case and the first match wins; -1 means the header is
// absent.
int IndexOfHeader(const TMimeNode& node, const std::string& name) {
  for (size_t i = 0; i < node.headers.size(); ++i)
    if (node.headers[i].first == name) return static_cast<int>(i);
  return -1;
}

// An empty string means that nothing was thrown, and the TLS tests use that as their sign of
// success. Exceptions of types outside Exception pass through and fail the test.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

// A component aimed at the stub, with a sender and one recipient.
void Aim(TDAZoMail& mail, const TSmtpStub& stub) {
  // With TLS on, the stub's certificate has to cover this address. The test of the server's name
  // depends on that and takes the address out of the certificate.
  mail.Host = "127.0.0.1";
  mail.Port = std::to_string(stub.Port());
  mail.Username = "loja";
  mail.Password = "segredo";
  mail.From = "loja@example.com";
  mail.FromName = "Loja Exemplo";
  mail.Subject = "DANFE";
  // The plain text has to be set here: a message that is not HTML takes no text part from Body
  // alone.
  mail.AltBody = {"Segue a nota."};
  mail.AddAddress("cliente@example.com");
  // Makes the stub's own authority acceptable for the TLS tests. A test that wants the server
  // refused replaces this path after calling Aim.
  mail.SMTP().Settings().caFile = stub.CaFile();
}

// Collects the lines as the client sent them, in order, with parameters such as NOTIFY. Refused
// attempts are included, so a retried recipient appears twice.
std::vector<std::string> RcptLines(const TSmtpStub& stub) {
  std::vector<std::string> out;
  for (const std::string& line : stub.ClientLines())
    if (line.rfind("RCPT TO:", 0) == 0) out.push_back(line);
  return out;
}

// Looks for a line that starts with the prefix; rfind with position 0 can match nowhere else.
// "AUTH" therefore covers both AUTH PLAIN and AUTH LOGIN.
bool Sent(const TSmtpStub& stub, const std::string& prefix) {
  std::vector<std::string> lines = stub.ClientLines();
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// The status sequence of a successful send. Both tests that compare with it add a CC and a BCC
// recipient, so the copy steps have work to do.
const std::vector<TMailStatus> kFullRun = {
    TMailStatus::pmsStartProcess, TMailStatus::pmsConfigHeaders, TMailStatus::pmsAddingMimeParts,
    TMailStatus::pmsLoginSMTP,    TMailStatus::pmsStartSends,    TMailStatus::pmsSendTo,
    TMailStatus::pmsSendCC,       TMailStatus::pmsSendBCC,       TMailStatus::pmsSendData,
    TMailStatus::pmsLogoutSMTP,   TMailStatus::pmsDone};

}  // namespace

// ---- The message ----

TEST(MailMessage, HtmlWithAlternativeAndReferencedAttachmentIsAlternativeOfTextAndRelated) {
  testsupport::TempDir dir;
  std::ofstream(dir / "nota.xml") << "<nfeProc/>";
  TDAZoMail mail;
  mail.From = "loja@example.com";
  mail.IsHTML = true;
  mail.Body = {"<html><body><img src=\"cid:Logo.png\"></body></html>"};
  mail.AltBody = {"Texto simples"};
  // The length is given because the data contains a zero byte, at which a plain literal would end.
  // All ten bytes must come back from the parser.
  std::istringstream logo(std::string("\x89PNG\r\n\x1a\n\0\1", 10));
  mail.AddAttachment(&logo, "logo.png", TMailAttachmentDisposition::adInline);
  mail.AddAttachment((dir / "nota.xml").string(), "", TMailAttachmentDisposition::adAttachment);

  TMimeNode top = Saved(mail);
  // Mail readers show the last alternative they can handle, so the plain text has to stand before
  // the HTML. The attachments go into the related part, beside the HTML that may refer to them.
  ASSERT_EQ(top.Shape(), "multipart/alternative(text/plain,multipart/related(text/html,image/png,application/xml))");
  const TMimeNode& text = top.parts[0];
  EXPECT_EQ(text.Header("Content-Description"), "Message text");
  EXPECT_EQ(text.disposition, "inline");
  EXPECT_EQ(text.content, "Texto simples\r\n");
  const TMimeNode& related = top.parts[1];
  EXPECT_EQ(related.parts[0].Header("Content-Description"), "HTML text");
  // The reference is matched without letter case; the Content-ID is the description.
  const TMimeNode& image = related.parts[1];
  EXPECT_EQ(image.Header("Content-ID"), "<logo.png>");
  EXPECT_EQ(image.filename, "logo.png");
  EXPECT_EQ(image.content, std::string("\x89PNG\r\n\x1a\n\0\1", 10));
  const TMimeNode& xml = related.parts[2];
  // The body does not refer to the XML file, so its part gets no Content-ID. Its empty description
  // was replaced by the file name without the folder.
  EXPECT_EQ(xml.Header("Content-ID"), "");
  EXPECT_EQ(xml.disposition, "attachment");
  EXPECT_EQ(xml.filename, "nota.xml");
  EXPECT_EQ(xml.Header("Content-Description"), "nota.xml");
  EXPECT_EQ(xml.content, "<nfeProc/>");
  for (const TMimeNode* node : std::initializer_list<const TMimeNode*>{&top, &text, &related, &image, &xml})
    EXPECT_TRUE(node->defects.empty()) << node->type;
}

TEST(MailMessage, TopPartFollowsTheBodiesGiven) {
  // The top part becomes multipart/alternative only when the message is HTML and both texts are
  // given. In the other cases it is multipart/mixed and the related level is left out.
  struct Case {
    bool html;
    bool body;
    bool alt;
    const char* shape;
  } cases[] = {
      {false, false, true, "multipart/mixed(text/plain)"},
      {false, true, true, "multipart/mixed(text/plain)"},
      // Without a plain text the body of a non-HTML message is not sent at all.
      {false, true, false, "multipart/mixed"},
      {true, true, false, "multipart/mixed(text/html)"},
      {true, false, true, "multipart/mixed(text/plain)"},
      {true, true, true, "multipart/alternative(text/plain,multipart/related(text/html))"},
  };
  for (const Case& c : cases) {
    TDAZoMail mail;
    mail.IsHTML = c.html;
    if (c.body) mail.Body = {"<p>corpo</p>"};
    if (c.alt) mail.AltBody = {"texto"};
    TMimeNode top = Saved(mail);
    EXPECT_EQ(top.Shape(), c.shape) << c.html << c.body << c.alt;
    // With neither text used there is nothing to wrap, and the multipart must then be empty rather
    // than carry stray text.
    if (top.parts.empty()) {
      EXPECT_EQ(top.content, "");
    }
  }
}

TEST(MailMessage, FromCarriesTheNameQuotedOnlyWhenThereIsOne) {
  struct Case {
    const char* name;
    const char* from;
  } cases[] = {
      {"Loja Exemplo", "\"Loja Exemplo\" <loja@example.com>"},
      {"", "loja@example.com"},
      {"   ", "loja@example.com"},
  };
  for (const Case& c : cases) {
    TDAZoMail mail;
    mail.From = "loja@example.com";
    mail.FromName = c.name;
    // The raw header is compared because decoding could hide the quotes. A name made of blanks
    // counts as no name, so the address stands without angle brackets.
    EXPECT_EQ(Saved(mail).RawHeader("From"), c.from) << c.name;
  }
}

TEST(MailMessage, ReceiptRequestsPrecedeOtherCustomHeadersDeliveryFirst) {
  TDAZoMail mail;
  mail.From = "loja@example.com";
  mail.FromName = "Loja";
  mail.ReadingConfirmation = true;
  mail.DeliveryConfirmation = true;
  // This header is in the list before the message is built, so the two receipt headers have to be
  // put in front of it rather than appended.
  mail.MIMEMess().Header.CustomHeaders = {"X-Nota: 123"};
  TMimeNode top = Saved(mail);
  int receipt = IndexOfHeader(top, "Return-Receipt-To");
  int disposition = IndexOfHeader(top, "Disposition-Notification-To");
  int custom = IndexOfHeader(top, "X-Nota");
  // IndexOfHeader gives -1 for a missing header. Checking the first one is enough, since the two
  // comparisons that follow force the others to be larger and so present as well.
  ASSERT_GE(receipt, 0);
  EXPECT_LT(receipt, disposition);
  EXPECT_LT(disposition, custom);
  EXPECT_EQ(top.RawHeader("Return-Receipt-To"), "\"Loja\" <loja@example.com>");
  EXPECT_EQ(top.RawHeader("Disposition-Notification-To"), "\"Loja\" <loja@example.com>");
  EXPECT_EQ(top.RawHeader("X-Mailer"), "Synapse - DAZoMail");

  // A reading confirmation alone must not ask for a delivery receipt: the two requests depend on
  // separate settings.
  TDAZoMail reading;
  reading.From = "loja@example.com";
  reading.ReadingConfirmation = true;
  TMimeNode onlyReading = Saved(reading);
  EXPECT_EQ(onlyReading.HeaderCount("Return-Receipt-To"), 0);
  EXPECT_EQ(onlyReading.HeaderCount("Disposition-Notification-To"), 1);
}

TEST(MailMessage, TextsReachTheMessageAsUtf8ThroughWindows1252) {
  TDAZoMail mail;
  mail.From = "loja@example.com";
  mail.Subject = "Nota nº 12 – emissão";
  // The euro sign and the dash in the subject exist in Windows-1252 and survive the detour, while
  // "ő" does not and arrives as a question mark.
  mail.AltBody = {"Ação € ő"};
  mail.AddAddress("jose@example.com", "José Conceição");
  TMimeNode top = Saved(mail);
  EXPECT_EQ(top.Header("Subject"), "Nota nº 12 – emissão");
  // The raw subject must start as a Base64 encoded word in UTF-8, since mail headers are otherwise
  // plain ASCII. The check above it sees the decoded text.
  EXPECT_EQ(top.RawHeader("Subject").rfind("=?UTF-8?B?", 0), 0u);
  EXPECT_EQ(top.Header("To"), "José Conceição <jose@example.com>");
  ASSERT_EQ(top.parts.size(), 1u);
  EXPECT_EQ(top.parts[0].charset, "utf-8");
  // "ő" has no place in Windows-1252.
  EXPECT_EQ(top.parts[0].content, "Ação € ?\r\n");
}

TEST(MailMessage, LongSubjectsAreFoldedAndReadBackWhole) {
  std::string subject;
  // Twelve repeats of 28 characters make a subject of 336, far more than one header line holds. It
  // ends in a blank, which must also come back.
  for (int i = 0; i < 12; ++i) subject += "Emissão de documento fiscal ";
  TDAZoMail mail;
  mail.From = "loja@example.com";
  mail.Subject = subject;
  mail.AddAddress("b@example.com");
  mail.AddAddress("a@example.com", "Conceição Distribuidora de Alimentos");
  testsupport::TempDir dir;
  mail.SaveToFile((dir / "m.eml").string());
  std::string text = ReadFileBytes(dir / "m.eml");
  // Walks the text from one CRLF to the next and measures each line without its break. The mail
  // format recommends at most 78 characters, which headers and encoded words have to respect
  // through folding.
  for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
    EXPECT_LE(end - pos, 78u) << text.substr(pos, end - pos);
  TMimeNode top = ParseMime(text);
  EXPECT_EQ(top.Header("Subject"), subject);
  EXPECT_EQ(top.Header("To"), "b@example.com, Conceição Distribuidora de Alimentos <a@example.com>");
}

TEST(MailMessage, SaveToFileWritesTheEncodedMessageAndClearsTheMessagePart) {
  testsupport::TempDir dir;
  TDAZoMail mail;
  mail.Host = "smtp.example.com";
  mail.From = "loja@example.com";
  mail.Subject = "Assunto";
  mail.AltBody = {"texto"};
  mail.Body = {"<p/>"};
  mail.AddAddress("a@example.com");
  mail.AddCC("b@example.com");
  mail.AddBCC("c@example.com");
  mail.AddReplyTo("d@example.com");
  std::istringstream data("abc");
  mail.AddAttachment(&data, "dados.txt");
  // One call builds the text, writes it and clears the message, so the checks below compare the
  // file with what is left in the component.
  mail.SaveToFile((dir / "m.eml").string());

  TMimeNode saved = ParseMime(ReadFileBytes(dir / "m.eml"));
  EXPECT_EQ(saved.Header("To"), "a@example.com");
  EXPECT_EQ(saved.Header("CC"), "b@example.com");
  EXPECT_EQ(saved.Header("Reply-To"), "d@example.com");
  // Blind-copy recipients are kept in the component's own list and must appear in no header, or
  // the other recipients could see them.
  EXPECT_EQ(saved.HeaderCount("Bcc"), 0);
  EXPECT_TRUE(mail.MIMEMess().Header.ToList.empty());
  EXPECT_TRUE(mail.MIMEMess().Header.CCList.empty());
  EXPECT_TRUE(mail.BCC.empty());
  EXPECT_TRUE(mail.ReplyTo.empty());
  EXPECT_TRUE(mail.Subject.empty());
  EXPECT_TRUE(mail.Body.empty());
  EXPECT_TRUE(mail.AltBody.empty());
  EXPECT_EQ(mail.Attachments().Count(), 0);
  // Connection settings and the sender are not part of the message, so the component can be filled
  // again and reused without setting them anew.
  EXPECT_EQ(mail.Host, "smtp.example.com");
  EXPECT_EQ(mail.From, "loja@example.com");
  // The text last built stays for SaveToStream.
  std::ostringstream again;
  EXPECT_TRUE(mail.SaveToStream(again));
  EXPECT_EQ(again.str(), ReadFileBytes(dir / "m.eml"));
}

TEST(MailMessage, LineBreaksInAddressesNamesAndSubjectAreRefused) {
  const std::string refused = "Add Address: Invalid characters.";
  // A line break would let the rest of the value become a header line of its own. The five Add
  // calls refuse at once; Subject and FromName are plain members that take whatever they are
  // given, so the refusal comes when the message is built.
  std::vector<std::function<void(TDAZoMail&)>> cases = {
      [](TDAZoMail& m) { m.AddAddress("a@example.com\r\nBcc: evil@example.com"); },
      [](TDAZoMail& m) { m.AddAddress("a@example.com", "Nome\nBcc: evil@example.com"); },
      [](TDAZoMail& m) { m.AddCC("a@example.com\rX: y"); },
      [](TDAZoMail& m) { m.AddReplyTo("a@example.com", "N\r\n"); },
      [](TDAZoMail& m) { m.AddBCC("a@example.com\n"); },
      [](TDAZoMail& m) { m.Subject = "Oi\r\nBcc: evil@example.com"; m.SaveToFile(""); },
      [](TDAZoMail& m) { m.FromName = "Loja\nX: y"; m.SaveToFile(""); },
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    TDAZoMail mail;
    mail.From = "loja@example.com";
    EXPECT_EQ(MessageOf([&] { cases[i](mail); }), refused) << i;
    // A refused address leaves nothing half added to the list of recipients.
    EXPECT_TRUE(mail.MIMEMess().Header.ToList.empty()) << i;
  }
}

TEST(MailMessage, AttachmentDescriptionsAndNamesCannotAddHeaderLines) {
  TDAZoMail mail;
  mail.From = "loja@example.com";
  std::istringstream data("x");
  // Unlike the addresses, these texts are not refused: the message is still built. What follows
  // the break must not turn up as a header, either at the top or in the attachment's part.
  mail.AddAttachment(&data, "a.txt\r\nBcc: evil@example.com");
  mail.MIMEMess().Header.Organization = "Loja\r\nBcc: evil@example.com";
  TMimeNode top = Saved(mail);
  EXPECT_EQ(top.HeaderCount("Bcc"), 0);
  ASSERT_EQ(top.parts.size(), 1u);
  EXPECT_EQ(top.parts[0].HeaderCount("Bcc"), 0);
  EXPECT_TRUE(top.defects.empty());
}

// ---- Addresses and attachments ----

TEST(MailAddresses, SplitOnlyWithoutAName) {
  // A name belongs to one entry, so a text with a name is kept whole even if it holds several
  // addresses. A blank name allows splitting; blanks around an address and the empty piece after a
  // final ";" are dropped.
  struct Case {
    const char* email;
    const char* name;
    std::vector<std::string> entries;
  } cases[] = {
      {"a@example.com;b@example.com", "", {"a@example.com", "b@example.com"}},
      {"a@example.com;b@example.com", "Nome", {"\"Nome\" <a@example.com;b@example.com>"}},
      {"a@example.com, b@example.com", "", {"a@example.com", "b@example.com"}},
      {"a@example.com|b@example.com", "  ", {"a@example.com", "b@example.com"}},
      // The first delimiter found in the list of candidates wins.
      {"a@example.com;b@example.com,c", "", {"a@example.com", "b@example.com,c"}},
      {"  a@example.com  ", "", {"a@example.com"}},
      {"a@example.com;", "", {"a@example.com"}},
  };
  for (const Case& c : cases) {
    TDAZoMail mail;
    mail.AddAddress(c.email, c.name);
    // The same table is run for To, CC and Reply-To, since all three must split alike. BCC is
    // called without a name and gets its own check below.
    EXPECT_EQ(mail.MIMEMess().Header.ToList, c.entries) << c.email << "/" << c.name;
    TDAZoMail cc;
    cc.AddCC(c.email, c.name);
    EXPECT_EQ(cc.MIMEMess().Header.CCList, c.entries) << c.email;
    TDAZoMail reply;
    reply.AddReplyTo(c.email, c.name);
    EXPECT_EQ(reply.ReplyTo, c.entries) << c.email;
  }
  TDAZoMail bcc;
  bcc.AddBCC("a@example.com;b@example.com");
  EXPECT_EQ(bcc.BCC, (std::vector<std::string>{"a@example.com", "b@example.com"}));
}

TEST(MailAttachments, RefusedSourcesRaiseUnlessTheHandlerKeepsThemBack) {
  TDAZoMail mail;
  EXPECT_EQ(MessageOf([&] { mail.AddAttachment("/nao/existe/nota.xml"); }), "Add Attachment: File not Exists.");
  EXPECT_EQ(MessageOf([&] { mail.AddAttachment(static_cast<std::istream*>(nullptr)); }),
            "Add Attachment: Access Violation.");

  std::vector<std::string> seen;
  // The flag arrives as true, meaning that the exception will be thrown when the handler returns.
  // Setting it to false turns the failed call into one that does nothing.
  mail.OnMailException = [&](TDAZoMail*, const Exception& e, bool& throwIt) {
    EXPECT_TRUE(throwIt);
    seen.push_back(e.Message());
    throwIt = false;
  };
  std::vector<TMailStatus> statuses;
  mail.OnMailProcess = [&](TDAZoMail*, TMailStatus s) { statuses.push_back(s); };
  // Added so that the end of the test can show it is still there: a refused attachment does not
  // clear the message, whereas a failed send does.
  mail.AddAddress("a@example.com");
  EXPECT_NO_THROW(mail.AddAttachment("/nao/existe/nota.xml"));
  EXPECT_NO_THROW(mail.AddAttachment(static_cast<std::istream*>(nullptr), "x", TMailAttachmentDisposition::adInline));
  EXPECT_EQ(seen, (std::vector<std::string>{"Add Attachment: File not Exists.", "Add Attachment: Access Violation."}));
  EXPECT_EQ(mail.Attachments().Count(), 0);
  // No status and no clearing for these.
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(mail.MIMEMess().Header.ToList.size(), 1u);
}

TEST(MailAttachments, NamesAndContentOfFileAndStreamAttachments) {
  testsupport::TempDir dir;
  // The explicit length of 6 carries the zero byte into the file; binary mode keeps the bytes as
  // they are.
  std::ofstream(dir / "danfe.pdf", std::ios::binary) << std::string("%PDF\0\xff", 6);
  // A fixed clock makes the generated name predictable: 13:05:09 and 7 milliseconds give
  // "file_130509007", used when a stream comes with a blank description.
  SetNowSource([] { return EncodeDateTime(2026, 3, 4, 13, 5, 9, 7); });
  TDAZoMail mail;
  mail.AddAttachment((dir / "danfe.pdf").string());
  std::istringstream stream("conteudo");
  std::string skip;
  stream >> skip;  // at the end: the copy still starts at the beginning
  mail.AddAttachment(&stream, "   ");
  // The same stream is read a second time, which works because copying starts at its beginning and
  // not at the current position.
  mail.AddAttachment(&stream, "recibo.txt", TMailAttachmentDisposition::adAttachment);
  // The clock setting does not belong to this mail, so it has to be put back for the tests that
  // follow.
  SetNowSource(nullptr);

  ASSERT_EQ(mail.Attachments().Count(), 3);
  const TMailAttachment& file = *mail.Attachments()[0];
  EXPECT_EQ(file.FileName, (dir / "danfe.pdf").string());
  // For a file the description is the bare name while FileName keeps the whole path. For a stream
  // both hold the same text.
  EXPECT_EQ(file.Description, "danfe.pdf");
  EXPECT_EQ(file.Disposition, TMailAttachmentDisposition::adInline);
  EXPECT_EQ(file.Stream, std::string("%PDF\0\xff", 6));
  const TMailAttachment& unnamed = *mail.Attachments()[1];
  EXPECT_EQ(unnamed.Description, "file_130509007");
  EXPECT_EQ(unnamed.FileName, "file_130509007");
  EXPECT_EQ(unnamed.Stream, "conteudo");
  EXPECT_EQ(mail.Attachments()[2]->FileName, "recibo.txt");
  EXPECT_EQ(mail.Attachments()[2]->Disposition, TMailAttachmentDisposition::adAttachment);
}

TEST(MailSettings, AttemptsBelowOneBecomeOne) {
  // The lower limit guarantees at least one try for each step. Larger values are kept as given,
  // and a new component starts with 3.
  std::pair<int, int> cases[] = {{0, 1}, {-7, 1}, {1, 1}, {3, 3}, {255, 255}};
  for (auto [given, stored] : cases) {
    TDAZoMail mail;
    mail.SetAttempts(given);
    EXPECT_EQ(mail.Attempts(), stored) << given;
  }
  EXPECT_EQ(TDAZoMail().Attempts(), 3);
}

TEST(MailSettings, AssignTakesOnlyAMailAndCopiesItsMessageApart) {
  // Another class with the same base is accepted by the compiler as an argument, so the wrong type
  // has to be caught while running.
  class TOther : public TDAZoComponent {};
  TDAZoMail mail;
  TOther other;
  EXPECT_EQ(MessageOf([&] { mail.Assign(other); }), "Source must be TDAZoMail");

  TDAZoMail source;
  source.Host = "smtp.example.com";
  source.Port = "587";
  source.SetTLS = true;
  source.SetAttempts(5);
  source.From = "loja@example.com";
  source.Subject = "Assunto";
  source.Tag = 42;
  source.AltBody = {"texto"};
  source.AddAddress("a@example.com");
  source.AddCC("b@example.com");
  source.AddBCC("c@example.com");
  source.MIMEMess().Header.Organization = "Loja";
  std::istringstream data("abc");
  source.AddAttachment(&data, "a.txt");
  int calls = 0;
  source.OnAfterMailProcess = [&](TDAZoMail*) { ++calls; };

  // The copy must be complete in settings, message and handlers. A thread send works with such a
  // copy as its sender, so something left out here would be missing from the mail.
  mail.Assign(source);
  EXPECT_EQ(mail.Host, "smtp.example.com");
  EXPECT_EQ(mail.Port, "587");
  EXPECT_TRUE(mail.SetTLS);
  EXPECT_EQ(mail.Attempts(), 5);
  EXPECT_EQ(mail.Subject, "Assunto");
  EXPECT_EQ(mail.Tag, 42);
  EXPECT_EQ(mail.AltBody, source.AltBody);
  EXPECT_EQ(mail.MIMEMess().Header.ToList, source.MIMEMess().Header.ToList);
  EXPECT_EQ(mail.MIMEMess().Header.CCList, source.MIMEMess().Header.CCList);
  EXPECT_EQ(mail.BCC, source.BCC);
  EXPECT_EQ(mail.MIMEMess().Header.Organization, "Loja");
  ASSERT_EQ(mail.Attachments().Count(), 1);
  // Different pointers alone would not prove that the content is separate, so the copy's bytes are
  // changed and the source is checked afterwards.
  EXPECT_NE(mail.Attachments()[0], source.Attachments()[0]);
  mail.Attachments()[0]->Stream = "mudado";
  EXPECT_EQ(source.Attachments()[0]->Stream, "abc");
  // Handlers are copied too. The copied one still refers to the same counter, so calling it
  // through the copy raises the source's count.
  mail.OnAfterMailProcess(&mail);
  EXPECT_EQ(calls, 1);
}

// ---- SMTP ----

TEST(MailSmtp, EmptyHostFailsBeforeAnyConnection) {
  TDAZoMail mail;
  mail.From = "loja@example.com";
  mail.AddAddress("a@example.com");
  std::vector<TMailStatus> statuses;
  mail.OnMailProcess = [&](TDAZoMail*, TMailStatus s) { statuses.push_back(s); };
  // The argument false runs the send in the calling thread, which lets the exception reach
  // MessageOf.
  EXPECT_EQ(MessageOf([&] { mail.Send(false); }), "SMTP Error: Server not informed");
  EXPECT_EQ(mail.GetLastSmtpError(), "SMTP Error: Server not informed");
  EXPECT_EQ(statuses.back(), TMailStatus::pmsError);
  // The missing host is noticed at the login step, when the message has already been built; the
  // error status comes directly after it.
  EXPECT_EQ(statuses[statuses.size() - 2], TMailStatus::pmsLoginSMTP);
  // A failed send clears the message just as a successful one does, so a caller who wants to try
  // again must add the recipients again.
  EXPECT_TRUE(mail.MIMEMess().Header.ToList.empty());
}

TEST(MailSmtp, DeliversToToCcAndBccButNotReplyToWithTheStepsInOrder) {
  TSmtpStub stub;
  TDAZoMail mail;
  Aim(mail, stub);
  // Name and address come in one text here. The header keeps both, while the envelope further down
  // carries the bare address.
  mail.AddAddress("Outro <outro@example.com>");
  mail.AddCC("copia@example.com", "Cópia");
  mail.AddBCC("oculto@example.com");
  mail.AddReplyTo("resposta@example.com");
  std::vector<TMailStatus> statuses;
  int before = 0, after = 0;
  mail.OnMailProcess = [&](TDAZoMail* sender, TMailStatus s) {
    EXPECT_EQ(sender, &mail);
    statuses.push_back(s);
  };
  mail.OnBeforeMailProcess = [&](TDAZoMail*) { ++before; };
  mail.OnAfterMailProcess = [&](TDAZoMail*) { ++after; };
  // Without an argument the choice follows UseThread, which is off here, so everything has
  // happened by the time the call returns.
  mail.Send();

  EXPECT_EQ(statuses, kFullRun);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  ASSERT_EQ(stub.Messages().size(), 1u);
  fakes::TSmtpReceived received = stub.Messages()[0];
  EXPECT_EQ(received.mailFrom, "<loja@example.com>");
  // The envelope lists To, then CC, then BCC. The blind-copy recipient appears here and in no
  // header, while the reply address is only in a header and receives nothing.
  EXPECT_EQ(received.rcptTo, (std::vector<std::string>{"<cliente@example.com>", "<outro@example.com>",
                                                        "<copia@example.com>", "<oculto@example.com>"}));
  TMimeNode top = ParseMime(received.data);
  EXPECT_EQ(top.Header("To"), "cliente@example.com, Outro <outro@example.com>");
  EXPECT_EQ(top.Header("CC"), "Cópia <copia@example.com>");
  EXPECT_EQ(top.Header("Reply-To"), "resposta@example.com");
  EXPECT_EQ(top.HeaderCount("Bcc"), 0);
  EXPECT_EQ(top.Shape(), "multipart/mixed(text/plain)");
  ASSERT_EQ(stub.Sessions().size(), 1u);
  EXPECT_EQ(stub.Sessions()[0].credentials[0].first, "loja:segredo");
  EXPECT_EQ(stub.ClientLines().back(), "QUIT");
  // Cleared after the send; the settings stay.
  EXPECT_TRUE(mail.MIMEMess().Header.ToList.empty());
  EXPECT_TRUE(mail.BCC.empty());
  EXPECT_TRUE(mail.AltBody.empty());
  EXPECT_EQ(mail.Host, "127.0.0.1");
}

TEST(MailSmtp, LoginIsTriedAttemptsTimesAndEachDistinctReplyListedOnce) {
  TSmtpStub stub;
  const std::string invalid = "535 5.7.8 Authentication credentials invalid";
  const std::string busy = "454 4.7.0 Temporary authentication failure";
  // Three replies serve the three default attempts. The first and last are equal, so the error
  // lists two texts, in the order they first appeared.
  stub.Script("AUTH", {invalid, busy, invalid});
  TDAZoMail mail;
  Aim(mail, stub);
  EXPECT_EQ(MessageOf([&] { mail.Send(false); }), "SMTP Error: Unable to Login.\r\n" + invalid + "\r\n" + busy);
  // Every login attempt opens a new connection. The later steps differ: they are retried within
  // the session that is already open.
  EXPECT_EQ(stub.Sessions().size(), 3u);
  EXPECT_FALSE(Sent(stub, "MAIL"));
  EXPECT_TRUE(mail.MIMEMess().Header.ToList.empty());
}

TEST(MailSmtp, UnreachableServerReportsTheSocketError) {
  int port;
  {
    // A stub that starts and ends at once gives a port number on which nothing listens any more.
    TSmtpStub gone;
    port = gone.Port();
  }
  TDAZoMail mail;
  mail.Host = "127.0.0.1";
  mail.Port = std::to_string(port);
  mail.SetAttempts(2);
  mail.AddAddress("a@example.com");
  // Both attempts fail in the same way, so the error is listed once. 111 is the Linux number for a
  // refused connection.
  EXPECT_EQ(MessageOf([&] { mail.Send(false); }), "SMTP Error: Unable to Login.\r\n111 - Connection refused");
}

TEST(MailSmtp, DeliveryConfirmationNeedsDsnAndAsksForItOnEveryRecipient) {
  {
    TSmtpStub stub;
    TDAZoMail mail;
    Aim(mail, stub);
    mail.DeliveryConfirmation = true;
    const std::string text = "SMTP Error: The SMTP Server does not support Delivery Status Notification";
    // The stub does not announce DSN by default. The send must stop before MAIL, so nobody gets a
    // message whose delivery report could not be requested.
    EXPECT_EQ(MessageOf([&] { mail.Send(false); }), text);
    EXPECT_EQ(mail.GetLastSmtpError(), text);
    EXPECT_FALSE(Sent(stub, "MAIL"));
  }
  TSmtpStubOptions withDsn;
  withDsn.extensions = {"AUTH PLAIN", "DSN"};
  TSmtpStub stub(withDsn);
  TDAZoMail mail;
  Aim(mail, stub);
  mail.DeliveryConfirmation = true;
  mail.AddBCC("oculto@example.com");
  mail.Send(false);
  EXPECT_EQ(RcptLines(stub), (std::vector<std::string>{"RCPT TO:<cliente@example.com> NOTIFY=SUCCESS,FAILURE",
                                                        "RCPT TO:<oculto@example.com> NOTIFY=SUCCESS,FAILURE"}));
  // Without the request, no NOTIFY.
  mail.DeliveryConfirmation = false;
  // The first send cleared the recipients, so a new one is needed; host and login are still set.
  // The stub keeps the lines of both sends, which is why the last RCPT line is the one checked.
  mail.AddAddress("x@example.com");
  mail.Send(false);
  EXPECT_EQ(RcptLines(stub).back(), "RCPT TO:<x@example.com>");
}

TEST(MailSmtp, EachRefusedStepFailsWithItsTextAndTheServersReply) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> script;  // verb, reply (given twice: Attempts is 2)
    // This is the start of the message, followed by the server's reply on a new line. The verb "."
    // in the table stands for the end of the data, so a message can be refused after it was
    // transmitted in full.
    std::string text;
    std::string reply;
  } cases[] = {
      {{{"MAIL", "553 5.7.1 Sender refused"}}, "SMTP Error: Unable to send MailFrom.", "553 5.7.1 Sender refused"},
      {{{"RCPT", "550 5.1.1 No such user"}}, "SMTP Error: Unable to send MailTo.", "550 5.1.1 No such user"},
      {{{"RCPT", "250 2.1.5 Ok"}, {"RCPT", "550 5.1.1 CC refused"}}, "SMTP Error: Unable to send CC list.",
       "550 5.1.1 CC refused"},
      {{{"RCPT", "250 2.1.5 Ok"}, {"RCPT", "250 2.1.5 Ok"}, {"RCPT", "550 5.1.1 BCC refused"}},
       "SMTP Error: Unable to send BCC list.", "550 5.1.1 BCC refused"},
      {{{"DATA", "451 4.3.0 Try later"}}, "SMTP Error: Unable to send Mail data.", "451 4.3.0 Try later"},
      {{{".", "552 5.3.4 Message too big"}}, "SMTP Error: Unable to send Mail data.", "552 5.3.4 Message too big"},
      {{{"QUIT", "500 5.5.1 No"}}, "SMTP Error: Unable to Logout.", "500 5.5.1 No"},
  };
  for (const Case& c : cases) {
    TSmtpStub stub;
    // Only the last reply is given twice, once for each attempt; the ones before it are used once.
    // For the CC case this makes 250, 550, 550: To is accepted and both tries for CC are refused.
    for (size_t i = 0; i < c.script.size(); ++i) {
      bool last = i + 1 == c.script.size();
      stub.Script(c.script[i].first, last ? std::vector<std::string>{c.script[i].second, c.script[i].second}
                                          : std::vector<std::string>{c.script[i].second});
    }
    TDAZoMail mail;
    Aim(mail, stub);
    mail.SetAttempts(2);
    mail.AddCC("copia@example.com");
    mail.AddBCC("oculto@example.com");
    std::string message = MessageOf([&] { mail.Send(false); });
    EXPECT_EQ(message.rfind(c.text + "\r\n" + c.reply, 0), 0u) << message;
    // The same reply twice is listed once.
    EXPECT_EQ(message.find(c.reply), message.rfind(c.reply)) << message;
    // The last error is kept although the message is cleared. In the QUIT case the server had
    // already taken the mail, so an error from Send does not mean that nothing was delivered.
    EXPECT_EQ(mail.GetLastSmtpError(), message);
    EXPECT_EQ(stub.Sessions().size(), 1u) << c.text;
    EXPECT_TRUE(mail.MIMEMess().Header.ToList.empty());
  }
}

TEST(MailSmtp, ARefusedStepIsRetriedInTheSameSession) {
  TSmtpStub stub;
  // Each verb is refused once and then gets the stub's normal answer, so two attempts are just
  // enough to get through.
  stub.Script("RCPT", {"451 4.7.1 Greylisted"});
  stub.Script("MAIL", {"421 4.3.2 Busy"});
  TDAZoMail mail;
  Aim(mail, stub);
  mail.SetAttempts(2);
  mail.Send(false);
  EXPECT_EQ(stub.Sessions().size(), 1u);
  // Two RCPT lines went out for one recipient, but the delivered message lists the recipient once
  // because the first line was refused.
  EXPECT_EQ(RcptLines(stub).size(), 2u);
  ASSERT_EQ(stub.Messages().size(), 1u);
  EXPECT_EQ(stub.Messages()[0].rcptTo, (std::vector<std::string>{"<cliente@example.com>"}));
}

TEST(MailSmtp, MessageLinesBeginningWithADotArriveUnchanged) {
  TSmtpStub stub;
  TDAZoMail mail;
  Aim(mail, stub);
  // In SMTP a line with a single dot ends the data, so the sender doubles a leading dot and the
  // receiver removes it. Without that, the text would stop at the first line and "..linha" would
  // lose a dot.
  mail.AltBody = {".", "..linha", "fim"};
  mail.Send(false);
  ASSERT_EQ(stub.Messages().size(), 1u);
  EXPECT_EQ(ParseMime(stub.Messages()[0].data).parts[0].content, ".\r\n..linha\r\nfim\r\n");
}

TEST(MailSmtp, TlsFromTheStartAndStartTlsVerifyTheServer) {
  // A second authority that did not sign the stub's certificate. Trusting it alone makes the
  // handshake fail although nothing is wrong with the server's settings.
  fakes::TTestCa stranger;
  testsupport::TempDir dir;
  std::ofstream(dir / "stranger.pem") << stranger.CertPem();
  // Four combinations run: TLS from the first byte and STARTTLS, each with the right and the wrong
  // authority.
  for (TSmtpSecurity security : {TSmtpSecurity::Ssl, TSmtpSecurity::StartTls}) {
    for (bool trusted : {true, false}) {
      TSmtpStubOptions options;
      options.security = security;
      TSmtpStub stub(options);
      TDAZoMail mail;
      Aim(mail, stub);
      mail.SetSSL = security == TSmtpSecurity::Ssl;
      mail.SetTLS = security == TSmtpSecurity::StartTls;
      if (!trusted) mail.SMTP().Settings().caFile = (dir / "stranger.pem").string();
      std::string message = MessageOf([&] { mail.Send(false); });
      std::vector<fakes::TSmtpSession> sessions = stub.Sessions();
      if (trusted) {
        EXPECT_EQ(message, "") << static_cast<int>(security);
        EXPECT_EQ(stub.Messages().size(), 1u);
        ASSERT_EQ(sessions.size(), 1u);
        // The second value of the pair records whether the login came over an encrypted
        // connection, which matters most for STARTTLS, where the session begins unencrypted.
        ASSERT_EQ(sessions[0].credentials.size(), 1u);
        EXPECT_TRUE(sessions[0].credentials[0].second) << "password sent in the clear";
      } else {
        EXPECT_EQ(message.rfind("SMTP Error: Unable to Login.\r\n", 0), 0u) << message;
        EXPECT_NE(message.find("certificate verify failed"), std::string::npos) << message;
        // Several sessions may exist because the login is tried again. In none of them may the
        // name and password have been sent.
        for (const auto& s : sessions) EXPECT_TRUE(s.credentials.empty());
      }
    }
  }
}

TEST(MailSmtp, TlsChecksTheServersNameNotOnlyItsAuthority) {
  TSmtpStubOptions options;
  options.security = TSmtpSecurity::Ssl;
  // A certificate of the trusted authority, but for another server.
  options.ipAddresses = {};
  options.dnsNames = {"mail.example.com"};
  TSmtpStub stub(options);
  TDAZoMail mail;
  Aim(mail, stub);
  mail.SetSSL = true;
  mail.SetAttempts(1);
  std::string message = MessageOf([&] { mail.Send(false); });
  EXPECT_NE(message.find("certificate verify failed"), std::string::npos) << message;
  EXPECT_TRUE(stub.Messages().empty());
}

TEST(MailSmtp, StartTlsNeverFallsBackToAPlainLogin) {
  TSmtpStubOptions options;
  options.security = TSmtpSecurity::StartTls;
  // The server speaks STARTTLS but does not announce it. The component must treat that as a failed
  // login and not go on unencrypted, so neither AUTH nor MAIL may have been sent.
  options.offerStartTls = false;
  TSmtpStub stub(options);
  TDAZoMail mail;
  Aim(mail, stub);
  mail.SetTLS = true;
  std::string message = MessageOf([&] { mail.Send(false); });
  EXPECT_EQ(message.rfind("SMTP Error: Unable to Login.", 0), 0u) << message;
  EXPECT_FALSE(Sent(stub, "AUTH"));
  EXPECT_FALSE(Sent(stub, "MAIL"));
}

TEST(MailSmtp, ThePortRuleAsksTlsFromTheStartOn465AndRequiredStartTlsElsewhere) {
  // The port is compared as a whole after trimming: " 465 " counts as 465, while "4650" does not.
  // An empty port falls under STARTTLS like the remaining ones.
  const struct {
    const char* porta;
    bool ssl;
  } casos[] = {{"465", true}, {" 465 ", true}, {"587", false}, {"25", false}, {"", false}, {"4650", false}};
  for (const auto& c : casos) {
    TDAZoMail mail;
    mail.Port = c.porta;
    mail.DefinirTLSPelaPorta();
    // Exactly one of the two settings is on after the call, so no port leads to an unencrypted
    // login.
    EXPECT_EQ(mail.SetSSL, c.ssl) << c.porta;
    EXPECT_EQ(mail.SetTLS, !c.ssl) << c.porta;
  }

  TSmtpStubOptions startTls;
  startTls.security = TSmtpSecurity::StartTls;
  TSmtpStub seguro(startTls);
  TDAZoMail mail;
  Aim(mail, seguro);
  // The stub's port is not 465, so the rule asks for STARTTLS, which this stub offers.
  mail.DefinirTLSPelaPorta();
  EXPECT_EQ(MessageOf([&] { mail.Send(false); }), "");
  ASSERT_EQ(seguro.Sessions().size(), 1u);
  ASSERT_EQ(seguro.Sessions()[0].credentials.size(), 1u);
  EXPECT_TRUE(seguro.Sessions()[0].credentials[0].second) << "password sent in the clear";

  // A server that offers no TLS at all never receives the password.
  TSmtpStub aberto;
  TDAZoMail semTls;
  Aim(semTls, aberto);
  semTls.DefinirTLSPelaPorta();
  EXPECT_EQ(MessageOf([&] { semTls.Send(false); }).rfind("SMTP Error: Unable to Login.", 0), 0u);
  EXPECT_FALSE(Sent(aberto, "AUTH"));
  EXPECT_TRUE(aberto.Messages().empty());
}

TEST(MailSmtp, LoginFallsBackToAuthLoginAndHelo) {
  TSmtpStubOptions options;
  options.extensions = {"AUTH LOGIN"};
  options.user = "loja";
  options.password = "segredo";
  TSmtpStub stub(options);
  // The reply is scripted once, so the first EHLO fails and the client has to greet the server
  // again with HELO.
  stub.Script("EHLO", {"502 5.5.2 Error: command not recognized"});
  TDAZoMail mail;
  Aim(mail, stub);
  // HELO brings no capabilities; without a user none is needed.
  mail.Username.clear();
  mail.Send(false);
  EXPECT_TRUE(Sent(stub, "HELO"));
  EXPECT_EQ(stub.Messages().size(), 1u);

  // A fresh stub without a script accepts EHLO and announces AUTH LOGIN as its only method, so the
  // client must choose it over AUTH PLAIN.
  TSmtpStub loginOnly(options);
  TDAZoMail second;
  Aim(second, loginOnly);
  second.Send(false);
  EXPECT_TRUE(Sent(loginOnly, "AUTH LOGIN"));
  EXPECT_EQ(loginOnly.Sessions()[0].credentials[0].first, "loja:segredo");
  EXPECT_EQ(loginOnly.Messages().size(), 1u);
}

// ---- Events and threads ----

TEST(MailEvents, AHandlerThatKeepsTheErrorBackMakesSendReturnQuietly) {
  TSmtpStub stub;
  // Three refusals use up the three default attempts; with fewer the send would succeed and the
  // handler would not be called.
  stub.Script("MAIL", {"553 no", "553 no", "553 no"});
  TDAZoMail mail;
  Aim(mail, stub);
  std::string seen;
  std::vector<TMailStatus> statuses;
  mail.OnMailProcess = [&](TDAZoMail*, TMailStatus s) { statuses.push_back(s); };
  mail.OnMailException = [&](TDAZoMail* sender, const Exception& e, bool& throwIt) {
    EXPECT_EQ(sender, &mail);
    EXPECT_TRUE(throwIt);
    seen = e.Message();
    throwIt = false;
  };
  EXPECT_NO_THROW(mail.Send(false));
  EXPECT_EQ(seen, "SMTP Error: Unable to send MailFrom.\r\n553 no");
  // Holding the error back only prevents the throw. The stored text, the error status and the
  // clearing are the same as without a handler, so a caller can still detect the failure through
  // GetLastSmtpError.
  EXPECT_EQ(mail.GetLastSmtpError(), seen);
  EXPECT_EQ(statuses.back(), TMailStatus::pmsError);
  EXPECT_TRUE(mail.MIMEMess().Header.ToList.empty());
}

TEST(MailEvents, AFailingAfterHandlerStillLeavesTheComponentCleared) {
  TSmtpStub stub;
  TDAZoMail mail;
  Aim(mail, stub);
  // The handler runs when the mail has already been delivered. Its exception leaves Send
  // unchanged, but the clearing must still take place, or the next send would repeat the old
  // recipients.
  mail.OnAfterMailProcess = [](TDAZoMail*) { throw Exception("falhou depois"); };
  EXPECT_EQ(MessageOf([&] { mail.Send(false); }), "falhou depois");
  EXPECT_EQ(stub.Messages().size(), 1u);
  EXPECT_TRUE(mail.MIMEMess().Header.ToList.empty());
}

namespace {

void WaitForThreadSends() {
  // The sending threads hand their events to the main thread, so waiting has to serve that thread
  // as well; a plain wait would leave the events undelivered. A timeout ends only this helper, not
  // the test that called it.
  ASSERT_TRUE(ServeMainThreadUntil([] { return TDAZoMail::PendingThreadSends() == 0; }, std::chrono::seconds(60)))
      << TDAZoMail::PendingThreadSends() << " thread sends never ended";
}

// Captures what thread sends write to the error log.
class ErrorLogCapture {
 public:
  ErrorLogCapture() {
    // The log function holds a pointer to this object, so the destructor must remove it and the
    // object has to outlive the thread sends. The lock is needed because messages are written from
    // the sending threads while a test may be reading.
    SetMailErrorLog([this](const std::string& m) {
      std::lock_guard lock(mutex_);
      lines_.push_back(m);
    });
  }
  ~ErrorLogCapture() { SetMailErrorLog(nullptr); }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can compare it while further lines arrive.
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace

TEST(MailThreads, EveryStatusReachesTheMainThreadWithTheCopyAsSender) {
  TSmtpStub stub;
  TDAZoMail mail;
  Aim(mail, stub);
  mail.AddCC("copia@example.com");
  mail.AddBCC("oculto@example.com");
  mail.UseThread = true;
  std::vector<TMailStatus> statuses;
  std::vector<TDAZoMail*> senders;
  bool allOnMain = true;
  int after = 0;
  // The lists need no lock as long as the handlers run on the main thread, inside
  // WaitForThreadSends. The flag remembers a single call from elsewhere until the end of the test.
  mail.OnMailProcess = [&](TDAZoMail* sender, TMailStatus s) {
    allOnMain = allOnMain && IsMainThread();
    statuses.push_back(s);
    senders.push_back(sender);
  };
  mail.OnAfterMailProcess = [&](TDAZoMail* sender) {
    allOnMain = allOnMain && IsMainThread();
    EXPECT_NE(sender, &mail);
    ++after;
  };
  mail.Send();
  // The caller's component keeps its message.
  EXPECT_EQ(mail.MIMEMess().Header.ToList.size(), 1u);
  WaitForThreadSends();

  EXPECT_EQ(statuses, kFullRun);
  EXPECT_TRUE(allOnMain);
  EXPECT_EQ(after, 1);
  // One copy serves the whole send, so every event names the same sender. The pointers are only
  // compared here, since the copy may no longer exist.
  for (TDAZoMail* sender : senders) {
    EXPECT_NE(sender, &mail);
    EXPECT_EQ(sender, senders[0]);
  }
  EXPECT_EQ(stub.Messages().size(), 1u);
}

TEST(MailThreads, TwoThreadSendsNeverTalkToTheServerAtTheSameTime) {
  TSmtpStub stub;
  TDAZoMail first, second;
  Aim(first, stub);
  Aim(second, stub);
  second.Subject = "Outro";
  // Two separate components start one after the other without waiting. The stub must see at most
  // one open session at a time, so thread sends have to take turns across components and not just
  // within one.
  first.Send(true);
  second.Send(true);
  WaitForThreadSends();
  EXPECT_EQ(stub.Messages().size(), 2u);
  EXPECT_EQ(stub.MostConcurrentSessions(), 1);
}

TEST(MailThreads, FailuresStayInTheThreadGoingToTheHandlerOrElseToTheErrorLog) {
  // Declared before the mails, so it is destroyed after them and still receives what they log.
  ErrorLogCapture log;
  TSmtpStub stub;
  // Six refusals cover two sends of three attempts each. With fewer, the second send would log in
  // successfully and report no error.
  stub.Script("AUTH", {"535 no", "535 no", "535 no", "535 no", "535 no", "535 no"});
  TDAZoMail unhandled;
  Aim(unhandled, stub);
  unhandled.Send(true);
  WaitForThreadSends();
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"SMTP Error: Unable to Login.\r\n535 no"}));

  TDAZoMail handled;
  Aim(handled, stub);
  std::vector<std::string> seen;
  handled.OnMailException = [&](TDAZoMail* sender, const Exception& e, bool& throwIt) {
    EXPECT_TRUE(IsMainThread());
    EXPECT_NE(sender, &handled);
    // In a thread the flag arrives as false, where a direct send passes true: there is no caller
    // left to throw to.
    EXPECT_FALSE(throwIt);
    throwIt = true;  // ignored: nothing leaves the thread
    seen.push_back(e.Message());
  };
  handled.Send(true);
  WaitForThreadSends();
  EXPECT_EQ(seen, (std::vector<std::string>{"SMTP Error: Unable to Login.\r\n535 no"}));
  // The count stays at the one line from the first send, so an error given to a handler is not
  // written to the log as well.
  EXPECT_EQ(log.Lines().size(), 1u);
}
