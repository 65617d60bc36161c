/*
 * Checks how an answer from the SiTef dialogue turns numbered fields into typed properties. Fields
 * are stored in Conteudo first, and the properties are read once ConteudoToProperty has mapped
 * them, so store, map and read come in that order. Amounts under 899 are written straight to
 * Conteudo, beside the fields the library would send. The last cases look at the masked text and
 * at the object the component creates.
 */
#include "payments/tef/tefd_clisitef_resp.h"

#include <gtest/gtest.h>

#include "payments/tef/tefd.h"
#include "payments/tef/tefd_clisitef.h"
#include "platform/rtl/datetime.h"

namespace {

// An answer filled as the manager fills it, then mapped.
std::unique_ptr<TDAZoTEFDRespCliSiTef> RespostaSiTef(const std::vector<std::pair<int, std::string>>& campos) {
  auto resp = std::make_unique<TDAZoTEFDRespCliSiTef>();
  for (const auto& [id, valor] : campos) resp->GravaInformacao(id, valor);
  resp->ConteudoToProperty();
  return resp;
}

// Field 600 may occur many times, so its entries are numbered from 001 and both dates survive. 134
// holds a single value at sequence 000, so 222 overwrites 111. The listing comes out in field
// order, not in call order.
TEST(TDAZoTEFDRespCliSiTefTest, RepeatedFieldsTakeTheNextSequenceAndOthersAreReplaced) {
  TDAZoTEFDRespCliSiTef resp;
  resp.GravaInformacao(600, "01012027");
  resp.GravaInformacao(600, "02012027");
  resp.GravaInformacao(134, "111");
  resp.GravaInformacao(134, "222");
  EXPECT_EQ(resp.Conteudo.Conteudo(),
            (std::vector<std::string>{"134-000 = 222", "600-001 = 01012027", "600-002 = 02012027"}));
}

TEST(TDAZoTEFDRespCliSiTefTest, ControlBytesAreStoredEscapedAndReadBack) {
  // A bare line feed and a CR LF pair each end one receipt line. Conteudo keeps the byte as the
  // text \x0A; the split into lines happens in the mapping.
  auto resp = RespostaSiTef({{121, "LINHA 1\nLINHA 2"}, {122, "VIA 2\r\nFIM"}, {133, "123"}});
  EXPECT_EQ(resp->Conteudo.LeInformacao(121, 0).AsString(), "LINHA 1\\x0ALINHA 2");
  EXPECT_EQ(resp->ImagemComprovante1aVia, (std::vector<std::string>{"LINHA 1", "LINHA 2"}));
  EXPECT_EQ(resp->ImagemComprovante2aVia, (std::vector<std::string>{"VIA 2", "FIM"}));
  EXPECT_EQ(resp->QtdLinhasComprovante, 2);
  EXPECT_TRUE(resp->Confirmar);
  EXPECT_TRUE(resp->Sucesso);
  EXPECT_TRUE(resp->TransacaoAprovada());
}

TEST(TDAZoTEFDRespCliSiTefTest, MapsTheModalityAndTheCardFields) {
  struct Caso {
    std::string modalidade;
    bool debito, credito;
    TDAZoTEFRespParceladoPor parcelado;
    TDAZoTEFRespTipoOperacao operacao;
  };
  // 0399 sets neither card flag and becomes opOutras; xx, which is no number, sets neither as well
  // but ends as opAvista.
  const Caso casos[] = {
      {"0203", false, true, parcADM, opParcelado},
      {"0202", false, true, parcLoja, opParcelado},
      {"0100", true, false, parcNenhum, opAvista},
      {"0201", false, true, parcNenhum, opPreDatado},
      {"0399", false, false, parcNenhum, opOutras},
      {"xx", false, false, parcNenhum, opAvista},
  };
  for (const Caso& c : casos) {
    auto resp = RespostaSiTef({{100, c.modalidade}});
    EXPECT_EQ(resp->ModalidadePagto, c.modalidade);
    EXPECT_EQ(resp->Debito, c.debito) << c.modalidade;
    EXPECT_EQ(resp->Credito, c.credito) << c.modalidade;
    EXPECT_EQ(resp->ParceladoPor, c.parcelado) << c.modalidade;
    EXPECT_EQ(resp->TipoOperacao, c.operacao) << c.modalidade;
  }

  auto resp = RespostaSiTef({{29, "True"},
                             {501, "0"},
                             {613, "12345678901234567890123456789012"},
                             {950, "11222333000144"},
                             {951, "1"},
                             {952, "AUT123"},
                             {953, "002"},
                             {1002, "1229"},
                             {1003, "FULANO"},
                             {1190, "4321"},
                             {105, "20261215093000"},
                             {505, "abc"}});
  EXPECT_TRUE(resp->Digitado);
  EXPECT_EQ(resp->TipoPessoa, 'J');
  EXPECT_EQ(resp->CMC7, "12345678901234567890123456789012");
  EXPECT_EQ(resp->Cheque, "123456");
  EXPECT_EQ(resp->NFCeSAT.CNPJCredenciadora, "11222333000144");
  EXPECT_EQ(resp->NFCeSAT.Bandeira, "1");
  EXPECT_EQ(resp->NFCeSAT.Autorizacao, "AUT123");
  EXPECT_EQ(resp->NFCeSAT.CodCredenciadora, "002");
  EXPECT_EQ(resp->NFCeSAT.DataExpiracao, "1229");
  EXPECT_EQ(resp->NFCeSAT.DonoCartao, "FULANO");
  EXPECT_EQ(resp->NFCeSAT.UltimosQuatroDigitos, "4321");
  EXPECT_DOUBLE_EQ(resp->DataHoraTransacaoHost, EncodeDateTime(2026, 12, 15, 9, 30, 0));
  EXPECT_EQ(resp->QtdParcelas, 0);  // malformed: 0, nothing raised
  // This answer has no transaction number in 133 and no receipt text, both of which the approved
  // answer in the test above carries.
  EXPECT_FALSE(resp->Sucesso);
  EXPECT_FALSE(resp->Confirmar);
  EXPECT_EQ(RespostaSiTef({{501, "1"}})->TipoPessoa, 'F');
}

TEST(TDAZoTEFDRespCliSiTefTest, TheDiscountLowersTheInternalAmount) {
  TDAZoTEFDRespCliSiTef resp;
  // Amounts are in cents: 10000 is 100.00 and the discount of 500 is 5.00, which leaves 95.00.
  resp.Conteudo.GravaInformacao(899, 103, "10000");
  resp.GravaInformacao(4029, "500");
  resp.ConteudoToProperty();
  EXPECT_DOUBLE_EQ(resp.ValorTotal, 95.0);
  EXPECT_DOUBLE_EQ(resp.Desconto, 5.0);
  // Mapping again (as Assign does) gives the same amount.
  TDAZoTEFDRespCliSiTef copia;
  // The stored 10000 has to survive the mapping. Were the net amount written back, the copy would
  // take off 5.00 again and end at 90.00.
  copia.Assign(resp);
  EXPECT_DOUBLE_EQ(copia.ValorTotal, 95.0);
}

TEST(TDAZoTEFDRespCliSiTefTest, InstalmentsWithoutTheirFieldsShareTheAmountEvenly) {
  TDAZoTEFDRespCliSiTef resp;
  resp.Conteudo.GravaInformacao(899, 103, "10000");
  resp.GravaInformacao(105, "20261210120000");
  resp.GravaInformacao(505, "3");
  resp.GravaInformacao(134, "999");
  resp.ConteudoToProperty();
  ASSERT_EQ(resp.Parcelas.size(), 3u);
  const TDateTime host = EncodeDateTime(2026, 12, 10, 12, 0, 0);
  // 100.00 over 3 is cut to 33.33, and the last instalment takes the leftover cent so that the sum
  // is 100.00 again.
  const double valores[] = {33.33, 33.33, 33.34};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(resp.Parcelas[i].Valor, valores[i]) << i;
    // A TDateTime counts days, so the due dates fall 30, 60 and 90 days after the host time; the
    // first is 9 January 2027 at noon.
    EXPECT_DOUBLE_EQ(resp.Parcelas[i].Vencimento, host + 30.0 * (i + 1)) << i;
    EXPECT_EQ(resp.Parcelas[i].NSUParcela, "999");
  }
}

