#pragma once
// Stateless text and number routines of the fiscal toolkit: fixed-width fields, character tests, search and
// replace, splitting, line wrapping, accents, XML entities, the Brazilian number format, tolerant parsing,
// ABNT NBR 5891 rounding and truncation. Text is UTF-8 (positions and widths in characters, counted from 1);
// byte strings are AnsiString (Windows-1252, positions and widths in bytes). No routine changes the process-wide
// format settings; all are safe from any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/encoding.h"

// ---- Filling, cutting and aligning (widths of 0 or less give "") ----

// Shorter texts are filled up to the width; longer ones keep their first `width` characters.
std::string PreencherDireita(std::string_view text, int width, char32_t fill);
std::string PreencherEsquerda(std::string_view text, int width, char32_t fill);
// The odd fill character goes to the right.
std::string Centralizar(std::string_view text, int width, char32_t fill);
// The text spread over exactly `width` characters by widening its separators, the rightmost ones getting the
// remainder.
std::string JustificarNoSeparador(std::string_view text, int width, char32_t separator, char32_t fill, bool trim);
std::string ZerosEsquerda(std::string_view text, int width);
std::string InteiroComZeros(int32_t value, int width);
std::string Int64ComZeros(int64_t value, int width);
std::string Espacos(int count);
std::string EsquerdaTexto(std::string_view text, int count);
int TamanhoTexto(std::string_view text);
AnsiString PreencherDireitaAnsi(const AnsiString& text, int width, char fill);
AnsiString PreencherEsquerdaAnsi(const AnsiString& text, int width, char fill);
AnsiString CentralizarAnsi(const AnsiString& text, int width, char fill);

// ---- Character tests and filters (ASCII classes: accented letters are not letters) ----

bool CaractereLetra(char32_t c);
bool CaractereDigito(char32_t c);
bool CaractereAlfanumerico(char32_t c);
bool CaractereHexa(char32_t c);
bool CaractereBinario(char32_t c);
bool CaractereBase64(char32_t c);
// Not empty and digits only.
bool TextoNumerico(std::string_view text);
// Every character in the class; "" gives true.
bool TextoAlfanumerico(std::string_view text);
bool TextoHexadecimal(std::string_view text);
bool TextoBinario(std::string_view text);
// A length that is a multiple of 4, at most two "=" at the end, Base64 characters otherwise.
bool TextoBase64(std::string_view text);
std::string ApenasDigitos(std::string_view text);
std::string ApenasAlfanumericos(std::string_view text);
std::string ApenasCaracteres(std::string_view text, std::string_view allowed);
bool TextoVazio(std::string_view text);
bool TextoPreenchido(std::string_view text);
bool ValorZerado(double value);
bool ValorNaoZerado(double value);
bool InteiroZerado(int64_t value);
// The default when the text (trimmed first with `trim`) is empty; else the text as given.
std::string SeVazio(std::string_view text, std::string_view defaultText, bool trim);
bool TextoNaLista(std::string_view text, const std::vector<std::string>& list);

// ---- Search, replace and remove (positions from 1, 0 when absent) ----

// One search pass and one allocation of the result; the unmatched parts keep their letter case.
std::string SubstituirTextoRapido(std::string_view text, std::string_view oldText, std::string_view newText,
                                  bool replaceAll, bool ignoreCase);
std::string SubstituirTexto(std::string_view text, std::string_view oldText, std::string_view newText);
std::string RemoverTrecho(std::string_view piece, std::string_view text);
// Longest pieces first; of equal lengths the later in the list first.
AnsiString RemoverTextos(const AnsiString& text, const std::vector<AnsiString>& pieces);
// Overlapping occurrences count ("aaaa" holds "aa" three times).
int ContarOcorrencias(std::string_view text, std::string_view piece);
int UltimaPosicao(std::string_view piece, std::string_view text);
int PosicaoAnsi(const AnsiString& piece, const AnsiString& text, int start);
// The part between the markers, or from the start marker up to and including the end marker.
std::string TextoEntre(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                       bool withMarkers);
std::string RemoverEspacosRepetidos(std::string_view text);
std::string RemoverZerosEsquerda(std::string_view text);
std::string RemoverTags(std::string_view text);
// The next tag ("<" to ">") at or after `start`, lower-cased; `position` 0 and "" when none.
AnsiString LocalizarTag(const AnsiString& text, int start, int& position);
void RemoverLinhasVazias(std::vector<std::string>& lines);

