#pragma once
// Saving a period file: the bytes go under a temporary name in the file's folder and are renamed over the old
// file, so that a failure never leaves a half-written file behind.
#include <string>

#include "platform/rtl/encoding.h"

namespace efd {

// The folder of a file name, "." when it has none.
std::string PastaDoArquivo(const std::string& arquivo);
// Raises "Não foi possível gravar o arquivo " + arquivo + ": " + the cause; the old file then stays as it was.
void GravarArquivo(const AnsiString& bytes, const std::string& arquivo);

}  // namespace efd
