#pragma once
// Files, folders, logs and the operating system: the error log, the executable's version information, this
// machine's identifier, MD5 and base64, the start-up status line, version comparison and folder routines.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

// Path of the settings file in use; empty until the start-up check or the first settings access sets it.
extern std::string ArquivoConfig;
// Key of the scrambled values of the settings file; set by the start-up check before the first read.
extern int32_t ChaveConfig;

// The "Log" folder beside the executable, with its trailing "/".
std::string PastaLog();

// The title the program gives itself at start (names the error log, captions its warning box).
void SetApplicationTitle(const std::string& title);
std::string ApplicationTitle();

// Where the executable's version information comes from: key ("FileVersion", "COD" ...) → value, "" when
// absent. Empty goes back to the build's own constants.
void SetExecutableVersionInfo(std::function<std::string(const std::string& key)> provider);
// Where the machine identifier comes from; empty goes back to /etc/machine-id. Clears the cache.
void SetMachineIdSource(std::function<std::string()> source);
// Forgets the cached machine identifier (at the end of the program, and in tests).
void ClearMachineIdCache();

// Appends "hh:nn:ss" + two blanks + the message to Log/Erros<title> yyyy_mm_dd.txt; with mostrar, then shows it
// in a warning box. A failed write reaches the caller after the box.
void GravarErro(const std::string& mensagem, bool mostrar = false);
// "yyyy_mm_dd": the day in the names of the daily log files.
std::string DiaDoLog(TDateTime dia);
// Appends one line to Log/<nome>, creating the folder and the file when missing; failures raise.
void AcrescentarLog(const std::string& nomeArquivo, const std::string& linha);
// Saves the lines as Log/<nome>, replacing it; returns the full path. Failures are ignored.
std::string SalvarLog(const std::string& nomeArquivo, const std::vector<std::string>& linhas);

// The executable's version information; "" for any other file, a missing key or any failure.
std::string GetVersionInfo(const std::string& chave, const std::string& arquivo);
std::string GetFileVersion(const std::string& arquivo);
std::string GetCOD(const std::string& arquivo);

// 0 equal, 1 when a is newer, 2 otherwise (also for equal numbers written differently). A differing part that
// is not a number raises EConvertError.
int CompararVersao(const std::string& a, const std::string& b);

// 32 upper-case hexadecimal digits; a missing file raises.
std::string MD5Arquivo(const std::string& arquivo);

// Base64 with CR LF after every 76 characters.
std::string StreamParaBase64(const std::string& bytes);
// The decoded bytes; nothing when the text is not base64.
std::optional<std::string> Base64ParaStream(const std::string& texto);
// Decodes base64 and reads the bytes as UTF-8 text; invalid base64 raises EConvertError.
std::string DecodificarBase64(const std::string& texto);
void CodificarStreamBase64(std::istream& entrada, std::ostream& saida);
// Invalid base64 raises EConvertError.
void DecodificarStreamBase64(std::istream& entrada, std::ostream& saida);

// This machine's identifier, upper-cased, without blanks; worked out once (again while it is blank).
std::string GetSerialMaquina();

// The start-up status line: a sink the program points at the splash window's label, or none.
void SetLabelStatus(std::function<void(const std::string&)> sink);
// With a sink: shows the text and processes pending messages, without waiting; otherwise nothing.
void AtualizarStatus(const std::string& texto);

// Adds to lista the names (without folder) of the regular files of pasta matching "*." + extensao
// ("*" for all), letter case ignored, in name order.
void ListarArquivos(const std::string& pasta, const std::string& extensao, std::vector<std::string>& lista);
// The path of the first file named exactly nome in pasta (and its subfolders when asked); "" when none.
std::string LocalizarArquivo(const std::string& pasta, const std::string& nome, bool subpastas);
// Opens the file's folder in the desktop's file manager.
void AbrirNoExplorer(const std::string& arquivo);
// The folders where this system installs programs.
std::string PastaProgramasX86();
std::string PastaProgramas();
// Processes pending window messages (the system trims memory by itself).
void LiberarMemoria();
