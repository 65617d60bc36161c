/*
 * Checks packing to gzip and unpacking of gzip, zlib and ZIP data, using the system's gzip, zlib
 * and libzip as independent references. The container is told by its first bytes and then unpacked
 * to a string or a stream. The string calls raise on a wrong check value, while
 * DescompactarParaStream can deliver the data and report the mismatch through its result, so many
 * cases run through both. The helpers up front build inputs, archives and damaged copies; the
 * tests then cover round trips, joined members, size limits and broken data.
 */
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dfe/compression.h"
#include "support/temp_dir.h"
#include "support/file_bytes.h"

namespace {

using testsupport::TempDir;

// Runs a command that has to succeed; the test goes on after a failure, with the command in the
// message.
void Shell(const std::string& command) { EXPECT_EQ(std::system(command.c_str()), 0) << command; }

// A xorshift generator with a fixed seed, so a run can be repeated with identical bytes. The seed
// must not be 0, since shifts and XOR would then give zeros for ever.
std::string Pseudorandom(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xFF);
  }
  return bytes;
}

std::vector<std::string> Inputs() {
  std::string all256;
  // Includes the zero byte and those above 127, which would expose text handling or a signed char
  // somewhere on the way.
  for (int i = 0; i < 256; ++i) all256 += static_cast<char>(i);
  return {"",
          "a",
          "<NFe><infNFe versao=\"4.00\">Ação nº 5</infNFe></NFe>",
          all256,
          std::string(300000, 'x'),       // spans several deflate blocks and output buffers
          Pseudorandom(200000)};          // incompressible
}

std::string ZLib(const std::string& bytes, int level) {
  // compressBound gives the worst-case size, so compress2 does not run out of room; it then
  // changes size to the length really written, which the resize below applies.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                      static_cast<uLong>(bytes.size()), level),
            Z_OK);
  out.resize(size);
  return out;
}

// A ZIP archive written by libzip with the entries in the given order.
std::string ZipArchive(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& entries) {
  auto path = dir / "fixture.zip";
  int error = 0;
  // The file name is fixed, so ZIP_TRUNCATE discards the archive of an earlier call in the same
  // folder.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const auto& [name, data] : entries) {
    // The 0 leaves the memory with the caller. libzip reads it when the archive is closed, so the
    // entries must live until zip_close; iterating by reference, not over copies, takes care of
    // that.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
  }
  EXPECT_EQ(zip_close(archive), 0);
  return ReadFileBytes(path);
}

int Kind(const std::string& bytes) {
  std::istringstream stream(bytes);
  return TipoCompactacao(stream);
}

