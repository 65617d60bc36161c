/*
 * Serves scripted HTTP answers on loopback, plain or over TLS, one request per connection. Serve
 * does the handshake, ReadRequest parses, Answer records the request and chooses the response, and
 * Render turns it into bytes, unless the response asks to hang or be cut short. The queue, the
 * handler, the record and the stop flag are shared with the test's thread under mutex_. The gzip
 * helpers at the end stand apart from the server.
 */
#include "fakes/http_stub.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <strings.h>

namespace fakes {

namespace {

// A connection's byte stream, plain or through TLS.
class Channel {
 public:
  // Takes over ssl, which the destructor frees, but not fd. A null ssl means plain bytes.
  Channel(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Channel() {
    if (ssl_) {
      // After Cut no TLS close is sent, so the peer can tell a broken connection from a finished
      // one.
      if (!cut_) SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
  }
  long Read(char* buf, int size) { return ssl_ ? SSL_read(ssl_, buf, size) : ::recv(fd_, buf, size, 0); }
  bool Write(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      // SSL_write takes an int length, hence the pieces: 150000 bytes go as 65536, 65536 and
      // 18928.
      int chunk = static_cast<int>(std::min<size_t>(data.size() - done, 1 << 16));
      long n = ssl_ ? SSL_write(ssl_, data.data() + done, chunk) : ::send(fd_, data.data() + done, chunk, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  void Cut() {
    cut_ = true;
    ::shutdown(fd_, SHUT_RDWR);
  }

 private:
  int fd_;
  SSL* ssl_;
  bool cut_ = false;
};

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Reads one request; false when the peer closed or sent something unreadable. A body longer than maxBody
// (when not 0) is left unread and tooLarge set.
bool ReadRequest(Channel& channel, TStubRequest& request, size_t maxBody, bool& tooLarge) {
  std::string data;
  char buf[8192];
  size_t headerEnd;
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
    long n = channel.Read(buf, sizeof buf);
    if (n <= 0) return false;
    data.append(buf, static_cast<size_t>(n));
  }
  std::string head = data.substr(0, headerEnd);
  // A read can run past the blank line; what it brought is the start of the body.
  std::string rest = data.substr(headerEnd + 4);
  size_t lineEnd = head.find("\r\n");
  std::string requestLine = head.substr(0, lineEnd);
  size_t sp1 = requestLine.find(' ');
  // Splitting at the first and last space keeps spaces inside the target: "GET /a b HTTP/1.1"
  // gives "/a b". With a single space both positions are equal and the request is refused.
  size_t sp2 = requestLine.rfind(' ');
  if (sp1 == std::string::npos || sp2 <= sp1) return false;
  request.method = requestLine.substr(0, sp1);
  request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    size_t next = head.find("\r\n", pos);
    if (next == std::string::npos) next = head.size();
    std::string line = head.substr(pos, next - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    pos = next + 2;
  }
  // Without a Content-Length the body counts as empty; chunked bodies are not decoded.
  size_t length = 0;
  std::string lengthText = request.Header("Content-Length");
  if (!lengthText.empty()) {
    // The digit check refuses a sign, since stoul would accept "-1" and wrap it. Twelve digits fit
    // a 64-bit unsigned long, so the conversion doesn't throw there.
    if (lengthText.find_first_not_of("0123456789") != std::string::npos || lengthText.size() > 12) return false;
    length = std::stoul(lengthText);
  }
  if (maxBody != 0 && length > maxBody) {
    tooLarge = true;
    // Still true, because the head was readable and Serve must answer with 413.
    return true;
  }
  while (rest.size() < length) {
    long n = channel.Read(buf, sizeof buf);
    if (n <= 0) return false;
    rest.append(buf, static_cast<size_t>(n));
  }
  request.body = rest.substr(0, length);
  return true;
}

std::string Render(const TStubResponse& response) {
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
  bool hasLength = false;
  for (const auto& [name, value] : response.headers) {
    if (strcasecmp(name.c_str(), "Content-Length") == 0) hasLength = true;
    out += name + ": " + value + "\r\n";
  }
  // A scripted Content-Length is left as it is, so a test can announce a length that differs from
  // the body.
  if (!hasLength) out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  return out + response.body;
}

}  // namespace

std::string TStubRequest::Header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
  // A missing header and an empty one look the same here; HeaderCount tells them apart.
  return "";
}

int TStubRequest::HeaderCount(const std::string& name) const {
  return static_cast<int>(std::count_if(headers.begin(), headers.end(), [&](const auto& h) {
    return strcasecmp(h.first.c_str(), name.c_str()) == 0;
  }));
}

THttpStub::THttpStub(TStubOptions options)
    : options_(std::move(options)), ca_(options_.caCertPem, options_.caKeyPem) {
  caFile_ = dir_ / "ca.pem";
  WriteTestFile(caFile_, ca_.CertPem());
  if (options_.tls) {
    // caFile_ holds the certificate of ca_ in either case, so with foreignCa a client trusting
    // that file can't verify the server.
    const TTestCa& issuer = options_.foreignCa ? foreignCa_ : ca_;
    auto* ctx = static_cast<SSL_CTX*>(
        NewServerTlsContext(issuer.IssueServer(options_.ipAddresses, options_.dnsNames), dir_.Path(), "server"));
    sslContext_ = ctx;
    if (options_.onlyTlsVersion) {
      // Old protocols need the lowest security level to be offered at all.
      SSL_CTX_set_security_level(ctx, 0);
      // Equal minimum and maximum leave one version to negotiate.
      SSL_CTX_set_min_proto_version(ctx, options_.onlyTlsVersion);
      SSL_CTX_set_max_proto_version(ctx, options_.onlyTlsVersion);
    }
    if (options_.requireClientCert) {
      SSL_CTX_load_verify_locations(ctx, caFile_.c_str(), nullptr);
      // The callback returning 1 overrides every verification failure, but the client must still
      // present a certificate. Without it, OpenSSL checks the chain against caFile_.
      SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                         options_.anyClientCert ? +[](int, X509_STORE_CTX*) { return 1; } : nullptr);
      // Without a session context a client resuming its session is refused with an internal error.
      static const unsigned char kContexto[] = "velmora-http-stub";
      SSL_CTX_set_session_id_context(ctx, kContexto, sizeof kContexto - 1);
    }
  }

