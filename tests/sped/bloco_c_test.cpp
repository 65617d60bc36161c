#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "sped/bloco_c.h"

namespace {

using efdtest::Campos;
using efdtest::Chave;
using efdtest::EfdTest;

// Goods notes of January 2024: a received NF-e (201) with three items, one of a CFOP missing from `cfops`; an own
// NF-e exit (202) in three groups, one with the destination state's poverty fund and one with the fund retained with
// the ST, sold on instalments; an NFC-e (203); a cancelled NF-e
// (204); a denied one (205) and one being assembled (206).
class EfdNotas : public efdtest::EfdTest {
 protected:
  void SetUp() override {
    EfdTest::SetUp();
    if (HasFatalFailure()) return;
    Exec("INSERT IGNORE INTO cfops (codCfop, descricao, estoque) VALUES ('1102', 'COMPRA', 0), ('5102', 'VENDA', 0), "
         "('5405', 'VENDA ST', 0), ('1603', 'RESSARCIMENTO ST', 1)");
    Exec("UPDATE cfops SET estoque = 0 WHERE codCfop IN ('1102', '5102', '5405')");
    Exec("DELETE FROM cfops WHERE codCfop = '1949'");
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (91, 'GERAL', 'P', '00')");
    Exec("INSERT INTO produtos (idProduto, nome, un, idgrupoProduto, cstICMS, cstPIS, cstCOFINS) VALUES "
         "(12, 'CARNE', 'KG', 91, '020', '01', '01'), (15, 'SACOLA', 'UN', 91, '090', '49', '49'), "
         "(40, 'GASOLINA', 'L', 91, '060', '04', '04')");
    Nota(201, "E", "N", "NFe", "E", "2024-01-10", "55");
    Item(201, 3, 15, "1949", "000", "3", "30", "0", "0", "0");
    Item(201, 1, 12, "1102", "000", "1", "100", "100", "18", "0");
    Item(201, 2, 12, "1102", "040", "2", "20", "0", "0", "0");
    Nota(202, "S", "S", "NFe", "E", "2024-01-12", "55");
    Item(202, 1, 12, "5102", "000", "1", "100", "100", "18", "18", "0", "0", "2", "5");
    Item(202, 2, 15, "5102", "000", "1", "50", "50", "12", "6");
    Item(202, 3, 40, "5405", "060", "1", "40", "0", "0", "0", "40", "7");
    Exec("UPDATE itens SET vFCPSTRet = 0.8 WHERE idMovimentacao = 202 AND idItem = 3");
    Exec("INSERT INTO contas (idCaixa, tipo, status, codTipoPg, valor, tpOrigem, idOrigem) VALUES "
         "(1, 'C', 'A', '01', 10, 'MOV', 202)");
    Nota(203, "S", "S", "NFCe", "E", "2024-01-15", "65");
    Item(203, 1, 12, "5102", "000", "1", "10", "0", "0", "0");
    Nota(204, "S", "S", "NFe", "C", "2024-01-08", "55");
    Item(204, 1, 12, "5102", "000", "1", "10", "10", "18", "1.8");
    Nota(205, "S", "S", "NFe", "D", "2024-01-09", "55");
    Nota(206, "S", "S", "NFe", "M", "2024-01-09", "55");
  }

