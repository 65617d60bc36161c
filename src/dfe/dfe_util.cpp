/*
 * Builds, checks and takes apart the codes of Brazilian fiscal documents, above all the 44-digit
 * access key. MontarChaveAcesso writes the key's fields at fixed positions, and ChaveAcessoValida
 * and the functions ending in DaChave read them back from the same positions, so a change of
 * layout touches them all. The other checks compare a computed check digit, search a table or
 * measure a year against the current one. Municipality look-ups share one TDAZoIBGE instance,
 * whose cache path is set on each call before the search. The rest formats values, hashes a CSRT
 * and cuts a group out of XML.
 */
#include "dfe/dfe_util.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "dfe/check_digit.h"
#include "dfe/date_encoding.h"
#include "dfe/ibge.h"
#include "dfe/text_number.h"
#include "dfe/validator.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/text.h"

namespace {

struct TUFCodigo {
  const char* uf;
  int codigo;
};

// Searched from start to end in both directions, so the order of the entries does not matter but
// each state and code must appear once.
constexpr TUFCodigo kUFs[] = {{"AC", 12}, {"AL", 27}, {"AP", 16}, {"AM", 13}, {"BA", 29}, {"CE", 23}, {"DF", 53},
                              {"ES", 32}, {"GO", 52}, {"MA", 21}, {"MT", 51}, {"MS", 50}, {"MG", 31}, {"PA", 15},
                              {"PB", 25}, {"PR", 41}, {"PE", 26}, {"PI", 22}, {"RJ", 33}, {"RN", 24}, {"RS", 43},
                              {"RO", 11}, {"RR", 14}, {"SC", 42}, {"SP", 35}, {"SE", 28}, {"TO", 17}};

// Repeated digits and simple counting sequences, compared as numbers: 1234567 stands for the eight
// digits 01234567.
constexpr int kCodigosProibidos[] = {0,        11111111, 22222222, 33333333, 44444444, 55555555, 66666666,
                                     77777777, 88888888, 99999999, 12345678, 23456789, 34567890, 45678901,
                                     56789012, 67890123, 78901234, 89012345, 90123456, 1234567};

// Country codes accepted without a check digit test. Leading zeros are dropped, so 132 is the code
// 0132.
constexpr int kPaisesIsentos[] = {
    132,  7560, 175,  230,  370,  400,  418,  434,  477,  531,  590,  639,  647,  655,  698,  728,  736,  779,
    809,  817,  833,  850,  876,  884,  2291, 906,  973,  981,  1015, 1058, 1082, 1112, 310,  1155, 1198, 1279,
    1457, 1414, 1490, 1511, 1546, 1376, 1538, 7889, 1589, 1600, 1635, 5118, 7412, 1651, 1694, 1732, 1775, 8885,
    1830, 1872, 1902, 1937, 1961, 1988, 1953, 1996, 2321, 7838, 2356, 2402, 6874, 2445, 2399, 2437, 2470, 2461,
    2453, 2496, 2518, 2534, 2550, 2593, 8702, 2674, 2712, 1619, 2755, 2810, 2852, 2895, 2917, 2933, 2976, 3018,
    3050, 3093, 3131, 3174, 1504, 3379, 3255, 3298, 3344, 3310, 3417, 3450, 3514, 3557, 3573, 3611, 3654, 3727,
    3697, 3751, 3794, 3832, 3867, 3913, 3999, 1508, 3964, 4030, 4111, 4200, 4235, 4260, 4278, 4316, 4340, 4383,
    4405, 4421, 4456, 4472, 4499, 4502, 4525, 4553, 4588, 4618, 4642, 4677, 3595, 4723, 4740, 4766, 4774, 4855,
    4880, 4936, 930,  4995, 4901, 5053, 4944, 4952, 4979, 4985, 5010, 5070, 5088, 5177, 5215, 5258, 5282, 5312,
    5355, 5380, 5428, 5487, 5568, 5665, 5738, 5754, 5800, 5452, 5762, 5860, 5894, 5932, 5991, 6033, 6114, 6076,
    6238, 6254, 6289, 6408, 6475, 6602, 6700, 6750, 6769, 6858, 6781, 6777, 6904, 6912, 6971, 7102, 7153, 6955,
    7005, 7056, 7285, 7358, 7370, 7315, 7447, 7480, 7501, 7544, 7595, 7641, 7676, 7706, 7722, 7765, 7803, 7919,
    7820, 7951, 8001, 8109, 8052, 8150, 8206, 8230, 8249, 8273, 8281, 8311, 8338, 8451, 8478, 5517, 8486, 8508,
    8583, 8630, 8664, 8737, 8907, 6653};

// Service-list items without their dot, as ranges.
constexpr std::pair<int, int> kServicos[] = {
    {101, 108},   {201, 201},   {302, 305},   {401, 423},   {501, 509},   {601, 605},   {701, 713},   {716, 722},
    {801, 802},   {901, 903},   {1001, 1010}, {1101, 1104}, {1201, 1217}, {1302, 1305}, {1401, 1413}, {1501, 1518},
    {1601, 1601}, {1701, 1706}, {1708, 1724}, {1801, 1801}, {1901, 1901}, {2001, 2003}, {2101, 2101}, {2201, 2201},
    {2301, 2301}, {2401, 2401}, {2501, 2504}, {2601, 2601}, {2701, 2701}, {2801, 2801}, {2901, 2901}, {3001, 3001},
    {3101, 3101}, {3201, 3201}, {3301, 3301}, {3401, 3401}, {3501, 3501}, {3601, 3601}, {3701, 3701}, {3801, 3801},
    {3901, 3901}, {4001, 4001}};

// Municipality codes whose last digit does not follow the usual calculation; CodigoMunicipioValido
// accepts them only exactly as listed.
constexpr int kMunicipiosExcecao[] = {2201919, 2202251, 2201988, 2611533, 3117836,
                                      3152131, 4305871, 5203939, 5203962};

constexpr int kMaiorCodigoNumerico = 99999998;

// Positions from 1; "" when the text is shorter.
std::string Trecho(const std::string& texto, size_t posicao, size_t tamanho) {
  // The position must be at least 1, since 0 would wrap around in the unsigned subtraction. A
  // piece that would run past the end gives "", never a shorter piece.
  if (texto.size() < posicao - 1 + tamanho) return "";
  return texto.substr(posicao - 1, tamanho);
}

// Text that TextoNumerico refuses counts as 0, where atoi alone would accept leading digits.
int Inteiro(const std::string& texto) { return TextoNumerico(texto) ? std::atoi(texto.c_str()) : 0; }

int Digito(char c) { return c - '0'; }

int AnoCorrenteDoisDigitos() { return DecodeDate(Date()).year % 100; }

// Series ranges in which the issuer of the key is a person's CPF and not a CNPJ; EmitenteDaChave
// relies on this to pick the position and length.
bool EmitenteCPF(int modelo, int serie) {
  return ((modelo == 55 || modelo == 65) && serie >= 910 && serie <= 969) ||
         (modelo == 58 && serie >= 920 && serie <= 969);
}

}  // namespace