  try {
    // Comes last because connections may use the context as soon as the server exists.
    server_ = std::make_unique<TLoopbackServer>([this](int fd) { Serve(fd); }, options_.port);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the context is released here. It is
    // null without TLS, which SSL_CTX_free accepts.
    SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
    throw;
  }
}

THttpStub::~THttpStub() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a hanging Serve can't miss it between testing the flag and going
    // to sleep.
    stopping_ = true;
  }
  stopped_.notify_all();
  // Follows the wake-up, as a Serve hanging without a limit would not return otherwise. The
  // context goes last because Serve creates its sessions from it.
  server_->Stop();
  SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
}

std::string THttpStub::BaseUrl() const {
  return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port());
}

std::pair<std::string, std::string> THttpStub::WriteClientCertificate(const std::string& commonName) const {
  // Issued by ca_, the authority that requireClientCert checks against. The common name also names
  // the files, so it must be usable as a file name.
  TPemPair client = ca_.IssueClient(commonName);
  std::filesystem::path cert = dir_ / (commonName + ".pem");
  std::filesystem::path key = dir_ / (commonName + ".key");
  WriteTestFile(cert, client.certPem);
  WriteTestFile(key, client.keyPem);
  return {cert.string(), key.string()};
}

void THttpStub::Enqueue(TStubResponse response) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(response));
}

