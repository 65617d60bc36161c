/*
 * Runs HTTP requests on one libcurl easy handle, each blocking the calling thread until it ends.
 * Every request goes through Prepare, which resets the handle and sets the shared options, then
 * adds its own options, runs the transfer and passes the result code to Finish. Options set before
 * Prepare would be lost. libcurl calls back into the functions here with headers, body data and
 * progress; those receive pointers to the caller's locals, which must live until the transfer
 * ends. The atomic abort flag is the one member meant to be touched from another thread.
 */
#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <exception>
#include <fstream>
#include <mutex>

namespace net {

namespace {

// call_once keeps clients created at the same time from initialising libcurl in parallel. When the
// initialisation throws, the flag stays unset and the next client tries again.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw ENetError("Falha ao iniciar a biblioteca HTTP.");
  });
}

// The data has no terminating zero, so the length is passed along. Returning any other count than
// the one received would make libcurl stop with a write error.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Keeps the header lines of the last answer only: an interim 100 Continue or a proxy's CONNECT answer
// starts a new status line and replaces what came before.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* response = static_cast<THttpResponse*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    response->headers.clear();
    response->reason.clear();
    // In "HTTP/1.1 404 Not Found" the blanks are at 8 and 12, so the reason is "Not Found". A
    // status line without a second blank leaves the reason empty.
    size_t code = line.find(' ');
    size_t text = code == std::string::npos ? std::string::npos : line.find(' ', code + 1);
    if (text != std::string::npos) response->reason = line.substr(text + 1);
  } else if (!line.empty()) {
    response->headers.push_back(std::move(line));
  }
  return size * count;
}

