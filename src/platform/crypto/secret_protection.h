#pragma once
// Protection of the secrets the program keeps in its settings (activation codes, passwords, access keys):
// AES-256-GCM with a fresh nonce per value and a key of the installation kept in a file of its own in the
// program folder, outside the settings file and the settings table. The protected text is plain ASCII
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

// The key file: "segredos.chave" in the program folder (ApplicationFolder), so that two installations of one
// user keep keys of their own, unless set otherwise.
std::string ArquivoChaveSegredos();
// An empty path goes back to the default.
void SetArquivoChaveSegredos(const std::string& caminho);

// Where earlier versions kept one key for every installation of the user:
// "$XDG_CONFIG_HOME/velmora/segredos.chave" (~/.config when unset).
std::string ArquivoChaveSegredosAntigo();
// Moves that older key file to ArquivoChaveSegredos() when this one does not exist yet, so that the values
// protected under it still open; true when it moved. An old file that is refused (mode, size) raises as a key
// file does when read, and stays where it is.
bool TrazerChaveSegredosAntiga();

}  // namespace crypto
