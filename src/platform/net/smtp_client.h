#pragma once
// A small SMTP client (RFC 5321) on a TCP socket, with TLS through OpenSSL from the start or after
// STARTTLS, AUTH PLAIN and LOGIN, the EHLO capabilities and each command on its own, so that a caller can
// repeat one step in the same session. With TLS the server's certificate and host name are always verified.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct TSmtpSettings {
  std::string host;
  std::string port = "25";
  std::string username;  // empty: no authentication
  std::string password;
  bool fullSsl = false;  // TLS from the first byte (port 465 style)
  bool autoTls = false;  // STARTTLS before authenticating; a server without it fails the login
  std::string caFile;    // PEM roots; empty: the system store
  long timeoutMs = 300000;  // every wait for the server
  long connectTimeoutMs = 0;  // 0: the system's own
};

class TSmtpClient {
 public:
  // Codes of LastError other than the system's errno values.
  static constexpr int kErrorResolve = 11001;  // the host name did not resolve
  static constexpr int kErrorTls = 10091;      // handshake or verification failed
  static constexpr int kErrorProtocol = 10092;  // the server broke the dialogue or lacks what was asked

  TSmtpClient();
  ~TSmtpClient();
  TSmtpClient(const TSmtpClient&) = delete;
  TSmtpClient& operator=(const TSmtpClient&) = delete;

  TSmtpSettings& Settings() { return settings_; }
  const TSmtpSettings& Settings() const { return settings_; }

  // RCPT TO asks for these notifications (RFC 3461) when any is set.
  bool NotifySuccess = false;
  bool NotifyFailure = false;
  bool NotifyDelay = false;

  // A new connection: greeting, EHLO (HELO when refused), STARTTLS when asked, authentication when a user
  // is set. An open connection is closed first.
  bool Login();
  // QUIT, then the connection is closed whatever the answer.
  bool Logout();
  bool MailFrom(std::string_view address);
  bool MailTo(std::string_view address);
  // DATA, the message (dot-stuffed, lines ending in CR LF) and the closing dot.
  bool MailData(std::string_view message);
  // Drops the connection without a word.
  void Close();

  // The EHLO capability lines of this session, without the code.
  const std::vector<std::string>& ESMTPcap() const { return capabilities_; }
  // True when a capability line starts with the keyword (letter case ignored).
  bool FindCap(std::string_view keyword) const;

  // The last reply: its code (0 when none came), its last line with the code, all its lines.
  int ResultCode() const { return resultCode_; }
  const std::string& ResultString() const { return resultString_; }
  const std::vector<std::string>& FullResult() const { return fullResult_; }
  // The last socket or TLS error of the latest step; 0 and empty when there was none.
  int LastError() const { return lastError_; }
  const std::string& LastErrorDesc() const { return lastErrorDesc_; }

 private:
  struct Connection;

  bool Connect();
  bool StartTls();
  bool Authenticate();
  bool Hello();
  // Sends one line (CR LF added) and reads the reply; true when its code is one of the accepted ones.
  bool Command(std::string_view line, std::initializer_list<int> accepted);
  bool ReadReply();
  void BeginStep();
  void Fail(int code, std::string description);

  TSmtpSettings settings_;
  std::unique_ptr<Connection> connection_;
  std::vector<std::string> capabilities_;
  int resultCode_ = 0;
  std::string resultString_;
  std::vector<std::string> fullResult_;
  int lastError_ = 0;
  std::string lastErrorDesc_;
};

}  // namespace net