// Owns the header lines of one request. libcurl keeps only the pointer to the list, so this object
// must live until the transfer is over.
class HeaderList {
 public:
  // The caller's lines, then an empty Expect: without it libcurl waits for a 100 Continue before larger bodies.
  explicit HeaderList(const std::vector<std::string>& lines = {}) {
    for (const std::string& line : lines) Add(line);
    Add("Expect:");
  }
  ~HeaderList() { curl_slist_free_all(list_); }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  void Add(const std::string& line) {
    // A failed append returns null and leaves the old list intact; keeping the result apart lets
    // the destructor still free that list.
    curl_slist* next = curl_slist_append(list_, line.c_str());
    if (!next) throw ENetError("Sem memória para os cabeçalhos HTTP.");
    list_ = next;
  }
  curl_slist* Get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// curl_easy_setopt is variadic and converts nothing: the argument must already have the type the
// option expects, hence the 1L literals and the casts to long or curl_off_t at the calls.
template <typename T>
void Set(CURL* curl, CURLoption option, T value) {
  CURLcode rc = curl_easy_setopt(curl, option, value);
  if (rc != CURLE_OK) throw ENetError(std::string("Opção HTTP recusada: ") + curl_easy_strerror(rc));
}

// Called while a transfer runs, also while it waits for data.
int OnAbortCheck(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero result ends the transfer with CURLE_ABORTED_BY_CALLBACK.
  return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// POST and PUT count as having a body even when it is empty, so that a length of zero is
// announced.
bool HasBody(std::string_view method, std::string_view body) {
  return !body.empty() || method == "POST" || method == "PUT";
}

}  // namespace

THttpClient::THttpClient() {
  GlobalInit();
  handle_ = curl_easy_init();
  if (!handle_) throw ENetError("Falha ao criar a conexão HTTP.");
}

THttpClient::~THttpClient() { curl_easy_cleanup(static_cast<CURL*>(handle_)); }

// The response, the error buffer and the header list are stored in the handle as bare pointers.
// String options are copied by libcurl, so the settings may change once this returns. An option
// that is refused raises ENetError before anything is sent.
void THttpClient::Prepare(const std::string& url, THttpResponse& response, char* errorBuffer, void* headerList) {
  CURL* curl = static_cast<CURL*>(handle_);
  // Reset drops every option of the previous request but keeps the open connections.
  curl_easy_reset(curl);
  Set(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  Set(curl, CURLOPT_URL, url.c_str());
  // Only the web: a redirect followed by the caller must never reach file:// or other schemes.
  Set(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  Set(curl, CURLOPT_FOLLOWLOCATION, settings_.maxRedirects > 0 ? 1L : 0L);
  if (settings_.maxRedirects > 0) {
    Set(curl, CURLOPT_MAXREDIRS, settings_.maxRedirects);
    Set(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  }
  // Without this libcurl may use signals for time-outs, which does not work in a program with
  // several threads.
  Set(curl, CURLOPT_NOSIGNAL, 1L);
  // HTTP/1.1 keeps header names as the server writes them; callers match them exactly.
  Set(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  Set(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(headerList));
  Set(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  Set(curl, CURLOPT_HEADERDATA, &response);

  Set(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  Set(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // CURL_SSLVERSION_TLSv1_2 alone sets a minimum, so 1.3 may be negotiated too; the MAX values
  // joined below add the upper bound.
  long tls = CURL_SSLVERSION_TLSv1_2;
  if (settings_.tlsVersion == TTlsVersion::Tls12Only)
    tls = static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2);
  if (settings_.tlsVersion == TTlsVersion::Tls13Only)
    tls = static_cast<long>(CURL_SSLVERSION_TLSv1_3) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3);
  Set(curl, CURLOPT_SSLVERSION, tls);
  if (!settings_.caFile.empty()) Set(curl, CURLOPT_CAINFO, settings_.caFile.c_str());
  if (!settings_.clientCertBlob.empty()) {
    // The blob structure is a local, but CURL_BLOB_COPY makes libcurl take its own copy of the
    // bytes. The const_cast only satisfies the field's type.
    curl_blob blob{const_cast<char*>(settings_.clientCertBlob.data()), settings_.clientCertBlob.size(),
                   CURL_BLOB_COPY};
    Set(curl, CURLOPT_SSLCERT_BLOB, &blob);
    Set(curl, CURLOPT_SSLCERTTYPE, "P12");
    Set(curl, CURLOPT_KEYPASSWD, settings_.clientKeyPassword.c_str());
  } else if (!settings_.clientCertFile.empty()) {
    Set(curl, CURLOPT_SSLCERT, settings_.clientCertFile.c_str());
    Set(curl, CURLOPT_SSLCERTTYPE, settings_.clientCertType.c_str());
    if (!settings_.clientKeyFile.empty()) Set(curl, CURLOPT_SSLKEY, settings_.clientKeyFile.c_str());
    if (!settings_.clientKeyPassword.empty()) Set(curl, CURLOPT_KEYPASSWD, settings_.clientKeyPassword.c_str());
  }

  // An empty proxy text switches off the environment's proxy variables too.
  Set(curl, CURLOPT_PROXY, settings_.proxyHost.c_str());
  if (!settings_.proxyHost.empty()) {
    if (!settings_.proxyPort.empty()) {
      long port = 0;
      try {
        port = std::stol(settings_.proxyPort);
      } catch (const std::exception&) {
        throw ENetError("Porta do proxy inválida: " + settings_.proxyPort);
      }
      Set(curl, CURLOPT_PROXYPORT, port);
    }
    if (!settings_.proxyUser.empty()) Set(curl, CURLOPT_PROXYUSERNAME, settings_.proxyUser.c_str());
    if (!settings_.proxyPass.empty()) Set(curl, CURLOPT_PROXYPASSWORD, settings_.proxyPass.c_str());
    // Set even when empty: an unset value would let the no_proxy variable of the environment
    // decide.
    Set(curl, CURLOPT_NOPROXY, settings_.noProxy.c_str());
  }

  if (settings_.connectTimeoutMs > 0) Set(curl, CURLOPT_CONNECTTIMEOUT_MS, settings_.connectTimeoutMs);
  if (settings_.idleTimeoutMs > 0) {
    Set(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The option counts whole seconds, and rounding up keeps a short limit from becoming 0, which
    // would switch it off: 1500 ms gives 2499 / 1000 = 2, and 1 ms gives 1.
    Set(curl, CURLOPT_LOW_SPEED_TIME, (settings_.idleTimeoutMs + 999) / 1000);
  }
  if (settings_.totalTimeoutMs > 0) Set(curl, CURLOPT_TIMEOUT_MS, settings_.totalTimeoutMs);
  // Progress calls are off by default; the abort check below runs only with this at 0.
  Set(curl, CURLOPT_NOPROGRESS, 0L);
  Set(curl, CURLOPT_XFERINFOFUNCTION, OnAbortCheck);
  Set(curl, CURLOPT_XFERINFODATA, &aborted_);
}

// Receives the code of a transfer that has already ended. The status is read even after a failure,
// because an answer may have begun before the connection broke.
void THttpClient::Finish(THttpResponse& response, const char* errorBuffer, int code) {
  CURL* curl = static_cast<CURL*>(handle_);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  response.status = status;
  if (code != CURLE_OK) {
    response.errorCode = code;
    // The buffer stays empty when libcurl wrote no detail, as with an abort noticed before the
    // start; the general text of the code is used then.
    response.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(static_cast<CURLcode>(code));
    while (!response.errorText.empty() && response.errorText.back() == '\n') response.errorText.pop_back();
  }
  // The options pointed at locals; none may outlive the request.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  // The caller's HeaderList frees the list soon after, so the handle must let go of it first.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
}

THttpResponse THttpClient::Perform(std::string_view method, const std::string& url,
                                   const std::vector<std::string>& headerLines, std::string_view body) {
  CURL* curl = static_cast<CURL*>(handle_);
  THttpResponse response;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  HeaderList headers(headerLines);
  Prepare(url, response, errorBuffer, headers.Get());
  Set(curl, CURLOPT_WRITEFUNCTION, OnBody);
  Set(curl, CURLOPT_WRITEDATA, &response.body);

  std::string methodText(method);
  // A GET with a body goes to the last branch: it is built like a POST, and the method word is
  // then replaced.
  if (method == "GET" && body.empty()) {
    Set(curl, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    Set(curl, CURLOPT_NOBODY, 1L);
  } else {
    if (HasBody(method, body)) {
      // The explicit size lets the body contain zero bytes. libcurl does not copy POSTFIELDS, so
      // the caller's bytes must stay in place until the transfer ends.
      Set(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      // Never a null pointer: libcurl would then read the body from stdin.
      Set(curl, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
    }
    // Replaces only the method word. PUT with a body travels as a POST renamed PUT; DELETE without
    // one as a GET renamed DELETE.
    if (method != "POST") Set(curl, CURLOPT_CUSTOMREQUEST, methodText.c_str());
  }

  // An abort raised before the transfer began must not wait for the first progress call.
  Finish(response, errorBuffer, aborted_ ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(curl));
  return response;
}

namespace {

// What the two download callbacks share, all borrowed from Download's frame except the exception,
// which is kept here until libcurl has returned.
struct DownloadState {
  std::ofstream* file;
  const TTransferProgress* progress;
  std::exception_ptr error;
  const std::atomic<bool>* aborted;
};

size_t OnFileData(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<DownloadState*>(user);
  state->file->write(data, static_cast<std::streamsize>(size * count));
  // A failed write, such as on a full disk, reports 0 bytes, and libcurl then stops with a write
  // error.
  return *state->file ? size * count : 0;
}

int OnTransferInfo(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* state = static_cast<DownloadState*>(user);
  if (*state->aborted) return 1;
  // An empty std::function means no progress is wanted; calling it would throw.
  if (!*state->progress) return 0;
  try {
    (*state->progress)(static_cast<int64_t>(dlnow), static_cast<int64_t>(dltotal));
  } catch (...) {
    // No exception may cross libcurl's C frames; it is raised again after the transfer.
    state->error = std::current_exception();
    return 1;
  }
  return 0;
}

}  // namespace

// The form is a C object without an owner class, so both ways out, normal and by exception, have
// to detach and free it.
THttpResponse THttpClient::PostForm(const std::string& url, const std::vector<std::string>& headerLines,
                                    const std::vector<std::pair<std::string, std::string>>& fields,
                                    const std::vector<THttpFormFile>& files) {
  CURL* curl = static_cast<CURL*>(handle_);
  THttpResponse response;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  HeaderList headers(headerLines);
  curl_mime* form = curl_mime_init(curl);
  if (!form) throw ENetError("Sem memória para o formulário HTTP.");
  for (const auto& [name, value] : fields) {
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, name.c_str());
    // Copies the bytes by length, so values may contain zero bytes.
    curl_mime_data(part, value.data(), value.size());
  }
  for (const THttpFormFile& file : files) {
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, file.field.c_str());
    curl_mime_data(part, file.content.data(), file.content.size());
    curl_mime_filename(part, file.fileName.c_str());
    if (!file.contentType.empty()) curl_mime_type(part, file.contentType.c_str());
  }
  try {
    Prepare(url, response, errorBuffer, headers.Get());
    // Must follow Prepare, whose reset would drop the form again.
    Set(curl, CURLOPT_MIMEPOST, form);
    // Unlike Perform, a form follows redirects even with maxRedirects at 0, then up to 10 of them.
    if (settings_.maxRedirects <= 0) {
      Set(curl, CURLOPT_FOLLOWLOCATION, 1L);
      Set(curl, CURLOPT_MAXREDIRS, 10L);
      // A secure exchange never falls back to plain text through a redirect.
      if (url.rfind("https://", 0) == 0) Set(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    }
    Set(curl, CURLOPT_WRITEFUNCTION, OnBody);
    Set(curl, CURLOPT_WRITEDATA, &response.body);
    Finish(response, errorBuffer, curl_easy_perform(curl));
  } catch (...) {
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
    curl_mime_free(form);
    throw;
  }
  // Detached before it is freed, so the reused handle never points at a released form.
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
  curl_mime_free(form);
  return response;
}

bool THttpClient::Download(const std::string& url, const std::string& fileName, const TTransferProgress& progress,
                           THttpResponse* details) {
  CURL* curl = static_cast<CURL*>(handle_);
  THttpResponse response;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  HeaderList headers;
  // The old content is gone from here on, even when the transfer fails later. A file that cannot
  // be created ends the call before any network traffic.
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  if (!file) {
    response.errorCode = CURLE_WRITE_ERROR;
    response.errorText = "Não foi possível criar o arquivo " + fileName;
    if (details) *details = response;
    return false;
  }
  DownloadState state{&file, &progress, nullptr, &aborted_};
  Prepare(url, response, errorBuffer, headers.Get());
  Set(curl, CURLOPT_HTTPGET, 1L);
  // An error status writes nothing into the file.
  Set(curl, CURLOPT_FAILONERROR, 1L);
  Set(curl, CURLOPT_WRITEFUNCTION, OnFileData);
  Set(curl, CURLOPT_WRITEDATA, &state);
  // Replaces the abort check set by Prepare; OnTransferInfo tests the same flag before it reports
  // progress.
  Set(curl, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
  Set(curl, CURLOPT_XFERINFODATA, &state);
  Finish(response, errorBuffer, curl_easy_perform(curl));
  // Closing flushes the last buffered bytes, and a failure there marks the stream; the file is
  // therefore tested only afterwards.
  file.close();
  if (state.error) std::rethrow_exception(state.error);
  bool written = static_cast<bool>(file);
  if (details) *details = response;
  // Other success codes such as 204, and a redirect handed back unfollowed, give false as well.
  return response.Completed() && response.status == 200 && written;
}

}  // namespace net