// ---- UF codes ----

std::string CodigoUFParaUF(int codigo) {
  // 90 and 91 are accepted besides the table and lead to "DF". The way back gives 53, so the two
  // look-ups are not exact inverses.
  if (codigo == 90 || codigo == 91) return "DF";
  for (const TUFCodigo& u : kUFs)
    if (u.codigo == codigo) return u.uf;
  return "";
}

int UFParaCodigoUF(const std::string& uf) {
  // The comparison is exact, so "sp" is not found and gives 0.
  for (const TUFCodigo& u : kUFs)
    if (uf == u.uf) return u.codigo;
  return 0;
}

bool CodigoUFValido(int codigo) { return !CodigoUFParaUF(codigo).empty(); }

// "EX" is valid here although it has no code, so UFParaCodigoUF still answers 0 for it.
bool UFValida(const std::string& uf) { return uf == "EX" || UFParaCodigoUF(uf) != 0; }

// ---- Access key ----

bool CodigoNumericoPermitido(int codigo, int numero) {
  // The code must also differ from the document number, whatever the table says.
  return codigo != numero && std::find(std::begin(kCodigosProibidos), std::end(kCodigosProibidos), codigo) ==
                                 std::end(kCodigosProibidos);
}

int GerarCodigoNumerico(int numero) {
  // Rejection keeps the draw uniform over 0 .. 99 999 998.
  constexpr uint32_t faixa = kMaiorCodigoNumerico + 1;
  // The largest multiple of the range that fits in 32 bits: 42 times 99,999,999, or 4,199,999,958.
  constexpr uint32_t limite = UINT32_MAX - (UINT32_MAX % faixa);
  for (;;) {
    uint32_t sorteio = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&sorteio), sizeof sorteio) != 1)
      throw EDAZoDFeException("Falha ao gerar o código numérico da chave de acesso.");
    // Draws above the last full multiple would favour the low codes under the remainder, so they
    // are thrown away. That is about 2 in 100.
    if (sorteio >= limite) continue;
    int codigo = static_cast<int>(sorteio % faixa);
    // A refused code leads to a new draw, not to a neighbouring number, so the permitted codes
    // stay equally likely.
    if (CodigoNumericoPermitido(codigo, numero)) return codigo;
  }
}

