/*
 * Builds one January 2024 of shop documents in a database, has the EFD writer turn it into a file,
 * and checks that file from several sides. The fixture's SetUp inserts the rows through small SQL
 * helpers, a test may add rows of its own, and Gerar then writes, reads back and layout-checks the
 * lines. Tests pick records out of those lines, or group them into parent and children with
 * Documentos, and compare sums between blocks. Rows must be inserted before Gerar runs, since the
 * file is written from the database at that moment. The expected totals are worked from SetUp's
 * rows, so a changed row there moves figures in several tests.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "files_fixture.h"
#include "leiaute_fixture.h"
#include "platform/rtl/embedded_text.h"
#include "sped/leiaute_efd.h"
#include "sped/sintegra.h"
#include "support/file_bytes.h"

namespace {

using efdtest::Chave;
using efdtest::ConferirLeiaute;

// Turns a field as written in the file into an amount: "104,30" becomes "104.30" before parsing. A
// blank field counts as zero, so an omitted amount and "0,00" compare equal here; tests that must
// tell them apart compare the text instead. Only the comma is converted, so a value with thousands
// separators is not expected.
Currency ValorCampo(const std::string& campo) {
  std::string s = campo;
  for (char& c : s)
    if (c == ',') c = '.';
  return s.empty() ? Currency() : Currency::Parse(s);
}

// A document record with the children that follow it up to the next record of its level.
struct TDocumento {
  // Element 0 is the record's name, so index k is field k+1 of the layout guide: campos[5] of a
  // C100 is its field 06, the situation. The same shift holds for each child in filhos, which stay
  // in file order.
  std::vector<std::string> campos;
  std::vector<std::vector<std::string>> filhos;
  // Adds one field over the children of the given record type. The index is not checked against
  // the child's length, so it must exist in that layout; no matching child gives zero, which is
  // what lets cancelled notes pass through the balance loops unnoticed.
  Currency Soma(const std::string& registro, size_t campo) const {
    Currency s;
    for (const auto& f : filhos)
      if (f[0] == registro) s += ValorCampo(f[campo]);
    return s;
  }
  size_t Conta(const std::string& registro) const {
    return std::count_if(filhos.begin(), filhos.end(), [&](const auto& f) { return f[0] == registro; });
  }
};

// Walks the lines once, opening a document at each parent record and attaching the listed child
// records that follow. A record that is neither closes the document, and later children are
// ignored until the next parent. The child list must therefore name each type that can sit between
// two wanted children: leaving out C170 would close a note before its C190.
std::vector<TDocumento> Documentos(const std::vector<std::string>& linhas, const std::string& registro,
                                   const std::vector<std::string>& filhos) {
  std::vector<TDocumento> r;
  bool dentro = false;
  for (const std::string& l : linhas) {
    std::vector<std::string> c = efdtest::Campos(l);
    if (c[0] == registro) {
      r.push_back({c, {}});
      // Set only after a push, so r.back() below has an element whenever dentro is true.
      dentro = true;
    } else if (dentro && std::find(filhos.begin(), filhos.end(), c[0]) != filhos.end()) {
      r.back().filhos.push_back(c);
    } else {
      dentro = false;
    }
  }
  return r;
}

// A month of every kind of document the shop has: a received NF-e with IPI and a discount, an own exit with a
// reduced base, an own exit retaining ST, a cancelled received NF-e with items, a defaced and a denied one, an
// NFC-e with a cancelled item and a cancelled NFC-e, a CF-e with a cancelled item and a cancelled CF-e, and a
// fiscal printer's day with a cancelled item and a cancelled coupon.
class EfdMes : public efdtest::EfdTest {
 protected:
  void SetUp() override {
    EfdTest::SetUp();
    // A fatal failure inside the base SetUp only leaves that function, so it has to be tested
    // here; otherwise the inserts would run on a fixture that was not prepared.
    if (HasFatalFailure()) return;
    DadosEmpresa.Tel = "(85) 3225-1234";
    Exec("INSERT IGNORE INTO cfops (codCfop, descricao, estoque) VALUES ('1102', 'COMPRA', 0), ('5102', 'VENDA', 0), "
         "('5403', 'VENDA ST', 0)");
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (91, 'MERCADORIAS', 'P', '00')");
    Exec("INSERT INTO produtos (idProduto, nome, un, idgrupoProduto, ncm, pICMS, cstICMS, cstPIS, cstCOFINS) VALUES "
         "(12, 'CARNE', 'KG', 91, '02013000', 18, '000', '01', '01'), "
         "(40, 'REFRIGERANTE', 'UN', 91, '22021000', 18, '010', '01', '01')");
    Exec("INSERT IGNORE INTO cidades (codCidade, uf, cidade) VALUES ('2304400', 'CE', 'FORTALEZA')");
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, rgIe, codPais, codCidade, logradouro, numero, bairro, "
         "tpFinanceira) VALUES (7, 'CLIENTE', '11.222.333/0001-81', '06.999.888-7', '1058', '2304400', 'Rua A', '1', "
         "'Centro', 'N'), (8, 'FORNECEDOR', '60.701.190/0001-04', '06.111.222-3', '1058', '2304400', 'Rua B', '2', "
         "'Centro', 'N')");
    // Note 201 gives the month's credits. Its total is 100 - 5 + 10 of IPI for the first item plus
    // 200 for the second, 305; its ICMS is 17.10 + 36 = 53.10.
    Nota(201, "E", "N", "NFe", "E", "05", "8", "300, 5, 305, 0, 10");
    Item("201, 1, 12, '1102', '000', 1, 100, 100, 5, 95, 18, 17.10, 0, 0, 0, 0, 10, 'N', NULL");
    Item("201, 2, 40, '1102', '000', 2, 100, 200, 0, 200, 18, 36, 0, 0, 0, 0, 0, 'N', NULL");
    // The base is 56.04 less 33.33%, 37.36, and 18% of that is 6.72. The 18.68 left out is what
    // the C190 of this note must show as its reduction.
    Nota(202, "S", "S", "NFe", "E", "10", "7", "56.04, 0, 56.04, 0, 0");
    Item("202, 1, 12, '5102', '020', 1, 56.04, 56.04, 0, 37.36, 18, 6.72, 0, 0, 0, 33.33, 0, 'N', NULL");
    // The only ST in the basic month: 18% of 579.44 is 104.30, which added to the goods' 500 gives
    // the total of 604.30. E210 and E250 are checked against this figure.
    Nota(203, "S", "S", "NFe", "E", "11", "7", "500, 0, 604.30, 104.30, 0");
    Item("203, 1, 40, '5403', '010', 10, 50, 500, 0, 500, 18, 90, 579.44, 18, 104.30, 0, 0, 'N', NULL");
    Nota(204, "E", "N", "NFe", "C", "06", "8", "50, 0, 50, 0, 0");
    Item("204, 1, 12, '1102', '000', 1, 50, 50, 0, 50, 18, 9, 0, 0, 0, 0, 0, 'N', NULL");
    Nota(205, "S", "S", "NFe", "R", "13", "7", "20, 0, 20, 0, 0");
    Item("205, 1, 12, '5102', '000', 1, 20, 20, 0, 20, 18, 3.60, 0, 0, 0, 0, 0, 'N', NULL");
    Nota(206, "S", "S", "NFe", "D", "14", "7", "20, 0, 20, 0, 0");
    Item("206, 1, 12, '5102', '000', 1, 20, 20, 0, 20, 18, 3.60, 0, 0, 0, 0, 0, 'N', NULL");
    // The person is the SQL word NULL, a consumer sale with no identified buyer. The second item
    // is cancelled and worth 100, far more than the note's 10, so counting it by mistake would
    // show in the sums.
    Nota(207, "S", "S", "NFCe", "E", "12", "NULL", "10, 0, 10, 0, 0", "65");
    Item("207, 1, 12, '5102', '000', 1, 10, 10, 0, 10, 18, 1.80, 0, 0, 0, 0, 0, 'N', NULL");
    Item("207, 2, 12, '5102', '000', 1, 100, 100, 0, 100, 18, 18, 0, 0, 0, 0, 0, 'S', NULL");
    Nota(208, "S", "S", "NFCe", "C", "12", "NULL", "30, 0, 30, 0, 0", "65");
    Item("208, 1, 12, '5102', '000', 1, 30, 30, 0, 30, 18, 5.40, 0, 0, 0, 0, 0, 'N', NULL");
    Cfe(209, "E", 900);
    Item("209, 1, 12, '5102', '000', 1, 20, 20, 0, 20, 18, 3.60, 0, 0, 0, 0, 0, 'N', NULL");
    Item("209, 2, 12, '5102', '000', 1, 5, 5, 0, 5, 18, 0.90, 0, 0, 0, 0, 0, 'S', NULL");
    Cfe(210, "C", 901);
    Item("210, 1, 12, '5102', '000', 1, 7, 7, 0, 7, 18, 1.26, 0, 0, 0, 0, 0, 'N', NULL");
    Exec("INSERT INTO ecf (idEcf, modelo, numFabricacao, numECF) VALUES (1, 'IMPRESSORA X', 'BE0001', '001')");
    // The day's reduction agrees with the coupons below: the grand total grows from 1000 to 1100
    // and the totalizer holds 100, which is coupon 301's one valid item. The cancelled item of 50
    // and the cancelled coupon of 70 are in neither.
    Exec("INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, cro, crz, coo, gt, gtInicial) VALUES "
         "(10, 1, 'BE0001', '2024-01-03', 1, 20, 300, 1100, 1000)");
    Exec("INSERT INTO totalizadores (idReducao, codTotalizador, valor) VALUES (10, '01T1800', 100)");
    Cupom(40, "E", 301);
    Item("40, 1, 12, '5102', '000', 1, 100, 100, 0, 100, 18, 18, 0, 0, 0, 0, 0, 'N', '18.00'");
    Item("40, 2, 12, '5102', '000', 1, 50, 50, 0, 50, 18, 9, 0, 0, 0, 0, 0, 'S', '18.00'");
    Cupom(41, "C", 302);
    Item("41, 1, 12, '5102', '000', 1, 70, 70, 0, 70, 18, 12.60, 0, 0, 0, 0, 0, 'N', '18.00'");
  }

  // valores: totalBruto, valDesconto, totalLiquido, valICMSST, valIPI.
  void Nota(int id, const char* modo, const char* proprio, const char* tipo, const char* st, const char* dia,
            const char* pessoa, const char* valores, const char* modelo = "55") {
    Exec(std::string("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, "
                     "dtEmissao, idPessoa, nomePessoa, cpfCnpj, rgIe, codPais, codCidade, logradouro, numero, bairro, "
                     "serie, numNF, chaveNFe, uf, modFrete, totalBruto, valDesconto, totalLiquido, valICMSST, valIPI) "
                     "VALUES (") +
         std::to_string(id) + ", '" + modo + "', '" + proprio + "', '" + tipo + "', '" + st + "', '2024-01-" + dia +
         "', '2024-01-" + dia + "', " + pessoa + ", 'PESSOA " + pessoa + "', " +
         (std::string(pessoa) == "7" ? "'11.222.333/0001-81'" : std::string(pessoa) == "8" ? "'60.701.190/0001-04'"
                                                                                              : "NULL") +
         ", '06.999.888-7', '1058', '2304400', 'Rua A', '1', 'Centro', '1', " + std::to_string(id) + ", '" +
         Chave(id, modelo) + "', 'CE', 9, " + valores + ")");
  }
  // The key is cut to 41 characters so that with the "CFe" prefix it comes to 44. The gross total
  // is fixed at 20 whatever the items say, which matches the one valid item of movement 209.
  void Cfe(int id, const char* st, int numero) {
    Exec(std::string("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, "
                     "dtEmissao, serie, numNF, numFabricacao, chaveNFe, totalBruto) VALUES (") +
         std::to_string(id) + ", 'S', 'S', 'CFe', '" + st + "', '2024-01-15', '2024-01-15', '1', " +
         std::to_string(numero) + ", '000123456', 'CFe" + Chave(numero, "59").substr(0, 41) + "', 20)");
  }
  // The date and the serial number repeat those of the row in reducoes, which is what ties a
  // coupon to that printer's day; changing one side alone would separate them.
  void Cupom(int id, const char* st, int numero) {
    Exec(std::string("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, "
                     "dtEmissao, serie, numNF, numFabricacao) VALUES (") +
         std::to_string(id) + ", 'S', 'S', 'CF', '" + st + "', '2024-01-03', '2024-01-03', '1', " +
         std::to_string(numero) + ", 'BE0001')");
  }
  // mov, n, product, CFOP, CST, qtde, valUn, subTotal, valDesconto, bcICMS, pICMS, vICMS, bcICMSST, pICMSST,
  // vICMSST, pRedICMS, vIPI, cancelado, codAliquota.
  void Item(const std::string& valores) {
    Exec("INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, valUn, subTotal, valDesconto, "
         "bcICMS, pICMS, vICMS, bcICMSST, pICMSST, vICMSST, pRedICMS, vIPI, cancelado, codAliquota, cstIPI, cstPIS, "
         "cstCOFINS) VALUES (" + valores + ", '50', '01', '01')");
  }

  // inventario: the day of the inventory block H writes, 0 for none.
  std::vector<std::string> Gerar(const std::string& perfil, TDateTime inicio = EncodeDate(2024, 1, 1),
                                 TDateTime inventario = 0) {
    DadosEmpresa.Perfil = perfil;
    const TDateParts d = DecodeDate(inicio);
    auto e = NovoEFD(inicio, EncodeDate(d.year, d.month, DaysInMonth(d.year, d.month)));
    // Decides which CST the groups carry. Product 12 is registered with '000' but its item in note
    // 202 has '020', and the C190 expected for that note shows '020'.
    e->OrigemCSTs = cstMovimentacao;
    e->GerarInventario = inventario > 0;
    e->DataInventario = inventario;
    EXPECT_EQ(e->Salvar(Arquivo()), Arquivo());
    if (!e->ArquivoErros().empty()) {
      for (const std::string& l : Ler(e->ArquivoErros())) ADD_FAILURE() << l;
      return {};
    }
    const std::vector<std::string> linhas = Ler(Arquivo());
    ConferirLeiaute(linhas);
    return linhas;
  }
};

// Gerar already checks the layout of each line, so what is added here is proof that the check had
// something to work on: a record type missing from the file would otherwise pass without being
// looked at.
TEST_F(EfdMes, EveryLineFollowsLayout018) {
  for (const char* perfil : {"A", "B"}) {
    SCOPED_TRACE(perfil);
    const std::vector<std::string> linhas = Gerar(perfil);
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas[0].substr(0, 10), "|0000|018|");
    // Every kind of record of the month is there to be checked.
    for (const char* r : {"0005", "0100", "0150", "0190", "0200", "C100", "C170", "C190", "C400", "C405", "C420",
                          "C490", "E110", "E116", "E210", "E250"})
      EXPECT_FALSE(Registros(linhas, r).empty()) << r;
    // The profiles differ in detail. Under A, coupons and CF-e are written one by one with their
    // own children; under B, the same sales appear as summaries, so each profile has records of
    // its own to look for.
    for (const char* r : std::string(perfil) == "A" ? std::vector<const char*>{"C460", "C470", "C800", "C850"}
                                                    : std::vector<const char*>{"C425", "C860", "C890"})
      EXPECT_FALSE(Registros(linhas, r).empty()) << r;
  }
}

// The month with every kind the guide's rules concern added (a sale to another state's consumer, a complementary
// note, a return of a sale that retained ST, goods bought with the ST retained, a transfer, a production and the
// inventory), moved to January of 2024, 2025 and 2026: each file follows the layout of its year's version and block
// 9 counts it.
TEST_F(EfdMes, AWholeMonthOfEachYearWithEveryKindFollowsItsVersionsLayout) {
  Exec("INSERT IGNORE INTO cfops (codCfop, descricao, estoque) VALUES ('6108', 'VENDA A NAO CONTRIBUINTE', 0), "
       "('1411', 'DEVOLUCAO ST', 0), ('1403', 'COMPRA ST', 0), ('5152', 'TRANSFERENCIA', 0)");
  Exec("INSERT IGNORE INTO cidades (codCidade, uf, cidade) VALUES ('2611606', 'PE', 'RECIFE')");
  Exec("INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, rgIe, codPais, codCidade, logradouro, numero, bairro, "
       "tpFinanceira) VALUES (10, 'CONSUMIDOR PE', '529.982.247-25', '', '1058', '2611606', 'Rua D', '4', 'Boa Vista', "
       "'N')");
  Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (93, 'ACABADOS', 'P', '04')");
  // The finished product has its own cost of 9, so the UPDATE that follows, which touches only
  // rows without a cost, leaves it alone and gives 5 to the goods that have none.
  Exec("INSERT INTO produtos (idProduto, nome, un, idgrupoProduto, ncm, pICMS, cstICMS, cstPIS, cstCOFINS, valCompra, "
       "tpManufatura) VALUES (70, 'LINGUICA', 'KG', 93, '16010000', 18, '000', '01', '01', 9, 'P')");
  Exec("UPDATE produtos SET valCompra = 5 WHERE valCompra IS NULL OR valCompra = 0");
  // Nota would write the state as CE and leave this buyer's CPF as NULL, so the UPDATE after it
  // moves the sale to PE with a blank state registration. The destination rates are then set on
  // the item, and the file must show C101 and the E300 group.
  Nota(211, "S", "S", "NFe", "E", "16", "10", "100, 0, 100, 0, 0");
  Item("211, 1, 12, '6108', '000', 1, 100, 100, 0, 100, 12, 12, 0, 0, 0, 0, 0, 'N', NULL");
  Exec("UPDATE movimentacao SET uf = 'PE', codcidade = '2611606', rgIe = '', cpfCnpj = '529.982.247-25' "
       "WHERE idMovimentacao = 211");
  Exec("UPDATE itens SET pICMSUFDest = 18, pFCPUFDest = 2 WHERE idMovimentacao = 211");
  Nota(212, "S", "S", "NFe", "E", "17", "7", "10, 0, 10, 0, 0");
  Item("212, 1, 12, '5102', '000', 1, 10, 10, 0, 10, 18, 1.80, 0, 0, 0, 0, 0, 'N', NULL");
  Exec("UPDATE movimentacao SET finNFe = 2 WHERE idMovimentacao = 212");
  Nota(213, "E", "S", "NFe", "E", "18", "7", "50, 0, 55.80, 5.80, 0");
  Item("213, 1, 40, '1411', '010', 1, 50, 50, 0, 50, 18, 9, 57.94, 18, 5.80, 0, 0, 'N', NULL");
  Nota(214, "E", "N", "NFe", "E", "19", "8", "100, 0, 107.20, 7.20, 0");
  Item("214, 1, 40, '1403', '060', 1, 100, 100, 0, 0, 0, 0, 140, 18, 7.20, 0, 0, 'N', NULL");
  Nota(215, "S", "S", "NFe", "E", "20", "7", "30, 0, 30, 0, 0");
  Item("215, 1, 12, '5152', '000', 1, 30, 30, 0, 30, 18, 5.40, 0, 0, 0, 0, 0, 'N', NULL");
  Exec("UPDATE itens SET bcFCP = 30, pFCP = 2, vFCP = 0.60 WHERE idMovimentacao = 215");
  Exec("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, dtEmissao, "
       "serie, numNF) VALUES (216, 'E', 'S', 'PRO', 'E', '2024-01-10', '2024-01-10', '1', 216)");
  // The item's id is set by hand because the composition row has to point to it: 2 units of
  // product 70 are made from 1.5 of product 12. These two rows stand behind K230 and K235.
  Exec("INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde, valUn, subTotal, codCfop, "
       "cancelado) VALUES (21601, 216, 1, 70, 2, 1, 2, '1102', 'N')");
  Exec("INSERT INTO itens_composicao (idMovimentacao, idMovimentacaoItem, idProduto, qtde) VALUES (216, 21601, 12, 1.5)");
  // This purchase is dated 5 December of the year before, so it lies outside the month written but
  // before the inventory day of 31 December. The yearly shift moves it along with the rest and
  // keeps that relation.
  Exec("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, dtEmissao, "
       "serie, numNF, idPessoa) VALUES (217, 'E', 'N', 'NFe', 'E', '2023-12-05', '2023-12-05', '1', 217, 8)");
  Exec("INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, qtde, valUn, subTotal, cancelado) VALUES "
       "(217, 1, 12, '1102', 10, 3, 30, 'N')");
  // Holds the year the rows are currently dated in. The shift is the difference from it, 0 on the
  // first pass and 1 on the next two; adding the distance from 2024 each time would put the third
  // pass in 2027.
  int desde = 2024;
  for (int ano : {2024, 2025, 2026}) {
    SCOPED_TRACE(ano);
    const std::string anos = std::to_string(ano - desde);
    Exec("UPDATE movimentacao SET dtMovimentacao = DATE_ADD(dtMovimentacao, INTERVAL " + anos +
         " YEAR), dtEmissao = DATE_ADD(dtEmissao, INTERVAL " + anos + " YEAR)");
    Exec("UPDATE reducoes SET dtMovimento = DATE_ADD(dtMovimento, INTERVAL " + anos + " YEAR)");
    desde = ano;
    // The clock is set to 10 February of the year under test, after the month has closed. The year
    // is captured by value because the function stays installed after the loop variable is gone.
    SetNowSource([ano] { return EncodeDateTime(ano, 2, 10, 9, 0, 0); });
    const std::vector<std::string> linhas = Gerar("A", EncodeDate(ano, 1, 1), EncodeDate(ano - 1, 12, 31));
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(efdtest::Campos(linhas[0])[1], efd::CodigoLeiaute(EncodeDate(ano, 1, 1)));
    efdtest::ConferirContagens(linhas);
    for (const char* r : {"C100", "C101", "C170", "C190", "C191", "C800", "C850", "E110", "E116", "E210", "E250",
                          "E300", "E310", "E316", "H005", "H010", "K230", "K235"})
      EXPECT_FALSE(Registros(linhas, r).empty()) << r;
    // Note number to situation. A missing note 212 would read as an empty string and fail the
    // comparison with "06", the code for a complementary document; the denied note is looked up
    // with count, which does not insert it.
    std::map<std::string, std::string> situacoes;
    for (const std::string& l : Registros(linhas, "C100")) situacoes[efdtest::Campos(l)[7]] = efdtest::Campos(l)[5];
    EXPECT_EQ(situacoes["212"], "06");
    EXPECT_EQ(situacoes.count("206"), 0u);
  }
}

// The company's number "(85) 3225-1234" must come out as ten digits, area code included. The
// accountant's in record 0100 is expected with eight.
TEST_F(EfdMes, TheTelephoneKeepsItsDigitsOnly) {
  const std::vector<std::string> linhas = Gerar("A");
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(efdtest::Campos(Registros(linhas, "0005")[0])[7], "8532251234");
  EXPECT_EQ(efdtest::Campos(Registros(linhas, "0100")[0])[10], "32251234");
}

TEST_F(EfdMes, EachGoodsNoteAddsUpAndACancelledOneHasNoChildren) {
  const std::vector<std::string> linhas = Gerar("A");
  ASSERT_FALSE(linhas.empty());
  const std::vector<TDocumento> notas = Documentos(linhas, "C100", {"C170", "C171", "C190", "C191"});
  std::map<std::string, std::string> situacoes;
  for (const TDocumento& n : notas) {
    const std::vector<std::string>& c = n.campos;
    SCOPED_TRACE(c[7]);
    situacoes[c[7]] = c[5];
    // Situation "00" is a regular document. Any other situation in this month means a cancelled
    // one, whose record stands alone, so the sums below would have nothing to compare.
    if (c[5] != "00") {
      EXPECT_TRUE(n.filhos.empty());
      continue;
    }
    // The guide's sums: the analytic records give the note's value and taxes.
    EXPECT_EQ(n.Soma("C190", 4), ValorCampo(c[11]));
    EXPECT_EQ(n.Soma("C190", 5), ValorCampo(c[20]));
    EXPECT_EQ(n.Soma("C190", 6), ValorCampo(c[21]));
    EXPECT_EQ(n.Soma("C190", 8), ValorCampo(c[23]));
    // Item records are not written for each note: own NF-e 202 is expected with a C190 alone.
    // Where they do exist, their goods value, discount, base and ICMS must agree with the note or
    // with its groups.
    if (n.Conta("C170") > 0) {
      EXPECT_EQ(n.Soma("C170", 6), ValorCampo(c[15]));
      EXPECT_EQ(n.Soma("C170", 7), ValorCampo(c[13]));
      EXPECT_EQ(n.Soma("C170", 14), n.Soma("C190", 6));
      EXPECT_EQ(n.Soma("C170", 12), n.Soma("C190", 5));
    }
    // A shop that sells no fuel has no tanks.
    EXPECT_EQ(n.Conta("C171"), 0u);
    // The poverty fund record only where there is a fund.
    for (const auto& f : n.filhos)
      if (f[0] == "C191") {
        // Fields 02 to 04 are the funds of the operation, of the ST and of the ST retained
        // earlier. One of them may be blank, but a record whose three values add up to zero has no
        // reason to be there.
        EXPECT_NE(ValorCampo(f[1]) + ValorCampo(f[2]) + ValorCampo(f[3]), Currency());
      }
  }
  // The cancelled and the defaced notes are there with "02"; the denied one is left out, its situation 04 being
  // discontinued from January 2023.
  EXPECT_EQ(situacoes, (std::map<std::string, std::string>{{"201", "00"},
                                                           {"202", "00"},
                                                           {"203", "00"},
                                                           {"204", "02"},
                                                           {"205", "02"},
                                                           {"207", "00"},
                                                           {"208", "02"}}));
  // The NFC-e without its cancelled item.
  const auto nfce = std::find_if(notas.begin(), notas.end(), [](const TDocumento& n) { return n.campos[7] == "207"; });
  // Stops the test before the iterator is dereferenced when the note is not in the file.
  ASSERT_NE(nfce, notas.end());
  EXPECT_EQ(nfce->filhos, (std::vector<std::vector<std::string>>{
                              efdtest::Campos("|C190|000|5102|18,00|10,00|10,00|1,80|0,00|0,00|0,00|0,00||")}));
  // The value the reduction leaves untaxed: 56,04 - 37,36.
  const auto reduzida =
      std::find_if(notas.begin(), notas.end(), [](const TDocumento& n) { return n.campos[7] == "202"; });
  ASSERT_NE(reduzida, notas.end());
  EXPECT_EQ(reduzida->filhos, (std::vector<std::vector<std::string>>{
                                  efdtest::Campos("|C190|020|5102|18,00|56,04|37,36|6,72|0,00|0,00|18,68|0,00||")}));
}

// Recomputes debits, credits and ST from the C190, C490, C850 and C890 records and compares them
// with the E110 and E210 balances. Records a profile does not write simply add nothing, so one
// loop serves both: CF-e sales come from C850 under A and from C890 under B.
TEST_F(EfdMes, TheBalancesAreTheSumsOfTheAnalyticRecords) {
  for (const char* perfil : {"A", "B"}) {
    SCOPED_TRACE(perfil);
    const std::vector<std::string> linhas = Gerar(perfil);
    ASSERT_FALSE(linhas.empty());
    Currency saidas, entradas, stSaidas, stEntradas;
    for (const TDocumento& n : Documentos(linhas, "C100", {"C170", "C171", "C190", "C191"})) {
      (n.campos[1] == "1" ? saidas : entradas) += n.Soma("C190", 6);
      (n.campos[1] == "1" ? stSaidas : stEntradas) += n.Soma("C190", 8);
    }
    for (const char* r : {"C490", "C850", "C890"})
      for (const std::string& l : Registros(linhas, r)) saidas += ValorCampo(efdtest::Campos(l)[6]);
    // at(0) throws when the record is absent, which fails the test cleanly instead of reading past
    // an empty vector.
    const std::vector<std::string> e110 = efdtest::Campos(Registros(linhas, "E110").at(0));
    EXPECT_EQ(ValorCampo(e110[1]), saidas);
    // A fixed figure beside the computed one, since a sale lost from both the groups and the
    // balance would still agree. It is 6.72 + 90 + 1.80 from the notes, 3.60 from the CF-e and 18
    // from the coupon.
    EXPECT_EQ(ValorCampo(e110[1]), Currency::Parse("120.12"));
    EXPECT_EQ(ValorCampo(e110[5]), entradas);
    // The ST the shop retains on its own exits is owed: balance, amount to pay and its obligation.
    const std::vector<std::string> e210 = efdtest::Campos(Registros(linhas, "E210").at(0));
    // No entry of this month has ST, so both sides are zero here and the whole 104.30 retained
    // becomes the amount to pay, with nothing carried forward.
    EXPECT_EQ(ValorCampo(e210[5]), stEntradas);
    EXPECT_EQ(ValorCampo(e210[7]), stSaidas);
    EXPECT_EQ(e210[7], "104,30");
    EXPECT_EQ(e210[10], "104,30");
    EXPECT_EQ(e210[12], "104,30");
    EXPECT_EQ(e210[13], "0,00");
    ASSERT_EQ(Registros(linhas, "E250").size(), 1u);
    EXPECT_EQ(efdtest::Campos(Registros(linhas, "E250")[0])[2], "104,30");
  }
}

// A sale to another state's consumer (DIFAL): the destination state's poverty fund is that state's, for E300 and
// C101, so the ICMS of the note, of its group and of the balance is the operation's alone.
TEST_F(EfdMes, TheDestinationStatesPovertyFundOfASaleToAnotherStatesConsumerIsNoIcmsOfTheOperation) {
  Exec("INSERT IGNORE INTO cfops (codCfop, descricao, estoque) VALUES ('6108', 'VENDA A NAO CONTRIBUINTE', 0)");
  Nota(211, "S", "S", "NFe", "E", "16", "7", "100, 0, 100, 0, 0");
  Item("211, 1, 12, '6108', '000', 1, 100, 100, 0, 100, 12, 12, 0, 0, 0, 0, 0, 'N', NULL");
  Exec("UPDATE movimentacao SET uf = 'PE' WHERE idMovimentacao = 211");
  // Were this 2% added to the operation's ICMS, the note would show 14,00 instead of 12,00 and the
  // month's debits 134.12 instead of 132.12, which is the usual 120.12 plus 12.
  Exec("UPDATE itens SET pFCPUFDest = 2 WHERE idMovimentacao = 211");
  const std::vector<std::string> linhas = Gerar("A");
  ASSERT_FALSE(linhas.empty());
  Currency saidas;
  for (const TDocumento& n : Documentos(linhas, "C100", {"C170", "C171", "C190", "C191"})) {
    if (n.campos[1] == "1") saidas += n.Soma("C190", 6);
    if (n.campos[7] != "211") continue;
    EXPECT_EQ(n.campos[21], "12,00");
    EXPECT_EQ(n.filhos, (std::vector<std::vector<std::string>>{
                            efdtest::Campos("|C190|000|6108|12,00|100,00|100,00|12,00|0,00|0,00|0,00|0,00||")}));
  }
  for (const char* r : {"C490", "C850"})
    for (const std::string& l : Registros(linhas, r)) saidas += ValorCampo(efdtest::Campos(l)[6]);
  const std::vector<std::string> e110 = efdtest::Campos(Registros(linhas, "E110").at(0));
  EXPECT_EQ(ValorCampo(e110[1]), saidas);
  EXPECT_EQ(ValorCampo(e110[1]), Currency::Parse("132.12"));
}

// The operation's poverty fund is part of its group's ICMS and the ST's fund of its ST, as C191 details them: the
// note's totals and the month's debits, credits and retention follow the groups.
TEST_F(EfdMes, ThePovertyFundsAreInTheGroupsIcmsAndStAndSoInTheNoteAndTheBalances) {
  // One note to insert and what it must become. The first strings are arguments for Nota and Item,
  // fundos is the SET clause that adds the fund columns, filhos are the expected analytic records
  // in file order, and icms and st are the C100 totals as text, where a blank and "0,00" are
  // different answers.
  struct TCaso {
    int id;
    const char *modo, *proprio, *dia, *pessoa, *valores, *item, *fundos;
    std::vector<std::string> filhos;
    const char *icms, *st;
  };
  const std::vector<TCaso> casos{
      {211, "S", "S", "16", "7", "100, 0, 100, 0, 0",
       "211, 1, 12, '5102', '000', 1, 100, 100, 0, 100, 18, 18, 0, 0, 0, 0, 0, 'N', NULL",
       "bcFCP = 100, pFCP = 2, vFCP = 2",
       {"|C190|000|5102|18,00|100,00|100,00|20,00|0,00|0,00|0,00|0,00||", "|C191|2,00|||"}, "20,00", ""},
      {212, "S", "S", "17", "7", "100, 0, 110, 7.20, 0",
       "212, 1, 40, '5403', '010', 1, 100, 100, 0, 100, 18, 18, 140, 18, 7.20, 0, 0, 'N', NULL",
       "bcFCP = 100, pFCP = 2, vFCP = 2, bcFCPST = 140, pFCPST = 2, vFCPST = 2.80",
       {"|C190|010|5403|18,00|110,00|100,00|20,00|140,00|10,00|0,00|0,00||", "|C191|2,00|2,80||"}, "20,00",
       "10,00"},
      {213, "E", "N", "18", "8", "100, 0, 100, 0, 0",
       "213, 1, 12, '1102', '000', 1, 100, 100, 0, 100, 18, 18, 0, 0, 0, 0, 0, 'N', NULL",
       "bcFCP = 100, pFCP = 2, vFCP = 2",
       {"|C190|000|1102|18,00|100,00|100,00|20,00|0,00|0,00|0,00|0,00||", "|C191|2,00|||"}, "20,00",
       "0,00"},
  };
  for (const TCaso& c : casos) {
    Nota(c.id, c.modo, c.proprio, "NFe", "E", c.dia, c.pessoa, c.valores);
    Item(c.item);
    Exec(std::string("UPDATE itens SET ") + c.fundos + " WHERE idMovimentacao = " + std::to_string(c.id));
  }
  const std::vector<std::string> linhas = Gerar("A");
  ASSERT_FALSE(linhas.empty());
  Currency saidas, entradas, stSaidas;
  // Counts the cases actually found, so that a note missing from the file fails the test instead
  // of skipping its checks in silence.
  size_t conferidas = 0;
  for (const TDocumento& n : Documentos(linhas, "C100", {"C170", "C190", "C191"})) {
    (n.campos[1] == "1" ? saidas : entradas) += n.Soma("C190", 6);
    if (n.campos[1] == "1") stSaidas += n.Soma("C190", 8);
    for (const TCaso& c : casos) {
      if (n.campos[7] != std::to_string(c.id)) continue;
      SCOPED_TRACE(c.id);
      ++conferidas;
      std::vector<std::vector<std::string>> filhos;
      for (const std::string& f : c.filhos) filhos.push_back(efdtest::Campos(f));
      std::vector<std::vector<std::string>> analiticos;
      // Item records are dropped because the expectation covers only C190 and C191; what remains
      // must match in number and order.
      for (const auto& f : n.filhos)
        if (f[0] != "C170") analiticos.push_back(f);
      EXPECT_EQ(analiticos, filhos);
      EXPECT_EQ(n.campos[21], c.icms);
      EXPECT_EQ(n.campos[23], c.st);
    }
  }
  EXPECT_EQ(conferidas, casos.size());
  for (const char* r : {"C490", "C850"})
    for (const std::string& l : Registros(linhas, r)) saidas += ValorCampo(efdtest::Campos(l)[6]);
  const std::vector<std::string> e110 = efdtest::Campos(Registros(linhas, "E110").at(0));
  EXPECT_EQ(ValorCampo(e110[1]), saidas);
  // The two sales add 20 each to the basic 120.12. The purchase adds 20 to the credits of 53.10,
  // and the ST goes from 104.30 to 114.30.
  EXPECT_EQ(e110[1], "160,12");
  EXPECT_EQ(ValorCampo(e110[5]), entradas);
  EXPECT_EQ(e110[5], "73,10");
  const std::vector<std::string> e210 = efdtest::Campos(Registros(linhas, "E210").at(0));
  EXPECT_EQ(ValorCampo(e210[7]), stSaidas);
  EXPECT_EQ(e210[7], "114,30");
}

// Under profile A each valid coupon and CF-e must equal the sum of its children, and the cancelled
// coupon keeps only its model, situation and number. Under B the same day is checked through its
// totalizer, whose single product line must add up to the 100 accumulated.
TEST_F(EfdMes, APrintersRecordsLeaveOutCancelledItemsAndCoupons) {
  const std::vector<std::string> a = Gerar("A");
  ASSERT_FALSE(a.empty());
  for (const TDocumento& c : Documentos(a, "C460", {"C470"})) {
    SCOPED_TRACE(c.campos[3]);
    if (c.campos[2] == "00") {
      EXPECT_EQ(ValorCampo(c.campos[5]), c.Soma("C470", 5));
    }
  }
  EXPECT_EQ(Registros(a, "C460"), (std::vector<std::string>{"|C460|2D|00|301|03012024|100,00|0,00|0,00|||",
                                                            "|C460|2D|02|302|||||||"}));
  for (const TDocumento& c : Documentos(a, "C800", {"C850"}))
    if (c.campos[2] == "00") {
      EXPECT_EQ(ValorCampo(c.campos[5]), c.Soma("C850", 4));
    }
  const std::vector<std::string> b = Gerar("B");
  ASSERT_FALSE(b.empty());
  const std::vector<TDocumento> totalizadores = Documentos(b, "C420", {"C425"});
  ASSERT_EQ(totalizadores.size(), 1u);
  EXPECT_EQ(ValorCampo(totalizadores[0].campos[2]), totalizadores[0].Soma("C425", 4));
  EXPECT_EQ(totalizadores[0].Conta("C425"), 1u);
}

// The month's EFD of both profiles and its SINTEGRA file, byte for byte the copies kept from the writers as they
// were when they held the whole file in memory: how the files are written must not change what they say.
TEST_F(EfdMes, TheMonthsFilesAreTheKeptCopiesByteForByte) {
  // Whole contents are compared first, and the files are split into lines only to report the first
  // difference. If one file is merely shorter, the loop stops at its end and that side prints as
  // "(end)". The ASSERT here leaves only the lambda, so the remaining files are still compared.
  auto conferir = [](const std::string& copia, const std::string& bytes) {
    std::string esperado;
    ASSERT_TRUE(FindEmbeddedText(copia, esperado));
    if (bytes == esperado) return;
    const std::vector<std::string> a = efdtest::LinhasCRLF(esperado), b = efdtest::LinhasCRLF(bytes);
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    ADD_FAILURE() << copia << ": line " << i + 1 << "\nkept:    " << (i < a.size() ? a[i] : "(end)")
                  << "\nwritten: " << (i < b.size() ? b[i] : "(end)");
  };
  for (const char* perfil : {"A", "B"}) {
    SCOPED_TRACE(perfil);
    ASSERT_FALSE(Gerar(perfil).empty());
    // The copies are looked up by name with the profile letter as suffix. A change to SetUp's rows
    // that reaches the files must be matched in all three copies, or this test fails even though
    // the writers are unchanged.
    conferir(std::string("EfdMesPerfil") + perfil, ReadFileBytes(Arquivo()));
  }
  sintegra::TSINTEGRA s(&Conn());
  s.SetDataInicio(EncodeDate(2024, 1, 1));
  s.SetDataFim(EncodeDate(2024, 1, 31));
  const std::string arquivo = (pasta / "SINTEGRA_20240101_20240131.txt").string();
  std::string saida;
  // The path written comes back through saida. It is checked before the file is read, so a run
  // that produced nothing is reported as such and not as a difference in content.
  s.Salvar(arquivo, saida);
  ASSERT_EQ(saida, arquivo);
  conferir("SintegraMes", ReadFileBytes(arquivo));
}

}  // namespace
