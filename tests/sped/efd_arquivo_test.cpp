/*
 * Runs the EFD generator on a test database and checks the text file it leaves, along with the
 * error file, the exceptions and the progress calls. Tests on EfdTest start from a month without
 * movement, those on EfdPeriodo from a January 2024 filled by SetUp, whose ids and amounts the
 * expected records repeat. Salvar has three outcomes here: it returns the path of the written
 * file, it returns an empty string and an error file lists what to correct, or it throws and the
 * folder keeps what it had. Company data, screen openers and process limits are shared state that
 * tests change before calling it.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>

#include "files_fixture.h"
#include "platform/rtl/exception.h"
#include "registry/correcoes.h"

namespace {

using efdtest::EfdTest;
using efdtest::LinhasCRLF;

// The file of a period without any movement: every block framed, block E with its balances of nothing, block 9
// counting 26 codes in 26 lines.
const std::vector<std::string> kPeriodoVazio = {
    "|0000|018|0|01012024|31012024|Açougue São João Ltda|12345678000190||CE|061234567|2304400|||A|1|",
    "|0001|0|",
    "|0005|Açougue São João|60000000|Rua A 12|12||Centro|32251234||fiscal.loja-1@x.com.br|",
    "|0100|Maria Contadora|12345678909|CE012345O||60000000|Rua B|200|Sala 3|Centro|32251234||contador@x.com.br|"
    "2304400|",
    "|0990|5|",
    "|B001|1|", "|B990|2|", "|C001|1|", "|C990|2|", "|D001|1|", "|D990|2|", "|E001|0|",
    "|E100|01012024|31012024|", "|E110|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|", "|E200|CE|01012024|31012024|",
    "|E210|0|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|", "|E990|6|",
    "|G001|1|", "|G990|2|", "|H001|1|", "|H990|2|", "|K001|1|", "|K990|2|", "|1001|0|",
    "|1010|N|N|N|N|N|N|N|N|N|N|N|N|N|", "|1990|3|",
    "|9001|0|",
    "|9900|0000|1|", "|9900|0001|1|", "|9900|0005|1|", "|9900|0100|1|", "|9900|0990|1|",
    "|9900|B001|1|", "|9900|B990|1|", "|9900|C001|1|", "|9900|C990|1|", "|9900|D001|1|", "|9900|D990|1|",
    "|9900|E001|1|", "|9900|E100|1|", "|9900|E110|1|", "|9900|E200|1|", "|9900|E210|1|", "|9900|E990|1|", "|9900|G001|1|", "|9900|G990|1|", "|9900|H001|1|", "|9900|H990|1|",
    "|9900|K001|1|", "|9900|K990|1|", "|9900|1001|1|", "|9900|1010|1|", "|9900|1990|1|",
    "|9900|9001|1|", "|9900|9900|30|", "|9900|9990|1|", "|9900|9999|1|",
    "|9990|33|",
    "|9999|59|",
};

// One month of a small shop: person 7 with two sales from different addresses, person 8 (a CPF stored without its
// leading zero) selling to the shop, a card administrator with receivables, products of two groups, one of them
// produced from a composition, and movements that stay out of the selection.
class EfdPeriodo : public EfdTest {
 protected:
  // The rows below are tied to the literal records the tests expect, so changing an id, name, date
  // or amount here means changing those too.
  void SetUp() override {
    EfdTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone; without this check the
    // inserts would still run.
    if (HasFatalFailure()) return;
    // SubTipo comes out as the item type in 0200: 00 for products 12 and 40, 07 for product 15.
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (91, 'CARNES', 'P', '00'), "
         "(92, 'EMBALAGENS', 'P', '07')");
    // Products 12, 15 and 40 are bought in January and must be written. 60 and 70 are there to be
    // left out, and their units CX and PC must then be missing from 0190.
    Exec("INSERT INTO produtos (idProduto, nome, un, codBarras, idgrupoProduto, ncm, exIPI, pICMS, cest, tpManufatura) "
         "VALUES (12, 'CARNE MOÍDA', 'KG', '7891234567895', 91, '02013000', '', 18, '', 'T'), "
         "(15, 'SACOLA 30x40', 'UND', '', 92, '39232190', '', 12.5, '', 'P'), "
         "(40, 'LINGUIÇA', 'KG', '', 91, '16010000', '', 18, '1700100', 'P'), "
         "(60, 'FORA DO PERÍODO', 'CX', '', 91, '02013000', '', 0, '', 'T'), "
         "(70, 'VENDIDO PELA LOJA', 'PC', '', 91, '02013000', '', 0, '', 'T')");
    // A blank tax code on a selected product makes Salvar write the error file instead of the EFD,
    // so all products get their three codes here.
    Exec("UPDATE produtos SET cstICMS = '000', cstPIS = '50', cstCOFINS = '50'");
    // The quantity goes to 0210 as it is, the loss as a percentage of what remains without it: 0.1
    // / (1.1 - 0.1) gives 10,0000 for component 12. No loss gives 0,0000 for component 15.
    Exec("INSERT INTO composicao (idComposto, idComponente, qtde, perda) VALUES (40, 12, 1.1, 0.1), (40, 15, 2, 0)");
    // IGNORE keeps a city that the database already has instead of failing on the duplicate key.
    Exec("INSERT IGNORE INTO cidades (codCidade, uf, cidade) VALUES ('2304400', 'CE', 'FORTALEZA'), "
         "('3550308', 'SP', 'SÃO PAULO')");
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, rgIe, codPais, codCidade, suframa, logradouro, numero, "
         "bairro, tpFinanceira) VALUES "
         "(7, 'CLIENTE SETE', '11.222.333/0001-81', '06.999.888-7', '1058', '2304400', '', 'Rua Velha', '1', "
         "'Centro', 'N'), "
         "(8, 'JOSÉ FORNECEDOR', '1234567890', '123', '1058', '2304400', '', 'Sítio', 'SN', 'Zona Rural', 'N'), "
         "(9, 'REDE CARTÕES SA', '60.701.190/0001-04', '', '1058', '3550308', '123456789', 'Av. Paulista', "
         "'1000', 'Bela Vista', 'S')");
    Exec("INSERT IGNORE INTO cfops (codCfop, descricao, estoque) VALUES ('1102', 'COMPRA PARA COMERCIALIZAÇÃO', 0), "
         "('5102', 'VENDA DE MERCADORIA', 0)");
    Exec("INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (95, 'COMPRA PARA REVENDA', 'E'), (96, 'VENDA', 'S')");
    // The id is also the note's number and part of its person's name, so a 0150 line shows which
    // movement its data came from. The person goes in unquoted, as a number; the other texts are
    // joined into the SQL as they are and must not contain an apostrophe.
    auto movimento = [&](int id, const char* modo, const char* proprio, const char* st, const char* data,
                         const char* pessoa, const char* cpfCnpj, const char* logradouro, int natOp) {
      Exec(std::string("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, "
                       "dtMovimentacao, dtEmissao, idPessoa, nomePessoa, cpfCnpj, rgIe, codPais, codCidade, "
                       "logradouro, numero, bairro, idNatOp, serie, numNF, chaveNFe, uf) VALUES (") +
           std::to_string(id) + ", '" + modo + "', '" + proprio + "', 'NFe', '" + st + "', '" + data + "', '" + data +
           "', " + pessoa + ", 'NOME DO DOCUMENTO " + std::to_string(id) + "', '" + cpfCnpj +
           "', '06.999.888-7', '1058', '2304400', '" + logradouro + "', '10', 'Centro', " + std::to_string(natOp) +
           ", '1', " + std::to_string(id) + ", '" + efdtest::Chave(id) + "', 'CE')");
    };
    movimento(101, "S", "S", "E", "2024-01-05", "7", "11.222.333/0001-81", "Rua Velha", 96);
    // Later than 101 for the same person, so its name and "Rua Nova" are what 0150 must show.
    movimento(102, "S", "S", "E", "2024-01-20", "7", "11.222.333/0001-81", "Rua Nova", 96);
    // The document's own number is "123", yet 0150 expects 01234567890: the CPF comes from the
    // person's record, while name and address come from the movement.
    movimento(103, "E", "N", "E", "2024-01-10", "8", "123", "Sítio", 95);
    // One day after the period ends; its item is the one row that uses product 60.
    movimento(104, "E", "N", "E", "2024-02-01", "8", "123", "Sítio", 95);
    // Dated after 102 but with status D, so "Rua Negada" must not win as the latest address.
    movimento(105, "S", "S", "D", "2024-01-25", "7", "11.222.333/0001-81", "Rua Negada", 96);
    // Quantity, price and CFOP are fixed because the tests on this data look at which products are
    // selected, not at their amounts.
    auto item = [&](int mov, int n, int produto, const char* cancelado = "N") {
      Exec("INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal, codCfop, cancelado) VALUES (" +
           std::to_string(mov) + ", " + std::to_string(n) + ", " + std::to_string(produto) + ", 1, 10, 10, '1102', '" +
           cancelado + "')");
    };
    item(103, 1, 12);
    item(103, 2, 15);
    item(103, 3, 40);
    // Product 70 appears here on a cancelled line and below in the shop's own sale 101; neither
    // may bring it into 0200.
    item(103, 4, 70, "S");
    item(104, 1, 60);
    item(101, 1, 70);
    // Person 9 has no movement, so these receivables are its link to January. Two of them must
    // still give one 0150 line.
    Exec("INSERT INTO contas (idCaixa, idPessoa, tipo, status, codTipoPg, valor, dtLancamento) VALUES "
         "(1, 9, 'C', 'A', '03', 50, '2024-01-31 18:30:00'), (1, 9, 'C', 'A', '04', 20, '2024-01-02 09:00:00')");
  }

  // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function
  // that returns one. After a failure the file is still read, so the caller's checks run as well.
  std::vector<std::string> Gerar(efd::TEFD& e) {
    EXPECT_EQ(e.Salvar(Arquivo()), Arquivo());
    EXPECT_TRUE(e.GeradoSemErros());
    return Ler(Arquivo());
  }
};

TEST_F(EfdTest, AnEmptyPeriodGivesTheWholeFrameAndBlock9CountsIt) {
  auto e = NovoEFD();
  // Both options are on by default, so the short file below comes from a lack of data and not from
  // records being switched off.
  EXPECT_TRUE(e->GravarDadosLMC);
  EXPECT_TRUE(e->GravarDadosECF);
  EXPECT_EQ(e->Salvar(Arquivo()), Arquivo());
  EXPECT_TRUE(e->GeradoSemErros());
  EXPECT_EQ(e->ArquivoErros(), "");
  // The exact folder listing also proves that no error file was written.
  EXPECT_EQ(ArquivosDaPasta(), std::vector<std::string>{"EFD_20240101_20240131.txt"});
  const std::vector<std::string> linhas = Ler(Arquivo());
  // The totals can be checked by hand: 26 lines come before block 9, then 9001, thirty 9900 lines,
  // 9990 and 9999, which makes 59. Record 9990 says 33 because it counts itself and the 9999 line
  // too.
  EXPECT_EQ(linhas, kPeriodoVazio);
  efdtest::ConferirCampos(linhas);
  // Windows-1252 bytes: "ç" E7, "ã" E3.
  const std::string bytes = ReadFileBytes(Arquivo());
  // Looks at the raw bytes, since the lines compared above are already in the source file's
  // encoding. The escapes end where they should because the "o" after each is not a hexadecimal
  // digit.
  EXPECT_NE(bytes.find("A\xE7ougue S\xE3o Jo\xE3o"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_EQ(e->Bloco0().IDs(), "");
}

TEST_F(EfdTest, TheOpeningRecordsFollowTheCompanyRecord) {
  // Each case changes at most one aspect of the company or the year and looks for a fragment of
  // one record. The first four fix the layout version by year, 2021 giving 015 and 2026 giving
  // 020. SUFRAMA is written with nine digits and left empty with eight or ten, and the
  // accountant's fax stands in for a missing telephone.
  const struct {
    std::function<void(TEmpresa&)> ajuste;
    // The period is January of this year.
    int ano;
    std::string registro, esperado;
  } casos[] = {
      {[](TEmpresa&) {}, 2021, "0000", "|0000|015|0|01012021|31012021|"},
      {[](TEmpresa&) {}, 2023, "0000", "|0000|017|0|01012023|31012023|"},
      {[](TEmpresa&) {}, 2025, "0000", "|0000|019|0|01012025|31012025|"},
      {[](TEmpresa&) {}, 2026, "0000", "|0000|020|0|01012026|31012026|"},
      {[](TEmpresa& e) { e.CNPJ = ""; e.CPF = "123.456.789-09"; }, 2024, "0000",
       "|0000|018|0|01012024|31012024|Açougue São João Ltda||12345678909|CE|"},
      {[](TEmpresa& e) { e.Suframa = "12345678"; }, 2024, "0000", "|2304400|||A|1|"},
      {[](TEmpresa& e) { e.Suframa = "1234567890"; }, 2024, "0000", "|2304400|||A|1|"},
      {[](TEmpresa& e) { e.Suframa = "123456789"; e.IM = "77"; }, 2024, "0000", "|2304400|77|123456789|A|1|"},
      {[](TEmpresa& e) { e.Contador.Tel = ""; e.Contador.Fax = "3225-9999"; }, 2024, "0100",
       "|Centro||32259999|contador@x.com.br|"},
      // Digits only, 8 to 11 of them: the area code stays, a number the layout cannot take is left out.
      {[](TEmpresa& e) { e.Tel = "(85) 3225-1234"; }, 2024, "0005", "|Centro|8532251234||"},
      {[](TEmpresa& e) { e.Tel = "3225-12"; }, 2024, "0005", "|Centro|||"},
      {[](TEmpresa& e) { e.Contador.Tel = "+55 (85) 3225-1234"; }, 2024, "0100", "|Centro|||contador@x.com.br|"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.esperado);
    // DadosEmpresa is shared by the whole program, so the case works on it directly and the copy
    // puts it back before the next one.
    const TEmpresa antes = DadosEmpresa;
    c.ajuste(DadosEmpresa);
    auto e = NovoEFD(EncodeDate(c.ano, 1, 1), EncodeDate(c.ano, 1, 31));
    // Cases of the same year share a name, so a later one replaces the file of an earlier one; it
    // is read before that happens.
    const std::string arquivo = (pasta / ("EFD_" + std::to_string(c.ano) + ".txt")).string();
    ASSERT_EQ(e->Salvar(arquivo), arquivo);
    const std::vector<std::string> linhas = Registros(Ler(arquivo), c.registro);
    // Must stop here when the record is missing, because linhas[0] is read next.
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_NE(linhas[0].find(c.esperado), std::string::npos) << linhas[0];
    efdtest::ConferirCampos(linhas);
    DadosEmpresa = antes;
  }
}

TEST_F(EfdPeriodo, ParticipantsProductsAndNaturesOfTheMonth) {
  auto e = NovoEFD();
  const std::vector<std::string> linhas = Gerar(*e);
  efdtest::ConferirCampos(linhas);
  // One participant each, the latest movement's data for a document party, the registry's for the card
  // administrator; a CPF gets its leading zero and no IE.
  EXPECT_EQ(Registros(linhas, "0150"),
            (std::vector<std::string>{
                "|0150|7|NOME DO DOCUMENTO 102|1058|11222333000181||069998887|2304400||Rua Nova|10||Centro|",
                "|0150|8|NOME DO DOCUMENTO 103|1058||01234567890||2304400||Sítio|10||Centro|",
                "|0150|9|REDE CARTÕES SA|1058|60701190000104|||3550308|123456789|Av Paulista|1000||Bela Vista|"}));
  // Units come from the selected products, once each: KG serves both 12 and 40. UND is written
  // with an empty description.
  EXPECT_EQ(Registros(linhas, "0190"), (std::vector<std::string>{"|0190|KG|QUILOGRAMA|", "|0190|UND||"}));
  // The two digits after the NCM are its first two, 02 from 02013000, and the rate always has two
  // decimals, 12.5 becoming 12,50.
  EXPECT_EQ(Registros(linhas, "0200"),
            (std::vector<std::string>{
                "|0200|12|CARNE MOÍDA|7891234567895||KG|00|02013000||02||18,00||",
                "|0200|15|SACOLA 30x40|||UND|07|39232190||39||12,50||",
                "|0200|40|LINGUIÇA|||KG|00|16010000||16||18,00|1700100|"}));
  // The produced product's composition follows its 0200; the produced product without rows has none.
  EXPECT_EQ(Registros(linhas, "0210"), (std::vector<std::string>{"|0210|12|1,1000|10,0000|", "|0210|15|2,0000|0,0000|"}));
  const auto linha40 = std::find(linhas.begin(), linhas.end(), "|0200|40|LINGUIÇA|||KG|00|16010000||16||18,00|1700100|");
  // Guards the two uses of the iterator below, which must not be dereferenced at the end.
  ASSERT_NE(linha40, linhas.end());
  EXPECT_EQ(*(linha40 + 1), "|0210|12|1,1000|10,0000|");
  // Nature 96 belongs to the shop's own sales and is left out; 95 comes from purchase 103.
  EXPECT_EQ(Registros(linhas, "0400"), std::vector<std::string>{"|0400|95|COMPRA PARA REVENDA|"});
  EXPECT_EQ(e->Bloco0().IDs(), "12, 15, 40");
  // Block 0 closes with its own count, block 9 with the file's.
  const std::vector<std::string> bloco0 = {linhas.begin(), std::find(linhas.begin(), linhas.end(), "|B001|1|")};
  // The range stops just before B001, so its last line is 0990 and its size includes that line, as
  // the record's count does.
  EXPECT_EQ(bloco0.back(), "|0990|" + std::to_string(bloco0.size()) + "|");
  EXPECT_EQ(bloco0[1], "|0001|0|");
  EXPECT_EQ(linhas.back(), "|9999|" + std::to_string(linhas.size()) + "|");
  // Each 9900 line counts its code's lines.
  std::map<std::string, int> contagem;
  // Skips the leading bar and takes the four characters of the record code.
  for (const std::string& l : linhas) ++contagem[l.substr(1, 4)];
  for (const std::string& l : Registros(linhas, "9900")) {
    const std::vector<std::string> c = efdtest::Campos(l);
    EXPECT_EQ(std::to_string(contagem[c[1]]), c[2]) << l;
  }
  // The loop above would not notice a code that has no 9900 line; equal sizes do, since there must
  // be one such line per distinct code, 9900 itself included.
  EXPECT_EQ(Registros(linhas, "9900").size(), contagem.size());
}

TEST_F(EfdPeriodo, AProductWithoutGroupOrALossEqualToItsQuantityWritesOnlyTheErrorFile) {
  // The tax codes are filled in so that the missing group is the one thing wrong with this
  // product.
  Exec("INSERT INTO produtos (idProduto, nome, un, cstICMS, cstPIS, cstCOFINS) VALUES (50, 'SEM GRUPO', 'UN', "
       "'000', '50', '50')");
  // Puts product 50 in the January purchase; without a movement it would not be selected and its
  // error would not show.
  Exec("INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, codCfop, cancelado) VALUES (103, 5, 50, 1, '1102', 'N')");
  // Quantity less loss is 0.5 - 0.5 = 0, so the loss percentage would have to be divided by zero.
  // The error is reported instead.
  Exec("INSERT INTO composicao (idComposto, idComponente, qtde, perda) VALUES (15, 12, 0.5, 0.5)");
  WriteFileBytes(pasta / "EFD_20240101_20240131.txt", "old");
  auto e = NovoEFD();
  EXPECT_EQ(e->Salvar(Arquivo()), "");
  EXPECT_FALSE(e->GeradoSemErros());
  const std::string erros = (pasta / "EFD_20240101_20240131_Erros.txt").string();
  EXPECT_EQ(e->ArquivoErros(), erros);
  // Errors keep the order in which products are handled, so 15 with its composition comes before
  // 50.
  EXPECT_EQ(Ler(erros), (std::vector<std::string>{"0210:           15 - Perda igual à quantidade do componente 12.",
                                                   "0200:           50 - Informe o grupo do produto (tipo do item)."}));
  // The earlier EFD file stays as it was.
  EXPECT_EQ(ReadFileBytes(Arquivo()), "old");
  // Product 50 is missing from the list because it was refused, while 15 stays in it although its
  // composition failed.
  EXPECT_EQ(e->Bloco0().IDs(), "12, 15, 40");
  EXPECT_EQ(dialogos.CallsOf(TDialogCallKind::MostrarProgresso).back().Texto, "Erro ao Exportar Aquivo SPED!");
}

TEST_F(EfdPeriodo, AProductWithoutTaxesStopsTheFileWithNoticesThatOpenWhereToFixIt) {
  // A product the XML import created without taxes, bought twice in the month.
  Exec("INSERT INTO produtos (idProduto, nome, un, idgrupoProduto, ncm) VALUES (80, 'IMPORTADO', 'UN', 91, "
       "'02013000')");
  // Item 5 lacks the PIS code and item 6 the ICMS code, so the notices by item differ from each
  // other and from those by product.
  Exec("INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal, codCfop, cancelado, cstICMS, "
       "cstPIS, cstCOFINS) VALUES (103, 5, 80, 1, 10, 10, '1102', 'N', '000', '', '50'), "
       "(103, 6, 80, 2, 10, 20, '1102', 'N', '', '50', '50')");
  // The items made in SetUp have no codes of their own; filling them leaves product 80 as the sole
  // source of notices when the codes come from the movements.
  Exec("UPDATE itens SET cstICMS = '000', cstPIS = '50', cstCOFINS = '50' WHERE idProduto <> 80");
  // Openers are registered on the class, not on an object, so those of another test could still be
  // there.
  TCorrecao::LimparAbridores();
  int abertas = 0;
  for (TTelas tela : {TTelas::produtos, TTelas::movimentacaoItens})
    TCorrecao::RegistrarAbridor(tela, [&abertas] { ++abertas; });
  // With codes taken from the product, two purchases still give one notice per blank code. With
  // codes taken from the movement, each faulty item gives its own, identified by movement and
  // item.
  const struct {
    TOrigemCSTs origem;
    std::vector<std::string> avisos;
  } casos[] = {
      {cstProdutos,
       {TCorrecao::GetMsg("PRODUTO", "Produto 80 IMPORTADO: CST do ICMS em branco", TTelas::produtos, TCampos::cstICMS,
                          "80", ""),
        TCorrecao::GetMsg("PRODUTO", "Produto 80 IMPORTADO: CST do PIS em branco", TTelas::produtos, TCampos::cstPIS,
                          "80", ""),
        TCorrecao::GetMsg("PRODUTO", "Produto 80 IMPORTADO: CST do COFINS em branco", TTelas::produtos,
                          TCampos::cstCOFINS, "80", "")}},
      {cstMovimentacao,
       {TCorrecao::GetMsg("ITEM", "Produto 80 IMPORTADO (Id. Mov 103 Item 5): CST do PIS em branco",
                          TTelas::movimentacaoItens, TCampos::cstPIS, "103", "5"),
        TCorrecao::GetMsg("ITEM", "Produto 80 IMPORTADO (Id. Mov 103 Item 6): CST do ICMS em branco",
                          TTelas::movimentacaoItens, TCampos::cstICMS, "103", "6")}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.origem));
    // Written again for each origin, so that both runs have an earlier file to preserve.
    WriteFileBytes(pasta / "EFD_20240101_20240131.txt", "old");
    auto e = NovoEFD();
    e->OrigemCSTs = c.origem;
    EXPECT_EQ(e->Salvar(Arquivo()), "");
    EXPECT_EQ(ReadFileBytes(Arquivo()), "old") << "no file with blank codes";
    const std::vector<std::string> erros = Ler(e->ArquivoErros());
    EXPECT_EQ(erros, c.avisos);
    // Each line of the error file opens the screen at its field.
    const int antes = abertas;
    // Calling back() on an empty list would be undefined behaviour.
    ASSERT_FALSE(erros.empty());
    TCorrecao::AbrirTela(erros.back());
    EXPECT_EQ(abertas, antes + 1);
    EXPECT_EQ(TCorrecao::UltimoLink().Id, c.origem == cstProdutos ? "80" : "103");
  }
  // The openers hold a reference to the local counter, so they must be gone before this function
  // returns.
  TCorrecao::LimparAbridores();
}

TEST_F(EfdTest, ProgressShowsEveryBlockAndClosesAtTheEnd) {
  auto e = NovoEFD();
  ASSERT_EQ(e->Salvar(Arquivo()), Arquivo());
  std::vector<std::string> titulos, detalhes;
  const std::vector<TDialogCall> chamadas = dialogos.Calls();
  ASSERT_FALSE(chamadas.empty());
  const TDialogCall& primeira = chamadas.front();
  EXPECT_EQ(primeira.Kind, TDialogCallKind::MostrarProgresso);
  EXPECT_EQ(primeira.Titulo, "EFD - SPED");
  EXPECT_EQ(primeira.Texto, "Iniciando Exportação");
  EXPECT_EQ(primeira.Detalhe, "...");
  EXPECT_EQ(primeira.Flags, 9);
  for (const TDialogCall& c : dialogos.CallsOf(TDialogCallKind::MostrarProgresso)) {
    // Calls with an empty text are skipped, which leaves the headings in order.
    if (!c.Texto.empty()) titulos.push_back(c.Texto);
    // 17 is the length of "Gerando Registro ", so the record code remains.
    if (c.Detalhe.rfind("Gerando Registro ", 0) == 0) detalhes.push_back(c.Detalhe.substr(17));
  }
  EXPECT_EQ(titulos, (std::vector<std::string>{"Iniciando Exportação", "Gerando Bloco 0", "Gerando Bloco B",
                                               "Gerando Bloco C", "Gerando Bloco D", "Gerando Bloco E",
                                               "Gerando Bloco G", "Gerando Bloco H", "Gerando Bloco K",
                                               "Gerando Bloco 1", "Gerando Bloco 9",
                                               "Exportação concluída com Sucesso!"}));
  // The month is empty, yet 0150, C100 and 1300 are in the list: a record is announced whether or
  // not it ends up with lines.
  EXPECT_EQ(detalhes, (std::vector<std::string>{"0000", "0001", "0005", "0100", "0150", "0190", "0200", "0400",
                                                "0990", "C001", "C100", "C350", "C400", "C800", "C850", "C990",
                                                "E001", "E100", "E110", "E200", "E990", "H001", "H990", "1001",
                                                "1010", "1300", "1350", "1600", "1990"}));
  const std::vector<TDialogCall> avancos = dialogos.CallsOf(TDialogCallKind::AvancarProgresso);
  // One step for each of the ten blocks in the headings above.
  ASSERT_EQ(avancos.size(), 10u);
  for (const TDialogCall& a : avancos) EXPECT_EQ(a.Flags, 600);
  EXPECT_EQ(pausas, std::vector<int>{1000});
  EXPECT_EQ(chamadas.back().Kind, TDialogCallKind::FecharProgresso);
}

TEST_F(EfdTest, BadInputIsRefusedBeforeAnythingIsWritten) {
  // Runs one refusal from start to finish: adjust the generator, save, then check the message and
  // that no progress was shown and no file appeared.
  auto falha = [&](const std::function<void(efd::TEFD&)>& ajuste, const std::string& arquivo, const std::string& trecho) {
    SCOPED_TRACE(trecho);
    // Recorded calls pile up over the cases, and the check below is about this one alone.
    dialogos.Clear();
    auto e = NovoEFD();
    ajuste(*e);
    try {
      e->Salvar(arquivo);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& x) {
      // Searching backwards from position 0 tests for a prefix: the message begins with the name
      // of the method that failed.
      EXPECT_EQ(x.Message().rfind("TEFD.Salvar\r", 0), 0u) << x.Message();
      EXPECT_NE(x.Message().find(trecho), std::string::npos) << x.Message();
    }
    EXPECT_TRUE(dialogos.CallsOf(TDialogCallKind::MostrarProgresso).empty());
    EXPECT_TRUE(ArquivosDaPasta().empty());
  };
  falha([](efd::TEFD& e) { e.DataInicio = EncodeDate(2012, 12, 1); e.DataFim = EncodeDate(2012, 12, 31); }, Arquivo(),
        "Versão do leiaute da EFD não definida para o período informado.");
  // The payment day is tried just outside both ends of a month, 0 here and 32 below.
  DadosEmpresa.DiaPagamentoICMS = 0;
  falha([](efd::TEFD&) {}, Arquivo(), "DiaPagamentoICMS) é inválido: 0.");
  DadosEmpresa.DiaPagamentoICMS = 32;
  falha([](efd::TEFD& e) { e.DataInicio = EncodeDate(2024, 2, 1); e.DataFim = EncodeDate(2024, 2, 29); }, Arquivo(),
        "DiaPagamentoICMS) é inválido: 32.");
  // A valid day again, so that the next refusal can come from the folder and not from the day.
  DadosEmpresa.DiaPagamentoICMS = 10;
  const std::string semPasta = (pasta / "nao_existe" / "EFD.txt").string();
  falha([](efd::TEFD&) {}, semPasta, (pasta / "nao_existe").string());
  std::filesystem::create_directory(pasta / "protegida");
  chmod((pasta / "protegida").c_str(), 0555);
  if (::access((pasta / "protegida").c_str(), W_OK) != 0) {  // a root run writes anywhere
    auto e = NovoEFD();
    EXPECT_THROW(e->Salvar((pasta / "protegida" / "EFD.txt").string()), Exception);
    EXPECT_TRUE(std::filesystem::is_empty(pasta / "protegida"));
  }
  chmod((pasta / "protegida").c_str(), 0755);
}

TEST_F(EfdPeriodo, ADatabaseFailureEndsTheGenerationWithNothingSaved) {
  // The query for record 0400 fails after participants and products have been handled, so the
  // error strikes halfway through the generation.
  Exec("RENAME TABLE nat_op TO nat_op_fora");
  auto e = NovoEFD();
  try {
    e->Salvar(Arquivo());
    ADD_FAILURE() << "no failure";
  } catch (const Exception& x) {
    EXPECT_EQ(x.Message().rfind("TEFD.Salvar\r", 0), 0u) << x.Message();
    EXPECT_NE(x.Message().find("nat_op"), std::string::npos) << x.Message();
  }
  EXPECT_TRUE(ArquivosDaPasta().empty());
  // The progress window must be closed on the way out of a failure too.
  EXPECT_EQ(dialogos.Calls().back().Kind, TDialogCallKind::FecharProgresso);
  // The renamed table outlives this test, and SetUp inserts into nat_op for the tests that follow.
  Exec("RENAME TABLE nat_op_fora TO nat_op");
}

TEST_F(EfdPeriodo, ADiskThatFillsWhileTheFileIsWrittenKeepsTheOldFileAndSaysSo) {
  WriteFileBytes(Arquivo(), "old");
  auto e = NovoEFD();
  std::string erro;
  {
    // A limit on the size of the files this process writes stands for a full disk: the write past it fails.
    rlimit antes{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &antes), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write returns EFBIG and the generator can report it.
    const auto sinal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit cheio = antes;
    // Lowers the soft limit alone: an ordinary process cannot raise its hard limit again, and the
    // old value has to come back.
    cheio.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cheio), 0);
    // The exception is kept as text so that limit and signal handler are restored before anything
    // is checked.
    try {
      e->Salvar(Arquivo());
    } catch (const Exception& x) {
      erro = x.Message();
    }
    setrlimit(RLIMIT_FSIZE, &antes);
    std::signal(SIGXFSZ, sinal);
  }
  EXPECT_EQ(erro, "TEFD.Salvar\rNão foi possível gravar o arquivo " + Arquivo() + ": " + std::strerror(EFBIG) +
                      ".\rO arquivo que já existia não foi alterado.");
  EXPECT_EQ(ReadFileBytes(Arquivo()), "old");
  EXPECT_EQ(ArquivosDaPasta(), std::vector<std::string>{"EFD_20240101_20240131.txt"}) << "no temporary file left";
}

TEST_F(EfdPeriodo, ASecondFileReplacesTheFirstAndLeavesNoTemporaryFile) {
  // Much longer than the new file, so writing over it without cutting it would leave a tail of "x"
  // behind.
  WriteFileBytes(pasta / "EFD_20240101_20240131.txt", std::string(100000, 'x'));
  auto e = NovoEFD();
  const std::vector<std::string> linhas = Gerar(*e);
  EXPECT_EQ(linhas.front().substr(0, 10), "|0000|018|");
  EXPECT_EQ(ArquivosDaPasta(), std::vector<std::string>{"EFD_20240101_20240131.txt"});
  // The company's whole book is the owner's alone, as the notes are.
  struct stat st {};
  ASSERT_EQ(::stat((pasta / "EFD_20240101_20240131.txt").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions: read and write for the owner,
  // nothing for the others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A line break inside a name never splits a record.
  Exec("UPDATE movimentacao SET nomePessoa = 'LINHA\\r\\nQUEBRADA\\tAQUI' WHERE idMovimentacao = 102");
  auto segundo = NovoEFD();
  const std::vector<std::string> outra = Gerar(*segundo);
  // Movement 102 supplies the name of person 7. Carriage return and line feed become a space each,
  // hence two after LINHA, and the tab becomes one.
  EXPECT_EQ(Registros(outra, "0150")[0].rfind("|0150|7|LINHA  QUEBRADA AQUI|1058|", 0), 0u) << Registros(outra, "0150")[0];
  // An unbroken name leaves the number of lines equal to that of the first file.
  EXPECT_EQ(outra.size(), linhas.size());
}

}  // namespace
