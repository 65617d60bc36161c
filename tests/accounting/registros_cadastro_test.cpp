// The header and registry records on the whole schema: CAB, PAR, GRP, UND, NOP, PRO and OUM.
#include "accounting/registros_cadastro.h"

#include <algorithm>

#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "accounting_fixture.h"
#include "registry/correcoes.h"

namespace fortestest {
namespace {

// Builds the expected notice with the same TCorrecao::GetMsg that the registry offers, so a
// comparison covers the record code, the text, the screen, the field and the id at once. The last
// argument stays empty, as these checks carry no extra detail.
std::string Notice(const char* registro, const char* msg, TTelas tela, TCampos campo, const char* id) {
  return TCorrecao::GetMsg(registro, msg, tela, campo, id, "");
}

TEST_F(FortesTest, CabWritesTheProgramTodayTheCodeAndThePeriod) {
  fortes::TCAB cab(Conn());
  cab.NomeSistemaOrigem = "velmora";
  cab.CodigoFortes = "ABC";
  cab.DataInicio = Inicio();
  cab.DataFim = Fim();
  cab.Comentario = "teste";
  cab.Gerar();
  // The third date-like field, 20240405, is the current day as the test sees it, so this literal
  // holds only while the fixture keeps the clock at 5 April 2024. The two dates after the code are
  // the period's first and last day.
  EXPECT_EQ(cab.Linhas(), std::vector<std::string>{"CAB|161|velmora|20240405|ABC|20240301|20240331|teste|N"});
  EXPECT_TRUE(cab.GetStrErros().empty());
  ConferirCampos(cab.Linhas());
}

// Persons of March 2024: 10 a company in Fortaleza, 11 abroad without a state, 12 a private person with a bad
// postal code, 13 a card network found by its receivables, 14 only in a fiscal-printer coupon, 15 only outside
// the period, 16 only a service customer.
class FortesParticipantes : public FortesTest {
 protected:
  void SetUp() override {
    FortesTest::SetUp();
    if (HasFatalFailure()) return;
    // IGNORE keeps a city that the registry already holds, so the insert works whether or not
    // these codes were loaded before.
    Exec(
        "INSERT IGNORE INTO cidades (codCidade, uf, cidade) VALUES ('2304400', 'CE', 'FORTALEZA'), "
        "('3550308', 'SP', 'SÃO PAULO')");
    // The abroad code's city, if the registry holds one, without a state.
    Exec("UPDATE cidades SET uf = '' WHERE codCidade = '9999999'");
    // Persons 14, 15 and 16 have complete data on purpose: if one of them is missing from the
    // output, the reason is how the period's parties are chosen and not a failed check. Person 10
    // carries the punctuation, the pipe and the overlong complement that the field test expects to
    // see cleaned.
    Exec(
        "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, rgIe, im, codPais, codCidade, cep, logradouro, "
        "numero, complemento, bairro, tel, email, suframa) VALUES "
        "(10, 'J', 'Padaria Pão-Quente Ltda.', '11.222.333/0001-81', '', '123', '1058', '2304400', '60000-000', "
        "'Rua A|B', 'S/N', 'Sala 4, bloco B, terceiro andar', 'Centro', '(85)3225-1234', "
        "'joao.silva@escritorio.com.br', ''), "
        "(11, 'J', 'Importadora do Exterior', '', '', '', '1058', '9999999', '', 'Street', '12', '', 'X', '', '', ''), "
        "(12, 'F', 'José da Silva', '123.456.789-09', '123', '', '1058', '2304400', '123', 'Rua C', '45', '', "
        "'Aldeota', '85999991234', '', ''), "
        "(13, 'J', 'Rede de Cartões SA', '60701190000104', '', '', '1058', '3550308', '01310-100', 'Av Paulista', "
        "'1000', '', 'Bela Vista', '1133334444', '', ''), "
        "(14, 'F', 'Cliente do Cupom', '123.456.789-09', '', '', '1058', '2304400', '60000-000', 'R', '1', '', 'B', "
        "'', '', ''), "
        "(15, 'F', 'Cliente de Fevereiro', '123.456.789-09', '', '', '1058', '2304400', '60000-000', 'R', '1', '', "
        "'B', '', '', ''), "
        "(16, 'F', 'Cliente de Serviço', '123.456.789-09', '', '', '1058', '2304400', '60000-000', 'R', '1', '', "
        "'B', '', '', '')");
    // Both dates get the same value, so these rows do not show which of the two the writer filters
    // on.
    auto movimento = [&](int id, const char* tpNota, const char* data, int pessoa) {
      Exec(
          "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao, idPessoa) "
          "VALUES (" +
          std::to_string(id) + ", 'S', '" + tpNota + "', 'E', '" + data + "', '" + data + "', " +
          std::to_string(pessoa) + ")");
    };
    // The notes are not in person order, and person 10 appears twice (202 and 204), so the
    // expected 10, 11, 12, 13 needs both sorting and removal of duplicates. Note 206 falls on 29
    // February, the day before the period.
    movimento(201, "NFe", "2024-03-01", 12);
    movimento(202, "NFCe", "2024-03-30", 10);
    movimento(203, "NFe", "2024-03-15", 11);
    movimento(204, "NFe", "2024-03-16", 10);
    movimento(205, "CF", "2024-03-10", 14);
    movimento(206, "NFe", "2024-02-29", 15);
    Exec("INSERT INTO servicos (idServico, idPessoa, dtEmissao) VALUES (301, 16, '2024-03-20')");
    // The active receivable is at 18:30 on the last day, so an upper bound of midnight at the
    // start of 31 March would lose it. Its CNPJ is the document of person 13, who has no note and
    // can be found in no other way.
    Exec(
        "INSERT INTO contas (idCaixa, tipo, status, codTipoPg, valor, dtLancamento, CNPJRedeAdquirente) VALUES "
        "(1, 'C', 'A', '03', 50, '2024-03-31 18:30:00', '60701190000104'), "
        "(1, 'C', 'C', '03', 50, '2024-03-05 08:00:00', '11222333000181')");
  }

