/*
 * Checks the text of a static PIX payload: its CRC, field lengths, limits, cleaning of names and
 * refusals. Empresa puts the beneficiary in the database, Linha builds the payment line, and TPix
 * joins the two, so Empresa has to run before a payload is asked for. Some tests look for
 * fragments of the payload, while CamposEmv splits it whole, as a reader would. Both checks of the
 * closing digits call CRC16CCITT itself, so they rest on the fixed values tested in PixCrc.
 */
#include "payments/pix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "payments_fixture.h"
#include "platform/rtl/exception.h"

namespace {

const char* const kChaveExemplo = "123e4567-e12b-12d1-a456-426655440000";

class PixCode : public paytest::PaymentsDbTest {
 protected:
  // Deleting first leaves exactly one row, so repeated calls within a test replace the beneficiary
  // instead of adding another.
  void Empresa(const std::string& nome, const std::string& cidade) {
    Exec("DELETE FROM empresa");
    db::TQuery q(Conn(), "INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, cidade) VALUES (:nome, 'F', '', :cidade)");
    q.ParamByName("nome") = Variant(nome);
    q.ParamByName("cidade") = Variant(cidade);
    q.ExecSQL();
  }
  // The default "E" selects the static kind; the dynamic kind needs another value passed
  // explicitly.
  static TFormaPgtoDto Linha(const std::string& chave, const char* valor, const char* tipoPix = "E") {
    TFormaPgtoDto linha;
    linha.ChavePix = chave;
    linha.Valor = Currency::Parse(valor);
    linha.TipoPix = tipoPix;
    return linha;
  }
  // Any reader recomputes the four upper-case digits from everything up to "6304".
  static void EsperarCrcValido(const std::string& payload) {
    // This size check comes first because size() - 8 is unsigned and would wrap on a shorter text.
    ASSERT_GE(payload.size(), 8u);
    // "6304" is ID 63 with length 04. The CRC covers these four characters as well, so only the
    // last four are cut off before it is recomputed.
    ASSERT_EQ(payload.substr(payload.size() - 8, 4), "6304");
    char crc[8];
    // %04X keeps leading zeros, so a CRC of 0xA5 is written as "00A5" and the field stays four
    // characters long.
    std::snprintf(crc, sizeof crc, "%04X", CRC16CCITT(payload.substr(0, payload.size() - 4)));
    EXPECT_EQ(payload.substr(payload.size() - 4), crc);
  }
};

TEST(PixCrc, MatchesTheCheckValueAndTheCentralBanksExample) {
  // 0x29B1 is the usual check value of CRC-16 with polynomial 0x1021 and start value 0xFFFF; the
  // empty text below returns that start value unchanged.
  EXPECT_EQ(CRC16CCITT("123456789"), 0x29B1);
  EXPECT_EQ(CRC16CCITT("00020126580014br.gov.bcb.pix0136123e4567-e12b-12d1-a456-4266554400005204000053039865802BR"
                       "5913Fulano de Tal6008BRASILIA62070503***6304"),
            0x1D3D);
  EXPECT_EQ(CRC16CCITT(""), 0xFFFF);
}

TEST_F(PixCode, StaticPayloadFollowsThePublishedExample) {
  Empresa("Fulano de Tal", "BRASILIA");
  const TFormaPgtoDto linha = Linha(kChaveExemplo, "10");
  TPix pix(linha, Conn());
  EXPECT_EQ(pix.Tipo, tpEstatico);
  // Lengths are counted from the inside out: field 26 holds 4+14 characters for the domain and
  // 4+36 for the key, hence 2658. The amount 10.00 has five characters, hence 5405.
  EXPECT_EQ(pix.PayLoadEstatico(),
            "00020126580014BR.GOV.BCB.PIX0136123e4567-e12b-12d1-a456-426655440000520400005303986540510.005802BR5913"
            "Fulano de Tal6008BRASILIA62070503***6304CA88");
  // The match on "E" is exact: a lower-case "e" gives the dynamic kind just as an empty or
  // different value does.
  for (const char* tipo : {"", "D", "e"}) EXPECT_EQ(TPix(Linha(kChaveExemplo, "10", tipo), Conn()).Tipo, tpDinamico);
}

TEST_F(PixCode, FieldsTakeTheirLengthsAndLimits) {
  Empresa("EMPRESA COM UM NOME DE QUARENTA LETRAS..", "CIDADE DE VINTE LETR");
  // A nine-character key makes field 26 4+14+4+9 = 31 long, and 77 characters make it 99, the most
  // that two digits can state. Half a cent rounds up to 0.01. The name is cut to 25 characters and
  // the city to 15.
  const struct {
    std::string chave;
    const char* valor;
    std::string trecho;
  } casos[] = {
      {"123456789", "10", "26310014BR.GOV.BCB.PIX0109123456789"},
      {"", "10", "26220014BR.GOV.BCB.PIX0100"},
      {std::string(77, 'k'), "10", "26990014BR.GOV.BCB.PIX0177" + std::string(77, 'k')},
      {"k", "1234.5", "54071234.50"},
      {"k", "0.005", "54040.01"},
      {"k", "1", "5925EMPRESA COM UM NOME DE QU6015CIDADE DE VINTE"},
  };
  for (const auto& c : casos) {
    const std::string payload = TPix(Linha(c.chave, c.valor), Conn()).PayLoadEstatico();
    EXPECT_NE(payload.find(c.trecho), std::string::npos) << c.chave << " " << c.valor << ": " << payload;
    EsperarCrcValido(payload);
  }
}

TEST_F(PixCode, BeneficiaryIsPlainAsciiOrEmpty) {
  Empresa("José & Irmãos Ltda º", "São Paulo");
  TPix pix(Linha("k", "1"), Conn());
  // Accented letters become their plain letter and the ampersand stays, but º has no replacement
  // and is dropped, which leaves the blank before it at the end.
  EXPECT_EQ(pix.NomeBeneficiario(), "Jose & Irmaos Ltda ");
  EXPECT_EQ(pix.CidadeBeneficiario(), "Sao Paulo");
  const std::string payload = pix.PayLoadEstatico();
  // The length 09 counts the cleaned text. In UTF-8 the original city takes ten bytes, so
  // measuring before the cleaning would shift the fields that follow.
  EXPECT_NE(payload.find("6009Sao Paulo62"), std::string::npos) << payload;
  EsperarCrcValido(payload);

  Exec("DELETE FROM empresa");
  EXPECT_EQ(TPix(Linha("k", "1"), Conn()).NomeBeneficiario(), "");
}

// The data objects of a payload as a reader takes them: two-digit ID, two-digit length, value, up to the CRC.
// Empty when a length does not fit or the CRC does not match.
std::vector<std::pair<std::string, std::string>> CamposEmv(const std::string& payload) {
  std::vector<std::pair<std::string, std::string>> campos;
  size_t i = 0;
  // One to three leftover characters cannot form a header, so they end the loop and are rejected
  // by the position check after it.
  while (i + 4 <= payload.size()) {
    const std::string id = payload.substr(i, 2), tamanho = payload.substr(i + 2, 2);
    // Checked before std::stoul, which would accept a sign or a leading blank and throw on
    // letters.
    if (tamanho.find_first_not_of("0123456789") != std::string::npos) return {};
    const size_t n = std::stoul(tamanho);
    // substr would silently shorten a value that runs past the end, so the length is compared
    // first.
    if (i + 4 + n > payload.size()) return {};
    campos.emplace_back(id, payload.substr(i + 4, n));
    i += 4 + n;
  }
  if (i != payload.size() || campos.empty() || campos.back().first != "63") return {};
  char crc[8];
  // A non-empty list means at least four characters were read, so size() - 4 cannot wrap.
  std::snprintf(crc, sizeof crc, "%04X", CRC16CCITT(payload.substr(0, payload.size() - 4)));
  if (campos.back().second != crc) return {};
  return campos;
}

TEST_F(PixCode, AmountNameAndCityMakeAPayloadAReaderAcceptsOrAClearRefusal) {
  // Amounts that come to zero cents, such as 0.004, leave field 54 out, whereas negative amounts
  // and a blank name or city are refused.
  const struct {
    const char* valor;
    const char* nome;
    const char* cidade;
    const char* campo54;  // null: no field 54
    const char* recusa;   // part of the message, or null
  } casos[] = {
      {"10", "Fulano de Tal", "BRASILIA", "10.00", nullptr},
      {"0.01", "Fulano de Tal", "BRASILIA", "0.01", nullptr},
      {"0", "Fulano de Tal", "BRASILIA", nullptr, nullptr},
      {"0.004", "Fulano de Tal", "BRASILIA", nullptr, nullptr},
      {"-5", "Fulano de Tal", "BRASILIA", nullptr, "Valor do PIX não pode ser negativo."},
      {"-0.01", "Fulano de Tal", "BRASILIA", nullptr, "Valor do PIX não pode ser negativo."},
      {"10", "", "BRASILIA", nullptr, "razão social"},
      {"10", "º º", "BRASILIA", nullptr, "razão social"},  // only blanks left after the ASCII cleaning
      {"10", "Fulano de Tal", "", nullptr, "cidade"},
      {"10", "Fulano de Tal", "   ", nullptr, "cidade"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.valor) + "|" + c.nome + "|" + c.cidade);
    Empresa(c.nome, c.cidade);
    TPix pix(Linha(kChaveExemplo, c.valor), Conn());
    if (c.recusa) {
      try {
        const std::string payload = pix.PayLoadEstatico();
        // Reached only when no exception came; the failure shows the payload that should have been
        // refused.
        ADD_FAILURE() << "written: " << payload;
      } catch (const EParamError& e) {
        EXPECT_NE(std::string(e.what()).find(c.recusa), std::string::npos) << e.what();
      }
      continue;
    }
    const auto campos = CamposEmv(pix.PayLoadEstatico());
    ASSERT_FALSE(campos.empty()) << pix.PayLoadEstatico();
    std::vector<std::string> ids;
    for (const auto& [id, valor] : campos) {
      ids.push_back(id);
      EXPECT_FALSE(valor.empty()) << "field " << id;
      if (id == "54") {
        // "(none)" can equal no amount, so a field 54 that appears in a case expecting none fails
        // here.
        EXPECT_EQ(valor, c.campo54 ? c.campo54 : "(none)");
      }
    }
    std::vector<std::string> esperados{"00", "26", "52", "53", "54", "58", "59", "60", "62", "63"};
    // Position 4 is "54" in the list 00, 26, 52, 53, 54; the order of the remaining fields is
    // still compared.
    if (!c.campo54) esperados.erase(esperados.begin() + 4);
    EXPECT_EQ(ids, esperados);
  }
  Empresa("Fulano de Tal", "BRASILIA");
  // The dynamic request refuses a negative amount too, through its own method.
  TPix dinamico(Linha(kChaveExemplo, "-5", "D"), Conn());
  EXPECT_THROW(dinamico.JsonQrCodeBody(), EParamError);
}

TEST_F(PixCode, AKeyLongerThanTheFieldAllowsMakesNoPayload) {
  Empresa("Fulano de Tal", "BRASILIA");
  // One character more than the limit would make field 26 4+14+4+78 = 100 long, which two digits
  // cannot express.
  TPix pix(Linha(std::string(78, 'k'), "10"), Conn());
  try {
    pix.PayLoadEstatico();
    FAIL() << "a 78-character key was written";
  } catch (const EParamError& e) {
    EXPECT_NE(std::string(e.what()).find("77"), std::string::npos) << e.what();
  }
}

}  // namespace
