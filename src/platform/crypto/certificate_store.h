#pragma once
// The program's certificate store: a folder per store name holding each entry as the PKCS#12 file it was
// imported from (with its own password) and its public certificate beside it, for listing and look-up by
// serial. Folders are created owner-only (0700), files 0600.
#include <optional>
#include <string>
#include <vector>

#include "platform/crypto/certificate.h"

namespace crypto {

struct TStoreEntry {
  std::string serialHex;
  TCertificateFields fields;
};

class TCertificateStore {
 public:
  // The folder of a store: beside the executable ("Certificados/<name>") for the machine's store, otherwise
  // "$XDG_DATA_HOME/velmora/certificados/<name>" (~/.local/share when unset). A name that is empty or would
  // leave the folder ("/", "..") raises ECryptoError.
  static std::string FolderOf(bool localMachine, const std::string& storeName);

  explicit TCertificateStore(std::string folder) : folder_(std::move(folder)) {}
  const std::string& Folder() const { return folder_; }

  // Adds PKCS#12 data that opens with the password; returns the entry's serial. nullopt when the data does
  // not open; EFileError when the folder or files cannot be written.
  std::optional<std::string> Import(const std::string& pkcs12, const std::string& password);
  // The readable entries by serial; files that are not certificates, or entries without their PKCS#12
  // file, are skipped. A missing folder lists nothing.
  std::vector<TStoreEntry> List() const;
  // The PKCS#12 bytes of the entry (serial in upper case); nullopt when the store has no such entry, empty
  // when the entry lacks its certificate.
  std::optional<std::string> ReadPkcs12(const std::string& serialHex) const;

 private:
  std::string folder_;
};

}  // namespace crypto
