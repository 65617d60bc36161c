// The month's EFD against the rules of the Guia Prático EFD ICMS/IPI (3.1.8) the writers follow: ST on entries
// only with a credit right, the share of sales to other states' consumers (C101, E300 to E316), the poverty fund
// in every total, the document's situation and the smaller rules of C190, C191 and E116. Small months in the test
// database, written by the program's own writers; the guide's line is quoted beside each table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "files_fixture.h"
#include "leiaute_fixture.h"
#include "platform/rtl/exception.h"
#include "sped/bloco_c.h"
#include "sped/bloco_e.h"
#include "sped/sintegra.h"

namespace {

// A field's amount.
Currency ValorDoCampo(const std::string& campo) {
  std::string s = campo;
  for (char& c : s)
    if (c == ',') c = '.';
  return s.empty() ? Currency() : Currency::Parse(s);
}

// A company in Ceará that buys from a supplier of its own state (8) and of Pernambuco (9), sells to a
// contributor of its state (7) and to consumers of Pernambuco (10) and Bahia (11) who are no contributors.
class EfdGuia : public efdtest::EfdTest {
 protected:
  void SetUp() override {
    EfdTest::SetUp();
    if (HasFatalFailure()) return;
    Exec("INSERT IGNORE INTO cfops (codCfop, descricao, estoque) VALUES ('1102', 'COMPRA', 0), ('1403', 'COMPRA ST', 0), "
         "('2403', 'COMPRA ST', 0), ('1411', 'DEVOLUCAO ST', 0), ('1603', 'RESSARCIMENTO ST', 0), "
         "('2202', 'DEVOLUCAO', 0), ('5102', 'VENDA', 0), ('5403', 'VENDA ST', 0), ('5405', 'VENDA ST', 0), "
         "('6102', 'VENDA', 0), ('6108', 'VENDA A NAO CONTRIBUINTE', 0)");
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (91, 'MERCADORIAS', 'P', '00')");
    Exec("INSERT INTO produtos (idProduto, nome, un, idgrupoProduto, ncm, pICMS, cstICMS, cstPIS, cstCOFINS) VALUES "
         "(12, 'CARNE', 'KG', 91, '02013000', 18, '000', '01', '01'), "
         "(40, 'REFRIGERANTE', 'UN', 91, '22021000', 18, '010', '01', '01'), "
         "(41, 'CERVEJA', 'UN', 91, '22030000', 18, '060', '01', '01')");
    Exec("INSERT IGNORE INTO cidades (codCidade, uf, cidade) VALUES ('2304400', 'CE', 'FORTALEZA'), "
         "('2611606', 'PE', 'RECIFE'), ('2927408', 'BA', 'SALVADOR')");
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, rgIe, codPais, codCidade, logradouro, numero, bairro, "
         "tpFinanceira) VALUES "
         "(7, 'CLIENTE', '11.222.333/0001-81', '06.999.888-7', '1058', '2304400', 'Rua A', '1', 'Centro', 'N'), "
         "(8, 'FORNECEDOR', '60.701.190/0001-04', '06.111.222-3', '1058', '2304400', 'Rua B', '2', 'Centro', 'N'), "
         "(9, 'FORNECEDOR PE', '33.000.167/0001-01', '0123456-78', '1058', '2611606', 'Rua C', '3', 'Boa Vista', 'N'), "
         "(10, 'CONSUMIDOR PE', '529.982.247-25', '', '1058', '2611606', 'Rua D', '4', 'Boa Vista', 'N'), "
         "(11, 'CONSUMIDOR BA', '111.444.777-35', '', '1058', '2927408', 'Rua E', '5', 'Barra', 'N')");
  }

