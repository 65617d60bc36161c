// The goods-note records NFM with their PNM and INM lines, and the consumer-note records NVC with their PNC and
// IVC lines, on the whole schema: both directions, both tax regimes, the checks and the failures contained.
#include "accounting/registros_notas.h"

#include <algorithm>
#include <map>
#include <set>

#include "accounting_fixture.h"
#include "registry/correcoes.h"

namespace fortestest {
namespace {

using TCamposEsperados = std::map<int, std::string>;

// Fields n of each line, by number (the code is field 0).
void Conferir(const std::string& linha, const TCamposEsperados& esperados) {
  // The trace prints the whole line with each failure below, since a field number and two values
  // would not tell which of the many lines compared was wrong.
  SCOPED_TRACE(linha);
  const std::vector<std::string> c = Campos(linha);
  for (const auto& [n, valor] : esperados) {
    // A fatal assertion leaves only this helper: a line that is too short is reported once, its
    // remaining fields are skipped and the calling test goes on. It also keeps the index on the
    // next line within the vector.
    ASSERT_LT(static_cast<size_t>(n), c.size());
    EXPECT_EQ(c[static_cast<size_t>(n)], valor) << "field " << n;
  }
}

// The numbers of the fields that hold something, without the code in field 0. Comparing the whole
// set also proves that every other field is blank, which Conferir cannot do, as it looks only at
// the fields it is given.
std::set<int> NaoVazios(const std::string& linha) {
  std::set<int> r;
  const std::vector<std::string> c = Campos(linha);
  for (size_t i = 1; i < c.size(); ++i)
    if (!c[i].empty()) r.insert(static_cast<int>(i));
  return r;
}

// A person in Fortaleza (10, the supplier) and one customer (11); product 20 with registry codes for both
// directions, CFOPs of sale, tax substitution, return and purchase, and an AIDF. The items carry their own
// codes unless a test says otherwise.
class FortesNotas : public FortesTest {
 protected:
  void SetUp() override {
    FortesTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here; otherwise the inserts would run on a database that was not set up.
    if (HasFatalFailure()) return;
    // IGNORE lets the row exist already. The city comes before the people because both of them
    // name its code.
    Exec("INSERT IGNORE INTO cidades (codCidade, uf, cidade) VALUES ('2304400', 'CE', 'FORTALEZA')");
    Exec(
        "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, codCidade) VALUES "
        "(10, 'J', 'Fornecedor', '11.222.333/0001-81', '2304400'), (11, 'F', 'Cliente', '', '2304400')");
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (4, 'BEBIDAS', 'P', '00')");
    // Product 20 has different codes for each direction (origin 0 and ICMS 000 for exits, origin 1
    // and 040 for entries), and different PIS and COFINS natures, so a swapped pair shows up in
    // the expected fields. Product 21 has the origin X, which is no digit, 22 has blank codes, and
    // 23 is a plain product without natures.
    Exec(
        "INSERT INTO produtos (idProduto, nome, idgrupoProduto, un, origem, cstICMS, cstPIS, cstCOFINS, origemEnt, "
        "cstICMSEnt, cstPISEnt, cstCOFINSEnt, idNatReceitaPIS, idNatReceitaCOFINS, natCreditoEstPIS, "
        "natCreditoEstCOFINS, natComtribuicaoEstPIS, natComtribuicaoEstCOFINS) VALUES "
        "(20, 'CAFE', 4, 'KG', '0', '000', '01', '01', '1', '040', '50', '50', 101, 102, '201', '202', '11', '12'), "
        "(21, 'ACUCAR', 4, 'UN', 'X', '000', '01', '01', 'X', '000', '50', '50', NULL, NULL, '', '', '', ''), "
        "(22, 'SAL', 4, 'UN', '', '', '', '', '', '', '', '', NULL, NULL, '', '', '', ''), "
        "(23, 'CHA', 4, 'UN', '0', '000', '01', '01', '0', '000', '50', '50', NULL, NULL, '', '', '', '')");
    // The update on a duplicate key forces these descriptions even where the code is already
    // registered. The text matters: the return tests depend on the wording of 5202, accents
    // included.
    Exec(
        "INSERT INTO cfops (codCfop, descricao) VALUES ('5102', 'VENDA'), ('5405', 'VENDA ST'), "
        "('5202', 'Devolução de compra'), ('1102', 'COMPRA'), ('1652', 'COMPRA DE COMBUSTIVEL') "
        "ON DUPLICATE KEY UPDATE descricao = VALUES(descricao)");
    // Nota gives every note idAidf 7, so the number 555 is expected wherever a record writes this
    // field.
    Exec("INSERT INTO aidfs (idAidf, especie, serie, aidf) VALUES (7, 'NF1', '1', '555')");
    Origem("1");
  }

  // With "1" the writers take the tax codes of the items themselves; with "0" they take those of
  // the product's registry, from its exit or its entry columns according to the direction.
  void Origem(const std::string& valor) {
    Configurar("FORTES", "ORIGEMCSTS", valor);
  }

