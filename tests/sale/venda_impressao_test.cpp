/*
 * Prints sales into a journal instead of on a receipt printer and compares the recorded lines,
 * print counts and dialogs with what is expected. The fixture prepares sale 42 and a printer
 * factory whose printers write to the fixture's one journal. A test adds items to the sale,
 * collects payment lines in a separate list where it needs them, and hands that list over with
 * SetPagamento before it prints. The journal accumulates lines and counts across prints, so a test
 * that compares a later print empties or replaces it first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/config_ini.h"
#include "base/empresa.h"
#include "base/text_routines.h"
#include "platform/rtl/exception.h"
#include "sale/venda.h"
#include "sale/venda_impressao.h"
#include "impressora_diario.h"
#include "venda_fixture.h"

namespace {

using saletest::TDiarioImpressora;
using saletest::TImpressoraDiario;

Currency Mi(const char* texto) { return Currency::Parse(texto); }

// Printer columns: UTF-8 code points.
size_t Colunas48(const std::string& texto) {
  size_t n = 0;
  // A byte of the form 10xxxxxx continues a character and is not counted: "SÃO" has 4 bytes but
  // gives 3. The inner parentheses are needed because != binds tighter than &.
  for (unsigned char c : texto) n += (c & 0xC0) != 0x80;
  return n;
}

std::vector<std::string> LerGolden(const std::string& nome) {
  // A file that cannot be opened gives an empty vector and no error, so the caller has to check
  // for that before comparing.
  std::ifstream in(std::string(VELMORA_SALE_TEST_DATA) + "/" + nome);
  std::vector<std::string> r;
  for (std::string l; std::getline(in, l);) r.push_back(l);
  return r;
}

// Holds the sale, its payment lines and the journal for one test. The sale receives a pointer to
// the payment list, so the list has to live as long as the sale uses it.
class Impressao : public saletest::VendaDbTest {
 protected:
  void SetUp() override {
    VendaDbTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // code below would go on without a usable connection.
    if (HasFatalFailure()) return;
    // The settings object is dropped before the printer model is set, so that the test does not
    // build on an instance left by an earlier one.
    TConfigIni::DeleteInstance();
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(1);
    SetFabricaMiniImpressora([this] { return std::make_unique<TImpressoraDiario>(diario); });
    DadosEmpresa = TEmpresa();
    DadosEmpresa.RazaoSocial = "PADARIA SÃO JOÃO & CIA LTDA";
    DadosEmpresa.CNPJ = "12.345.678/0001-95";
    DadosEmpresa.Tel = "(85) 3222-1111";
    DadosEmpresa.Cidade = "FORTALEZA";
    DadosEmpresa.UF = "CE";
    venda = std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao);
    venda->NewVenda();
    TVendaDto& d = venda->GetDados();
    // The sale is dated 10/01/2024 09:30:05 while the fixture clock stands at 03/03/2024 10:15:00,
    // so a printed date shows which of the two it came from.
    d.IdVenda = 42;
    d.DtVenda = EncodeDate(2024, 1, 10);
    d.HrVenda = EncodeTime(9, 30, 5);
  }
  void TearDown() override {
    // The sale was built on the data module's connection, which the base TearDown destroys, so the
    // sale has to go first.
    venda.reset();
    VendaDbTest::TearDown();
  }
  // Takes quantity before product, while Item takes product before quantity. The pointer is read
  // before the move, and the object it points to belongs to the sale.
  TItemVendaDto* Vender(const char* valUn, const char* qtde, int64_t produto, const char* nome) {
    auto i = Item(valUn, produto, qtde);
    i->Nome = nome;
    TItemVendaDto* p = i.get();
    venda->AddItem(std::move(i));
    return p;
  }
  // Adds to the fixture's list and leaves the sale alone: the change is worked out after the list
  // is passed to SetPagamento.
  TFormaPgtoDto* Pagar(const char* valor, const char* descricao, TTipoNFCe codigo = TTipoNFCe::Dinheiro,
                       TTipoFormaPgto tipo = TTipoFormaPgto::Entrada) {
    auto l = std::make_unique<TFormaPgtoDto>();
    l->Valor = Mi(valor);
    l->Descricao = descricao;
    l->fTipoNFCe = codigo;
    l->Tipo = tipo;
    TFormaPgtoDto* p = l.get();
    linhas.Add(std::move(l));
    return p;
  }
  // The lines from the first one that starts with `de` up to, not including, the first one after it that starts
  // with `ate`.
  std::vector<std::string> Trecho(const std::string& de, const std::string& ate) const {
    std::vector<std::string> r;
    bool dentro = false;
    for (const std::string& l : diario.linhas) {
      // The line that opens the stretch is not tested against `ate`, so both prefixes may match
      // it. With no opening line the result is empty, and .at(0) in a test then throws.
      if (!dentro && l.rfind(de, 0) == 0) dentro = true;
      else if (dentro && l.rfind(ate, 0) == 0) break;
      if (dentro) r.push_back(l);
    }
    return r;
  }

  TDiarioImpressora diario;
  TListaFormaPgto linhas{true};
  std::unique_ptr<TVenda> venda;
};

TEST_F(Impressao, TheReceiptOfTheReferenceSaleMatchesItsGoldenFile) {
  TVendaDto& d = venda->GetDados();
  Vender("20.00", "2", 7, "ARROZ TIPO 1 5KG");
  Vender("2.00", "1", 8, "SAL REFINADO");
  d.Vendedor->ForceId(30);
  // A name of 60 characters, longer than a 48-column line, so the golden file also fixes how an
  // overlong name is printed.
  d.Vendedor->Razaosocial = std::string(38, 'V') + std::string(22, 'W');
  d.Cliente->ForceId(20);
  d.Cliente->Razaosocial = "MARIA DAS DORES";
  d.Cliente->Cpfcnpj = "11144477735";
  d.Cliente->Cel = "(85) 99999-0000";
  d.Cliente->Tel = "(85) 3222-0000";
  d.Cliente->Logradouro = "RUA DAS FLORES";
  d.Cliente->Numero = "10";
  d.Cliente->Bairro = "CENTRO";
  d.Cliente->Cidade = "FORTALEZA";
  d.Cliente->Uf = "CE";
  d.Cliente->Cep = "60000000";
  Pagar("50.00", "DINHEIRO");
  venda->SetPagamento(&linhas);
  // 2 x 20.00 + 2.00 = 42.00, and 50.00 was handed over.
  ASSERT_EQ(venda->GetTroco(), Mi("8.00"));
  venda->Imprimir();

  const std::vector<std::string> esperado = LerGolden("recibo_venda.txt");
  ASSERT_FALSE(esperado.empty());
  EXPECT_EQ(diario.linhas, esperado);
  EXPECT_EQ(diario.impressoes, 1);
  EXPECT_EQ(diario.limpezas, 1);
  EXPECT_TRUE(dialogs.Calls().empty());
  EXPECT_EQ(diario.linhas.at(2).size(), 48u);
  // 20 columns on the left, 8 blanks and the 20 characters of the phone text fill the 48 columns.
  EXPECT_EQ(diario.linhas.at(2).substr(20), std::string(8, ' ') + "FONE: (85) 3222-1111");
}

TEST_F(Impressao, TheHandedOverAmountShowsOnTheLineTheChangeCameOff) {
  Vender("6.00", "1", 7, "CAFE");
  Pagar("3.00", "PIX");
  Pagar("8.00", "DINHEIRO");
  venda->SetPagamento(&linhas);
  ASSERT_EQ(venda->GetTroco(), Mi("5.00"));
  // Each line fills 48 columns, with the amount right-aligned in the last 12: for PIX 31 + 5 + 5 +
  // 7.
  const std::vector<std::string> pagamentos = {
      std::string(31, ' ') + "PIX: " + std::string(5, ' ') + "R$ 3,00",
      std::string(26, ' ') + "DINHEIRO: " + std::string(5, ' ') + "R$ 8,00",
      std::string(24, ' ') + "TROCO:      " + std::string(5, ' ') + "R$ 5,00"};
  // Printing twice shows that the receipt works on its own figures. The stored cash line is 8.00 -
  // 5.00 = 3.00 and prints as 8.00; if the change were added to the stored line, the second
  // receipt would show 13.00.
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    diario.linhas.clear();
    venda->Imprimir();
    EXPECT_EQ(Trecho(std::string(31, ' ') + "PIX", "#"), pagamentos);
    EXPECT_EQ(linhas[0]->Valor, Mi("3.00"));
    EXPECT_EQ(linhas[1]->Valor, Mi("3.00")) << "the payment list is never changed";
  }
}

TEST_F(Impressao, APartialPaymentShowsWhatIsLeftAndNoAdvancePayments) {
  Vender("42.00", "1", 7, "CESTA");
  auto antecipado = std::make_unique<TPgtoAntecipado>();
  antecipado->Forma = "[01] DINHEIRO";
  antecipado->Valor = Mi("2.00");
  venda->GetDados().LstPgtoParcial.Add(std::move(antecipado));
  venda->SetPagamentoParcial(true);
  Pagar("10.00", "DINHEIRO");
  venda->SetPagamento(&linhas);
  venda->Imprimir();
  EXPECT_NE(std::find(diario.linhas.begin(), diario.linhas.end(), "{CEN}PAGAMENTO PARCIAL"), diario.linhas.end());
  for (const std::string& l : diario.linhas) EXPECT_EQ(l.find("ANTECIPADO"), std::string::npos) << l;
  // 42.00 less the 2.00 paid in advance and the 10.00 paid now leaves 30.00, so the advance counts
  // although it is not listed.
  EXPECT_EQ(Trecho(std::string(24, ' ') + "RESTANTE:", "#"),
            std::vector<std::string>{std::string(24, ' ') + "RESTANTE:   " + std::string(4, ' ') + "R$ 30,00"});

  // Without the partial payment the advance payment is listed.
  diario.linhas.clear();
  // The same sale is printed again as a full one. The "[01] " in front of the payment form does
  // not appear on the receipt.
  venda->SetPagamentoParcial(false);
  venda->Imprimir();
  bool listado = false;
  for (const std::string& l : diario.linhas)
    if (l == std::string(12, ' ') + "ANTECIPADO EM DINHEIRO: " + std::string(5, ' ') + "R$ 2,00") listado = true;
  EXPECT_TRUE(listado);
}

TEST_F(Impressao, NoPrinterPrintsNothingAndAPrinterErrorIsShown) {
  Vender("1.00", "1", 7, "BALA");
  Pagar("1.00", "DINHEIRO");
  venda->SetPagamento(&linhas);
  // A factory that returns null stands for a station without a printer, which is not an error: no
  // dialog appears.
  SetFabricaMiniImpressora([] { return std::unique_ptr<AMiniImpressora>(); });
  venda->Imprimir();
  venda->ImprimirTroca();
  EXPECT_TRUE(dialogs.Calls().empty());

  SetFabricaMiniImpressora([this] { return std::make_unique<TImpressoraDiario>(diario); });
  diario.falhar = true;
  venda->Imprimir();
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Last().Texto, "Erro ao imprimir venda, por favor verifique a impressora");
  EXPECT_EQ(dialogs.Last().Titulo, "Venda");
  EXPECT_EQ(dialogs.Last().Flags, 16);

  // A sale without payment lines shows the error and prints nothing.
  diario.falhar = false;
  // A separate sale is needed because the fixture's sale already has a payment list. The count of
  // 0 below also covers the failed print above.
  TVenda semLinhas(Programa(), TModoVenda::VendaBalcao);
  semLinhas.NewVenda();
  semLinhas.AddItem(Item("1.00", 7));
  semLinhas.Imprimir();
  EXPECT_EQ(diario.impressoes, 0);
  EXPECT_EQ(dialogs.Calls().size(), 2u);
}

// The quantity is cut to whole units: 2.5 gives two vouchers and 0.4 gives none. Each voucher is a
// print of its own and starts with its own clearing.
TEST_F(Impressao, VouchersPerWholeUnitWithNamesCutTo24) {
  Vender("1.00", "2.5", 7, "BOLO DE CHOCOLATE COM COBERTURA DE MORANGO");
  Vender("1.00", "0.4", 8, "PAO");
  venda->ImprimirPreVenda();
  EXPECT_EQ(diario.impressoes, 2);
  // The name runs on in lines of 24 characters: "7-" plus 22 of the name, then 5 blanks plus 19,
  // then the rest. The time is the clock's, not the sale's.
  const std::vector<std::string> vale = {"<limpar>",
                                         "{CEN}VALE",
                                         std::string(29, ' ') + "03/03/2024 10:15:00",
                                         std::string(48, '#'),
                                         "{EN}7-BOLO DE CHOCOLATE COM ",
                                         "{EN}     COBERTURA DE MORANG",
                                         "{EN}     O"};
  std::vector<std::string> dois = vale;
  dois.insert(dois.end(), vale.begin(), vale.end());
  EXPECT_EQ(diario.linhas, dois);
}

TEST_F(Impressao, ThePromissoryNoteOnlyForCashOrOtherInstalmentsOfACustomer) {
  Vender("100.50", "1", 7, "GELADEIRA");
  TVendaDto& d = venda->GetDados();
  Pagar("100.50", "CARTAO", TTipoNFCe::CartaoCredito, TTipoFormaPgto::Parcela)->SetVencimento(EncodeDate(2024, 2, 10));
  venda->SetPagamento(&linhas);
  d.Cliente->ForceId(20);
  venda->ImprimirPromissoria();
  EXPECT_EQ(diario.impressoes, 0) << "card instalments give none";

  // The list is refilled with 60.00 + 40.50, the same total as before, so the payment type is what
  // changes between the two attempts.
  linhas.Clear();
  Pagar("60.00", "CARNE", TTipoNFCe::Dinheiro, TTipoFormaPgto::Parcela)->SetVencimento(EncodeDate(2024, 2, 10));
  Pagar("40.50", "OUTROS", TTipoNFCe::Outros, TTipoFormaPgto::Parcela)->SetVencimento(EncodeDate(2024, 4, 17));
  venda->SetPagamento(&linhas);
  d.Cliente->ForceId(0);
  venda->ImprimirPromissoria();
  EXPECT_EQ(diario.impressoes, 0) << "no identified customer";

  d.Cliente->ForceId(20);
  d.Cliente->Razaosocial = "MARIA";
  venda->ImprimirPromissoria();
  ASSERT_EQ(diario.impressoes, 1);
  EXPECT_EQ(diario.limpezas, 0) << "printed without clearing the buffer";
  ASSERT_FALSE(dialogs.CallsOf(TDialogCallKind::MostrarStatus).empty());
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::MostrarStatus)[0].Texto, "Imprimindo Promissória...");
  const std::string venc = "VENCIMENTO 17 de " + NomeDoMes(4) + " de 2024";
  // The due date is that of the second instalment, 17/04/2024. "N: 0000042" takes 10 columns;
  // venc.size() counts bytes, which equal columns only while the month name is plain ASCII.
  EXPECT_EQ(Trecho("N: ", "VALOR").at(0), "N: 0000042" + std::string(48 - 10 - venc.size(), ' ') + venc);
  EXPECT_EQ(Trecho(std::string(36, ' ') + "VALOR", "x").at(0), std::string(36, ' ') + "VALOR 100,50");
  std::vector<std::string> promessa = Trecho("A(os) ", "PAGAVEL");
  if (!promessa.empty() && promessa.back().empty()) promessa.pop_back();
  ASSERT_GE(promessa.size(), 2u);
  std::string inteiro;
  // Lines before the last must be exactly 48 columns wide, so joining them without a separator
  // restores the text even where a line break splits a word.
  for (size_t n = 0; n + 1 < promessa.size(); ++n) {
    EXPECT_EQ(Colunas48(promessa[n]), 48u) << promessa[n];
    inteiro += promessa[n];
  }
  inteiro += promessa.back();
  EXPECT_NE(inteiro.find(ValorPorExtenso(true, Mi("100.50"))), std::string::npos) << inteiro;
  // The day of the due date, 17, is written out in words without a currency.
  EXPECT_NE(inteiro.find("A(os) " + ValorPorExtenso(false, Currency(17))), std::string::npos) << inteiro;
  EXPECT_EQ(diario.linhas[diario.linhas.size() - 2], "{D}assinatura do emitente");
}

TEST_F(Impressao, TheExchangeCouponByModel) {
  // Seven days after the sale date 10/01/2024 gives the deadline 17/01/2024 expected below.
  Configurar(Programa(), "TROCA", "QTDEDIAS", "7");
  for (int modelo : {1, 4, 5, 7, 8}) {
    SCOPED_TRACE(modelo);
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(modelo);
    // Assigning a fresh journal resets lines and counts but keeps the object's address, so the
    // reference held by the factory stays valid.
    diario = TDiarioImpressora();
    venda->ImprimirTroca();
    EXPECT_EQ(diario.impressoes, 1);
    EXPECT_EQ(Trecho("Prazo", "x").at(0), "Prazo máximo para a troca: 17/01/2024");
    EXPECT_EQ(Trecho("<barras", "x").at(0), "<barras 9:42>");
    EXPECT_EQ(Trecho("Venda: ", "x").at(0), "Venda: 0000042" + std::string(24, ' ') + "10/01/2024");
  }
  // These two models get no exchange coupon at all.
  for (int modelo : {0, 3}) {
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(modelo);
    diario = TDiarioImpressora();
    venda->ImprimirTroca();
    EXPECT_EQ(diario.impressoes, 0);
  }
}

}  // namespace
