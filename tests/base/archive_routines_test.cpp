/*
 * Builds update packages in memory, has DescompactarAtualizacao unpack them into a temporary
 * "alvo" folder, and checks the files, exceptions and progress labels that come out. Layout turns
 * entries into the raw bytes, Zlib compresses them, and Unpack stores the result as "pacote.vlmr"
 * and runs the routine on it. The last test goes the other way: Compactar packs files from disk
 * and ZipEntries reads the archive back through libzip.
 */
#include "base/archive_routines.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>

#include "base_fixture.h"
#include "platform/rtl/exception.h"

namespace {

// One file of a package. A sizeField other than -2 is written as it stands, so a test can declare
// a size that disagrees with the data, such as -5 or 1 << 30.
struct TEntry {
  std::string name;
  std::string data;
  int32_t sizeField = -2;  // -2: the data's own size
};

// Lowest byte first: 5 goes out as 05 00 00 00. The unsigned copy turns -5 into FB FF FF FF.
void PutInt(std::string& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

// The package layout of the update service, before compression.
std::string Layout(const std::vector<TEntry>& entries, int32_t count = -1) {
  // After the 4-byte count, {"a.txt", "first"} takes 4 + 5 + 4 + 5 + 1 = 19 bytes; the closing
  // newline is not part of the declared size.
  std::string raw;
  PutInt(raw, count < 0 ? static_cast<int32_t>(entries.size()) : count);
  for (const TEntry& e : entries) {
    PutInt(raw, static_cast<int32_t>(e.name.size()));
    raw += e.name;
    PutInt(raw, e.sizeField == -2 ? static_cast<int32_t>(e.data.size()) : e.sizeField);
    raw += e.data;
    raw += '\n';
  }
  return raw;
}

// compressBound gives the worst-case length and compress puts the real one in len; without the
// resize the package would end in unused zero bytes.
std::string Zlib(const std::string& raw) {
  uLongf len = compressBound(raw.size());
  std::string out(len, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  out.resize(len);
  return out;
}

class UpdatePackage : public TBaseEnvTest {
 protected:
  void SetUp() override {
    TBaseEnvTest::SetUp();
    // Written lists this folder, and directory_iterator throws when it does not exist.
    std::filesystem::create_directories(PathOf("alvo"));
  }
  void Unpack(const std::string& zlibBytes) {
    WriteFile(PathOf("pacote.vlmr"), zlibBytes);
    DescompactarAtualizacao(PathOf("pacote.vlmr"), PathOf("alvo"));
  }
  std::set<std::string> Written() const {
    std::set<std::string> r;
    for (auto& e : std::filesystem::directory_iterator(PathOf("alvo"))) r.insert(e.path().filename().string());
    return r;
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> r;
    for (const TDialogCall& c : dialogs_.CallsOf(TDialogCallKind::JanelaRotulo)) r.push_back(c.Texto);
    return r;
  }
};

// Backslash, slash and drive prefix all end the part that is dropped. ReadFile also gives "" for a
// missing file, so it is Written that proves the empty z.txt was created.
TEST_F(UpdatePackage, OnlyTheLastNameComponentIsUsed) {
  Unpack(Zlib(Layout({{"..\\x.exe", "one"}, {"sub/y.dll", "two"}, {"C:z.txt", ""}})));
  EXPECT_EQ(Written(), (std::set<std::string>{"x.exe", "y.dll", "z.txt"}));
  EXPECT_EQ(ReadFile(PathOf("alvo/x.exe")), "one");
  EXPECT_EQ(ReadFile(PathOf("alvo/z.txt")), "");
  EXPECT_FALSE(std::filesystem::exists(PathOf("x.exe")));
}

// Both entries reduce to x.exe, so the second overwrites the first. The old content is longer than
// either, which would show if the file were not truncated. An empty label follows the last entry.
TEST_F(UpdatePackage, ReplacesAnExistingFileAndShowsProgress) {
  WriteFile(PathOf("alvo/x.exe"), "old and longer");
  Unpack(Zlib(Layout({{"x.exe", "new"}, {"sub/x.exe", "newer"}})));
  EXPECT_EQ(ReadFile(PathOf("alvo/x.exe")), "newer");
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Descompactando: 1 de 2", "Descompactando: 2 de 2", ""}));
}

TEST_F(UpdatePackage, CutShortRaisesAReadErrorAndKeepsWhatWasWritten) {
  // The cut is made before compression, so the zlib stream itself is whole: b.txt lacks its
  // newline and 99 of its 5000 bytes.
  std::string raw = Layout({{"a.txt", "first"}, {"b.txt", std::string(5000, 'b')}});
  EXPECT_THROW(Unpack(Zlib(raw.substr(0, raw.size() - 100))), EReadError);
  EXPECT_EQ(ReadFile(PathOf("alvo/a.txt")), "first");
  EXPECT_FALSE(std::filesystem::exists(PathOf("alvo/b.txt")));
}

TEST_F(UpdatePackage, BadInputIsRefused) {
  struct Case {
    const char* what;
    std::string package;
  } cases[] = {
      {"zlib stream cut", Zlib(Layout({{"a.txt", "first"}, {"b.txt", std::string(5000, 'b')}})).substr(0, 20)},
      {"negative size", Zlib(Layout({{"a.txt", "first"}, {"b.txt", "x", -5}}))},
      {"size past the end", Zlib(Layout({{"a.txt", "first"}, {"b.txt", "x", 1 << 30}}))},
      {"count past the end", Zlib(Layout({{"a.txt", "first"}}, 2))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, so that no file of an earlier one can affect the check on
    // b.txt.
    std::filesystem::remove_all(PathOf("alvo"));
    std::filesystem::create_directories(PathOf("alvo"));
    WriteFile(PathOf("pacote.vlmr"), c.package);
    EXPECT_THROW(DescompactarAtualizacao(PathOf("pacote.vlmr"), PathOf("alvo")), EReadError);
    EXPECT_FALSE(std::filesystem::exists(PathOf("alvo/b.txt")));
  }
}

TEST_F(UpdatePackage, NamesThatWouldLeaveOrReplaceTheFolderAreRefused) {
  // The last component of these names is "..", "." or empty, which names no file.
  for (const char* name : {"..", "sub\\..", "x/.", "sub/", ""}) {
    SCOPED_TRACE(name);
    try {
      Unpack(Zlib(Layout({{name, "evil"}})));
      ADD_FAILURE() << "accepted";
    } catch (const EReadError&) {
      ADD_FAILURE() << "a read error";
    } catch (const Exception& e) {
      // The message has to quote the name as the package gave it, "sub\.." and not just "..".
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + name + "\""), std::string::npos) << e.what();
    }
    EXPECT_TRUE(Written().empty());
  }
}

std::set<std::string> ZipEntries(const std::string& path, std::map<std::string, std::string>* content = nullptr) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  EXPECT_NE(z, nullptr) << err;
  std::set<std::string> r;
  if (!z) return r;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
    r.insert(name);
    if (content) {
      zip_stat_t st;
      zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
      zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
      // st.size is the uncompressed size, so a single read can fill the buffer with the whole
      // entry.
      std::string data(st.size, '\0');
      zip_fread(f, data.data(), st.size);
      zip_fclose(f);
      (*content)[name] = data;
    }
  }
  zip_close(z);
  return r;
}