bool DigitoChaveAcesso(int& digito, const std::string& texto) {
  // Keeps the first 43 digits, so a complete key may be passed too and its own last digit is
  // ignored.
  std::string digitos = ApenasDigitos(texto).substr(0, 43);
  digito = 0;
  // The digit is already 0 here, which is also a possible result, so only the return value tells
  // failure from success.
  if (digitos.size() != 43) return false;
  digito = DigitoModulo11(SomaPonderada(digitos, PesosCiclicos(2, 9, 0)));
  return true;
}

std::string MontarChaveAcesso(int codigoUF, TDateTime dataEmissao, const std::string& cnpjCpf, int serie, int numero,
                              int tipoEmissao, int codigoNumerico, int modelo) {
  // 0 and -1 ask for a random code, and anything lower asks for eight zeros. A positive code is
  // used as given, without CodigoNumericoPermitido.
  if (codigoNumerico == 0 || codigoNumerico == -1)
    codigoNumerico = GerarCodigoNumerico(numero);
  else if (codigoNumerico < -1)
    codigoNumerico = 0;
  TDateParts data = DecodeDate(dataEmissao);
  // The widths add up to 43: state 2, year 2, month 2, issuer 14, model 2, series 3, number 9,
  // emission type 1, code 8. The readers further down count on these positions. A CPF is filled to
  // 14 digits with three zeros on the left.
  std::string chave = InteiroComZeros(codigoUF, 2) + InteiroComZeros(data.year % 100, 2) +
                      InteiroComZeros(data.month, 2) + ZerosEsquerda(ApenasDigitos(cnpjCpf), 14) +
                      InteiroComZeros(modelo, 2) + InteiroComZeros(serie, 3) + InteiroComZeros(numero, 9) +
                      InteiroComZeros(tipoEmissao, 1) + InteiroComZeros(codigoNumerico, 8);
  int digito = 0;
  DigitoChaveAcesso(digito, chave);
  return chave + std::to_string(digito);
}

bool AnoMesValido(const std::string& texto) {
  // Year and month as YYMM: "2412" passes and "2413" does not; the year itself is not limited.
  if (texto.size() != 4 || !TextoNumerico(texto)) return false;
  int mes = Inteiro(texto.substr(2));
  return mes >= 1 && mes <= 12;
}

bool ChaveAcessoValida(const std::string& chave) {
  std::string digitos = ApenasDigitos(chave);
  if (digitos.size() != 44) return false;
  int digito = 0;
  // The check digit is tested before the fields, so a mistyped key is mostly refused before its
  // parts are looked at.
  if (!DigitoChaveAcesso(digito, digitos.substr(0, 43)) || digito != Digito(digitos[43])) return false;
  if (!CodigoUFValido(Inteiro(digitos.substr(0, 2))) || !AnoMesValido(digitos.substr(2, 4))) return false;
  std::string emitente = EmitenteDaChave(digitos);
  // The length tells which document it is: EmitenteDaChave returns 11 digits for a CPF and 14 for
  // a CNPJ.
  return emitente.size() == 11 ? CPFValido(emitente) : CNPJValido(emitente);
}