  // A goods note of the given person, its buyer's columns from the person's record, its totals from Totalizar.
  void Nota(int id, const char* modo, const char* proprio, const char* st, const std::string& data, int pessoa,
            const std::string& colunas = "", const char* tipo = "NFe") {
    const std::string modelo = std::string(tipo) == "NFCe" ? "65" : "55";
    const std::string anoMes = data.substr(2, 2) + data.substr(5, 2);
    Exec(std::string("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, "
                     "dtEmissao, idPessoa, nomePessoa, cpfCnpj, rgIe, codPais, codcidade, uf, logradouro, numero, "
                     "bairro, serie, numNF, chaveNFe, modFrete, finNFe) "
                     "SELECT ") +
         std::to_string(id) + ", '" + modo + "', '" + proprio + "', '" + tipo + "', '" + st + "', '" + data + "', '" +
         data + "', p.idPessoa, p.razaoSocial, p.cpfCnpj, p.rgIe, '1058', p.codCidade, c.uf, p.logradouro, p.numero, "
         "p.bairro, '1', " + std::to_string(id) + ", '" + efdtest::Chave(id, modelo, anoMes) +
         "', 9, 1 FROM pessoas p JOIN cidades c ON c.codCidade = p.codCidade WHERE p.idPessoa = " +
         std::to_string(pessoa));
    if (!colunas.empty()) Exec("UPDATE movimentacao SET " + colunas + " WHERE idMovimentacao = " + std::to_string(id));
  }
  // One item of value `valor`, its taxes in `colunas` ("bcICMS = 100, ...").
  void Item(int mov, int n, int produto, const char* cfop, const char* cst, const char* valor,
            const std::string& colunas = "") {
    Exec("INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, valUn, subTotal, cancelado, "
         "cstIPI, cstPIS, cstCOFINS) VALUES (" +
         std::to_string(mov) + ", " + std::to_string(n) + ", " + std::to_string(produto) + ", '" + cfop + "', '" + cst +
         "', 1, " + valor + ", " + valor + ", 'N', '50', '01', '01')");
    if (!colunas.empty())
      Exec("UPDATE itens SET " + colunas + " WHERE idMovimentacao = " + std::to_string(mov) +
           " AND idItem = " + std::to_string(n));
  }
  // Each note's totals as its items give them: vNF is the goods less discounts with IPI, ST and the ST's fund.
  void Totalizar() {
    Exec("UPDATE movimentacao m JOIN (SELECT idMovimentacao, SUM(subTotal) AS bruto, SUM(subTotal - IFNULL(valDesconto, 0)"
         " + IFNULL(vIPI, 0) + IFNULL(vICMSST, 0) + IFNULL(vFCPST, 0)) AS liquido, SUM(IFNULL(vICMSST, 0)) AS st,"
         " SUM(IFNULL(vIPI, 0)) AS ipi FROM itens WHERE cancelado = 'N' GROUP BY idMovimentacao) i"
         " ON i.idMovimentacao = m.idMovimentacao"
         " SET m.totalBruto = i.bruto, m.totalLiquido = i.liquido, m.valICMSST = i.st, m.valIPI = i.ipi,"
         " m.valDesconto = 0");
  }

  // The whole file of the month starting at `inicio`, checked against its layout and block 9.
  std::vector<std::string> Gerar(TDateTime inicio = EncodeDate(2024, 1, 1)) {
    Totalizar();
    const TDateParts d = DecodeDate(inicio);
    auto e = NovoEFD(inicio, EncodeDate(d.year, d.month, DaysInMonth(d.year, d.month)));
    e->OrigemCSTs = cstMovimentacao;
    EXPECT_EQ(e->Salvar(Arquivo()), Arquivo());
    if (!e->ArquivoErros().empty()) {
      for (const std::string& l : Ler(e->ArquivoErros())) ADD_FAILURE() << l;
      return {};
    }
    const std::vector<std::string> linhas = Ler(Arquivo());
    efdtest::ConferirLeiaute(linhas);
    efdtest::ConferirContagens(linhas);
    return linhas;
  }

  // The message the month's file is refused with ("" and a failure when it is written).
  std::string Recusa() {
    Totalizar();
    try {
      NovoEFD()->Salvar(Arquivo());
      ADD_FAILURE() << "accepted";
    } catch (const Exception& x) {
      return x.Message();
    }
    return {};
  }

  // The note's C100 (its number is the movement's id) and its children.
  static std::vector<std::vector<std::string>> DaNota(const std::vector<std::string>& linhas, int id) {
    std::vector<std::vector<std::string>> r;
    for (const std::string& l : linhas) {
      const std::vector<std::string> c = efdtest::Campos(l);
      if (c[0] == "C100") {
        if (!r.empty()) break;
        if (c[7] == std::to_string(id)) r.push_back(c);
      } else if (!r.empty() && c[0][0] == 'C' && c[0] != "C990") {
        r.push_back(c);
      } else if (!r.empty()) {
        break;
      }
    }
    return r;
  }
  static Currency Soma(const std::vector<std::vector<std::string>>& nota, const char* registro, size_t campo) {
    Currency s;
    for (const auto& c : nota)
      if (c[0] == registro) s += ValorDoCampo(c.at(campo));
    return s;
  }
  static std::vector<std::vector<std::string>> Todos(const std::vector<std::string>& linhas, const char* registro) {
    std::vector<std::vector<std::string>> r;
    for (const std::string& l : linhas)
      if (efdtest::Campos(l)[0] == registro) r.push_back(efdtest::Campos(l));
    return r;
  }
};

