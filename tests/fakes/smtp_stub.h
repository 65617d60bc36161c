#pragma once
// An SMTP server on 127.0.0.1 speaking real SMTP (RFC 5321): plain, TLS from the first byte, or STARTTLS,
// with a certificate from a CA made at start. Replies can be scripted per command; every session's
// dialogue and every message received are recorded.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "fakes/loopback_server.h"
#include "fakes/test_ca.h"
#include "support/temp_dir.h"

namespace fakes {

enum class TSmtpSecurity { Plain, Ssl, StartTls };

struct TSmtpStubOptions {
  TSmtpSecurity security = TSmtpSecurity::Plain;
  // EHLO keywords besides STARTTLS, which is offered on its own before TLS with StartTls.
  std::vector<std::string> extensions = {"AUTH PLAIN LOGIN", "8BITMIME"};
  bool offerStartTls = true;  // with StartTls: false leaves it out of EHLO and refuses the command
  // Credentials the server accepts; an empty user accepts any.
  std::string user;
  std::string password;
  // Names on the server certificate.
  std::vector<std::string> ipAddresses = {"127.0.0.1"};
  std::vector<std::string> dnsNames = {"localhost"};

  // STARTTLS before a login that only these credentials pass.
  static TSmtpStubOptions StartTlsComLogin(std::string usuario, std::string senha) {
    TSmtpStubOptions o;
    o.security = TSmtpSecurity::StartTls;
    o.user = std::move(usuario);
    o.password = std::move(senha);
    return o;
  }
};

struct TSmtpLine {
  bool fromClient;  // false: the server's reply line
  bool overTls;
  std::string text;
};

struct TSmtpSession {
  std::vector<TSmtpLine> lines;
  // The login names and passwords decoded from AUTH, with whether they came over TLS.
  std::vector<std::pair<std::string, bool>> credentials;
};

struct TSmtpReceived {
  std::string mailFrom;             // the MAIL FROM line's argument as sent
  std::vector<std::string> rcptTo;  // the RCPT TO lines' arguments as sent
  std::string data;                 // the message with the dot-stuffing undone, lines ending CR LF
};

class TSmtpStub {
 public:
  explicit TSmtpStub(TSmtpStubOptions options = {});
  ~TSmtpStub();
  TSmtpStub(const TSmtpStub&) = delete;
  TSmtpStub& operator=(const TSmtpStub&) = delete;

  int Port() const { return server_->Port(); }
  // PEM file of the CA behind the server certificate.
  std::string CaFile() const { return caFile_.string(); }

  // The next replies to a command, in order, before the normal ones: the verb ("EHLO", "MAIL", "RCPT",
  // "DATA", "QUIT" ...), "AUTH" for the final answer of a login, "." for the answer after the message.
  // A reply may span lines ("250-a\r\n250 b").
  void Script(const std::string& verb, const std::vector<std::string>& replies);

  std::vector<TSmtpSession> Sessions() const;
  std::vector<TSmtpReceived> Messages() const;
  // The client lines of all sessions, in order (AUTH payloads as sent).
  std::vector<std::string> ClientLines() const;
  // The most sessions that were open at once.
  int MostConcurrentSessions() const;

 private:
  class Session;
  void Serve(int fd);
  void Leave(bool& active);
  std::string NextScripted(const std::string& verb);

  TSmtpStubOptions options_;
  testsupport::TempDir dir_;
  TTestCa ca_;
  std::filesystem::path caFile_;
  void* sslContext_ = nullptr;

  mutable std::mutex mutex_;
  std::map<std::string, std::deque<std::string>> script_;
  std::vector<TSmtpSession> sessions_;
  std::vector<TSmtpReceived> messages_;
  int open_ = 0;
  int mostOpen_ = 0;
  std::unique_ptr<TLoopbackServer> server_;  // last: serves once everything it uses exists
};

}  // namespace fakes