// Works on its own copy and inverts the lowest bit of one byte, so the length stays the same; at
// must lie inside the string.
std::string Flip(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

// Magic 1F 8B, method 8 for deflate, no flags, a zero time, no extra flags and FF for an unknown
// system. Without a time or name the header is the same for each input. The length is given
// because of the zero bytes.
const std::string kGZipHeader("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);

TEST(CompactarGZip, EveryInputGivesOneStandardMemberTheSystemGzipReads) {
  TempDir dir;
  int n = 0;
  for (const std::string& input : Inputs()) {
    std::string packed = CompactarGZip(input);
    // Ten bytes of header and eight of trailer are the least a member can have, even for empty
    // input.
    ASSERT_GE(packed.size(), 18u);
    EXPECT_EQ(packed.substr(0, 10), kGZipHeader) << "input " << n;
    auto file = dir / ("member" + std::to_string(n) + ".gz");
    WriteFileBytes(file, packed);
    auto out = dir / ("member" + std::to_string(n) + ".out");
    Shell("gzip -dc '" + file.string() + "' > '" + out.string() + "'");
    EXPECT_EQ(ReadFileBytes(out), input) << "input " << n;
    ++n;
  }
}

TEST(CompactarGZip, PackThenUnpackGivesEveryInputBackWithAMatchingCheck) {
  for (const std::string& input : Inputs()) {
    std::string packed = CompactarGZip(input);
    EXPECT_EQ(DescompactarTexto(packed), input);
    EXPECT_EQ(DescomprimirTexto(packed), input);
    std::istringstream source(packed);
    std::ostringstream target;
    EXPECT_TRUE(DescompactarParaStream(source, target));
    EXPECT_EQ(target.str(), input);
  }
}

TEST(CompactarGZip, StreamsAreUsedFromTheStart) {
  std::istringstream source("abcdef");
  // Both streams are moved away from their start on purpose: the whole source must be packed, not
  // just def, and the output must begin at offset 0 of the target.
  source.seekg(3);
  std::ostringstream target("junk");
  target.seekp(2);
  CompactarGZipParaStream(source, target);
  std::string packed = target.str();
  EXPECT_EQ(packed.substr(0, 10), kGZipHeader);
  EXPECT_EQ(DescompactarTexto(packed), "abcdef");

  std::stringstream member(packed);
  member.seekg(5);
  EXPECT_EQ(DescompactarStream(member), "abcdef");
}

TEST(DescompactarTexto, ReadsWhatTheSystemGzipWritesWithANameInTheHeader) {
  TempDir dir;
  const std::string text = "conteúdo de teste\n" + std::string(1000, 'z');
  auto file = dir / "nota.xml";
  WriteFileBytes(file, text);
  Shell("gzip -k '" + file.string() + "'");
  std::string packed = ReadFileBytes(dir / "nota.xml.gz");
  // Bit 0x08 of the flags byte says that a file name follows. The check makes sure the fixture
  // really has one, or the test would prove nothing.
  ASSERT_TRUE(static_cast<unsigned char>(packed[3]) & 0x08) << "gzip writes the file name";
  EXPECT_EQ(Kind(packed), kCompactacaoGZip);
  EXPECT_EQ(DescompactarTexto(packed), text);
}

TEST(DescompactarTexto, SkipsEveryOptionalGZipHeaderField) {
  // Extra field, name, comment and header CRC, in the order the container puts them.
  std::string header("\x1F\x8B\x08\x1E\x00\x00\x00\x00\x00\x03", 10);
  // The flags 1E above are 02 + 04 + 08 + 10, which announce the four optional fields. The extra
  // field starts with its length, low byte first, so 03 00 covers xyz; name and comment end at a
  // zero byte.
  header += std::string("\x03\x00", 2) + "xyz";
  header += std::string("nome.txt") + '\0';
  header += std::string("comentário") + '\0';
  // A made-up header CRC: unpacking still succeeds, so the field is skipped without being
  // compared.
  header += std::string("\x12\x34", 2);
  std::string member = CompactarGZip("corpo");
  // Dropping the ten-byte header keeps the deflate data and the trailer, which depends on the
  // content alone and so still fits behind the new header.
  std::string packed = header + member.substr(10);
  EXPECT_EQ(DescompactarTexto(packed), "corpo");
}

// What the system's gzip unpacks the bytes to, and whether it takes them without complaint.
struct TGzipOracle {
  std::string output;
  bool clean;
};

// Unlike Shell, it accepts a failure as an answer: the messages are discarded, and whatever gzip
// wrote before complaining is still returned.
TGzipOracle SystemGunzip(const TempDir& dir, const std::string& bytes) {
  auto file = dir / "oracle.gz";
  auto out = dir / "oracle.out";
  WriteFileBytes(file, bytes);
  int status = std::system(("gzip -dc '" + file.string() + "' > '" + out.string() + "' 2>/dev/null").c_str());
  return {ReadFileBytes(out), status == 0};
}

TEST(DescompactarTexto, ConcatenatedMembersUnpackToAllOfThemAsTheSystemGzipDoes) {
  TempDir dir;
  const std::string a = "<NFe>primeira</NFe>\n" + std::string(70000, 'a'), b = Pseudorandom(5000);
  WriteFileBytes(dir / "a.txt", a);
  WriteFileBytes(dir / "b.txt", b);
  Shell("cd '" + dir.Path().string() + "' && gzip -k a.txt b.txt && cat a.txt.gz b.txt.gz > ab.gz");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"two files of the system's gzip", ReadFileBytes(dir / "ab.gz")},
      {"own members with an empty one between", CompactarGZip(a) + CompactarGZip("") + CompactarGZip(b)},
      {"own and the system's", CompactarGZip(b) + ReadFileBytes(dir / "a.txt.gz")},
  };
  // The system's gzip supplies the expected text, so the joining rule is checked against it and
  // not against this code's own packer.
  for (const Case& c : cases) {
    TGzipOracle oracle = SystemGunzip(dir, c.bytes);
    ASSERT_TRUE(oracle.clean) << c.what;
    EXPECT_EQ(DescompactarTexto(c.bytes), oracle.output) << c.what;
    std::istringstream source(c.bytes);
    std::ostringstream target;
    EXPECT_TRUE(DescompactarParaStream(source, target)) << c.what;
    EXPECT_EQ(target.str(), oracle.output) << c.what;
  }
  // A damaged check in the second member is still found.
  std::string second = CompactarGZip(b);
  // The trailer is CRC-32 and then length, four bytes each, so size - 8 is the first CRC byte.
  // Checking the first member alone would miss it.
  std::string damaged = CompactarGZip(a) + Flip(second, second.size() - 8);
  EXPECT_THROW(DescompactarTexto(damaged), EZLibError);
  std::istringstream source(damaged);
  std::ostringstream target;
  EXPECT_FALSE(DescompactarParaStream(source, target));
}