// C100, introduction: "para documentos de entrada, os campos de valor de imposto, base de cálculo e alíquota só
// devem ser informados se o adquirente tiver direito à apropriação do crédito (enfoque do declarante)". E210:
// field 04 the ST of returns (CFOP 1410, 1411, 1414, 1415, 1660 to 1662 and their 2xxx), field 05 of its
// reimbursements, field 08 the ST retained on the exits; field 13 (VL_ICMS_RECOL_ST) what is left, paid by E250.
TEST_F(EfdGuia, EntriesWithoutACreditRightCarryNoStAndTheShopsRetentionIsPaid) {
  const struct {
    int id;
    const char *modo, *proprio;
    int pessoa;
    const char *cfop, *cst, *valor, *impostos;
    const char *bcSt, *st;  // the note's C190 VL_BC_ICMS_ST and VL_ICMS_ST
  } casos[] = {
      // Goods for resale with the ST retained by the supplier: no credit, so no ST values.
      {301, "E", "N", 8, "1403", "060", "100", "bcICMSST = 140, pICMSST = 18, vICMSST = 7.20", "0,00", "0,00"},
      {302, "E", "N", 9, "2403", "060", "200", "bcICMSST = 280, pICMSST = 18, vICMSST = 14.40", "0,00", "0,00"},
      // The shop's own exit retaining ST.
      {303, "S", "S", 7, "5403", "010", "500",
       "bcICMS = 500, pICMS = 18, vICMS = 90, bcICMSST = 579.44, pICMSST = 18, vICMSST = 104.30", "579,44", "104,30"},
      // A customer's return of such a sale and a reimbursement of ST: credits.
      {304, "E", "S", 7, "1411", "010", "50",
       "bcICMS = 50, pICMS = 18, vICMS = 9, bcICMSST = 57.94, pICMSST = 18, vICMSST = 10.43", "57,94", "10,43"},
      {305, "E", "N", 8, "1603", "090", "0", "bcICMSST = 100, pICMSST = 5, vICMSST = 5", "100,00", "5,00"},
  };
  for (const auto& c : casos) {
    Nota(c.id, c.modo, c.proprio, "E", "2024-01-1" + std::to_string(c.id % 10), c.pessoa);
    Item(c.id, 1, c.cst == std::string("060") ? 41 : 40, c.cfop, c.cst, c.valor, c.impostos);
  }
  const std::vector<std::string> linhas = Gerar();
  ASSERT_FALSE(linhas.empty());
  for (const auto& c : casos) {
    SCOPED_TRACE(c.id);
    const auto nota = DaNota(linhas, c.id);
    ASSERT_FALSE(nota.empty());
    const auto c190 = std::find_if(nota.begin(), nota.end(), [](const auto& r) { return r[0] == "C190"; });
    ASSERT_NE(c190, nota.end());
    EXPECT_EQ((*c190)[7], c.bcSt);
    EXPECT_EQ((*c190)[8], c.st);
    // The note carries the sums of its analytic records; a received note's items carry the same.
    EXPECT_EQ(ValorDoCampo(nota[0][22]), Soma(nota, "C190", 7));
    EXPECT_EQ(ValorDoCampo(nota[0][23]), Soma(nota, "C190", 8));
    if (std::string(c.proprio) == "N") {
      EXPECT_EQ(Soma(nota, "C170", 15), Soma(nota, "C190", 7));
      EXPECT_EQ(Soma(nota, "C170", 17), Soma(nota, "C190", 8));
    }
  }
  // The guide's sums over the analytic records, by CFOP.
  Currency devolucoes, ressarcimentos, retido;
  for (const std::string& l : linhas) {
    const std::vector<std::string> c = efdtest::Campos(l);
    if (c[0] != "C190") continue;
    if (c[2] == "1411") devolucoes += ValorDoCampo(c[8]);
    if (c[2] == "1603") ressarcimentos += ValorDoCampo(c[8]);
    if (c[2][0] == '5' || c[2][0] == '6') retido += ValorDoCampo(c[8]);
  }
  // Only the company's state has an ST period: the supplier of Pernambuco's ST is no credit of the shop.
  EXPECT_EQ(Todos(linhas, "E200").size(), 1u);
  const std::vector<std::string> e210 = efdtest::Campos(Registros(linhas, "E210").at(0));
  EXPECT_EQ(ValorDoCampo(e210[3]), devolucoes);
  EXPECT_EQ(ValorDoCampo(e210[4]), ressarcimentos);
  EXPECT_EQ(e210[5], "0,00");
  EXPECT_EQ(ValorDoCampo(e210[7]), retido);
  EXPECT_EQ(ValorDoCampo(e210[12]), retido - devolucoes - ressarcimentos);
  EXPECT_EQ(e210[12], "88,87");
  EXPECT_EQ(e210[13], "0,00");
  EXPECT_EQ(Registros(linhas, "E250"), std::vector<std::string>{"|E250|002|88,87|10022024|1210|||||012024|"});
}

