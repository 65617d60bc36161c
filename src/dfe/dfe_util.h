#pragma once
// Auxiliaries shared by the fiscal-document models, writers, readers and their validation: UF codes, the
// 44-digit access key, field checks, small formatters, municipality look-ups, the CSRT hash and the
// extraction of a group with its namespace. None of the checks raises: bad input gives false, 0 or "".
#include <string>

#include "dfe/dfe_exception.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

class TDAZoIBGE;

// UF codes (IBGE); 90 and 91 read as "DF"; "EX" is a valid UF without a code.
std::string CodigoUFParaUF(int codigo);
int UFParaCodigoUF(const std::string& uf);
bool CodigoUFValido(int codigo);
bool UFValida(const std::string& uf);

// Access key. A numeric code of 0 or -1 is drawn at random; below -1 it becomes 0.
std::string MontarChaveAcesso(int codigoUF, TDateTime dataEmissao, const std::string& cnpjCpf, int serie, int numero,
                              int tipoEmissao, int codigoNumerico, int modelo = 55);
// Drawn from OpenSSL's generator, so that keys cannot be guessed.
int GerarCodigoNumerico(int numero);
bool CodigoNumericoPermitido(int codigo, int numero);
// The check digit of the first 43 digits of the text's digits; true only when there are exactly 43.
bool DigitoChaveAcesso(int& digito, const std::string& texto);
bool ChaveAcessoValida(const std::string& chave);
bool AnoMesValido(const std::string& texto);
std::string FormatarChaveAcesso(const std::string& chave);
int UFDaChave(const std::string& chave);
std::string ModeloDaChave(const std::string& chave);
// The CPF (11 digits) or the CNPJ (14 digits) of the emitter.
std::string EmitenteDaChave(const std::string& chave);
inline std::string CNPJCPFDaChave(const std::string& chave) { return EmitenteDaChave(chave); }
int SerieDaChave(const std::string& chave);
int CodigoNumericoDaChave(const std::string& chave);
int TipoEmissaoDaChave(const std::string& chave);
int DigitoDaChave(const std::string& chave);

// Field checks of the NF-e validation.
bool CNPJValido(const std::string& cnpj);
bool CPFValido(const std::string& cpf);
bool GTINValido(const std::string& gtin);
bool PrefixoGTINValido(const std::string& gtin);
bool CNPJouCPFValido(const std::string& documento);
bool IEValida(const std::string& ie, const std::string& uf);
bool TextoSoNumeros(const std::string& texto);
// 1 exempt, 0 right check digit, -1 wrong.
int VerificarCodigoPais(int codigo);
bool CodigoServicoValido(int codigo);
bool CodigoMunicipioValido(int codigo);
bool SUFRAMAValida(const std::string& inscricao);
bool ModeloReferenciadoValido(int modelo, double versaoLayout);
bool RegistroExportacaoValido(const std::string& texto);
bool DrawbackValido(const std::string& texto);
bool RECOPIValido(const std::string& texto);
bool NVEValido(const std::string& texto);

// Formatters.
std::string DataHoraISO(TDateTime valor);
std::string ZerosFixos(int64_t valor, int largura);
std::string AjustarNumeroEndereco(bool ajustar, const std::string& numero);
Variant SeEntaoVariant(bool condicao, const Variant& seVerdadeiro, const Variant& seFalso);

// Municipality look-ups through one process-wide IBGE component; an empty folder is the program's.
TDAZoIBGE& ObterIBGE(const std::string& pasta = "");
std::string NomeMunicipioIBGE(const std::string& uf, int codigoMunicipio, const std::string& pasta = "");
int CodigoMunicipioIBGE(const std::string& nome, const std::string& uf, const std::string& pasta = "");

// Base64 of the SHA-1 of the CSRT followed by the key, in the single-byte code page (28 characters).
std::string CalcularHashCSRT(const std::string& csrt, const std::string& chave);
// The group with its namespace declaration, preceded by the text's XML declaration; "" when absent.
std::string ExtrairGrupoComNamespace(const std::string& xml, const std::string& grupo, const std::string& ns);
