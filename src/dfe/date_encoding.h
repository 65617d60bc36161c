#pragma once
// Stateless date, time, encoding, bit, byte and hexadecimal routines of the fiscal toolkit. Text is UTF-8;
// byte strings are AnsiString (Windows-1252 unless a routine names another code page). Date patterns use
// "DD", "MM", "YYYY", "hh", "nn", "ss" (any letter case), "/" and ":" for the separators. No routine changes
// the process-wide format settings; all are safe from any thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"

// ---- Dates and times ----

// Written with "/" and ":" whatever the regional settings.
std::string FormatarDataBR(TDateTime value, std::string_view pattern = "DD/MM/YYYY");
std::string FormatarDataHoraBR(TDateTime value, std::string_view pattern = "DD/MM/YYYY hh:nn:ss");
// "yyyymmddhhnnss".
std::string DataHoraCompacta(TDateTime value);
// The value of a "yyyymmddhhnnss" text (the date digits alone give midnight); 0 when it is not valid.
TDateTime LerDataHoraCompacta(std::string_view text);
// Trimmed, ".", "-" and "/" made the date separator and ":" the time separator.
std::string NormalizarSeparadoresData(std::string_view text, char dateSeparator, char timeSeparator);
// A date, optionally followed by a time, in the day/month/year order of the pattern (or of the process-wide
// short date pattern); "" and "0" give 0. EConvertError quoting the text when it is not a date.
TDateTime TextoParaDataHoraMascara(std::string_view text, std::string_view pattern);
TDateTime TextoParaDataHoraPadrao(std::string_view text, std::string_view pattern, TDateTime defaultValue);
// Monday to Friday; no holidays.
bool EhDiaUtil(TDateTime date);
// Working days after the start, up to and including the end.
int ContarDiasUteis(TDateTime start, TDateTime end);
// Moved by `days` working days (0: the date itself when working, else the next working day); the time is kept.
TDateTime SomarDiasUteis(TDateTime date, int days);

// ---- Encodings (a character the target cannot hold becomes "?") ----

std::string TextoNativo(std::string_view text);
// Only the characters that Windows-1252 can hold.
std::string TextoCompativelAnsi(std::string_view text);
AnsiString TextoParaAnsi(std::string_view text);
std::string AnsiParaTexto(const AnsiString& bytes);
// Text is UTF-8 already: invalid sequences are made U+FFFD on the way.
AnsiString TextoParaUTF8(std::string_view text);
// Invalid sequences become U+FFFD.
std::string UTF8ParaTexto(const AnsiString& bytes);
std::string DecodificarTexto(const AnsiString& bytes, bool utf8);
char CaractereAnsi(uint8_t value);
// Windows code page numbers: 1252, 1250, 850, 437, 28591 (ISO-8859-1), 20127 (ASCII), 65001 (UTF-8) ...
AnsiString TextoParaPaginaCodigo(std::string_view text, int codePage);
std::string PaginaCodigoParaTexto(const AnsiString& bytes, int codePage);
AnsiString ConverterPaginaCodigo(const AnsiString& bytes, int targetCodePage, int sourceCodePage);

// ---- Bits, bytes and hexadecimal ----

// Bit numbers are taken modulo 32; bit 0 is the least significant.
bool BitLigado(int32_t value, int bit);
void LigarBit(int32_t& value, int bit);
// `width` characters "0"/"1", the least significant bit at the right.
std::string InteiroParaBinario(int64_t value, int width);
// Any character other than "1" counts as "0".
int64_t BinarioParaInteiro(std::string_view bits);
// The low `count` bytes of the value (two's complement), least significant first.
AnsiString InteiroParaBytesLE(int64_t value, int count);
// Pairs of hexadecimal digits of the trimmed text; an odd last digit is ignored. EConvertError quoting the
// text when a pair is not hexadecimal.
AnsiString HexParaBytes(std::string_view text);
bool TentarHexParaBytes(std::string_view text, AnsiString& bytes);
// Two upper-case digits per byte.
std::string BytesParaHex(const AnsiString& bytes);
// Each byte XORed with the key byte at its position, unless the two are equal (so no zero byte appears);
// applied twice it restores data without zero bytes.
AnsiString EmbaralharXOR(const AnsiString& data, const AnsiString& key);