// C100, Exceção 2: C101 "a partir de janeiro/2016, nas operações interestaduais que destinem bens e serviços a
// consumidor final não contribuinte do ICMS, conforme EC 87/15"; E310 field 04 the sum of VL_ICMS_UF_DEST of the
// exits to the state of E300, field 06 of the returns, fields 14 and 16 the same of VL_FCP_UF_DEST; the sum of
// E316's VL_OR is VL_RECOL_DIFAL + DEB_ESP_DIFAL + VL_RECOL_FCP + DEB_ESP_FCP.
TEST_F(EfdGuia, SalesToOtherStatesConsumersGiveC101AndTheirStatesApportionment) {
  const char* const difal = "pICMSUFDest = 18, pFCPUFDest = 2";
  const struct {
    int id;
    const char* modo;
    int pessoa;
    std::vector<std::tuple<const char*, const char*, const char*, std::string>> itens;  // CFOP, CST, value, taxes
    const char* uf;
    const char* c101;  // empty: none
  } casos[] = {
      {401, "S", 10, {{"6108", "000", "100", std::string("bcICMS = 100, pICMS = 12, vICMS = 12, ") + difal}}, "PE",
       "|C101|2,00|6,00|0,00|"},
      {402, "S", 11, {{"6108", "000", "200", "bcICMS = 200, pICMS = 12, vICMS = 24, pICMSUFDest = 20.5"}}, "BA",
       "|C101|0,00|17,00|0,00|"},
      // An item without ICMS takes no part.
      {403, "S", 10,
       {{"6108", "040", "30", difal}, {"6108", "000", "50", std::string("bcICMS = 50, pICMS = 12, vICMS = 6, ") + difal}},
       "PE", "|C101|1,00|3,00|0,00|"},
      // A contributor of the other state: no share.
      {404, "S", 9, {{"6102", "000", "100", std::string("bcICMS = 100, pICMS = 12, vICMS = 12, ") + difal}}, "PE", ""},
      // The consumer's return: what the sale owed comes back as a credit.
      {405, "E", 10, {{"2202", "000", "50", std::string("bcICMS = 50, pICMS = 12, vICMS = 6, ") + difal}}, "PE",
       "|C101|1,00|3,00|0,00|"},
  };
  for (const auto& c : casos) {
    Nota(c.id, c.modo, "S", "E", "2024-01-1" + std::to_string(c.id % 10), c.pessoa,
         std::string(c.modo) == "E" ? "finNFe = 4" : "");
    int n = 0;
    for (const auto& [cfop, cst, valor, impostos] : c.itens) Item(c.id, ++n, 12, cfop, cst, valor, impostos);
  }
  const std::vector<std::string> linhas = Gerar();
  ASSERT_FALSE(linhas.empty());
  struct TSoma {
    Currency debDifal, credDifal, debFcp, credFcp;
  };
  std::map<std::string, TSoma> porEstado;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.id);
    const auto nota = DaNota(linhas, c.id);
    ASSERT_GE(nota.size(), 2u);
    // C101 follows its C100 at once.
    const std::string segundo = "|" + [&] {
      std::string s;
      for (const std::string& f : nota[1]) s += f + "|";
      return s;
    }();
    EXPECT_EQ(nota[1][0] == "C101" ? segundo : "", c.c101);
    if (nota[1][0] != "C101") continue;
    TSoma& s = porEstado[c.uf];
    (std::string(c.modo) == "S" ? s.debDifal : s.credDifal) += ValorDoCampo(nota[1][2]);
    (std::string(c.modo) == "S" ? s.debFcp : s.credFcp) += ValorDoCampo(nota[1][1]);
  }
  // One period per destination state, none for the company's own in 2024 (the whole difference is the
  // destination's).
  const auto e300 = Todos(linhas, "E300");
  std::vector<std::string> estados;
  for (const auto& e : e300) estados.push_back(e[1]);
  EXPECT_EQ(estados, (std::vector<std::string>{"BA", "PE"}));
  // Each E300 with its E310 and its E316 lines right after it.
  std::map<std::string, std::vector<std::vector<std::string>>> apuracao;
  std::string atual;
  for (const std::string& l : linhas) {
    const std::vector<std::string> c = efdtest::Campos(l);
    if (c[0] == "E300") atual = c[1];
    else if (c[0] == "E310" || c[0] == "E316") apuracao[atual].push_back(c);
    else if (c[0][0] != 'E' || c[0] == "E990") atual.clear();
  }
  for (const auto& [uf, s] : porEstado) {
    SCOPED_TRACE(uf);
    const auto& registros = apuracao[uf];
    ASSERT_FALSE(registros.empty());
    const std::vector<std::string>& e310 = registros[0];
    ASSERT_EQ(e310[0], "E310");
    EXPECT_EQ(e310[1], "1");
    EXPECT_EQ(ValorDoCampo(e310[3]), s.debDifal);
    EXPECT_EQ(ValorDoCampo(e310[5]), s.credDifal);
    EXPECT_EQ(ValorDoCampo(e310[13]), s.debFcp);
    EXPECT_EQ(ValorDoCampo(e310[15]), s.credFcp);
    EXPECT_EQ(ValorDoCampo(e310[9]), s.debDifal - s.credDifal);
    EXPECT_EQ(ValorDoCampo(e310[19]), s.debFcp - s.credFcp);
    Currency obrigacoes;
    for (size_t i = 1; i < registros.size(); ++i) {
      EXPECT_EQ(registros[i][0], "E316");
      EXPECT_EQ(registros[i][3], "10022024");
      EXPECT_EQ(registros[i][9], "012024");
      obrigacoes += ValorDoCampo(registros[i][2]);
    }
    EXPECT_EQ(obrigacoes, ValorDoCampo(e310[9]) + ValorDoCampo(e310[11]) + ValorDoCampo(e310[19]) + ValorDoCampo(e310[21]));
  }
  EXPECT_EQ(apuracao["PE"], (std::vector<std::vector<std::string>>{
                                efdtest::Campos("|E310|1|0,00|9,00|0,00|3,00|0,00|6,00|0,00|6,00|0,00|0,00|0,00|3,00|0,00|1,00|"
                                       "0,00|2,00|0,00|2,00|0,00|0,00|"),
                                efdtest::Campos("|E316|000|6,00|10022024|100110|||||012024|"),
                                efdtest::Campos("|E316|006|2,00|10022024|100137|||||012024|")}));
  // The destination's fund and share are no ICMS of the operation: the month's debits are the notes' own.
  EXPECT_EQ(efdtest::Campos(Registros(linhas, "E110").at(0))[1], "54,00");
}

