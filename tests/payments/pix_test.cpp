#include "payments/pix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "payments_db_test.h"
#include "platform/rtl/exception.h"

namespace {

const char* const kChaveExemplo = "123e4567-e12b-12d1-a456-426655440000";

class PixCode : public paytest::PaymentsDbTest {
 protected:
  void Empresa(const std::string& nome, const std::string& cidade) {
    Exec("DELETE FROM empresa");
    db::TQuery q(Conn(), "INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, cidade) VALUES (:nome, 'F', '', :cidade)");
    q.ParamByName("nome") = Variant(nome);
    q.ParamByName("cidade") = Variant(cidade);
    q.ExecSQL();
  }
  static TFormaPgtoDto Linha(const std::string& chave, const char* valor, const char* tipoPix = "E") {
    TFormaPgtoDto linha;
    linha.ChavePix = chave;
    linha.Valor = Currency::Parse(valor);
    linha.TipoPix = tipoPix;
    return linha;
  }
  // Any reader recomputes the four upper-case digits from everything up to "6304".
  static void EsperarCrcValido(const std::string& payload) {
    ASSERT_GE(payload.size(), 8u);
    ASSERT_EQ(payload.substr(payload.size() - 8, 4), "6304");
    char crc[8];
    std::snprintf(crc, sizeof crc, "%04X", CRC16CCITT(payload.substr(0, payload.size() - 4)));
    EXPECT_EQ(payload.substr(payload.size() - 4), crc);
  }
};

TEST(PixCrc, MatchesTheCheckValueAndTheCentralBanksExample) {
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
  EXPECT_EQ(pix.PayLoadEstatico(),
            "00020126580014BR.GOV.BCB.PIX0136123e4567-e12b-12d1-a456-426655440000520400005303986540510.005802BR5913"
            "Fulano de Tal6008BRASILIA62070503***6304CA88");
  for (const char* tipo : {"", "D", "e"}) EXPECT_EQ(TPix(Linha(kChaveExemplo, "10", tipo), Conn()).Tipo, tpDinamico);
}

TEST_F(PixCode, FieldsTakeTheirLengthsAndLimits) {
  Empresa("EMPRESA COM UM NOME DE QUARENTA LETRAS..", "CIDADE DE VINTE LETR");
  const struct {
    std::string chave;
    const char* valor;
    std::string trecho;
  } casos[] = {
      {"123456789", "10", "26310014BR.GOV.BCB.PIX0109123456789"},
      {"", "10", "26220014BR.GOV.BCB.PIX0100"},
      {std::string(77, 'k'), "10", "26990014BR.GOV.BCB.PIX0177" + std::string(77, 'k')},
      {"k", "0", "54040.00"},
      {"k", "1234.5", "54071234.50"},
      {"k", "0.005", "54040.01"},
      {"k", "-5", "540505.00"},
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
  EXPECT_EQ(pix.NomeBeneficiario(), "Jose & Irmaos Ltda ");
  EXPECT_EQ(pix.CidadeBeneficiario(), "Sao Paulo");
  const std::string payload = pix.PayLoadEstatico();
  EXPECT_NE(payload.find("6009Sao Paulo62"), std::string::npos) << payload;
  EsperarCrcValido(payload);

  Exec("DELETE FROM empresa");
  const std::string semEmpresa = TPix(Linha("k", "1"), Conn()).PayLoadEstatico();
  EXPECT_NE(semEmpresa.find("5802BR5900600062070503***6304"), std::string::npos) << semEmpresa;
  EsperarCrcValido(semEmpresa);
}

TEST_F(PixCode, AKeyLongerThanTheFieldAllowsMakesNoPayload) {
  Empresa("Fulano de Tal", "BRASILIA");
  TPix pix(Linha(std::string(78, 'k'), "10"), Conn());
  try {
    pix.PayLoadEstatico();
    FAIL() << "a 78-character key was written";
  } catch (const EParamError& e) {
    EXPECT_NE(std::string(e.what()).find("77"), std::string::npos) << e.what();
  }
}

}  // namespace
