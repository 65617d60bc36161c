/*
 * Checks the payment line, the list of lines and the reader that fills such a list from the
 * tipo_pg table. The line tests go through the date setters, which compare a date with the current
 * time, so they replace the clock and put it back afterwards. A clone copies stored dates without
 * that comparison, while its setters apply it again. The list tests use lines on the stack to show
 * that the list only points at them. The reader tests insert rows first, then read the table once
 * and look at the order and flags that result.
 */
#include "payments/forma_pgto.h"

#include <gtest/gtest.h>

#include "payments_fixture.h"
#include "platform/rtl/exception.h"

namespace {

// The clock at 2024-03-15 10:00.
class PaymentLine : public ::testing::Test {
 protected:
  // The oldest accepted date is counted back from this clock: 120 months before it is 2014-03-15.
  // A fixed clock keeps the literal dates below valid on whatever day the tests run.
  void SetUp() override { SetNowSource([] { return EncodeDateTime(2024, 3, 15, 10, 0, 0); }); }
  // Also undoes the clocks that some tests install in their own body.
  void TearDown() override { SetNowSource(nullptr); }
};

TEST_F(PaymentLine, AFreshLineIsCleared) {
  TFormaPgtoDto l;
  EXPECT_TRUE(l.RatearComissao);
  EXPECT_FALSE(l.TEF || l.PIX || l.Parcelado || l.TrasacaoEfetuada() || l.PosIntegrado);
  EXPECT_EQ(l.Tipo, TTipoFormaPgto::Sem);
  EXPECT_EQ(l.fTipoNFCe, TTipoNFCe::Sem);
  EXPECT_EQ(l.Valor, Currency(0));
  EXPECT_EQ(l.Comissao, Currency(0));
  EXPECT_EQ(l.QtdeParcelas, 0);
  EXPECT_EQ(l.Lancamento(), 0.0);
  EXPECT_EQ(l.CodTipoPg, "");
  EXPECT_EQ(l.NumeroControle, "");

  // These values differ from the defaults, so Clear has something to undo. RatearComissao starts
  // as true, so resetting it is not the same as zeroing it.
  l.CodTipoPg = "03";
  l.Valor = Currency(10);
  l.TEF = true;
  l.RatearComissao = false;
  l.Tipo = TTipoFormaPgto::Parcela;
  l.SetVencimento(EncodeDate(2024, 4, 15));
  l.Clear();
  EXPECT_EQ(l.CodTipoPg, "");
  EXPECT_EQ(l.Valor, Currency(0));
  EXPECT_FALSE(l.TEF);
  EXPECT_TRUE(l.RatearComissao);
  EXPECT_EQ(l.Tipo, TTipoFormaPgto::Sem);
  EXPECT_EQ(l.Vencimento(), 0.0);
}

TEST_F(PaymentLine, DueDatesAreCheckedOnInstalmentLinesOnly) {
  // Eleven years is 132 months, past the 120-month limit, yet these three line types store it
  // unchanged.
  const TDateTime onzeAnos = EncodeDate(2013, 3, 15);
  for (TTipoFormaPgto tipo : {TTipoFormaPgto::Sem, TTipoFormaPgto::Entrada, TTipoFormaPgto::Credito}) {
    TFormaPgtoDto l;
    l.Tipo = tipo;
    l.SetVencimento(onzeAnos);
    EXPECT_EQ(l.Vencimento(), onzeAnos);
  }
  TFormaPgtoDto parcela;
  parcela.Tipo = TTipoFormaPgto::Parcela;
  // A valid date goes in first, so the check after the refusal can show that the old value
  // survives.
  parcela.SetVencimento(EncodeDate(2024, 4, 15));
  try {
    parcela.SetVencimento(onzeAnos);
    FAIL() << "accepted";
  } catch (const EParamError& e) {
    EXPECT_EQ(e.Message(), "A data de vencimento é muito antiga.");
  }
  EXPECT_EQ(parcela.Vencimento(), EncodeDate(2024, 4, 15));
}

TEST_F(PaymentLine, PostingAndPaymentDatesReachBackExactly120Months) {
  // Pointers to the setter and getter let one loop run the same checks on both dates; only the
  // refusal text differs.
  const struct {
    void (TFormaPgtoDto::*set)(TDateTime);
    TDateTime (TFormaPgtoDto::*get)() const;
    const char* recusa;
  } datas[] = {{&TFormaPgtoDto::SetLancamento, &TFormaPgtoDto::Lancamento, "A data de lançamento é muito antiga."},
               {&TFormaPgtoDto::SetPagamento, &TFormaPgtoDto::Pagamento, "A data de pagamento é muito antiga."}};
  for (const auto& d : datas) {
    SCOPED_TRACE(d.recusa);
    TFormaPgtoDto l;
    // Later on the same day than the clock's 10:00, and still accepted.
    const TDateTime hojeTarde = EncodeDateTime(2024, 3, 15, 23, 59, 0);
    (l.*d.set)(hojeTarde);
    EXPECT_EQ((l.*d.get)(), hojeTarde) << "the time stays";
    (l.*d.set)(EncodeDateTime(2014, 3, 15, 0, 0, 1));
    EXPECT_EQ((l.*d.get)(), EncodeDateTime(2014, 3, 15, 0, 0, 1));
    // The limit works on whole days: 2014-03-15 00:00:01 passed although the clock says 10:00, and
    // two seconds earlier, on 14 March, is refused.
    try {
      (l.*d.set)(EncodeDateTime(2014, 3, 14, 23, 59, 59));
      FAIL() << "accepted";
    } catch (const EParamError& e) {
      EXPECT_EQ(e.Message(), d.recusa);
    }
    EXPECT_EQ((l.*d.get)(), EncodeDateTime(2014, 3, 15, 0, 0, 1));
  }
  // The day of the month is cut to the last day ten years back.
  SetNowSource([] { return EncodeDateTime(2024, 2, 29, 8, 0, 0); });
  // Counting from 2024-02-29 leads to February 2014, which ends on the 28th, so the 28th passes
  // and the 27th does not.
  TFormaPgtoDto l;
  l.SetLancamento(EncodeDate(2014, 2, 28));
  EXPECT_THROW(l.SetLancamento(EncodeDate(2014, 2, 27)), EParamError);
}

TEST_F(PaymentLine, AClonekeepsOldDatesAndChecksAgainAfterwards) {
  TFormaPgtoDto l;
  l.CodTipoPg = "04";
  l.fTipoNFCe = TTipoNFCe::CartaoDebito;
  l.Valor = Currency::Parse("12.34");
  l.NumeroControle = "000123";
  l.SetTrasacaoEfetuada(true);
  l.RatearComissao = false;
  l.SetLancamento(EncodeDate(2024, 3, 1));
  // Fifteen years back, as a stored sale could hold them.
  SetNowSource([] { return EncodeDateTime(2010, 1, 1, 0, 0, 0); });
  // With the clock in 2010 these dates are less than a year old, so the ordinary setters take
  // them.
  l.SetLancamento(EncodeDate(2009, 3, 1));
  l.SetPagamento(EncodeDate(2009, 3, 2));
  // The type is set before the due date, so that date goes through the instalment check as well.
  l.Tipo = TTipoFormaPgto::Parcela;
  l.SetVencimento(EncodeDate(2009, 4, 1));
  SetNowSource([] { return EncodeDateTime(2024, 3, 15, 10, 0, 0); });

  // In 2024 the dates are about fifteen years old. A clone that copied them through the setters
  // would throw here.
  std::unique_ptr<TFormaPgtoDto> c = l.Clone();
  ASSERT_TRUE(c);
  EXPECT_NE(c.get(), &l);
  EXPECT_EQ(c->Lancamento(), EncodeDate(2009, 3, 1));
  EXPECT_EQ(c->Pagamento(), EncodeDate(2009, 3, 2));
  EXPECT_EQ(c->Vencimento(), EncodeDate(2009, 4, 1));
  EXPECT_EQ(c->CodTipoPg, "04");
  EXPECT_EQ(c->fTipoNFCe, TTipoNFCe::CartaoDebito);
  EXPECT_EQ(c->Valor, Currency::Parse("12.34"));
  EXPECT_EQ(c->NumeroControle, "000123");
  EXPECT_TRUE(c->TrasacaoEfetuada());
  EXPECT_FALSE(c->RatearComissao);
  EXPECT_THROW(c->SetLancamento(EncodeDate(2009, 3, 1)), EParamError);
  c->Valor = Currency(1);
  EXPECT_EQ(l.Valor, Currency::Parse("12.34")) << "independent";
}

TEST(TListaFormaPgto, FindIsExactAndTheListOwnsNothing) {
  TFormaPgtoDto a, b, c;
  // Lines a and c share the code 01 on purpose: Find must return the one added first.
  a.CodTipoPg = "01";
  b.CodTipoPg = "03";
  c.CodTipoPg = "01";
  {
    TListaFormaPgto vazia;
    // On an empty list a search gives a null pointer and even index 0 is refused.
    EXPECT_EQ(vazia.Find("01"), nullptr);
    EXPECT_FALSE(vazia.FindIndex(0));
  }
  {
    TListaFormaPgto lista;
    // Add returns the zero-based position of the new line.
    EXPECT_EQ(lista.Add(&a), 0);
    EXPECT_EQ(lista.Add(&b), 1);
    EXPECT_EQ(lista.Add(&c), 2);
    EXPECT_EQ(lista.Find("01"), &a);
    EXPECT_EQ(lista.Find("03"), &b);
    // Codes are compared as whole text, with no trimming and no zero padding, so 1 does not find
    // 01.
    for (const char* nao : {"1", " 01", "01 ", "3"}) EXPECT_EQ(lista.Find(nao), nullptr) << nao;
    EXPECT_TRUE(lista.FindIndex(2));
    EXPECT_FALSE(lista.FindIndex(3));
  }
  // The lines outlived their list (the stack frees them; a double free would abort here).
  EXPECT_EQ(a.CodTipoPg, "01");
}

class PaymentTypeReader : public paytest::PaymentsDbTest {};

TEST_F(PaymentTypeReader, OneLinePerTypeInCodeOrderWithItsCardAndPixFlags) {
  // The rows go in out of code order, so the sorted result cannot come from insertion order. The
  // other codes expected below are already in the test database.
  Exec("INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag, tpPix, chavePix) VALUES "
       "('17', 'PIX', 'S', 17, 'E', 'chave@loja'), ('11', 'VALE REFEICAO', 'N', 11, NULL, NULL), "
       "('13', 'COMBUSTIVEL', 'N', 13, NULL, NULL), ('05', 'LOJA', 'N', 5, NULL, NULL), "
       "('12', 'PRESENTE', 'N', 12, NULL, NULL)");
  TFormaPgtoBlo blo(Conn());
  std::unique_ptr<TListaFormaPgto> lista = blo.GetListaFormaPgto();
  std::vector<std::string> linhas;
  for (const TFormaPgtoDto* l : *lista) {
    EXPECT_EQ(l->CodTipoPgLanc, l->CodTipoPg);
    // Builds one text per line, such as 17:17 PIX S for code 17 with fiscal type 17, the PIX flag
    // and instalments allowed.
    linhas.push_back(l->CodTipoPg + ":" + std::to_string(static_cast<int>(l->fTipoNFCe)) + (l->TEF ? " TEF" : "") +
                     (l->PIX ? " PIX" : "") + (l->Parcelado ? " S" : ""));
  }
  // Fiscal types 3, 4 and 10 to 13 set TEF, 17 sets PIX, and 1, 2, 5 and 99 set neither.
  EXPECT_EQ(linhas, (std::vector<std::string>{"01:1", "02:2", "03:3 TEF", "04:4 TEF", "05:5", "10:10 TEF", "11:11 TEF",
                                              "12:12 TEF", "13:13 TEF", "17:17 PIX S", "99:99"}));
  const TFormaPgtoDto* pix = lista->Find("17");
  ASSERT_TRUE(pix);
  EXPECT_EQ(pix->TipoPix, "E");
  EXPECT_EQ(pix->ChavePix, "chave@loja");
  EXPECT_EQ(pix->Descricao, "PIX");
}

TEST_F(PaymentTypeReader, AFiscalCodeThatIsNotANumberReadsAsCash) {
  // The column must become text first, or it could not hold the value abc.
  Exec("ALTER TABLE tipo_pg MODIFY tPag VARCHAR(5)");
  Exec("INSERT INTO tipo_pg (codTipoPg, descricao, tPag) VALUES ('AB', 'ESTRANHO', 'abc')");
  TFormaPgtoBlo blo(Conn());
  std::unique_ptr<TListaFormaPgto> lista = blo.GetListaFormaPgto();
  const TFormaPgtoDto* l = lista->Find("AB");
  ASSERT_TRUE(l);
  // The unreadable code falls back to cash instead of failing the whole read, and so sets neither
  // the card nor the PIX flag.
  EXPECT_EQ(l->fTipoNFCe, TTipoNFCe::Dinheiro);
  EXPECT_FALSE(l->TEF);
  EXPECT_FALSE(l->PIX);
}

}  // namespace