// While the origin state still had its part of the difference (80 % to the destination in 2018), the company's
// own state has its E300 with what the notes' VL_ICMS_UF_REM give.
TEST_F(EfdGuia, ThePeriodsOfTheOriginStatesPartHaveTheCompanysStateToo) {
  Nota(406, "S", "S", "E", "2018-03-05", 10);
  Item(406, 1, 12, "6108", "000", "100", "bcICMS = 100, pICMS = 12, vICMS = 12, pICMSUFDest = 18");
  Totalizar();
  efd::TBlocoC c(&Conn());
  c.DataInicio = EncodeDate(2018, 3, 1);
  c.DataFim = EncodeDate(2018, 3, 31);
  c.OrigemCSTs = cstMovimentacao;
  const efd::TLinhas blocoC = c.GetStrings().Linhas();
  EXPECT_EQ(Registros(blocoC, "C101"), efd::TLinhas{"|C101|0,00|4,80|1,20|"});
  efd::TBlocoE e(&Conn());
  e.DataInicio = c.DataInicio;
  e.DataFim = c.DataFim;
  e.LstC190 = &c.LstC190();
  e.ApuracaoNotas = &c.Apuracao();
  const efd::TLinhas blocoE = e.GetStrings().Linhas();
  std::vector<std::string> difal;
  for (const std::string& l : blocoE)
    if (l.rfind("|E3", 0) == 0) difal.push_back(l);
  EXPECT_EQ(difal, (std::vector<std::string>{
                       "|E300|CE|01032018|31032018|",
                       "|E310|1|0,00|1,20|0,00|0,00|0,00|1,20|0,00|1,20|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|"
                       "0,00|0,00|0,00|",
                       "|E316|000|1,20|10042018|1210|||||032018|",
                       "|E300|PE|01032018|31032018|",
                       "|E310|1|0,00|4,80|0,00|0,00|0,00|4,80|0,00|4,80|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|"
                       "0,00|0,00|0,00|",
                       "|E316|000|4,80|10042018|100110|||||032018|"}));
  EXPECT_EQ(blocoE.back(), "|E990|" + std::to_string(blocoE.size()) + "|");
}

