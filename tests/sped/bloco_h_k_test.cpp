#include <gtest/gtest.h>

#include "files_fixture.h"
#include "platform/db/connection.h"
#include "platform/rtl/message_box_codes.h"
#include "sped/bloco_h.h"
#include "sped/bloco_k.h"

namespace {

// Products 12 to 60 of two groups, and the movements that give them their stock.
class EfdEstoque : public efdtest::EfdTest {
 protected:
  void SetUp() override {
    EfdTest::SetUp();
    if (HasFatalFailure()) return;
    Exec("INSERT IGNORE INTO cfops (codCfop, descricao, estoque) VALUES ('1102', 'COMPRA', 0), ('5102', 'VENDA', 0), "
         "('5949', 'REMESSA', 1)");
    Exec("UPDATE cfops SET estoque = 0 WHERE codCfop IN ('1102', '5102')");
    Exec("UPDATE cfops SET estoque = 1 WHERE codCfop = '5949'");
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (91, 'MERCADORIAS', 'P', '00'), "
         "(92, 'SERVICOS', 'P', '09'), (93, 'ACABADOS', 'P', '04')");
    Exec("INSERT INTO produtos (idProduto, nome, un, idgrupoProduto, valCompra, tpManufatura) VALUES "
         "(12, 'CARNE', 'KG', 91, 3.333, 'T'), (15, 'SACOLA', 'UN', 91, 1, 'T'), (40, 'CARVAO', 'SC', 91, 5, 'T'), "
         "(50, 'SERVICO', 'UN', 92, 2, 'T'), (60, 'TEMPERO', 'KG', 91, 1.005, 'T'), "
         "(70, 'LINGUICA', 'KG', 93, 9, 'P')");
  }

  void Mov(int id, const char* modo, const char* tipo, const char* st, const char* data) {
    Exec(std::string("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, "
                     "dtEmissao, serie, numNF) VALUES (") +
         std::to_string(id) + ", '" + modo + "', 'S', '" + tipo + "', '" + st + "', '" + data + "', '" + data +
         "', '1', " + std::to_string(id) + ")");
  }
  void Item(int mov, int n, int produto, const char* qtde, const char* cfop = "1102", const char* cancelado = "N") {
    Exec(std::string("INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde, valUn, subTotal, "
                     "codCfop, cancelado) VALUES (") +
         std::to_string(mov * 100 + n) + ", " + std::to_string(mov) + ", " + std::to_string(n) + ", " +
         std::to_string(produto) + ", " + qtde + ", 1, " + qtde + ", '" + cfop + "', '" + cancelado + "')");
  }
  void Consumo(int mov, int item, int produto, const char* qtde) {
    Exec("INSERT INTO itens_composicao (idMovimentacao, idMovimentacaoItem, idProduto, qtde) VALUES (" +
         std::to_string(mov) + ", " + std::to_string(mov * 100 + item) + ", " + std::to_string(produto) + ", " + qtde +
         ")");
  }

  std::unique_ptr<efd::TBlocoH> BlocoH(TDateTime data) {
    auto b = std::make_unique<efd::TBlocoH>(&Conn());
    b->DataFim = data;
    b->GetStrings();
    efdtest::ConferirCampos(b->Linhas());
    return b;
  }
  std::unique_ptr<efd::TBlocoK> BlocoK(const std::string& ids, TDateTime inicio = EncodeDate(2024, 1, 1),
                                       TDateTime fim = EncodeDate(2024, 1, 31)) {
    auto b = std::make_unique<efd::TBlocoK>(&Conn());
    b->DataInicio = inicio;
    b->DataFim = fim;
    b->IDs = ids;
    b->GetStrings();
    efdtest::ConferirCampos(b->Linhas());
    return b;
  }
};

