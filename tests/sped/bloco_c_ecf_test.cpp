/*
 * Tests of the fiscal printer records (C400 to C490) of block C under profiles A, B and C. The
 * fixture inserts printers, daily reductions with their totalizers, and coupons through `Cupom`
 * and `Item`; `Registros` then builds January's block for a profile and keeps only the C4 lines.
 * The same rows serve each test, so the differences between the expected lists come from the
 * profile alone: items summed per totalizer in B, coupons one by one in A, neither in C.
 */
#include <gtest/gtest.h>

#include "files_fixture.h"
#include "sped/bloco_c.h"

namespace {

// Three fiscal printers: BE0001 with a reduction with sales on the 3rd and one without on the 4th, BE0002 with a
// reduction on the 3rd, BE0003 with reductions only in December. Coupons of the 3rd on both printers.
class EfdEcf : public efdtest::EfdTest {
 protected:
  void SetUp() override {
    EfdTest::SetUp();
    if (HasFatalFailure()) return;
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (91, 'GERAL', 'P', '00')");
    Exec("INSERT INTO produtos (idProduto, nome, un, idgrupoProduto, cstICMS) VALUES (12, 'CARNE', 'KG', 91, '000'), "
         "(15, 'SACOLA', 'UN', 91, '060')");
    Exec("INSERT INTO ecf (idEcf, modelo, numFabricacao, numECF) VALUES (1, 'IMPRESSORA X', 'BE0001', '001'), "
         "(2, 'IMPRESSORA Y', 'BE0002', '002'), (3, 'IMPRESSORA Z', 'BE0003', '003')");
    // The daily gross is the difference of the two grand totals: 1150 - 1000 = 150 and 500 - 400 =
    // 100. Reduction 11 has an opening total of 0, and its gross is expected as 0,00, not 1150,00.
    Exec("INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, cro, crz, coo, gt, gtInicial) VALUES "
         "(10, 1, 'BE0001', '2024-01-03', 1, 20, 300, 1150, 1000), (11, 1, 'BE0001', '2024-01-04', 1, 21, 310, 1150, 0), "
         "(12, 2, 'BE0002', '2024-01-03', 2, 5, 40, 500, 400), (13, 3, 'BE0003', '2023-12-30', 3, 9, 90, 900, 800)");
    // I1 has no value and must give no C420. The other codes are all written, even T and XY, which
    // no item refers to.
    Exec("INSERT INTO totalizadores (idReducao, codTotalizador, valor) VALUES (10, '01T1800', 150), (10, 'F1', 20), "
         "(10, 'I1', 0), (10, '01S0500', 5), (10, 'T', 1), (10, 'XY', 2), (12, '01T1800', 100)");
    Cupom(40, "BE0001", "E", 301, "'123.456.789-09'", "'JOAO'");
    Item(40, 1, 12, "18.00", "000", "5102", "18", "1", "100", "100", "18");
    Item(40, 2, 15, "F1", "060", "5405", "0", "2", "10", "0", "0");
    Cupom(41, "BE0001", "C", 302, "NULL", "NULL");
    Cupom(42, "BE0001", "E", 303, "'123.456.789-00'", "'PEDRO'");
    Item(42, 1, 12, "18.00", "00", "5102", "18", "0.5", "100", "50", "9");
    Cupom(43, "BE0001", "E", 304, "'00000000000'", "NULL");
    Cupom(44, "BE0002", "E", 50, "'11.222.333/0001-81'", "NULL");
    Item(44, 1, 12, "18.00", "100", "5102", "18", "1", "100", "100", "18");
  }

  void Cupom(int id, const char* serial, const char* st, int numero, const char* cpf, const char* nome) {
    // `cpf` and `nome` go into the SQL as they come, so callers bring their own quotes or pass
    // NULL; the serial and the state are quoted here.
    Exec(std::string("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, "
                     "dtEmissao, serie, numNF, numFabricacao, cpfCnpj, nomePessoa) VALUES (") +
         std::to_string(id) + ", 'S', 'S', 'CF', '" + st + "', '2024-01-03', '2024-01-03', '1', " +
         std::to_string(numero) + ", '" + serial + "', " + cpf + ", " + nome + ")");
  }
  void Item(int mov, int n, int produto, const char* aliquota, const char* cst, const char* cfop, const char* pICMS,
            const char* qtde, const char* valUn, const char* bc, const char* v) {
    // The database computes subTotal as qtde * valUn, so an item cannot disagree with its own
    // total; base and ICMS value are free and must be given to match.
    Exec(std::string("INSERT INTO itens (idMovimentacao, idItem, idProduto, codAliquota, cstICMS, codCfop, pICMS, qtde, "
                     "valUn, subTotal, bcICMS, vICMS, cancelado) VALUES (") +
         std::to_string(mov) + ", " + std::to_string(n) + ", " + std::to_string(produto) + ", '" + aliquota + "', '" +
         cst + "', '" + cfop + "', " + pICMS + ", " + qtde + ", " + valUn + ", " + qtde + " * " + valUn + ", " + bc +
         ", " + v + ", 'N')");
  }

