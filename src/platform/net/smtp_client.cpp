/*
 * Runs a mail session as blocking request-and-reply steps over one socket. Login opens the
 * connection, reads the greeting and sets up TLS and authentication; MailFrom, MailTo and MailData
 * then follow in that order on the same connection. Each of these steps first wipes the previous
 * outcome with BeginStep and then goes through Command, which writes a line and lets ReadReply
 * take the answer from the connection's buffer. A refusal by the server shows in the result code,
 * while transport, TLS and protocol failures are recorded through Fail.
 */
#include "platform/net/smtp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/net/mime_message.h"
#include "platform/rtl/text.h"
#include "platform/rtl/sigpipe_guard.h"

namespace net {

namespace {

// ReadReply tests this before each read while no line feed is buffered, so an unfinished line can
// reach at most 65536 + 4096 bytes.
constexpr size_t kMaxReplyLine = 64 * 1024;

std::string LocalName() {
  // The buffer is zeroed and its last byte held back, so the name stays terminated even when
  // gethostname truncates it.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  std::string out;
  // The name becomes the single argument of EHLO or HELO, so spaces and bytes outside printable
  // ASCII are dropped: "my pc" becomes "mypc".
  for (char c : std::string(name))
    if (c > ' ' && c < 0x7F) out += c;
  return out.empty() ? "localhost" : out;
}

// A CR or LF inside an address would end the command line early and begin another one. Bytes from
// 0x80 up pass, since the loop compares them unsigned.
bool HasControl(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// Reports the oldest queued error and discards the rest, because leftovers in the thread's queue
// would mislead a later SSL_get_error.
std::string OpenSslErrorText() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "TLS failure";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

struct TSmtpClient::Connection {
  int fd = -1;
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  std::string buffer;

  // The order matters: SSL_shutdown still writes to the socket, so the descriptor is closed after
  // it. SSL_set_fd leaves ownership of the descriptor here, and SSL_free does not close it.
  ~Connection() {
    if (ssl) {
      SigpipeGuard guard;
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    SSL_CTX_free(ctx);
    if (fd >= 0) ::close(fd);
    ERR_clear_error();
  }

  // Bytes read, 0 when the peer closed, -1 on an error (errno set; EAGAIN after the time-out).
  long Read(char* data, int size) {
    if (!ssl) return ::recv(fd, data, static_cast<size_t>(size), 0);
    int n = SSL_read(ssl, data, size);
    if (n > 0) return n;
    // SSL_get_error looks at the error queue, so it has to run before the queue is cleared.
    int error = SSL_get_error(ssl, n);
    ERR_clear_error();
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    if (error != SSL_ERROR_SYSCALL || errno == 0) errno = ECONNRESET;
    return -1;
  }

  bool Write(std::string_view data) {
    // Plain sends pass MSG_NOSIGNAL, but SSL_write has no such flag, hence the guard around the
    // loop.
    SigpipeGuard guard;
    size_t done = 0;
    while (done < data.size()) {
      // Chunks of at most 65536 bytes keep the length within int; 100000 bytes are offered as
      // 65536 and then 34464. A short send only advances done, and the loop offers the remainder.
      int chunk = static_cast<int>(std::min<size_t>(data.size() - done, 1 << 16));
      long n = ssl ? SSL_write(ssl, data.data() + done, chunk)
                   : ::send(fd, data.data() + done, static_cast<size_t>(chunk), MSG_NOSIGNAL);
      if (n <= 0) {
        if (ssl) {
          ERR_clear_error();
          if (errno == 0) errno = ECONNRESET;
        }
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }
};

TSmtpClient::TSmtpClient() = default;
TSmtpClient::~TSmtpClient() = default;

// Called once at the start of a public step and not per command, so an error recorded midway
// survives until the step returns.
void TSmtpClient::BeginStep() {
  resultCode_ = 0;
  resultString_.clear();
  fullResult_.clear();
  lastError_ = 0;
  lastErrorDesc_.clear();
}

void TSmtpClient::Fail(int code, std::string description) {
  lastError_ = code;
  lastErrorDesc_ = std::move(description);
}

void TSmtpClient::Close() { connection_.reset(); }

// The character after the keyword must end the line or be a space or "=", so "SIZE" matches "SIZE
// 1000" but not "SIZEX".
bool TSmtpClient::FindCap(std::string_view keyword) const {
  for (const std::string& line : capabilities_) {
    std::string_view text = line;
    if (text.size() >= keyword.size() && SameText(text.substr(0, keyword.size()), keyword) &&
        (text.size() == keyword.size() || text[keyword.size()] == ' ' || text[keyword.size()] == '='))
      return true;
  }
  return false;
}

bool TSmtpClient::Connect() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(settings_.host.c_str(), settings_.port.c_str(), &hints, &found);
  if (rc != 0) {
    Fail(kErrorResolve, gai_strerror(rc));
    return false;
  }
  auto connection = std::make_unique<Connection>();
  // Holds the failure of the latest address tried, which is the one reported when none of them
  // connects.
  int error = ECONNREFUSED;
  for (addrinfo* a = found; a; a = a->ai_next) {
    // The socket starts non-blocking so that poll can bound the connection attempt; blocking mode
    // is restored once connected, as Read and Write rely on it.
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        error = errno;
        ::close(fd);
        continue;
      }
      pollfd p{fd, POLLOUT, 0};
      long wait = settings_.connectTimeoutMs > 0 ? settings_.connectTimeoutMs : -1;
      int ready;
      do ready = ::poll(&p, 1, static_cast<int>(wait));
      while (ready < 0 && errno == EINTR);
      // Writability only says that the attempt has ended. SO_ERROR tells how, and stores 0 in
      // error when the connection stands.
      socklen_t len = sizeof error;
      if (ready == 0) {
        error = ETIMEDOUT;
      } else if (ready < 0) {
        error = errno;
      } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) {
        error = errno;
      }
      if (error != 0) {
        ::close(fd);
        continue;
      }
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (settings_.timeoutMs > 0) {
      // Split into seconds and microseconds: 1500 ms gives 1 and 500000.
      timeval tv{settings_.timeoutMs / 1000, static_cast<suseconds_t>((settings_.timeoutMs % 1000) * 1000)};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    connection->fd = fd;
    break;
  }
  freeaddrinfo(found);
  if (connection->fd < 0) {
    Fail(error, std::strerror(error));
    return false;
  }
  // Ownership moves to the member before the handshake and the greeting, because StartTls and
  // ReadReply both work on connection_.
  connection_ = std::move(connection);
  if (settings_.fullSsl && !StartTls()) return false;
  return ReadReply() && resultCode_ == 220;
}

bool TSmtpClient::StartTls() {
  Connection& c = *connection_;
  c.ctx = SSL_CTX_new(TLS_client_method());
  if (!c.ctx) {
    Fail(kErrorTls, OpenSslErrorText());
    return false;
  }
  SSL_CTX_set_min_proto_version(c.ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(c.ctx, SSL_VERIFY_PEER, nullptr);
  bool roots = settings_.caFile.empty() ? SSL_CTX_set_default_verify_paths(c.ctx) == 1
                                        : SSL_CTX_load_verify_locations(c.ctx, settings_.caFile.c_str(), nullptr) == 1;
  if (!roots) {
    Fail(kErrorTls, "trusted certificates not loaded: " + OpenSslErrorText());
    return false;
  }
  c.ssl = SSL_new(c.ctx);
  if (!c.ssl) {
    Fail(kErrorTls, OpenSslErrorText());
    return false;
  }
  SSL_set_fd(c.ssl, c.fd);
  in6_addr ip;
  // An address literal is checked against the certificate's IP entries; a name is also sent as
  // SNI, which does not carry literals. The in6_addr is large enough for the IPv4 result too.
  bool isIp = inet_pton(AF_INET, settings_.host.c_str(), &ip) == 1 || inet_pton(AF_INET6, settings_.host.c_str(), &ip) == 1;
  if (isIp) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(c.ssl), settings_.host.c_str());
  } else {
    SSL_set_tlsext_host_name(c.ssl, settings_.host.c_str());
    SSL_set1_host(c.ssl, settings_.host.c_str());
  }
  int rc;
  {
    SigpipeGuard guard;
    rc = SSL_connect(c.ssl);
  }
  if (rc != 1) {
    // A failed verification has its own result code, which names the cause more precisely than the
    // error queue.
    long verify = SSL_get_verify_result(c.ssl);
    if (verify != X509_V_OK) {
      ERR_clear_error();
      Fail(kErrorTls, std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify));
    } else {
      Fail(kErrorTls, OpenSslErrorText());
    }
    return false;
  }
  // Plaintext that arrived behind the STARTTLS reply must not be taken for an answer received
  // under TLS.
  c.buffer.clear();
  return true;
}

bool TSmtpClient::ReadReply() {
  fullResult_.clear();
  Connection& c = *connection_;
  for (;;) {
    size_t end;
    // Reads only when no complete line is waiting; bytes beyond the line feed stay buffered for
    // the next line or reply.
    while ((end = c.buffer.find('\n')) == std::string::npos) {
      if (c.buffer.size() > kMaxReplyLine) {
        Fail(kErrorProtocol, "reply line too long");
        return false;
      }
      char data[4096];
      errno = 0;
      long n = c.Read(data, sizeof data);
      if (n == 0) {
        Fail(ECONNRESET, "Connection closed by the server");
        return false;
      }
      if (n < 0) {
        int error = (errno == EAGAIN || errno == EWOULDBLOCK) ? ETIMEDOUT : errno;
        Fail(error, std::strerror(error));
        return false;
      }
      c.buffer.append(data, static_cast<size_t>(n));
    }
    std::string line = c.buffer.substr(0, end);
    c.buffer.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool numbered = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                    std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2]));
    if (!numbered || (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
      Fail(kErrorProtocol, "unreadable reply: " + line.substr(0, 80));
      return false;
    }
    fullResult_.push_back(line);
    // "250-SIZE" announces more lines, while "250 OK" or a bare "250" ends the reply and supplies
    // the code.
    if (line.size() == 3 || line[3] == ' ') {
      resultCode_ = std::stoi(line.substr(0, 3));
      resultString_ = line;
      return true;
    }
  }
}

