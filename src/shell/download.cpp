/*
 * Refuses an empty address or file name with an exception, then lets the HTTP client do the
 * transfer and relays its progress.
 */
#include "shell/download.h"

#include "base/dialogs.h"
#include "platform/rtl/exception.h"

void TBindStatusCallback::OnProgress(int64_t ulProgress, int64_t ulProgressMax) {
  ProcessarMensagens();
  if (!FProgress) return;
  FProgress->SetMax(ulProgressMax);
  FProgress->SetPosition(ulProgress);
}

bool TDownload::Execute() {
  if (URLDownload.empty()) throw Exception("Informe a URL");
  if (FileName.empty()) throw Exception("Informe o arquivo de destino");
  // Set on each run, so a bar changed between runs is used.
  BSC.FProgress = ProgressBar;
  return fHttp.Download(URLDownload, FileName,
                        [this](int64_t received, int64_t total) { BSC.OnProgress(received, total); });
}
