#pragma once
// The program's HTTP(S) transport on libcurl: one easy handle per client, reused by every request so
// connections are kept. Redirects are handed back to the caller unless the settings ask for them to be
// followed, and then only to https addresses.
// The server is always verified (certificate and host name, TLS 1.2 at least).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/exception.h"

namespace net {

// The handle itself could not be made or configured.
class ENetError : public Exception {
 public:
  using Exception::Exception;
};

// The TLS versions a request may negotiate; never below 1.2.
enum class TTlsVersion { Tls12OrLater, Tls12Only, Tls13Only };

struct THttpSettings {
  // PEM bundle of trusted roots; empty: the system store.
  std::string caFile;
  // Client certificate ("PEM" or "P12"), its key when kept apart (PEM) and the key's or bundle's password.
  std::string clientCertFile;
  std::string clientCertType = "PEM";
  std::string clientKeyFile;
  std::string clientKeyPassword;
  // A PKCS#12 client certificate held in memory (with clientKeyPassword); used instead of clientCertFile.
  std::string clientCertBlob;
  TTlsVersion tlsVersion = TTlsVersion::Tls12OrLater;
  // Proxy; an empty host means no proxy at all (the environment is not consulted here).
  std::string proxyHost;
  std::string proxyPort;
  std::string proxyUser;
  std::string proxyPass;
  // Hosts reached without the proxy, comma-separated as in no_proxy.
  std::string noProxy;
  // Milliseconds; 0 keeps libcurl's own behaviour.
  long connectTimeoutMs = 0;
  // Longest wait without a byte going either way (rounded up to whole seconds).
  long idleTimeoutMs = 0;
  // Whole request.
  long totalTimeoutMs = 0;
  // Redirects followed, each to an https address only; 0: none, the redirect answer is handed back.
  long maxRedirects = 0;
};

struct THttpResponse {
  long status = 0;                   // 0 when no answer came
  std::string reason;                // the status line's reason text
  std::vector<std::string> headers;  // answer header lines as received, without the status line
  std::string body;
  int errorCode = 0;                 // libcurl's code of a failed transfer; 0 when the exchange completed
  std::string errorText;             // libcurl's error buffer (or its text for the code)

  bool Completed() const { return errorCode == 0; }
};

// A file part of a multipart form: its field name, the file name it announces, its content type and bytes.
struct THttpFormFile {
  std::string field;
  std::string fileName;
  std::string contentType;
  std::string content;
};

// Bytes received so far and the total the server announced (0 while unknown). Called while the transfer
// runs, also while it waits for data; an exception of it stops the transfer and is raised again.
using TTransferProgress = std::function<void(int64_t received, int64_t total)>;

class THttpClient {
 public:
  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  THttpSettings& Settings() { return settings_; }
  const THttpSettings& Settings() const { return settings_; }

  // One exchange. headerLines are sent as given ("Name: value"); the body goes with any method when not
  // empty (and always with POST and PUT). Transfer failures are reported in the response, not thrown.
  THttpResponse Perform(std::string_view method, const std::string& url, const std::vector<std::string>& headerLines,
                        std::string_view body);

  // POST of a multipart form (one text part per field, in order, then the file parts), following redirects to
  // https only when the address is https (as many as maxRedirects when set, else 10). Transfer failures are reported in the response, not thrown.
  THttpResponse PostForm(const std::string& url, const std::vector<std::string>& headerLines,
                         const std::vector<std::pair<std::string, std::string>>& fields,
                         const std::vector<THttpFormFile>& files = {});

  // GET of the address into the file, which is replaced. True only when the answer was 200 and all of it
  // reached the file (a cut connection or an error status give false, the file then holding what came).
  // The response, when asked, has the status and error but no body.
  bool Download(const std::string& url, const std::string& fileName, const TTransferProgress& progress,
                THttpResponse* details = nullptr);

  // May be called from another thread: the running exchange, and every later one of this client, stop
  // with libcurl's "aborted by callback" code.
  void Abort() { aborted_ = true; }
  bool Aborted() const { return aborted_; }

 private:
  // The options every request shares: address, verification, proxy, time-outs, answer headers.
  void Prepare(const std::string& url, THttpResponse& response, char* errorBuffer, void* headerList);
  // Performs the prepared request and fills the status and error of the response.
  void Finish(THttpResponse& response, const char* errorBuffer, int code);

  void* handle_;
  THttpSettings settings_;
  std::atomic<bool> aborted_{false};
};

}  // namespace net