std::string FormatarChaveAcesso(const std::string& chave) {
  std::string digitos = ApenasDigitos(chave);
  std::string resultado;
  // The space goes before each group except the first, so none is left at the end. A full key
  // gives 11 groups of four.
  for (size_t i = 0; i < digitos.size(); i += 4) {
    if (i) resultado += ' ';
    resultado += digitos.substr(i, 4);
  }
  return resultado;
}

// This reader and the ones below count positions in the string as given, so a key with spaces or a
// prefix must be reduced to its digits first.
int UFDaChave(const std::string& chave) { return Inteiro(Trecho(chave, 1, 2)); }

std::string ModeloDaChave(const std::string& chave) { return Trecho(chave, 21, 2); }

std::string EmitenteDaChave(const std::string& chave) {
  // The issuer field starts at position 7; a CPF comes after its three filling zeros and so starts
  // at 10.
  if (EmitenteCPF(Inteiro(ModeloDaChave(chave)), Inteiro(Trecho(chave, 23, 3)))) return Trecho(chave, 10, 11);
  return Trecho(chave, 7, 14);
}

int SerieDaChave(const std::string& chave) {
  // Model 59 has its own layout after the model: nine digits of series from position 23, and a
  // six-digit code from position 38.
  return ModeloDaChave(chave) == "59" ? Inteiro(Trecho(chave, 23, 9)) : Inteiro(Trecho(chave, 23, 3));
}

int CodigoNumericoDaChave(const std::string& chave) {
  return ModeloDaChave(chave) == "59" ? Inteiro(Trecho(chave, 38, 6)) : Inteiro(Trecho(chave, 36, 8));
}

int TipoEmissaoDaChave(const std::string& chave) {
  // Model 59 keys hold no emission type, so the answer is 0 for them.
  return ModeloDaChave(chave) == "59" ? 0 : Inteiro(Trecho(chave, 35, 1));
}

int DigitoDaChave(const std::string& chave) { return Inteiro(Trecho(chave, 44, 1)); }

// ---- Field checks ----

bool CNPJValido(const std::string& cnpj) { return ValidaCNPJ(cnpj).empty(); }
// The validators answer with a text that is empty when the document is valid, hence the test for
// empty here and in the neighbouring functions.
bool CPFValido(const std::string& cpf) { return ValidaCPF(cpf).empty(); }
bool GTINValido(const std::string& gtin) { return ValidaGTIN(gtin).empty(); }
bool PrefixoGTINValido(const std::string& gtin) { return ValidarPrefixoGTIN(gtin).empty(); }
bool CNPJouCPFValido(const std::string& documento) { return ValidarCNPJouCPF(documento).empty(); }
bool IEValida(const std::string& ie, const std::string& uf) { return ValidaIE(ie, uf).empty(); }
bool TextoSoNumeros(const std::string& texto) { return TextoNumerico(texto); }

// Answers 1 for a code in the exempt table, 0 when the last digit matches the calculation and -1
// when it does not.
int VerificarCodigoPais(int codigo) {
  std::string texto = "0000" + std::to_string(codigo < 0 ? -codigo : codigo);
  // Brings the code to exactly four digits, so 132 becomes "0132"; of a longer number only the
  // last four digits count.
  texto = texto.substr(texto.size() - 4);
  int normalizado = Inteiro(texto);
  if (std::find(std::begin(kPaisesIsentos), std::end(kPaisesIsentos), normalizado) != std::end(kPaisesIsentos))
    return 1;
  const int digito = DigitoModulo11(SomaPonderada(texto.substr(0, 3), PesosCiclicos(2, 4, 0)));
  return digito == Digito(texto[3]) ? 0 : -1;
}

bool CodigoServicoValido(int codigo) {
  // Item 14.13 is passed as 1413. Gaps between the ranges are refused, such as 715, which lies
  // between 713 and 716.
  return std::any_of(std::begin(kServicos), std::end(kServicos),
                     [codigo](const auto& faixa) { return codigo >= faixa.first && codigo <= faixa.second; });
}