  // Returns a new writer for each run, because notices stay on a writer between calls to Gerar.
  // With vlmr true the service customers are left out; with false they are added.
  std::unique_ptr<fortes::TPAR> Par(bool vlmr = true, TDateTime inicio = Inicio(), TDateTime fim = Fim()) {
    auto par = std::make_unique<fortes::TPAR>(Conn());
    par->DtInicio = inicio;
    par->DtFim = fim;
    par->VLMR = vlmr;
    par->Gerar();
    ConferirCampos(par->Linhas());
    return par;
  }
  static std::vector<std::string> Ids(const fortes::TPAR& par) {
    std::vector<std::string> ids;
    for (const std::string& l : par.Linhas()) ids.push_back(Campos(l)[1]);
    return ids;
  }
  // Finds a line by its id in field 1. ADD_FAILURE is used because a fatal assertion cannot stand
  // in a function that returns a value. The 38 blank fields match the record's width, so the
  // callers can still index the result after a miss.
  static std::vector<std::string> Da(const fortes::TPAR& par, const std::string& id) {
    for (const std::string& l : par.Linhas())
      if (Campos(l)[1] == id) return Campos(l);
    ADD_FAILURE() << "no PAR line of " << id;
    return std::vector<std::string>(38);
  }
};

TEST_F(FortesParticipantes, ThePeriodsPartiesAndCardNetworksOnceInIdOrder) {
  auto par = Par();
  EXPECT_EQ(Ids(*par), (std::vector<std::string>{"10", "11", "12", "13"}));
  // The sole difference is person 16, known through service 301. The coupon customer 14 and the
  // February customer 15 stay out in both modes.
  auto comServicos = Par(false);
  EXPECT_EQ(Ids(*comServicos), (std::vector<std::string>{"10", "11", "12", "13", "16"}));
}

TEST_F(FortesParticipantes, TheFieldsOfACompanyAndOfAPrivatePerson) {
  auto par = Par();
  const std::vector<std::string> empresa = Da(*par, "10");
  // The pipe separates fields, so the one in the street becomes a space. The hyphen and the full
  // stop leave the name, S/N becomes 0, and the document and postal code keep just their digits.
  // The complement's 18 characters are what remains of its first 20 once the two commas are gone.
  // The e-mail keeps its punctuation.
  const std::vector<std::string> esperado = {"PAR",
                                             "10",
                                             "Padaria PãoQuente Ltda",
                                             "CE",
                                             "11222333000181",
                                             "",
                                             "123",
                                             "N",
                                             "N",
                                             "N",
                                             "N",
                                             "N",
                                             "N",
                                             "N",
                                             "N",
                                             "35",
                                             "Rua A B",
                                             "0",
                                             "Sala 4 bloco B ter",
                                             "1",
                                             "Centro",
                                             "60000000",
                                             "04400",
                                             "085",
                                             "32251234",
                                             "",
                                             "N",
                                             "",
                                             "",
                                             "1058",
                                             "N",
                                             "1",
                                             "joao.silva@escritorio.com.br",
                                             "N",
                                             "N",
                                             "",
                                             "N",
                                             "0"};
  EXPECT_EQ(empresa, esperado);
  // Person 12 has 123 as registration and 85999991234 as phone. The area code gets a leading zero,
  // 085, and the number keeps its last eight digits, 99991234, so the extra 9 of a mobile number
  // is dropped.
  const std::vector<std::string> pessoa = Da(*par, "12");
  EXPECT_EQ(pessoa[5], "") << "a private person's registration is not written";
  EXPECT_EQ(pessoa[17], "45");
  EXPECT_EQ(pessoa[23], "085") << "an eleven-digit mobile number keeps its area code";
  EXPECT_EQ(pessoa[24], "99991234");
  EXPECT_EQ(Da(*par, "13")[23], "011");
  EXPECT_EQ(Da(*par, "11")[23], "000") << "no phone";
  EXPECT_EQ(Da(*par, "11")[24], "00000000");
}

TEST_F(FortesParticipantes, TheChecksAndTheirNotices) {
  auto par = Par();
  // Notices follow id order. Person 11 has no document and no postal code either, yet the missing
  // state is the single complaint, so the abroad city spares that person the other checks. Person
  // 12 is caught by the postal code 123.
  EXPECT_EQ(par->GetStrErros(),
            (std::vector<std::string>{Notice("PAR", "Falta informar a UF", TTelas::pessoas, TCampos::uf, "11"),
                                      Notice("PAR", "Informar o CEP", TTelas::pessoas, TCampos::cep, "12")}));
  // Person 10 has the lowest id, so the new notice comes first, ahead of those for 11 and 12.
  Exec("UPDATE pessoas SET cpfCnpj = '' WHERE idPessoa = 10");
  EXPECT_EQ(Par()->GetStrErros().at(0), Notice("PAR", "CPF / CNPJ inválido", TTelas::pessoas, TCampos::cpfCnpj, "10"));
  // The setting brings the count back to the two notices of persons 11 and 12. It stays on for the
  // rest of the test.
  SetConfig("InfoGeral", "NaoExigirCpfCnpj", Variant(true), Conn(), false);
  EXPECT_EQ(Par()->GetStrErros().size(), 2u) << "with the setting an empty document raises no notice";
  // The state is read through the city, so clearing the city raises two notices, one for the city
  // and one for the state. The registration 1 gives the third.
  Exec("UPDATE pessoas SET rgIe = '1', codCidade = NULL WHERE idPessoa = 10");
  // Taken by value because the writer that Par() returns is destroyed at the end of this
  // statement.
  const auto erros = Par()->GetStrErros();
  for (const auto& esperado : {Notice("PAR", "Informar a Cidade", TTelas::pessoas, TCampos::cidade, "10"),
                               Notice("PAR", "Falta informar a UF", TTelas::pessoas, TCampos::uf, "10"),
                               Notice("PAR", "Inscrição estadual inválida", TTelas::pessoas, TCampos::ie, "10")})
    EXPECT_NE(std::find(erros.begin(), erros.end(), esperado), erros.end()) << esperado;
}

TEST_F(FortesParticipantes, APeriodWithoutDocumentsListsOnlyItsCardNetworksAndAnEmptyOneNothing) {
  // The last notes are dated 30 March and the service 20 March, so on the 31st just the evening
  // card receivable is left, and it brings in person 13.
  auto soRede = Par(true, EncodeDate(2024, 3, 31), EncodeDate(2024, 3, 31));
  EXPECT_EQ(Ids(*soRede), (std::vector<std::string>{"13"}));
  auto vazio = Par(true, EncodeDate(2023, 1, 1), EncodeDate(2023, 1, 31));
  EXPECT_TRUE(vazio->Linhas().empty());
  EXPECT_TRUE(vazio->GetStrErros().empty());
}

TEST_F(FortesTest, AFailingQueryGivesOneErrorLineAndTheErrorsStayAcrossRuns) {
  // The product writer reads this table to find products sold through services, so its query fails
  // on each run.
  Exec("RENAME TABLE servicos_itens TO servicos_itens_fora");
  fortes::TPRO pro(Conn());
  pro.DtInicio = Inicio();
  pro.DtFim = Fim();
  pro.Gerar();
  // The second run on the same writer adds its own error to the first one, which makes two. Gerar
  // therefore does not clear the list, and a caller who wants a fresh list needs a new writer.
  pro.Gerar();
  ASSERT_EQ(pro.GetStrErros().size(), 2u);
  EXPECT_EQ(pro.GetStrErros()[0].rfind("PRO: ", 0), 0u) << pro.GetStrErros()[0];
  EXPECT_TRUE(pro.Linhas().empty());
}

TEST_F(FortesTest, GroupsUnitsAndNatures) {
  // The subtypes cover both ends of the mapping: 00 and 03 have codes of their own, 99 and 10
  // share code 7, and 42 is unknown. Placing 42 after known ones would reveal a code carried over
  // from the group before.
  Exec(
      "INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (4, 'BEBIDAS', 'P', '00'), "
      "(5, 'REVENDA', 'P', '03'), (6, 'OUTROS', 'P', '99'), (7, 'ESTRANHO', 'P', '42'), (8, 'USO', 'P', '10')");
  // Products 20 and 23 use the same unit in different case, and XYZ is a unit without a known
  // description.
  Exec(
      "INSERT INTO produtos (idProduto, nome, un) VALUES (20, 'A', 'kg'), (21, 'B', 'XYZ'), (22, 'C', 'UN'), "
      "(23, 'D', 'KG'), (24, 'E', 'CX')");
  // Nature 3 may already exist in the schema. The update then sets its description alone, so the
  // expected line does not depend on what was loaded.
  Exec(
      "INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (3, 'VENDA', 'S') "
      "ON DUPLICATE KEY UPDATE descricao = 'VENDA'");
  fortes::TGRP grp(Conn());
  grp.Gerar();
  ConferirCampos(grp.Linhas());
  // Takes the common base type so that one helper serves both the group and the nature writers. A
  // missing id gives a marker text, which makes the comparison fail with a readable message.
  auto linha = [](const fortes::TBaseEFD& w, const std::string& id) {
    for (const std::string& l : w.Linhas())
      if (Campos(l)[1] == id) return l;
    return std::string("<none>");
  };
  EXPECT_EQ(linha(grp, "4"), "GRP|4|BEBIDAS|1|00|");
  EXPECT_EQ(linha(grp, "5"), "GRP|5|REVENDA|3|03|");
  EXPECT_EQ(linha(grp, "6"), "GRP|6|OUTROS|7|99|");
  EXPECT_EQ(linha(grp, "7"), "GRP|7|ESTRANHO|7|42|") << "outside the table, never the previous group's";
  EXPECT_EQ(linha(grp, "8"), "GRP|8|USO|7|10|");
  // These subtypes are checked straight on the mapping, without group rows. The codes do not
  // follow the subtype order: 01 gives 2, 02 gives 5 and 04 gives 4.
  EXPECT_EQ(fortes::TGRP::CodigoTipo("02"), "5");
  EXPECT_EQ(fortes::TGRP::CodigoTipo("04"), "4");
  EXPECT_EQ(fortes::TGRP::CodigoTipo("01"), "2");

  fortes::TUND und(Conn());
  und.Gerar();
  ConferirCampos(und.Linhas());
  // kg and KG merge into one line that keeps the spelling kg, the order ignores case, and the
  // unknown XYZ is written with an empty description instead of being dropped.
  EXPECT_EQ(und.Linhas(),
            (std::vector<std::string>{"UND|CX|CAIXA", "UND|kg|QUILOGRAMA", "UND|UN|UNIDADE", "UND|XYZ|"}));

  fortes::TNOP nop(Conn());
  nop.Gerar();
  ConferirCampos(nop.Linhas());
  EXPECT_EQ(linha(nop, "3"), "NOP|3|VENDA|N");
}

// Products of March 2024 under the normal regime with presumed profit.
class FortesProdutos : public FortesTest {
 protected:
  void SetUp() override {
    FortesTest::SetUp();
    if (HasFatalFailure()) return;
    Exec(
        "INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (4, 'BEBIDAS', 'P', '00'), "
        "(9, 'SERVIÇOS', 'S', '09')");
    // This links the NCM that the products share to a CEST, so a product under tax substitution
    // without one can be asked for it.
    Exec("INSERT INTO cest (codNcm, codCest, descricao) VALUES ('22030000', '0302100', 'CERVEJA')");
    // The group goes into the SQL without quotes so that the text NULL gives a product with no
    // group. The remaining arguments are quoted.
    auto produto = [&](int id, const char* grupo, const char* un, const char* status, const char* cstICMS,
                       const char* cest) {
      Exec(
          "INSERT INTO produtos (idProduto, nome, idgrupoProduto, un, status, ncm, codBarras, cstICMS, pRedICMS, "
          "cstCOFINSEnt, cstPISEnt, cstCOFINS, cstPIS, cest) VALUES (" +
          std::to_string(id) + ", 'PRODUTO " + std::to_string(id) + "', " + grupo + ", '" + un + "', '" + status +
          "', '22030000', '7891000100103', '" + cstICMS + "', 12.35, '50', '50', '04', '05', '" + cest + "')");
    };
    // Product 20 is complete. The others each test one thing: 21 an unknown unit and inactive
    // status, 22 no group, 23 a 060 code without CEST, 24 the same in a service group. Products
    // 25, 26 and 27 have plain data, as what matters for them is where they are sold.
    produto(20, "4", "kg", "A", "000", "0302100");
    produto(21, "4", "XYZ", "I", "000", "");
    produto(22, "NULL", "UN", "A", "000", "");
    produto(23, "4", "UN", "A", "060", "");
    produto(24, "9", "UN", "A", "060", "");
    produto(25, "4", "UN", "A", "000", "");
    produto(26, "4", "UN", "A", "000", "");
    produto(27, "4", "UN", "A", "000", "");
    Exec(
        "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao) VALUES "
        "(401, 'S', 'NFe', 'E', '2024-03-10', '2024-03-10'), (402, 'S', 'VB', 'E', '2024-03-10', '2024-03-10'), "
        "(403, 'S', 'NFe', 'E', '2024-04-01', '2024-04-01')");
    auto item = [&](int mov, int n, int produto) {
      Exec("INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, cancelado) VALUES (" + std::to_string(mov) +
           ", " + std::to_string(n) + ", " + std::to_string(produto) + ", 1, 'N')");
    };
    // The item number equals the product id, which lets a later test pick out the item of product
    // 20 by number.
    for (int p : {20, 21, 22, 23, 24}) item(401, p, p);
    // A second item of product 20 checks that a product is listed once however often it is sold.
    // It also keeps product 20 in the period when another test gives its first item to product 26.
    item(401, 99, 20);
    // Product 26 is sold on a VB note alone and 27 on an April note alone, so neither belongs to
    // the expected list, although the VB note is dated in March.
    item(402, 1, 26);
    item(403, 1, 27);
    Exec("INSERT INTO servicos (idServico, dtEmissao) VALUES (501, '2024-03-12')");
    Exec("INSERT INTO servicos_itens (idServico, idItem, idProduto, qtde) VALUES (501, 1, 25, 1)");
  }