// ---- Splitting ----

// The first candidate that occurs in the text; a space when none does.
char32_t DetectarDelimitador(std::string_view text, std::string_view candidates = ";,|");
// Appends the fields to the list and returns their number; a field starting with the quote runs to its
// closing quote, a doubled quote inside standing for one.
int DividirTexto(std::string_view text, char32_t delimiter, std::vector<std::string>& list, char32_t quote);
std::vector<std::string> SepararDelimitado(char32_t delimiter, std::string_view text);
// The list replaced by the fields of one line; blanks and controls after a delimiter are skipped.
void SepararCampos(std::string_view text, std::vector<std::string>& list, char32_t quote, char32_t delimiter);

// ---- Lines ----

// CR LF and lone CR become LF, then every LF becomes `lineBreak`.
std::string AjustarQuebrasLinha(std::string_view text, std::string_view lineBreak);
std::string RemoverQuebraFinal(std::string_view text, std::string_view ending = "\r\n");
// Word-wrapped to the columns, the break character that ends a line staying on it; lines joined by CR LF.
std::string QuebrarLinhas(std::string_view text, int columns, char32_t breakChar);
// Cut into lines of the columns, each followed by LF; a closing tag's "</" is never split.
AnsiString QuebrarLinhasAnsi(const AnsiString& text, int columns, int maxLines, bool pad);

// ---- Accents and control characters ----

// Printable ASCII: accents dropped, other non-ASCII and controls but BS, LF and CR become blanks.
std::string TirarAcentos(std::string_view text);
// The Windows-1252 letter without its accent; bytes below 0xC0 unchanged.
char CaractereSemAcento(char c);
// Control bytes by name ("[STX]") or by value ("[4]"), printable ASCII as it is.
std::string TraduzirControles(const AnsiString& bytes);
// Bytes below 0x20 and above 0x7F as "\xHH".
std::string EscaparNaoImprimiveis(const AnsiString& bytes);
// Undoes EscaparNaoImprimiveis.
AnsiString DesescaparHex(std::string_view text);
// Encodes & < > " ' of ANSI bytes, or decodes the basic and Portuguese named entities of ANSI or UTF-8 bytes.
std::string ConverterEntidadesXML(const AnsiString& bytes, bool decode, bool utf8);

// ---- Numbers ----

// Brazilian format whatever the process-wide settings: "," decimal, "." thousands; empty mask ",0.00".
std::string FormatarFloatBR(double value, std::string_view mask = "");
std::string MascaraDecimais(int decimals, bool thousands);
std::string FormatarValorMascara(int maskIndex, double value);
// No thousands separators, the given decimal separator; an empty mask writes the general format.
std::string FloatParaTexto(double value, char decimalSeparator, std::string_view mask);
// Either separator; of several, the last one is the decimal point. EConvertError when not a number.
double TextoParaFloat(std::string_view text);
double TextoParaFloatPadrao(std::string_view text, double defaultValue);
// "12345" with 2 decimals reads 123.45.
double TextoParaFloatDecimaisImplicitos(std::string_view text, int decimals);

// ---- Rounding and truncation ----

// ABNT NBR 5891: above one half rounds up, below is dropped, exactly one half rounds to the even kept digit
// (unless the digits after the 5 exceed the tolerance). The sign of `decimals` is ignored (-2 rounds to two
// decimals as well). The binary noise of the double is cleared at the ninth decimal of the scaled value, or
// sooner for large amounts, where the double holds fewer decimals (999999.075 still rounds as a half).
double ArredondarABNT(double value, int decimals, double tolerance = 0.00001);
// 10^digit x Int(value / 10^digit +- 0.5): halves away from zero; a negative digit counts decimals.
double ArredondarPara(double value, int digit);
// The integer part, cut toward zero, after rounding at the ninth decimal (2.9999999999 gives 3).
int64_t TruncarInteiro(double value);
// The value cut toward zero to |decimals| decimals; binary noise is cleared first at the decimals the double
// still carries, so an amount that already has the wanted decimals comes back unchanged (100000.29 stays).
double TruncarDecimais(double value, int decimals);
// 0 when |a - b| (rounded at the ninth decimal) is not above the tolerance; else -1 for a < b, 1 for a > b.
int CompararComTolerancia(double a, double b, double tolerance);
