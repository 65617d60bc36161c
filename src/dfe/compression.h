#pragma once
// Telling compressed data apart (gzip, zlib, ZIP archive), unpacking it and packing bytes as gzip.
// Streams are read and written from position 0; byte strings are raw bytes.
#include <cstdint>
#include <istream>
#include <ostream>

#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"

// Data zlib cannot inflate or deflate, or whose check value or length does not match.
class EZLibError : public Exception {
 public:
  using Exception::Exception;
};

// A ZIP archive the reader cannot open or read.
class EZipError : public Exception {
 public:
  using Exception::Exception;
};

// Kinds answered by TipoCompactacao.
constexpr int kCompactacaoNenhuma = 0;
constexpr int kCompactacaoZLib = 1;  // header 78 9C, zlib's default level
constexpr int kCompactacaoGZip = 2;
constexpr int kCompactacaoZip = 3;

// The most bytes an unpacking writes unless told otherwise; past it EReadError names the limit.
constexpr uint64_t kLimiteDescompactacao = 16 * 1024 * 1024;

// The kind by the stream's first four bytes (exact magic bytes); the position is restored.
// EReadError when the stream holds fewer than four bytes.
int TipoCompactacao(std::istream& stream);

// Unpacks the source into the target: the first entry of a ZIP archive, every gzip member one after the other,
// zlib data of any level. True when the container's check values matched (always true for ZIP, false for zlib
// data not of kind 1). Bytes after a gzip member that do not begin another member raise EReadError.
bool DescompactarParaStream(std::istream& source, std::ostream& target, uint64_t limite = kLimiteDescompactacao);

// The unpacked bytes; EZLibError also when a check value or length does not match.
AnsiString DescompactarStream(std::istream& stream, uint64_t limite = kLimiteDescompactacao);
AnsiString DescompactarTexto(const AnsiString& bytes, uint64_t limite = kLimiteDescompactacao);
inline AnsiString DescomprimirStream(std::istream& stream, uint64_t limite = kLimiteDescompactacao) {
  return DescompactarStream(stream, limite);
}
inline AnsiString DescomprimirTexto(const AnsiString& bytes, uint64_t limite = kLimiteDescompactacao) {
  return DescompactarTexto(bytes, limite);
}

// The first entry of a ZIP archive, unpacked, into the target; true.
bool DescompactarZip(std::istream& source, std::ostream& target, uint64_t limite = kLimiteDescompactacao);

// One gzip member: 1F 8B 08 00, zero time, 00, FF; raw deflate at zlib's default level; CRC-32 and length.
void CompactarGZipParaStream(std::istream& source, std::ostream& target);
AnsiString CompactarGZipStream(std::istream& stream);
AnsiString CompactarGZip(const AnsiString& bytes);
