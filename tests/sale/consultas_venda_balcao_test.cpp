// The counter-sale window's lookup lists run on the real server (the operator's search bound as the lists bind
// it), the typed customer key, and holding a sale.
#include "sale/consultas_venda_balcao.h"

#include <gtest/gtest.h>

#include "escolhedor_roteirizado.h"
#include "entities/pessoa_dto.h"
#include "sale/venda.h"
#include "venda_fixture.h"

namespace {

// Seeds each test with three cities and five people, picked so that the lists have rows to leave
// out: JOAO has status 'I', PEDRO FORNECEDOR and VENDEDOR BETO have tpCliente 'N', and RIO DE
// JANEIRO lies outside SP. The scripted chooser is shared by the helpers below within one test.
class ConsultasVendaBalcao : public saletest::VendaDbTest {
 protected:
  void SetUp() override {
    VendaDbTest::SetUp();
    // A fatal failure inside the base SetUp returns only from that function, so without this check
    // the inserts would still run on a fixture that is not ready.
    if (HasFatalFailure()) return;
    Exec("INSERT INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO'),"
         " ('3509502', 'SP', 'CAMPINAS'), ('3304557', 'RJ', 'RIO DE JANEIRO')");
    Exec("INSERT INTO pessoas (idPessoa, tipo, razaoSocial, tpCliente, status, codCidade, bairro, pDesconto) VALUES"
         " (15, 'F', 'MARIA', 'S', 'A', NULL, NULL, 5), (16, 'F', 'JOAO', 'S', 'I', NULL, NULL, 0),"
         " (17, 'J', 'PEDRO FORNECEDOR', 'N', 'A', NULL, NULL, 0),"
         " (18, 'F', 'ANA', 'S', 'A', '3509502', 'CENTRO', 0), (20, 'F', 'VENDEDOR BETO', 'N', 'A', NULL, NULL, 0)");
  }
  // Opens the list without typing a search. Pesquisa leaves Busca set on the shared chooser, so
  // the tests here call this one first.
  std::vector<TLinhaEscolha> Abertura(const TPedidoEscolha& pedido) { return escolhedor.Criar(pedido)->Abrir(); }
  // The list as shown with the operator's search typed.
  std::vector<TLinhaEscolha> Pesquisa(const TPedidoEscolha& pedido, const std::string& busca) {
    escolhedor.Busca = busca;
    // The queued cancel is the scripted answer to the dialog that Escolher shows; it must be
    // queued before the call.
    escolhedor.QueueCancelar();
    escolhedor.Criar(pedido)->Escolher();
    // The chooser is shared and a test searches several times, so the last exhibition is the one
    // just made.
    return escolhedor.Exibicoes.back().Linhas;
  }
  // Keeps the row order and gives an empty vector for an empty list, so one comparison checks
  // content, count and order together.
  static std::vector<std::string> Coluna(const std::vector<TLinhaEscolha>& linhas, const std::string& nome) {
    std::vector<std::string> valores;
    for (const TLinhaEscolha& l : linhas) valores.push_back(l.Valor(nome).AsString());
    return valores;
  }

