/*
 * Tests of how block C writes consumer notes (type NVC) and CF-e for each company profile. `Nota`
 * and `Item` insert the sales, `Bloco` builds January's block for a profile, and `De` picks the
 * lines by code prefix for comparison with literal records. Profile B is expected to summarise
 * runs of notes by day and CF-e by day and device, profile A to write each document, and profile C
 * to write neither. Errors are compared as well, since a document can be left out of the lines and
 * show up only there.
 */
#include <gtest/gtest.h>

#include "files_fixture.h"
#include "sped/bloco_c.h"

namespace {

using efdtest::EfdTest;

// Consumer notes (model 02) and CF-e of January 2024, written in block C by the company's profile.
class EfdConsumidor : public efdtest::EfdTest {
 protected:
  void SetUp() override {
    EfdTest::SetUp();
    if (HasFatalFailure()) return;
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (91, 'GERAL', 'P', '00')");
    Exec("INSERT INTO produtos (idProduto, nome, un, idgrupoProduto, cstICMS) VALUES (12, 'CARNE', 'KG', 91, '000'), "
         "(15, 'SACOLA', 'UN', 91, '000')");
  }

  // A sale of note type `tipo`; `serial` "NULL" leaves the device's serial out.
  void Nota(int id, const char* tipo, const char* st, int dia, const char* serie, int numero,
            const std::string& extras = "", const std::string& valores = "") {
    // `extras` holds further column names and `valores` their values; both start with a comma and
    // must match in number and order. The issue date is always the 1st while the movement date
    // follows `dia`, so the dates expected in the records prove that the movement date is used.
    Exec(std::string("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, "
                     "dtEmissao, serie, numNF") +
         extras + ") VALUES (" + std::to_string(id) + ", 'S', 'S', '" + tipo + "', '" + st + "', '2024-01-" +
         (dia < 10 ? "0" : "") + std::to_string(dia) + "', '2024-01-01', '" + serie + "', " + std::to_string(numero) +
         valores + ")");
  }
  // qtde × valUn with the item's ICMS base and value; PIS and COFINS of the item.
  void Item(int mov, int n, int produto, const char* cst, const char* cfop, const char* pICMS, const char* qtde,
            const char* valUn, const char* bc, const char* v, const char* cancelado = "N", const char* desconto = "0",
            const char* pis = "0", const char* cofins = "0") {
    // A cancelled item still gets its full subtotal, base and taxes, so a test notices if such an
    // item slips into a sum.
    Exec(std::string("INSERT INTO itens (idMovimentacao, idItem, idProduto, cstICMS, codCfop, pICMS, qtde, valUn, "
                     "subTotal, bcICMS, vICMS, cancelado, valDesconto, vPIS, vCOFINS) VALUES (") +
         std::to_string(mov) + ", " + std::to_string(n) + ", " + std::to_string(produto) + ", '" + cst + "', '" +
         cfop + "', " + pICMS + ", " + qtde + ", " + valUn + ", " + qtde + " * " + valUn + ", " + bc + ", " + v +
         ", '" + cancelado + "', " + desconto + ", " + pis + ", " + cofins + ")");
  }