void THttpStub::SetHandler(std::function<TStubResponse(const TStubRequest&)> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<TStubRequest> THttpStub::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t THttpStub::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

TStubResponse THttpStub::Answer(const TStubRequest& request) {
  std::function<TStubResponse(const TStubRequest&)> handler;
  {
    std::lock_guard lock(mutex_);
    // Recorded before a response is chosen, so requests answered with 404 count too. Those over
    // maxBody never get here.
    requests_.push_back(request);
    if (!queue_.empty()) {
      // Queued responses go first, each used once; the handler only sees requests that find the
      // queue empty.
      TStubResponse response = std::move(queue_.front());
      queue_.pop_front();
      return response;
    }
    handler = handler_;
  }
  // Called on a copy with the mutex released, so the handler may itself call Requests or Enqueue
  // without deadlock.
  if (handler) return handler(request);
  TStubResponse notFound;
  notFound.status = 404;
  notFound.reason = "Not Found";
  return notFound;
}

void THttpStub::Serve(int fd) {
  SSL* ssl = nullptr;
  std::string clientSubject, subjectLine, tlsVersion;
  if (sslContext_) {
    ssl = SSL_new(static_cast<SSL_CTX*>(sslContext_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
      // A failed handshake leaves no recorded request. OpenSSL's error queue belongs to the
      // thread, so it is emptied before the thread goes on.
      SSL_free(ssl);
      ERR_clear_error();
      return;
    }
    // This call returns a reference of our own, released by X509_free below.
    if (X509* peer = SSL_get1_peer_certificate(ssl)) {
      char cn[256] = {};
      X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, cn, sizeof cn);
      clientSubject = cn;
      BIO* bio = BIO_new(BIO_s_mem());
      X509_NAME_print_ex(bio, X509_get_subject_name(peer), 0, XN_FLAG_SEP_CPLUS_SPC);
      char* data = nullptr;
      long len = BIO_get_mem_data(bio, &data);
      // The data lies inside the BIO and has no terminator, so it is copied by length before the
      // BIO is freed.
      subjectLine.assign(data, static_cast<size_t>(len));
      BIO_free(bio);
      X509_free(peer);
    }
    tlsVersion = SSL_get_version(ssl);
  }
  {
    // The inner block ends the channel, and with it the TLS session, before the errors are
    // cleared.
    Channel channel(fd, ssl);
    TStubRequest request;
    request.clientSubject = clientSubject;
    request.clientSubjectLine = subjectLine;
    request.tlsVersion = tlsVersion;
    bool tooLarge = false;
    if (ReadRequest(channel, request, options_.maxBody, tooLarge)) {
      TStubResponse response = tooLarge ? Reply(413, "Payload Too Large") : Answer(request);
      // Sends nothing and keeps the connection open until the limit or the destructor; a negative
      // limit means no limit. Waiting releases the mutex, so other connections go on. It takes
      // precedence over cutAfter.
      if (response.hang) {
        std::unique_lock lock(mutex_);
        if (response.hangLimitMs >= 0)
          stopped_.wait_for(lock, std::chrono::milliseconds(response.hangLimitMs), [this] { return stopping_; });
        else
          stopped_.wait(lock, [this] { return stopping_; });
      } else if (response.cutAfter >= 0) {
        // The peer sees the answer end early without a TLS close: a cut connection.
        std::string whole = Render(response);
        // The count starts at the status line: 15 sends just "HTTP/1.1 200 OK" of such a response,
        // and 0 sends nothing.
        channel.Write(whole.substr(0, std::min(whole.size(), static_cast<size_t>(response.cutAfter))));
        channel.Cut();
      } else {
        channel.Write(Render(response));
      }
    }
  }
  ERR_clear_error();
}

TStubResponse Reply(int status, std::string reason, std::string body, THeaderPairs headers) {
  TStubResponse r;
  r.status = status;
  r.reason = std::move(reason);
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

std::string GzipBytes(const std::string& data) {
  z_stream zs{};
  // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of its
  // own.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: deflateInit2");
  // deflateBound leaves room for the whole result, so one deflate call with Z_FINISH can reach the
  // stream's end.
  std::string out(deflateBound(&zs, data.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: deflate");
  out.resize(zs.total_out);
  return out;
}

std::optional<std::string> GunzipBytes(const std::string& data, size_t limit) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buf[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
    // Checked after each buffer, so out may pass the limit by up to 16384 bytes before it is
    // dropped. A result of exactly limit bytes is accepted.
    if (out.size() > limit) rc = Z_MEM_ERROR;
    // Input used up with room left in the buffer means inflate had no more to give and the end
    // never came. A full buffer may hide pending output, so the loop goes round again.
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) rc = Z_DATA_ERROR;  // cut short
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace fakes
