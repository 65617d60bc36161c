/*
 * Checks the building, reading and validation of 44-digit access keys, along with code tables,
 * document validators, small formatters, a hash, XML group extraction and municipality look-ups.
 * Where a result could hide a shared mistake, it is worked out a second way: the key's check digit
 * is recomputed from the left, and the hash comes from the openssl command. The look-up test runs
 * against a local HTTP stub and changes process-wide state, so the order of its steps matters.
 */
#include "dfe/dfe_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "dfe/check_digit.h"
#include "dfe/ibge.h"
#include "fakes/http_stub.h"
#include "platform/rtl/app_paths.h"
#include "support/temp_dir.h"

namespace {

const std::string kCNPJ = "11222333000181";
// Eleven digits, so a key carries it behind three zeros to fill the fourteen emitter places.
const std::string kCPF = "12345678909";

// The key's check digit by the weights from the left (4, 3, 2, 9, 8, ..., 2, 9, ...).
int CheckDigitFromTheLeft(const std::string& digits43) {
  static const int start[] = {4, 3, 2};
  int sum = 0;
  for (size_t i = 0; i < digits43.size(); ++i) {
    // From the fourth digit on, the weights run 9 down to 2 and repeat every eight places; the
    // 43rd digit (i = 42) gets 9 - 39 % 8 = 2.
    int weight = i < 3 ? start[i] : 9 - static_cast<int>((i - 3) % 8);
    sum += (digits43[i] - '0') * weight;
  }
  int rest = sum % 11;
  // A rest of 0 or 1 would give 11 or 10, which do not fit in one digit, so both become 0.
  return rest < 2 ? 0 : 11 - rest;
}

std::string WithDigit(const std::string& digits43) { return digits43 + std::to_string(CheckDigitFromTheLeft(digits43)); }

// Returns the command's standard output without its trailing line ends, or an empty string when
// the pipe cannot be opened.
std::string SaidaDoComando(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buf[256];
  while (pipe && fgets(buf, sizeof buf, pipe)) out += buf;
  if (pipe) pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

TEST(UFCodes, TableAndSpecialCodes) {
  EXPECT_EQ("SP", CodigoUFParaUF(35));
  EXPECT_EQ("DF", CodigoUFParaUF(90));
  EXPECT_EQ("DF", CodigoUFParaUF(91));
  EXPECT_EQ("", CodigoUFParaUF(99));
  // "EX" has no numeric code, so 0 does not tell it from an unknown state; UFValida does.
  EXPECT_EQ(0, UFParaCodigoUF("EX"));
  EXPECT_EQ(0, UFParaCodigoUF("XX"));
  EXPECT_TRUE(UFValida("EX"));
  EXPECT_FALSE(UFValida("XX"));
  EXPECT_TRUE(CodigoUFValido(91));
  EXPECT_FALSE(CodigoUFValido(0));
  int known = 0;
  for (int code = 0; code < 100; ++code) {
    std::string uf = CodigoUFParaUF(code);
    // Codes 90 and 91 are extra spellings of DF and would not map back to themselves, so the round
    // trip leaves them out.
    if (uf.empty() || code >= 90) continue;
    ++known;
    EXPECT_EQ(code, UFParaCodigoUF(uf)) << uf;
  }
  // The 26 states and the Federal District.
  EXPECT_EQ(27, known);
}

TEST(AccessKey, PartsInOrderWithACheckDigit) {
  // The arguments are state, date, emitter, series, number, emission type, random code and model.
  // The day is not stored: 15 March 2021 becomes 2103.
  std::string key = MontarChaveAcesso(35, EncodeDate(2021, 3, 15), "11.222.333/0001-81", 1, 123, 1, 87654321, 55);
  // The widths are 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 = 43, and the check digit makes 44.
  const std::string body = "35" "2103" + kCNPJ + "55" "001" "000000123" "1" "87654321";
  EXPECT_EQ(WithDigit(body), key);
  EXPECT_TRUE(ChaveAcessoValida(key));
  EXPECT_TRUE(ChaveAcessoValida(FormatarChaveAcesso(key)));  // reads the digits only

  EXPECT_EQ(35, UFDaChave(key));
  EXPECT_EQ("55", ModeloDaChave(key));
  EXPECT_EQ(kCNPJ, EmitenteDaChave(key));
  EXPECT_EQ(kCNPJ, CNPJCPFDaChave(key));
  EXPECT_EQ(1, SerieDaChave(key));
  EXPECT_EQ(87654321, CodigoNumericoDaChave(key));
  EXPECT_EQ(1, TipoEmissaoDaChave(key));
  EXPECT_EQ(key.back() - '0', DigitoDaChave(key));

  int digit = -1;
  EXPECT_TRUE(DigitoChaveAcesso(digit, body));
  EXPECT_EQ(CheckDigitFromTheLeft(body), digit);
  // With 42 digits the call fails and also resets the output to 0, so the digit found before does
  // not linger.
  EXPECT_FALSE(DigitoChaveAcesso(digit, body.substr(1)));
  EXPECT_EQ(0, digit);
}

// The first three cases carry a correct check digit, so only the fault in their name can get them
// refused.
TEST(AccessKey, InvalidKeys) {
  const std::string good = "35" "2103" + kCNPJ + "55" "001" "000000123" "1" "87654321";
  struct Case {
    const char* name;
    std::string key;
  } cases[] = {
      {"month 13", WithDigit("35" "2113" + kCNPJ + "55" "001" "000000123" "1" "87654321")},
      {"invalid CNPJ", WithDigit("35" "2103" "11222333000182" "55" "001" "000000123" "1" "87654321")},
      {"invalid UF", WithDigit("99" "2103" + kCNPJ + "55" "001" "000000123" "1" "87654321")},
      {"wrong check digit", good + std::to_string((CheckDigitFromTheLeft(good) + 1) % 10)},
      {"43 digits", good},
      {"not digits", "abc"},
  };
  for (const Case& c : cases) EXPECT_FALSE(ChaveAcessoValida(c.key)) << c.name;
  // The part readers return 0 for text that is no key instead of raising.
  EXPECT_EQ(0, UFDaChave("xx"));
  EXPECT_EQ(0, SerieDaChave("short"));
  // Year and month, two digits each: December passes, month 00 does not.
  EXPECT_TRUE(AnoMesValido("2112"));
  EXPECT_FALSE(AnoMesValido("2100"));
  EXPECT_FALSE(AnoMesValido("211"));
}

TEST(AccessKey, RandomCodeIsNeverTheNumberNorAForbiddenOne) {
  // Repeated digits and ascending runs; 1234567 stands for 01234567, whose leading zero an int
  // cannot hold.
  const std::set<int> forbidden = {0,        11111111, 22222222, 33333333, 44444444, 55555555, 66666666,
                                   77777777, 88888888, 99999999, 12345678, 23456789, 34567890, 45678901,
                                   56789012, 67890123, 78901234, 89012345, 90123456, 1234567};
  for (int code : forbidden) EXPECT_FALSE(CodigoNumericoPermitido(code, 5)) << code;
  // A code equal to the document number is refused even when it is not on the list.
  EXPECT_FALSE(CodigoNumericoPermitido(42, 42));
  EXPECT_TRUE(CodigoNumericoPermitido(42, 43));

  std::set<int> seen;
  for (int i = 0; i < 5000; ++i) {
    int code = GerarCodigoNumerico(1234);
    EXPECT_GE(code, 0);
    EXPECT_LE(code, 99999998);
    EXPECT_NE(1234, code);
    EXPECT_EQ(0u, forbidden.count(code));
    seen.insert(code);
  }
  // With almost a hundred million possible codes, 5000 even draws hardly ever repeat, so many
  // repeats would point to a poor generator.
  EXPECT_GT(seen.size(), 4900u);

  // Both 0 and -1 ask for a generated code, which must also differ from the number 123.
  for (int given : {0, -1}) {
    std::string key = MontarChaveAcesso(35, EncodeDate(2021, 3, 1), kCNPJ, 1, 123, 1, given);
    int code = CodigoNumericoDaChave(key);
    EXPECT_NE(123, code);
    EXPECT_EQ(0u, forbidden.count(code));
    EXPECT_TRUE(ChaveAcessoValida(key));
  }
  // A code given explicitly is kept, even one that the generator must not produce.
  EXPECT_EQ(12345678, CodigoNumericoDaChave(MontarChaveAcesso(35, EncodeDate(2021, 3, 1), kCNPJ, 1, 1, 1, 12345678)));
  // A negative value other than -1 is not a request for a generated code; it is stored as zeros.
  EXPECT_EQ(0, CodigoNumericoDaChave(MontarChaveAcesso(35, EncodeDate(2021, 3, 1), kCNPJ, 1, 1, 1, -7)));
}

TEST(AccessKey, FormattedInGroupsOfFour) {
  std::string key = MontarChaveAcesso(35, EncodeDate(2021, 3, 1), kCNPJ, 1, 123, 1, 87654321);
  std::string formatted = FormatarChaveAcesso(key);
  // The 44 digits make eleven groups with ten blanks between them.
  EXPECT_EQ(44u + 10u, formatted.size());
  EXPECT_EQ(key.substr(0, 4) + " " + key.substr(4, 4), formatted.substr(0, 9));
  // A 45th digit is not cut off; it forms a twelfth group of its own after an eleventh blank.
  std::string longer = FormatarChaveAcesso(key + "7");
  EXPECT_EQ(" 7", longer.substr(longer.size() - 2));
  EXPECT_EQ(11, std::count(longer.begin(), longer.end(), ' '));
}

// The key stores a CPF as 000 plus eleven digits, and only model and series decide how it is read
// back: model 55 with series 969 gives the bare CPF, with series 970 the full fourteen places.
TEST(AccessKey, EmitterCpfByModelAndSeries) {
  struct Case {
    int model, series;
    std::string expected;
  } cases[] = {{55, 920, kCPF}, {65, 910, kCPF}, {55, 969, kCPF}, {55, 970, "000" + kCPF},
               {58, 920, kCPF}, {58, 910, "000" + kCPF}, {57, 920, "000" + kCPF}};
  for (const Case& c : cases) {
    std::string key = MontarChaveAcesso(35, EncodeDate(2021, 3, 1), kCPF, c.series, 1, 1, 87654321, c.model);
    EXPECT_EQ(c.expected, EmitenteDaChave(key)) << c.model << "/" << c.series;
  }
  EXPECT_TRUE(ChaveAcessoValida(MontarChaveAcesso(35, EncodeDate(2021, 3, 1), kCPF, 920, 1, 1, 87654321)));
}

TEST(AccessKey, CfeParts) {
  // Model 59 splits the 21 digits after the model as 9 + 6 + 6 instead of 3 + 9 + 1 + 8, which
  // leaves no place for an emission type, so that reader gives 0.
  std::string key = WithDigit("35" "2103" + kCNPJ + "59" "123456789" "000123" "654321");
  EXPECT_EQ(123456789, SerieDaChave(key));
  EXPECT_EQ(654321, CodigoNumericoDaChave(key));
  EXPECT_EQ(0, TipoEmissaoDaChave(key));
  EXPECT_TRUE(ChaveAcessoValida(key));
}

// The seventh digit is a check digit with weights 1 and 2 alternating and the digits of each
// product added: 355030 gives 3 + 1 + 5 + 0 + 3 + 0 = 12, and 20 - 12 = 8. By that rule 2201919
// and 2202251 would end in 1 and 7, yet they are accepted as they stand.
TEST(FieldChecks, MunicipalityCodes) {
  struct Case {
    int code;
    bool valid;
  } cases[] = {{3550308, true},  {4106902, true}, {3500000, false}, {2201910, false}, {2201919, true},
               {2202251, true},  {9999999, true}, {3550307, false}, {9950308, false}, {355030, false}};
  for (const Case& c : cases) EXPECT_EQ(c.valid, CodigoMunicipioValido(c.code)) << c.code;
}

TEST(FieldChecks, CountriesServicesModelsAndOthers) {
  // 1 means a known code, 0 a correct check digit on an unknown code, and -1 a wrong digit. For
  // 1058 the weights 4, 3, 2 give 4 + 0 + 10 = 14, rest 3, and 11 - 3 = 8.
  EXPECT_EQ(1, VerificarCodigoPais(1058));
  EXPECT_EQ(1, VerificarCodigoPais(132));
  EXPECT_EQ(0, VerificarCodigoPais(19));  // 0,0,1 weigh 2: 11 - 2 = 9
  EXPECT_EQ(-1, VerificarCodigoPais(18));
  EXPECT_EQ(0, VerificarCodigoPais(10019));  // a longer code keeps its last four

  for (int code : {101, 108, 201, 1601, 1724, 4001}) EXPECT_TRUE(CodigoServicoValido(code)) << code;
  for (int code : {109, 301, 714, 1707, 4002, 0}) EXPECT_FALSE(CodigoServicoValido(code)) << code;

  EXPECT_TRUE(ModeloReferenciadoValido(1, 3.10));
  EXPECT_FALSE(ModeloReferenciadoValido(2, 3.10));
  // Model 2 is accepted or refused by layout version, so the version argument decides here.
  EXPECT_TRUE(ModeloReferenciadoValido(2, 4.00));
  EXPECT_FALSE(ModeloReferenciadoValido(4, 4.00));

  EXPECT_TRUE(SUFRAMAValida("101010109"));
  EXPECT_TRUE(SUFRAMAValida("10.1010.109"));
  EXPECT_FALSE(SUFRAMAValida("10.1010.108"));
  EXPECT_FALSE(SUFRAMAValida("10101010"));

  // Adding 100 and dropping the first character keeps the leading zero: 2005 gives 105 and then
  // "05".
  std::string yy = std::to_string(DecodeDate(Date()).year % 100 + 100).substr(1);
  EXPECT_TRUE(RegistroExportacaoValido(""));
  EXPECT_TRUE(RegistroExportacaoValido("000000000000"));
  EXPECT_TRUE(RegistroExportacaoValido(yy + "0000000001"));
  // Behind a real year the sequence must not be zero, although twelve zeros in all are accepted
  // above.
  EXPECT_FALSE(RegistroExportacaoValido(yy + "0000000000"));
  EXPECT_FALSE(RegistroExportacaoValido(yy + "000000001"));

  std::string drawback = yy + "123456";
  // The digit is calculated because the text starts with the current year and so changes from year
  // to year.
  drawback += CalcularModulo11(drawback, 2, 9);
  EXPECT_TRUE(DrawbackValido(drawback));
  EXPECT_TRUE(DrawbackValido("20" + drawback));
  // The next digit modulo 10 is a single digit that surely differs from the right one.
  EXPECT_FALSE(DrawbackValido(drawback.substr(0, 8) + std::to_string((drawback[8] - '0' + 1) % 10)));

  EXPECT_TRUE(NVEValido("AB1234"));
  EXPECT_TRUE(NVEValido("ab1234"));
  EXPECT_FALSE(NVEValido("A11234"));
  EXPECT_FALSE(NVEValido("AB123"));
  EXPECT_TRUE(TextoSoNumeros("0123"));
  EXPECT_FALSE(TextoSoNumeros(""));
}

TEST(FieldChecks, DocumentsThroughTheValidator) {
  EXPECT_TRUE(CNPJValido(kCNPJ));
  EXPECT_FALSE(CNPJValido("00000000000000"));
  EXPECT_TRUE(CPFValido(kCPF));
  // Eleven ones satisfy the check-digit arithmetic (54 and 65 both leave 10, giving 1), so
  // repeated digits need a refusal of their own.
  EXPECT_FALSE(CPFValido("11111111111"));
  EXPECT_TRUE(CNPJouCPFValido(kCPF));
  EXPECT_TRUE(CNPJouCPFValido(kCNPJ));
  EXPECT_TRUE(GTINValido("7891000315507"));
  EXPECT_FALSE(GTINValido("7891000315508"));
  EXPECT_TRUE(IEValida("110.042.490.114", "SP"));
  EXPECT_FALSE(IEValida("110.042.490.115", "SP"));
}

TEST(Formatters, SmallRoutines) {
  EXPECT_EQ("2024-01-05T14:03:09", DataHoraISO(EncodeDateTime(2024, 1, 5, 14, 3, 9)));
  // A number that is too long keeps its last digits and loses the leading ones.
  EXPECT_EQ("345", ZerosFixos(12345, 3));
  EXPECT_EQ("007", ZerosFixos(7, 3));
  // With the flag set, a numeric text is padded to three digits; longer numbers and words pass
  // unchanged, and without the flag only blanks are trimmed.
  EXPECT_EQ("007", AjustarNumeroEndereco(true, " 7 "));
  EXPECT_EQ("012", AjustarNumeroEndereco(true, "12"));
  EXPECT_EQ("123", AjustarNumeroEndereco(true, "123"));
  EXPECT_EQ("S/N", AjustarNumeroEndereco(true, "S/N"));
  EXPECT_EQ("7", AjustarNumeroEndereco(false, " 7"));
  EXPECT_EQ(Variant(1), SeEntaoVariant(true, Variant(1), Variant("b")));
  EXPECT_EQ(Variant("b"), SeEntaoVariant(false, Variant(1), Variant("b")));
}

TEST(CalcularHashCSRT, EqualsOpenSslSha1InBase64) {
  struct Case {
    std::string csrt;
    // The octal escapes are the single Windows-1252 bytes E7, E3 and E9, so the second case fails
    // if the token is hashed as UTF-8.
    const char* shellBytes;  // the same bytes for printf, in Windows-1252
  } cases[] = {{"G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO", "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO"},
               {"çãoé", "\\347\\343o\\351"}};
  const std::string key = "41180678393592000146558900000006041028190697";
  for (const Case& c : cases) {
    std::string expected =
        SaidaDoComando(std::string("printf '") + c.shellBytes + key + "' | openssl dgst -sha1 -binary | openssl base64 -A");
    // Twenty SHA-1 bytes always make 28 Base64 characters; any other length means the command
    // itself did not work, and the test stops here.
    ASSERT_EQ(28u, expected.size()) << expected;
    EXPECT_EQ(expected, CalcularHashCSRT(c.csrt, key));
  }
}

// A namespace already on the group is kept; otherwise the given one is added and other attributes
// and prefixes go. The XML declaration is carried over if present, and a missing group gives an
// empty text.
TEST(ExtrairGrupoComNamespace, Cases) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string ns = "http://www.portalfiscal.inf.br/nfe";
  EXPECT_EQ(decl + "<infNFe xmlns=\"x\"><a>1</a></infNFe>",
            ExtrairGrupoComNamespace(decl + "<NFe><infNFe xmlns=\"x\"><a>1</a></infNFe></NFe>", "infNFe", ns));
  EXPECT_EQ("<infNFe xmlns=\"" + ns + "\"><a>1</a></infNFe>",
            ExtrairGrupoComNamespace("<NFe><infNFe Id=\"1\"><a>1</a></infNFe></NFe>", "infNFe", ns));
  EXPECT_EQ("<infNFe xmlns=\"" + ns + "\"><a>2</a></infNFe>",
            ExtrairGrupoComNamespace("<n:NFe><n:infNFe><a>2</a></n:infNFe></n:NFe>", "infNFe", ns));
  EXPECT_EQ("", ExtrairGrupoComNamespace(decl + "<NFe></NFe>", "infNFe", ns));
}

TEST(DFeException, MessagesAndFamily) {
  try {
    throw EDAZoDFeExceptionNoPrivateKey("Certificado sem chave privada");
  } catch (const EDAZoException& e) {
    EXPECT_EQ("Certificado sem chave privada", e.Message());
    // Caught by its base type, the exception must still belong to the narrower document family.
    EXPECT_NE(nullptr, dynamic_cast<const EDAZoDFeException*>(&e));
  }
  EXPECT_EQ("como está", EDAZoDFeException::CreateDef("como está", 0).Message());
}

TEST(MunicipalityLookUps, ThroughTheProcessWideComponent) {
  testsupport::TempDir dir;
  // Must come before the first ObterIBGE call, whose cache path is taken from this folder.
  SetApplicationFolder(dir.Path().string());
  fakes::THttpStub stub;
  stub.SetHandler([](const fakes::TStubRequest& r) {
    // The state list has a target of its own; other requests get the one municipality of SP.
    if (r.target == "/api/v1/localidades/estados/")
      return fakes::Reply(200, "OK", "[{\"id\":35,\"sigla\":\"SP\",\"nome\":\"São Paulo\",\"regiao\":{\"sigla\":\"SE\",\"nome\":\"Sudeste\"}}]",
                          {{"Content-Type", "application/json; charset=utf-8"}});
    return fakes::Reply(200, "OK",
                        "[{\"id\":3550308,\"nome\":\"São Paulo\",\"microrregiao\":{\"mesorregiao\":{\"UF\":{\"id\":35,"
                        "\"sigla\":\"SP\"}}}}]",
                        {{"Content-Type", "application/json; charset=utf-8"}});
  });

  TDAZoIBGE& ibge = ObterIBGE();
  EXPECT_EQ(dir.Path().string() + "/DAZoIBGE.txt", ibge.CacheArquivo());
  // Set before the first look-up, so that the requests reach the stub.
  ibge.URLBase = stub.BaseUrl();
  EXPECT_EQ("São Paulo", NomeMunicipioIBGE("", 3550308));
  EXPECT_EQ("", NomeMunicipioIBGE("", 3550309));
  // The beginning of a name is enough to find the municipality; a name without a match gives 0.
  EXPECT_EQ(3550308, CodigoMunicipioIBGE("São", "SP"));
  EXPECT_EQ(0, CodigoMunicipioIBGE("Rio", "SP"));
  EXPECT_TRUE(std::filesystem::exists(dir / "DAZoIBGE.txt"));

  testsupport::TempDir other;
  // Another folder does not create another component: the same object comes back with its cache
  // file moved.
  EXPECT_EQ(&ibge, &ObterIBGE(other.Path().string()));
  EXPECT_EQ(other.Path().string() + "/DAZoIBGE.txt", ibge.CacheArquivo());
  // The folder setting outlives the test, while the temporary folder does not.
  SetApplicationFolder("");
}