TEST(TDAZoTEFDRespCliSiTefTest, CardDataNeverLeavesInClear) {
  auto resp = RespostaSiTef({{136, "411111"}, {1002, "1229"}, {1003, "FULANO"}, {1190, "4321"}, {134, "777"}});
  const std::string texto = resp->TextoProtegido();
  for (const char* dado : {"411111", "1229", "FULANO", "4321"}) EXPECT_EQ(texto.find(dado), std::string::npos) << dado;
  // The mask keeps the field number readable and replaces just the value. 134 is not card data and
  // stays as it is.
  EXPECT_NE(texto.find("1003-000 = ******"), std::string::npos);
  EXPECT_NE(texto.find("134-000 = 777"), std::string::npos);
}

TEST(TDAZoTEFDRespCliSiTefTest, IsTheRegisteredAnswerOfTheSiTefKind) {
  // The component registers the SiTef manager and its answer when it is created.
  TDAZoTEFD tefd;
  EXPECT_EQ(tefd.TEFCliSiTef().Name(), "CliSiTef");
  auto resp = tefd.TEFCliSiTef().CriarResposta(gpCliSiTef);
  // CriarResposta returns a more general type, so the cast is what proves that the SiTef class was
  // created.
  EXPECT_NE(dynamic_cast<TDAZoTEFDRespCliSiTef*>(resp.get()), nullptr);
  EXPECT_EQ(resp->TipoGP, gpCliSiTef);
}

}  // namespace
