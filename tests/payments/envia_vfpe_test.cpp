/*
 * Follows card payments of consumer documents from the list of what is still unsent to the
 * identifier stored once they are sent. AbrirDocumentos selects the documents, Grupos joins their
 * account rows, MontarLinha turns a group into a payment line, and GravarLinhas or GravarEnvio
 * writes the outcome back to the rows. A filled IdFila marks a row as reported and takes it out of
 * the list and the groups. The checks before sending answer with a refusal text, where an empty
 * text means that nothing is missing.
 */
#include "payments/envia_vfpe.h"

#include <gtest/gtest.h>

#include "base/config_ini.h"
#include "database/sql_helpers.h"
#include "sat/sat_config.h"
#include "contas_fixture.h"
#include "payments_fixture.h"

namespace {

using paytest::PaymentsDbTest;

TEST(VfpeFormaPgto, GetIdContasPrefersTheTextThenTheIdsThenMinusOne) {
  vfpe::TFormaPgtoDto linha;
  // With neither text nor ids the answer is -1, so it is never blank.
  EXPECT_EQ(linha.GetIdContas(), "-1");
  // The last id does not fit in 32 bits; it must come out whole.
  linha.Contas = {12, 7, 30000000000};
  EXPECT_EQ(linha.GetIdContas(), "12, 7, 30000000000");
  linha.sContas = "12,7";
  EXPECT_EQ(linha.GetIdContas(), "12,7");

  vfpe::TListaFormaPgto lista;
  for (const char* codigo : {"03", "04", "03"}) {
    auto* l = new vfpe::TFormaPgtoDto();
    l->CodTipoPg = codigo;
    lista.Add(l);
  }
  // Find returns the first line with the code, although the third has it too, and compares the
  // text as it stands, so "3" does not find "03".
  EXPECT_EQ(lista.Find("03"), lista[0]);
  EXPECT_EQ(lista.Find("04"), lista[1]);
  EXPECT_EQ(lista.Find("3"), nullptr);
  // Valid positions run from 0 to the count less one: here 0 to 2.
  EXPECT_TRUE(lista.FindIndex(2));
  EXPECT_FALSE(lista.FindIndex(3));
  EXPECT_FALSE(lista.FindIndex(-1));
}

class VfpeSending : public PaymentsDbTest {
 protected:
  void SetUp() override {
    PaymentsDbTest::SetUp();
    if (HasFatalFailure()) return;
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial) VALUES (7, 'MARIA DAS DORES'), (8, 'JOSE')");
  }
  void Documento(int id, const std::string& data, const std::string& hora, const std::string& tpNota = "CFe",
                 const std::string& stMov = "E", int pessoa = 7) {
    // Adding the id to a 19-digit base gives each document its own key of the same length. The
    // number is 100 plus the id, so document 3 is number 103.
    Exec("INSERT INTO movimentacao (idMovimentacao, dtMovimentacao, dtEmissao, hrEmissao, numNF, totalLiquido, "
         "chaveNFe, idPessoa, nomePessoa, stMov, tpNota) VALUES (" +
         std::to_string(id) + ", '" + data + "', '" + data + "', '" + hora + "', " + std::to_string(100 + id) +
         ", 50.00, 'CFe3526031420016600016659" + std::to_string(1000000000000000000LL + id) + "', " +
         std::to_string(pessoa) + ", '" + (pessoa == 7 ? "MARIA DAS DORES" : "JOSE") + "', '" + stMov + "', '" +
         tpNota + "')");
  }
  // One receivable row of a movement; its id.
  int64_t Conta(int mov, const std::string& codTipoPg, const std::string& valor, const std::string& nsu,
                const std::string& autorizacao = "AUT123", int parcela = 1, int qtde = 1,
                const std::string& idFila = "", const std::string& tipo = "C", const std::string& origem = "MOV",
                int maquineta = 0) {
    // An empty idFila is stored as NULL, the state of a row not yet reported. The person is 7 on
    // each row, even when the document belongs to 8, so filtering by customer has to use the
    // document.
    Exec("INSERT INTO contas (tpOrigem, tipo, idOrigem, idPessoa, idCaixa, codTipoPg, valor, parcela, qtdeParcelas, "
         "NumeroControle, NumeroAutorizacaoRede, IdFila, idMaquineta, DonoCartao) VALUES ('" +
         origem + "', '" + tipo + "', " + std::to_string(mov) + ", 7, 1, '" + codTipoPg + "', " + valor + ", " +
         std::to_string(parcela) + ", " + std::to_string(qtde) + ", '" + nsu + "', '" + autorizacao + "', " +
         (idFila.empty() ? "NULL" : "'" + idFila + "'") + ", " + std::to_string(maquineta) + ", 'MARIA')");
    // LAST_INSERT_ID() belongs to the connection, so it must be read on the one that ran the
    // insert, before another insert.
    return std::stoll(Valor("SELECT LAST_INSERT_ID()"));
  }
  // Gives the listed ids in the order of the dataset, so the tests check order as well as content.
  std::vector<std::string> Listados(TDateTime inicio, TDateTime fim, int pessoa) {
    db::TQueryDataSet q(Conn(), "q");
    TEnviaVFPeBlo::AbrirDocumentos(q, inicio, fim, pessoa);
    std::vector<std::string> ids;
    for (const TDocumentoVFPe& d : TEnviaVFPeBlo::Documentos(q)) ids.push_back(std::to_string(d.IdMovimentacao));
    return ids;
  }
};

