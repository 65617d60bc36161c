// The CF-e writer on the whole schema: the receipts of the period, their items, groups and payments.
#include <gtest/gtest.h>

#include "accounting/registros_familias.h"
#include "accounting_fixture.h"
#include "registry/correcoes.h"

namespace fortestest {
namespace {

// March 2024 receipts. Products: 20 taxed ("000", PIS/COFINS "01"), 21 exempt ("040"); person 13 is a card
// network registered by its CNPJ.
class FortesCpe : public FortesTest {
 protected:
  void SetUp() override {
    FortesTest::SetUp();
    if (HasFatalFailure()) return;
    // The group goes in first because both products refer to its id.
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (4, 'MERCEARIA', 'P', '00')");
    Exec(
        "INSERT INTO produtos (idProduto, nome, idgrupoProduto, un, origem, cstICMS, cstPIS, cstCOFINS, "
        "idNatReceitaPIS, idNatReceitaCOFINS) VALUES (20, 'CAFE', 4, 'UN', '0', '000', '01', '01', 301, 302), "
        "(21, 'ARROZ', 4, 'KG', '0', '040', '06', '06', 301, 302)");
    Exec(
        "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, tpFinanceira) VALUES "
        "(13, 'J', 'Rede de Cartoes', '60701190000104', 'S'), (10, 'F', 'Cliente', '12345678909', 'N')");
  }

  // Inserts one receipt, using the same date for movement and emission. The change and the person
  // go into the SQL unquoted, so they must be valid SQL values, while numero is what later
  // identifies the receipt in the output.
  void Cupom(int id, int numero, const char* stMov, const char* data = "2024-03-05", const char* troco = "0",
             const char* serie = "900001", const char* pessoa = "10") {
    Exec(
        "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao, idPessoa, "
        "numNF, numFabricacao, chaveNFe, troco, infCpl, infAdFisco) VALUES (" +
        std::to_string(id) + ", 'S', 'CFe', '" + stMov + "', '" + data + "', '" + data + "', " + pessoa + ", " +
        std::to_string(numero) + ", '" + serie + "', 'CFe2324', " + troco + ", 'obs', '')");
  }
  // Gross value, product, CFOP and the item's own codes.
  void Item(int mov, int item, int produto, const char* bruto, const char* cfop = "5102", const char* cst = "000",
            const char* pis = "01", const char* cofins = "01", const char* bc = "0", const char* p = "0") {
    // Quantity is 1 and discount, surcharge and other expenses are 0, so net equals gross. The
    // item's origin is 1 while the products have 0, which lets a test tell which of the two was
    // written.
    Exec(
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, subTotal, valDesconto, valAcrecimo, "
        "valOutrasDespesas, codCfop, orig, cstICMS, cstPIS, cstCOFINS, bcICMS, pICMS, bcPIS, pPIS, bcCOFINS, "
        "pCOFINS, cancelado) VALUES (" +
        std::to_string(mov) + ", " + std::to_string(item) + ", " + std::to_string(produto) + ", 1, " + bruto +
        ", 0, 0, 0, '" + cfop + "', 1, '" + cst + "', '" + pis + "', '" + cofins + "', " + bc + ", " + p +
        ", 0, 0, 0, 0, 'N')");
  }
  // The row is tied to its receipt by tpOrigem 'MOV' and idOrigem. bandeira is placed unquoted so
  // that its default becomes a real SQL NULL; cnpj is quoted and defaults to an empty text.
  void Pagamento(int mov, const char* tipo, const char* valor, const char* bandeira = "NULL", const char* cnpj = "") {
    Exec(
        "INSERT INTO contas (idCaixa, tipo, status, tpOrigem, idOrigem, codTipoPg, valor, dtLancamento, "
        "CodigoBandeira, CNPJRedeAdquirente, NumeroAutorizacaoRede) VALUES (1, 'C', 'A', 'MOV', " +
        std::to_string(mov) + ", '" + tipo + "', " + valor + ", '2024-03-05 10:00:00', " + bandeira + ", '" + cnpj +
        "', 'AUT9')");
  }
  // Chooses where the item codes are taken from: "0" uses the product's registry, "1" the codes
  // stored on the item.
  void OrigemCSTs(const char* valor) {
    Configurar("fortes", "OrigemCSTs", valor);
  }