// When the server answers with a code not in the list, this returns false without recording an
// error, so callers can tell a refusal from a broken connection.
bool TSmtpClient::Command(std::string_view line, std::initializer_list<int> accepted) {
  if (!connection_) {
    Fail(ENOTCONN, std::strerror(ENOTCONN));
    return false;
  }
  errno = 0;
  if (!connection_->Write(std::string(line) + "\r\n")) {
    int error = (errno == EAGAIN || errno == EWOULDBLOCK) ? ETIMEDOUT : (errno ? errno : ECONNRESET);
    Fail(error, std::strerror(error));
    return false;
  }
  if (!ReadReply()) return false;
  for (int code : accepted)
    if (resultCode_ == code) return true;
  return false;
}

bool TSmtpClient::Hello() {
  const std::string name = LocalName();
  if (Command("EHLO " + name, {250})) {
    capabilities_.clear();
    for (size_t i = 1; i < fullResult_.size(); ++i)
      capabilities_.push_back(fullResult_[i].size() > 4 ? fullResult_[i].substr(4) : std::string());
    return true;
  }
  // HELO is tried only after a readable refusal; once an error is recorded, the session cannot
  // continue.
  if (!connection_ || lastError_ != 0) return false;
  capabilities_.clear();
  return Command("HELO " + name, {250});
}