TEST_F(EfdEstoque, BlockHListsTheStockAtTheInventoryDate) {
  const TDateTime fimDeAno = EncodeDate(2023, 12, 31);
  EXPECT_EQ(BlocoH(0)->Linhas(), (efd::TLinhas{"|H001|1|", "|H990|2|"}));
  EXPECT_EQ(BlocoH(fimDeAno)->Linhas(), (efd::TLinhas{"|H001|0|", "|H005|31122023|0,00|01|", "|H990|3|"}));

  Mov(1, "E", "NFe", "E", "2023-12-10");
  Item(1, 1, 12, "3");
  Item(1, 2, 15, "1");
  Item(1, 3, 60, "3");
  Item(1, 4, 12, "7", "1102", "S");  // cancelled: no stock
  Mov(2, "S", "NFe", "E", "2023-12-28");
  Item(2, 1, 12, "0.5");
  Item(2, 2, 15, "1");
  Item(2, 3, 40, "2");
  Item(2, 4, 60, "9", "5949");  // a CFOP that moves no stock
  Mov(3, "E", "NFe", "E", "2024-01-05");  // after the date
  Item(3, 1, 12, "10");
  Mov(4, "E", "NFe", "C", "2023-12-05");  // cancelled movement
  Item(4, 1, 50, "4");
  Mov(5, "E", "PRO", "M", "2023-12-20");  // compositions count whatever the movement's state
  Item(5, 1, 70, "1");
  Consumo(5, 1, 60, "1");

  // The inventory's own date, not that of the last movement (the 28th).
  EXPECT_EQ(BlocoH(fimDeAno)->Linhas(),
            (efd::TLinhas{"|H001|0|", "|H005|31122023|10,34|01|", "|H010|12|KG|2,500|3,333000|8,33|0|||0|8,33|",
                          "|H010|60|KG|2,000|1,005000|2,01|0|||0|2,01|", "|H990|5|"}));
}

TEST_F(EfdEstoque, BlockKWithoutProductionIsOnlyItsFrame) {
  Mov(1, "E", "PRO", "E", "2023-12-20");  // outside the period
  Item(1, 1, 70, "1");
  EXPECT_EQ(BlocoK("12, 70")->Linhas(), (efd::TLinhas{"|K001|1|", "|K990|2|"}));
  EXPECT_TRUE(dialogos.CallsOf(TDialogCallKind::Mensagem).empty());
}

TEST_F(EfdEstoque, ProductionsBeingAssembledAreMadeEffectiveOnlyWhenTheOperatorAgrees) {
  Configurar("ESTOQUE", "MODULO_PRODUCAO", "N");
  Mov(1, "E", "PRO", "M", "2024-01-10");
  Item(1, 1, 70, "2");
  Consumo(1, 1, 12, "1.5");
  Mov(2, "E", "PRO", "M", "2024-02-01");  // another period: left alone
  Item(2, 1, 70, "1");
  Conn().Commit();

  dialogos.QueueMensagem(IDNO);
  EXPECT_EQ(BlocoK("12, 70")->Linhas(), (efd::TLinhas{"|K001|1|", "|K990|2|"}));
  const std::vector<TDialogCall> perguntas = dialogos.CallsOf(TDialogCallKind::Mensagem);
  ASSERT_EQ(perguntas.size(), 1u);
  EXPECT_EQ(perguntas[0].Titulo, "AVISO!");
  EXPECT_EQ(perguntas[0].Texto,
            "Foi identificado que existe PRODUÇÕES que estão em MONTANDO. \r"
            "Essas produções causaram erros na importação do arquivo no contador.\r\r"
            "Deseja que o sistema altere a situação automaticamente para EMITIDO?");
  EXPECT_EQ(perguntas[0].Flags & 0x0F, MB_YESNO);
  EXPECT_EQ(perguntas[0].Flags & MB_DEFBUTTON2, 0);

  auto outra = Connect();
  auto situacao = [&](int id) {
    db::TQuery q(*outra, "SELECT stMov FROM movimentacao WHERE idMovimentacao = :id");
    q.ParamByName("id") = Variant(static_cast<int64_t>(id));
    q.Open();
    return q.Field(0).AsString();
  };
  EXPECT_EQ(situacao(1), "M");

  // "Yes" commits at once, whatever transaction the connection was in.
  dialogos.QueueMensagem(IDYES);
  Conn().StartTransaction();
  auto b = BlocoK("12, 70");
  EXPECT_EQ(situacao(1), "E");
  EXPECT_EQ(situacao(2), "M");
  // Production module off: no K200, the production and its consumption all the same; from 2023 K010 follows K001.
  EXPECT_EQ(b->Linhas(), (efd::TLinhas{"|K001|0|", "|K010|1|", "|K100|01012024|31012024|",
                                       "|K230|10012024|10012024|1|70|2,0000|", "|K235|10012024|12|1,5000||",
                                       "|K990|6|"}));
}