  void Nota(int id, const char* modo, const char* proprio, const char* tipo, const char* st, const char* data,
            const char* modelo, const std::string& chave = "*") {
    Exec(std::string("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, "
                     "dtEmissao, idPessoa, nomePessoa, serie, numNF, chaveNFe, uf, totalBruto, totalLiquido, "
                     "valDesconto, valFrete, modFrete, valIPI, valPIS, valCOFINS) VALUES (") +
         std::to_string(id) + ", '" + modo + "', '" + proprio + "', '" + tipo + "', '" + st + "', '" + data + "', '" +
         data + "', 7, 'CLIENTE', '1', " + std::to_string(id) + ", '" + (chave == "*" ? Chave(id, modelo) : chave) +
         "', 'CE', 100, 95, 5, 0, 1, 4, 1.5, 7)");
  }
  void Item(int mov, int n, int produto, const char* cfop, const char* cst, const char* qtde, const char* subTotal,
            const char* bc, const char* p, const char* v, const char* bcSt = "0", const char* vSt = "0",
            const char* pFcp = "0", const char* vIpi = "0", const char* tanque = "NULL") {
    Exec(std::string("INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, valUn, subTotal, "
                     "bcICMS, pICMS, vICMS, bcICMSST, pICMSST, vICMSST, pFCPUFDest, vIPI, cstIPI, cstPIS, "
                     "cstCOFINS, idTanque, cancelado) VALUES (") +
         std::to_string(mov) + ", " + std::to_string(n) + ", " + std::to_string(produto) + ", '" + cfop + "', '" +
         cst + "', " + qtde + ", 1, " + subTotal + ", " + bc + ", " + p + ", " + v + ", " + bcSt + ", 17, " + vSt +
         ", " + pFcp + ", " + vIpi + ", '50', '07', '08', " + tanque + ", 'N')");
  }

  // 600 of the shop's own entries on the 2nd (keys 3000 to 3599), before the received notes in the file's order,
  // and 600 NFC-e on the 31st (3600 to 4199), after the other exits: more notes than one statement reads.
  void NotasDaLoja() {
    std::string notas, itens;
    for (int k = 0; k < 1200; ++k) {
      const int id = 3000 + k;
      const bool entrada = k < 600;
      notas += std::string(notas.empty() ? "" : ", ") + "(" + std::to_string(id) + ", '" + (entrada ? "E" : "S") +
               "', 'S', '" + (entrada ? "NFe" : "NFCe") + "', 'E', '" + (entrada ? "2024-01-02" : "2024-01-31") +
               "', '2024-01-02', 7, '1', " + std::to_string(id) + ", '" + Chave(id, entrada ? "55" : "65") +
               "', 'CE', 10, 10)";
      itens += std::string(itens.empty() ? "" : ", ") + "(" + std::to_string(id) + ", 1, 12, '" +
               (entrada ? "1202" : "5102") + "', '000', 1, 1, 10, 10, 18, 1.8, 'N')";
    }
    Exec("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, dtEmissao,"
         " idPessoa, serie, numNF, chaveNFe, uf, totalBruto, totalLiquido) VALUES " + notas);
    Exec("INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, valUn, subTotal, bcICMS,"
         " pICMS, vICMS, cancelado) VALUES " + itens);
  }