// C190 field 05 VL_OPR: "… ICMS_ST, FCP_ST e IPI"; field 07 VL_ICMS: "Valor do ICMS, incluindo o FCP, quando
// aplicável", equal to the sum of C170's VL_ICMS of the same CST, CFOP and rate; SINTEGRA record 50's value is the
// note's total (vNF).
TEST_F(EfdGuia, ThePovertyFundIsInEveryTotal) {
  Nota(501, "E", "N", "E", "2024-01-10", 8);
  Item(501, 1, 12, "1102", "000", "100", "bcICMS = 100, pICMS = 18, vICMS = 18, bcFCP = 100, pFCP = 2, vFCP = 2");
  Item(501, 2, 12, "1102", "000", "50", "bcICMS = 50, pICMS = 18, vICMS = 9, bcFCP = 50, pFCP = 2, vFCP = 1");
  Nota(502, "S", "S", "E", "2024-01-11", 7);
  Item(502, 1, 40, "5403", "010", "100",
       "bcICMS = 100, pICMS = 18, vICMS = 18, bcICMSST = 140, pICMSST = 18, vICMSST = 7.20, bcFCPST = 140, "
       "pFCPST = 2, vFCPST = 2.80");
  const std::vector<std::string> linhas = Gerar();
  ASSERT_FALSE(linhas.empty());
  const auto recebida = DaNota(linhas, 501);
  std::vector<std::string> icmsDosItens;
  for (const auto& c : recebida)
    if (c[0] == "C170") icmsDosItens.push_back(c[14]);
  EXPECT_EQ(icmsDosItens, (std::vector<std::string>{"20,00", "10,00"}));
  EXPECT_EQ(Soma(recebida, "C190", 6), Soma(recebida, "C170", 14));
  EXPECT_EQ(Soma(recebida, "C190", 6), Currency(30));
  const auto saida = DaNota(linhas, 502);
  EXPECT_EQ(saida[0][11], "110,00");
  EXPECT_EQ(Soma(saida, "C190", 4), ValorDoCampo(saida[0][11]));

  sintegra::TSINTEGRA s(&Conn());
  s.SetDataInicio(EncodeDate(2024, 1, 1));
  s.SetDataFim(EncodeDate(2024, 1, 31));
  const std::string arquivo = (pasta / "SINTEGRA_20240101_20240131.txt").string();
  std::string gravado;
  s.Salvar(arquivo, gravado);
  ASSERT_EQ(gravado, arquivo);
  std::map<std::string, std::string> totais;  // number: value total (positions 57 to 69)
  for (const std::string& l : Ler(arquivo))
    if (l.rfind("50", 0) == 0) totais[l.substr(45, 6)] = l.substr(56, 13);
  EXPECT_EQ(totais, (std::map<std::string, std::string>{{"000501", "0000000015000"}, {"000502", "0000000011000"}}));
}