bool TSmtpClient::Authenticate() {
  std::string mechanisms;
  for (const std::string& line : capabilities_)
    if (line.size() > 5 && SameText(line.substr(0, 4), "AUTH") && (line[4] == ' ' || line[4] == '='))
      mechanisms += Concat(" ", UpperCase(line.substr(5)), " ");
  // With the padding spaces, "AUTH=PLAIN LOGIN" ends up as " PLAIN LOGIN ", so the searches below
  // match whole words only.
  for (char& c : mechanisms)
    if (c == '=') c = ' ';
  const TSmtpSettings& s = settings_;
  if (mechanisms.find(" PLAIN ") != std::string::npos)
    return Command("AUTH PLAIN " + EncodeBase64(std::string(1, '\0') + s.username + '\0' + s.password), {235});
  if (mechanisms.find(" LOGIN ") != std::string::npos)
    return Command("AUTH LOGIN", {334}) && Command(EncodeBase64(s.username), {334}) &&
           Command(EncodeBase64(s.password), {235});
  Fail(kErrorProtocol, "The server offers no AUTH PLAIN or LOGIN");
  return false;
}

bool TSmtpClient::Login() {
  BeginStep();
  Close();
  capabilities_.clear();
  bool ok = Connect() && Hello();
  if (ok && settings_.autoTls && !settings_.fullSsl) {
    // Never fall back to sending the password in the clear.
    if (!FindCap("STARTTLS")) {
      Fail(kErrorProtocol, "The server does not offer STARTTLS");
      ok = false;
    } else {
      // The second Hello replaces the capabilities announced before TLS, so Authenticate chooses
      // from the list received under encryption.
      ok = Command("STARTTLS", {220}) && StartTls() && Hello();
    }
  }
  if (ok && !settings_.username.empty()) ok = Authenticate();
  if (!ok) Close();
  return ok;
}