TEST(DescompactarTexto, BytesAfterTheLastMemberThatAreNoMemberAreAReadError) {
  TempDir dir;
  const std::string member = CompactarGZip("<NFe>corpo</NFe>");
  // The system's gzip passes zero padding over in silence; here it is refused like any other tail.
  struct Case {
    const char* what;
    std::string tail;
    bool gzipComplains;
  } cases[] = {
      {"text", "lixo", true},
      {"one byte", std::string(1, 'x'), true},
      {"zero padding", std::string(8, '\0'), false},
      {"half a magic", std::string("\x1F", 1), true},
      {"zlib data", ZLib("outro", Z_DEFAULT_COMPRESSION), true},
  };
  for (const Case& c : cases) {
    const std::string bytes = member + c.tail;
    EXPECT_EQ(SystemGunzip(dir, bytes).clean, !c.gzipComplains) << c.what;
    try {
      DescompactarTexto(bytes);
      ADD_FAILURE() << c.what << ": read as good";
    } catch (const EReadError& e) {
      // The message has to give the number of leftover bytes, for example 4 bytes for lixo.
      EXPECT_NE(std::string(e.what()).find(std::to_string(c.tail.size()) + " bytes"), std::string::npos) << e.what();
    }
    std::istringstream stream(bytes);
    EXPECT_THROW(DescompactarStream(stream), EReadError) << c.what;
    std::istringstream source(bytes);
    std::ostringstream target;
    EXPECT_THROW(DescompactarParaStream(source, target), EReadError) << c.what;
  }
  // A second member cut short is incomplete data, as for the first.
  std::string cut = member + member.substr(0, member.size() - 12);
  EXPECT_FALSE(SystemGunzip(dir, cut).clean);
  EXPECT_THROW(DescompactarTexto(cut), EZLibError);
}

TEST(DescompactarTexto, ZLibStreamsOfAnyLevel) {
  const std::string text = "<retDistDFeInt>" + std::string(5000, 'n') + "</retDistDFeInt>";
  struct Case {
    int level;
    unsigned char second;
    int kind;
    bool checked;
  };
  // The second header byte varies with the level, and TipoCompactacao knows just 78 9C. The other
  // two are reported as kCompactacaoNenhuma yet still unpack; the stream call then returns false
  // although the text is right, so false does not by itself mean damage.
  for (const Case& c : {Case{Z_DEFAULT_COMPRESSION, 0x9C, kCompactacaoZLib, true},
                        Case{1, 0x01, kCompactacaoNenhuma, false}, Case{9, 0xDA, kCompactacaoNenhuma, false}}) {
    std::string packed = ZLib(text, c.level);
    ASSERT_EQ(static_cast<unsigned char>(packed[0]), 0x78);
    ASSERT_EQ(static_cast<unsigned char>(packed[1]), c.second);
    EXPECT_EQ(Kind(packed), c.kind) << "level " << c.level;
    EXPECT_EQ(DescompactarTexto(packed), text) << "level " << c.level;
    std::istringstream source(packed);
    std::ostringstream target;
    EXPECT_EQ(DescompactarParaStream(source, target), c.checked) << "level " << c.level;
    EXPECT_EQ(target.str(), text);
  }
}

TEST(DescompactarZip, FirstEntryOnly) {
  TempDir dir;
  // The first entry is large enough to need several reads, and its ending shows that the last one
  // arrived; the second must not appear in the output.
  std::string archive = ZipArchive(dir, {{"primeiro.xml", std::string(200000, 'p') + "fim"}, {"segundo.xml", "2"}});
  EXPECT_EQ(Kind(archive), kCompactacaoZip);
  EXPECT_EQ(DescompactarTexto(archive), std::string(200000, 'p') + "fim");

  std::istringstream source(archive);
  std::ostringstream target;
  EXPECT_TRUE(DescompactarZip(source, target));
  EXPECT_EQ(target.str(), std::string(200000, 'p') + "fim");
}