// C100, Exceção 3: a complementary note is COD_SIT 06, or 07 when written late ("extemporâneo"); "a partir de
// janeiro de 2023, os códigos de situação de documento 04 (NF-e ou CT-e denegado) e 05 (numeração inutilizada)
// serão descontinuados".
TEST_F(EfdGuia, TheDocumentsSituationIsTheGuides) {
  const struct {
    int id;
    const char *modo, *proprio, *st, *emissao, *finalidade, *situacao;  // situacao empty: not written
  } casos[] = {
      {601, "S", "S", "E", "2024-01-10", "2", "06"},  {602, "S", "S", "E", "2023-12-28", "2", "07"},
      {603, "E", "N", "E", "2023-12-28", "2", "06"},  {604, "S", "S", "E", "2024-01-10", "1", "00"},
      {605, "S", "S", "D", "2024-01-10", "1", ""},    {606, "S", "S", "C", "2024-01-10", "1", "02"},
  };
  for (const auto& c : casos) {
    Nota(c.id, c.modo, c.proprio, c.st, "2024-01-12", c.modo == std::string("S") ? 7 : 8,
         std::string("finNFe = ") + c.finalidade + ", dtEmissao = '" + c.emissao + "'");
    Item(c.id, 1, 12, c.modo == std::string("S") ? "5102" : "1102", "000", "10",
         "bcICMS = 10, pICMS = 18, vICMS = 1.80");
  }
  const std::vector<std::string> linhas = Gerar();
  ASSERT_FALSE(linhas.empty());
  for (const auto& c : casos) {
    SCOPED_TRACE(c.id);
    const auto nota = DaNota(linhas, c.id);
    EXPECT_EQ(nota.empty() ? "" : nota[0][5], c.situacao);
  }
  // Before 2023 the denied number is still written, with its identification only.
  Nota(607, "S", "S", "D", "2022-06-10", 7);
  efd::TBlocoC b(&Conn());
  b.DataInicio = EncodeDate(2022, 6, 1);
  b.DataFim = EncodeDate(2022, 6, 30);
  EXPECT_EQ(Registros(b.GetStrings().Linhas(), "C100"),
            efd::TLinhas{"|C100|1|0||55|04|1|607|" + efdtest::Chave(607, "55", "2206") + "|" + std::string(20, '|')});
}

// C191: field 03 (VL_FCP_ST) only for CST x10, x30, x70, x90, 201, 202, 203 and 900, field 04 (VL_FCP_RET) only
// for x60 and 500. C190 field 10 VL_RED_BC: "valor não tributado em função da redução da base de cálculo do ICMS,
// referente à combinação de CST_ICMS, CFOP e alíquota do ICMS" (CST x20 and x70).
TEST_F(EfdGuia, TheFundsFieldsAndTheBaseReductionFollowTheSituationCode) {
  const struct {
    int id;
    const char *cfop, *cst, *valor, *impostos, *c190, *c191;
  } casos[] = {
      {701, "5102", "000", "100", "bcICMS = 100, pICMS = 18, vICMS = 18, vFCP = 2",
       "|C190|000|5102|18,00|100,00|100,00|20,00|0,00|0,00|0,00|0,00||", "|C191|2,00|||"},
      {702, "5403", "010", "100", "bcICMS = 100, pICMS = 18, vICMS = 18, vFCP = 2, bcICMSST = 140, pICMSST = 18, "
       "vICMSST = 7.20, vFCPST = 2.80",
       "|C190|010|5403|18,00|110,00|100,00|20,00|140,00|10,00|0,00|0,00||", "|C191|2,00|2,80||"},
      {703, "5405", "060", "40", "vFCPSTRet = 0.80", "|C190|060|5405|0,00|40,00|0,00|0,00|0,00|0,00|0,00|0,00||",
       "|C191|0,00||0,80|"},
      {704, "5102", "020", "100", "bcICMS = 66.67, pICMS = 18, vICMS = 12, pRedICMS = 33.33",
       "|C190|020|5102|18,00|100,00|66,67|12,00|0,00|0,00|33,33|0,00||", ""},
      {705, "5403", "070", "100", "bcICMS = 80, pICMS = 18, vICMS = 14.40, pRedICMS = 20, vFCP = 1, bcICMSST = 120, "
       "pICMSST = 18, vICMSST = 7.20, vFCPST = 1.40",
       "|C190|070|5403|18,00|108,60|80,00|15,40|120,00|8,60|20,00|0,00||", "|C191|1,00|1,40||"},
      // IPI and ST are no reduction of the base.
      {706, "5102", "000", "100", "bcICMS = 100, pICMS = 18, vICMS = 18, vIPI = 10",
       "|C190|000|5102|18,00|110,00|100,00|18,00|0,00|0,00|0,00|10,00||", ""},
  };
  for (const auto& c : casos) {
    Nota(c.id, "S", "S", "E", "2024-01-15", 7);
    Item(c.id, 1, c.cst == std::string("060") ? 41 : 40, c.cfop, c.cst, c.valor, c.impostos);
  }
  const std::vector<std::string> linhas = Gerar();
  ASSERT_FALSE(linhas.empty());
  for (const auto& c : casos) {
    SCOPED_TRACE(c.id);
    std::vector<std::vector<std::string>> esperado{efdtest::Campos(c.c190)};
    if (*c.c191) esperado.push_back(efdtest::Campos(c.c191));
    const auto nota = DaNota(linhas, c.id);
    EXPECT_EQ(std::vector<std::vector<std::string>>(nota.begin() + 1, nota.end()), esperado);
  }
}

