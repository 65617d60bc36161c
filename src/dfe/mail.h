#pragma once
// TDAZoMail: one MIME message from sender, recipients, subject, plain and HTML bodies and attachments, sent
// through SMTP with every step tried up to Attempts times in the same session, progress events, and an
// optional thread of its own. The fiscal components mail DANFE and XML files with it.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "dfe/component.h"
#include "dfe/object_list.h"
#include "platform/net/mime_message.h"
#include "platform/net/smtp_client.h"

using net::TMessPriority;

enum class TMailStatus {
  pmsStartProcess,
  pmsConfigHeaders,
  pmsAddingMimeParts,
  pmsLoginSMTP,
  pmsStartSends,
  pmsSendTo,
  pmsSendCC,
  pmsSendBCC,
  pmsSendReplyTo,  // never signalled: Reply-To addresses are no recipients
  pmsSendData,
  pmsLogoutSMTP,
  pmsDone,
  pmsError
};

enum class TMailAttachmentDisposition { adAttachment, adInline };

class TMailAttachment {
 public:
  std::string FileName;
  std::string Description;
  std::string Stream;  // the content
  TMailAttachmentDisposition Disposition = TMailAttachmentDisposition::adInline;

  void Clear();
  void Assign(const TMailAttachment& Source);
};

class TMailAttachments : public ROVUrAvorizAvod<TMailAttachment> {
 public:
  // A new attachment at the end of the list.
  TMailAttachment* New();
};

class TDAZoMail;
using TDAZoMailNotifyEvent = std::function<void(TDAZoMail* Sender)>;
using TDAZoOnMailProcess = std::function<void(TDAZoMail* Sender, TMailStatus aStatus)>;
using TDAZoOnMailException = std::function<void(TDAZoMail* Sender, const Exception& E, bool& ThrowIt)>;

class TDAZoMail : public TDAZoComponent {
 public:
  TDAZoMail();
  ~TDAZoMail() override;
  TDAZoMail(const TDAZoMail&) = delete;
  TDAZoMail& operator=(const TDAZoMail&) = delete;

  // Server and login.
  std::string Host;
  std::string Port = "25";
  std::string Username;
  std::string Password;
  bool SetSSL = false;
  bool SetTLS = false;
  // The program's one TLS rule for a login: TLS from the first byte on port 465, required STARTTLS on any
  // other port (a server offering neither fails the login before the password is sent).
  void DefinirTLSPelaPorta();
  // Milliseconds of the SMTP and connect time-outs; 0 keeps the client's own.
  int TimeOut = 0;
  uint8_t Attempts() const { return fAttempts; }
  // Values below 1 become 1.
  void SetAttempts(int value);

  // Message.
  TMessPriority Priority = TMessPriority::MP_normal;
  bool ReadingConfirmation = false;
  bool DeliveryConfirmation = false;
  bool IsHTML = false;
  bool UseThread = false;
  std::string From;
  std::string FromName;
  std::string Subject;
  // The message's charset, and the one the program's texts pass through on their way (characters the
  // latter lacks become "?").
  std::string DefaultCharset = "UTF-8";
  std::string IDECharset = "WINDOWS-1252";
  std::vector<std::string> Body;     // the HTML body, used only with IsHTML
  std::vector<std::string> AltBody;  // the plain-text body
  std::vector<std::string> ReplyTo;
  std::vector<std::string> BCC;
  TMailAttachments& Attachments() { return fAttachments; }
  const TMailAttachments& Attachments() const { return fAttachments; }
  intptr_t Tag = 0;

  const std::string& GetLastSmtpError() const { return fLastSmtpError; }
  // The SMTP client (its trusted roots) and the message, whose header holds the To and CC lists, the
  // organisation, the custom headers, the date and the mailer name.
  net::TSmtpClient& SMTP() { return fSMTP; }
  net::TMimeMessage& MIMEMess() { return fMIMEMess; }
  const net::TMimeMessage& MIMEMess() const { return fMIMEMess; }

  TDAZoMailNotifyEvent OnBeforeMailProcess;
  TDAZoOnMailProcess OnMailProcess;
  TDAZoMailNotifyEvent OnAfterMailProcess;
  TDAZoOnMailException OnMailException;

  // With a name one entry "\"name\" <email>"; without, the text is split at the first of ";", "," and "|"
  // it holds. An address or name with CR or LF is refused.
  void AddAddress(const std::string& aEmail, const std::string& aName = "");
  void AddCC(const std::string& aEmail, const std::string& aName = "");
  void AddReplyTo(const std::string& aEmail, const std::string& aName = "");
  void AddBCC(const std::string& aEmail);

  void AddAttachment(const std::string& aFileName, const std::string& aDescription,
                     TMailAttachmentDisposition aDisposition = TMailAttachmentDisposition::adInline);
  void AddAttachment(const std::string& aFileName);
  // The whole stream from its start; nullptr is refused.
  void AddAttachment(std::istream* aStream, const std::string& aDescription,
                     TMailAttachmentDisposition aDisposition = TMailAttachmentDisposition::adInline);
  void AddAttachment(std::istream* aStream);
  void ClearAttachments();
  // The message part goes (recipients, subject, bodies, attachments); the settings and From stay, and so
  // does the text of the message last built.
  void Clear();

  void BuildMimeMess();
  void Send(bool UseThreadNow);
  void Send() { Send(UseThread); }
  void SaveToFile(const std::string& AFileName);
  bool SaveToStream(std::ostream& AStream) const;
  void Assign(const TDAZoComponent& Source);

  // Thread sends started and not yet finished, process-wide.
  static int PendingThreadSends();

 private:
  void MailProcess(TMailStatus status);
  // The OnMailException step; raises unless the handler keeps the error back.
  void RaiseMailError(const std::string& message);
  void AddList(std::vector<std::string>& list, const std::string& aEmail, const std::string& aName, bool split);
  // A program text in the message's charset.
  std::string ToMessageCharset(const std::string& text) const;
  void SendNow();
  void StartThread();

  uint8_t fAttempts = 3;
  TMailAttachments fAttachments;
  std::string fLastSmtpError;
  std::string fEncoded;
  net::TSmtpClient fSMTP;
  net::TMimeMessage fMIMEMess;
};

// Where a thread send without an OnMailException handler writes its error: the program points it at its
// error log. Called from the sending thread, one send at a time. Empty: standard error.
void SetMailErrorLog(std::function<void(const std::string& message)> log);
bool HasMailErrorLog();

// A fiscal document's mail on a cleared mailer: the one addressee, the subject, the message as body and
// without tags as the plain alternative, the stream attached as NomeArq, the files of Anexos, the copy and
// reply-to addresses; then sent with the mailer's own thread setting.
void EnviarEmailDocumento(TDAZoMail& AMail, const std::string& sPara, const std::string& sAssunto,
                          const std::vector<std::string>& sMensagem, const std::vector<std::string>& sCC,
                          const std::vector<std::string>& Anexos, std::istream* AStream, const std::string& NomeArq,
                          const std::vector<std::string>& sReplyTo = {});