TEST_F(VfpeSending, TheListHoldsIssuedConsumerDocumentsWithUnreportedCardRowsInThePeriod) {
  // Issued exactly at the start of the period, so it is in; document 2 is one second too early.
  Documento(1, "2026-03-01", "00:00:00");
  Conta(1, "03", "20.00", "111111");
  Documento(2, "2026-02-28", "23:59:59");
  Conta(2, "03", "20.00", "222222");
  // Two unreported card rows, yet the document must be listed once.
  Documento(3, "2026-03-10", "18:00:00", "NFCe", "E", 8);
  Conta(3, "04", "20.00", "333333");
  Conta(3, "04", "5.00", "333334");
  // Documents 4 to 9 each break one condition: movement status C, note type NFe, payment type 01,
  // an IdFila already filled, account type D, and origin VEN in place of MOV.
  Documento(4, "2026-03-02", "10:00:00", "CFe", "C");
  Conta(4, "03", "20.00", "444444");
  Documento(5, "2026-03-02", "10:00:00", "NFe");
  Conta(5, "03", "20.00", "555555");
  Documento(6, "2026-03-02", "10:00:00");
  Conta(6, "01", "20.00", "");
  Documento(7, "2026-03-02", "10:00:00");
  Conta(7, "03", "20.00", "777777", "AUT", 1, 1, "1001");
  Documento(8, "2026-03-02", "10:00:00");
  Conta(8, "03", "20.00", "888888", "AUT", 1, 1, "", "D");
  Documento(9, "2026-03-02", "10:00:00");
  Conta(9, "03", "20.00", "999999", "AUT", 1, 1, "", "C", "VEN");
  // One second after the end of the period. It appears only when the end moves to this very
  // instant, which shows that both limits are inclusive and that date and hour are compared
  // together.
  Documento(10, "2026-03-11", "00:00:00");
  Conta(10, "10", "20.00", "101010");

  const TDateTime inicio = EncodeDateTime(2026, 3, 1, 0, 0, 0);
  const TDateTime fim = EncodeDateTime(2026, 3, 10, 23, 59, 59);
  EXPECT_EQ(Listados(inicio, fim, 0), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(Listados(inicio, fim, 8), std::vector<std::string>{"3"}) << "one customer";
  EXPECT_EQ(Listados(inicio, fim, 9), std::vector<std::string>{});
  EXPECT_EQ(Listados(inicio, EncodeDateTime(2026, 3, 11, 0, 0, 0), 0), (std::vector<std::string>{"1", "3", "10"}));

  db::TQueryDataSet q(Conn(), "q");
  TEnviaVFPeBlo::AbrirDocumentos(q, inicio, fim, 0);
  // Record numbers start at 1, so this is document 3, the second one listed.
  q.SetRecNo(2);
  EXPECT_EQ(q.FieldByName("Cliente").AsString(), "8 - JOSE");
  EXPECT_EQ(q.FieldByName("Número").AsString(), "103");
  EXPECT_EQ(q.FieldByName("Valor").AsCurrency(), Currency(50));
  // The id stays in the dataset for code to read but is hidden from the grid, unlike the key.
  EXPECT_FALSE(q.FieldByName("idMovimentacao").Visible);
  EXPECT_TRUE(q.FieldByName("Chave").Visible);
}

TEST_F(VfpeSending, GroupsJoinRowsByTypeInstalmentsAndNsuAndTheBatchSkipsShortCodes) {
  Documento(1, "2026-03-01", "10:00:00");
  // Two instalments of one sale: same type, instalment count and NSU, so they form one group of
  // 10.00 + 10.50 = 20.50 that keeps both ids.
  const int64_t a = Conta(1, "03", "10.00", "123456", "AUT123", 1, 2);
  const int64_t b = Conta(1, "03", "10.50", "123456", "AUT123", 2, 2);
  // Same type as the next row but another NSU, so each gets its own group. Each also has one code
  // of a single character, which matters only for the batch.
  const int64_t c = Conta(1, "04", "7.00", "1");
  const int64_t d = Conta(1, "04", "3.00", "654321", "A");
  // Left out of both calls: this row already has an IdFila, and the next is not a card payment.
  Conta(1, "03", "9.00", "999999", "AUT", 1, 1, "2002");
  Conta(1, "01", "9.00", "");
  const int64_t e = Conta(1, "10", "4.00", "777777", "AUT777", 1, 1, "", "C", "MOV", 3);

  TEnviaVFPeBlo blo(Conn());
  std::vector<TGrupoPagamentoVFPe> todos = blo.Grupos(1, false);
  ASSERT_EQ(todos.size(), 4u);
  EXPECT_EQ(todos[0].CodTipoPg, "03");
  EXPECT_EQ(todos[0].Descricao, "CARTAO CREDITO");
  EXPECT_EQ(todos[0].Valor, Currency::Parse("20.5"));
  EXPECT_EQ(todos[0].QtdeParcelas, 2);
  EXPECT_EQ(todos[0].NSU, "123456");
  EXPECT_EQ(todos[0].IdContas, (std::vector<int64_t>{a, b}));
  EXPECT_EQ(todos[0].TextoIdContas, std::to_string(a) + "," + std::to_string(b));
  // The code has no leading zero here, although the payment type is "03".
  EXPECT_EQ(todos[0].TPag, "3");
  EXPECT_EQ(todos[1].IdContas, std::vector<int64_t>{c});
  EXPECT_EQ(todos[2].IdContas, std::vector<int64_t>{d});
  EXPECT_EQ(todos[3].IdContas, std::vector<int64_t>{e});
  // The machine recorded on the row travels with the group and later takes precedence over the
  // configured one.
  EXPECT_EQ(todos[3].IdMaquineta, 3);

  // With true, groups with too short an NSU or authorisation are dropped: c has NSU "1" and d has
  // authorisation "A", which leaves two of the four.
  std::vector<TGrupoPagamentoVFPe> lote = blo.Grupos(1, true);
  ASSERT_EQ(lote.size(), 2u) << "NSU \"1\" and authorisation \"A\" stay out of the batch";
  EXPECT_EQ(lote[0].IdContas, (std::vector<int64_t>{a, b}));
  EXPECT_EQ(lote[1].IdContas, std::vector<int64_t>{e});
}

TEST_F(VfpeSending, ALineTakesTheGroupAndTheTefMachineOnlyWhenItHasNone) {
  TGrupoPagamentoVFPe g;
  g.CodTipoPg = "03";
  g.Descricao = "CARTAO CREDITO";
  g.Valor = Currency(20);
  g.QtdeParcelas = 2;
  g.NSU = "123456";
  g.NumeroAutorizacaoRede = "AUT";
  g.InstituicaoFinanceira = "BANCO";
  g.IdContas = {4, 5};
  g.TextoIdContas = "4,5";
  g.TPag = "3";
  g.CodigoBandeira = 6;
  TEnviaVFPeBlo blo(Conn());
  std::string recusa;

  // The flag asks for a TEF line, which needs a machine. Neither the group nor the configuration
  // has one, so no line is returned and recusa gives the reason.
  auto linha = blo.MontarLinha(g, true, recusa);
  EXPECT_FALSE(linha);
  EXPECT_EQ(recusa, "Informe a ID da maquineta TEF em: Manutenção > Configurações > TEF");
  // Without the flag a line may have machine 0. Success also clears the refusal left by the call
  // before, so recusa can be reused.
  linha = blo.MontarLinha(g, false, recusa);
  ASSERT_TRUE(linha);
  EXPECT_EQ(recusa, "");
  EXPECT_EQ(linha->IdMaquineta, 0);
  EXPECT_EQ(linha->IdBandeira, 0) << "the sending dialog fills the brand";

  // The same object picks up the new setting, so the machine is not remembered from the refused
  // call.
  SetConfig("TEF", "IdMaquinetaTef", Variant(int32_t{5}), Conn(), true);
  linha = blo.MontarLinha(g, true, recusa);
  ASSERT_TRUE(linha);
  EXPECT_EQ(linha->IdMaquineta, 5);
  EXPECT_EQ(linha->fTipoNFCe, TTipoNFCe::CartaoCredito);
  EXPECT_EQ(linha->Valor, Currency(20));
  EXPECT_EQ(linha->QtdeParcelas, 2);
  EXPECT_EQ(linha->NumeroControle, "123456");
  EXPECT_EQ(linha->InstituicaoFinanceira, "BANCO");
  EXPECT_EQ(linha->Contas, (std::vector<int64_t>{4, 5}));
  // The group's text is carried over and wins over the id list, hence no space after the comma.
  EXPECT_EQ(linha->GetIdContas(), "4,5");
  // The group now has machine 2, which must win over the configured 5.
  g.IdMaquineta = 2;
  // A payment code that cannot be read as a number does not refuse the line; its type falls back
  // to Dinheiro.
  g.TPag = "x";
  linha = blo.MontarLinha(g, true, recusa);
  ASSERT_TRUE(linha);
  EXPECT_EQ(linha->IdMaquineta, 2) << "the rows' own machine";
  EXPECT_EQ(linha->fTipoNFCe, TTipoNFCe::Dinheiro) << "a code that is no number";
}

TEST_F(VfpeSending, TheWriteBackBindsEveryValueAndTouchesOnlyTheLinesRows) {
  Documento(1, "2026-03-01", "10:00:00");
  const int64_t a = Conta(1, "03", "10.00", "123456");
  const int64_t b = Conta(1, "03", "10.00", "123456");
  const int64_t outra = Conta(1, "04", "10.00", "654321");
  Conn().Commit();
  vfpe::TListaFormaPgto linhas;
  auto* l = new vfpe::TFormaPgtoDto();
  linhas.Add(l);
  // These ids alone choose the rows to update.
  l->Contas = {a, b};
  l->sContas = std::to_string(a) + ") OR (1=1";  // display text only: never reaches the statement
  // Quotes, a backslash and a line break run through the values below; each must be stored
  // unchanged, which holds only if they are bound and not pasted into the SQL.
  l->IdPagamento = "10'01";
  l->NumeroControle = "123456";
  l->IdMaquineta = 3;
  l->IdBandeira = 2;
  l->NumeroAutorizacaoRede = "A\"B";
  l->BinCartao = "412345";
  l->DonoCartao = "JOANA D'ARC\r\nX";
  l->DataExpiracao = "12/29";
  l->InstituicaoFinanceira = "BANCO \\ SUL";
  l->UltimosQuatroDigitos = "4321";
  // A line without ids must update nothing. Were its missing list taken as no condition, 9999
  // would land on other rows.
  auto* vazia = new vfpe::TFormaPgtoDto();
  vazia->IdPagamento = "9999";
  linhas.Add(vazia);

  TEnviaVFPeBlo blo(Conn());
  blo.GravarLinhas(linhas);
  // A second connection sees only committed data, so this also proves that GravarLinhas commits by
  // itself.
  auto outra_conexao = Connect();
  // CONCAT_WS skips NULL, so a value that was not written would shorten the text and fail the
  // comparison.
  EXPECT_EQ(Valor(*outra_conexao,
                  "SELECT GROUP_CONCAT(CONCAT_WS('|', IdFila, NumeroControle, idMaquineta, CodigoBandeira, "
                  "NumeroAutorizacaoRede, BinCartao, DonoCartao, DataExpiracao, InstituicaoFinanceira, "
                  "UltimosQuatroDigitos) ORDER BY idConta SEPARATOR ';') FROM contas WHERE idConta IN (" +
                      std::to_string(a) + ", " + std::to_string(b) + ")"),
            "10'01|123456|3|2|A\"B|412345|JOANA D'ARC\r\nX|12/29|BANCO \\ SUL|4321;"
            "10'01|123456|3|2|A\"B|412345|JOANA D'ARC\r\nX|12/29|BANCO \\ SUL|4321");
  EXPECT_EQ(Valor(*outra_conexao, "SELECT IFNULL(IdFila, '<null>') FROM contas WHERE idConta = " +
                                      std::to_string(outra)),
            "<null>");

  // Only IdContas is filled, so GravarEnvio must find the rows by the ids and not by the group's
  // text. It too commits, as the fresh connection shows.
  TGrupoPagamentoVFPe g;
  g.IdContas = {outra};
  blo.GravarEnvio(g, "77", 4);
  EXPECT_EQ(Valor(*Connect(), "SELECT CONCAT(IdFila, '/', idMaquineta) FROM contas WHERE idConta = " +
                                      std::to_string(outra)),
            "77/4");
}

TEST_F(VfpeSending, TheRequestChecksNameWhatIsMissing) {
  TEnviaVFPeBlo blo(Conn());
  std::string recusa;
  // The request comes back filled in even when refused. The key is checked first, and a missing
  // establishment setting gets a default, so it is not what is reported.
  TRequisicaoVFPe tef = blo.RequisicaoTEF(recusa);
  EXPECT_EQ(recusa, "Informe a Chave Requisição nas Configurações");
  EXPECT_EQ(tef.Serial, "TEF");
  EXPECT_EQ(tef.CodigoEstabelecimento, "00000000");
  SetConfig("TEF", "ChaveRequisicao", Variant(std::string("CHAVE-1")), Conn(), true);
  // A stored blank differs from a missing setting: no default replaces it, and it is refused as
  // empty.
  SetConfig("TEF", "CodigoLoja", Variant(std::string(" ")), Conn(), true);
  blo.RequisicaoTEF(recusa);
  EXPECT_EQ(recusa, "Informe o Código do Estabelecimento nas Configurações");
  SetConfig("TEF", "CodigoLoja", Variant(std::string("LOJA9")), Conn(), true);
  SetConfig("TEF", "IdMaquinetaTef", Variant(int32_t{6}), Conn(), true);
  tef = blo.RequisicaoTEF(recusa);
  EXPECT_EQ(recusa, "");
  EXPECT_EQ(tef.ChaveRequisicao, "CHAVE-1");
  EXPECT_EQ(tef.CodigoEstabelecimento, "LOJA9");
  EXPECT_EQ(tef.IdMaquineta, 6);
  EXPECT_TRUE(tef.TEF);

  // The POS check works on the request alone and reports one gap at a time, in the order key,
  // establishment, serial; each field filled in uncovers the next message.
  TRequisicaoVFPe pos;
  EXPECT_EQ(TEnviaVFPeBlo::ConferirRequisicaoPOS(pos), "Informe a Chave Requisição no cadastro da Maquineta POS");
  pos.ChaveRequisicao = "K";
  EXPECT_EQ(TEnviaVFPeBlo::ConferirRequisicaoPOS(pos),
            "Informe o Código do Estabelecimento no cadastro da Maquineta POS");
  pos.CodigoEstabelecimento = "E";
  EXPECT_EQ(TEnviaVFPeBlo::ConferirRequisicaoPOS(pos), "Informe o Serial do POS no cadastro da Maquineta POS");
  pos.Serial = "S";
  EXPECT_EQ(TEnviaVFPeBlo::ConferirRequisicaoPOS(pos), "");
}

// ConferirSAT is given no connection, so these tests use the fixture that also sets up the
// program's data module.
class VfpeSat : public paytest::ContasDbTest {};

TEST_F(VfpeSat, TheSatChecksNeedTheEquipmentAndTheValidatorKey) {
  // Drops the single shared instance so that settings from an earlier test cannot satisfy the
  // checks. This must come before GetInstance, because sat refers into the new instance.
  TConfigSATBlo::DeleteInstance();
  TSatConfig& sat = TConfigSATBlo::GetInstance().Sat();
  EXPECT_EQ(TEnviaVFPeBlo::ConferirSAT(), "Selecione o equipamento SAT em configurações");
  // The change is made on the shared instance itself, and the next check sees it without any save.
  sat.SetEquipamentoSAT(2);
  EXPECT_EQ(TEnviaVFPeBlo::ConferirSAT(), "Informe a Chave de Acesso do Validador nas Configurações");
  sat.SetChaveAcessoValidador("chave");
  EXPECT_EQ(TEnviaVFPeBlo::ConferirSAT(), "");
}

}  // namespace
