/*
 * Plays the server side of SMTP for tests over plain sockets, implicit TLS or STARTTLS, and keeps
 * a record of what was said. Serve runs one connection: it adds a record to the shared list, then
 * reads commands through a Session and answers with either a scripted reply or the built-in one.
 * The first digit of the reply sent, scripted or not, decides whether MAIL, RCPT, DATA and
 * STARTTLS take effect. Connections share the script queues, records, messages and open count, all
 * guarded by one mutex that is not held while a reply is sent.
 */
#include "fakes/smtp_stub.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace fakes {

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Gives "" for empty text, a length that is no multiple of 4, or invalid characters.
// EVP_DecodeBlock counts padding as zero bytes, so these are cut off afterwards: "YWI=" decodes to
// n = 3 with pad = 1, which leaves the 2 bytes "ab".
std::string DecodeBase64(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) return "";
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return "";
  size_t pad = text.size() - text.find_last_not_of('=') - 1;
  // The cap at 2 keeps the subtraction from going below zero when the text is nothing but '='
  // signs.
  out.resize(static_cast<size_t>(n) - std::min<size_t>(pad, 2));
  return out;
}

// True for 2xx and 3xx replies, so the 354 that opens DATA counts as well as a 250.
bool Positive(const std::string& reply) { return !reply.empty() && (reply[0] == '2' || reply[0] == '3'); }

}  // namespace

// One client connection: its byte stream (plain, then perhaps TLS) and its record.
class TSmtpStub::Session {
 public:
  Session(TSmtpStub& stub, int fd, size_t index) : stub_(stub), fd_(fd), index_(index) {}
  ~Session() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ERR_clear_error();
  }

  bool StartTls() {
    ssl_ = SSL_new(static_cast<SSL_CTX*>(stub_.sslContext_));
    SSL_set_fd(ssl_, fd_);
    // Plain bytes that arrived behind the STARTTLS line are dropped, so they can't be read later
    // as if they had come over TLS.
    buffer_.clear();
    if (SSL_accept(ssl_) != 1) {
      SSL_free(ssl_);
      // Back to null, so the destructor does not free it a second time and OverTls stays false.
      ssl_ = nullptr;
      ERR_clear_error();
      return false;
    }
    return true;
  }

  // Bytes behind the line feed stay in buffer_ for the next call, so pipelined commands come out
  // one by one. An unfinished line is lost when the peer closes.
  bool ReadLine(std::string& line) {
    size_t end;
    while ((end = buffer_.find('\n')) == std::string::npos) {
      char data[4096];
      long n = ssl_ ? SSL_read(ssl_, data, sizeof data) : ::recv(fd_, data, sizeof data, 0);
      if (n <= 0) return false;
      buffer_.append(data, static_cast<size_t>(n));
    }
    line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }

  // Takes the reply without its final CRLF. Its lines are recorded one by one before sending, so a
  // client that has read the answer finds it in the record; "250-a\r\n250 b" gives two entries.
  bool Reply(const std::string& reply) {
    std::string text = reply + "\r\n";
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find("\r\n", pos);
      Record(false, text.substr(pos, end - pos));
      pos = end + 2;
    }
    long n = ssl_ ? SSL_write(ssl_, text.data(), static_cast<int>(text.size()))
                  : ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    return n == static_cast<long>(text.size());
  }

  // Reads a client line and records it.
  bool Next(std::string& line) {
    if (!ReadLine(line)) return false;
    Record(true, line);
    return true;
  }

  bool OverTls() const { return ssl_ != nullptr; }

  void Record(bool fromClient, const std::string& text) {
    // Takes the stub's mutex, so Reply and Next must not be called with it held.
    std::lock_guard lock(stub_.mutex_);
    stub_.sessions_[index_].lines.push_back({fromClient, OverTls(), text});
  }

  void RecordCredentials(const std::string& user, const std::string& password) {
    std::lock_guard lock(stub_.mutex_);
    stub_.sessions_[index_].credentials.push_back({user + ":" + password, OverTls()});
  }

 private:
  TSmtpStub& stub_;
  int fd_;
  // An index rather than a reference, because sessions_ may reallocate when another connection is
  // added.
  size_t index_;
  SSL* ssl_ = nullptr;
  std::string buffer_;
};

