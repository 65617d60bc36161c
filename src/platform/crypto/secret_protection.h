#pragma once
// Protection of the secrets the program keeps in its settings (activation codes, passwords, access keys):
// AES-256-GCM with a fresh nonce per value and a key of the installation kept in a file of its own, outside
// the settings file, the settings table and the program's folder. The protected text is plain ASCII
// ("{VLMR-AES1}" and Base64), so it survives INI files and any text column.
#include <string>

#include "platform/rtl/exception.h"

namespace crypto {

// A protected value that cannot be opened, or a key file that is refused. The text names the key file and
// never the value.
class ESegredoError : public Exception {
 public:
  using Exception::Exception;
};

// The protected form of the text's UTF-8 bytes; an empty text stays empty. Creates the key file on first
// need (EFileError naming the path when it cannot be written).
std::string ProtegerSegredo(const std::string& texto);
// The plain text: a protected value is opened (ESegredoError when it is damaged, another installation's, or
// the key file is missing); a text without the marker, as older files hold it, comes back unchanged.
std::string RevelarSegredo(const std::string& texto);
bool EhSegredoProtegido(const std::string& texto);

// The key file: "$XDG_CONFIG_HOME/velmora/segredos.chave" (~/.config when unset) unless set otherwise.
std::string ArquivoChaveSegredos();
// An empty path goes back to the default.
void SetArquivoChaveSegredos(const std::string& caminho);

}  // namespace crypto
