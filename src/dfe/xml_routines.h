#pragma once
// Routines around the documents the fiscal code exchanges: tags taken out of XML text without a parser,
// XML declarations, INI content given as text or file name, data and log files, file lists, programs,
// library functions and version numbers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/mem_ini.h"

// XML text.
std::string ExtrairTagXML(const std::string& xml, const std::string& tag, bool elementoInteiro, bool tentarPrefixo,
                          bool ignorarCaixa);
std::string ConteudoTagXML(const std::string& xml, const std::string& tag, bool ignorarCaixa = false);
std::string ExtrairPrimeiraTagXML(const std::vector<std::string>& tags, const std::string& xml, bool elementoInteiro,
                                  bool tentarPrefixo, bool ignorarCaixa);
bool XMLDeclaradoUTF8(const std::string& xml);
AnsiString ConverterXMLParaUTF8(const std::string& xml);
std::string DecodificarXMLUTF8(const AnsiString& xml);
std::string DeclaracaoXML(const std::string& xml);
std::string RemoverDeclaracaoXML(const std::string& xml);
std::string InserirDeclaracaoXML(const std::string& xml, const std::string& declaracao);
bool PareceXML(const std::string& texto);
bool PareceIni(const std::string& texto);
bool PareceNomeArquivo(const std::string& texto);
// Raises "String INI informada não é válida." or "Arquivo: %s não encontrado.".
void CarregarIni(const std::string& textoOuArquivo, TMemIniFile& ini);

// Files and folders. Paths use "/".
std::string PastaAplicacao();
std::string ComBarraFinal(const std::string& caminho);
std::string SemBarraFinal(const std::string& caminho);
// sortKind 0: file system order, 1: by modification time (then name), other: by name ignoring case;
// order 2: descending.
void ListarArquivosMascara(const std::string& mascara, std::vector<std::string>& lista, bool comPasta,
                           int tipoOrdem = 0, int ordem = 1);
bool ExistemArquivos(const std::string& mascara);
// The file's bytes as they stand; EFileError with the name when it cannot be read.
AnsiString LerArquivo(const std::string& arquivo);
// Both raise EFileError with the name when the file cannot be written. A new file is readable by its owner
// only (notes hold customers' data); empty data over an existing file leaves it empty, unless appending.
void GravarArquivo(const std::string& arquivo, const AnsiString& dados, bool criarPasta = true);
void GravarTextoArquivo(const std::string& arquivo, const AnsiString& dados, bool adicionar, bool quebraLinha,
                        bool criarPasta);

// "16 MB" for whole megabytes, "1000 bytes" otherwise.
std::string TextoTamanho(uint64_t bytes);

// The cap on an answer file a peer program (the integrator, a TEF client) leaves in a shared folder.
constexpr size_t kMaiorArquivoRecebido = 1024 * 1024;
// A file a peer left that is not read: a symbolic link, a FIFO, a device, a folder, or larger than the cap.
// The text names the file and the reason.
class EArquivoRecusado : public Exception {
 public:
  using Exception::Exception;
};
// The bytes of a file a peer program left: opened without following a symbolic link and without waiting on a
// FIFO, read only when it is a regular file of at most `limite` bytes, else EArquivoRecusado; EFileError
// when it cannot be opened or read.
AnsiString LerArquivoRecebido(const std::string& arquivo, size_t limite = kMaiorArquivoRecebido);
// Never raises.
void GravarLog(const std::string& arquivo, const AnsiString& dados, bool traduzirControles = false) noexcept;

// Processes, libraries and the system.
// Started directly with an argument vector, never through a shell: parameters are split at blanks, a
// double-quoted part staying one argument. Without wait the program runs detached. The show mode of a
// window has no meaning here and is accepted for the callers' sake.
void ExecutarPrograma(const std::string& programa, const std::string& parametros, bool aguardar,
                      int modoExibicao = 1);
// The same with the arguments as given, each one argument whatever blanks or quotes it holds.
void ExecutarPrograma(const std::string& programa, const std::vector<std::string>& argumentos, bool aguardar,
                      int modoExibicao = 1);
bool DescarregarDispositivo(const std::string& dispositivo);
// The library is opened by full path (a bare name from the program's folder, platform/dynlib) and held open
// until DescarregarDLL; false and a null address when the library or the function is missing.
bool CarregarFuncaoDLL(const std::string& biblioteca, const std::string& funcao, void*& endereco);
// Closes a library that CarregarFuncaoDLL opened; true also when it was not loaded.
bool DescarregarDLL(const std::string& biblioteca);
// No input blocking on this platform: the address is always null.
void* CarregarBlockInput();
std::string CodigoErroHex(int codigo);
// The build's version for the program's own file; empty for any other file.
std::string VersaoArquivo(const std::string& arquivo);

// Versions.
std::string NormalizarParteVersao(const std::string& parte);
int CompararVersoes(const std::string& versaoA, const std::string& versaoB, char separador = '.');
