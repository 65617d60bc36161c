/*
 * Unpacks gzip, zlib and ZIP data and packs gzip. Unpacking reads the whole source into memory,
 * picks the format from its first bytes and sends the output through TSaida, which enforces the
 * size limit. The stream variants write as they go and report the check result, so their target
 * may already hold data when a check fails; the variants returning a string build it in memory and
 * throw on a mismatch. Packing works block by block, without loading the source.
 */
#include "dfe/compression.h"

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "dfe/xml_routines.h"

namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr size_t kZipBlock = 1024 * 1024;

enum class TCheck { Matched, Mismatched, NotChecked };

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Streams that cannot seek are used from where they are.
void RewindSource(std::istream& stream) {
  // The flags go first: after a read to the end, tellg would return -1 and the stream would not be
  // rewound.
  stream.clear();
  if (stream.tellg() > 0) stream.seekg(0);
}

void RewindTarget(std::ostream& target) {
  if (target.tellp() > 0) target.seekp(0);
}

std::string ReadAll(std::istream& stream) {
  RewindSource(stream);
  std::ostringstream all;
  // The last block is usually short and makes read fail, so gcount decides whether there are still
  // bytes to keep.
  char buffer[kBlock];
  while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) all.write(buffer, stream.gcount());
  // Reaching the end also sets failbit; only badbit tells of a real read error.
  if (stream.bad()) throw EReadError();
  stream.clear();
  return std::move(all).str();
}

void Write(std::ostream& target, const void* data, size_t size) {
  target.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!target) throw Exception("Erro de escrita do stream");
}

// The target of an unpacking, which refuses to grow past the limit: a small packed input can unpack to
// gigabytes.
class TSaida {
 public:
  TSaida(std::ostream& target, uint64_t limite) : target_(target), limite_(limite) {}
  void Escrever(const void* data, size_t size) {
    // Subtracting avoids the overflow that escrito_ + size could have, and cannot wrap because
    // escrito_ never passes limite_. With a limit of 100 and 90 written, a block of 11 is refused
    // before any of it reaches the target.
    if (size > limite_ - escrito_) {
      throw EReadError("Erro de leitura do stream: os dados descompactados passam do limite de " +
                       TextoTamanho(limite_));
    }
    escrito_ += size;
    Write(target_, data, size);
  }
  std::ostream& Target() { return target_; }

 private:
  std::ostream& target_;
  uint64_t limite_;
  uint64_t escrito_ = 0;
};

[[noreturn]] void ZLibFailure(const z_stream& z, int code) {
  // zlib leaves msg null for some failures; zError then gives the general text for the code.
  std::string reason = z.msg ? z.msg : zError(code);
  throw EZLibError("Erro de compactação (zlib): " + reason);
}

[[noreturn]] void Truncated() { throw EZLibError("Dados compactados incompletos"); }

// What a caller needs to find and check the trailer after the deflate data. Both checksums are
// kept because gzip stores a CRC-32 and zlib an Adler-32.
struct TInflated {
  size_t consumed = 0;  // input bytes the deflate data took
  uLong crc = crc32(0, nullptr, 0);
  uLong adler = adler32(0, nullptr, 0);
  uint64_t length = 0;
};

