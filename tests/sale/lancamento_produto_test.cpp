/*
 * Drives TLancamentoProduto, which turns a typed code, the quantity field, the product search and
 * the manual dialog into items of a sale. The tests run it against a recording window that holds a
 * real TVenda, a scripted chooser for the pick lists, and a database filled with a small shop.
 * What the entry writes to the window, the items it leaves in the sale and the last dialog message
 * are then compared with what each case expects. Settings reach it by two routes, an ini file
 * rewritten per case and rows in the database, and both must be in place before the step that
 * reads them. The scale tests add a pseudo-terminal that answers in place of the device.
 */
#include "sale/lancamento_produto.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../devices/scales/scale_test_timer.h"
#include "devices/transports/transports_fixture.h"
#include "base/config_ini.h"
#include "base/file_routines.h"
#include "database/sql_helpers.h"
#include "devices/scales/scale_service.h"
#include "devices/transports/serial_port.h"
#include "entities/pessoa_dto.h"
#include "escolhedor_roteirizado.h"
#include "fakes/pty_peer.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "sale/estoque.h"
#include "sale/venda.h"
#include "venda_fixture.h"

namespace {

// The counter-sale window as the entry sees it: fields and panel as texts, every call the entry makes recorded.
class TJanelaLancamentoTeste : public IJanelaLancamento {
 public:
  TJanelaLancamentoTeste(db::TConnection& conector) : venda(conector, TModoVenda::VendaBalcao) { venda.NewVenda(); }

  TVenda& Venda() override { return venda; }
  TTipoEmissaoDocumento TipoEmissao() const override { return tipoEmissao; }
  std::string Caption() const override { return "Venda Balcão"; }
  TDonoJanela* Dono() override { return nullptr; }
  std::string TextoCodigo() const override { return codigo; }
  void SetTextoCodigo(const std::string& texto) override { codigo = texto; }
  std::string TextoQuantidade() const override { return quantidade; }
  void SetTextoQuantidade(const std::string& texto) override { quantidade = texto; }
  void SetNomeProduto(const std::string& texto) override { nomeProduto = texto; }
  void SetValorUn(const std::string& texto) override { valorUn = texto; }
  void SetTotalItem(const std::string& texto) override { totalItem = texto; }
  void SetUnidade(const std::string& un) override { unidade = un; }
  void FocarCodigo() override { foco = "codigo"; }
  void FocarQuantidade() override { foco = "quantidade"; }
  void IniciarVenda() override { ++inicios; }
  void AtualizarTotais() override { ++totais; }
  // Hands the caller's default back, so this window never brings in a price table of its own and
  // the tests see the one the entry chose.
  int32_t TabelaPrecoPadrao(int32_t padrao) override { return padrao; }
  void AdicionarLinha(const TItemVendaDto& item, int32_t indice) override {
    // A row is noted as item number and list index, so "2:1" is item 2 at index 1. This shows that
    // the entry passes the index at which the sale really stored the item.
    linhas.push_back(std::to_string(item.IdItem) + ":" + std::to_string(indice));
  }
  std::optional<TEntradaManual> EntradaManual(const TPedidoEntradaManual& pedido) override {
    pedidosManuais.push_back(pedido);
    // An empty optional stands for a cancelled dialog. Moving from a filled one leaves it filled
    // with a moved-from entry, so the answer is good for one call and must be set again before
    // another.
    return std::move(respostaManual);
  }
  // Null unless a test sets it, so the tests without a scale also cover the entry finding none at
  // all.
  TBalancaDAZo* Balanca() override { return balanca; }