TSmtpStub::TSmtpStub(TSmtpStubOptions options) : options_(std::move(options)) {
  caFile_ = dir_ / "smtp-ca.pem";
  WriteTestFile(caFile_, ca_.CertPem());
  sslContext_ = NewServerTlsContext(ca_.IssueServer(options_.ipAddresses, options_.dnsNames), dir_.Path(), "smtp");

  // Comes last, because Serve needs the TLS context.
  server_ = std::make_unique<TLoopbackServer>([this](int fd) { Serve(fd); });
}

TSmtpStub::~TSmtpStub() {
  // The server stops before the context is freed, since a connection still being served could
  // create its SSL object from it.
  server_->Stop();
  SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
}

// Replies queue up behind those already waiting for the verb. The verb "." scripts the answer to
// the end of the message data.
void TSmtpStub::Script(const std::string& verb, const std::vector<std::string>& replies) {
  std::lock_guard lock(mutex_);
  auto& queue = script_[Upper(verb)];
  queue.insert(queue.end(), replies.begin(), replies.end());
}

// An empty result means the default reply. The queues belong to the stub, so parallel connections
// draw from the same one.
std::string TSmtpStub::NextScripted(const std::string& verb) {
  std::lock_guard lock(mutex_);
  auto it = script_.find(verb);
  if (it == script_.end() || it->second.empty()) return "";
  std::string reply = it->second.front();
  it->second.pop_front();
  return reply;
}

std::vector<TSmtpSession> TSmtpStub::Sessions() const {
  std::lock_guard lock(mutex_);
  return sessions_;
}

std::vector<TSmtpReceived> TSmtpStub::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

// Ordered by connection, then by line within it, not by time across connections. Message text is
// absent, as DATA records only its closing dot.
std::vector<std::string> TSmtpStub::ClientLines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  for (const TSmtpSession& session : sessions_)
    for (const TSmtpLine& line : session.lines)
      if (line.fromClient) lines.push_back(line.text);
  return lines;
}

int TSmtpStub::MostConcurrentSessions() const {
  std::lock_guard lock(mutex_);
  return mostOpen_;
}

// The flag lets a session be counted out once, though Serve calls this both at QUIT and at its
// end.
void TSmtpStub::Leave(bool& active) {
  if (!active) return;
  active = false;
  std::lock_guard lock(mutex_);
  --open_;
}