TEST(Descompactar, OutputPastTheLimitIsAReadErrorNamingItInEveryContainer) {
  TempDir dir;
  const std::string texto = "<resNFe>" + std::string(70000, 'r') + "</resNFe>";
  const struct {
    const char* nome;
    std::string compactado;
  } casos[] = {
      {"gzip", CompactarGZip(texto)},
      {"two gzip members", CompactarGZip(texto.substr(0, 40000)) + CompactarGZip(texto.substr(40000))},
      {"zlib", ZLib(texto, Z_DEFAULT_COMPRESSION)},
      {"zlib level 9", ZLib(texto, 9)},
      {"zip", ZipArchive(dir, {{"nota.xml", texto}})},
  };
  // The limit counts the whole output. The text has 8 + 70000 + 9 = 70017 bytes, and in the second
  // case the members of 40000 and 30017 would each pass alone. Exactly the limit is allowed, one
  // byte more is not.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(DescompactarTexto(c.compactado, texto.size()), texto);
    try {
      DescompactarTexto(c.compactado, texto.size() - 1);
      ADD_FAILURE() << "unpacked past the limit";
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find("limite de " + std::to_string(texto.size() - 1) + " bytes"),
                std::string::npos)
          << e.what();
    }
    std::istringstream source(c.compactado);
    std::ostringstream target;
    EXPECT_THROW(DescompactarParaStream(source, target, 1000), EReadError);
    // The limit is applied while writing, so the target may hold the beginning of the data but not
    // more than the limit.
    EXPECT_LE(target.str().size(), 1000u);
  }
  // The default: a few kilobytes that would unpack to a gigabyte stop at 16 MB.
  std::string bomba = CompactarGZip(std::string(32 << 20, '\0'));
  // Five doublings make 32 members of 32 MB each, which is 1 GB unpacked. The assertion below
  // keeps the input itself under 2 MB.
  for (int i = 0; i < 5; ++i) bomba += bomba;
  ASSERT_LT(bomba.size(), 2u << 20);
  try {
    DescompactarTexto(bomba);
    ADD_FAILURE() << "a gigabyte was unpacked";
  } catch (const EReadError& e) {
    EXPECT_NE(std::string(e.what()).find("limite de 16 MB"), std::string::npos) << e.what();
  }
  // 17 MB passes the default limit by one, which shows that the direct ZIP call has the same
  // default.
  std::istringstream zip(ZipArchive(dir, {{"bomba.xml", std::string(17 << 20, 'b')}}));
  std::ostringstream destino;
  EXPECT_THROW(DescompactarZip(zip, destino), EReadError);
}

TEST(TipoCompactacao, ComparesTheMagicBytesExactly) {
  struct Case {
    std::string bytes;
    int kind;
  };
  // Just 1F 8B 08, 78 9C and PK 03 04 count. 78 DA also begins valid zlib data and PK 05 06 an
  // empty archive, but neither is reported as packed.
  const Case cases[] = {
      {std::string("\x1F\x8B\x08\x00", 4), kCompactacaoGZip},
      {std::string("\x78\x9C\x00\x00", 4), kCompactacaoZLib},
      {std::string("PK\x03\x04", 4), kCompactacaoZip},
      {"POST /ws HTTP/1.1", kCompactacaoNenhuma},  // has every bit of the ZIP magic
      {std::string("\xFF\xFF\xFF\xFF", 4), kCompactacaoNenhuma},
      {std::string("\x1F\x8B\x09\x00", 4), kCompactacaoNenhuma},
      {std::string("\x78\xDA\x00\x00", 4), kCompactacaoNenhuma},
      {std::string("PK\x05\x06", 4), kCompactacaoNenhuma},
      {"<xml", kCompactacaoNenhuma},
  };
  for (const Case& c : cases) EXPECT_EQ(Kind(c.bytes), c.kind) << c.bytes;
}

TEST(TipoCompactacao, RestoresThePosition) {
  std::istringstream stream(CompactarGZip("x"));
  stream.seekg(7);
  // Read from offset 7 the magic would not be found, so the type is taken from the start and the
  // caller's position put back afterwards.
  EXPECT_EQ(TipoCompactacao(stream), kCompactacaoGZip);
  EXPECT_EQ(stream.tellg(), std::streampos(7));
}