bool CodigoMunicipioValido(int codigo) {
  // Accepted before any other test, because its first two digits are no state code.
  if (codigo == 9999999) return true;
  for (int excecao : kMunicipiosExcecao)
    if (codigo / 10 == excecao / 10)
      return std::find(std::begin(kMunicipiosExcecao), std::end(kMunicipiosExcecao), codigo) !=
             std::end(kMunicipiosExcecao);
  std::string texto = std::to_string(codigo);
  if (texto.size() != 7 || !CodigoUFValido(Inteiro(texto.substr(0, 2))) || texto.substr(2, 4) == "0000")
    return false;
  // The final weight of 0 keeps the check digit itself out of the sum.
  static constexpr int kPesos[] = {1, 2, 1, 2, 1, 2, 0};
  int soma = 0;
  for (size_t i = 0; i < 7; ++i) {
    int produto = Digito(texto[i]) * kPesos[i];
    // A two-digit product counts as the sum of its digits. For 3550308 the sum is 3 + 1 + 5 + 0 +
    // 3 + 0 = 12, the remainder is 2 and the check digit is 10 - 2 = 8.
    soma += produto >= 10 ? produto / 10 + produto % 10 : produto;
  }
  int resto = soma % 10;
  return Digito(texto[6]) == (resto == 0 ? 0 : 10 - resto);
}

bool SUFRAMAValida(const std::string& inscricao) {
  std::string digitos = ApenasDigitos(inscricao);
  // The ninth digit is read below, so at least nine are needed.
  if (digitos.size() <= 8) return false;
  return Digito(digitos[8]) == DigitoModulo11(SomaPonderada(digitos.substr(0, 8), PesosCiclicos(2, 9, 0)));
}

bool ModeloReferenciadoValido(int modelo, double versaoLayout) {
  // Layouts before 4.0 know model 1 only; model 2 is accepted from 4.0 on.
  if (versaoLayout < 4.0) return modelo == 1;
  return modelo == 1 || modelo == 2;
}

bool RegistroExportacaoValido(const std::string& texto) {
  // Empty text and twelve zeros both pass as a number that was not given.
  if (texto.empty() || texto == "000000000000") return true;
  if (texto.size() != 12 || !TextoNumerico(texto)) return false;
  int ano = Inteiro(texto.substr(0, 2));
  int sequencia = Inteiro(texto.substr(9, 3));
  // The first two digits must lie within one year of the current one and the last three must not
  // be 000; the digits between them are only required to be numeric.
  return std::abs(ano - AnoCorrenteDoisDigitos()) <= 1 && sequencia >= 1;
}

bool DrawbackValido(const std::string& texto) {
  std::string digitos = ApenasDigitos(texto);
  // The 11-digit form carries two more digits in front; without them both forms start with the
  // two-digit year.
  if (digitos.size() == 11) digitos = digitos.substr(2);
  if (digitos.size() != 9) return false;
  int ano = Inteiro(digitos.substr(0, 2));
  if (std::abs(ano - AnoCorrenteDoisDigitos()) > 2) return false;
  return CalcularModulo11(digitos.substr(0, 8), 2, 9) == digitos.substr(8, 1);
}

bool RECOPIValido(const std::string& texto) {
  std::string digitos = ApenasDigitos(texto);
  if (digitos.size() != 20) return false;
  // Two check digits in a row: the first covers 18 digits, and the second covers those and the
  // first check digit.
  return CalcularModulo11(digitos.substr(0, 18), 1, 18) == digitos.substr(18, 1) &&
         CalcularModulo11(digitos.substr(0, 19), 1, 19) == digitos.substr(19, 1);
}

bool NVEValido(const std::string& texto) {
  // Two letters of either case followed by four digits, as in "AB0123".
  if (texto.size() != 6) return false;
  auto letra = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return letra(texto[0]) && letra(texto[1]) && TextoNumerico(texto.substr(2));
}

// ---- Formatters ----

std::string DataHoraISO(TDateTime valor) {
  std::string texto = DateTimeToISO(valor);
  std::replace(texto.begin(), texto.end(), ' ', 'T');
  return texto;
}

std::string ZerosFixos(int64_t valor, int largura) {
  if (largura <= 0) return "";
  std::string texto = std::string(static_cast<size_t>(largura), '0') + std::to_string(valor);
  // Keeps the rightmost characters, so the width is exact: 7 in width 3 gives "007", and 1234
  // loses its first digit and gives "234".
  return texto.substr(texto.size() - static_cast<size_t>(largura));
}