// E116 DT_VCTO, the due date of the month's ICMS, and MES_REF, the month it pays for: a month's ICMS cannot fall
// due before the month ends, so it is the company's payment day of the following month (its last day when that
// month is shorter).
TEST_F(EfdGuia, TheMonthsIcmsFallsDueInTheFollowingMonth) {
  const struct {
    TDateTime inicio, fim;
    int dia;
    const char* e116;
  } casos[] = {
      {EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 31), 10, "|E116|000|1,80|10022024|1210|||||012024|"},
      {EncodeDate(2024, 12, 1), EncodeDate(2024, 12, 31), 10, "|E116|000|1,80|10012025|1210|||||122024|"},
      {EncodeDate(2024, 2, 1), EncodeDate(2024, 2, 29), 31, "|E116|000|1,80|31032024|1210|||||022024|"},
      {EncodeDate(2025, 1, 1), EncodeDate(2025, 1, 31), 30, "|E116|000|1,80|28022025|1210|||||012025|"},
  };
  int id = 900;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.e116);
    const TDateParts d = DecodeDate(c.inicio);
    const std::string data = std::to_string(d.year) + (d.month < 10 ? "-0" : "-") + std::to_string(d.month) + "-03";
    Nota(++id, "S", "S", "E", data, 7);
    Item(id, 1, 12, "5102", "000", "10", "bcICMS = 10, pICMS = 18, vICMS = 1.80");
    DadosEmpresa.DiaPagamentoICMS = c.dia;
    efd::TBlocoE e(&Conn());
    e.DataInicio = c.inicio;
    e.DataFim = c.fim;
    EXPECT_EQ(Registros(e.GetStrings().Linhas(), "E116"), efd::TLinhas{c.e116});
  }
}

// An authorised NFC-e has items: one whose every item is cancelled is named by the month's check before anything
// is written, rather than written as a regular document without its analytic records.
TEST_F(EfdGuia, AnNfceWithEveryItemCancelledIsNamedBeforeTheFileIsWritten) {
  Nota(801, "S", "S", "E", "2024-01-20", 7, "", "NFCe");
  Item(801, 1, 12, "5102", "000", "10", "cancelado = 'S'");
  Nota(802, "S", "S", "E", "2024-01-21", 7, "", "NFCe");
  Item(802, 1, 12, "5102", "000", "10", "bcICMS = 10, pICMS = 18, vICMS = 1.80");
  const std::string m = Recusa();
  EXPECT_NE(m.find("NFC-e autorizada com todos os itens cancelados"), std::string::npos) << m;
  EXPECT_NE(m.find("NFC-e 801 série 1 (movimentação 801)"), std::string::npos) << m;
  EXPECT_EQ(m.find("802"), std::string::npos) << m;
  EXPECT_TRUE(ArquivosDaPasta().empty());
}

// Every such NFC-e of the month is named, in date order: one without any item too; a cancelled NFC-e, an entry and
// one with an item that stands are not.
TEST_F(EfdGuia, EveryAuthorisedNfceWithoutAnItemThatStandsIsNamedByDate) {
  Nota(811, "S", "S", "E", "2024-01-25", 7, "", "NFCe");
  Nota(812, "S", "S", "E", "2024-01-05", 7, "", "NFCe");
  Item(812, 1, 12, "5102", "000", "10", "cancelado = 'S'");
  Item(812, 2, 12, "5102", "000", "10", "cancelado = 'S'");
  Nota(813, "S", "S", "C", "2024-01-06", 7, "", "NFCe");
  Item(813, 1, 12, "5102", "000", "10", "cancelado = 'S'");
  Nota(814, "E", "S", "E", "2024-01-07", 7, "", "NFCe");
  Item(814, 1, 12, "5102", "000", "10", "cancelado = 'S'");
  Nota(815, "S", "S", "E", "2024-01-08", 7, "", "NFCe");
  Item(815, 1, 12, "5102", "000", "10", "cancelado = 'S'");
  Item(815, 2, 12, "5102", "000", "10", "bcICMS = 10, pICMS = 18, vICMS = 1.80");
  const std::string m = Recusa();
  EXPECT_NE(m.find("gerar o arquivo.\rNFC-e 812 série 1 (movimentação 812)\rNFC-e 811 série 1 (movimentação 811)"),
            std::string::npos)
      << m;
  for (const char* outra : {"813", "814", "815"}) EXPECT_EQ(m.find(outra), std::string::npos) << outra << m;
  EXPECT_TRUE(ArquivosDaPasta().empty());
}

}  // namespace