  std::unique_ptr<efd::TBlocoC> Bloco(const std::string& perfil = "A", TOrigemCSTs origem = cstMovimentacao) {
    auto b = std::make_unique<efd::TBlocoC>(&Conn());
    b->DataInicio = EncodeDate(2024, 1, 1);
    b->DataFim = EncodeDate(2024, 1, 31);
    b->Perffil = perfil;
    b->OrigemCSTs = origem;
    b->GetStrings();
    efdtest::ConferirCampos(b->Linhas());
    return b;
  }
  // The C100 line of a note (its number is the movement's id) and the lines of its children up to the next C100.
  static std::vector<std::string> DaNota(const efd::TLinhas& linhas, int id) {
    std::vector<std::string> r;
    for (const std::string& l : linhas) {
      if (l.rfind("|C100|", 0) == 0) {
        if (!r.empty()) break;
        if (Campos(l)[7] == std::to_string(id)) r.push_back(l);
      } else if (!r.empty() && l.rfind("|C990|", 0) != 0) {
        r.push_back(l);
      }
    }
    return r;
  }
};

TEST_F(EfdNotas, NotesComeEntriesFirstByDateAndCarryTheirFieldsByTheirState) {
  auto b = Bloco();
  std::vector<std::string> numeros;
  for (const std::string& l : Registros(b->Linhas(), "C100")) numeros.push_back(Campos(l)[7]);
  // The denied note is left out: its situation 04 is discontinued from January 2023.
  EXPECT_EQ(numeros, (std::vector<std::string>{"201", "204", "202", "203"}));
  // A cancelled note: indicators, no participant, model, "02", series, number, key and twenty empty fields.
  EXPECT_EQ(DaNota(b->Linhas(), 204),
            std::vector<std::string>{"|C100|1|0||55|02|1|204|" + Chave(204) + "|" + std::string(20, '|')});
  // The own exit: participant, dates, instalments, the groups' totals without the zero-ICMS group, model 55's
  // taxes.
  EXPECT_EQ(DaNota(b->Linhas(), 202)[0], "|C100|1|0|7|55|00|1|202|" + Chave(202) +
                                             "|12012024|12012024|95,00|1|5,00|0,00|100,00|9|0,00|0,00|0,00|150,00|"
                                             "24,00|40,00|7,00|4,00|1,50|7,00|0,00|0,00|");
  // The NFC-e: no participant, no ICMS without a base, no ST, IPI, PIS or COFINS; no instalments.
  EXPECT_EQ(DaNota(b->Linhas(), 203)[0], "|C100|1|0||65|00|1|203|" + Chave(203, "65") +
                                             "|15012024|15012024|95,00|0|5,00|0,00|100,00|9|0,00|0,00|0,00|"
                                             "|||||||||");
  // The entry carries its ICMS fields though they are zero.
  const std::vector<std::string> c100 = Campos(DaNota(b->Linhas(), 201)[0]);
  EXPECT_EQ(c100[20], "0,00");
  EXPECT_EQ(c100[21], "0,00");
  EXPECT_EQ(c100[12], "0");
  EXPECT_TRUE(std::none_of(b->Linhas().begin(), b->Linhas().end(), [](const std::string& l) {
    return l.find("|206|") != std::string::npos;
  }));
  EXPECT_EQ(b->GetErros(), efd::TLinhas{"C170:          201 - Item 3 sem produto ou CFOP cadastrado."});
}

TEST_F(EfdNotas, AReceivedNoteListsItsItemsInOrderAndAnExitIsSummedByGroup) {
  auto b = Bloco();
  const std::vector<std::string> recebida = DaNota(b->Linhas(), 201);
  const std::vector<std::string> itens = Registros(recebida, "C170");
  ASSERT_EQ(itens.size(), 3u);
  EXPECT_EQ(itens[0], "|C170|1|12|CARNE|1,00|KG|100,00|0,00|0|000|1102||0,00|0,00|0,00|0,00|0,00|0,00|0|50||0,00|0,00|"
                      "0,00|07|0,00|0,00|||0,00|08|0,00|0,00|||0,00|0|0|");
  EXPECT_EQ(Campos(itens[1])[1], "2");
  // The item whose CFOP is missing is written without its stock indicator.
  const std::vector<std::string> terceiro = Campos(itens[2]);
  EXPECT_EQ(terceiro[1], "3");
  EXPECT_EQ(terceiro[8], "");
  EXPECT_EQ(terceiro[10], "1949");
  // Its groups: the one with a base but no ICMS writes zeros.
  EXPECT_EQ(Registros(recebida, "C190").front(), "|C190|000|1102|18,00|100,00|0,00|0,00|0,00|0,00|0,00|0,00||");

  const std::vector<std::string> saida = DaNota(b->Linhas(), 202);
  EXPECT_TRUE(Registros(saida, "C170").empty());
  EXPECT_EQ(std::vector<std::string>(saida.begin() + 1, saida.end()),
            (std::vector<std::string>{
                // 100 + the IPI 5: the destination state's fund (2 % of 100) is in neither the value nor the ICMS.
                // Only the group with the fund retained with the ST has a C191.
                "|C190|000|5102|12,00|50,00|50,00|6,00|0,00|0,00|0,00|0,00||",
                "|C190|000|5102|18,00|105,00|100,00|18,00|0,00|0,00|0,00|5,00||",
                "|C190|060|5405|0,00|47,00|0,00|0,00|40,00|7,00|0,00|0,00||", "|C191|0,00||0,80|"}));
  // One entry per effective note with groups, in writing order.
  ASSERT_EQ(b->LstC190().size(), 3u);
  const efd::TC190& t = *b->LstC190()[1];
  EXPECT_EQ(t.Uf, "CE");
  EXPECT_EQ(t.BcIcms, Currency(150));
  EXPECT_EQ(t.ValIcms, Currency(24));
  EXPECT_EQ(t.BcIcmsSt, Currency(40));
  EXPECT_EQ(t.ValIcmsSt, Currency(7));
  EXPECT_EQ(t.ValIpi, Currency(5));
}

TEST_F(EfdNotas, SituationCodesComeFromTheChosenSourceAndTheProfileLetterIsExact) {
  auto doItem = Bloco("A", cstMovimentacao);
  auto doProduto = Bloco("A", cstProdutos);
  const std::vector<std::string> item = Campos(Registros(DaNota(doItem->Linhas(), 201), "C170")[0]);
  const std::vector<std::string> produto = Campos(Registros(DaNota(doProduto->Linhas(), 201), "C170")[0]);
  EXPECT_EQ(std::vector<std::string>({item[9], item[24], item[30], item[19]}),
            (std::vector<std::string>{"000", "07", "08", "50"}));
  EXPECT_EQ(std::vector<std::string>({produto[9], produto[24], produto[30], produto[19]}),
            (std::vector<std::string>{"020", "01", "01", "50"}));
  std::vector<std::string> grupos;
  for (const std::string& l : Registros(DaNota(doProduto->Linhas(), 202), "C190")) grupos.push_back(Campos(l)[1]);
  EXPECT_EQ(grupos, (std::vector<std::string>{"020", "060", "090"}));
  for (const char* perfil : {"B", "C", "a"}) EXPECT_EQ(Bloco(perfil, cstMovimentacao)->Linhas(), doItem->Linhas()) << perfil;
}

TEST_F(EfdNotas, AStateWithoutThePovertyFundGetsNoC191) {
  for (const char* uf : {"PI", "RN", "pi"}) {
    DadosEmpresa.UF = uf;
    EXPECT_EQ(Registros(Bloco()->Linhas(), "C191").empty(), std::string(uf) != "pi") << uf;
  }
}

TEST_F(EfdNotas, EachItemIsFollowedByItsOwnTankLinesWithTheFuelOption) {
  Nota(207, "E", "N", "NFe", "E", "2024-01-20", "55");
  Item(207, 1, 40, "1102", "060", "1000.125", "5000", "0", "0", "0", "0", "0", "0", "0", "1");
  Item(207, 2, 40, "1102", "060", "500", "2500", "0", "0", "0", "0", "0", "0", "0", "2");
  auto com = Bloco();
  const std::vector<std::string> nota = DaNota(com->Linhas(), 207);
  std::vector<std::string> registros;
  for (const std::string& l : nota) registros.push_back(l.substr(1, 4) == "C171" ? l : l.substr(1, 4));
  EXPECT_EQ(registros, (std::vector<std::string>{"C100", "C170", "|C171|1|1000,125|", "C170", "|C171|2|500,000|",
                                                 "C190"}));
  auto sem = std::make_unique<efd::TBlocoC>(&Conn());
  sem->DataInicio = EncodeDate(2024, 1, 1);
  sem->DataFim = EncodeDate(2024, 1, 31);
  sem->GravarDadosLMC = false;
  sem->GetStrings();
  EXPECT_TRUE(Registros(sem->Linhas(), "C171").empty());
}

TEST_F(EfdNotas, AnEmptyKeyOrANoteWithoutItemsIsRecordedAndStillWritten) {
  Nota(208, "E", "N", "NFe", "E", "2024-01-21", "55", "");
  Item(208, 1, 12, "1102", "000", "1", "10", "0", "0", "0");
  Nota(209, "E", "N", "NFe", "E", "2024-01-22", "55");
  auto b = Bloco();
  EXPECT_EQ(Campos(DaNota(b->Linhas(), 208)[0])[4], "");
  const std::vector<std::string> semItens = DaNota(b->Linhas(), 209);
  ASSERT_EQ(semItens.size(), 1u);
  EXPECT_EQ(b->GetErros(), (efd::TLinhas{"C170:          201 - Item 3 sem produto ou CFOP cadastrado.",
                                         "C100:          208 - Falta a Chave da NFe",
                                         "C100:          208 - A chave de acesso deve conter 44 caracteres.",
                                         "C170:          209 - O registro não possui itens atrelados."}));
  EXPECT_EQ(b->LstC190().size(), 4u);  // 201, 208, 202 and 203: the note without items has no groups
  // The file then gives way to its error file.
  auto e = NovoEFD();
  EXPECT_EQ(e->Salvar(Arquivo()), "");
  EXPECT_EQ(Ler(e->ArquivoErros()), b->GetErros());
  EXPECT_EQ(ArquivosDaPasta(), std::vector<std::string>{"EFD_20240101_20240131_Erros.txt"});
}

// A month of more notes than the server is asked for at once: every note once, in the file's order across the
// statements (entries first, then by date and key, whatever the keys' order), each with its own groups.
TEST_F(EfdNotas, AMonthOfManyNotesKeepsItsOrderAndEachNotesItemsAcrossStatements) {
  constexpr int kPrimeira = 1000, kNotas = 1100;
  std::string notas, itens;
  for (int id = kPrimeira; id < kPrimeira + kNotas; ++id) {
    // Later keys on earlier days, and an entry now and then.
    const std::string dia = std::to_string(28 - (id - kPrimeira) % 28), modo = id % 97 == 0 ? "E" : "S";
    notas += std::string(notas.empty() ? "" : ", ") + "(" + std::to_string(id) + ", '" + modo +
             "', 'S', 'NFCe', 'E', '2024-01-" + dia + "', '2024-01-" + dia + "', '1', " + std::to_string(id) + ", '" +
             Chave(id, "65") + "', 'CE', 10, 10)";
    itens += std::string(itens.empty() ? "" : ", ") + "(" + std::to_string(id) +
             ", 1, 12, '5102', '000', 1, 1, 10, 10, 18, 1.8, 'N')";
  }
  Exec(
      "INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, dtEmissao, serie,"
      " numNF, chaveNFe, uf, totalBruto, totalLiquido) VALUES " +
      notas);
  Exec(
      "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, valUn, subTotal, bcICMS, pICMS,"
      " vICMS, cancelado) VALUES " +
      itens);
  struct TChave {
    std::string modo, dia;
    int id;
    auto operator<=>(const TChave&) const = default;
  };
  std::vector<TChave> esperadas{{"E", "10", 201}, {"S", "08", 204}, {"S", "12", 202}, {"S", "15", 203}};
  for (int id = kPrimeira; id < kPrimeira + kNotas; ++id) {
    const int dia = 28 - (id - kPrimeira) % 28;
    esperadas.push_back({id % 97 == 0 ? "E" : "S", (dia < 10 ? "0" : "") + std::to_string(dia), id});
  }
  std::sort(esperadas.begin(), esperadas.end());
  std::vector<std::string> esperados;
  for (const TChave& c : esperadas) esperados.push_back(std::to_string(c.id));
  auto b = Bloco();
  std::vector<std::string> numeros;
  for (const std::string& l : Registros(b->Linhas(), "C100")) numeros.push_back(Campos(l)[7]);
  EXPECT_EQ(numeros, esperados);
  for (const int id : {kPrimeira, kPrimeira + 511, kPrimeira + 512, kPrimeira + kNotas - 1}) {
    const std::vector<std::string> nota = DaNota(b->Linhas(), id);
    ASSERT_EQ(nota.size(), 2u) << id;
    EXPECT_EQ(nota[1], "|C190|000|5102|18,00|10,00|10,00|1,80|0,00|0,00|0,00|0,00||") << id;
  }
}

// A received NF-e among more notes than one statement reads, in a statement of its own notes' shop entries and exits:
// its items are written with every value as in a month of a few notes, and so are the notes of the statements before
// and after it, which carry no received NF-e.
TEST_F(EfdNotas, AReceivedNoteAmongTheShopsOwnNotesListsItsItemsInFull) {
  Exec("UPDATE itens SET bcPIS = 100, pPIS = 1.65, vPIS = 1.65, bcCOFINS = 100, pCOFINS = 7.6, vCOFINS = 7.6,"
       " bcIPI = 100, pIPI = 5, vIPI = 5, pICMSST = 17, idTanque = idItem, qtde = qtde + 0.25"
       " WHERE idMovimentacao = 201");
  const auto antes = Bloco();
  const std::vector<std::string> sozinha = DaNota(antes->Linhas(), 201);
  ASSERT_EQ(Registros(sozinha, "C171").size(), 3u);
  EXPECT_EQ(Campos(Registros(sozinha, "C170")[0]).at(4), "1,25");
  EXPECT_EQ(Campos(Registros(sozinha, "C170")[0]).at(25), "100,00");
  NotasDaLoja();
  const auto depois = Bloco();
  EXPECT_EQ(DaNota(depois->Linhas(), 201), sozinha);
  for (const int id : {202, 203})
    EXPECT_EQ(DaNota(depois->Linhas(), id), DaNota(antes->Linhas(), id)) << id;
  for (const int id : {3000, 3599, 3600, 4199}) {
    const std::vector<std::string> nota = DaNota(depois->Linhas(), id);
    ASSERT_EQ(nota.size(), 2u) << id;
    EXPECT_EQ(nota[1], std::string("|C190|000|") + (id < 3600 ? "1202" : "5102") +
                           "|18,00|10,00|10,00|1,80|0,00|0,00|0,00|0,00||")
        << id;
  }
}

// An item cancelled and entered again under its number: the received note lists the two in the order they were
// entered, whatever order the server finds them in.
TEST_F(EfdNotas, ItemsOfTheSameNumberAreListedInTheOrderTheyWereEntered) {
  Nota(210, "E", "N", "NFe", "E", "2024-01-20", "55");
  Item(210, 1, 15, "1102", "000", "1", "30", "0", "0", "0", "0", "0", "0", "0", "2");
  Exec("UPDATE itens SET cancelado = 'S' WHERE idMovimentacao = 210");
  Item(210, 1, 12, "1102", "000", "1", "30", "0", "0", "0");
  Item(210, 2, 40, "1102", "060", "1", "30", "0", "0", "0", "0", "0", "0", "0", "1");
  // A past month of many notes, so that the server reads the month's items by their notes' index.
  Exec("SET SESSION max_recursive_iterations = 10000");
  Exec("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, dtEmissao,"
       " serie, numNF, uf, totalBruto, totalLiquido) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
       " WHERE i < 5000) SELECT 10000 + i, 'S', 'S', 'NFCe', 'E', '2023-12-15', '2023-12-15', '1', i, 'CE', 10, 10"
       " FROM n");
  Exec("INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, valUn, subTotal, cancelado)"
       " SELECT idMovimentacao, 1, 12, '5102', '000', 1, 1, 10, 'N' FROM movimentacao WHERE idMovimentacao > 10000");
  std::vector<std::string> produtos;
  for (const std::string& l : Registros(DaNota(Bloco()->Linhas(), 210), "C170"))
    produtos.push_back(Campos(l).at(1) + ":" + Campos(l).at(2));
  EXPECT_EQ(produtos, (std::vector<std::string>{"1:15", "2:12", "3:40"}));
}

TEST_F(EfdTest, OneNoteAloneOpensBlockCWithData) {
  Exec("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, dtEmissao, "
       "idPessoa, serie, numNF, chaveNFe) VALUES (1, 'S', 'S', 'NFe', 'C', '2024-01-03', '2024-01-03', 7, '1', 1, '" +
       efdtest::Chave(1) + "')");
  efd::TBlocoC b(&Conn());
  b.DataInicio = EncodeDate(2024, 1, 1);
  b.DataFim = EncodeDate(2024, 1, 31);
  const efd::TLinhas& linhas = b.GetStrings().Linhas();
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(linhas[0], "|C001|0|");
  EXPECT_EQ(linhas[2], "|C990|3|");
  EXPECT_TRUE(b.GetErros().empty());
}

}  // namespace
