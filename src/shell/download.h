#pragma once
// TDownload: the resource at an address copied into a local file, the progress shown on a bar while the
// GUI keeps processing its events. The update uses it to fetch its package.
#include <cstdint>
#include <string>

#include "platform/net/http_client.h"

// The bar the progress goes to; the forms give a Qt one.
class IProgressBar {
 public:
  virtual ~IProgressBar() = default;
  virtual void SetMax(int64_t value) = 0;
  virtual void SetPosition(int64_t value) = 0;
};

// Told of the transfer's progress while it runs.
class TBindStatusCallback {
 public:
  IProgressBar* FProgress = nullptr;
  // Pending GUI events first, so the windows stay responsive; then the bar, when there is one.
  void OnProgress(int64_t ulProgress, int64_t ulProgressMax);
};

class TDownload {
 public:
  std::string FileName;     // the local file written
  std::string URLDownload;  // the address fetched
  IProgressBar* ProgressBar = nullptr;

  // Trusted roots and proxy of the transfer.
  net::THttpSettings& HttpSettings() { return fHttp.Settings(); }

  // True only when the whole resource reached the file; a failed transfer (unreachable address, an error
  // status, a cut connection) gives false and leaves in the file what came.
  bool Execute();

 private:
  TBindStatusCallback BSC;
  net::THttpClient fHttp;
};