// Inflates from data[offset] until the end of the deflate data; raw when windowBits is negative.
TInflated Inflate(const std::string& data, size_t offset, int windowBits, TSaida& target) {
  z_stream z{};
  int code = inflateInit2(&z, windowBits);
  if (code != Z_OK) ZLibFailure(z, code);
  // From here on, an exception from zlib handling or from the target still releases the inflate
  // state.
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  // zlib's pointer type is not const, but inflate only reads its input.
  z.next_in = const_cast<Bytef*>(Bytes(data) + offset);
  z.avail_in = static_cast<uInt>(data.size() - offset);
  TInflated result;
  unsigned char out[kBlock];
  do {
    z.next_out = out;
    z.avail_out = sizeof out;
    code = inflate(&z, Z_NO_FLUSH);
    if (code == Z_NEED_DICT || code == Z_DATA_ERROR || code == Z_MEM_ERROR || code == Z_STREAM_ERROR)
      ZLibFailure(z, code);
    size_t produced = sizeof out - z.avail_out;
    // The output buffer is fresh on each pass, so no progress can only mean a lack of input. If
    // output did come, it is kept and the next pass decides.
    if (code == Z_BUF_ERROR && produced == 0) Truncated();  // input used up before the end of the data
    result.crc = crc32(result.crc, out, static_cast<uInt>(produced));
    result.adler = adler32(result.adler, out, static_cast<uInt>(produced));
    result.length += produced;
    target.Escrever(out, produced);
  } while (code != Z_STREAM_END);
  // avail_in counts what inflate left unread, which is the trailer and whatever follows it.
  result.consumed = data.size() - offset - z.avail_in;
  return result;
}

// The bytes 78 56 34 12 give 0x12345678, whatever the byte order of the machine.
uint32_t LittleEndian32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t BigEndian32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool IsGZipHeader(const std::string& data, size_t at) {
  const unsigned char* p = Bytes(data) + at;
  // The size is tested first, so the three bytes are read only when they exist.
  return data.size() >= at + 3 && p[0] == 0x1F && p[1] == 0x8B && p[2] == 0x08;
}

// Offset of the deflate data after the gzip header at `at`, with its optional fields.
size_t GZipDataOffset(const std::string& data, size_t at) {
  const unsigned char* p = Bytes(data);
  size_t size = data.size();
  unsigned char flags = size > at + 3 ? p[at + 3] : 0;
  // The fixed part of a gzip header is ten bytes; the optional fields follow in the order tested
  // below.
  at += 10;
  if (size < at) Truncated();
  if (flags & 0x04) {  // extra field
    if (size < at + 2) Truncated();
    // Two length bytes, low one first, and then that many bytes: 05 00 skips 7 in all. The
    // position may now lie past the end, which the loop below tolerates and the last test refuses.
    at += 2 + (size_t(p[at]) | size_t(p[at + 1]) << 8);
  }
  for (unsigned char zeroEnded : {0x08, 0x10}) {  // file name, comment
    if (!(flags & zeroEnded)) continue;
    while (at < size && p[at] != 0) ++at;
    // Steps over the terminating zero. If none was found, the position ends up past the data and
    // the last test throws.
    ++at;
  }
  if (flags & 0x02) at += 2;  // header CRC
  if (at > size) Truncated();
  return at;
}

// Every member in turn, as the system's gzip reads concatenated files; bytes after a member that do not begin
// another one are refused rather than silently dropped.
TCheck UnpackGZip(const std::string& data, TSaida& target) {
  bool matched = true;
  size_t member = 0;
  for (;;) {
    size_t offset = GZipDataOffset(data, member);
    TInflated inflated = Inflate(data, offset, -MAX_WBITS, target);
    size_t trailer = offset + inflated.consumed;
    // An incomplete trailer counts as a mismatch instead of throwing, since the data itself has
    // been unpacked and written by now.
    if (data.size() < trailer + 8) return TCheck::Mismatched;
    const unsigned char* p = Bytes(data) + trailer;
    // One bad member makes the whole result a mismatch, though later members are still unpacked.
    // The stored length is the real one modulo 2^32, hence the cast.
    matched = matched && LittleEndian32(p) == static_cast<uint32_t>(inflated.crc) &&
              LittleEndian32(p + 4) == static_cast<uint32_t>(inflated.length);
    member = trailer + 8;
    if (member == data.size()) break;
    if (!IsGZipHeader(data, member))
      throw EReadError("Erro de leitura do stream: " + std::to_string(data.size() - member) +
                       " bytes após o fim do membro gzip (posição " + std::to_string(member) +
                       ") não formam outro membro gzip");
  }
  return matched ? TCheck::Matched : TCheck::Mismatched;
}