  // A note of 10 March 2024 with every column filled; `ajustes` changes some afterwards.
  void Nota(int id, const std::string& modo, const std::string& tpNota, const std::string& especie,
            const std::string& stMov, const std::string& docProprio, const std::string& ajustes = "") {
    // The model that goes into the access key: 65 for a consumer note and 55 for anything else,
    // whatever the case of `especie`.
    const std::string modelo = UpperCase(especie) == "NFCE" ? "65" : "55";
    // The id is also the note's number, which is how DaNota finds a note's lines later. Entries
    // get the supplier 10 and exits the customer 11. The amounts all differ, so a value written to
    // the wrong field is noticed, and they add up: 100 - 2 + 3 + 4 + 5 = 110, with the
    // substitution's 6 left out.
    Exec(
        "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, especie, stMov, docProprio, dtMovimentacao, "
        "dtEmissao, hrMovimentacao, serie, numNF, idPessoa, uf, chaveNFe, totalBruto, valDesconto, valFrete, "
        "valSeguro, valOutrasDespesas, valICMSST, totalLiquido, bcICMSST, modFrete, finNFe, idNatOp, idAidf, "
        "motivoCancelamento) VALUES (" +
        std::to_string(id) + ", '" + modo + "', '" + tpNota + "', '" + especie + "', '" + stMov + "', '" + docProprio +
        "', '2024-03-10', '2024-03-10', '10:20:30', '1', " + std::to_string(id) + ", " + (modo == "E" ? "10" : "11") +
        ", 'CE', '" + ChaveNFe(id, modelo) + "', 100, 2, 3, 4, 5, 6, 110, 0, 1, 1, 3, 7, 'Erro de digitação')");
    // `ajustes` is pasted in as the SET list of an UPDATE, so it may change several columns, and
    // the quotes and escapes of its values are up to the caller.
    if (!ajustes.empty()) Exec("UPDATE movimentacao SET " + ajustes + " WHERE idMovimentacao = " + std::to_string(id));
  }
  // An item worth 100 with ICMS of 18 on a base of 100, PIS and COFINS 01 on 100.
  void Item(int mov, int item, const std::string& cfop, const std::string& cst, const std::string& ajustes = "") {
    // The defaults agree with each other: 2 units at 50 make 100, and 18 % of the base of 100 is
    // 18. A test that changes the base, the rate or the ICMS has to change the others with it if
    // it checks base times rate.
    Exec(
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, orig, cstICMS, cstPIS, cstCOFINS, qtde, "
        "valUn, subTotal, bcICMS, pICMS, vICMS, bcCOFINS, bcPIS, cancelado) VALUES (" +
        std::to_string(mov) + ", " + std::to_string(item) + ", 20, '" + cfop + "', 0, '" + cst +
        "', '01', '01', 2, 50, 100, 100, 18, 18, 100, 100, 'N')");
    if (!ajustes.empty())
      Exec("UPDATE itens SET " + ajustes + " WHERE idMovimentacao = " + std::to_string(mov) +
           " AND idItem = " + std::to_string(item));
  }
  // Copies k = 1 to `quantas` of the notes `modelos` (a list of keys), each under the key and number `chave` (an
  // expression of k and the model's columns); the models are removed.
  void Copiar(const std::string& modelos, int quantas, const std::string& chave) {
    // Columns not listed here, such as discount, freight and AIDF, are not copied from the model.
    // With more than one model `chave` must give each its own keys, for instance by including
    // idMovimentacao. The recursion makes one row per step, so a large `quantas` needs the
    // session's iteration limit raised first.
    Exec(
        "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, especie, stMov, docProprio, dtMovimentacao, "
        "dtEmissao, hrMovimentacao, serie, numNF, idPessoa, uf, chaveNFe, totalBruto, totalLiquido) "
        "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < " + std::to_string(quantas) + ") "
        "SELECT " + chave + ", modoMov, tpNota, especie, stMov, docProprio, dtMovimentacao, dtEmissao, hrMovimentacao, "
        "serie, " + chave + ", idPessoa, uf, chaveNFe, totalBruto, totalLiquido FROM movimentacao CROSS JOIN n "
        "WHERE idMovimentacao IN (" + modelos + ")");
    // The models have to go, or the writers would list them too. This also frees their keys, so a
    // test can create the same model again for its next batch.
    Exec("DELETE FROM movimentacao WHERE idMovimentacao IN (" + modelos + ")");
  }
  // Items j.i = 1 to `ate` of product 20, worth 10 with ICMS of 1.80, on every note m where `quais` holds; each
  // cancelled where `cancelado` holds.
  void Numerar(int ate, const std::string& quais, const std::string& cancelado) {
    // `quais` is the join condition and may use both m and j.i, which is how the number of items
    // can differ from note to note; a note for which it never holds gets none. `cancelado` is
    // worked out for each row in the same way.
    Exec(
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, orig, cstICMS, cstPIS, cstCOFINS, qtde, "
        "valUn, subTotal, bcICMS, pICMS, vICMS, bcCOFINS, bcPIS, cancelado) "
        "WITH RECURSIVE j(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM j WHERE i < " + std::to_string(ate) + ") "
        "SELECT m.idMovimentacao, j.i, 20, '5102', 0, '000', '01', '01', 1, 10, 10, 10, 18, 1.8, 10, 10, "
        "IF(" + cancelado + ", 'S', 'N') FROM movimentacao m JOIN j ON " + quais);
  }
  // An account that points back to a note through its origin. The tests expect the payment field
  // of the note's line to be P for an account of origin MOV and V for one of origin VEN.
  void Conta(int origem, const std::string& tpOrigem) {
    Exec("INSERT INTO contas (idCaixa, codTipoPg, tpOrigem, idOrigem) VALUES (1, '01', '" + tpOrigem + "', " +
         std::to_string(origem) + ")");
  }

  // Runs one direction over the fixture's period and passes every line through the layout check.
  // The lines are returned as a copy, so those of a first run stay as they were when the same
  // writer runs again for the other direction.
  template <class T>
  std::vector<std::string> Rodar(T& escritor, const std::string& modo) {
    escritor.ModoMovimentacao = modo;
    escritor.DtInicio = Inicio();
    escritor.DtFim = Fim();
    escritor.Estabelecimento = '1';
    escritor.Gerar();
    ConferirCampos(escritor.Linhas());
    return escritor.Linhas();
  }