TEST_F(EfdEstoque, BlockKStockAndProductionsOfThePeriod) {
  Configurar("ESTOQUE", "MODULO_PRODUCAO", "S");
  Mov(1, "E", "NFe", "E", "2022-12-01");
  Item(1, 1, 12, "10");
  Item(1, 2, 15, "4");
  Item(1, 3, 50, "3");  // a service subtype: no K200
  Mov(2, "E", "PRO", "E", "2022-12-10");
  Item(2, 1, 70, "2");
  Consumo(2, 1, 12, "1.5");
  Consumo(2, 1, 15, "1");
  Item(2, 2, 70, "1");
  Consumo(2, 2, 12, "0.75");
  Mov(3, "E", "PRO", "E", "2022-12-20");
  Item(3, 1, 70, "0.5");
  Consumo(3, 1, 12, "0.25");
  Item(3, 2, 15, "1");  // a product bought, not made: no K230
  Mov(4, "S", "PRO", "E", "2022-12-20");  // not an entry
  Item(4, 1, 70, "9");

  const TDateTime inicio = EncodeDate(2022, 12, 1), fim = EncodeDate(2022, 12, 31);
  // 2022: layout 016, no K010. Stock of 12: 10 - 2.5 consumed; of 15: 4 + 1 - 1; of 70: 3.5 produced - 9 sold.
  // Guia Prático, K230: COD_DOC_OP, the production order's code, is required: one K230 per order (movement) with
  // its own consumption.
  EXPECT_EQ(BlocoK("12, 15, 50, 70", inicio, fim)->Linhas(),
            (efd::TLinhas{"|K001|0|", "|K100|01122022|31122022|", "|K200|31122022|12|7,500|0||",
                          "|K200|31122022|15|4,000|0||", "|K230|10122022|10122022|2|70|3,0000|",
                          "|K235|10122022|12|2,2500||", "|K235|10122022|15|1,0000||",
                          "|K230|20122022|20122022|3|70|0,5000|", "|K235|20122022|12|0,2500||", "|K990|10|"}));
  // The products of block 0 only.
  EXPECT_EQ(efdtest::EfdTest::Registros(BlocoK("15", inicio, fim)->Linhas(), "K200"),
            (std::vector<std::string>{"|K200|31122022|15|4,000|0||"}));

  // Without the production module's setting the stock counts as zero: no K200.
  Exec("DELETE FROM configuracoes WHERE grupo = 'ESTOQUE' AND chave = 'MODULO_PRODUCAO'");
  EXPECT_TRUE(efdtest::EfdTest::Registros(BlocoK("12, 15", inicio, fim)->Linhas(), "K200").empty());

  // Without block 0's products there is no K200 to write: an error, and the file is not written.
  auto b = BlocoK("", inicio, fim);
  EXPECT_TRUE(efdtest::EfdTest::Registros(b->Linhas(), "K200").empty());
  EXPECT_EQ(b->GetErros(), (efd::TLinhas{"K200:              - Informe as IDs dos produtos no registro 0200"}));
}

}  // namespace