void TSmtpStub::Serve(int fd) {
  size_t index;
  {
    std::lock_guard lock(mutex_);
    sessions_.emplace_back();
    index = sessions_.size() - 1;
    mostOpen_ = std::max(mostOpen_, ++open_);
  }
  {
    Session s(*this, fd, index);
    auto answer = [&](const std::string& verb, const std::string& normal) {
      std::string scripted = NextScripted(verb);
      return scripted.empty() ? normal : scripted;
    };
    // With implicit TLS the handshake precedes the greeting; if it fails, nothing is sent.
    bool ok = options_.security != TSmtpSecurity::Ssl || s.StartTls();
    if (ok) ok = s.Reply("220 127.0.0.1 ESMTP Velmora test server");
    TSmtpReceived message;
    std::string line;
    bool active = true;
    while (ok && s.Next(line)) {
      std::string verb = Upper(line.substr(0, line.find(' ')));
      std::string argument = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
      if (verb == "EHLO") {
        std::vector<std::string> keywords = {"127.0.0.1 greets you"};
        if (options_.security == TSmtpSecurity::StartTls && options_.offerStartTls && !s.OverTls())
          keywords.push_back("STARTTLS");
        keywords.insert(keywords.end(), options_.extensions.begin(), options_.extensions.end());
        std::string reply;
        // All lines but the last carry "250-", the last "250 ", which tells the client that the
        // list ends.
        for (size_t i = 0; i < keywords.size(); ++i)
          reply += (i ? "\r\n250" : "250") + std::string(i + 1 < keywords.size() ? "-" : " ") + keywords[i];
        ok = s.Reply(answer("EHLO", reply));
      } else if (verb == "HELO") {
        ok = s.Reply(answer("HELO", "250 127.0.0.1"));
      } else if (verb == "STARTTLS") {
        bool offered = options_.security == TSmtpSecurity::StartTls && options_.offerStartTls && !s.OverTls();
        std::string reply = answer("STARTTLS", offered ? "220 2.0.0 Ready to start TLS" : "502 5.5.1 Not available");
        // The reply leaves in plain text before the handshake. A scripted refusal keeps the
        // session plain and running.
        ok = s.Reply(reply) && (!Positive(reply) || s.StartTls());
      } else if (verb == "AUTH") {
        std::string mechanism = Upper(argument.substr(0, argument.find(' ')));
        std::string initial = argument.find(' ') == std::string::npos ? "" : argument.substr(argument.find(' ') + 1);
        std::string user, password;
        if (mechanism == "PLAIN") {
          if (initial.empty()) ok = s.Reply("334 ") && s.Next(initial);
          std::string decoded = DecodeBase64(initial);
          // PLAIN holds an identity, the user and the password parted by NULs. For "\0ana\0x",
          // first = 0 and second = 4, giving "ana" and "x". With fewer than two NULs both stay
          // empty.
          size_t first = decoded.find('\0');
          size_t second = first == std::string::npos ? first : decoded.find('\0', first + 1);
          if (second != std::string::npos) {
            user = decoded.substr(first + 1, second - first - 1);
            password = decoded.substr(second + 1);
          }
        } else if (mechanism == "LOGIN") {
          std::string encodedUser, encodedPassword;
          ok = s.Reply("334 VXNlcm5hbWU6") && s.Next(encodedUser) && s.Reply("334 UGFzc3dvcmQ6") &&
               s.Next(encodedPassword);
          user = DecodeBase64(encodedUser);
          password = DecodeBase64(encodedPassword);
        } else {
          ok = s.Reply("504 5.5.4 Unrecognized authentication type");
          continue;
        }
        if (!ok) break;
        // Recorded before the verdict, so refused logins show up too.
        s.RecordCredentials(user, password);
        // An empty configured user accepts any credentials.
        bool accepted = options_.user.empty() || (user == options_.user && password == options_.password);
        ok = s.Reply(answer("AUTH", accepted ? "235 2.7.0 Authentication successful"
                                             : "535 5.7.8 Authentication credentials invalid"));
      } else if (verb == "MAIL") {
        std::string reply = answer("MAIL", "250 2.1.0 Ok");
        if (Positive(reply)) {
          message = TSmtpReceived();
          // Brackets and parameters stay: "FROM:<a@b> SIZE=10" is kept as "<a@b> SIZE=10". Without
          // a colon, npos + 1 wraps to 0 and the whole argument is taken.
          message.mailFrom = argument.substr(argument.find(':') + 1);
        }
        ok = s.Reply(reply);
      } else if (verb == "RCPT") {
        std::string reply = answer("RCPT", "250 2.1.5 Ok");
        if (Positive(reply)) message.rcptTo.push_back(argument.substr(argument.find(':') + 1));
        ok = s.Reply(reply);
      } else if (verb == "DATA") {
        std::string reply = answer("DATA", "354 End data with <CR><LF>.<CR><LF>");
        ok = s.Reply(reply);
        // After a refused DATA the next line is read as a command again, not as message text.
        if (!ok || !Positive(reply)) continue;
        std::string data, dataLine;
        // Undoes dot-stuffing: "..x" is stored as ".x", and a lone "." ends the text.
        while ((ok = s.ReadLine(dataLine)) && dataLine != ".")
          data += (dataLine.rfind("..", 0) == 0 ? dataLine.substr(1) : dataLine) + "\r\n";
        if (!ok) break;
        s.Record(true, ".");
        std::string end = answer(".", "250 2.0.0 Ok: queued");
        if (Positive(end)) {
          message.data = data;
          // Stored before the reply goes out, so a client that was told of success finds the
          // message. The lock ends with this block because Reply takes the same mutex.
          std::lock_guard lock(mutex_);
          messages_.push_back(message);
        }
        ok = s.Reply(end);
      } else if (verb == "QUIT") {
        // The client hears the answer only after the session stopped counting as open.
        Leave(active);
        s.Reply(answer("QUIT", "221 2.0.0 Bye"));
        break;
      } else if (verb == "RSET" || verb == "NOOP") {
        ok = s.Reply(answer(verb, "250 2.0.0 Ok"));
      } else {
        ok = s.Reply("502 5.5.2 Error: command not recognized");
      }
    }
    // Counts out sessions that ended without QUIT; after a QUIT it does nothing.
    Leave(active);
  }
  ERR_clear_error();
}

}  // namespace fakes
