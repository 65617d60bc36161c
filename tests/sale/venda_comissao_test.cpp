/*
 * Checks how a sale's commissions are computed, spread over its payment lines, stored as rows and
 * turned into payables. The fixture helpers put items and payment lines into a TVenda and read the
 * stored rows back as text. The tests call the calculating, spreading and writing methods one at a
 * time, so a stage gets its inputs set by hand rather than from the stage before it. Where one
 * test holds several scenarios that store rows, it deletes them in between, because the read-back
 * covers the whole table.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "sale/comissao.h"
#include "sale/venda.h"
#include "venda_fixture.h"
#include "support/currency_text.h"

namespace {

class Comissao : public saletest::VendaDbTest {
 protected:
  // Returns a pointer taken before the move, since the unique_ptr is empty afterwards. The sale
  // owns the item, so the pointer is good only as long as the sale keeps it.
  static TItemVendaDto* ItemVendedor(TVenda& v, const char* valor, int32_t vendedor, const char* taxa,
                                     bool cobrar = true) {
    auto i = Item(valor);
    i->IdVendedor = vendedor;
    i->PComissaoVendedor = C(taxa);
    i->CobrarTaxaServico = cobrar;
    TItemVendaDto* p = i.get();
    v.AddItem(std::move(i));
    return p;
  }
  // A line added with ratear false takes no part in the spreading and must come out of
  // RatearComissao unchanged.
  TFormaPgtoDto* Linha(TVenda& v, const char* valor, bool ratear = true) {
    auto l = std::make_unique<TFormaPgtoDto>();
    l->Valor = C(valor);
    l->RatearComissao = ratear;
    l->CodTipoPg = "01";
    TFormaPgtoDto* p = l.get();
    v.GetListaFormaPgto()->Add(std::move(l));
    return p;
  }
  // "vendedor:valor" per stored row, in key order.
  std::vector<std::string> Linhas() {
    std::vector<std::string> r;
    // The value arrives as the column's text with four decimals, so expected strings read like
    // 7:1.5000.
    db::TQuery q(Programa(), "SELECT CONCAT(idVendedor, ':', vValor) FROM comissoes ORDER BY idComissao");
    for (q.Open(); !q.Eof(); q.Next()) r.push_back(q.Field(0).AsString());
    return r;
  }
};

TEST_F(Comissao, TheSaleCommissionAddsThePartsOfItsMode) {
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  // The item's own 4 % takes no part in the default mode: the first result is 100.00 × (1 + 2 + 3)
  // % = 6.00. It counts only once the mode changes further down.
  TItemVendaDto* item = ItemVendedor(v, "100.00", 7, "4");
  item->PComissaoGrupoProdutos = C("1");
  TVendaDto& d = v.GetDados();
  TPlanoVendasDto plano;
  plano.IdPlanoVenda = 1;
  plano.Comissao = C("2");
  *d.PlanoVenda = plano;
  d.Vendedor->Comissaovenda = C("3");
  d.Vendedor->Comissaogerente = C("10");
  v.CalcularComissao();
  EXPECT_EQ(d.Comissao, C("6.00")) << "group 1 % + plan 2 % + salesperson 3 % of 100.00";
  EXPECT_EQ(d.ComissaoGerente, C("0")) << "no manager";
  // With a manager set, the 10 % applies to the commission and not to the sale: 100.00 × (2 + 3) %
  // = 5.00, and 10 % of that is 0.50.
  d.Vendedor->Idgerente = 4;
  item->PComissaoGrupoProdutos = C("0");
  v.CalcularComissao();
  EXPECT_EQ(d.Comissao, C("5.00"));
  EXPECT_EQ(d.ComissaoGerente, C("0.50"));

  for (TTipoComissao modo : {TTipoComissao::Item, TTipoComissao::Compartilhada}) {
    // The 9 is planted so that a recalculation that wrote the manager's share, even as zero, would
    // show.
    d.ComissaoGerente = C("9");
    v.SetTipoComissao(modo);
    v.CalcularComissao();
    EXPECT_EQ(d.Comissao, C("4.00")) << "only the item salesperson's rate";
    EXPECT_EQ(d.ComissaoGerente, C("9")) << "never touched";
  }
  v.SetTipoComissao(TTipoComissao::Mesa);
  v.CalcularComissao();
  EXPECT_EQ(d.Comissao, C("3.00")) << "the salesperson's rate alone";
}

TEST_F(Comissao, SpreadingOverTheLinesGivesTheRemainderToTheLargest) {
  // In the second case each 33.33 earns 0.3333, cut to 0.33; the two make 0.66, so the 33.34 line
  // takes the remaining 0.34 and the shares still add up to 1.00.
  const struct {
    std::vector<const char*> linhas;
    const char* comissao;
    std::vector<std::string> esperado;
  } casos[] = {
      {{"60.00", "40.00"}, "5.00", {"3.0000", "2.0000"}},
      {{"33.33", "33.33", "33.34"}, "1.00", {"0.3300", "0.3300", "0.3400"}},
  };
  for (const auto& c : casos) {
    TVenda v(Programa(), TModoVenda::VendaBalcao);
    v.NewVenda();
    for (const char* l : c.linhas) Linha(v, l);
    v.GetDados().Comissao = C(c.comissao);
    v.GetDados().ComissaoGerente = C(c.comissao) / Currency(10);
    v.RatearComissao();
    std::vector<std::string> real;
    Currency gerente;
    for (const TFormaPgtoDto* f : *v.GetListaFormaPgto()) {
      real.push_back(f->Comissao.ToFixed(4));
      gerente += f->ComissaoGerente;
    }
    EXPECT_EQ(real, c.esperado);
    EXPECT_EQ(gerente, v.GetDados().ComissaoGerente) << "the manager shares add up too";
  }

  {
    // Past the commission the walk writes zero shares: the last line keeps no share of an earlier spreading.
    TVenda v(Programa(), TModoVenda::VendaBalcao);
    v.NewVenda();
    // A 1.00 line's proportion is 0.02 × 1.00 / 3.40, about 0.0059, which rounds to 0.01. Three
    // such shares would make 0.03, so one of the equal largest lines ends at 0.00 and the total
    // stays 0.02.
    for (const char* l : {"1.00", "1.00", "1.00", "0.40"}) Linha(v, l);
    (*v.GetListaFormaPgto())[3]->Comissao = C("0.12");
    (*v.GetListaFormaPgto())[3]->ComissaoGerente = C("0.05");
    v.GetDados().Comissao = C("0.02");
    v.RatearComissao();
    std::vector<std::string> real;
    for (const TFormaPgtoDto* f : *v.GetListaFormaPgto()) real.push_back(f->Comissao.ToFixed(2));
    EXPECT_EQ(real, (std::vector<std::string>{"0.00", "0.01", "0.01", "0.00"}));
    EXPECT_EQ((*v.GetListaFormaPgto())[3]->ComissaoGerente, C("0"));
  }

  TVenda v(Programa(), TModoVenda::VendaBalcao);
  v.NewVenda();
  // The excluded line stands first in the list on purpose: ParcelaUnica must give the whole
  // commission to the first line that takes part, not to the first line. Unlike the proportional
  // spreading, this mode leaves the other lines' old shares alone.
  TFormaPgtoDto* fora = Linha(v, "50.00", false);
  fora->Comissao = C("7");
  TFormaPgtoDto* primeira = Linha(v, "30.00");
  TFormaPgtoDto* segunda = Linha(v, "70.00");
  segunda->Comissao = C("1.11");
  v.GetDados().Comissao = C("5.00");
  v.GetDados().ComissaoGerente = C("0.50");
  v.SetTipoComissao(TTipoComissao::ParcelaUnica);
  v.RatearComissao();
  EXPECT_EQ(primeira->Comissao, C("5.00"));
  EXPECT_EQ(primeira->ComissaoGerente, C("0.50"));
  EXPECT_EQ(segunda->Comissao, C("1.11")) << "the second keeps what it had";
  EXPECT_EQ(fora->Comissao, C("7"));
}

TEST_F(Comissao, RowsPerItemSalespersonOrSharedOrForTheTable) {
  std::vector<int64_t> ids;
  {
    TVenda v(Programa(), TModoVenda::VendaBalcao);
    // Salesperson 7 gets one row for two items: 30.00 × 5 % = 1.50. Salesperson 9 has an item rate
    // of 0 and falls back to the sale's 2 %: 30.00 × 2 % = 0.60. The item without the service fee
    // and the item without a salesperson earn nothing.
    ItemVendedor(v, "10.00", 7, "5");
    ItemVendedor(v, "20.00", 7, "5");
    ItemVendedor(v, "30.00", 9, "0");
    ItemVendedor(v, "50.00", 7, "5", false);
    ItemVendedor(v, "40.00", 0, "5");
    v.GetDados().Vendedor->Comissaovenda = C("2");
    v.GetDados().IdVenda = 31;
    TReturnBoolean r = v.GravarComissaoItem(88, ids);
    EXPECT_FALSE(r.HasError);
    EXPECT_TRUE(r.Value);
    EXPECT_EQ(Linhas(), (std::vector<std::string>{"7:1.5000", "9:0.6000"}));
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', idConta, dtBase, tipo, status, historico, IFNULL(dtFechamento, '-')) "
                    "FROM comissoes WHERE idComissao = " + std::to_string(ids[0])),
              "88|2024-03-03|C|A|Venda 31|-");
    Exec("DELETE FROM comissoes");
    // The same items form one pot of 1.50 + 0.60 = 2.10, halved between the two salespeople. The
    // new keys are appended to ids, which still holds the two deleted ones.
    v.GravarComissaoCompartilhada(88, ids);
    EXPECT_EQ(Linhas(), (std::vector<std::string>{"7:1.0500", "9:1.0500"}));
    EXPECT_EQ(ids.size(), 4u);
  }
  Exec("DELETE FROM comissoes");
  {
    TVenda v(Programa(), TModoVenda::VendaBalcao);
    // 20.00 × 5 % = 1.00 over three people is 0.3333 each; the leftover 0.0001 goes to no row.
    ItemVendedor(v, "10.00", 1, "5");
    ItemVendedor(v, "5.00", 2, "5");
    ItemVendedor(v, "5.00", 3, "5");
    v.GravarComissaoCompartilhada(1, ids);
    EXPECT_EQ(Linhas(), (std::vector<std::string>{"1:0.3333", "2:0.3333", "3:0.3333"}))
        << "the pot of 1.00 shared at four decimals";
  }
  Exec("DELETE FROM comissoes");
  {
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial) VALUES (9, 'Beto')");
    TVenda v(Programa(), TModoVenda::VendaBalcao);
    // Only the items that charge the service fee count: (10.00 + 20.00) × 10 % = 3.00. They need
    // no salesperson of their own here, as the row goes to the sale's.
    ItemVendedor(v, "10.00", 0, "50");
    ItemVendedor(v, "20.00", 0, "0");
    ItemVendedor(v, "30.00", 0, "0", false);
    v.SetVendedor(9);
    v.GetDados().Vendedor->Comissaovenda = C("10");
    v.GravarComissaoMesa(5, ids);
    EXPECT_EQ(Linhas(), std::vector<std::string>{"9:3.0000"}) << "the salesperson's rate, not the items'";
    Exec("DELETE FROM comissoes");
    // With the fee switched on, the row goes to the delivery person and holds the fixed amount
    // instead of a percentage of the items.
    v.SetTaxaServico(true);
    v.SetEntregador(12);
    v.SetComissaoTaxa(C("8.00"));
    v.GravarComissaoMesa(5, ids);
    EXPECT_EQ(Linhas(), std::vector<std::string>{"12:8.0000"});
    Exec("DELETE FROM comissoes");
    v.SetComissaoTaxa(C("0"));
    const size_t antes = ids.size();
    EXPECT_TRUE(v.GravarComissaoMesa(5, ids).Value);
    EXPECT_TRUE(v.GravarComissaoItem(5, ids).Value);
    EXPECT_TRUE(v.GravarComissaoCompartilhada(5, ids).Value);
    EXPECT_TRUE(Linhas().empty()) << "a fee of 0 writes no rows";
    EXPECT_EQ(ids.size(), antes);
  }
}

TEST_F(Comissao, TheStoreKeepsAClosingDateItIsNotGivenAndReportsAFailedInsert) {
  TComissaoBlo blo(Programa());
  TComissaoDto c;
  c.IdVendedor = 3;
  c.DtBase = EncodeDate(2024, 3, 1);
  c.DtFechamento = EncodeDate(2024, 3, 31);
  c.Valor = C("1.2345");
  c.Historico = "Venda 1";
  blo.SetComissao(&c);
  ASSERT_FALSE(blo.Gravar().HasError);
  const int64_t id = blo.Registro().IdComissao;
  EXPECT_GT(id, 0);
  // The record keeps its key after the first Gravar, so this one updates the same row. A date of 0
  // means none given and must not erase the stored closing date.
  blo.Registro().DtFechamento = 0;
  blo.Registro().Valor = C("2");
  blo.Gravar();
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', vValor, dtFechamento) FROM comissoes WHERE idComissao = " +
                  std::to_string(id)),
            "2.0000|2024-03-31");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM comissoes"), "1");

  blo.SetComissao(nullptr);
  EXPECT_EQ(blo.Registro().IdComissao, id) << "a missing row is ignored";
  blo.Clear();
  // A failed insert surfaces as an exception, not through HasError, and the record must be left
  // without a key.
  blo.Registro().Historico = std::string(300, 'x');
  try {
    blo.Gravar();
    ADD_FAILURE() << "a history too long for its column was stored";
  } catch (const Exception& e) {
    // rfind with position 0 tests for a prefix; the size check below requires some further text
    // after it.
    EXPECT_EQ(std::string(e.what()).rfind("TComissaoBlo.Gravar: Erro ao Gravar Comissão.\r", 0), 0u) << e.what();
    EXPECT_GT(std::string(e.what()).size(), std::string("TComissaoBlo.Gravar: Erro ao Gravar Comissão.\r").size());
  }
  EXPECT_EQ(blo.Registro().IdComissao, 0);
}

TEST_F(Comissao, OutsideAndRTCommissionsBecomePayables) {
  Exec("INSERT INTO pessoas (idPessoa, razaoSocial, idContador) VALUES (20, 'CONTADOR', NULL), "
       "(21, 'CLIENTE', 20), (9, 'Beto', NULL), (30, 'ARQUITETA', NULL)");
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  v.NewVenda();
  auto item = Item("100.00", 1, "2");
  // The outside commission is per unit: 1.50 × 2 units = 3.00. It is owed to person 20, the
  // idContador of client 21, not to the client.
  item->VComissao3 = C("1.50");
  v.AddItem(std::move(item));
  v.SetCliente(21);
  v.SetVendedor(9);
  TVendaDto& d = v.GetDados();
  d.IdVenda = 44;
  d.DtVenda = EncodeDate(2024, 1, 31);
  d.IdPessoaRT = 30;
  d.VRT = C("12.34");
  TFormaPgtoDto* linha = Linha(v, "203.00");
  // Differs from the line's CodTipoPg of 01, so the payable's 02 shows which of the two codes is
  // used.
  linha->CodTipoPgLanc = "02";

  TReturnBoolean r = v.LancarComissaoTerceiros(toVenda, 44);
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_TRUE(r.Value);
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', tpOrigem, idOrigem, tipo, status, idPessoa, valor, codTipoPg, "
                  "DATE(dtVencimento), caixaLancamento) FROM contas WHERE historico = 'Comissão Terceiros Venda 44'"),
            "VEN|44|D|A|20|3.00|02|2024-03-03|5");

  // The RT payable goes to IdPessoaRT and falls due a month after the outside one, 3 April against
  // 3 March; the sale date of 31 January appears only in the history text.
  r = v.LancarComissaoRT(toVenda, 44);
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', tipo, idPessoa, valor, codTipoPg, DATE(dtVencimento)) FROM contas "
                  "WHERE historico = 'RT Venda 44 Dt. Venda: 31/01/2024 - Cód. Vendedor: 9'"),
            "D|30|12.34|01|2024-04-03");
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas"), "0") << "nothing committed";

  // A posting that fails comes back as HasError with a message, not as an exception; the RT method
  // shares its message prefix with the outside commission.
  d.VRT = C("123456789.00");
  r = v.LancarComissaoRT(toVenda, 44);
  EXPECT_TRUE(r.HasError);
  EXPECT_FALSE(r.Value);
  EXPECT_EQ(r.Mensage.rfind("Erro ao lançar comissão terceiros.", 0), 0u) << r.Mensage;
}

}  // namespace