TCheck UnpackZLib(const std::string& data, TSaida& target) {
  // Skips the two-byte zlib header and inflates raw, so a wrong Adler-32 comes back as Mismatched
  // instead of as a zlib error. KindOf has already ensured at least four bytes.
  TInflated inflated = Inflate(data, 2, -MAX_WBITS, target);
  size_t trailer = 2 + inflated.consumed;
  if (data.size() < trailer + 4) return TCheck::Mismatched;
  return BigEndian32(Bytes(data) + trailer) == static_cast<uint32_t>(inflated.adler) ? TCheck::Matched
                                                                                      : TCheck::Mismatched;
}

[[noreturn]] void ZipFailure(zip_error_t* error) {
  // The text belongs to the error object, so it is copied before that is released.
  std::string reason = zip_error_strerror(error);
  zip_error_fini(error);
  throw EZipError("Erro ao ler o arquivo ZIP: " + reason);
}

void UnpackFirstZipEntry(const std::string& data, TSaida& target) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller: libzip reads `data` in place, so it must outlive the
  // archive.
  zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
  if (!source) ZipFailure(&error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    // An archive that opens takes over the source; when opening fails, the source still has to be
    // freed here.
    zip_source_free(source);
    ZipFailure(&error);
  }
  // zip_discard closes without writing anything back. The entry's guard is declared later and so
  // runs first, closing the entry before its archive.
  std::unique_ptr<zip_t, void (*)(zip_t*)> archiveGuard(archive, zip_discard);
  zip_file_t* entry = zip_fopen_index(archive, 0, 0);
  if (!entry) {
    // The archive owns its error, so the codes are copied into the local one, which ZipFailure
    // reads and releases.
    zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), zip_error_code_system(zip_get_error(archive)));
    ZipFailure(&error);
  }
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> entryGuard(entry, zip_fclose);
  auto buffer = std::make_unique<char[]>(kZipBlock);
  for (;;) {
    zip_int64_t got = zip_fread(entry, buffer.get(), kZipBlock);
    // libzip also reports a CRC mismatch this way, once the entry has been read to its end.
    if (got < 0) {
      zip_error_set(&error, zip_error_code_zip(zip_file_get_error(entry)),
                    zip_error_code_system(zip_file_get_error(entry)));
      ZipFailure(&error);
    }
    if (got == 0) break;
    target.Escrever(buffer.get(), static_cast<size_t>(got));
  }
  zip_error_fini(&error);
}

// Needs four bytes, the longest signature tested. Other zlib headers, such as 78 DA, give
// kCompactacaoNenhuma, which Unpack still tries to inflate as zlib.
int KindOf(const std::string& data) {
  if (data.size() < 4) throw EReadError();
  const unsigned char* p = Bytes(data);
  if (IsGZipHeader(data, 0)) return kCompactacaoGZip;
  if (p[0] == 0x78 && p[1] == 0x9C) return kCompactacaoZLib;
  if (p[0] == 0x50 && p[1] == 0x4B && p[2] == 0x03 && p[3] == 0x04) return kCompactacaoZip;
  return kCompactacaoNenhuma;
}

TCheck Unpack(const std::string& data, std::ostream& stream, uint64_t limite) {
  RewindTarget(stream);
  TSaida target(stream, limite);
  switch (KindOf(data)) {
    case kCompactacaoZip:
      UnpackFirstZipEntry(data, target);
      // A wrong CRC would have thrown while reading, so getting here means the entry matched.
      return TCheck::Matched;
    case kCompactacaoGZip:
      return UnpackGZip(data, target);
    case kCompactacaoZLib:
      return UnpackZLib(data, target);
    default:
      Inflate(data, 0, MAX_WBITS, target);  // zlib checks its own Adler-32 here
      // DescompactarParaStream turns this into false, while UnpackChecked accepts it, as it
      // refuses only Mismatched.
      return TCheck::NotChecked;
  }
}

