/*
 * Checks Base64, the reading and writing of PKCS#12 files, and the certificate store that keeps
 * such files in a folder. Certificates come from a test authority created within each test, and
 * the store works in a temporary folder, so no installed certificate is involved.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "fakes/test_ca.h"
#include "platform/crypto/certificate.h"
#include "platform/crypto/certificate_store.h"
#include "platform/crypto/openssl_util.h"
#include "support/temp_dir.h"

namespace {

TEST(CryptoBase64, RoundTripAndRefusals) {
  struct {
    // std::string rather than a C string, because the last case starts with a zero byte.
    std::string bytes;
    std::string text;
  } casos[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xFF\x10", 3), "AP8Q"}};
  for (const auto& c : casos) {
    EXPECT_EQ(c.text, crypto::Base64Encode(c.bytes));
    std::string back;
    ASSERT_TRUE(crypto::Base64Decode(c.text, back));
    EXPECT_EQ(c.bytes, back);
  }
  // A refused decode must leave the output as it was, so the old content is checked after the four
  // failures.
  std::string out = "kept";
  for (const char* ruim : {"Zg=", "Z!==", "Zm9v*", "=Zm9"}) EXPECT_FALSE(crypto::Base64Decode(ruim, out)) << ruim;
  EXPECT_EQ("kept", out);
  // Line breaks inside the text are skipped, unlike the stray "*" refused above.
  ASSERT_TRUE(crypto::Base64Decode("Zm9v\r\nYmFy", out));
  EXPECT_EQ("foobar", out);
}

TEST(CryptoPkcs12, ReasonsOfARefusal) {
  fakes::TTestCa ca;
  fakes::TTaxpayerOptions o;
  o.commonName = "EMPRESA:11222333000181";
  fakes::TTaxpayerCertificate cert = ca.IssueTaxpayer(o);
  crypto::TPkcs12Status status;
  EXPECT_TRUE(crypto::ParsePkcs12(cert.pkcs12, cert.password, &status));
  EXPECT_EQ(crypto::TPkcs12Status::Ok, status);
  EXPECT_FALSE(crypto::ParsePkcs12(cert.pkcs12, "x", &status));
  EXPECT_EQ(crypto::TPkcs12Status::WrongPassword, status);
  // A file cut to 100 bytes is reported as not being PKCS#12, even with the right password, so
  // damage is not mistaken for a wrong password.
  EXPECT_FALSE(crypto::ParsePkcs12(cert.pkcs12.substr(0, 100), cert.password, &status));
  EXPECT_EQ(crypto::TPkcs12Status::NotPkcs12, status);
  EXPECT_FALSE(crypto::ParsePkcs12("", "", &status));
  EXPECT_EQ(crypto::TPkcs12Status::NotPkcs12, status);

  // An export opens again with its own password.
  auto content = crypto::ParsePkcs12(cert.pkcs12, cert.password);
  // get() only lends the key and certificate; content has to stay alive during the export.
  std::string exported = crypto::ExportPkcs12(content->key.get(), content->cert.get(), "nova senha");
  auto again = crypto::ParsePkcs12(exported, "nova senha");
  ASSERT_TRUE(again);
  // Compares the certificates' DER bytes, not the two files, which are encrypted under different
  // passwords.
  EXPECT_EQ(crypto::ReadCertificateFields(content->cert.get()).der,
            crypto::ReadCertificateFields(again->cert.get()).der);
}

TEST(CryptoStore, FoldersFollowTheDataHome) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Copied at once, since setenv() may invalidate the pointer that getenv() returned.
  std::string saved = xdg ? xdg : "";
  setenv("XDG_DATA_HOME", "/dados", 1);
  EXPECT_EQ("/dados/velmora/certificados/My", crypto::TCertificateStore::FolderOf(false, "My"));
  // A relative value is ignored, as the base-directory rule says.
  setenv("XDG_DATA_HOME", "relativo", 1);
  EXPECT_EQ(std::string(std::getenv("HOME")) + "/.local/share/velmora/certificados/My",
            crypto::TCertificateStore::FolderOf(false, "My"));
  // A store name has to be a single folder name: "..", for instance, would lead out of the
  // certificates folder.
  for (const char* ruim : {"", ".", "..", "a/b"})
    EXPECT_THROW(crypto::TCertificateStore::FolderOf(false, ruim), crypto::ECryptoError) << ruim;
  if (xdg)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

TEST(CryptoStore, ImportRefusesWhatDoesNotOpen) {
  testsupport::TempDir dir;
  fakes::TTestCa ca;
  fakes::TTaxpayerOptions o;
  o.commonName = "EMPRESA:11222333000181";
  fakes::TTaxpayerCertificate cert = ca.IssueTaxpayer(o);
  crypto::TCertificateStore store((dir / "store").string());
  EXPECT_TRUE(store.List().empty());
  EXPECT_FALSE(store.Import(cert.pkcs12, "errada"));
  // A refused import must not even create the store's folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "store"));
  auto serial = store.Import(cert.pkcs12, cert.password);
  ASSERT_TRUE(serial);
  EXPECT_EQ(cert.pkcs12, store.ReadPkcs12(*serial).value());
  // Seen from inside the store this path leads to the very same file, yet it is refused: only a
  // plain serial is accepted.
  EXPECT_FALSE(store.ReadPkcs12("../store/" + *serial));
  EXPECT_FALSE(store.ReadPkcs12("00"));
}

}  // namespace