  // Runs the writer over the fixture's period and passes every result through ConferirCampos, so
  // each test also gets that check on its lines. Settings such as OrigemCSTs have to be made
  // before this call.
  std::unique_ptr<fortes::TCPE> Gerar(bool simples = false) {
    auto cpe = std::make_unique<fortes::TCPE>(Conn());
    cpe->EhSimples = simples;
    cpe->UFEmpresa = "CE";
    cpe->DtInicio = Inicio();
    cpe->DtFim = Fim();
    cpe->Estabelecimento = "1";
    cpe->Gerar();
    ConferirCampos(cpe->Linhas());
    return cpe;
  }
  // The lines of the receipt numbered `numero`, from its CPE line to the next receipt's.
  static std::vector<std::vector<std::string>> DoCupom(const fortes::TCPE& cpe, int numero) {
    std::vector<std::vector<std::string>> r;
    bool dentro = false;
    for (const std::string& l : cpe.Linhas()) {
      const auto f = Campos(l);
      // Only a CPE line changes the flag, so the item, group and payment lines after it follow the
      // receipt they belong to. Field 5 holds the receipt number.
      if (f[0] == "CPE") dentro = f[5] == std::to_string(numero);
      if (dentro) r.push_back(f);
    }
    return r;
  }
};

TEST_F(FortesCpe, PaymentsAddUpToTheNetValuePlusTheChangeKept) {
  // Net 45.00 plus change 5.00: the single payment stored as 45.00 must come out as 50.00.
  Cupom(501, 1, "E", "2024-03-05", "5");
  Item(501, 1, 20, "45.00");
  Pagamento(501, "01", "45.00");
  // The payments add up to 50.00 for a net of 40.00, so the second is cut from 20.00 to 10.00. Its
  // CNPJ is that of person 13, whose id goes into the line.
  Cupom(502, 2, "E");
  Item(502, 1, 20, "40.00");
  Pagamento(502, "01", "30.00");
  Pagamento(502, "03", "20.00", "7", "60701190000104");
  // The first payment already covers the net of 30.00, so nothing is left for the repeated one and
  // it gets no line.
  Cupom(503, 3, "E");
  Item(503, 1, 20, "30.00");
  Pagamento(503, "01", "30.00");
  Pagamento(503, "01", "30.00");
  // Without any payment row, one line of type 01 carries the whole net of 20.00, and the stored
  // change of 2 is written as 0.00.
  Cupom(504, 4, "E", "2024-03-06", "2");
  Item(504, 1, 20, "20.00");
  const struct {
    int numero;
    const char* troco;
    std::vector<std::vector<std::string>> fpc;
  } casos[] = {
      {1, "5.00", {{"FPC", "01", "50.00", "", "", ""}}},
      {2, "0.00", {{"FPC", "01", "30.00", "", "", ""}, {"FPC", "03", "10.00", "99", "13", "AUT9"}}},
      {3, "0.00", {{"FPC", "01", "30.00", "", "", ""}}},
      {4, "0.00", {{"FPC", "01", "20.00", "", "", ""}}},
  };
  const auto cpe = Gerar();
  EXPECT_TRUE(cpe->GetStrErros().empty());
  for (const auto& c : casos) {
    SCOPED_TRACE(c.numero);
    const auto linhas = DoCupom(*cpe, c.numero);
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas[0][13], c.troco);
    std::vector<std::vector<std::string>> fpc;
    for (const auto& f : linhas)
      if (f[0] == "FPC") fpc.push_back(f);
    EXPECT_EQ(fpc, c.fpc);
  }
}

TEST_F(FortesCpe, CancelledReceiptsTheSerialNoticeAndTheOriginOfTheCodes) {
  // Change is stored as 3 on purpose: a cancelled receipt must still show 0.00.
  Cupom(505, 5, "C", "2024-03-07", "3");
  Item(505, 1, 20, "10.00");
  Cupom(506, 6, "R", "2024-03-07");
  Item(506, 1, 20, "10.00");
  Cupom(507, 7, "E", "2024-03-08", "0", "");
  // The item says 090 with PIS 49; the registry says 000 with PIS 01.
  Item(507, 1, 20, "10.00", "5102", "090", "49", "49");
  // One day after the end of March, so the period alone keeps it out; the next receipt is inside
  // the period and is left out by its status.
  Cupom(508, 8, "E", "2024-04-01");
  Item(508, 1, 20, "10.00");
  Cupom(509, 9, "D", "2024-03-08");

  // Both settings run over the same rows, so any difference between the two outputs comes from the
  // setting alone.
  for (const char* origem : {"0", "1"}) {
    SCOPED_TRACE(origem);
    OrigemCSTs(origem);
    const auto cpe = Gerar();
    std::vector<std::string> numeros;
    for (const std::string& l : Registros(cpe->Linhas(), "CPE")) numeros.push_back(Campos(l)[5]);
    EXPECT_EQ(numeros, (std::vector<std::string>{"5", "6", "7"})) << "in the period, stMov E, C or R";
    for (int n : {5, 6}) {
      const auto linhas = DoCupom(*cpe, n);
      ASSERT_EQ(linhas.size(), 1u) << "only the CPE line";
      EXPECT_EQ(linhas[0][6], "2");
      EXPECT_EQ(linhas[0][7], "");
      EXPECT_EQ(linhas[0][8], "");
      EXPECT_EQ(linhas[0][13], "0.00");
      EXPECT_EQ(linhas[0][32], "");
    }
    const auto linhas = DoCupom(*cpe, 7);
    // One CPE line, one item, one group and one payment line, the last written although no payment
    // was stored.
    ASSERT_EQ(linhas.size(), 4u);
    EXPECT_EQ(linhas[0][4], "");
    const auto& pce = linhas[1];
    EXPECT_EQ(pce[11], std::string(origem) == "0" ? "0" : "1");
    // The three-digit code loses its first digit: 000 from the registry becomes 00, and 090 from
    // the item becomes 90.
    EXPECT_EQ(pce[12], std::string(origem) == "0" ? "00" : "90");
    EXPECT_EQ(pce[22], std::string(origem) == "0" ? "01" : "49");
    // The blank serial gives a single notice under either setting, and the receipt is written all
    // the same.
    EXPECT_EQ(cpe->GetStrErros(),
              std::vector<std::string>{TCorrecao::GetMsg("CPE", "Número de série do MFe em branco",
                                                         TTelas::movimentacao, TCampos::numFabricacao, "507", "")});
  }
}

TEST_F(FortesCpe, AnItemWithoutAnIcmsCodeEndsItsItemsWithOneErrorLine) {
  Cupom(40, 12, "E");
  Item(40, 1, 20, "10.00", "5102", "000");
  Item(40, 2, 20, "10.00", "5102", "");
  Item(40, 3, 20, "10.00", "5102", "000");
  // The codes must come from the items here: the registry has 000 for product 20, which would hide
  // the blank code of item 2.
  OrigemCSTs("1");
  const auto cpe = Gerar();
  EXPECT_EQ(cpe->GetStrErros(), std::vector<std::string>{"PCE: Informe o CST ICMS do CF-e 12(ID 40) item 2"});
  EXPECT_EQ(Registros(cpe->Linhas(), "PCE").size(), 1u) << "the items before it";
  // The payment covers only the item written, 10.00 and not the 30.00 of all three, so the total
  // follows the items that got through.
  EXPECT_EQ(Registros(cpe->Linhas(), "FPC"), std::vector<std::string>{"FPC|01|10.00|||"});
}

TEST_F(FortesCpe, ItemsAreGroupedByCfopAndUnderTheSimplesByMarkersAndRate) {
  OrigemCSTs("1");
  Cupom(510, 10, "E");
  Item(510, 1, 20, "100.00", "5102", "000", "01", "01", "100.00", "18");
  // Differs from the first item in code and rate but shares its CFOP, so outside the Simples both
  // fall into one group: 100.00 + 50.00 = 150.00, with the 50.00 shown apart from the taxed base.
  Item(510, 2, 21, "50.00", "5102", "040", "01", "01");
  Item(510, 3, 20, "10.00", "5405", "060");
  Item(510, 4, 20, "10.00", "6652", "060");
  {
    const auto cpe = Gerar();
    const auto cfi = Registros(cpe->Linhas(), "CFI");
    ASSERT_EQ(cfi.size(), 3u);
    EXPECT_EQ(Campos(cfi[0]), (std::vector<std::string>{"CFI", "150.00", "CE", "5102", "100.00", "18.00", "18.00",
                                                        "0.00", "50.00", "N", "N", "N", "1", "00", "", "", "", ""}));
    EXPECT_EQ(Campos(cfi[1])[9], "N") << "the ST marker is written only for the Simples";
    EXPECT_EQ(Campos(Registros(cpe->Linhas(), "CPE")[0])[11], "18.00");
  }

  // Simples: one CFOP and rate, PIS/COFINS codes 5, 5 and 4. The markers mean code 4 in the look-up as in the
  // stored group, so the two items of code 5 share a group.
  Exec("DELETE FROM itens WHERE idMovimentacao = 510");
  Item(510, 1, 20, "10.00", "5102", "102", "05", "05");
  Item(510, 2, 20, "20.00", "5102", "102", "05", "05");
  // Its 30.00 equals the sum of the two items before it, 10.00 + 20.00, so only the markers tell
  // the two groups of CFOP 5102 apart.
  Item(510, 3, 20, "30.00", "5102", "102", "04", "04");
  Item(510, 4, 20, "5.00", "5405", "500", "05", "05");
  Item(510, 5, 20, "5.00", "6652", "500", "05", "05");
  const auto cpe = Gerar(true);
  const auto cfi = Registros(cpe->Linhas(), "CFI");
  // Stops the test if the count is wrong, because the loop below indexes the four expected rows by
  // the position of each group.
  ASSERT_EQ(cfi.size(), 4u);
  const struct {
    const char *valor, *cfop, *st, *cofins, *pis;
  } esperado[] = {
      {"30.00", "5102", "N", "N", "N"},
      {"30.00", "5102", "N", "S", "S"},
      {"5.00", "5405", "S", "N", "N"},
      {"5.00", "6652", "S", "N", "N"},
  };
  for (size_t i = 0; i < cfi.size(); ++i) {
    SCOPED_TRACE(cfi[i]);
    const auto f = Campos(cfi[i]);
    EXPECT_EQ(f[1], esperado[i].valor);
    EXPECT_EQ(f[3], esperado[i].cfop);
    EXPECT_EQ(f[9], esperado[i].st);
    EXPECT_EQ(f[10], esperado[i].cofins);
    EXPECT_EQ(f[11], esperado[i].pis);
    EXPECT_EQ(f[16], esperado[i].cofins) << "the monophasic marker";
  }
}

}  // namespace
}  // namespace fortestest