  TVenda venda;
  TTipoEmissaoDocumento tipoEmissao = dNaoFiscal;
  // The two values start as "0,00", the same text LimparProduto leaves. An empty foco means that
  // the entry has not moved the focus since the window was made.
  std::string codigo, quantidade, nomeProduto, valorUn = "0,00", totalItem = "0,00", unidade, foco;
  int inicios = 0;
  int totais = 0;
  std::vector<std::string> linhas;
  std::vector<TPedidoEntradaManual> pedidosManuais;
  std::optional<TEntradaManual> respostaManual;
  TBalancaDAZo* balanca = nullptr;
};

// An item as the sale holds it: product, quantity, unit value and grade.
struct TItemLancado {
  int64_t produto;
  // Quantity and value are kept as Currency::ToString writes them, with a point and no trailing
  // zeros: 2,5 is "2.5" and 200.000,00 is "200000".
  std::string qtde;
  std::string valUn;
  int64_t grade = 0;
  std::string nomeGrade = "";
};

// A small shop: a default stock location, unit and fractional groups, a fuel group, and the products below.
class LancamentoProdutoTest : public saletest::VendaDbTest {
 protected:
  // The scale's timer is replaced before any test can start it. The scale suite below inherits
  // this function, so gtest runs it again for that suite.
  static void SetUpTestSuite() { TBalancaDAZo::DefinirTimerComponente(std::make_unique<TTestTimer>()); }
  void SetUp() override {
    VendaDbTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // rows below would be written to a database that is not ready.
    if (HasFatalFailure()) return;
    // Must come before EscreverIni, which writes to whatever path this holds.
    ArquivoConfig = (pasta.Path() / "VLMR.cfg").string();
    EscreverIni(0, 0);
    SetConfig("InfoGeral", "idEstoquePadraoVenda", "1", Programa(), false);
    // Only the fractional flag, the type and the commission differ between the groups. The
    // commission of 2 on group 1 is read back from the item in a later test.
    Exec("REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo, tpFracionado, tpRestaurante, "
         "comissaoVenda) VALUES (1, 'MERCEARIA', 'P', '00', 'N', 'N', 2), (2, 'FRIOS', 'P', '00', 'S', 'N', 0), "
         "(3, 'POSTO', 'C', '09', 'S', 'N', 0)");
    Produto(123, 1, "ARROZ", "", "UN", "4", "10");
    // Only 2 in stock, so a quantity of 3 is the one that trips the negative-stock block in
    // several tests.
    Produto(124, 1, "FEIJAO", "7891000100103", "UN", "7", "2");
    Produto(12, 2, "QUEIJO", "", "KG", "5", "100", "S");
    // Sold by unit yet sent to the scale (the last argument), so a label's figure must become a
    // count here and not a weight.
    Produto(13, 1, "PAO FRANCES", "", "UN", "0.10", "5000", "S");
    Produto(14, 2, "FRIOS AVULSO", "", "KG", "9", "100", "N");
    // Not sent to the scale. The barcode of product 15 below has the shape of a label for this
    // product, so the pair shows that such a code is then looked up whole.
    Produto(15, 1, "ETIQUETA AVULSA", "2000140005006", "UN", "3", "100");
    Produto(16, 3, "GASOLINA", "", "L", "4.999", "1000");
    // Has no price. An amount cannot be divided by it, and an item of it is refused.
    Produto(20, 1, "BRINDE", "", "UN", "0", "10");
    Produto(30, 1, "CESTA BASICA", "", "UN", "0", "0");
    Produto(40, 1, "SANDUICHE", "", "UN", "12", "0");
    Produto(41, 1, "PAO DE FORMA", "", "UN", "6", "1");
    Produto(50, 1, "CAMISETA", "", "UN", "30", "10");
    Produto(51, 1, "BERMUDA", "", "UN", "40", "10");
    Produto(60, 1, "MOTOR", "", "UN", "200000", "100");
    Produto(70, 1, "KIT VERAO", "", "UN", "0", "0");
    // Kits enter the sale as their components, which is why 30 and 70 can be sold with no price
    // and no stock of their own.
    Exec("UPDATE produtos SET tpManufatura = 'K' WHERE idProduto IN (30, 70)");
    // Unlike a kit, this one stays a single item, but its quantity is checked against the stock of
    // its component: one of product 41 allows one of 40, not two.
    Exec("UPDATE produtos SET tpManufatura = 'P' WHERE idProduto = 40");
    Exec("UPDATE produtos SET tipoProd = 7 WHERE idProduto IN (50, 51)");
    // One kit 30 therefore becomes 2 of product 123 and 1 of 124, and one kit 70 becomes two items
    // that each ask for a grade.
    Exec("INSERT INTO composicao (idComposto, idComponente, qtde) VALUES (30, 123, 2), (30, 124, 1), (40, 41, 1), "
         "(70, 50, 1), (70, 51, 1)");
    Exec("INSERT INTO grade (idGrade, idProduto, nome) VALUES (501, 50, 'P'), (502, 50, 'M'), (511, 51, 'G')");
    // These are updates, so they count on the grades inserted above having stock rows already. The
    // 2 of grade P lies below the product's own 10, so a refusal of 3 can only come from the
    // grade.
    Exec("UPDATE estoque_grade SET estoque = 2 WHERE idGrade = 501");
    Exec("UPDATE estoque_grade SET estoque = 5 WHERE idGrade IN (502, 511)");
  }
  void TearDown() override {
    // The look-up works on the program's connection, so it has to go before the base class takes
    // that down.
    TEstoque::DeleteInstance();
    TBalancaDAZo::Componente().Desativar();
    VendaDbTest::TearDown();
  }

  void EscreverIni(int tipoBalanca, int modeloBalanca) {
    // Rewrites the whole file, so nothing from an earlier case remains. The stream is a temporary
    // that closes at the end of this statement, before the settings object is dropped.
    std::ofstream(ArquivoConfig, std::ios::binary)
        << "[InfoGeral]\nTipoBalanca=" << tipoBalanca << "\n[BALANCA]\nModelo=" << modeloBalanca << "\nPorta=COM1\n";
    // The settings are read once per instance. Dropping it makes the next GetInstance read the new
    // file.
    TConfigIni::DeleteInstance();
  }
  // Prices and stock are texts with a decimal point, parsed into Currency. The cost is always 1
  // and the status always active.
  void Produto(int id, int grupo, const std::string& nome, const std::string& barras, const std::string& un,
               const std::string& venda, const std::string& estoque, const std::string& carga = "N") {
    db::TQuery q(Programa(),
                 "INSERT INTO produtos (idProduto, idgrupoProduto, nome, codBarras, un, valVenda, custo, status, "
                 "cargaBalanca) VALUES (:id, :grupo, :nome, :barras, :un, :venda, 1, 'A', :carga)");
    q.ParamByName("id") = id;
    q.ParamByName("grupo") = grupo;
    q.ParamByName("nome") = nome;
    q.ParamByName("barras") = barras;
    q.ParamByName("un") = un;
    q.ParamByName("venda") = Currency::Parse(venda);
    q.ParamByName("carga") = carga;
    q.ExecSQL();
    // Inserts or updates, because the product may already have a stock row by the time this runs.
    db::TQuery e(Programa(),
                 "INSERT INTO produtos_estoque (idProduto, estoque) VALUES (:id, :e) "
                 "ON DUPLICATE KEY UPDATE estoque = :e");
    e.ParamByName("id") = id;
    e.ParamByName("e") = Currency::Parse(estoque);
    e.ExecSQL();
  }
  // Goes through SetConfig, which also tells the program's own copy of the settings, so the change
  // counts at once even inside a running sale.
  void Bloquear(bool valor) { SetConfig("InfoGeral", "BloquearEstoqueNegativo", valor, Programa(), false); }
  // The answers of the grade picker, in order: a grade key, or 0 to cancel.
  void Grades(const std::vector<int64_t>& grades) {
    for (int64_t g : grades) g == 0 ? escolhedor->QueueCancelar() : escolhedor->QueueChave(g);
  }
  int ListasDeGrade() const {
    int n = 0;
    // Picked out by title, so the product search, which uses the same chooser, is not counted.
    for (const auto& e : escolhedor->Exibicoes) n += e.Pedido.Titulo == "Lista auxiliar Grades";
    return n;
  }
  static std::vector<TItemLancado> Itens(const TVenda& venda) {
    std::vector<TItemLancado> itens;
    for (const TItemVendaDto* i : venda.GetDados().Itens)
      itens.push_back({i->IdProduto, i->Qtde.ToString(), i->ValUn.ToString(), i->IdGrade, i->Grade});
    return itens;
  }
  std::vector<TDialogCall> Mensagens() const { return dialogs.CallsOf(TDialogCallKind::Mensagem); }