// Unpacked bytes handed on only when their check value matched.
AnsiString UnpackChecked(const std::string& data, uint64_t limite) {
  // The buffer keeps partial output from the caller if unpacking throws or the check fails.
  std::ostringstream target;
  if (Unpack(data, target, limite) == TCheck::Mismatched)
    throw EZLibError("Os dados descompactados não conferem com o valor de verificação");
  return std::move(target).str();
}

}  // namespace

int TipoCompactacao(std::istream& stream) {
  stream.clear();
  std::streampos position = stream.tellg();
  stream.seekg(0);
  char head[4];
  stream.read(head, sizeof head);
  std::streamsize got = stream.gcount();
  // A stream shorter than four bytes has set its fail flag, which would make the seek back fail.
  // The position is restored before KindOf can throw.
  stream.clear();
  stream.seekg(position);
  return KindOf(std::string(head, static_cast<size_t>(got)));
}

// False covers both a mismatch and data whose check was left to zlib; damaged or oversized data
// throws.
bool DescompactarParaStream(std::istream& source, std::ostream& target, uint64_t limite) {
  return Unpack(ReadAll(source), target, limite) == TCheck::Matched;
}

AnsiString DescompactarStream(std::istream& stream, uint64_t limite) {
  return UnpackChecked(ReadAll(stream), limite);
}

AnsiString DescompactarTexto(const AnsiString& bytes, uint64_t limite) { return UnpackChecked(bytes, limite); }

// Goes straight to the ZIP reader without looking at the signature. Failures throw, so the result
// is never false.
bool DescompactarZip(std::istream& source, std::ostream& target, uint64_t limite) {
  std::string data = ReadAll(source);
  RewindTarget(target);
  TSaida saida(target, limite);
  UnpackFirstZipEntry(data, saida);
  return true;
}

void CompactarGZipParaStream(std::istream& source, std::ostream& target) {
  RewindSource(source);
  RewindTarget(target);
  // No flags and a zero time stamp: the header has no optional fields and does not depend on when
  // it was written.
  static const unsigned char header[10] = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF};
  Write(target, header, sizeof header);

  z_stream z{};
  // Negative window bits give raw deflate data, because the gzip header and trailer are written
  // here by hand.
  int code = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  if (code != Z_OK) ZLibFailure(z, code);
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, deflateEnd);
  uLong crc = crc32(0, nullptr, 0);
  uint64_t length = 0;
  char in[kBlock];
  unsigned char out[kBlock];
  int flush = Z_NO_FLUSH;
  while (flush != Z_FINISH) {
    source.read(in, sizeof in);
    size_t got = static_cast<size_t>(source.gcount());
    if (source.bad()) throw EReadError();
    // The end shows only after a read that met it. An empty source goes through once with no bytes
    // and Z_FINISH, which still yields a valid empty member.
    flush = source.eof() ? Z_FINISH : Z_NO_FLUSH;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(in), static_cast<uInt>(got));
    length += got;
    z.next_in = reinterpret_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(got);
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      code = deflate(&z, flush);
      if (code == Z_STREAM_ERROR) ZLibFailure(z, code);
      Write(target, out, sizeof out - z.avail_out);
    } while (z.avail_out == 0);
  }
  source.clear();
  unsigned char trailer[8];
  uint32_t values[2] = {static_cast<uint32_t>(crc), static_cast<uint32_t>(length)};
  // Low byte first, as UnpackGZip reads them: i = 5 takes bits 8 to 15 of the length.
  for (int i = 0; i < 8; ++i) trailer[i] = static_cast<unsigned char>(values[i / 4] >> (8 * (i % 4)));
  Write(target, trailer, sizeof trailer);
}

AnsiString CompactarGZipStream(std::istream& stream) {
  std::ostringstream target;
  CompactarGZipParaStream(stream, target);
  return std::move(target).str();
}

AnsiString CompactarGZip(const AnsiString& bytes) {
  std::istringstream source(bytes);
  return CompactarGZipStream(source);
}