TEST_F(UpdatePackage, CompactarWritesAZipWhateverTheExtension) {
  std::filesystem::create_directories(PathOf("Xml/2021/sub"));
  WriteFile(PathOf("solto.txt"), "solto");
  WriteFile(PathOf("Xml/2021/a.xml"), "<a/>");
  WriteFile(PathOf("Xml/2021/b.xml"), "<b/>");
  WriteFile(PathOf("Xml/2021/sub/c.xml"), "not packed");
  WriteFile(PathOf("pacote.rar"), "an older archive");
  // The missing nada.txt is passed over without failing the call, and the subfolder's c.xml stays
  // out. With a trailing slash the entries keep "Xml\2021\"; without it, as below, only "2021\".
  ASSERT_TRUE(Compactar({PathOf("solto.txt"), PathOf("Xml/2021/"), PathOf("nada.txt")}, PathOf("pacote.rar"), 2));
  std::map<std::string, std::string> content;
  EXPECT_EQ(ZipEntries(PathOf("pacote.rar"), &content),
            (std::set<std::string>{"solto.txt", "Xml\\2021\\a.xml", "Xml\\2021\\b.xml"}));
  EXPECT_EQ(content["Xml\\2021\\b.xml"], "<b/>");
  EXPECT_EQ(content["solto.txt"], "solto");

  ASSERT_TRUE(Compactar({PathOf("Xml/2021")}, PathOf("pacote.rar"), 1));
  EXPECT_EQ(ZipEntries(PathOf("pacote.rar")), (std::set<std::string>{"2021\\a.xml", "2021\\b.xml"}));
  // One archive already exists and the other is new, so the permissions are checked for both
  // replacing and creating.
  for (const char* pacote : {"pacote.rar", "novo.zip"}) {
    ASSERT_TRUE(Compactar({PathOf("solto.txt")}, PathOf(pacote), 1));
    EXPECT_EQ(std::filesystem::status(PathOf(pacote)).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << pacote << ": the pack is as private as the files in it";
  }
}

}  // namespace