  // Declared before the scope that installs it, because members are built in this order and the
  // scope is built from this pointer.
  std::shared_ptr<TEscolhedorRoteirizado> escolhedor = std::make_shared<TEscolhedorRoteirizado>();
  TEscolhedorScope escolhedorScope{escolhedor};
};

// Puts both sides of a comparison in one text, so a failure shows whole lists. One unit of grade P
// at 30,00 reads "50 x1 @30 g501 P; ", and a grade of 0 or an empty name is left out.
std::string DescreverItens(const std::vector<TItemLancado>& itens) {
  std::string s;
  for (const auto& i : itens)
    s += std::to_string(i.produto) + " x" + i.qtde + " @" + i.valUn + (i.grade ? " g" + std::to_string(i.grade) : "") +
         (i.nomeGrade.empty() ? "" : " " + i.nomeGrade) + "; ";
  return s;
}

// Runs each text through a new window and a new entry. The forms are quantity*code, amount/code,
// quantity*code/total and a bare code: 10,00/123 at 4,00 gives 2,5 units, and 2*123/15,00 gives 2
// at 7,50. A quantity typed with decimals is refused for a product sold by "UN", while one worked
// out from an amount is kept.
TEST_F(LancamentoProdutoTest, TheEntryLanguageAddsShowsOrRefuses) {
  const struct {
    const char* texto;
    // What the sale must hold afterwards, empty when the text is refused or only shows a product.
    // Kits list their components in order.
    std::vector<TItemLancado> itens;
    // The last message: text, caption and flags; none when empty.
    const char* mensagem = "";
    const char* titulo = "Venda Balcão";
    int flags = 0;
    // The conversion error raised; none when empty.
    const char* erro = "";
    // The product shown waiting for its quantity, and the quantity field then.
    const char* espera = "";
    // A bare product code is shown with "1" waiting to be confirmed, while the bare valid barcode
    // in the third case is added at once with quantity 1.
    const char* campoQtde = "";
    // Selects how the figure in a scale label is read. For 1250 on product 12 at 5,00, type 0
    // takes a weight of 1,250, while type 1 takes an amount of 12,50 and divides it by the price,
    // giving 2,5. Product 13, sold by unit, takes 1250 as a count under both.
    int tipoBalanca = 0;
    // With the block on, 3 of product 124 are refused against a stock of 2. With it off, the same
    // text adds them.
    bool bloquear = true;
    // One answer per grade list, in the order the components ask. A 0 cancels that list.
    std::vector<int64_t> grades = {};
    int listasDeGrade = 0;
  } casos[] = {
      {"3*123", {{123, "3", "4"}}},
      {"123", {}, "", "", 0, "", "ARROZ", "1"},
      {"7891000100103", {{124, "1", "7"}}},
      {"1,5*123", {}, "Produtos com a unidade \"UN\" não podem ser vendidos fracionados.", "Venda Balcão",
       MB_ICONINFORMATION},
      {"1,5*12", {{12, "1.5", "5"}}},
      {"10,00/123", {{123, "2.5", "4"}}},
      // Fuel is checked by truncation: 2,000 x 4,999 would only round to 10,00.
      {"10,00/16", {{16, "2.001", "4.999"}}},
      {"2*123/15,00", {{123, "2", "7.5"}}},
      {"2000120012506", {{12, "1.25", "5"}}},
      {"2000130012506", {{13, "1250", "0.1"}}},
      {"2001200012503", {{12, "2.5", "5"}}, "", "", 0, "", "", "", 1},
      {"2001300012503", {{13, "1250", "0.1"}}, "", "", 0, "", "", "", 1},
      // Product 14 is not sent to the scale: the whole label is a barcode, and not a valid GTIN.
      {"2000140005006", {}, "", "", 0, "", "ETIQUETA AVULSA", "1"},
      // Thirteen characters that are no label.
      {"2*1234/100,00", {}, "ID ou código de barras inexistente!", "Aviso", MB_ICONERROR},
      {"0*123", {}, "", "", 0, "Quantidade inválida."},
      {"0/123", {}, "", "", 0, "Valor inválido."},
      {"2*123/0", {}, "", "", 0, "Valor inválido."},
      {"abc*123", {}, "", "", 0, "'abc' não é um valor válido"},
      {"1.000*123", {}, "", "", 0, "'1.000' não é um valor válido"},
      {"10,00/20", {}, "O valor unitário deve maior que zero.", "Lança Produto.", MB_ICONERROR},
      {"999", {}, "ID ou código de barras inexistente!", "Aviso", MB_ICONERROR},
      // The typed code is bound: it only ever searches.
      {"1*123' OR '1'='1", {}, "ID ou código de barras inexistente!", "Aviso", MB_ICONERROR},
      {"3*124", {}, "Só existem 2,000 unidades disponíveis.", "Venda Balcão", MB_ICONERROR},
      {"3*124", {{124, "3", "7"}}, "", "", 0, "", "", "", 0, false},
      {"1*30", {{123, "2", "4"}, {124, "1", "7"}}},
      {"2*40", {}, "A quantidade de composto excede o estoque de materia prima.", "Venda Balcão", MB_ICONERROR},
      {"1*40", {{40, "1", "12"}}},
      {"1*50", {{50, "1", "30", 501, "P"}}, "", "", 0, "", "", "", 0, true, {501}, 1},
      {"1*50", {{50, "1", "30", 502, "M"}}, "", "", 0, "", "", "", 0, false, {502}, 1},
      {"1*50", {}, "Selecione uma grade válida para esse produto.", "Venda Balcão", MB_ICONERROR, "", "", "", 0, true,
       {0}, 1},
      {"3*50", {}, "Só existem 2,000 unidades disponíveis dessa grade.", "Venda Balcão", MB_ICONINFORMATION, "", "",
       "", 0, true, {501}, 1},
      {"1*70", {{50, "1", "30", 502, "M"}, {51, "1", "40", 511, "G"}}, "", "", 0, "", "", "", 0, true, {502, 511}, 2},
      // The second pick cancelled: the first component stays.
      {"1*70", {{50, "1", "30", 501, "P"}}, "Selecione uma grade válida para esse produto.", "Venda Balcão",
       MB_ICONERROR, "", "", "", 0, true, {501, 0}, 2},
      {"6*60", {{60, "6", "200000"}}},
  };
  // The cases share one database, chooser and dialog recorder, so settings, answers and recordings
  // are put in order before each window is made.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    // Must precede the entry, since it also drops the settings object the previous case was using.
    EscreverIni(c.tipoBalanca, 0);
    Bloquear(c.bloquear);
    Grades(c.grades);
    // The chooser lives as long as the test, so without this the grade lists of earlier cases
    // would be counted again.
    escolhedor->Exibicoes.clear();
    dialogs.Clear();
    TJanelaLancamentoTeste janela(Programa());
    TLancamentoProduto lancamento(janela, Programa());
    std::string erro;
    try {
      lancamento.LancaProduto(c.texto);
    } catch (const EConvertError& e) {
      erro = e.what();
    }
    // Also checked when no error is expected, so an unexpected conversion error cannot pass
    // unnoticed.
    EXPECT_EQ(erro, c.erro);
    EXPECT_EQ(DescreverItens(Itens(janela.venda)), DescreverItens(c.itens));
    EXPECT_EQ(janela.linhas.size(), c.itens.size());
    // The sale is started once per text, even when a kit adds two items, and not at all when
    // nothing is added.
    EXPECT_EQ(janela.inicios, c.itens.empty() ? 0 : 1);
    EXPECT_EQ(ListasDeGrade(), c.listasDeGrade);
    const std::vector<TDialogCall> mensagens = Mensagens();
    if (*c.mensagem) {
      ASSERT_FALSE(mensagens.empty());
      EXPECT_EQ(mensagens.back().Texto, c.mensagem);
      EXPECT_EQ(mensagens.back().Titulo, c.titulo);
      EXPECT_EQ(mensagens.back().Flags, c.flags);
    } else {
      // The streamed text is evaluated only when the check fails, that is when there is a message,
      // so front() is never called on an empty list.
      EXPECT_TRUE(mensagens.empty()) << mensagens.front().Texto;
    }
    // A waiting product is held by the entry, its code stays in the field and the focus moves to
    // the quantity. In the other outcomes, added or refused, the entry holds no product.
    if (*c.espera) {
      ASSERT_NE(lancamento.Produto(), nullptr);
      EXPECT_EQ(janela.nomeProduto, c.espera);
      EXPECT_EQ(janela.codigo, c.texto);
      EXPECT_EQ(janela.quantidade, c.campoQtde);
      EXPECT_EQ(janela.foco, "quantidade");
    } else {
      EXPECT_EQ(lancamento.Produto(), nullptr);
    }
  }
}