std::string AjustarNumeroEndereco(bool ajustar, const std::string& numero) {
  std::string texto = Trim(numero);
  // Only numbers of one or two digits are filled: "12" becomes "012", while "123" and "12A" are
  // just trimmed.
  if (ajustar && TextoNumerico(texto) && texto.size() <= 2) return ZerosEsquerda(texto, 3);
  return texto;
}

Variant SeEntaoVariant(bool condicao, const Variant& seVerdadeiro, const Variant& seFalso) {
  // Both values are evaluated by the caller before the choice, unlike with the ?: operator itself.
  return condicao ? seVerdadeiro : seFalso;
}

// ---- Municipality look-ups ----

TDAZoIBGE& ObterIBGE(const std::string& pasta) {
  // Created on first use and destroyed with the program.
  static std::unique_ptr<TDAZoIBGE> instancia;
  static std::mutex guarda;
  // Held while the instance is created and its cache path is changed.
  std::lock_guard lock(guarda);
  if (!instancia) instancia = std::make_unique<TDAZoIBGE>();
  // Only the folder changes from call to call; a file name set earlier on the instance is kept.
  // The instance is shared, so the folder of the latest call applies to it, and an empty one means
  // the application's folder.
  std::string nome = std::filesystem::path(instancia->CacheArquivo()).filename().string();
  if (nome.empty()) nome = "DAZoIBGE.txt";
  instancia->SetCacheArquivo((pasta.empty() ? PastaAplicacao() : ComBarraFinal(pasta)) + nome);
  return *instancia;
}

std::string NomeMunicipioIBGE(const std::string&, int codigoMunicipio, const std::string& pasta) {
  TDAZoIBGE& ibge = ObterIBGE(pasta);
  // The search fills Cidades, so its first entry may be read only when the count is above zero.
  return ibge.BuscarPorCodigo(codigoMunicipio) > 0 ? ibge.Cidades()[0]->Municipio : "";
}

int CodigoMunicipioIBGE(const std::string& nome, const std::string& uf, const std::string& pasta) {
  TDAZoIBGE& ibge = ObterIBGE(pasta);
  return ibge.BuscarPorNome(nome, uf, false) > 0 ? ibge.Cidades()[0]->CodMunicipio : 0;
}

// ---- Other ----

std::string CalcularHashCSRT(const std::string& csrt, const std::string& chave) {
  // The hash is taken over bytes, so the encoding matters: the CSRT comes first, then the key,
  // both in Windows-1252.
  AnsiString bytes = TextoParaAnsi(csrt + chave);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &tamanho, EVP_sha1(), nullptr) != 1) return "";
  // Base64 gives 4 characters for every 3 bytes begun, so the 20 bytes of SHA-1 need 28. The zero
  // that EVP_EncodeBlock adds falls on the string's own terminator.
  std::string base64(4 * ((tamanho + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, static_cast<int>(tamanho));
  return base64;
}

std::string ExtrairGrupoComNamespace(const std::string& xml, const std::string& grupo, const std::string& ns) {
  std::string declaracao = DeclaracaoXML(xml);
  // Matches only when xmlns is the first attribute after a single space; any other opening goes
  // through ExtrairTagXML below.
  std::string abertura = "<" + grupo + " xmlns";
  std::string fechamento = "</" + grupo + ">";
  std::string resultado;
  size_t inicio = xml.find(abertura);
  if (inicio != std::string::npos) {
    // Ends at the first closing tag after the opening. If there is none, the rest of the XML is
    // taken and the tag is added.
    size_t fim = xml.find(fechamento, inicio);
    resultado = fim == std::string::npos ? xml.substr(inicio) + fechamento
                                         : xml.substr(inicio, fim - inicio) + fechamento;
  } else {
    std::string conteudo = ExtrairTagXML(xml, grupo, false, true, false);
    // The group is rebuilt around its content with the namespace passed in, which is used in this
    // branch only.
    if (!conteudo.empty()) resultado = "<" + grupo + " xmlns=\"" + ns + "\">" + conteudo + fechamento;
  }
  // A group that is absent or empty gives "" and not a lone declaration.
  return resultado.empty() ? "" : declaracao + resultado;
}
