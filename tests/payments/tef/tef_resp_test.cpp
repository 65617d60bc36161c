/*
 * Checks the answer object, whose properties are derived from stored lines, and the list of
 * pending answers. A subclass supplies ConteudoToProperty, which Assign runs after copying the
 * lines and which a failed LeArquivo never reaches. The 899 lines hold the program's own data
 * about an answer, and ProcessarTipoInterno turns them into properties. The last case checks the
 * sums over the list.
 */
#include "payments/tef/tef_resp.h"

#include <gtest/gtest.h>

namespace {

// Derives one property from the lines, as a manager's answer does.
class TRespTeste : public TDAZoTEFResp {
 public:
  void ConteudoToProperty() override {
    ++chamadas;
    NSU = Conteudo.LeInformacao(134, 0).AsString();
    for (int i = 0; i < Conteudo.Count(); ++i) ProcessarTipoInterno(Conteudo.GetLinha(i));
  }
  int chamadas = 0;
};

TEST(TDAZoTEFRespTest, LinhasInternasPreenchemAsPropriedades) {
  TRespTeste r;
  r.Conteudo.GravaInformacao(899, 1, "s");
  r.Conteudo.GravaInformacao(899, 100, "CRT");
  r.Conteudo.GravaInformacao(899, 101, "77");
  r.Conteudo.GravaInformacao(899, 102, "NF 12");
  r.Conteudo.GravaInformacao(899, 103, "10000");
  r.Conteudo.GravaInformacao(899, 104, "REDE");
  r.Conteudo.GravaInformacao(899, 500, "3");
  r.Conteudo.GravaInformacao(899, 501, "x");
  r.Conteudo.GravaInformacao(899, 502, "SER");
  r.Conteudo.GravaInformacao(899, 503, "LOJA");
  r.Conteudo.GravaInformacao(899, 999, "ignorado");
  // The amount in 899-103 is in cents and is added to what is there: 5 + 10000 / 100 = 105.
  // Running the derivation twice would count it twice.
  r.ValorTotal = 5;
  r.ConteudoToProperty();
  // The line holds a lower-case "s", which counts as yes.
  EXPECT_TRUE(r.CNFEnviado());
  EXPECT_EQ(r.Header(), "CRT");
  EXPECT_EQ(r.ID(), 77);
  EXPECT_EQ(r.DocumentoVinculado, "NF 12");
  EXPECT_DOUBLE_EQ(r.ValorTotal, 105);
  EXPECT_EQ(r.Rede, "REDE");
  EXPECT_EQ(r.IdPagamento, 3);
  // "x" is not a number, so it reads as 0 without an error.
  EXPECT_EQ(r.IdRespostaFiscal, 0);
  EXPECT_EQ(r.SerialPOS, "SER");
  EXPECT_EQ(r.Estabelecimento, "LOJA");
}

TEST(TDAZoTEFRespTest, CNFEnviadoGravaALinha) {
  TDAZoTEFResp r;
  r.SetCNFEnviado(true);
  EXPECT_EQ(r.Conteudo.LeInformacao(899, 1).AsString(), "S");
  r.SetCNFEnviado(false);
  EXPECT_EQ(r.Conteudo.Conteudo(), (std::vector<std::string>{"899-001 = N"}));
  EXPECT_FALSE(r.CNFEnviado());
  r.SetArqBackup("  /tmp/x  ");
  EXPECT_EQ(r.ArqBackup(), "/tmp/x");
}

TEST(TDAZoTEFRespTest, AssignCopiaEChamaASubclasse) {
  TRespTeste origem;
  origem.Conteudo.GravaInformacao(134, 0, "998877");
  origem.Conteudo.GravaInformacao(899, 100, "ADM");
  origem.BIN = "412345";
  origem.ImagemComprovante1aVia = {"a", "b"};
  origem.Parcelas.push_back({45000, 33.33, "1"});
  origem.CorrespBancarios.Itens.push_back({});
  origem.CorrespBancarios.TotalTitulos = 2;
  origem.NFCeSAT.Bandeira = "01";
  origem.TipoOperacao = opParcelado;

  TRespTeste copia;
  copia.Assign(origem);
  EXPECT_EQ(copia.chamadas, 1);
  EXPECT_EQ(copia.Conteudo.Conteudo(), origem.Conteudo.Conteudo());
  // The source never ran its own derivation and its NSU was not set, so this value can only come
  // from the copied lines.
  EXPECT_EQ(copia.NSU, "998877");
  EXPECT_EQ(copia.Header(), "ADM");
  // No line carries this one; Assign has to copy such fields by themselves.
  EXPECT_EQ(copia.BIN, "412345");
  EXPECT_EQ(copia.ImagemComprovante1aVia, origem.ImagemComprovante1aVia);
  ASSERT_EQ(copia.Parcelas.size(), 1u);
  EXPECT_DOUBLE_EQ(copia.Parcelas[0].Valor, 33.33);
  EXPECT_EQ(copia.CorrespBancarios.Itens.size(), 1u);
  EXPECT_DOUBLE_EQ(copia.CorrespBancarios.TotalTitulos, 2);
  EXPECT_EQ(copia.NFCeSAT.Bandeira, "01");
  EXPECT_EQ(copia.TipoOperacao, opParcelado);
}

TEST(TDAZoTEFRespTest, ClearDeixaBrancoEPrimeirosValores) {
  TDAZoTEFResp r;
  r.Conteudo.GravaInformacao(1, 0, "1");
  r.TipoPessoa = 'J';
  r.ParceladoPor = parcLoja;
  r.TipoOperacao = opPreDatado;
  r.ValorTotal = 3;
  r.Sucesso = true;
  r.NFCeSAT.DonoCartao = "X";
  r.ImagemComprovante2aVia = {"x"};
  r.Clear();
  EXPECT_EQ(r.Conteudo.Count(), 0);
  // The cleared value is a blank character, not a zero one.
  EXPECT_EQ(r.TipoPessoa, ' ');
  EXPECT_EQ(r.ParceladoPor, parcNenhum);
  EXPECT_EQ(r.TipoOperacao, opOutras);
  EXPECT_EQ(r.ValorTotal, 0);
  EXPECT_FALSE(r.TransacaoAprovada());
  EXPECT_EQ(r.NFCeSAT.DonoCartao, "");
  EXPECT_TRUE(r.ImagemComprovante2aVia.empty());
}

TEST(TDAZoTEFRespTest, LeArquivoAusenteDeixaLimpo) {
  TRespTeste r;
  r.NSU = "1";
  EXPECT_THROW(r.LeArquivo("/nao/existe"), EDAZoTEFArquivo);
  // The old value is gone although the read failed, so an earlier answer cannot pass for the new
  // one.
  EXPECT_EQ(r.NSU, "");
  EXPECT_EQ(r.chamadas, 0);
}

TEST(TDAZoTEFRespostasPendentesTest, TotaisPagoEDesconto) {
  TDAZoTEFRespostasPendentes p;
  auto a = std::make_unique<TDAZoTEFResp>();
  a->ValorTotal = 100;
  a->Saque = 20;
  a->Desconto = 1.50;
  auto b = std::make_unique<TDAZoTEFResp>();
  b->ValorTotal = 30.10;
  p.Add(std::move(a));
  p.Insert(0, std::move(b));
  // Withdrawals are taken off and discounts do not enter: 100 + 30.10 - 20 = 110.10.
  EXPECT_DOUBLE_EQ(p.TotalPago(), 110.10);
  // The discount comes back with its sign turned, ready to be added to a total.
  EXPECT_DOUBLE_EQ(p.TotalDesconto(), -1.50);
  EXPECT_DOUBLE_EQ(p[0].ValorTotal, 30.10);
  // With two items, position 5 is past the end and is refused instead of being moved to the last
  // place.
  EXPECT_THROW(p.Insert(5, std::make_unique<TDAZoTEFResp>()), EOutOfRange);
}

}  // namespace
