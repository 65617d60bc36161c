/*
 * Builds a MIME message from the texts, address lists and attachments of a TDAZoMail and sends it
 * by SMTP or writes it out. BuildMimeMess checks the texts, converts them to the message's charset
 * and leaves the result in fEncoded, which SendNow transmits and the save methods write.
 * SaveToFile and a send without a thread clear the content at the end, so the next mail must be
 * filled in again. A threaded send works on its own copy, waits its turn under gSendLock and runs
 * the event handlers through Synchronize.
 */
#include "dfe/mail.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "dfe/text_number.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/main_thread.h"
#include "platform/rtl/text.h"

namespace {

const char kCrLf[] = "\r\n";
const char kInvalidCharacters[] = "Add Address: Invalid characters.";

// One thread send talks to a server at a time; made at load, gone at exit.
std::mutex gSendLock;
// Raised by StartThread before the thread exists and lowered by the thread as its last step but
// one, so a send still waiting for gSendLock is counted too.
std::atomic<int> gPendingThreadSends{0};

std::mutex gLogMutex;
std::function<void(const std::string&)> gErrorLog;

// The handler is copied under the lock and called outside it, so it may itself call
// SetMailErrorLog or HasMailErrorLog without blocking on gLogMutex.
void WriteErrorLog(const std::string& message) {
  std::function<void(const std::string&)> log;
  {
    std::lock_guard lock(gLogMutex);
    log = gErrorLog;
  }
  if (log) {
    log(message);
  } else {
    std::cerr << message << std::endl;
  }
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

bool IsUtf8(const std::string& charset) { return SameText(charset, "UTF-8") || SameText(charset, "UTF8"); }

// The last line gets its line end too: "a" and "b" give "a\r\nb\r\n", and an empty list gives an
// empty text.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + kCrLf;
  return out;
}

std::string FileNameOnly(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The part of an entry that goes on RCPT TO: between "<" and ">", or all of it.
std::string EnvelopeAddress(const std::string& entry) {
  std::string name, address;
  net::SplitMailAddress(entry, name, address);
  return address;
}

// Runs at scope end, also when an exception leaves the scope.
template <class F>
class Finally {
 public:
  explicit Finally(F f) : f_(std::move(f)) {}
  ~Finally() { f_(); }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  F f_;
};

}  // namespace

void SetMailErrorLog(std::function<void(const std::string& message)> log) {
  std::lock_guard lock(gLogMutex);
  gErrorLog = std::move(log);
}

bool HasMailErrorLog() {
  std::lock_guard lock(gLogMutex);
  return static_cast<bool>(gErrorLog);
}

// ---- Attachments ----

void TMailAttachment::Clear() {
  FileName.clear();
  Description.clear();
  Stream.clear();
}

void TMailAttachment::Assign(const TMailAttachment& Source) {
  if (&Source == this) return;
  FileName = Source.FileName;
  Description = Source.Description;
  Stream = Source.Stream;
  Disposition = Source.Disposition;
}

// The attachment is already in the list when it is returned; callers fill it in afterwards through
// the pointer.
TMailAttachment* TMailAttachments::New() {
  auto* attachment = new TMailAttachment();
  Add(attachment);
  return attachment;
}

// ---- TDAZoMail ----

TDAZoMail::TDAZoMail() = default;
TDAZoMail::~TDAZoMail() = default;

int TDAZoMail::PendingThreadSends() { return gPendingThreadSends.load(); }

// The lower bound keeps the retry loop of SendNow running at least once. The upper one fits the
// uint8_t, where 256 would wrap to 0 and no step would be tried at all.
void TDAZoMail::SetAttempts(int value) { fAttempts = static_cast<uint8_t>(std::clamp(value, 1, 255)); }

void TDAZoMail::MailProcess(TMailStatus status) {
  if (OnMailProcess) OnMailProcess(this, status);
}

// Returns normally when the OnMailException handler sets its flag to false, so a caller must leave
// by itself after calling this and not count on the throw.
void TDAZoMail::RaiseMailError(const std::string& message) {
  EDAZoException error(message);
  bool throwIt = true;
  if (OnMailException) OnMailException(this, error, throwIt);
  if (throwIt) throw error;
}

// Adds one entry or several. With split off and a name given, the address is taken whole and
// written as "name" <address>. In the other cases the text is cut at the delimiter found among ; ,
// and |, so "a; b" gives the entries "a" and "b". Blank pieces are dropped, and blank input adds
// nothing.
void TDAZoMail::AddList(std::vector<std::string>& list, const std::string& aEmail, const std::string& aName,
                        bool split) {
  // A line break would end the header line and start one of the caller's choosing.
  if (HasLineBreak(aEmail) || HasLineBreak(aName)) {
    RaiseMailError(kInvalidCharacters);
    return;
  }
  if (!split && !TrimView(aName).empty()) {
    list.push_back("\"" + aName + "\" <" + aEmail + ">");
    return;
  }
  std::string text = Trim(aEmail);
  char32_t delimiter = DetectarDelimitador(text, ";,|");
  // A space stands for no delimiter found, so the whole text is one entry.
  if (delimiter == U' ') {
    if (!text.empty()) list.push_back(text);
    return;
  }
  std::vector<std::string> parts;
  DividirTexto(text, delimiter, parts, U'"');
  for (const std::string& part : parts) {
    std::string address = Trim(part);
    if (!address.empty()) list.push_back(address);
  }
}

void TDAZoMail::AddAddress(const std::string& aEmail, const std::string& aName) {
  AddList(fMIMEMess.Header.ToList, aEmail, aName, false);
}

void TDAZoMail::AddCC(const std::string& aEmail, const std::string& aName) {
  AddList(fMIMEMess.Header.CCList, aEmail, aName, false);
}

void TDAZoMail::AddReplyTo(const std::string& aEmail, const std::string& aName) { AddList(ReplyTo, aEmail, aName, false); }

void TDAZoMail::AddBCC(const std::string& aEmail) { AddList(BCC, aEmail, "", true); }

void TDAZoMail::AddAttachment(const std::string& aFileName, const std::string& aDescription,
                              TMailAttachmentDisposition aDisposition) {
  // With the error_code the check reports a path that cannot be examined as not being a regular
  // file, instead of throwing a filesystem exception past RaiseMailError.
  std::error_code ec;
  if (aFileName.empty() || !std::filesystem::is_regular_file(aFileName, ec)) {
    RaiseMailError("Add Attachment: File not Exists.");
    return;
  }
  // The content is read now, not at send time, so the file may change or be deleted once this
  // returns.
  std::ifstream in(aFileName, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EFileError(aFileName, errno);
  TMailAttachment* attachment = fAttachments.New();
  attachment->FileName = aFileName;
  attachment->Description = aDescription.empty() ? FileNameOnly(aFileName) : aDescription;
  attachment->Disposition = aDisposition;
  attachment->Stream = std::move(bytes);
}

void TDAZoMail::AddAttachment(const std::string& aFileName) {
  AddAttachment(aFileName, "", TMailAttachmentDisposition::adInline);
}

void TDAZoMail::AddAttachment(std::istream* aStream, const std::string& aDescription,
                              TMailAttachmentDisposition aDisposition) {
  if (!aStream) {
    RaiseMailError("Add Attachment: Access Violation.");
    return;
  }
  std::string description = Trim(aDescription);
  if (description.empty()) {
    TTimeParts t = DecodeTime(Now());
    // Without a description the time of day names the attachment: 09:05:07.042 gives
    // "file_090507042". The remainders hold the stamp to nine digits, which fit the buffer with
    // their terminator.
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%03d", t.hour % 100, t.minute % 100, t.second % 100,
                  t.millisecond % 1000);
    description = std::string("file_") + stamp;
  }
  // A stream that has been read to its end still carries its error flags, and seekg would fail on
  // them. After the reset the whole stream is taken from its start, wherever the caller had left
  // it.
  aStream->clear();
  aStream->seekg(0);
  std::string bytes((std::istreambuf_iterator<char>(*aStream)), std::istreambuf_iterator<char>());
  TMailAttachment* attachment = fAttachments.New();
  attachment->FileName = description;
  attachment->Description = description;
  attachment->Disposition = aDisposition;
  attachment->Stream = std::move(bytes);
}

void TDAZoMail::AddAttachment(std::istream* aStream) { AddAttachment(aStream, "", TMailAttachmentDisposition::adInline); }

void TDAZoMail::ClearAttachments() { fAttachments.Clear(); }

// Only the content of one mail goes. Server, login, sender and options stay for the next one, and
// so does fEncoded, which lets SaveToStream write the message after a send has cleared the rest.
void TDAZoMail::Clear() {
  ClearAttachments();
  fMIMEMess.Clear();
  ReplyTo.clear();
  BCC.clear();
  Subject.clear();
  Body.clear();
  AltBody.clear();
}

std::string TDAZoMail::ToMessageCharset(const std::string& text) const {
  // The program's UTF-8 first takes the form the texts have in IDECharset, as the original single-byte
  // strings did, then the message's charset.
  std::string source = IsUtf8(IDECharset) ? text : Utf8ToCodePage(text, IDECharset.c_str(), TUnmappable::Replace);
  // Equal charsets need no second step, and "UTF8" and "UTF-8" count as equal. Any other pair is
  // converted by way of UTF-8.
  if (SameText(IDECharset, DefaultCharset) || (IsUtf8(IDECharset) && IsUtf8(DefaultCharset))) return source;
  std::string utf8 = IsUtf8(IDECharset) ? source : CodePageToUtf8(source, IDECharset.c_str());
  return IsUtf8(DefaultCharset) ? utf8 : Utf8ToCodePage(utf8, DefaultCharset.c_str(), TUnmappable::Replace);
}

// Problems found here are thrown directly and not passed to RaiseMailError: Send catches them and
// reports them once, while from SaveToFile they go straight to its caller.
void TDAZoMail::BuildMimeMess() {
  if (OnBeforeMailProcess) OnBeforeMailProcess(this);
  MailProcess(TMailStatus::pmsStartProcess);
  MailProcess(TMailStatus::pmsConfigHeaders);

  // The line break check covers texts that never went through AddList, such as Subject, which is
  // assigned directly. It follows the events above because their handlers receive this object and
  // may still change it.
  net::TMessHeader& visible = fMIMEMess.Header;
  for (const std::string* text : {&Subject, &From, &FromName})
    if (HasLineBreak(*text)) throw EDAZoException(kInvalidCharacters);
  for (const auto* list : {&visible.ToList, &visible.CCList, &ReplyTo, &BCC})
    for (const std::string& entry : *list)
      if (HasLineBreak(entry)) throw EDAZoException(kInvalidCharacters);

  visible.XMailer = "Synapse - DAZoMail";
  visible.Priority = Priority;
  // The header that goes out: the visible one with the texts in the message's charset.
  net::TMessHeader header = visible;
  // Converted texts go into the copy only. The stored header keeps the originals, so a second
  // build does not convert them twice and SendNow takes its recipients from the unconverted lists.
  header.CharsetCode = DefaultCharset;
  header.Subject = ToMessageCharset(Subject);
  header.From = TrimView(FromName).empty() ? From : "\"" + FromName + "\" <" + From + ">";
  header.From = ToMessageCharset(header.From);
  header.ToList.clear();
  for (const std::string& entry : visible.ToList) header.ToList.push_back(ToMessageCharset(entry));
  header.CCList.clear();
  for (const std::string& entry : visible.CCList) header.CCList.push_back(ToMessageCharset(entry));
  // BCC is not copied into the header at any point; its entries are used only as SMTP recipients
  // in SendNow, which keeps them hidden from the other readers.
  header.ReplyTo.clear();
  for (const std::string& entry : ReplyTo) header.ReplyTo.push_back(ToMessageCharset(entry));
  header.Organization = ToMessageCharset(visible.Organization);
  // Both confirmation headers repeat header.From, so they have to be added after the sender has
  // been composed and converted.
  if (ReadingConfirmation)
    header.CustomHeaders.insert(header.CustomHeaders.begin(), "Disposition-Notification-To: " + header.From);
  if (DeliveryConfirmation)
    header.CustomHeaders.insert(header.CustomHeaders.begin(), "Return-Receipt-To: " + header.From);
  MailProcess(TMailStatus::pmsAddingMimeParts);

  // Decides the shape of the message. With HTML and plain text it is alternative, holding the
  // plain part and a related part with the HTML and the attachments. Otherwise it is mixed, with
  // the parts side by side. The plain text comes first because mail readers prefer the last
  // alternative they can show.
  const bool alternative = IsHTML && !Body.empty() && !AltBody.empty();
  net::TMimePart& top = fMIMEMess.MessagePart;
  top.Clear();
  top.Primary = "multipart";
  top.Secondary = alternative ? "alternative" : "mixed";
  top.Charset = DefaultCharset;
  net::TMimePart* parent = &top;

  if (!AltBody.empty()) {
    net::TMimePart& text = top.AddSubPart();
    text.Secondary = "plain";
    text.Charset = DefaultCharset;
    text.Description = "Message text";
    text.Disposition = "inline";
    text.Content = ToMessageCharset(JoinLines(AltBody));
  }
  if (alternative) {
    // From here on the HTML and the attachments are added below the related part, where the HTML
    // can refer to its images.
    parent = &top.AddSubPart();
    parent->Primary = "multipart";
    parent->Secondary = "related";
    parent->Charset = DefaultCharset;
  }
  std::string htmlLower;
  if (IsHTML && !Body.empty()) {
    net::TMimePart& html = parent->AddSubPart();
    html.Secondary = "html";
    html.Charset = DefaultCharset;
    html.Description = "HTML text";
    html.Disposition = "inline";
    std::string bodyText = JoinLines(Body);
    html.Content = ToMessageCharset(bodyText);
    // Taken from the text before its charset conversion, so that it can be compared with the
    // attachment descriptions, which are still unconverted as well.
    htmlLower = LowerCaseUtf8(bodyText);
  }
  for (int i = 0; i < fAttachments.Count(); ++i) {
    const TMailAttachment& attachment = *fAttachments[i];
    net::TMimePart& part = parent->AddSubPart();
    std::string type = net::MimeTypeFromFileName(attachment.FileName);
    // The type is cut at the slash: "image/png" gives "image" and "png".
    part.Primary = type.substr(0, type.find('/'));
    part.Secondary = type.substr(type.find('/') + 1);
    part.Content = attachment.Stream;
    part.Description = ToMessageCharset(attachment.Description);
    part.Disposition = attachment.Disposition == TMailAttachmentDisposition::adInline ? "inline" : "attachment";
    // An attachment gets a content ID only when the HTML mentions its description after a colon,
    // as "cid:logo.png" does for "logo.png". The comparison ignores case, but the ID keeps the
    // spelling of the description.
    if (IsHTML && !attachment.Description.empty() &&
        htmlLower.find(":" + LowerCaseUtf8(attachment.Description)) != std::string::npos)
      part.ContentID = attachment.Description;
    part.FileName = ToMessageCharset(FileNameOnly(attachment.FileName));
  }

  // The buffer must start empty, and the header has to be encoded before the parts, because the
  // two calls together make up the message.
  fEncoded.clear();
  header.Encode(fEncoded);
  top.Encode(fEncoded, header.CharsetCode);
}

// Port 465 expects TLS from the first byte. On other ports, an empty one included, the connection
// starts plain and is upgraded.
void TDAZoMail::DefinirTLSPelaPorta() {
  SetSSL = Trim(Port) == "465";
  SetTLS = !SetSSL;
}

// Runs one complete SMTP session and throws at the first step that fails for good; Send turns that
// into the events and the final error.
void TDAZoMail::SendNow() {
  BuildMimeMess();
  net::TSmtpSettings& settings = fSMTP.Settings();
  settings.host = Trim(Host);
  settings.port = Trim(Port).empty() ? "25" : Trim(Port);
  settings.username = Username;
  settings.password = Password;
  settings.fullSsl = SetSSL;
  settings.autoTls = SetTLS;
  // Without a positive TimeOut the client keeps the limits it already has.
  if (TimeOut > 0) {
    settings.timeoutMs = TimeOut;
    settings.connectTimeoutMs = TimeOut;
  }

  MailProcess(TMailStatus::pmsLoginSMTP);
  if (settings.host.empty()) throw EDAZoException("SMTP Error: Server not informed");

  std::string errors;
  // A text already contained in the collected ones is skipped, so three attempts with the same
  // server reply show it once.
  auto collect = [&](const std::string& text) {
    if (text.empty() || errors.find(text) != std::string::npos) return;
    if (!errors.empty()) errors += kCrLf;
    errors += text;
  };
  // Repeats a step until it succeeds or fAttempts is used up. The collected errors are shared by
  // the whole session, so a failure message can also carry replies from an earlier step that
  // succeeded on a later attempt.
  auto tryStep = [&](const std::function<bool()>& step, const char* failure) {
    for (int attempt = 0; attempt < fAttempts; ++attempt) {
      if (step()) return;
      collect(fSMTP.ResultString());
      if (fSMTP.LastError() != 0) collect(std::to_string(fSMTP.LastError()) + " - " + fSMTP.LastErrorDesc());
    }
    throw EDAZoException(std::string(failure) + kCrLf + errors);
  };

  tryStep([&] { return fSMTP.Login(); }, "SMTP Error: Unable to Login.");
  // The client outlives a single send, so flags set by an earlier mail are reset first. They must
  // be settled before the MailTo calls, since SMTP asks for delivery notices recipient by
  // recipient, and the capability can be looked up only after the login.
  fSMTP.NotifySuccess = fSMTP.NotifyFailure = false;
  if (DeliveryConfirmation) {
    if (!fSMTP.FindCap("DSN"))
      throw EDAZoException("SMTP Error: The SMTP Server does not support Delivery Status Notification");
    fSMTP.NotifySuccess = fSMTP.NotifyFailure = true;
  }

  MailProcess(TMailStatus::pmsStartSends);
  // The envelope takes the bare address; FromName appears only in the message header.
  const std::string from = Trim(From);
  tryStep([&] { return fSMTP.MailFrom(from); }, "SMTP Error: Unable to send MailFrom.");

  MailProcess(TMailStatus::pmsSendTo);
  for (const std::string& entry : fMIMEMess.Header.ToList)
    tryStep([&] { return fSMTP.MailTo(EnvelopeAddress(entry)); }, "SMTP Error: Unable to send MailTo.");
  if (!fMIMEMess.Header.CCList.empty()) {
    MailProcess(TMailStatus::pmsSendCC);
    for (const std::string& entry : fMIMEMess.Header.CCList)
      tryStep([&] { return fSMTP.MailTo(EnvelopeAddress(entry)); }, "SMTP Error: Unable to send CC list.");
  }
  if (!BCC.empty()) {
    MailProcess(TMailStatus::pmsSendBCC);
    for (const std::string& entry : BCC)
      tryStep([&] { return fSMTP.MailTo(EnvelopeAddress(entry)); }, "SMTP Error: Unable to send BCC list.");
  }

  // The message is handed over only after every recipient has been accepted; a single refused one
  // ends the send before this point.
  MailProcess(TMailStatus::pmsSendData);
  tryStep([&] { return fSMTP.MailData(fEncoded); }, "SMTP Error: Unable to send Mail data.");
  MailProcess(TMailStatus::pmsLogoutSMTP);
  tryStep([&] { return fSMTP.Logout(); }, "SMTP Error: Unable to Logout.");
  MailProcess(TMailStatus::pmsDone);
}

// The threaded path returns at once and leaves this object's content uncleared. The direct path
// keeps the error as text, so that closing the connection and calling the handlers happen outside
// the catch block.
void TDAZoMail::Send(bool UseThreadNow) {
  if (UseThreadNow) {
    StartThread();
    return;
  }
  std::string failure;
  try {
    SendNow();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // Declared before the handlers are called, so they still see the mail's content. Clear then runs
  // on leaving, also when RaiseMailError or a handler throws.
  Finally clearAtEnd([this] { Clear(); });
  if (failure.empty()) {
    if (OnAfterMailProcess) OnAfterMailProcess(this);
    return;
  }
  // The session may have stopped at any step, so the connection is dropped without a logout. The
  // error text is stored before the events, which lets their handlers read it.
  fSMTP.Close();
  fLastSmtpError = failure;
  MailProcess(TMailStatus::pmsError);
  RaiseMailError(failure);
}

// With an empty name the message is only built: the content is cleared, but the result stays in
// fEncoded for SaveToStream.
void TDAZoMail::SaveToFile(const std::string& AFileName) {
  Finally clearAtEnd([this] { Clear(); });
  BuildMimeMess();
  if (AFileName.empty()) return;
  std::ofstream out(AFileName, std::ios::binary | std::ios::trunc);
  out << fEncoded;
  // Buffered bytes may be written only on closing, so the stream is checked after it; a full disk
  // could otherwise go unnoticed.
  out.close();
  if (!out) throw EFileError(AFileName, errno);
}

// Writes the message built last and does not build one itself, so a send or SaveToFile has to come
// first.
bool TDAZoMail::SaveToStream(std::ostream& AStream) const {
  AStream.write(fEncoded.data(), static_cast<std::streamsize>(fEncoded.size()));
  return static_cast<bool>(AStream);
}

// Takes over settings, handlers and content, but not fEncoded or the last error; the copy has to
// build its own message.
void TDAZoMail::Assign(const TDAZoComponent& Source) {
  const auto* source = dynamic_cast<const TDAZoMail*>(&Source);
  if (!source) throw EDAZoException("Source must be TDAZoMail");
  if (source == this) return;
  Host = source->Host;
  Port = source->Port;
  Username = source->Username;
  Password = source->Password;
  SetSSL = source->SetSSL;
  SetTLS = source->SetTLS;
  TimeOut = source->TimeOut;
  fAttempts = source->fAttempts;
  Priority = source->Priority;
  ReadingConfirmation = source->ReadingConfirmation;
  DeliveryConfirmation = source->DeliveryConfirmation;
  IsHTML = source->IsHTML;
  UseThread = source->UseThread;
  From = source->From;
  FromName = source->FromName;
  Subject = source->Subject;
  DefaultCharset = source->DefaultCharset;
  IDECharset = source->IDECharset;
  Tag = source->Tag;
  OnBeforeMailProcess = source->OnBeforeMailProcess;
  OnMailProcess = source->OnMailProcess;
  OnAfterMailProcess = source->OnAfterMailProcess;
  OnMailException = source->OnMailException;
  // The copy must trust and wait for the same servers.
  fSMTP.Settings() = source->fSMTP.Settings();

  // Each attachment is duplicated into a new object, so the two mails share none and either can be
  // cleared on its own.
  ClearAttachments();
  for (int i = 0; i < source->fAttachments.Count(); ++i) fAttachments.New()->Assign(*source->fAttachments[i]);
  Body = source->Body;
  AltBody = source->AltBody;
  ReplyTo = source->ReplyTo;
  BCC = source->BCC;
  const net::TMessHeader& from = source->fMIMEMess.Header;
  net::TMessHeader& to = fMIMEMess.Header;
  to.ToList = from.ToList;
  to.CCList = from.CCList;
  to.Organization = from.Organization;
  to.CustomHeaders = from.CustomHeaders;
  to.Date = from.Date;
  to.XMailer = from.XMailer;
}

// The thread gets a full copy, so the caller may change, reuse or destroy this object as soon as
// the call returns.
void TDAZoMail::StartThread() {
  auto copy = std::make_unique<TDAZoMail>();
  copy->Assign(*this);
  ++gPendingThreadSends;
  std::thread([mail = copy.release()] {
    {
      std::unique_ptr<TDAZoMail> owned(mail);
      // The original handlers are held in locals because the mail's own ones are replaced below by
      // wrappers that call them.
      TDAZoMailNotifyEvent before = mail->OnBeforeMailProcess;
      TDAZoOnMailProcess process = mail->OnMailProcess;
      TDAZoMailNotifyEvent after = mail->OnAfterMailProcess;
      TDAZoOnMailException exception = mail->OnMailException;
      std::lock_guard lock(gSendLock);
      // The inner lambda refers to the wrapper's variables by reference, which works because
      // Synchronize returns only once the main thread has run it. An unset handler costs no switch
      // of threads.
      auto onMain = [](const TDAZoMailNotifyEvent& handler) -> TDAZoMailNotifyEvent {
        return [handler](TDAZoMail* sender) {
          if (handler) Synchronize([&] { handler(sender); });
        };
      };
      mail->OnBeforeMailProcess = onMain(before);
      mail->OnAfterMailProcess = onMain(after);
      mail->OnMailProcess = [process](TDAZoMail* sender, TMailStatus status) {
        if (process) Synchronize([&] { process(sender, status); });
      };
      // No error leaves the thread; without a handler it would be lost, so it goes to the error log.
      mail->OnMailException = [exception](TDAZoMail* sender, const Exception& e, bool& throwIt) {
        if (exception) {
          // The handler's answer is discarded, because nobody could catch an exception thrown in
          // this thread.
          bool keep = false;
          Synchronize([&] { exception(sender, e, keep); });
        } else {
          WriteErrorLog(e.Message());
        }
        throwIt = false;
      };
      mail->UseThread = false;
      // Catches what the handlers themselves may throw; an exception leaving a std::thread
      // function would terminate the program.
      try {
        mail->Send(false);
      } catch (const std::exception& e) {
        WriteErrorLog(e.what());
      } catch (...) {
        WriteErrorLog("TDAZoMail: erro desconhecido no envio");
      }
      owned.reset();
    }
    // Lowered only after the mail, the handler copies and the send lock are gone, so a count of 0
    // means that no thread still holds any of them. The main thread is notified afterwards and
    // therefore finds the new count.
    --gPendingThreadSends;
    NotifyMainThread();
  }).detach();
}

// Starts from an emptied mail, so anything the caller added before is lost, while server and
// sender settings are kept. As no name is passed, sPara and each copy or reply entry may hold
// several addresses separated by ; , or |.
void EnviarEmailDocumento(TDAZoMail& AMail, const std::string& sPara, const std::string& sAssunto,
                          const std::vector<std::string>& sMensagem, const std::vector<std::string>& sCC,
                          const std::vector<std::string>& Anexos, std::istream* AStream, const std::string& NomeArq,
                          const std::vector<std::string>& sReplyTo) {
  AMail.Clear();
  AMail.AddAddress(sPara);
  AMail.Subject = sAssunto;
  if (!sMensagem.empty()) {
    AMail.Body = sMensagem;
    AMail.AltBody.clear();
    // The plain version is needed in both modes: with IsHTML it is the alternative to the HTML,
    // and without it BuildMimeMess leaves Body out and sends only this text.
    for (const std::string& linha : sMensagem) AMail.AltBody.push_back(RemoverTags(linha));
  }
  AMail.ClearAttachments();
  if (AStream) AMail.AddAttachment(AStream, NomeArq);
  // A missing file raises an error here; if the OnMailException handler suppresses it, that file
  // is skipped and the mail goes out with the others.
  for (const std::string& anexo : Anexos) AMail.AddAttachment(anexo);
  for (const std::string& copia : sCC) AMail.AddCC(copia);
  for (const std::string& resposta : sReplyTo) AMail.AddReplyTo(resposta);
  AMail.Send();
}
