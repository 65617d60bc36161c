// The inventory: the stock of a date as the page lists it, the adjustment of a quantity, the item of a row and
// the inventory file with its header and registry lists, on the whole schema.
#include "accounting/estoque_fortes.h"

#include <filesystem>
#include <memory>

#include "accounting/dto_iiv.h"
#include "accounting/inventario_fortes.h"
#include "accounting_fixture.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/text.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fortestest::Campos;

// Six products and six movements, arranged so that each filter or rule of the stock query changes
// the list in a way of its own. The fixture also redirects the application folder and the sleeps,
// which lets the export run without real waits and write its error file into a temporary folder.
class Inventario : public fortestest::FortesTest {
 protected:
  void SetUp() override {
    FortesTest::SetUp();
    // The inserts below need the schema that the base SetUp prepares, so they are skipped if it
    // failed.
    if (HasFatalFailure()) return;
    // The export's error file goes below this folder, as Log/fortes.txt, which is where the error
    // test reads it.
    SetApplicationFolder(programa.Path().string() + "/");
    // Records the length of each pause instead of waiting. The handler holds this fixture's
    // address, so TearDown has to remove it.
    SetSleepHandler([this](int ms) { pausas.push_back(ms); });
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (4, 'MERCEARIA', 'P', '00')");
    Exec(
        "INSERT INTO cfops (codCfop, descricao, estoque) VALUES ('1102', 'COMPRA', 0), ('5102', 'VENDA', 0), "
        "('5949', 'REMESSA', 1) ON DUPLICATE KEY UPDATE estoque = VALUES(estoque)");
    // name, status, registry CST, purchase price, ICMS rate
    const struct {
      int id;
      const char* nome;
      const char* status;
      const char* cst;
      const char* compra;
    } produtos[] = {{30, "AÇÚCAR", "A", "000", "10"}, {31, "CAFÉ", "A", "060", "7.5"}, {32, "SAL", "I", "060", "2"},
                    {33, "ARROZ", "A", "000", "4"},   {34, "FEIJÃO", "A", "000", "6"}, {35, "MILHO", "A", "000", "3"}};
    for (const auto& p : produtos)
      Exec(std::string("INSERT INTO produtos (idProduto, nome, idgrupoProduto, un, status, ncm, cstICMS, pICMS, "
                       "pRedICMS, valCompra, cstCOFINSEnt, cstPISEnt, cstCOFINS, cstPIS) VALUES (") +
           std::to_string(p.id) + ", '" + p.nome + "', 4, 'KG', '" + p.status + "', '17019900', '" + p.cst +
           "', 18, 0, " + p.compra + ", '50', '50', '01', '01')");
    // 701 entry, 702 exit, 703 entry after the date, 704 entry not effective, 705 exit under a stock-neutral CFOP
    Exec(
        "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao) VALUES "
        "(701, 'E', 'NFe', 'E', '2023-12-01', '2023-12-01'), (702, 'S', 'NFe', 'E', '2023-12-20', '2023-12-20'), "
        "(703, 'E', 'NFe', 'E', '2024-01-02', '2024-01-02'), (704, 'E', 'NFe', 'M', '2023-12-05', '2023-12-05'), "
        "(705, 'S', 'NFe', 'E', '2023-12-21', '2023-12-21'), (706, 'E', 'NFe', 'E', '2023-12-10', '2023-12-10')");
    // movement, item, product, quantity, CFOP, cancelled, item CST, freight
    const struct {
      int mov, item, produto;
      const char* qtde;
      const char* cfop;
      const char* cancelado;
      const char* cst;
      const char* frete;
    } itens[] = {{701, 1, 30, "10", "1102", "N", "000", "5"}, {701, 2, 31, "4", "", "N", "060", "0"},
                 {701, 3, 32, "3", "", "N", "060", "0"},      {701, 4, 33, "2", "", "N", "000", "0"},
                 {701, 5, 34, "1", "", "S", "000", "0"},      {702, 1, 30, "3", "5102", "N", "000", "0"},
                 {702, 2, 33, "2", "", "N", "000", "0"},      {703, 1, 35, "9", "", "N", "000", "0"},
                 {704, 1, 35, "9", "", "N", "000", "0"},      {705, 1, 31, "1", "5949", "N", "060", "0"},
                 {706, 1, 30, "2", "", "N", "060", "8"}};
    // An empty CFOP goes in as NULL, and such items still count: coffee's entry of 4 has none and
    // is in the expected stock. The query must therefore not lose rows that match no CFOP.
    for (const auto& i : itens)
      Exec(
          "INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, codCfop, cancelado, cstICMS, valFrete, "
          "valOutrasDespesas, vIPI) VALUES (" +
          std::to_string(i.mov) + ", " + std::to_string(i.item) + ", " + std::to_string(i.produto) + ", " + i.qtde +
          ", " + (*i.cfop ? std::string("'") + i.cfop + "'" : std::string("NULL")) + ", '" + i.cancelado + "', '" +
          i.cst + "', " + i.frete + ", 0, 0)");
    // Half a kilo of sugar went into a composition.
    Exec(
        "INSERT INTO itens_composicao (idMovimentacao, idMovimentacaoItem, idProduto, qtde) SELECT 702, "
        "idMovimentacaoItem, 30, 0.5 FROM itens WHERE idMovimentacao = 702 AND idItem = 1");
  }
  void TearDown() override {
    // Clears the handler and the folder before the base tears down, because the handler points
    // into this object and the folder belongs to it.
    SetSleepHandler(nullptr);
    SetApplicationFolder("");
    FortesTest::TearDown();
  }
  // Joins the rows as "id:stock@unit price" in the order the query returned them, so a comparison
  // covers their order too. An empty list gives an empty text.
  static std::string Listados(const std::vector<fortes::TLinhaInventario>& linhas) {
    std::string s;
    for (const auto& l : linhas)
      s += Concat(s.empty() ? "" : " ", std::to_string(l.IdProduto), ":", l.Estoque.ToString(), "@",
                  l.ValorUn.ToString());
    return s;
  }