  // The note's line (its number in field `campoNumero`) and the child lines after it.
  static std::vector<std::string> DaNota(const std::vector<std::string>& linhas, const std::string& registro,
                                         size_t campoNumero, int numero) {
    // Lines before the wanted note are skipped because `r` is still empty. Once the note is found,
    // everything up to the next line of the same record belongs to it. A note that is not listed
    // gives an empty vector, on which the callers' at(0) throws instead of reading past the end.
    std::vector<std::string> r;
    for (const std::string& l : linhas) {
      const std::vector<std::string> c = Campos(l);
      if (c[0] == registro) {
        if (!r.empty()) break;
        if (c[campoNumero] == std::to_string(numero)) r.push_back(l);
      } else if (!r.empty()) {
        r.push_back(l);
      }
    }
    return r;
  }
  // Reducing the lines to their record codes lets a test compare the number and order of a note's
  // parent and child lines in one assertion.
  static std::vector<std::string> Codigos(const std::vector<std::string>& linhas) {
    std::vector<std::string> c;
    for (const std::string& l : linhas) c.push_back(Campos(l)[0]);
    return c;
  }
};

TEST_F(FortesNotas, NfmListsEachDirectionsNotesWithTheirChecks) {
  // The escapes reach the server as a real line break. In field 64 the two texts are expected as
  // "Fisco Obs 1 2": the break and the bar become spaces, and the full stop is dropped.
  Nota(101, "S", "NFe", "NFE", "E", "S", "infAdFisco = 'Fisco\\r\\n', infCpl = 'Obs. 1|2'");
  Item(101, 1, "5102", "000", "vIPI = 1.5");
  Item(101, 2, "5405", "060", "bcICMS = 0, pICMS = 0, vICMS = 0");
  Conta(101, "MOV");
  Nota(102, "S", "NFe", "NFE", "C", "S");
  Item(102, 1, "5102", "000");
  // An entry that the company issued itself and then cancelled. It is stored as E but expected
  // among the exits, with S in its direction field.
  Nota(103, "E", "NFe", "NFE", "C", "S");
  // A consumer note, which the goods-note writer has to leave out; note 107, with the status M, is
  // left out as well.
  Nota(104, "S", "NFe", "NFCE", "E", "S");
  Item(104, 1, "5102", "000");
  // The emission on the 12th is later than the movement on the 10th, which gives the first of the
  // two notices expected below.
  Nota(105, "E", "NF1", "NF1", "E", "N", "dtEmissao = '2024-03-12', bcICMSST = 0");
  Item(105, 1, "1102", "000");
  Conta(105, "VEN");
  // The last digit of an access key is its check digit. Moving it on by one, with 9 going to 0,
  // keeps the key's length and its digits but makes the check fail.
  std::string chave = ChaveNFe(106);
  chave.back() = chave.back() == '9' ? '0' : static_cast<char>(chave.back() + 1);
  Nota(106, "E", "NFe", "NFE", "E", "N", "chaveNFe = '" + chave + "'");
  Nota(107, "S", "NFe", "NFE", "M", "S");

  fortes::TNFM nfm(Conn());
  const auto saidas = Rodar(nfm, "S");
  // Note 103 comes first with its line alone, then 101 with two items and two summaries, as its
  // items differ in CFOP, and last 102 without children.
  EXPECT_EQ(Codigos(saidas), (std::vector<std::string>{"NFM", "NFM", "PNM", "PNM", "INM", "INM", "NFM"}));
  std::vector<std::string> numeros;
  for (const std::string& l : Registros(saidas, "NFM")) numeros.push_back(Campos(l)[8]);
  EXPECT_EQ(numeros, (std::vector<std::string>{"103", "101", "102"}))
      << "the cancelled own entry counts as an exit, ordered by its stored direction";
  EXPECT_TRUE(nfm.GetStrErros().empty()) << nfm.GetStrErros().front();

  const std::string n101 = DaNota(saidas, "NFM", 8, 101).at(0);
  // The values follow from Nota and the two items: 200.00 in fields 51 and 52 is two items of 100,
  // field 31 is the 1.5 of IPI of item 1, and field 36 counts the items.
  Conferir(n101, {{1, "1"},         {2, "S"},
                  {3, "NFE"},       {4, "S"},
                  {5, ""},          {6, "1"},
                  {8, "101"},       {11, "20240310"},
                  {12, "0"},        {13, "20240310"},
                  {14, "11"},       {15, "N"},
                  {25, "100.00"},   {26, "3.00"},
                  {27, "4.00"},     {28, "5.00"},
                  {29, "0.00"},     {30, "0.99"},
                  {31, "1.50"},     {32, "6.00"},
                  {34, "2.00"},     {35, "110.00"},
                  {36, "2"},        {41, ""},
                  {47, "D"},        {48, "P"},
                  {51, "200.00"},   {52, "200.00"},
                  {62, "0.00"},     {64, "Fisco Obs 1 2"},
                  {65, "0.00"},     {66, ChaveNFe(101)},
                  {69, ""},         {70, "3"},
                  {73, "10:20:30"}, {79, "S"},
                  {80, "2"},        {86, "0"},
                  {88, "20240310"}, {89, "0.00"}});
  const std::string n102 = DaNota(saidas, "NFM", 8, 102).at(0);
  EXPECT_EQ(NaoVazios(n102), (std::set<int>{1, 2, 3, 4, 6, 8, 11, 12, 66, 69, 79, 80, 86}))
      << "a cancelled note: identification, emission, key, reason and the constants";
  Conferir(n102, {{12, "1"}, {66, ChaveNFe(102)}, {69, "Erro de digitação"}});
  EXPECT_EQ(DaNota(saidas, "NFM", 8, 102).size(), 1u) << "no items for a cancelled note";
  Conferir(DaNota(saidas, "NFM", 8, 103).at(0), {{2, "S"}, {12, "1"}, {79, "S"}});

  // The same writer now runs for the entries. The codes are compared for the whole result, so
  // lines left over from the first run would fail here. Note 106 has no items and gives its own
  // line only.
  const auto entradas = Rodar(nfm, "E");
  EXPECT_EQ(Codigos(entradas), (std::vector<std::string>{"NFM", "PNM", "INM", "NFM"}));
  // A supplier's NF1 differs from the NF-e above in several fields: it carries the AIDF number,
  // leaves the access key blank although the row has one, and writes zeros where the exit left
  // blanks.
  Conferir(DaNota(entradas, "NFM", 8, 105).at(0), {{2, "E"},
                                                   {3, "NF1"},
                                                   {5, "555"},
                                                   {11, "20240312"},
                                                   {12, ""},
                                                   {14, "10"},
                                                   {41, "0.00"},
                                                   {48, "V"},
                                                   {62, ""},
                                                   {65, ""},
                                                   {66, ""},
                                                   {70, ""},
                                                   {79, "N"}});
  // Both notes got their lines above although each has a notice: a failed check is reported and
  // does not take the note out of the file.
  EXPECT_EQ(nfm.GetStrErros(), (std::vector<std::string>{"NFM E105 Data da emissão posterior a data de movimentação",
                                                         "NFME106A chave informada é inválida."}));
}

TEST_F(FortesNotas, PnmAndInmUnderTheNormalRegime) {
  Nota(301, "S", "NFe", "NFE", "E", "S");
  Item(301, 1, "5102", "060");
  // A base of 40 without a rate or any ICMS, which must stay out of the summaries' base, and a
  // substitution value of 1, which must enter their operation value.
  Item(301, 2, "5102", "040", "bcICMS = 40, pICMS = 0, vICMS = 0, bcICMSST = 10, vICMSST = 1");
  // 18 % of 50 is 9, so base, rate and ICMS still agree. Its rate, CFOP and situation are those of
  // item 5, so the two share a summary line.
  Item(301, 3, "5102", "000", "bcICMS = 50, vICMS = 9, bcICMSST = 20, vICMSST = 2");
  Item(301, 4, "5202", "000", "cstPIS = '49', cstCOFINS = '49'");
  Item(301, 5, "5102", "000", "cstPIS = '04', cstCOFINS = '06', valDesconto = 10");
  Nota(302, "E", "NFe", "NFE", "E", "N", "uf = 'PE'");
  Item(302, 1, "1102", "000", "bcICMS = 0, pICMS = 0, vICMS = 0, cstPIS = '50', cstCOFINS = '50', vIPI = 3");
  Item(302, 2, "1652", "000");

  fortes::TNFM nfm(Conn());
  const auto saidas = DaNota(Rodar(nfm, "S"), "NFM", 8, 301);
  // Five items but four summaries: items 3 and 5 are joined, items 1 and 2 differ in situation or
  // rate, and item 4 has the CFOP 5202. Being fatal, the check also covers the fixed indexes used
  // below.
  ASSERT_EQ(Codigos(saidas),
            (std::vector<std::string>{"NFM", "PNM", "PNM", "PNM", "PNM", "PNM", "INM", "INM", "INM", "INM"}));
  const auto entradas = DaNota(Rodar(nfm, "E"), "NFM", 8, 302);
  ASSERT_EQ(Codigos(entradas), (std::vector<std::string>{"NFM", "PNM", "PNM", "INM", "INM"}));
  EXPECT_TRUE(nfm.GetStrErros().empty());

  // Index 0 is the note's own line, so saidas[k] and entradas[k] are the line of item k. The cases
  // show what depends on direction: without ICMS, the 040 exit leaves fields 11 to 14 blank while
  // the entry writes 0.00. The COFINS nature comes before the PIS one, hence 102 before 101 and
  // 202 before 201.
  const struct {
    const char* nome;
    std::string linha;
    TCamposEsperados esperados;
  } casos[] = {
      {"060 exit", saidas[1], {{1, "20"},      {2, "5102"}, {4, "0"},   {5, "60"},      {6, "KG"},     {7, "2.00"},
                               {8, "100.00"},  {9, "0.00"}, {10, "3"},  {11, "100.00"}, {12, "18.00"}, {13, ""},
                               {14, ""},       {21, ""},    {35, "99"}, {36, "01"},     {37, "01"},    {38, "100.00"},
                               {43, "100.00"}, {48, ""},    {49, ""},   {69, ""},       {80, "N"},     {84, ""}}},
      {"040 exit without a rate", saidas[2], {{5, "40"}, {10, "2"}, {11, ""}, {12, ""}, {13, ""}, {14, ""}}},
      {"000 exit with ST",
       saidas[3],
       {{5, "00"}, {10, "1"}, {11, "50.00"}, {13, "20.00"}, {14, "2.00"}, {48, "0"}, {49, "0"}}},
      {"a return with PIS 49",
       saidas[4],
       {{38, ""}, {39, ""}, {44, ""}, {45, ""}, {64, ""}, {65, ""}, {66, "202"}, {67, "201"}}},
      {"revenue natures", saidas[5], {{42, "10.00"}, {43, "90.00"}, {44, "102"}, {45, "101"}, {66, ""}, {67, ""}}},
      {"entry without ICMS",
       entradas[1],
       {{4, "0"},
        {5, "00"},
        {9, "3.00"},
        {11, "0.00"},
        {12, "0.00"},
        {13, "0.00"},
        {14, "0.00"},
        {21, "0.00"},
        {30, "0.00"},
        {35, "49"},
        {36, ""},
        {37, ""},
        {69, "N"}}},
      {"fuel entry", entradas[2], {{69, "S"}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Conferir(c.linha, c.esperados);
  }

  // One summary per CFOP, rate and situation, so that each one's base times its rate is its ICMS; the base sums
  // only the rows that carry ICMS (item 2's base of 40 has none).
  Currency operacao, base, icms;
  for (size_t i = 6; i < 9; ++i) {
    SCOPED_TRACE(saidas[i]);
    Conferir(saidas[i], {{2, "CE"}, {3, "5102"}, {8, "00"}, {10, "0.00"}, {14, ""}, {18, "0"}, {20, ""}, {21, ""},
                         {23, ""}, {24, ""}, {25, "N"}, {27, ""}, {33, "00"}});
    const std::vector<std::string> c = Campos(saidas[i]);
    operacao += Currency::Parse(c[1]);
    base += Currency::Parse(c[5]);
    icms += Currency::Parse(c[7]);
    // This fails as soon as rows of different rates, or a base without ICMS, are added into one
    // line.
    EXPECT_EQ(Currency::Parse(c[5]) * Currency::Parse(c[6]) / Currency(100), Currency::Parse(c[7]));
  }
  // The four items of 5102 make 400, less the discount of 10 on item 5, plus the substitution's 1
  // and 2: 393. The base is 100 + 50 + 100 = 250, and the ICMS 18 + 9 + 18 = 45.
  EXPECT_EQ(operacao, Currency(393));
  EXPECT_EQ(base, Currency(250));
  EXPECT_EQ(icms, Currency(45));
  Conferir(saidas[9], {{1, "100.00"}, {3, "5202"}, {5, "100.00"}, {9, "0.00"}, {19, "00"}});
}

TEST_F(FortesNotas, AReturnIsTheCfopWhoseDescriptionNamesOneAsTheServerComparesIt) {
  // One description in capitals without accents, and one that is NULL, which must count as no
  // return.
  Exec("INSERT INTO cfops (codCfop, descricao) VALUES ('5210', 'DEVOLUCAO DE COMPRA P/ USO'), ('5556', NULL)");
  const struct {
    const char* cfop;
    // "5202 " with its trailing space must still find 5202, as the server's comparison ignores it;
    // a comparison of strings in C++ would not. In the same way DEVOLUCAO has to match the
    // accented "Devolução".
    const char* credito;  // the item line's COFINS credit nature, written only for a return
  } casos[] = {{"5202", "202"}, {"5210", "202"}, {"5102", ""}, {"5556", ""}, {"5949", ""}, {"5202 ", "202"}};
  Nota(401, "S", "NFe", "NFE", "E", "S");
  int numero = 0;
  // The items are numbered from 1 in the order of the cases, so case k is line k + 1 of the note.
  // PIS and COFINS 49 are the codes under which the previous test gets the credit natures of a
  // return.
  for (const auto& c : casos) Item(401, ++numero, c.cfop, "000", "cstPIS = '49', cstCOFINS = '49'");

  fortes::TNFM nfm(Conn());
  const auto linhas = DaNota(Rodar(nfm, "S"), "NFM", 8, 401);
  // The summaries follow the items, so the exact size is not stated; the note's line and one line
  // per case are what the loop needs.
  ASSERT_GE(linhas.size(), std::size(casos) + 1);
  for (size_t k = 0; k < std::size(casos); ++k) {
    SCOPED_TRACE(std::string("CFOP '") + casos[k].cfop + "'");
    Conferir(linhas[k + 1], {{66, casos[k].credito}});
  }
}

TEST_F(FortesNotas, RegistryCodesItemChecksAndAFailureInsideOneNote) {
  // From here on the codes come from the product's registry, so the items are given a blank ICMS
  // code of their own.
  Origem("0");
  Nota(601, "S", "NFe", "NFE", "E", "S");
  // The item that fails comes first, so that item 2, which is in order, shows that the note's item
  // lines stop at the failure. In the summaries the failing CFOP 5405 comes after 5102, so one INM
  // is written before they stop.
  Item(601, 1, "5405", "", "idProduto = 21");
  Item(601, 2, "5102", "");
  Nota(602, "S", "NFe", "NFE", "E", "S");
  // Blank codes, unlike the origin X, are only reported: the item keeps its line and the note goes
  // on to item 2.
  Item(602, 1, "5102", "", "idProduto = 22");
  Item(602, 2, "5102", "");
  Nota(603, "E", "NFe", "NFE", "E", "N");
  Item(603, 1, "1102", "");

  fortes::TNFM nfm(Conn());
  const auto saidas = Rodar(nfm, "S");
  const auto n601 = DaNota(saidas, "NFM", 8, 601);
  const auto n602 = DaNota(saidas, "NFM", 8, 602);
  EXPECT_EQ(Codigos(n601), (std::vector<std::string>{"NFM", "INM"}))
      << "the product's origin X ends the items, and the summaries at its CFOP";
  ASSERT_EQ(Codigos(n602), (std::vector<std::string>{"NFM", "PNM", "PNM", "INM", "INM"})) << "the run goes on";
  // The registry's exit codes.
  Conferir(n602[2], {{4, "0"}, {5, "00"}, {36, "01"}});
  const auto& erros = nfm.GetStrErros();
  // Two failures from note 601, one for its items and one for its summaries, then the three
  // notices of product 22. The size is checked first because the next lines index the list.
  ASSERT_EQ(erros.size(), 5u);
  EXPECT_EQ(erros[0].rfind("PNM: ", 0), 0u) << erros[0];
  EXPECT_EQ(erros[1].rfind("INM: ", 0), 0u) << erros[1];
  EXPECT_EQ(std::vector<std::string>(erros.begin() + 2, erros.end()),
            (std::vector<std::string>{
                TCorrecao::GetMsg("PRODUTO", "Produto 22 SAL: CST do ICMS em branco", TTelas::produtos,
                                  TCampos::cstICMS, "22", ""),
                TCorrecao::GetMsg("PRODUTO", "Produto 22 SAL: CST do PIS em branco", TTelas::produtos,
                                  TCampos::cstPIS, "22", ""),
                TCorrecao::GetMsg("PRODUTO", "Produto 22 SAL: CST do COFINS em branco", TTelas::produtos,
                                  TCampos::cstCOFINS, "22", "")}))
      << "the notices open the product at the field to fix";

  const auto entradas = Rodar(nfm, "E");
  // The same product 20 now gives origin 1 and ICMS 040, its entry columns, where the exit above
  // gave 0 and 000.
  ASSERT_EQ(Codigos(entradas), (std::vector<std::string>{"NFM", "PNM", "INM"}));
  // The registry's entry codes.
  Conferir(entradas[1], {{4, "1"}, {5, "40"}, {10, "2"}});
}

// An item whose product left the registry (a key the registry no longer has) counts in its note's quantity, in
// both families, but has no item line of its own; the note's other item keeps its line and summary.
TEST_F(FortesNotas, AnItemOfAProductNoLongerRegisteredCountsInItsNoteOnly) {
  Nota(901, "S", "NFe", "NFE", "E", "S");
  Nota(902, "S", "NFe", "NFCE", "E", "S");
  for (int nota : {901, 902}) {
    Item(nota, 1, "5102", "000");
    Item(nota, 2, "5102", "000");
  }
  // The foreign key would refuse product 999. With the checks off for this session the update goes
  // through, and turning them on again does not test the rows already stored, so the orphan items
  // stay for the writers to read.
  Exec("SET SESSION foreign_key_checks = 0");
  Exec("UPDATE itens SET idProduto = 999 WHERE idItem = 2");
  Exec("SET SESSION foreign_key_checks = 1");
  fortes::TNFM nfm(Conn());
  fortes::TNVC nvc(Conn());
  const struct {
    // A pointer to the common base lets both families go through the same steps; only the record
    // codes and the positions of the number and quantity fields differ.
    fortes::TRegistroNotas* escritor;
    const char* registro;
    size_t campoNumero;
    int campoQuantidade;
    int nota;
    std::vector<std::string> codigos;
  } casos[] = {{&nfm, "NFM", 8, 36, 901, {"NFM", "PNM", "INM"}}, {&nvc, "NVC", 5, 14, 902, {"NVC", "PNC", "IVC"}}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.registro);
    const auto linhas = Rodar(*caso.escritor, "S");
    const auto nota = DaNota(linhas, caso.registro, caso.campoNumero, caso.nota);
    ASSERT_EQ(Codigos(nota), caso.codigos);
    // The quantity is 2 although a single item line follows, that of product 20.
    Conferir(nota[0], {{caso.campoQuantidade, "2"}});
    Conferir(nota[1], {{1, "20"}});
  }
}

TEST_F(FortesNotas, AFailingNoteQueryIsOneLine) {
  Nota(701, "S", "NFe", "NFE", "E", "S");
  Nota(702, "S", "NVC", "NVC", "E", "S");
  // Without this table the note queries of both writers fail, which is an easy way to cause an
  // error in the query itself and not in one note's data.
  Exec("RENAME TABLE aidfs TO aidfs_fora");
  fortes::TNFM nfm(Conn());
  nfm.ModoMovimentacao = "S";
  nfm.DtInicio = Inicio();
  nfm.DtFim = Fim();
  nfm.Gerar();
  fortes::TNVC nvc(Conn());
  nvc.ModoMovimentacao = "S";
  nvc.DtInicio = Inicio();
  nvc.DtFim = Fim();
  nvc.Gerar();
  // The table gets its name back before the first assertion, as a fatal one would leave the test
  // with the schema still changed.
  Exec("RENAME TABLE aidfs_fora TO aidfs");
  for (const auto* e :
       {static_cast<const fortes::TRegistroFortes*>(&nfm), static_cast<const fortes::TRegistroFortes*>(&nvc)}) {
    EXPECT_TRUE(e->Linhas().empty());
    // The whole failure is one entry in the error list, prefixed with the record's code, and no
    // partial lines are left behind.
    ASSERT_EQ(e->GetStrErros().size(), 1u);
  }
  EXPECT_EQ(nfm.GetStrErros()[0].rfind("NFM: ", 0), 0u) << nfm.GetStrErros()[0];
  EXPECT_EQ(nvc.GetStrErros()[0].rfind("NVC: ", 0), 0u) << nvc.GetStrErros()[0];
}

TEST_F(FortesNotas, NvcListsConsumerNotesWithTheirNotices) {
  Nota(801, "S", "NFe", "NFCE", "E", "S");
  Item(801, 1, "5102", "000");
  Conta(801, "MOV");
  // The series has spaces around it and is expected as plain 1. The row has an access key, but for
  // this kind of note field 33 must stay blank, unlike the NFC-e 801.
  Nota(802, "S", "NVC", "D", "E", "S", "serie = ' 1 ', chaveNFe = '" + ChaveNFe(802) + "'");
  Item(802, 1, "5102", "000");
  Conta(802, "VEN");
  Nota(803, "S", "NVC", "D", "C", "S");
  Item(803, 1, "5102", "000");
  Nota(804, "S", "NVC", "D", "E", "S");
  // An item of value zero beside a normal one. Both lines are expected to leave their tax fields
  // blank, while the normal item still shows its 100.00 in field 7.
  Item(804, 1, "5102", "000", "subTotal = 0, bcICMS = 0");
  Item(804, 2, "5102", "000", "idProduto = 23");
  // Every check of a consumer note at once: series and number blank on the note, origin and ICMS
  // code blank on its item.
  Nota(805, "S", "NVC", "D", "E", "S", "serie = '', numNF = NULL");
  Item(805, 1, "5102", "000", "orig = NULL, cstICMS = ''");
  // Neither of the last two may appear: 806 is a goods note, and 807 is an entry while the run is
  // for exits.
  Nota(806, "S", "NFe", "NFE", "E", "S");
  Nota(807, "E", "NVC", "D", "E", "N");

  fortes::TNVC nvc(Conn());
  const auto linhas = Rodar(nvc, "S");
  std::vector<std::string> numeros;
  for (const std::string& l : Registros(linhas, "NVC")) numeros.push_back(Campos(l)[5]);
  // The last one is note 805, whose number is NULL and is therefore written as a blank field.
  EXPECT_EQ(numeros, (std::vector<std::string>{"801", "802", "803", "804", ""}));

  const auto n801 = DaNota(linhas, "NVC", 5, 801);
  ASSERT_EQ(Codigos(n801), (std::vector<std::string>{"NVC", "PNC", "IVC"}));
  Conferir(n801[0], {{1, "1"},       {2, "555"},
                     {3, "1"},       {4, ""},
                     {5, "801"},     {9, "20240310"},
                     {10, "0"},      {11, "20240310"},
                     {12, "100.00"}, {13, "2.00"},
                     {14, "1"},      {15, "P"},
                     {18, "100.00"}, {19, "100.00"},
                     {20, "0.00"},   {25, "0.00"},
                     {28, "NFCE"},   {29, "3.00"},
                     {30, "4.00"},   {31, "5.00"},
                     {32, "110.00"}, {33, ChaveNFe(801, "65")},
                     {36, "1"},      {45, "0"}});
  Conferir(n801[1],
           {{1, "20"}, {2, "5102"},   {3, ""},       {4, ""},        {5, "KG"},      {6, "2.00"}, {7, "100.00"},
            {8, "1"},  {9, "100.00"}, {10, "18.00"}, {11, "100.00"}, {12, "100.00"}, {13, "01"},  {14, "01"},
            {15, ""},  {17, "1"},     {21, "1"},     {25, "100.00"}, {29, ""},       {30, ""}});
  Conferir(n801[2], {{1, "CE"},
                     {2, "5102"},
                     {3, "100.00"},
                     {4, "100.00"},
                     {5, "18.00"},
                     {6, "18.00"},
                     {7, "00"},
                     {8, "0.00"},
                     {9, ""},
                     {12, "0"},
                     {13, "0"},
                     {14, ""},
                     {15, ""},
                     {16, ""}});
  Conferir(DaNota(linhas, "NVC", 5, 802).at(0), {{3, "1"}, {4, ""}, {15, "V"}, {28, "D"}, {33, ""}});
  const auto n803 = DaNota(linhas, "NVC", 5, 803);
  ASSERT_EQ(n803.size(), 1u) << "no children for a cancelled note";
  // The cancelled consumer note keeps more than the goods note does: field 31 still shows the
  // other expenses of 5.00, although the totals are blank.
  EXPECT_EQ(NaoVazios(n803[0]), (std::set<int>{1, 2, 3, 5, 9, 10, 28, 31, 36, 45}));
  Conferir(n803[0], {{10, "1"}, {31, "5.00"}});

  const auto n804 = DaNota(linhas, "NVC", 5, 804);
  ASSERT_EQ(Codigos(n804), (std::vector<std::string>{"NVC", "PNC", "PNC", "IVC"}));
  for (const std::string& pnc : {n804[1], n804[2]}) {
    SCOPED_TRACE(pnc);
    for (int f : {3, 4, 9, 10, 11, 12, 13, 14, 15, 16, 17, 21}) EXPECT_EQ(Campos(pnc)[static_cast<size_t>(f)], "") << f;
  }
  Conferir(n804[2], {{1, "23"}, {7, "100.00"}});

  const std::string id = "805";
  // The notices on the note carry its id alone; those on the item add the item number 1, so that
  // the correction can open the right row. The order is the note's checks first, then the item's.
  EXPECT_EQ(
      nvc.GetStrErros(),
      (std::vector<std::string>{
          TCorrecao::GetMsg("NVC", "Campo série em branco", TTelas::movimentacao, TCampos::serie, id, ""),
          TCorrecao::GetMsg("NVC", "Campo número em branco", TTelas::movimentacao, TCampos::numNF, id, ""),
          TCorrecao::GetMsg("PNC", "origem do CST ICMS em branco", TTelas::movimentacaoItens, TCampos::origem, id, "1"),
          TCorrecao::GetMsg("PNC", "CST do ICMS em branco", TTelas::movimentacaoItens, TCampos::cstICMS, id, "1")}));
  // Note 805 has no number for DaNota to look for, but it is the last one listed, so its lines are
  // the last three.
  EXPECT_EQ(Codigos(std::vector<std::string>(linhas.end() - 3, linhas.end())),
            (std::vector<std::string>{"NVC", "PNC", "IVC"}))
      << "the note with notices still gets its lines";
}

TEST_F(FortesNotas, PncAndIvcUnderTheSimplesNacional) {
  // CRT 1 is the Simples Nacional. The items then carry a code of three digits, such as 102 or
  // 500, which is expected whole in its own field instead of the usual situation code.
  DadosEmpresa.CRT = 1;
  // The note has no state of its own, yet its summary is expected to show CE.
  Nota(901, "S", "NVC", "D", "E", "S", "uf = ''");
  // A rate and a base but no ICMS: its value goes to "outros" as 100 + 1 - 3 = 98. Item 2, with 8
  // % of 60 = 4.80, supplies the base, and the two together make the operation value of 198.
  Item(901, 1, "5102", "102", "pICMS = 8, vICMS = 0, bcICMS = 100, cstPIS = '04', valAcrecimo = 1, valDesconto = 3");
  Item(901, 2, "5102", "102", "pICMS = 8, vICMS = 4.8, bcICMS = 60, cstPIS = '04'");
  Item(901, 3, "5405", "500", "pICMS = 0, vICMS = 0");
  Nota(902, "E", "NVC", "D", "E", "N");
  Item(902, 1, "1102", "102");

  fortes::TNVC nvc(Conn());
  const auto saida = DaNota(Rodar(nvc, "S"), "NVC", 5, 901);
  ASSERT_EQ(Codigos(saida), (std::vector<std::string>{"NVC", "PNC", "PNC", "PNC", "IVC", "IVC"}));
  Conferir(saida[1], {{3, ""}, {4, ""}, {8, "3"}, {29, "0"}, {30, "102"}});
  // Per row: "outros" from the row without ICMS, the base from the row with it.
  Conferir(saida[4], {{1, "CE"},
                      {2, "5102"},
                      {3, "198.00"},
                      {4, "60.00"},
                      {5, "8.00"},
                      {6, "4.80"},
                      {8, "98.00"},
                      {9, "N"},
                      {12, ""},
                      {13, ""},
                      {14, "0"},
                      {15, "102"},
                      {16, "S"},
                      {17, ""},
                      {20, ""}});
  Conferir(saida[5], {{2, "5405"}, {8, "100.00"}, {9, "S"}, {15, "500"}, {16, "N"}});

  const auto entrada = DaNota(Rodar(nvc, "E"), "NVC", 5, 902);
  ASSERT_EQ(Codigos(entrada), (std::vector<std::string>{"NVC", "PNC", "IVC"}));
  // On the entry fields 3 and 4 are filled with 0 and 90, where the exit left them blank; the 102
  // is in field 30 in both.
  Conferir(entrada[1], {{3, "0"}, {4, "90"}, {15, ""}, {16, ""}, {29, "0"}, {30, "102"}});
  EXPECT_TRUE(nvc.GetStrErros().empty());
}

TEST_F(FortesNotas, ConsumerNoteLinesAddUpWithoutCancelledItemsAndOneRatePerLine) {
  // 100 at 18 %, 50 at 12 % and a cancelled 100 at 18 %, all of one CFOP.
  Nota(810, "S", "NFe", "NFCE", "E", "S", "totalBruto = 150, totalLiquido = 150");
  Item(810, 1, "5102", "000");
  // A second rate in the same CFOP. One joined line would have a base of 150 and an ICMS of 24,
  // which matches neither 18 % (27) nor 12 % (18).
  Item(810, 2, "5102", "000", "subTotal = 50, bcICMS = 50, pICMS = 12, vICMS = 6, bcPIS = 50, bcCOFINS = 50");
  Item(810, 3, "5102", "000", "cancelado = 'S'");
  // The kind is written NFe here, in mixed case, and the goods-note writer must still list it.
  Nota(811, "E", "NFe", "NFe", "E", "N");
  Item(811, 1, "1102", "000");
  Item(811, 2, "1102", "000", "pICMS = 12, vICMS = 12");
  fortes::TNVC nvc(Conn());
  const auto nota = DaNota(Rodar(nvc, "S"), "NVC", 5, 810);
  ASSERT_EQ(Codigos(nota), (std::vector<std::string>{"NVC", "PNC", "PNC", "IVC", "IVC"}));
  auto valor = [](const std::string& linha, size_t campo) { return Currency::Parse(Campos(linha)[campo]); };
  EXPECT_EQ(valor(nota[0], 12), Currency(150));
  // The items, the summaries and the note's total must all give 150; with the cancelled item they
  // would give 250.
  EXPECT_EQ(valor(nota[1], 7) + valor(nota[2], 7), Currency(150));
  EXPECT_EQ(valor(nota[3], 3) + valor(nota[4], 3), Currency(150));
  for (const std::string& ivc : {nota[3], nota[4]}) {
    SCOPED_TRACE(ivc);
    EXPECT_EQ(valor(ivc, 4) * valor(ivc, 5) / Currency(100), valor(ivc, 6));
  }
  // The goods notes' INM lines follow the same rule.
  fortes::TNFM nfm(Conn());
  const auto entrada = DaNota(Rodar(nfm, "E"), "NFM", 8, 811);
  std::vector<std::string> inm;
  for (const std::string& l : entrada)
    if (Campos(l)[0] == "INM") inm.push_back(l);
  ASSERT_EQ(inm.size(), 2u);
  for (const std::string& l : inm) {
    SCOPED_TRACE(l);
    EXPECT_EQ(valor(l, 5) * valor(l, 6) / Currency(100), valor(l, 7));
  }
}

TEST_F(FortesNotas, AConsumerNoteWhoseFirstItemWasCancelledKeepsItsLineAndItsStandingItems) {
  Nota(820, "S", "NFe", "NFCE", "E", "S", "totalBruto = 150, totalLiquido = 150");
  // The cancelled item is the first on purpose: neither the note's line nor the reading of its
  // items may depend on item 1 being valid.
  Item(820, 1, "5102", "000", "cancelado = 'S'");
  Item(820, 2, "5102", "000");
  Item(820, 3, "5102", "000", "subTotal = 50, bcICMS = 50, vICMS = 9, bcPIS = 50, bcCOFINS = 50");
  Nota(821, "S", "NFe", "NFCE", "E", "S");
  Item(821, 1, "5102", "000", "cancelado = 'S'");
  fortes::TNVC nvc(Conn());
  const auto linhas = Rodar(nvc, "S");
  const auto nota = DaNota(linhas, "NVC", 5, 820);
  ASSERT_EQ(Codigos(nota), (std::vector<std::string>{"NVC", "PNC", "PNC", "IVC"}));
  // Only the standing items count: two of them, with PIS and COFINS bases of 100 + 50 = 150.
  Conferir(nota[0], {{5, "820"}, {12, "150.00"}, {14, "2"}, {18, "150.00"}, {19, "150.00"}});
  // A note whose only item was cancelled still has its line, with no item.
  const auto vazia = DaNota(linhas, "NVC", 5, 821);
  ASSERT_EQ(Codigos(vazia), std::vector<std::string>{"NVC"});
  Conferir(vazia[0], {{5, "821"}, {14, "0"}});
}

// More notes than one block, with gaps in their keys and 0 to 3 standing items each (a cancelled one besides
// on some): every note is listed once, in key order, with its own items only, across the blocks' edges.
TEST_F(FortesNotas, NotesBeyondOneBlockAreEachListedOnceWithTheirOwnItems) {
  // One full block and a second one of three notes, whatever the size of a block is.
  const int notas = fortes::TRegistroNotas::kNotasPorBloco + 3;
  Nota(1, "S", "NFe", "NFCE", "E", "S");
  // The stock triggers stay out of the thousands of rows.
  Exec("SET SESSION max_recursive_iterations = 100000, @exec_trigger = 0");
  // The keys run 1003, 1006, 1009 and so on, so a block cannot be read by assuming consecutive
  // keys. The number equals the key, which lets the loop below tell the notes apart.
  Copiar("1", notas, "1000 + 3 * k");
  // Note 1000 + 3k has k % 4 standing items, and a cancelled one when k % 5 == 0.
  Numerar(4, "j.i <= ((m.idMovimentacao - 1000) DIV 3) % 4 OR (j.i = 4 AND ((m.idMovimentacao - 1000) DIV 3) % 5 = 0)",
          "j.i > ((m.idMovimentacao - 1000) DIV 3) % 4");
  Exec("SET @exec_trigger = NULL");
  fortes::TNVC nvc(Conn());
  nvc.ModoMovimentacao = "S";
  nvc.DtInicio = Inicio();
  nvc.DtFim = Fim();
  // Not through Rodar: the lines' layout is checked by the other tests, and would take long on thousands.
  nvc.Gerar();
  const std::vector<std::string>& linhas = nvc.Linhas();
  ASSERT_TRUE(nvc.GetStrErros().empty()) << nvc.GetStrErros().front();
  int k = 0;
  size_t pnc = 0;
  // Checks the number of item lines of the note just finished. It runs when the next note's line
  // appears, before k moves on, and once more after the loop for the last note; before the first
  // note there is nothing to check.
  auto fecharNota = [&] {
    if (k > 0) {
      EXPECT_EQ(pnc, static_cast<size_t>(k % 4)) << "note " << 1000 + 3 * k;
    }
    pnc = 0;
  };
  for (const std::string& l : linhas) {
    const std::vector<std::string> c = Campos(l);
    if (c[0] == "NVC") {
      fecharNota();
      ++k;
      // The k-th note line must be the k-th note, which rules out gaps, repeats and a wrong order
      // at once. It is fatal because after one slip every later comparison would fail too.
      ASSERT_EQ(c[5], std::to_string(1000 + 3 * k));
      EXPECT_EQ(c[14], std::to_string(k % 4));
    } else if (c[0] == "PNC") {
      ++pnc;
    }
  }
  fecharNota();
  EXPECT_EQ(k, notas);
}

// Two whole blocks of each family, their keys interleaved so that every block of one holds gaps where the other's
// notes stand, with 0 to 2 items each: each writer lists each of its notes once, in key order, with its own items
// only, and no note of the other family.
TEST_F(FortesNotas, WholeBlocksOfInterleavedFamiliesListEachNoteOnceWithItsOwnItems) {
  // An exact multiple of the block size, so the last block is full and the writer has to end with
  // no partly filled block to tell it so.
  const int porFamilia = 2 * fortes::TRegistroNotas::kNotasPorBloco;
  Nota(1, "S", "NFe", "NFCE", "E", "S");
  Nota(2, "S", "NFe", "NFE", "E", "S");
  Exec("SET SESSION max_recursive_iterations = 100000, @exec_trigger = 0");
  // The consumer notes at 1000 + 2k, the goods notes at 1001 + 2k.
  Copiar("1, 2", porFamilia, "999 + idMovimentacao + 2 * k");
  // Note 1000 + 2k + f has k % 3 items.
  Numerar(2, "j.i <= ((m.idMovimentacao - 1000) DIV 2) % 3", "FALSE");
  Exec("SET @exec_trigger = NULL");

  fortes::TNVC nvc(Conn());
  fortes::TNFM nfm(Conn());
  const struct {
    fortes::TRegistroNotas* escritor;
    const char* registro;
    const char* item;
    size_t campoNumero;
    // The key for k = 0, which no note has; the first ones listed are 1002 and 1003.
    int primeira;
  } casos[] = {{&nvc, "NVC", "PNC", 5, 1000}, {&nfm, "NFM", "PNM", 8, 1001}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.registro);
    caso.escritor->ModoMovimentacao = "S";
    caso.escritor->DtInicio = Inicio();
    caso.escritor->DtFim = Fim();
    caso.escritor->Gerar();
    ASSERT_TRUE(caso.escritor->GetStrErros().empty()) << caso.escritor->GetStrErros().front();
    int k = 0;
    size_t itens = 0;
    auto fecharNota = [&] {
      if (k > 0) {
        EXPECT_EQ(itens, static_cast<size_t>(k % 3)) << "note " << caso.primeira + 2 * k;
      }
      itens = 0;
    };
    for (const std::string& l : caso.escritor->Linhas()) {
      const std::vector<std::string> c = Campos(l);
      if (c[0] == caso.registro) {
        fecharNota();
        ++k;
        ASSERT_EQ(c[caso.campoNumero], std::to_string(caso.primeira + 2 * k));
      } else if (c[0] == caso.item) {
        ++itens;
      }
    }
    fecharNota();
    EXPECT_EQ(k, porFamilia);
  }
}

// The exits' goods notes in two passes, the company's cancelled entries (stored as entries) first: the first pass
// spans two blocks, so that the second starts on the query pair the first began with, and each pass's notes are
// listed once in key order with their own items.
TEST_F(FortesNotas, ASecondPassAfterOneOfSeveralBlocksReadsItsOwnNotes) {
  const int canceladas = fortes::TRegistroNotas::kNotasPorBloco + 3;
  Nota(1, "E", "NFe", "NFE", "C", "S");
  Nota(2, "S", "NFe", "NFE", "E", "S");
  Exec("SET SESSION max_recursive_iterations = 100000, @exec_trigger = 0");
  // These keys must end below 5001, where the second pass begins: a block size that makes
  // `canceladas` larger than 4000 would need a higher start there.
  Copiar("1", canceladas, "1000 + k");
  Copiar("2", 5, "5000 + k");
  // Exit 5000 + k has k % 3 items.
  Numerar(2, "m.idMovimentacao > 5000 AND j.i <= (m.idMovimentacao - 5000) % 3", "FALSE");
  Exec("SET @exec_trigger = NULL");

  fortes::TNFM nfm(Conn());
  nfm.ModoMovimentacao = "S";
  nfm.DtInicio = Inicio();
  nfm.DtFim = Fim();
  nfm.Gerar();
  ASSERT_TRUE(nfm.GetStrErros().empty()) << nfm.GetStrErros().front();
  std::vector<int> numeros;
  std::map<int, size_t> pnm;
  for (const std::string& l : nfm.Linhas()) {
    const std::vector<std::string> c = Campos(l);
    if (c[0] == "NFM") numeros.push_back(std::stoi(c[8]));
    // An item line belongs to the last note line before it, so the count is kept under that note's
    // number.
    if (c[0] == "PNM") ++pnm[numeros.back()];
  }
  std::vector<int> esperados;
  // The cancelled entries come first, as in the first test: the passes follow the stored
  // direction, and the keys are in order within each.
  for (int k = 1; k <= canceladas; ++k) esperados.push_back(1000 + k);
  for (int k = 1; k <= 5; ++k) esperados.push_back(5000 + k);
  EXPECT_EQ(numeros, esperados);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(pnm[5000 + k], static_cast<size_t>(k % 3)) << "exit " << 5000 + k;
}

// Notes written after the count, inside a block's keys and past the last one: the first block then holds more
// notes than one statement reads, and is read on from where it stopped; every note, counted or not, is listed once
// in key order with its own items, and no other.
TEST_F(FortesNotas, NotesWrittenSinceTheCountAreReadOnWithinTheirBlockAndPastTheLast) {
  const int contadas = fortes::TRegistroNotas::kNotasPorBloco + 3;
  Nota(1, "S", "NFe", "NFCE", "E", "S");
  Exec("SET SESSION max_recursive_iterations = 100000, @exec_trigger = 0");
  // The counted notes at 1000 + 3k, k = 1 to `contadas`; the first block ends at the last but three.
  Copiar("1", contadas, "1000 + 3 * k");
  // Copiar removed the model, so it is created again for the next batch; the same is done before
  // each batch below.
  Nota(1, "S", "NFe", "NFCE", "E", "S");
  // The count is taken now and kept by value, so it knows only the notes at 1000 + 3k. Its two
  // block starts confirm that the notes do not fit in one block.
  const fortes::TNotasDaExecucao contagem = fortes::ContarNotas(Conn(), Inicio(), Fim(), {"S"}).Execucao("NVC", "S");
  ASSERT_EQ(contagem.at("S").inicios.size(), 2u);
  // Two more in each gap of the counted notes, and a hundred past the last.
  Copiar("1", contadas, "1001 + 3 * k");
  Nota(1, "S", "NFe", "NFCE", "E", "S");
  Copiar("1", contadas, "1002 + 3 * k");
  Nota(1, "S", "NFe", "NFCE", "E", "S");
  Copiar("1", 100, "1002 + 3 * " + std::to_string(contadas) + " + k");
  // Note 1000 + k has k % 3 items.
  Numerar(2, "j.i <= (m.idMovimentacao - 1000) % 3", "FALSE");
  Exec("SET @exec_trigger = NULL");
  // Three notes for each one counted, and the hundred at the end: every key from 1003 to 1102 + 3
  // * contadas.
  const int todas = 3 * contadas + 100;
  // With two late notes in each gap the first block has about three times its counted notes. If
  // the constants change so that one statement can read them all, reading on would no longer be
  // exercised, and the build stops here.
  static_assert(3 * fortes::TRegistroNotas::kNotasPorBloco > fortes::TRegistroNotas::kLidasPorVez,
                "the first block must outgrow one statement");

  fortes::TNVC nvc(Conn());
  nvc.ModoMovimentacao = "S";
  nvc.DtInicio = Inicio();
  nvc.DtFim = Fim();
  // Handing over the earlier count is what makes the other notes late: the writer works with block
  // limits set before they existed.
  nvc.Contadas = contagem;
  nvc.Gerar();
  ASSERT_TRUE(nvc.GetStrErros().empty()) << nvc.GetStrErros().front();
  int k = 0;
  size_t pnc = 0;
  auto fecharNota = [&] {
    if (k > 0) {
      // The k-th note listed is 1002 + k, which is 1000 + (k + 2), hence (k + 2) % 3 items: none
      // for 1003, one for 1004, two for 1005.
      EXPECT_EQ(pnc, static_cast<size_t>((k + 2) % 3)) << "note " << 1002 + k;
    }
    pnc = 0;
  };
  for (const std::string& l : nvc.Linhas()) {
    const std::vector<std::string> c = Campos(l);
    if (c[0] == "NVC") {
      fecharNota();
      ++k;
      ASSERT_EQ(c[5], std::to_string(1002 + k));
    } else if (c[0] == "PNC") {
      ++pnc;
    }
  }
  fecharNota();
  // The total includes the notes past the last counted one, which no block start announced.
  EXPECT_EQ(k, todas);
}

}  // namespace
}  // namespace fortestest