TEST(Descompactar, FewerThanFourBytesRaiseTheReadError) {
  // Empty input is an error too, not an empty result; an empty text that was packed has at least
  // 18 bytes.
  for (const std::string& bytes : {std::string(), std::string("\x1F\x8B\x08", 3), std::string("PK")}) {
    std::istringstream stream(bytes);
    EXPECT_THROW(TipoCompactacao(stream), EReadError);
    EXPECT_THROW(DescompactarTexto(bytes), EReadError);
    EXPECT_THROW(DescompactarStream(stream), EReadError);
    std::ostringstream target;
    EXPECT_THROW(DescompactarParaStream(stream, target), EReadError);
  }
}

TEST(Descompactar, AWrongCheckValueIsAnErrorButStillReportedByTheFlag) {
  const std::string text = "<procNFe>" + std::string(3000, 'v') + "</procNFe>";
  std::string gzip = CompactarGZip(text);
  std::string zlib = ZLib(text, Z_DEFAULT_COMPRESSION);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A gzip member ends with CRC-32 and length, so size - 8 falls in the first and size - 1 in the
  // second. A zlib stream ends with its Adler-32.
  const Case cases[] = {
      {"gzip CRC-32", Flip(gzip, gzip.size() - 8)},
      {"gzip length", Flip(gzip, gzip.size() - 1)},
      {"gzip without its trailer", gzip.substr(0, gzip.size() - 8)},
      {"zlib Adler-32", Flip(zlib, zlib.size() - 1)},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(DescompactarTexto(c.bytes), EZLibError) << c.what;
    std::istringstream stream(c.bytes);
    EXPECT_THROW(DescompactarStream(stream), EZLibError) << c.what;
    std::istringstream source(c.bytes);
    std::ostringstream target;
    // The deflate data is intact in these cases, so the target receives the full text and the
    // return value is the sole sign of the mismatch. Callers of this form have to look at it.
    EXPECT_FALSE(DescompactarParaStream(source, target)) << c.what;
    EXPECT_EQ(target.str(), text) << c.what;
  }
}

TEST(Descompactar, DataThatCannotBeInflatedRaisesTheZLibError) {
  // Data that hardly shrinks keeps the packed form long, so cutting it in half is sure to land
  // inside the deflate data.
  const std::string text = Pseudorandom(50000);
  std::string gzip = CompactarGZip(text);
  std::string zlib9 = ZLib(text, 9);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"gzip cut in the deflate data", gzip.substr(0, gzip.size() / 2)},
      {"gzip header only", gzip.substr(0, 10)},
      {"zlib cut", zlib9.substr(0, zlib9.size() / 2)},
      {"zlib with a wrong Adler-32", Flip(zlib9, zlib9.size() - 1)},
      {"gzip with a broken block type", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF", 14)},
      {"plain text", "isto não está compactado"},
  };
  // Here the stream call raises as well, since there is no complete text to hand over. The
  // exception is the level 9 stream with a wrong Adler-32: its header is not recognised as zlib,
  // and on that path the mismatch raises instead of returning false.
  for (const Case& c : cases) {
    EXPECT_THROW(DescompactarTexto(c.bytes), EZLibError) << c.what;
    std::istringstream source(c.bytes);
    std::ostringstream target;
    EXPECT_THROW(DescompactarParaStream(source, target), EZLibError) << c.what;
  }
}

TEST(Descompactar, ABrokenZipArchiveRaisesTheArchiveError) {
  TempDir dir;
  // Content that hardly shrinks makes the entry fill most of the archive. Half of it therefore
  // loses the central directory at the end, and byte 60 lies past the 30-byte local header and the
  // five-byte name.
  std::string archive = ZipArchive(dir, {{"a.txt", Pseudorandom(10000)}});
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"local header only", std::string("PK\x03\x04", 4) + std::string(40, '\0')},
      {"no central directory", archive.substr(0, archive.size() / 2)},
      {"entry data changed", Flip(archive, 60)},
  };
  for (const Case& c : cases) {
    // The leading PK 03 04 is enough to choose the ZIP path, so the errors come as EZipError and
    // not as EZLibError.
    EXPECT_THROW(DescompactarTexto(c.bytes), EZipError) << c.what;
    std::istringstream source(c.bytes);
    std::ostringstream target;
    EXPECT_THROW(DescompactarZip(source, target), EZipError) << c.what;
  }
}

}  // namespace