  // The application's own files and the export go to separate folders, so a test can require the
  // export folder to be empty while an error file exists.
  testsupport::TempDir programa, saida;
  // Milliseconds of each pause asked for, in order.
  std::vector<int> pausas;
};

TEST_F(Inventario, TheStockOfTheDateFromTheEffectiveMovementsAndTheCompositions) {
  // In the item CST case sugar's 1.5 is the 2 of movement 706 less the 0.5 composed: the
  // composition is subtracted although the item it hangs on has CST 000. In the cost case the
  // freight per unit, 8 / 2 = 4, is added to the purchase price of 10, giving 14; coffee and salt
  // have no freight and keep their prices.
  const struct {
    const char* caso;
    std::vector<std::string> csts;
    bool cadastro, ativos, custo;
    std::string esperado;
  } casos[] = {
      // Sugar 10 in + 2 in - 3 out - 0.5 composed; coffee 4 in (the neutral CFOP's exit is left out); rice 2 - 2
      // is not listed, nor the cancelled beans, nor corn whose entries are later or not effective.
      {"all", {}, true, false, false, "30:8.5@10 31:4@7.5 32:3@2"},
      {"registry CST", {"060"}, true, false, false, "31:4@7.5 32:3@2"},
      {"item CST", {"060"}, false, false, false, "30:1.5@10 31:4@7.5 32:3@2"},
      {"active only", {}, true, true, false, "30:8.5@10 31:4@7.5"},
      // The latest entry item of sugar is movement 706's: 8 of freight over 2.
      {"cost price", {}, true, false, true, "30:8.5@14 31:4@7.5 32:3@2"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    fortes::TFiltroInventario f;
    // The entry of 2 January falls after this date and must not count, which keeps corn off the
    // list.
    f.Data = EncodeDate(2023, 12, 31);
    f.Csts = c.csts;
    f.CstCadastro = c.cadastro;
    f.SomenteAtivos = c.ativos;
    f.PrecoCusto = c.custo;
    EXPECT_EQ(Listados(fortes::ConsultarInventario(Conn(), f)), c.esperado);
  }
  // A code travels as a bound value: a quote in it is no SQL.
  fortes::TFiltroInventario f;
  f.Data = EncodeDate(2023, 12, 31);
  f.Csts = {"060') OR ('1' = '1"};
  EXPECT_EQ(Listados(fortes::ConsultarInventario(Conn(), f)), "");
}

TEST_F(Inventario, TheAdjustmentAndTheItemOfARow) {
  const struct {
    const char* estoque;
    int percentual;
    const char* esperado;
  } ajustes[] = {{"1.5", 10, "1.65"}, {"1", 10, "1"}, {"5", -90, "1"}, {"0.5", 50, "0.5"}, {"3.3333", 10, "3.667"}};
  for (const auto& a : ajustes) {
    SCOPED_TRACE(a.estoque);
    EXPECT_EQ(fortes::AjustarEstoqueInventario(Currency::Parse(a.estoque), Currency(a.percentual)).ToString(),
              a.esperado);
  }
  // Stock 4 at 7.50 gives the base of 30.00 in the expected line, and 18% of it the ICMS of 5.40.
  fortes::TLinhaInventario linha{31, "CAFÉ", "KG", "060", Currency(4), Currency::Parse("7.5"), Currency(18)};
  for (bool simples : {false, true}) {
    SCOPED_TRACE(simples);
    const auto item = fortes::ItemInventario(linha, "0001", simples, EncodeDate(2023, 12, 31), "01");
    // The three-digit code "060" is split into its first digit and the other two.
    EXPECT_EQ(item->Csta, "0");
    EXPECT_EQ(item->Cstb, "60");
    // The CSOSN is set under either regime; only the writing depends on it, as "0|60" for the
    // Simples and two empty fields otherwise.
    EXPECT_EQ(item->CSOSN, 60);
    const auto linhas = item->GetRegistros();
    ASSERT_EQ(linhas->size(), 1u);
    EXPECT_EQ((*linhas)[0], std::string("IIV|0001|20231231|31|4.00|KG|7.50|01|0|60|30.00|18.00|5.40|0.00|") +
                                (simples ? "0|60" : "|") + "|0.00|0.00|0.00");
  }
}

TEST_F(Inventario, TheFileHoldsTheHeaderTheRegistryListsTheItemsAndTheTrailer) {
  // Has to agree with the true passed to ItemInventario below: the header side reads the global
  // company, while each item keeps the regime it was built with.
  DadosEmpresa.CRT = 1;
  const fortes::TLinhaInventario linhas[] = {{30, "AÇÚCAR", "KG", "102", Currency(8), Currency(10), Currency(0)},
                                             {31, "CAFÉ", "KG", "060", Currency(4), Currency(7), Currency(0)}};
  // This list owns the items and the next one only points at them, so both have to live until
  // Salvar has returned. The pointers stay valid when this vector grows, because only the
  // unique_ptr moves and not the item.
  std::vector<std::unique_ptr<fortes::TIivDto>> itens;
  std::vector<const fortes::TIivDto*> lista;
  for (const auto& l : linhas) {
    itens.push_back(fortes::ItemInventario(l, "0001", true, EncodeDate(2023, 12, 31), "01"));
    lista.push_back(itens.back().get());
  }
  fortes::TEstoqueFortes estoque(Conn());
  estoque.NomeSistemaOrigem = "velmora";
  estoque.CodigoFortes = "ABC";
  estoque.DataInicio = estoque.DataFim = EncodeDate(2023, 12, 31);
  estoque.Comentario = "Sem comentarios.";
  // Passes the address of the list, which therefore has to stay in scope during the export.
  estoque.SetListaIIV(&lista);
  // The answer has to be queued before Salvar, which asks its question about the folder during the
  // call.
  dialogos.QueueMensagem(7);
  std::string arquivo;
  estoque.Salvar(saida.Path().string() + "/", arquivo);

  // The name is the code, an underscore and the date as ddmmyyyy.
  EXPECT_EQ(arquivo, (saida / "ABC_31122023.fs").string());
  const std::string bytes = ReadFileBytes(arquivo);
  ASSERT_FALSE(bytes.empty());
  // The literal is cut after \xDA because C and A are hexadecimal digits too and would otherwise
  // be read as part of the escape.
  EXPECT_NE(bytes.find("A\xC7\xDA"
                       "CAR"),
            std::string::npos)
      << "Windows-1252";
  // The file must not start with a UTF-8 byte order mark, since its text is in a single-byte code
  // page.
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // Fatal, because the loop below relies on every line, the last one included, ending in CR LF.
  ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  std::vector<std::string> registros, lidos;
  for (size_t i = 0, j; i < bytes.size(); i = j + 2) {
    j = bytes.find("\r\n", i);
    lidos.push_back(bytes.substr(i, j - i));
    // A run of lines with the same code is kept once, so the comparison shows the order of the
    // blocks and not how many lines each has.
    if (registros.empty() || registros.back() != lidos.back().substr(0, 3))
      registros.push_back(lidos.back().substr(0, 3));
  }
  // PRO and OUM come as two pairs, in keeping with the two products in the list, although the
  // database holds six.
  EXPECT_EQ(registros,
            (std::vector<std::string>{"CAB", "GRP", "UND", "NOP", "PRO", "OUM", "PRO", "OUM", "IIV", "TRA"}));
  // The trailer's number counts every line of the file, its own included.
  EXPECT_EQ(lidos.back(), "TRA|" + std::to_string(lidos.size()));
  // The lines are still Windows-1252 bytes here. That does not matter, because text fields are not
  // matched and the other kinds consist of ASCII characters only.
  fortestest::ConferirCampos(std::vector<std::string>(lidos.begin(), lidos.end()));
  const auto iiv = fortestest::Registros(lidos, "IIV");
  // The second line is the coffee's: its code "060" gives 0 and 60 in the CST fields, and 60 again
  // as the CSOSN because the item is a Simples one.
  ASSERT_EQ(iiv.size(), 2u);
  EXPECT_EQ(Campos(iiv[1])[8], "0");
  EXPECT_EQ(Campos(iiv[1])[9], "60");
  EXPECT_EQ(Campos(iiv[1])[15], "60");
  EXPECT_EQ(Campos(lidos[0])[5], "20231231");

  // The one wait of a second and six steps of 600 ms, then the question of the folder.
  EXPECT_EQ(pausas, std::vector<int>{1000});
  std::vector<std::string> titulos;
  for (const auto& c : dialogos.CallsOf(TDialogCallKind::MostrarProgresso)) titulos.push_back(c.Texto);
  EXPECT_EQ(titulos, (std::vector<std::string>{
                         "Iniciando Exportação", "Gerando Cabeçalho", "Gerando Registro de Grupos de Produtos",
                         "Gerando Registros de Unidades", "Gerando Registro de Naturezas de Operação",
                         "Gerando Registro de Produtos", "Gerando Inventário", "Exportação concluída com Sucesso!"}));
  const auto avancos = dialogos.CallsOf(TDialogCallKind::AvancarProgresso);
  // One step fewer than the headings by two: the first and the last heading come without one.
  ASSERT_EQ(avancos.size(), 6u);
  for (const auto& a : avancos) EXPECT_EQ(a.Flags, 600);
  EXPECT_EQ(dialogos.CallsOf(TDialogCallKind::FecharProgresso).size(), 1u);
  ASSERT_EQ(dialogos.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
  EXPECT_EQ(dialogos.CallsOf(TDialogCallKind::Mensagem).back().Texto,
            "Local do arquivo:\r" + arquivo + "\r\rDeseja ir para o local do arquivo?");
  EXPECT_EQ(dialogos.CallsOf(TDialogCallKind::Mensagem).back().Flags, 68);
}

TEST_F(Inventario, AProductsWriterErrorWritesOnlyTheErrorFile) {
  // Makes the registry record of the listed product incomplete, so the error arises in the writer
  // of the PRO records and not in the inventory item.
  Exec("UPDATE produtos SET ncm = NULL WHERE idProduto = 31");
  fortes::TLinhaInventario linha{31, "CAFÉ", "KG", "060", Currency(4), Currency(7), Currency(0)};
  const auto item = fortes::ItemInventario(linha, "0001", false, EncodeDate(2023, 12, 31), "01");
  const std::vector<const fortes::TIivDto*> lista{item.get()};
  fortes::TEstoqueFortes estoque(Conn());
  estoque.CodigoFortes = "ABC";
  estoque.DataInicio = estoque.DataFim = EncodeDate(2023, 12, 31);
  estoque.SetListaIIV(&lista);
  dialogos.QueueMensagem(7);
  std::string arquivo;
  estoque.Salvar(saida.Path().string() + "/", arquivo);
  // The path stays empty when the export fails, which is how a caller can tell that no file was
  // written.
  EXPECT_EQ(arquivo, "");
  EXPECT_TRUE(fs::is_empty(saida.Path()));
  const std::string erros = ReadFileBytes(programa / "Log" / "fortes.txt");
  // The message names the table, the column and the product's id, here 31. Only this part is
  // searched for, so other text in the file does not matter.
  EXPECT_NE(erros.find("PRO: http:produtos/ncm?31_"), std::string::npos) << erros;
  // Exactly one message is expected, so the question about the exported file must not appear as
  // well; the check also makes back() below valid.
  ASSERT_EQ(dialogos.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
  EXPECT_EQ(dialogos.CallsOf(TDialogCallKind::Mensagem).back().Texto,
            "O arquivo de erros foi gerado.\r\rDeseja ir para o local do arquivo?");
  EXPECT_EQ(dialogos.CallsOf(TDialogCallKind::Mensagem).back().Titulo, "Arquivo de erros");
  EXPECT_EQ(dialogos.CallsOf(TDialogCallKind::Mensagem).back().Flags, 52);
  // The progress dialog has to be closed once on the failing path too.
  EXPECT_EQ(dialogos.CallsOf(TDialogCallKind::FecharProgresso).size(), 1u);
}

}  // namespace