  // Each call builds a new writer, so notices from an earlier regime cannot mix with the next. The
  // default leaves products sold through services in the list; false takes them out.
  std::unique_ptr<fortes::TPRO> Pro(bool vlmr = true) {
    auto pro = std::make_unique<fortes::TPRO>(Conn());
    pro->DtInicio = Inicio();
    pro->DtFim = Fim();
    pro->VLMR = vlmr;
    pro->Gerar();
    ConferirCampos(pro->Linhas());
    return pro;
  }
  // The record code is needed besides the id, because the PRO and OUM lines of a product carry the
  // same id. The 49 blank fields keep index 48, the highest one read, within range after a miss.
  static std::vector<std::string> Da(const fortes::TPRO& pro, const std::string& registro, const std::string& id) {
    for (const std::string& l : pro.Linhas())
      if (Campos(l)[0] == registro && Campos(l)[1] == id) return Campos(l);
    ADD_FAILURE() << "no " << registro << " line of " << id;
    return std::vector<std::string>(49);
  }
};

TEST_F(FortesProdutos, TheProductsOfThePeriodEachFollowedByItsUnitLine) {
  auto pro = Pro();
  EXPECT_EQ(pro->IDs(), "20, 21, 22, 23, 24, 25");
  std::vector<std::string> codigos;
  for (const std::string& l : pro->Linhas()) codigos.push_back(Campos(l)[0]);
  ASSERT_EQ(codigos.size(), 12u);
  // Even positions must be PRO and odd ones OUM, so six products give twelve lines in strict
  // pairs.
  for (size_t i = 0; i < codigos.size(); ++i) EXPECT_EQ(codigos[i], i % 2 ? "OUM" : "PRO") << i;
  auto semServicos = Pro(false);
  EXPECT_EQ(semServicos->IDs(), "20, 21, 22, 23, 24") << "a product sold only through services is left out";
}

// A product is of the period through any item of a note of the period, the first and the last item key
// included, and not through an item of another month whose key lies among them.
TEST_F(FortesProdutos, TheProductsOfThePeriodWhateverTheirItemsKeys) {
  // The first item row now belongs to product 26, which moves from the VB note into the period.
  // Product 20 stays in through its item 99.
  Exec("UPDATE itens SET idProduto = 26 WHERE idMovimentacao = 401 AND idItem = 20");
  Exec(
      "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao) VALUES "
      "(404, 'S', 'NFe', 'E', '2024-03-20', '2024-03-20')");
  // The explicit key 100000 puts this March item above the rest, so product 27 is found through
  // the last key.
  Exec(
      "INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde, cancelado) VALUES "
      "(100000, 404, 1, 27, 1, 'N')");
  // The April item moves to product 25, and its key lies between the first and the last March
  // keys. A search by key range alone would wrongly bring product 25 in when services are left
  // out.
  Exec("UPDATE itens SET idProduto = 25 WHERE idMovimentacao = 403");
  // Confirms the precondition of the test: if the item of product 26 did not have the lowest key,
  // the first-key case would go untested and the lists below could still match.
  db::TQuery primeiro(Conn(),
                      "SELECT MIN(idMovimentacaoItem) = (SELECT idMovimentacaoItem FROM itens WHERE idMovimentacao = "
                      "401 AND idItem = 20) FROM itens");
  primeiro.Open();
  ASSERT_EQ(primeiro.Field(0).AsInt64(), 1) << "product 26's item has the first key";
  EXPECT_EQ(Pro()->IDs(), "20, 21, 22, 23, 24, 25, 26, 27");
  // Without services, product 25 has just its April item left, so it must disappear, while 26 and
  // 27 stay through their March notes.
  EXPECT_EQ(Pro(false)->IDs(), "20, 21, 22, 23, 24, 26, 27") << "the April item of product 25 lies among the keys";
}

TEST_F(FortesProdutos, TheFieldsOfAProduct) {
  auto pro = Pro();
  std::vector<std::string> esperado(49);
  esperado[0] = "PRO";
  // Lists the filled positions; the rest of the 49 must be empty, so a value written one field too
  // far fails the comparison. The unit is in capitals here, KG, although the product has kg.
  const std::map<int, std::string> preenchidos = {{1, "20"},       {2, "PRODUTO 20"}, {3, "20"},
                                                  {4, "22030000"}, {5, "KG"},         {6, "6"},
                                                  {7, "14"},       {9, "4"},          {11, "7891000100103"},
                                                  {12, "12.35"},   {16, "50"},        {17, "50"},
                                                  {23, "N"},       {37, "N"},         {40, "0302100"},
                                                  {44, "N"},       {45, "S"},         {46, "S"},
                                                  {47, "N"},       {48, "2"}};
  for (const auto& [i, v] : preenchidos) esperado[static_cast<size_t>(i)] = v;
  EXPECT_EQ(Da(*pro, "PRO", "20"), esperado);
  // The unit line keeps the product's own spelling, kg, unlike field 5 of the product line.
  EXPECT_EQ(Da(*pro, "OUM", "20"), (std::vector<std::string>{"OUM", "20", "kg", "1", ""}));
  // A unit outside the known ones is replaced by UN in the product line, while the OUM line below
  // it still shows XYZ.
  const auto fora = Da(*pro, "PRO", "21");
  EXPECT_EQ((std::vector<std::string>{fora[5], fora[6], fora[7], fora[23]}),
            (std::vector<std::string>{"UN", "8", "29", "S"}));
  EXPECT_EQ(Da(*pro, "OUM", "21")[2], "XYZ");
}

TEST_F(FortesProdutos, TheChecksAndTheRegimes) {
  auto pro = Pro();
  // Products 23 and 24 share the code 060 and the lack of a CEST; only 23 is asked for one.
  // Product 21 also lacks a CEST, but its code 000 does not call for it.
  EXPECT_EQ(pro->GetStrErros(),
            (std::vector<std::string>{
                Notice("PRO", "Selecione um grupo de produtos", TTelas::produtos, TCampos::idgrupoProduto, "22"),
                Notice("PRO", "Selecione o CEST", TTelas::produtos, TCampos::cest, "23")}))
      << "the service group's product is never asked for a CEST";

  // Without a profit type, each of the six products raises the notice once, and field 48 falls to
  // 1 instead of the 2 written under presumed profit.
  DadosEmpresa.Lucro = "";
  auto semLucro = Pro();
  const auto& erros = semLucro->GetStrErros();
  EXPECT_EQ(std::count_if(erros.begin(), erros.end(),
                          [](const std::string& e) {
                            return e.find("Selecione o tipo de lucro da emprea") != std::string::npos;
                          }),
            6);
  EXPECT_EQ(erros.front(),
            Notice("PRO", "Selecione o tipo de lucro da emprea", TTelas::configuracoes, TCampos::lucro, "20"));
  EXPECT_EQ(Da(*semLucro, "PRO", "20")[48], "1");

  // The profit type is still empty, yet the expected list holds no notice about it, so that check
  // does not apply under CRT 1. Code 500 makes product 21 need a CEST, just as 060 does for 23.
  // The CEST is asked for here even though field 40 stays empty.
  DadosEmpresa.CRT = 1;
  Exec("UPDATE produtos SET cstICMS = '500' WHERE idProduto = 21");
  auto simples = Pro();
  EXPECT_EQ(Da(*simples, "PRO", "20")[40], "") << "the CEST only under the normal regime";
  EXPECT_EQ(simples->GetStrErros(),
            (std::vector<std::string>{
                Notice("PRO", "Selecione o CEST", TTelas::produtos, TCampos::cest, "21"),
                Notice("PRO", "Selecione um grupo de produtos", TTelas::produtos, TCampos::idgrupoProduto, "22"),
                Notice("PRO", "Selecione o CEST", TTelas::produtos, TCampos::cest, "23")}));

  // The normal regime and a profit type come back first, so that the notices for product 20 stem
  // from its emptied columns and not from the setup of the previous step.
  DadosEmpresa.CRT = 3;
  DadosEmpresa.Lucro = "R";
  Exec(
      "UPDATE produtos SET cstCOFINS = '', cstCOFINSEnt = '', cstPIS = '', cstPISEnt = '', ncm = '', "
      "pRedICMS = NULL, un = '' WHERE idProduto = 20");
  auto vazios = Pro();
  const std::vector<std::string> esperados = {
      Notice("PRO", " Selecione o CST COFINS de saída", TTelas::produtos, TCampos::cstCOFINS, "20"),
      Notice("PRO", "Selecione o CST COFINS de entrada", TTelas::produtos, TCampos::cstCOFINSEnt, "20"),
      Notice("PRO", "Selecione o CST PIS de saída", TTelas::produtos, TCampos::cstPIS, "20"),
      Notice("PRO", "Selecione o CST PIS de entrada", TTelas::produtos, TCampos::cstPISEnt, "20"),
      Notice("PRO", "Selecione o NCM", TTelas::produtos, TCampos::ncm, "20"),
      Notice("PRO", "Selecione o percentual de redução do ICMS de saída", TTelas::produtos, TCampos::pRedICMS, "20"),
      Notice("PRO", "Selecione uma unidade.", TTelas::produtos, TCampos::un, "20")};
  // Product 20 has the lowest id, so its seven notices lead the list, in the fixed order of the
  // checks. Those of later products, such as the missing group of 22, come after and are left out
  // of the comparison.
  const std::vector<std::string> primeiros(vazios->GetStrErros().begin(), vazios->GetStrErros().begin() + 7);
  EXPECT_EQ(primeiros, esperados);
}

}  // namespace
}  // namespace fortestest