// Follows the second way of adding an item: a code shows the product, each change of the quantity
// recomputes the total, and Enter checks the field and adds. A refusal keeps the product so that
// another quantity can be tried.
TEST_F(LancamentoProdutoTest, TheQuantityFieldChecksRecomputesAndAdds) {
  TJanelaLancamentoTeste janela(Programa());
  TLancamentoProduto lancamento(janela, Programa());

  // No product has been shown yet, so Enter reports it and sends the focus back to the code.
  lancamento.QuantidadeEnter();
  ASSERT_EQ(Mensagens().size(), 1u);
  EXPECT_EQ(Mensagens().back().Texto, "Produto não selecionado.");
  EXPECT_EQ(Mensagens().back().Flags, MB_ICONERROR);
  EXPECT_EQ(janela.foco, "codigo");

  lancamento.LancaProduto("60");
  EXPECT_EQ(janela.nomeProduto, "MOTOR");
  EXPECT_EQ(janela.valorUn, "200.000,00");
  EXPECT_EQ(janela.totalItem, "200.000,00");
  EXPECT_EQ(janela.unidade, "UN");
  // The field reads numbers more freely than the entry language: here "1.000" is a thousand,
  // giving 200.000.000,00, while "1.000*123" is a conversion error. An empty or unreadable text
  // counts as zero.
  const struct {
    const char* campo;
    const char* total;
  } alteracoes[] = {{"2", "400.000,00"}, {"abc", "0,00"}, {"1.000", "200.000.000,00"}, {"", "0,00"}, {"0", "0,00"}};
  for (const auto& a : alteracoes) {
    SCOPED_TRACE(a.campo);
    janela.quantidade = a.campo;
    lancamento.QuantidadeAlterada();
    EXPECT_EQ(janela.totalItem, a.total);
  }
  // The field still holds the "0" of the last case above, which Enter refuses while leaving the
  // focus on the quantity.
  lancamento.QuantidadeEnter();
  EXPECT_EQ(Mensagens().back().Texto, "Informe a quantidade a ser vendida.");
  EXPECT_EQ(Mensagens().back().Flags, MB_ICONERROR);
  EXPECT_EQ(janela.foco, "quantidade");

  // 6 x 200.000,00 is 1.200.000,00, above the limit, while the 4 tried next make 800.000,00 and
  // pass.
  janela.quantidade = "6";
  lancamento.QuantidadeAlterada();
  lancamento.QuantidadeEnter();
  EXPECT_EQ(Mensagens().back().Texto, "O valor do item não deve ultrapassar 999.999,00");
  EXPECT_EQ(Mensagens().back().Flags, MB_ICONINFORMATION);
  EXPECT_TRUE(janela.venda.GetDados().Itens.IsEmpty());
  EXPECT_EQ(janela.inicios, 0) << "a refused item starts no sale";
  ASSERT_NE(lancamento.Produto(), nullptr) << "the product stays for another quantity";

  janela.quantidade = "4";
  // QuantidadeAlterada was not called for this value, so the 4 in the result proves that Enter
  // reads the field itself and does not rely on the last recomputation.
  lancamento.QuantidadeEnter();
  EXPECT_EQ(DescreverItens(Itens(janela.venda)), "60 x4 @200000; ");
  EXPECT_EQ(janela.inicios, 1);
  EXPECT_EQ(janela.totais, 1);
  EXPECT_EQ(janela.linhas, std::vector<std::string>{"1:0"});
  // Once the item is in, both fields, the unit and the held product are cleared, ready for the
  // next code.
  EXPECT_EQ(janela.codigo, "");
  EXPECT_EQ(janela.quantidade, "");
  EXPECT_EQ(janela.foco, "codigo");
  EXPECT_EQ(lancamento.Produto(), nullptr);
  EXPECT_EQ(janela.unidade, "");

  // A second product: the sale is already started.
  lancamento.LancaProduto("123");
  janela.quantidade = "3";
  lancamento.QuantidadeEnter();
  EXPECT_EQ(DescreverItens(Itens(janela.venda)), "60 x4 @200000; 123 x3 @4; ");
  EXPECT_EQ(janela.inicios, 1);
  EXPECT_EQ(janela.linhas, (std::vector<std::string>{"1:0", "2:1"}));
}