  TEscolhedorRoteirizado escolhedor;
};

TEST_F(ConsultasVendaBalcao, TheStoredSalesListShowsOpenAndVerifiedSalesWithTheirTypes) {
  // Sales 15 and 16 have status 'C' and 'F' and must stay out. Sale 13 has no customer key and
  // carries its own name, while 12 and 14 have a NULL name and must take it from the person.
  Exec("INSERT INTO vendas (idVenda, idCliente, idVendedor, razaoSocial, status, tipo, dtVenda, vTotal) VALUES"
       " (12, 15, 20, NULL, 'A', 'ESP', '2024-03-01', 10), (13, NULL, NULL, 'AVULSO', 'V', 'NOR', '2024-03-02', 20),"
       " (14, 18, NULL, NULL, 'A', 'PET', '2024-03-02', 30), (15, 15, NULL, NULL, 'C', 'ESP', '2024-03-02', 40),"
       " (16, 15, NULL, NULL, 'F', 'NOR', '2024-03-02', 50)");
  const TPedidoEscolha pedido = ListaVendas(Programa());
  EXPECT_EQ(pedido.Titulo, "Lista auxiliar de Vendas");
  EXPECT_EQ(pedido.Ocultos, std::vector<std::string>{"idVenda"});
  const auto linhas = Abertura(pedido);
  // The code is the key padded to eight digits, 12 giving "00000012". The customer key below is
  // padded to four, and a sale without one shows 0000.
  EXPECT_EQ(Coluna(linhas, "Codigo"), (std::vector<std::string>{"00000012", "00000013", "00000014"}));
  EXPECT_EQ(Coluna(linhas, "idVenda"), (std::vector<std::string>{"12", "13", "14"}));
  EXPECT_EQ(Coluna(linhas, "Cliente"), (std::vector<std::string>{"0015 - MARIA", "0000 - AVULSO", "0018 - ANA"}));
  EXPECT_EQ(Coluna(linhas, "Tipo"), (std::vector<std::string>{"ESPERA", "NORMAL", "PET"}));
  EXPECT_EQ(linhas[2].Valor("Total").AsCurrency(), Currency(30));
  // The search reaches the customer, the salesperson and the type; a quote is only a character.
  EXPECT_EQ(Coluna(Pesquisa(pedido, "MARIA"), "idVenda"), std::vector<std::string>{"12"});
  // MARIA also owns sales 15 and 16, so the search above shows that it narrows the status filter
  // and does not replace it. BETO is found through idVendedor 20 of sale 12.
  EXPECT_EQ(Coluna(Pesquisa(pedido, "BETO"), "idVenda"), std::vector<std::string>{"12"});
  EXPECT_EQ(Coluna(Pesquisa(pedido, "PET"), "idVenda"), std::vector<std::string>{"14"});
  EXPECT_TRUE(Pesquisa(pedido, "MARIA' OR '1'='1").empty());
}

TEST_F(ConsultasVendaBalcao, TheCustomerListTakesActiveCustomersByKeyOrBySearch) {
  // Key 15 is an active customer, 16 has the wrong status, 17 is a supplier and 99 does not exist.
  // Key -1 is what ChaveClienteDigitada returns for unusable text, so such text must give an empty
  // list.
  const struct {
    int32_t chave;
    std::vector<std::string> ids;
  } casos[] = {{15, {"15"}}, {16, {}}, {17, {}}, {-1, {}}, {99, {}}};
  for (const auto& c : casos) {
    const TPedidoEscolha pedido = ListaClientes(Programa(), c.chave);
    EXPECT_EQ(Coluna(Abertura(pedido), "Id. Cliente"), c.ids) << c.chave;
    EXPECT_EQ(pedido.SQL.find("%%"), std::string::npos) << "a key leaves the search out";
  }
  // No key at all, as for a blank field, asks for the whole list with the search available.
  const TPedidoEscolha todos = ListaClientes(Programa(), std::nullopt);
  EXPECT_EQ(todos.Titulo, "Lista auxiliar de Cliente");
  EXPECT_EQ(todos.Ocultos, std::vector<std::string>{"pDesconto"});
  // Key 0 is the schema's counter-sale customer.
  const auto linhas = Abertura(todos);
  // MARIA has a NULL codCidade and is still listed, so a customer without a city must not be
  // dropped when the city is looked up.
  EXPECT_EQ(Coluna(linhas, "Id. Cliente"), (std::vector<std::string>{"0", "15", "18"}));
  // A hidden column is still present in the row and can be read by name.
  EXPECT_EQ(linhas[1].Valor("pDesconto").AsCurrency(), Currency(5));
  EXPECT_EQ(linhas[2].Valor("cidade").AsString(), "CAMPINAS");
  EXPECT_EQ(linhas[2].Valor("uf").AsString(), "SP");
  EXPECT_EQ(Coluna(Pesquisa(todos, "CAMPINAS"), "Id. Cliente"), std::vector<std::string>{"18"});
  // JOAO exists but is not active; typing his name must not bring him back.
  EXPECT_TRUE(Pesquisa(todos, "JOAO").empty());
}

TEST_F(ConsultasVendaBalcao, TheCityListKeepsToTheCompanysStateInNameOrder) {
  const TPedidoEscolha pedido = ListaCidades(Programa(), "SP");
  EXPECT_EQ(pedido.Titulo, "Lista auxiliar de Cidades");
  EXPECT_EQ(pedido.Ocultos, (std::vector<std::string>{"UF", "Cod. Cidade"}));
  const auto linhas = Abertura(pedido);
  // SAO PAULO was inserted first, so insertion order would fail here.
  EXPECT_EQ(Coluna(linhas, "Cidade"), (std::vector<std::string>{"CAMPINAS", "SAO PAULO"}));
  EXPECT_EQ(linhas[0].Valor("Cod. Cidade").AsString(), "3509502");
  EXPECT_EQ(Coluna(Pesquisa(pedido, "PAULO"), "Cidade"), std::vector<std::string>{"SAO PAULO"});
  // RIO DE JANEIRO is stored under RJ; the state condition holds together with the search.
  EXPECT_TRUE(Pesquisa(pedido, "RIO").empty());
}

// Three outcomes matter to ListaClientes: nullopt for blank text leaves the key out, a positive
// number selects one customer, and -1 selects nobody.
TEST(ChaveClienteDigitada, IsAWholeNumberAbove0OrAKeyNobodyHas) {
  EXPECT_EQ(ChaveClienteDigitada(""), std::nullopt);
  EXPECT_EQ(ChaveClienteDigitada("  "), std::nullopt);
  EXPECT_EQ(ChaveClienteDigitada("15"), 15);
  EXPECT_EQ(ChaveClienteDigitada(" 007 "), 7);
  // "0" is refused although customer 0 exists. "1234567890" is refused although it would fit in 32
  // bits, so the limit is tighter than integer overflow.
  for (const char* texto : {"0", "A", "1,5", "-3", "1234567890"}) EXPECT_EQ(ChaveClienteDigitada(texto), -1) << texto;
}

TEST_F(ConsultasVendaBalcao, HoldingFillsTheSaleAndGivesTheFacadesRefusal) {
  // One fixed moment lets the test check exactly how it is split into DtVenda and HrVenda.
  agora = EncodeDateTime(2024, 3, 5, 14, 20, 30);
  TVenda venda(Programa(), TModoVenda::VendaBalcao);
  ASSERT_FALSE(venda.AddItem(Item("4")).HasError);
  const TReturnBoolean r = GravarVendaEspera(venda, "JOSE", "123.456.789-09");
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage, "Módulo não suportado.");
  // The fields are filled even though the save is refused, so a caller that gets the error holds a
  // sale already marked 'ESP' with the typed name.
  const TVendaDto& dados = venda.GetDados();
  EXPECT_EQ(dados.Tipo, "ESP");
  EXPECT_EQ(dados.Status, svAberta);
  EXPECT_EQ(dados.DtVenda, EncodeDate(2024, 3, 5));
  EXPECT_EQ(dados.HrVenda, EncodeTime(14, 20, 30, 0));
  EXPECT_EQ(dados.Cliente->Razaosocial, "JOSE");
  // The punctuation is stripped: "123.456.789-09" is kept as its eleven digits.
  EXPECT_EQ(dados.Cliente->Cpfcnpj, "12345678909");
  EXPECT_EQ(dados.Itens.Count(), 1);
  // The refusal leaves no row behind.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM vendas"), "0");
}

}  // namespace