bool TSmtpClient::Logout() {
  BeginStep();
  bool ok = Command("QUIT", {221});
  Close();
  return ok;
}

bool TSmtpClient::MailFrom(std::string_view address) {
  BeginStep();
  if (HasControl(address)) {
    Fail(kErrorProtocol, "invalid address");
    return false;
  }
  return Command("MAIL FROM:<" + std::string(address) + ">", {250});
}

bool TSmtpClient::MailTo(std::string_view address) {
  BeginStep();
  if (HasControl(address)) {
    Fail(kErrorProtocol, "invalid address");
    return false;
  }
  std::string line = "RCPT TO:<" + std::string(address) + ">";
  std::string notify;
  if (NotifySuccess) notify += ",SUCCESS";
  if (NotifyFailure) notify += ",FAILURE";
  if (NotifyDelay) notify += ",DELAY";
  // Each option brings its own comma and substr drops the first: ",SUCCESS,DELAY" is sent as
  // "SUCCESS,DELAY".
  if (!notify.empty()) line += " NOTIFY=" + notify.substr(1);
  return Command(line, {250, 251});
}

bool TSmtpClient::MailData(std::string_view message) {
  BeginStep();
  if (!Command("DATA", {354})) return false;
  std::string out;
  out.reserve(message.size() + message.size() / 64 + 8);
  size_t pos = 0;
  while (pos < message.size()) {
    size_t end = message.find('\n', pos);
    std::string_view line = message.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A leading dot is doubled, ".x" becoming "..x", so that no line of the message can pass for
    // the closing dot.
    if (!line.empty() && line.front() == '.') out += '.';
    out.append(line);
    out += "\r\n";
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  errno = 0;
  if (!connection_->Write(out)) {
    int error = errno ? errno : ECONNRESET;
    Fail(error, std::strerror(error));
    return false;
  }
  // Every line written above ends in CR LF, including an unterminated last one, so this dot stands
  // alone on its line.
  return Command(".", {250});
}

}  // namespace net