// Checks the texts on the panel, not the sale. 1,5 x 4,999 is 7,4985 and shows 7,49 for fuel,
// while 1,235 x 5,00 is 6,175 and shows 6,18 for the others.
TEST_F(LancamentoProdutoTest, TheShownValuesFollowTheDisplayRule) {
  const struct {
    const char* texto;
    const char* campo;
    const char* valorUn;
    const char* total;
  } casos[] = {
      // Fuel: three decimals, the total truncated (7,4985); otherwise two decimals, rounded.
      {"16", "1,5", "4,999", "7,49"},
      {"12", "1,235", "5,00", "6,18"},
      {"123", "", "4,00", "4,00"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    TJanelaLancamentoTeste janela(Programa());
    TLancamentoProduto lancamento(janela, Programa());
    // Set before the code is entered, because showing a product takes over a quantity already in
    // the field. The empty field of the last case counts as 1.
    janela.quantidade = c.campo;
    lancamento.LancaProduto(c.texto);
    EXPECT_EQ(janela.valorUn, c.valorUn);
    EXPECT_EQ(janela.totalItem, c.total);
    lancamento.LimparProduto();
    EXPECT_EQ(lancamento.Produto(), nullptr);
    EXPECT_EQ(janela.nomeProduto, "");
    EXPECT_EQ(janela.valorUn, "0,00");
    EXPECT_EQ(janela.totalItem, "0,00");
  }
}

// The grade is asked for when the item is confirmed, not when the product is shown, and its stock
// is checked against what this sale already holds.
TEST_F(LancamentoProdutoTest, AGradeProductShownAsksItsGradeOnceAtEnter) {
  TJanelaLancamentoTeste janela(Programa());
  TLancamentoProduto lancamento(janela, Programa());
  lancamento.LancaProduto("50");
  EXPECT_EQ(ListasDeGrade(), 0);
  janela.quantidade = "2";
  lancamento.QuantidadeAlterada();
  // The answer has to be queued before Enter, since the grade list opens and closes inside that
  // call.
  escolhedor->QueueChave(501);
  lancamento.QuantidadeEnter();
  EXPECT_EQ(DescreverItens(Itens(janela.venda)), "50 x2 @30 g501 P; ");
  EXPECT_EQ(ListasDeGrade(), 1);
  const TPedidoEscolha& pedido = escolhedor->Exibicoes.back().Pedido;
  EXPECT_EQ(pedido.Tipo, TTipoEscolha::teListaAuxiliar);
  // Both grades of the product are offered, and grade 511 of the other product is not.
  EXPECT_EQ(TEscolhedorRoteirizado::Chaves(escolhedor->Exibicoes.back().Linhas), (std::vector<int64_t>{502, 501}));
  EXPECT_EQ(escolhedor->Exibicoes.back().Linhas.front().Valor("Estoque").AsCurrency(), Currency(5));

  // Grade P has 2 and the sale holds 2 already.
  EXPECT_EQ(lancamento.QtdeGradeNaVenda(501), Currency(2));
  lancamento.LancaProduto("50");
  janela.quantidade = "1";
  lancamento.QuantidadeAlterada();
  escolhedor->QueueChave(501);
  lancamento.QuantidadeEnter();
  // The quantity of 1 alone would fit the stock of 2. It is refused because the 2 already in the
  // sale bring the grade to 3.
  EXPECT_EQ(Mensagens().back().Texto, "Só existem 2,000 unidades disponíveis dessa grade.");
  EXPECT_EQ(Itens(janela.venda).size(), 1u);

  // A cancelled item still counts for its grade.
  janela.venda.CancelItem(janela.venda.GetDados().Itens.Items(0));
  EXPECT_EQ(lancamento.QtdeGradeNaVenda(501), Currency(2));
  EXPECT_EQ(lancamento.QtdeGradeNaVenda(502), Currency());

  // With no product there is no list to show. The caller gets the general grade error, while the
  // operator sees a message that names the missing product.
  const TReturnInt64 semProduto = lancamento.SelecionarGrade(0);
  EXPECT_TRUE(semProduto.HasError);
  EXPECT_EQ(semProduto.Mensage, "Selecione uma grade válida para esse produto.");
  EXPECT_EQ(Mensagens().back().Texto, "Informe a ID do produto");
  EXPECT_EQ(Mensagens().back().Flags, MB_ICONINFORMATION);
}

// A bare number in the field is taken as the quantity, so "3" becomes "3*123", while a "2*"
// already typed keeps its single asterisk. A cancelled search leaves the field as it was.
TEST_F(LancamentoProdutoTest, TheProductSearchKeepsTheTypedPrefix) {
  const struct {
    const char* campo;
    int64_t escolha;  // 0 cancels
    const char* resultado;
  } casos[] = {{"3", 123, "3*123"}, {"12", 123, "12*123"}, {"", 123, "123"}, {"2*", 124, "2*124"}, {"3", 0, "3"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo);
    TJanelaLancamentoTeste janela(Programa());
    TLancamentoProduto lancamento(janela, Programa());
    janela.codigo = c.campo;
    c.escolha ? escolhedor->QueueChave(c.escolha) : escolhedor->QueueCancelar();
    lancamento.PesquisarProduto();
    EXPECT_EQ(janela.codigo, c.resultado);
    // The focus moves only after a choice. The choice itself adds nothing, because the operator
    // still has to confirm the composed text.
    EXPECT_EQ(janela.foco, c.escolha ? "codigo" : "");
    EXPECT_TRUE(janela.venda.GetDados().Itens.IsEmpty());
  }
  EXPECT_EQ(escolhedor->Exibicoes.back().Pedido.Titulo, "Lista auxiliar de produtos");
}

// Checks the fields an item copies from its product, its group and a running promotion, then two
// items that are refused by an exception and leave the sale as it was.
TEST_F(LancamentoProdutoTest, TheItemCarriesTheProductAndTheFacadeRefusesNothingUnpriced) {
  TJanelaLancamentoTeste janela(Programa());
  TLancamentoProduto lancamento(janela, Programa());
  // Sunday 3 March 2024 on the server too: product 124 is on promotion from the sale's start.
  Exec("SET timestamp = UNIX_TIMESTAMP('2024-03-03 10:15:00')");
  // Valid for that one day and flagged for Sundays only. It must be in place before the first item
  // below, because that is when the sale reads its promotions.
  Exec("INSERT INTO promocao (idPromocao, dtInicio, dtFim, domingo) VALUES (1, '2024-03-03', '2024-03-03', 'S')");
  Exec("INSERT INTO promocao_itens (idPromocao, idProduto, valVenda) VALUES (1, 124, 6.5)");
  lancamento.LancaProduto("2*123");
  const TItemVendaDto& item = *janela.venda.GetDados().Itens.Items(0);
  EXPECT_EQ(item.Nome, "ARROZ");
  EXPECT_EQ(item.Un, "UN");
  EXPECT_EQ(item.Tipo, "P");
  EXPECT_EQ(item.IdEstoque, 1);
  EXPECT_EQ(item.CustoUn, Currency(1));
  EXPECT_EQ(item.PComissaoGrupoProdutos, Currency(2));
  // Product 123 is not in the promotion, so a running promotion marks only its own products.
  EXPECT_EQ(item.Promocional, "N");
  EXPECT_EQ(item.DtInclusao, Date());

  lancamento.LancaProduto("2*124");
  const TItemVendaDto& promocional = *janela.venda.GetDados().Itens.Items(1);
  // The promotion's 6,50 replaces the product's 7,00 and the item is flagged for it.
  EXPECT_EQ(promocional.ValUn, Currency::Parse("6.5"));
  EXPECT_EQ(promocional.Promocional, "S");

  std::string erro;
  try {
    // With a quantity in front of the code, the missing price is found only when the item is
    // added, so it raises an exception. The form 10,00/20 needs the price earlier and answers with
    // a message instead.
    lancamento.LancaProduto("1*20");
  } catch (const EParamError& e) {
    erro = e.what();
  }
  EXPECT_EQ(erro, "O valor unitário do produto 20 - BRINDE deve ser maior que zero.");
  // Handed straight to AdicionarItem with its quantity unset, to reach a check that the typed
  // texts do not get to.
  auto semQtde = std::make_unique<TItemVendaDto>();
  semQtde->IdProduto = 123;
  semQtde->Nome = "ARROZ";
  semQtde->ValUn = Currency(4);
  try {
    lancamento.AdicionarItem(std::move(semQtde));
    // If nothing is thrown, this empties the text of the previous error, so the comparison below
    // fails clearly.
    erro.clear();
  } catch (const EParamError& e) {
    erro = e.what();
  }
  EXPECT_EQ(erro, "O quantidade do produto 123 - ARROZ deve ser maior que zero.");
  EXPECT_EQ(janela.venda.GetDados().Itens.Count(), 2);
  EXPECT_EQ(janela.linhas.size(), 2u);
}

// Calls ConfigurarEstoque twice, first for an empty sale and then for a CF-e with a customer, to
// show which properties follow the sale and the document.
TEST_F(LancamentoProdutoTest, TheLookUpIsPreparedForTheSale) {
  TJanelaLancamentoTeste janela(Programa());
  TLancamentoProduto lancamento(janela, Programa());
  TEstoque& semCliente = lancamento.ConfigurarEstoque();
  // With no customer's table and no sale number, the look-up gets the defaults -2 and -1.
  EXPECT_EQ(semCliente.IdTabelaPreco, -2);
  EXPECT_EQ(semCliente.IdOperacao, -1);
  EXPECT_FALSE(semCliente.Arredondar);

  // The document type decides the rounding: off for the non-fiscal default above, on for a CF-e.
  janela.tipoEmissao = CFe;
  janela.venda.GetDados().IdVenda = 77;
  TPessoaDto& cliente = *janela.venda.GetDados().Cliente;
  cliente.ForceId(9);
  cliente.IdTabelaPreco = 4;
  TEstoque& comCliente = lancamento.ConfigurarEstoque();
  // The customer's own table 4 takes the place of the default, and the sale's number 77 becomes
  // the operation.
  EXPECT_EQ(comCliente.IdTabelaPreco, 4);
  EXPECT_EQ(comCliente.IdOperacao, 77);
  EXPECT_TRUE(comCliente.Arredondar);
  EXPECT_TRUE(comCliente.ExibirFracionados);
  EXPECT_TRUE(comCliente.ExibirRestaurante);
}

// A sale reads its settings and promotions with its first item: what another station changes meanwhile applies
// from the next sale on, while a setting changed on this station applies at once.
TEST_F(LancamentoProdutoTest, SettingsAndPromotionsAreReadOncePerSale) {
  Bloquear(true);
  // Committed so that the other connection sees the setting and is not held up by rows this one
  // still has locked.
  Programa().Commit();
  TJanelaLancamentoTeste janela(Programa());
  TLancamentoProduto lancamento(janela, Programa());
  // This first item makes the sale read its settings and promotions, so it must come before the
  // other station's changes.
  lancamento.LancaProduto("1*123");
  // Another station: a promotion of product 124 running every day, the stock block off, the wholesale mode.
  // (Plain SQL: a SetConfig in this process would tell the program's copy at once.)
  auto OutraEstacao = [this](const std::string& sql) {
    Conn().ExecDirect(sql);
    Conn().Commit();
  };
  OutraEstacao("INSERT INTO promocao (idPromocao, dtInicio, dtFim, domingo, segunda, terca, quarta, quinta, sexta, "
               "sabado) VALUES (1, '2000-01-01', '2100-12-31', 'S', 'S', 'S', 'S', 'S', 'S', 'S')");
  OutraEstacao("INSERT INTO promocao_itens (idPromocao, idProduto, valVenda) VALUES (1, 124, 2)");
  Configurar("INFOGERAL", "BLOQUEARESTOQUENEGATIVO", "False");
  // Not one of the modes the look-up accepts, so the next sale to read it must fail. That failure
  // is the sign that the settings were read again.
  Configurar("INFOGERAL", "MODOVENDA", "5");
  Conn().Commit();
  const struct {
    const char* quando;
    bool novaVenda;
    const char* texto;
    std::vector<TItemLancado> itens;
    const char* mensagem;
  } casos[] = {
      {"same sale: the block and the price of its start", false, "3*124", {{123, "1", "4"}},
       "Só existem 2,000 unidades disponíveis."},
      {"same sale", false, "1*124", {{123, "1", "4"}, {124, "1", "7"}}, ""},
      // A mode outside the three refuses every look-up: seen only by the next sale.
      {"next sale: the other station's mode", true, "1*124", {},
       "Defina um modo de operação em Manutenção >> Configurações livres >> Venda >> Modo de venda."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.quando);
    dialogs.Clear();
    // Starts the sale anew, which empties its items and lets the next look-up read the settings
    // afresh.
    if (c.novaVenda) janela.venda.NewVenda();
    // A refusal comes either as a message or as an exception, depending on where it arises. Both
    // are compared with the same expected text.
    try {
      lancamento.LancaProduto(c.texto);
      EXPECT_EQ(Mensagens().empty() ? "" : Mensagens().back().Texto, c.mensagem);
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.mensagem);
    }
    EXPECT_EQ(DescreverItens(Itens(janela.venda)), DescreverItens(c.itens));
  }
  // The next sale with the mode mended: the promotion's price and no block.
  Configurar("INFOGERAL", "MODOVENDA", "0");
  Conn().Commit();
  janela.venda.NewVenda();
  // Three of product 124 pass a stock of 2 because the block is now off, and they cost 2,00
  // because the promotion is now known.
  lancamento.LancaProduto("3*124");
  EXPECT_EQ(DescreverItens(Itens(janela.venda)), DescreverItens({{124, "3", "2"}}));
  // This station's own change is seen by the same sale's next item.
  SetConfig("InfoGeral", "BloquearEstoqueNegativo", true, Programa(), false);
  dialogs.Clear();
  lancamento.LancaProduto("3*124");
  // The same text that passed a moment ago is now refused within the same sale, because SetConfig
  // told the program's own copy.
  ASSERT_FALSE(Mensagens().empty());
  EXPECT_EQ(Mensagens().back().Texto, "Só existem 2,000 unidades disponíveis.");
}