  std::vector<std::string> Registros(const std::string& perfil, bool ecf = true) {
    efd::TBlocoC b(&Conn());
    b.DataInicio = EncodeDate(2024, 1, 1);
    b.DataFim = EncodeDate(2024, 1, 31);
    b.Perffil = perfil;
    b.GravarDadosECF = ecf;
    // The CST is taken from the item instead of the product. Product 12 is registered with 000,
    // yet the expected lines show the 00 and 100 of its items.
    b.OrigemCSTs = cstMovimentacao;
    b.GetStrings();
    efdtest::ConferirCampos(b.Linhas());
    EXPECT_TRUE(b.GetErros().empty());
    std::vector<std::string> r;
    // Position 1 skips the leading bar of the line.
    for (const std::string& l : b.Linhas())
      if (l.compare(1, 2, "C4") == 0) r.push_back(l);
    return r;
  }
};

TEST_F(EfdEcf, ProfileBGivesTheItemsPerTotalizerOfEachPrinter) {
  // The items coded 18.00 are gathered under totalizer 01T1800: product 12 sums 1 + 0,5 = 1,500
  // from coupons 301 and 303. CSTs 00 and 000 stay separate C490 groups, while 100 is written with
  // rate, base and value zeroed although its item has 18. A totalizer starting with 01 gives the
  // number 1, the others leave it blank. The reduction without sales has its C405 alone, and
  // BE0003 does not appear because it has no reduction in January.
  EXPECT_EQ(Registros("B"), (std::vector<std::string>{
                                "|C400|2D|IMPRESSORA X|BE0001|001|",
                                "|C405|03012024|1|20|300|1150,00|150,00|",
                                "|C410|0,00|0,00|",
                                "|C420|01S0500|5,00|1||",
                                "|C420|01T1800|150,00|1||",
                                "|C425|12|1,500|KG|150,00|0,00|0,00|",
                                "|C420|F1|20,00|||",
                                "|C425|15|2,000|UN|20,00|0,00|0,00|",
                                "|C420|T|1,00|||",
                                "|C420|XY|2,00|||",
                                "|C490|00|5102|18,00|50,00|50,00|9,00||",
                                "|C490|000|5102|18,00|100,00|100,00|18,00||",
                                "|C490|060|5405|0,00|20,00|0,00|0,00||",
                                "|C405|04012024|1|21|310|1150,00|0,00|",
                                "|C400|2D|IMPRESSORA Y|BE0002|002|",
                                "|C405|03012024|2|5|40|500,00|100,00|",
                                "|C410|0,00|0,00|",
                                "|C420|01T1800|100,00|1||",
                                "|C425|12|1,000|KG|100,00|0,00|0,00|",
                                "|C490|100|5102|0,00|100,00|0,00|0,00||",
                            }));
}

TEST_F(EfdEcf, ProfileAGivesTheCouponsOneByOne) {
  const std::vector<std::string> r = Registros("A");
  std::vector<std::string> cupons;
  for (const std::string& l : r)
    if (l.rfind("|C46", 0) == 0 || l.rfind("|C47", 0) == 0) cupons.push_back(l);
  // The cancelled coupon 302 keeps only its state and number. A document is written as bare digits
  // when valid; the one ending in 00 fails its check digits and the all-zero one is dropped too,
  // so both are blank while the name PEDRO stays. Coupon 304 has no items and gets one empty C470.
  EXPECT_EQ(cupons, (std::vector<std::string>{
                        "|C460|2D|00|301|03012024|120,00|0,00|0,00|12345678909|JOAO|",
                        "|C470|12|1,000|0,000|KG|100,00|000|5102|18,00|0,00|0,00|",
                        "|C470|15|2,000|0,000|UN|20,00|060|5405|0,00|0,00|0,00|",
                        "|C460|2D|02|302|||||||",
                        "|C460|2D|00|303|03012024|50,00|0,00|0,00||PEDRO|",
                        "|C470|12|0,500|0,000|KG|50,00|00|5102|18,00|0,00|0,00|",
                        "|C460|2D|00|304|03012024|0,00|0,00|0,00|||",
                        "|C470|||||||||||",
                        "|C460|2D|00|50|03012024|100,00|0,00|0,00|11222333000181||",
                        "|C470|12|1,000|0,000|KG|100,00|100|5102|18,00|0,00|0,00|",
                    }));
  // Profile A details the items in C470, so the C425 sums must be absent.
  for (const std::string& l : r) EXPECT_NE(l.rfind("|C425", 0), 0u) << l;
}

TEST_F(EfdEcf, NothingWithoutTheOptionOrWithoutCoupons) {
  EXPECT_TRUE(Registros("B", false).empty());
  // Profile C: the printers as in any profile, without the items per totalizer or the coupons.
  std::vector<std::string> c = Registros("C");
  EXPECT_EQ(c.size(), 17u);
  for (const std::string& l : c) EXPECT_TRUE(l.rfind("|C425", 0) != 0 && l.rfind("|C46", 0) != 0) << l;
  // The reductions are still in the database, so this shows that they are not written without
  // coupons.
  Exec("DELETE FROM movimentacao");
  EXPECT_TRUE(Registros("B").empty());
}

}  // namespace