  std::unique_ptr<efd::TBlocoC> Bloco(const std::string& perfil) {
    auto b = std::make_unique<efd::TBlocoC>(&Conn());
    b->DataInicio = EncodeDate(2024, 1, 1);
    b->DataFim = EncodeDate(2024, 1, 31);
    b->Perffil = perfil;
    b->GetStrings();
    efdtest::ConferirCampos(b->Linhas());
    return b;
  }
  // The lines of the block whose code starts with `prefixo`.
  static std::vector<std::string> De(const efd::TBlocoC& b, const std::string& prefixo) {
    // The prefix can be a whole code or its beginning: C3 takes in the notes with their groups and
    // items, C300 only the runs. The order of the block is kept.
    std::vector<std::string> r;
    for (const std::string& l : b.Linhas())
      if (l.compare(1, prefixo.size(), prefixo) == 0) r.push_back(l);
    return r;
  }
};

TEST_F(EfdConsumidor, DailyRunsFollowTheNumberOrder) {
  // A run ends when the day changes while going through the notes by number. In the second case
  // notes 1 and 3 share a day but note 2 lies between them; grouping by day alone would give a
  // range 1-3 that wrongly covers note 2.
  const struct {
    const char* caso;
    std::vector<std::pair<int, int>> notas;  // number, day
    std::vector<std::string> resumos;        // "first-last day"
  } casos[] = {
      {"two days in order", {{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 4}, {7, 4}, {8, 4}, {9, 4}},
       {"1-5 03012024", "6-9 04012024"}},
      {"days alternating in numbering", {{1, 3}, {3, 3}, {2, 4}}, {"1-1 03012024", "2-2 04012024", "3-3 03012024"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // The cases reuse the same ids, and notes left from the previous case would join its runs.
    Exec("DELETE FROM movimentacao");
    for (const auto& [numero, dia] : c.notas) Nota(numero, "NVC", "E", dia, "1", numero);
    std::vector<std::string> resumos;
    for (const std::string& l : De(*Bloco("B"), "C300")) {
      // Fields 4 and 5 are the first and last number of the run and field 6 its day.
      const auto f = efdtest::Campos(l);
      resumos.push_back(f[4] + "-" + f[5] + " " + f[6]);
    }
    EXPECT_EQ(resumos, c.resumos);
  }
}

TEST_F(EfdConsumidor, DailyRunsWithTheirCancelledNotesGroupsAndItems) {
  // Series 12 on the 3rd: notes 10 and 11, note 12 cancelled; series 1: note 13 the same day.
  Nota(10, "NVC", "E", 3, "12", 10, ", valPIS, valCOFINS", ", 1.10, 5.06");
  Item(10, 1, 12, "000", "5102", "18", "1", "100.5", "100.5", "18.09");
  Item(10, 2, 15, "000", "5102", "18", "2", "25", "50", "9");
  Item(10, 3, 12, "000", "5102", "18", "1", "999", "999", "179.82", "S");
  Nota(11, "NVC", "E", 3, "12", 11, ", valPIS, valCOFINS", ", 0.50, 2.30");
  Item(11, 1, 15, "00", "5102", "12", "4", "50", "200", "24");
  Nota(12, "NVC", "C", 3, "12", 12);
  Item(12, 1, 12, "000", "5102", "18", "1", "70", "70", "12.6");
  Nota(13, "NVC", "E", 3, "1", 13);
  Item(13, 1, 12, "060", "5405", "0", "1", "10", "0", "0");
  Nota(14, "NVC", "M", 3, "1", 14);  // never issued
  Nota(15, "NVC", "C", 4, "1", 15);  // cancelled on a day without sales: a run of its own

  auto b = Bloco("B");
  // Series 12 is split into series 1 and subseries 2. Its run reaches 12 because the cancelled
  // note keeps its number, listed in C310, but only notes 10 and 11 count: 100,50 + 50 + 200 =
  // 350,50, with PIS 1,10 + 0,50 = 1,60. The CST 00 of note 11 is written as 000, and the two
  // rates stay separate groups, 12 before 18. The base in C320 has no padded decimals (200 and
  // 150,5), unlike the other amounts. Note 14 appears nowhere.
  EXPECT_EQ(De(*b, "C3"), (std::vector<std::string>{
                              "|C300|02|1|2|10|12|03012024|350,50|1,60|7,36||",
                              "|C310|12|",
                              "|C320|000|5102|12,00|200,00|200|24,00|0,00||",
                              "|C321|15|4,000|UN|200,00|0,00|200,00|24,00|0,00|0,00|",
                              "|C320|000|5102|18,00|150,50|150,5|27,09|0,00||",
                              "|C321|12|1,000|KG|100,50|0,00|100,50|18,09|0,00|0,00|",
                              "|C321|15|2,000|UN|50,00|0,00|50,00|9,00|0,00|0,00|",
                              "|C300|02|1||13|13|03012024|10,00|0,00|0,00||",
                              "|C320|060|5405|0,00|10,00|0|0,00|0,00||",
                              "|C321|12|1,000|KG|10,00|0,00|0,00|0,00|0,00|0,00|",
                              "|C300|02|1||15|15|04012024|0,00|0,00|0,00||",
                              "|C310|15|",
                          }));
  // The C350 records of single notes belong to profile A and must not appear next to the runs.
  EXPECT_TRUE(De(*b, "C35").empty());
  // The 0 says that the block has data; the profile C test expects 1 for an empty block.
  EXPECT_EQ(b->Linhas().front(), "|C001|0|");
}

TEST_F(EfdConsumidor, NotesOneByOneLeaveTheirCancelledItemsOut) {
  Nota(20, "NVC", "E", 5, "1", 20, ", cpfCnpj", ", '123.456.789-09'");
  Item(20, 1, 12, "000", "5102", "18", "1.5", "7", "10.5", "1.89", "N", "0", "0.1");
  Item(20, 2, 15, "000", "5102", "18", "1", "5", "5", "0.9", "N", "1", "0.1");
  Item(20, 3, 12, "000", "5102", "18", "9", "9", "81", "14.58", "S", "0", "1.0");
  Nota(21, "NVC", "E", 6, "34", 21);
  Item(21, 1, 15, "040", "5102", "0", "1", "2", "0", "0");
  Nota(22, "NVC", "E", 6, "1", 22);  // every item cancelled
  Item(22, 1, 15, "040", "5102", "0", "1", "2", "0", "0", "S");

  auto b = Bloco("A");
  // Note 20: 10,50 + 5 = 15,50 gross, less the discount of 1 gives 14,50, and the PIS is 0,10 +
  // 0,10 without the 1,00 of the cancelled item. C370 shows item 2 net of its discount, 4,00,
  // while C390 groups the gross 15,50. Note 22 has no valid item left and gives no line at all,
  // not even a C350.
  EXPECT_EQ(De(*b, "C3"), (std::vector<std::string>{
                              "|C350|1||20|05012024|12345678909|15,50|14,50|1,00|0,20|0,00||",
                              "|C370|1|12|1,500|KG|10,50|0,00|",
                              "|C370|2|15|1,000|UN|4,00|1,00|",
                              "|C390|000|5102|18,00|15,50|15,50|2,79|0,00||",
                              "|C350|3|4|21|06012024||2,00|2,00|0,00|0,00|0,00||",
                              "|C370|1|15|1,000|UN|2,00|0,00|",
                              "|C390|040|5102|0,00|2,00|0,00|0,00|0,00||",
                          }));
}

TEST_F(EfdConsumidor, CfeOneByOne) {
  // The column holds 44 characters: a key stored with its "CFe" prefix keeps 41 digits, written without it.
  const std::string chave = efdtest::Chave(100, "59").substr(0, 41);
  const std::string extras = ", numFabricacao, chaveNFe, cpfCnpj, valPIS, valCOFINS, totalBruto";
  Nota(30, "CFe", "E", 6, "1", 100, extras, ", '12345', 'CFe" + chave + "', '11.222.333/0001-81', 0.65, 3, 110");
  Item(30, 1, 12, "000", "5102", "18", "2", "50", "100", "18");
  Item(30, 2, 15, "060", "5405", "18", "1", "10", "10", "1.8");
  Nota(31, "CFe", "C", 6, "1", 101, extras, ", '12345', 'CFe" + chave + "', '', 0, 0, 7");
  Item(31, 1, 12, "000", "5102", "18", "1", "7", "7", "1.26");
  Nota(32, "CFe", "M", 6, "1", 102, extras, ", '12345', '', '', 0, 0, 7");  // never confirmed
  Item(32, 1, 12, "000", "5102", "18", "1", "7", "7", "1.26");
  // A blank serial keeps this CF-e out of the records altogether; only an error reports it.
  Nota(33, "CFe", "E", 7, "1", 103, ", numFabricacao", ", ''");
  Item(33, 1, 12, "000", "5102", "18", "1", "7", "7", "1.26");
  Nota(34, "CFe", "E", 7, "1", 104, ", numFabricacao", ", '12345'");
  // This item has a three-digit CFOP and CST 000 with rate, base and value at zero, to raise four
  // errors at once. Its CF-e is still written, as the expected lines show.
  Item(34, 1, 15, "000", "510", "0", "1", "5", "0", "0");

  auto b = Bloco("A");
  const std::string digitos = chave;
  // CF-e 100 takes its 110,00 from totalBruto; CF-e 104 has none and gets the 5,00 of its item.
  // The serial is padded to nine digits. The item of CST 060 carries an ICMS of 1,80, but its C850
  // is zeroed and the C800 counts only the 18,00 of the other item. The cancelled CF-e 101 keeps
  // just its state, number, serial and key.
  EXPECT_EQ(De(*b, "C8"), (std::vector<std::string>{
                              "|C800|59|00|100|06012024|110,00|0,65|3,00|11222333000181|000012345|" + digitos +
                                  "|0,00|110,00|0,00|18,00|0,00|0,00|",
                              "|C850|000|5102|18,00|100,00|100,00|18,00||",
                              "|C850|060|5405|0,00|10,00|0,00|0,00||",
                              "|C800|59|02|101||||||000012345|" + digitos + "|||||||",
                              "|C800|59|00|104|07012024|5,00|0,00|0,00||000012345||0,00|0,00|0,00|0,00|0,00|0,00|",
                              "|C850|000|510|0,00|5,00|0,00|0,00||",
                          }));
  const std::string pre = "Na movimentação exite um item com CST ICMS 000";
  // The number after the code is the id of the movement, not the number of the CF-e, so 34 stands
  // for CF-e 104.
  EXPECT_EQ(b->GetErros(), (efd::TLinhas{"C800:           33 - O númeo de fabricação do MFE está em branco",
                                         "C850:           34 - Inform os CFOPs.",
                                         "C850:           34 - " + pre + " que está com percentual do ICMS ZERADO.",
                                         "C850:           34 - " + pre + " que está com base de cálculo do ICMS ZERADO.",
                                         "C850:           34 - " + pre + " está com valor do ICMS ZERADO."}));

  // Under another regime the values stand as they are and nothing is checked but the CFOP.
  DadosEmpresa.CRT = 1;
  // The regime is switched only after the first block was built, so both blocks read the same rows
  // and differ by the regime alone. Of the five errors two remain.
  auto simples = Bloco("A");
  EXPECT_EQ(De(*simples, "C850")[1], "|C850|060|5405|18,00|10,00|10,00|1,80||");
  EXPECT_EQ(simples->GetErros().size(), 2u);
}

TEST_F(EfdConsumidor, SatDailySummariesPerDevice) {
  const std::string extras = ", numFabricacao";
  // `qtde` also serves as the ICMS base of a taxed item, while the value is qtde * 10. One unit
  // thus gives 10,00 of value and 1,00 of base, and a mix-up of the two would show in C890. A
  // `cst` starting with 6 gets CFOP 5405 with rate and base at zero.
  auto cfe = [&](int id, const char* st, int dia, const char* serial, int numero, const char* cst, const char* qtde) {
    Nota(id, "CFe", st, dia, "1", numero, extras, std::string(", '") + serial + "'");
    Item(id, 1, 12, cst, cst[1] == '6' || cst[0] == '6' ? "5405" : "5102", cst[0] == '6' ? "0" : "18", qtde, "10",
         cst[0] == '6' ? "0" : qtde, "0");
  };
  cfe(1, "E", 6, "000012345", 1, "000", "1");
  cfe(2, "E", 6, "000012345", 2, "000", "1");
  cfe(3, "C", 6, "000012345", 3, "000", "1");
  cfe(4, "E", 7, "000012345", 4, "60", "2");
  cfe(5, "E", 6, "777", 50, "000", "1");
  cfe(6, "E", 7, "777", 51, "000", "1");
  cfe(7, "E", 7, "777", 52, "000", "1");
  cfe(8, "M", 7, "777", 99, "000", "1");  // never confirmed
  // Two CF-e of one day without a serial: they give no line and a single error for that day, not
  // one each.
  cfe(9, "E", 6, "", 60, "000", "1");
  cfe(10, "E", 6, "", 61, "000", "1");

  auto b = Bloco("B");
  // The order is by day first and then by device. The serial loses its leading zeros here, whereas
  // C800 pads it. The two valid CF-e of device 12345 on the 6th give 2 * 10 = 20,00 with a base of
  // 2,00. The unconfirmed CF-e 99 does not stretch the range 51 to 52, and CST 60 is written with
  // three digits as 060.
  EXPECT_EQ(De(*b, "C8"), (std::vector<std::string>{
                              // The cancelled CF-e 3 keeps its number in the range and is out of the values.
                              "|C860|59|12345|06012024|1|3|",
                              "|C890|000|5102|18,00|20,00|2,00|0,00||",
                              "|C860|59|777|06012024|50|50|",
                              "|C890|000|5102|18,00|10,00|1,00|0,00||",
                              "|C860|59|12345|07012024|4|4|",
                              "|C890|060|5405|0,00|20,00|0,00|0,00||",
                              "|C860|59|777|07012024|51|52|",
                              "|C890|000|5102|18,00|20,00|2,00|0,00||",
                          }));
  EXPECT_EQ(b->GetErros(), (efd::TLinhas{"C860:   06/01/2024 - O númeo de fabricação do MFE está em branco"}));
}

TEST_F(EfdConsumidor, ProfileCWritesNeitherConsumerNotesNorCfe) {
  Nota(10, "NVC", "E", 3, "1", 10);
  Item(10, 1, 12, "000", "5102", "18", "1", "10", "10", "1.8");
  Nota(30, "CFe", "E", 6, "1", 100, ", numFabricacao", ", '12345'");
  Item(30, 1, 12, "000", "5102", "18", "1", "10", "10", "1.8");
  // Only the opening and closing lines are left, and the closing count of 2 includes both.
  EXPECT_EQ(Bloco("C")->Linhas(), (efd::TLinhas{"|C001|1|", "|C990|2|"}));
}

}  // namespace