// A Filizola scale on a pseudo-terminal: each pause of the reading lets it answer with the frame of the case.
class LancamentoBalancaTest : public LancamentoProdutoTest {
 protected:
  void SetUp() override {
    LancamentoProdutoTest::SetUp();
    if (HasFatalFailure()) return;
    // Serial ports are now looked for in the test's folder, where the link below leads the COM1 of
    // the ini file to the pseudo-terminal.
    SetPastaDispositivos(pasta.Path().string());
    std::filesystem::create_symlink(peer.SlavePath(), pasta.Path() / "ttyS0");
  }
  // The scale service with that model in the settings, connected.
  TBalancaDAZo& Balanca(int modelo) {
    EscreverIni(0, modelo);
    // The service is a single shared instance, so the old one must go after the file is written.
    // Otherwise the new model would not be picked up.
    TBalancaDAZo::DeleteInstance();
    TBalancaDAZo& balanca = TBalancaDAZo::GetInstance(true);
    balanca.Conectar();
    return balanca;
  }

  fakes::TPtyPeer peer;
};

// The scale's weight fills the quantity field but adds nothing, so the operator still confirms.
// When the reading fails, no product is left waiting.
TEST_F(LancamentoBalancaTest, AKilogramProductTakesTheWeightOfAConfiguredScale) {
  const struct {
    const char* texto;
    // A frame is a start byte, the content and an end byte. The digits 001235 are read as 1,235,
    // an "I" means the weight is still moving, and all zeros means an empty scale.
    const char* resposta;
    const char* campo;
    // The product shown with this quantity, or the scale's message.
    const char* quantidade;
    const char* mensagem;
  } casos[] = {
      {"12", "\x02" "001235" "\x03", "", "1,235", ""},
      {"12", "\x02" "I" "\x03", "", "", "Peso Instável."},
      {"12", "\x02" "000000" "\x03", "", "", "Coloque o produto sobre a Balança."},
      // Only products sold by the kilogram are weighed.
      {"123", "\x02" "001235" "\x03", "2", "2", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.texto) + " " + c.mensagem);
    dialogs.Clear();
    TJanelaLancamentoTeste janela(Programa());
    janela.balanca = &Balanca(1);
    janela.quantidade = c.campo;
    TLancamentoProduto lancamento(janela, Programa());
    devtest::TFakeClock relogio;
    const std::string resposta = c.resposta;
    // The reading waits by sleeping on the fake clock, and each such pause sends the frame. The
    // answer therefore arrives while the entry is waiting for it, without real time passing.
    relogio.onSleep = [this, resposta](int) { peer.Write(resposta); };
    lancamento.LancaProduto(c.texto);
    EXPECT_TRUE(janela.venda.GetDados().Itens.IsEmpty());
    if (*c.mensagem) {
      ASSERT_EQ(Mensagens().size(), 1u);
      EXPECT_EQ(Mensagens().back().Texto, c.mensagem);
      EXPECT_EQ(Mensagens().back().Titulo, "Venda Balcão");
      EXPECT_EQ(Mensagens().back().Flags, MB_ICONERROR);
      EXPECT_EQ(lancamento.Produto(), nullptr);
    } else {
      EXPECT_TRUE(Mensagens().empty());
      ASSERT_NE(lancamento.Produto(), nullptr);
      // The kilogram product shows the weight, while product 123 keeps the 2 typed before,
      // although the scale would have answered.
      EXPECT_EQ(janela.quantidade, c.quantidade);
    }
    // The timer is stopped before the next round deletes the service and makes another.
    TBalancaDAZo::Componente().Desativar();
  }
}

