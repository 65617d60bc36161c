/*
 * Pins how TEF request and answer records turn properties into coded lines such as "000-000 = CRT"
 * and back, how card data is masked, and how a file is deleted with a check. Requests are filled
 * through setters and compared as lines. Answers go the other way: lines are loaded first, then
 * ConteudoToProperty maps them, and only after that do the mapped properties hold values. The
 * expected vectors check the order of the lines as well as their text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "payments/tef/tefd.h"
#include "platform/rtl/datetime.h"
#include "support/temp_dir.h"
#include "tefd_fixture.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Linhas(const TDAZoTEFArquivo& a) { return a.Conteudo(); }

TEST(TDAZoTEFDReqTest, WritesEachPropertyUnderItsCode) {
  TDAZoTEFDReq req;
  EXPECT_EQ(req.TipoPessoa(), 'F');
  req.SetHeader("CRT");
  // Only the digits are kept: "12.345-6" is stored as 123456.
  req.SetDocumentoVinculado("12.345-6");
  // Amounts are written in cents without a separator and padded to at least three digits, so 0.05
  // becomes 005.
  req.SetValorTotal(0.05);
  // Zero counts as a value here and gets its line; it is not mistaken for an empty one.
  req.SetMoeda(0);
  req.SetNSU("  123 ");
  // One setter fills two lines, the day as ddmmyyyy under 022 and the time as hhmmss under 023.
  req.SetDataHoraTransacaoComprovante(EncodeDateTime(2026, 3, 4, 5, 6, 7));
  req.SetCheque("000111");
  EXPECT_EQ(Linhas(req.Conteudo), (std::vector<std::string>{"000-000 = CRT", "002-000 = 123456", "003-000 = 005",
                                                             "004-000 = 0", "012-000 = 123", "022-000 = 04032026",
                                                             "023-000 = 050607", "038-000 = 000111"}));
  EXPECT_EQ(req.NSU(), "123");

  // An empty value only removes its line.
  req.SetNSU("");
  req.SetDocumentoVinculado("abc");
  EXPECT_EQ(req.Conteudo.Count(), 6);
  // Reading an absent line yields a single space, not an empty string.
  EXPECT_EQ(req.Conteudo.LeInformacao(12, 0).AsString(), " ");

  req.SetTipoPessoa('J');
  req.Clear();
  EXPECT_EQ(req.Conteudo.Count(), 0);
  EXPECT_EQ(req.TipoPessoa(), 'F');
  EXPECT_EQ(req.Header(), "");
  EXPECT_EQ(req.ValorTotal(), 0);
}

TEST(TDAZoTEFDRespTXTTest, MapsTheTableAndTheReceiptCopies) {
  TDAZoTEFDRespTXT resp;
  // Amounts arrive in cents: 12345 maps to 123.45 and the second instalment, 6172, to 61.72. The
  // 899 lines are out of numeric order and must still be found.
  resp.Conteudo.SetConteudo({"000-000 = CRT", "001-000 = 17", "002-000 = 998877", "003-000 = 12345",
                             "009-000 = 0", "010-000 = REDECARD", "010-004 = 541234", "010-005 = 9876",
                             "011-000 = 11", "012-000 = 000555", "017-000 = 1", "018-000 = 2", "019-001 = 16012027",
                             "019-002 = 16022027", "020-001 = 6173", "020-002 = 6172", "021-001 = 1",
                             "022-000 = 15122026", "023-000 = 143015", "027-000 = FIN", "028-000 = 2",
                             "029-001 = \"VIA LOJA\"", "029-002 = \"TOTAL\"", "029-003 = \"VIA CLIENTE\"",
                             "029-004 = linha", "029-005 =  ", "300-001 = 12/29", "300-002 = MARIA",
                             "601-000 = 2", "899-002 = 03", "899-003 = 2", "899-001 = S", "999-999 = 0"});
  resp.ConteudoToProperty();
  EXPECT_EQ(resp.Header(), "CRT");
  EXPECT_EQ(resp.ID(), 17);
  EXPECT_DOUBLE_EQ(resp.ValorTotal, 123.45);
  EXPECT_EQ(resp.Rede, "REDECARD");
  EXPECT_EQ(resp.BIN, "541234");
  EXPECT_EQ(resp.NFCeSAT.UltimosQuatroDigitos, "9876");
  EXPECT_EQ(resp.NFCeSAT.DataExpiracao, "12/29");
  EXPECT_EQ(resp.NFCeSAT.DonoCartao, "MARIA");
  EXPECT_EQ(resp.NFCeSAT.Bandeira, "2");
  EXPECT_EQ(resp.NSU, "000555");
  EXPECT_EQ(resp.ParceladoPor, parcADM);
  EXPECT_TRUE(resp.Credito);
  EXPECT_EQ(resp.TipoOperacao, opParcelado);
  ASSERT_EQ(resp.Parcelas.size(), 2u);
  EXPECT_DOUBLE_EQ(resp.Parcelas[1].Valor, 61.72);
  EXPECT_EQ(resp.DataHoraTransacaoComprovante, EncodeDateTime(2026, 12, 15, 14, 30, 15));
  // Five receipt lines become two copies of two lines each; the quotes are stripped and the blank
  // 029-005 appears in neither copy.
  EXPECT_EQ(resp.ImagemComprovante1aVia, (std::vector<std::string>{"VIA LOJA", "TOTAL"}));
  EXPECT_EQ(resp.ImagemComprovante2aVia, (std::vector<std::string>{"VIA CLIENTE", "linha"}));
  EXPECT_TRUE(resp.Confirmar);
  EXPECT_TRUE(resp.Sucesso);
  EXPECT_EQ(resp.IndiceFPG_ECF(), "03");
  EXPECT_EQ(resp.OrdemPagamento(), 2);
  EXPECT_TRUE(resp.CNFEnviado());
  EXPECT_TRUE(resp.TrailerOk());

  // A copy maps the same values again (nothing that adds up is counted twice).
  TDAZoTEFDRespTXT copia;
  copia.Assign(resp);
  EXPECT_DOUBLE_EQ(copia.ValorTotal, 123.45);
  EXPECT_EQ(copia.DataHoraTransacaoComprovante, resp.DataHoraTransacaoComprovante);
  EXPECT_EQ(copia.OrdemPagamento(), 2);

  // With only the first copy, the second one equals it.
  TDAZoTEFDRespTXT curta;
  curta.Conteudo.SetConteudo({"028-000 = 2", "029-001 = A", "029-002 = B"});
  curta.ConteudoToProperty();
  EXPECT_EQ(curta.ImagemComprovante2aVia, (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(curta.TrailerOk());
}

TEST(TDAZoTEFDRespTXTTest, TransacaoAprovada) {
  // Zero means approved with one digit or two, and P1 in either letter case. An empty status is
  // not taken as approval.
  const std::pair<const char*, bool> casos[] = {{"00", true}, {"0", true}, {"p1", true}, {"P1", true},
                                                {"5", false}, {"", false}, {"x", false}};
  for (const auto& [status, aprovada] : casos) {
    TDAZoTEFDRespTXT resp;
    resp.StatusTransacao = status;
    EXPECT_EQ(resp.TransacaoAprovada(), aprovada) << status;
  }
}

TEST(TDAZoTEFDRespTXTTest, CardDataIsMaskedInTheProtectedContent) {
  TDAZoTEFDRespTXT resp;
  resp.Conteudo.SetConteudo({"010-000 = REDE", "010-004 = 541234", "010-005 = 9876", "136-000 = 5412",
                             "300-001 = 12/29", "300-002 = JOSÉ", "012-000 = 555"});
  // A mask has one asterisk per character, not per byte: JOSÉ gives four although É takes two
  // bytes in UTF-8. The lines also come back sorted by code, 012-000 moving ahead of 136-000.
  EXPECT_EQ(resp.ConteudoProtegido().Conteudo(),
            (std::vector<std::string>{"010-000 = REDE", "010-004 = ******", "010-005 = ****", "012-000 = 555",
                                      "136-000 = ****", "300-001 = *****", "300-002 = ****"}));
  EXPECT_EQ(resp.TextoProtegido().find("541234"), std::string::npos);
}

TEST(TDAZoTEFDRespTest, CriarRespostaAndTheOwnerRule) {
  // With no manager kind the factory falls back to the text answer; for gpCliSiTef the answer
  // carries that kind.
  EXPECT_NE(dynamic_cast<TDAZoTEFDRespTXT*>(CriarRespostaTEFD(gpNenhum).get()), nullptr);
  EXPECT_EQ(CriarRespostaTEFD(gpCliSiTef)->TipoGP, gpCliSiTef);

  // A plain component as owner is refused in the constructor, so FAIL is reached only if the
  // manager was accepted.
  TDAZoComponent outro;
  try {
    tefdteste::TGerenciadorTeste gp(&outro);
    FAIL();
  } catch (const EDAZoTEFDErro& e) {
    EXPECT_STREQ(e.what(), "TDAZoTEFDClass deve ser criado por TDAZoTEFD");
  }
}

TEST(ApagarArquivoVerificandoTest, EmptyNameMissingFileAndUndeletable) {
  testsupport::TempDir dir;
  EXPECT_NO_THROW(ApagarArquivoVerificando(""));
  EXPECT_NO_THROW(ApagarArquivoVerificando((dir / "nao_existe.tef").string()));
  const std::string arquivo = (dir / "a.tef").string();
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before it is deleted.
  std::ofstream(arquivo) << "x";
  ApagarArquivoVerificando(arquivo);
  EXPECT_FALSE(fs::exists(arquivo));

  // A non-empty folder of the name cannot be deleted (whatever the user's rights).
  const std::string preso = (dir / "preso.tef").string();
  fs::create_directories(preso + "/dentro");
  try {
    ApagarArquivoVerificando(preso);
    FAIL();
  } catch (const EDAZoTEFArquivo& e) {
    EXPECT_EQ(std::string(e.what()), "Erro ao apagar o arquivo:\r\n" + preso);
  }
}

}  // namespace