TEST_F(LancamentoBalancaTest, WithoutAScaleModelTheQuantityFieldOrOneApplies) {
  const struct {
    const char* campo;
    // A usable quantity in the field is kept as typed. An empty, unreadable or zero one becomes 1.
    const char* quantidade;
  } casos[] = {{"", "1"}, {"2,5", "2,5"}, {"abc", "1"}, {"0", "1"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo);
    TJanelaLancamentoTeste janela(Programa());
    janela.balanca = &Balanca(0);
    // The rest of the case means something only if model 0 really leaves the scale unconfigured.
    ASSERT_EQ(janela.balanca->GetSituacao(), TTipoSituacao::tsNaoConfigurado);
    janela.quantidade = c.campo;
    TLancamentoProduto lancamento(janela, Programa());
    lancamento.LancaProduto("12");
    EXPECT_EQ(janela.quantidade, c.quantidade);
    EXPECT_EQ(peer.PendingAtSlave(), 0);
  }
  EXPECT_TRUE(Mensagens().empty());
}

// The window returns a prepared answer in place of the dialog, and LancaProdutoManual must tell
// whether anything was added. Unlike the typed texts, this path refuses a zero quantity or price
// with a message, and 6 x 200.000,00 for passing the limit.
TEST_F(LancamentoProdutoTest, TheManualEntryAddsTheDialogsProduct) {
  // The dialog's product: the look-up's, with the entered quantity.
  auto produtoDoDialogo = [this](const char* chave, const char* qtde) {
    // Takes the product from the real look-up, so price, unit and grade behaviour are those of the
    // shop's rows.
    std::unique_ptr<TProdutoDto> p = TEstoque::GetInstance(nullptr, Programa()).GetSaida(chave);
    p->Quantidade = Currency::Parse(qtde);
    return p;
  };
  const struct {
    const char* chave;
    const char* qtde;
    std::vector<int64_t> grades;
    bool resultado;
    std::vector<TItemLancado> itens;
    const char* mensagem;
    int flags;
  } casos[] = {
      {"123", "2", {}, true, {{123, "2", "4"}}, "", 0},
      {"123", "0", {}, false, {}, "Quantidade inválida.", MB_ICONERROR},
      {"20", "1", {}, false, {}, "Valor inválido.", MB_ICONERROR},
      {"60", "6", {}, false, {}, "O valor do item nao deve ultrapassar 999.999,00", MB_ICONINFORMATION},
      {"50", "1", {502}, true, {{50, "1", "30", 502, "M"}}, "", 0},
      {"50", "3", {501}, false, {}, "Só existem 2,000 unidades disponíveis dessa grade.", MB_ICONINFORMATION},
      {"50", "1", {0}, false, {}, "Selecione uma grade válida para esse produto.", MB_ICONERROR},
      {"30", "1", {}, true, {{123, "2", "4"}, {124, "1", "7"}}, "", 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.chave) + " x" + c.qtde);
    TJanelaLancamentoTeste janela(Programa());
    TLancamentoProduto lancamento(janela, Programa());
    TEntradaManual entrada;
    entrada.Produto = produtoDoDialogo(c.chave, c.qtde);
    // Copied now, because the entry and its product are moved into the window below.
    const std::string nome = entrada.Produto->nome;
    entrada.ValorAcrescimo = Currency(1);
    entrada.ValorDesconto = Currency::Parse("0.5");
    janela.respostaManual = std::move(entrada);
    Grades(c.grades);
    dialogs.Clear();
    EXPECT_EQ(lancamento.LancaProdutoManual(), c.resultado);
    ASSERT_EQ(janela.pedidosManuais.size(), 1u);
    // The default price table goes to the dialog as text.
    EXPECT_EQ(janela.pedidosManuais[0].TabelaPreco, "-2");
    EXPECT_EQ(janela.pedidosManuais[0].Venda, &janela.venda.GetVendaBlo());
    EXPECT_EQ(janela.pedidosManuais[0].Conector, &Programa());
    EXPECT_TRUE(janela.pedidosManuais[0].AlterarValor);
    EXPECT_EQ(DescreverItens(Itens(janela.venda)), DescreverItens(c.itens));
    // The surcharge of 1,00 and the discount of 0,50 belong to the product chosen in the dialog. A
    // kit is replaced by its components, and these carry neither.
    const bool kit = std::string(c.chave) == "30";
    for (const TItemVendaDto* i : janela.venda.GetDados().Itens) {
      EXPECT_EQ(i->VAcrescimo, kit ? Currency() : Currency(1));
      EXPECT_EQ(i->VDesconto, kit ? Currency() : Currency::Parse("0.5"));
    }
    if (*c.mensagem) {
      ASSERT_FALSE(Mensagens().empty());
      EXPECT_EQ(Mensagens().back().Texto, c.mensagem);
      EXPECT_EQ(Mensagens().back().Flags, c.flags);
    } else {
      EXPECT_TRUE(Mensagens().empty());
      // After a successful entry the panel goes on showing the name of the chosen product, even
      // for a kit whose components were added in its place.
      EXPECT_EQ(janela.nomeProduto, nome);
    }
    EXPECT_EQ(janela.inicios, c.itens.empty() ? 0 : 1);
  }

  // Cancelled: nothing.
  TJanelaLancamentoTeste janela(Programa());
  janela.tipoEmissao = NFCe;
  TLancamentoProduto lancamento(janela, Programa());
  // respostaManual was never set here, which the entry sees as a cancelled dialog: it returns
  // false and leaves the totals alone.
  EXPECT_FALSE(lancamento.LancaProdutoManual());
  EXPECT_EQ(janela.pedidosManuais.back().TipoEmissao, NFCe);
  EXPECT_EQ(janela.totais, 0);
}

}  // namespace
