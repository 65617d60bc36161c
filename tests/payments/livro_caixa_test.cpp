/*
 * Checks two cash-book operations against a database table: the lookup by docGerador and the
 * insert of a partly filled row. Linhas seeds rows with plain SQL, so the lookup test does not
 * depend on the insert, and Valores runs the lookup and reduces its result to sorted amounts. Each
 * seeded row carries a different amount, so the amounts alone tell which rows matched.
 */
#include "payments/livro_caixa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "payments_fixture.h"
#include "platform/rtl/datetime.h"

namespace {

class CashBook : public paytest::PaymentsDbTest {
 protected:
  // Rows "valor|docGerador" (docGerador "<null>" for none).
  void Linhas(std::initializer_list<std::pair<const char*, const char*>> linhas) {
    for (const auto& [valor, doc] : linhas) {
      db::TQuery q(Conn(),
                   "INSERT INTO livro_caixa (dtLancamento, tipo, valor, codContasCaixa, docGerador, codTipoPg) "
                   "VALUES ('2024-05-10 10:00:00', 'C', :valor, '1.01', :doc, '01')");
      q.ParamByName("valor") = Variant(Currency::Parse(valor));
      // NULL and the empty string must stay distinct here, because the test expects a search for
      // "" to find the one and not the other.
      if (std::string(doc) == "<null>")
        q.ParamByName("doc").SetNull();
      else
        q.ParamByName("doc") = Variant(std::string(doc));
      q.ExecSQL();
    }
  }
  std::vector<std::string> Valores(const std::string& doc) {
    TLivroCaixaBlo blo(Conn());
    TReturnObjLstDto<TLivroCaixaDto> r = blo.SelectByCodGerador(doc);
    // Taking ownership before the error check frees the list on every path out of the helper.
    std::unique_ptr<TObjLstDto<TLivroCaixaDto>> lista(r.Value);
    EXPECT_FALSE(r.HasError) << r.Mensage;
    std::vector<std::string> out;
    if (lista)
      for (const TLivroCaixaDto* d : *lista) out.push_back(d->Valor->Value().ToFixed(2));
    // Sorting keeps the comparison independent of the order in which the lookup returns rows.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(CashBook, SelectByCodGeradorMatchesTheTextExactlyAndNeverANullDocument) {
  // Row 3 differs from rows 1 and 2 only by a doubled backslash, and row 6 has underscores where
  // they have quotes and a backslash, so a lookup that altered those characters would return other
  // amounts.
  Linhas({{"1", "VEN 'O\"Neil' \\ 1"}, {"2", "VEN 'O\"Neil' \\ 1"}, {"3", "VEN 'O\"Neil' \\\\ 1"}, {"4", ""},
          {"5", "<null>"}, {"6", "VEN _O_Neil_ _ 1"}});
  EXPECT_EQ(Valores("VEN 'O\"Neil' \\ 1"), (std::vector<std::string>{"1.00", "2.00"}));
  EXPECT_EQ(Valores(""), std::vector<std::string>{"4.00"});
  EXPECT_EQ(Valores("desconhecido"), std::vector<std::string>{});
  // The percent sign must count as plain text; as a pattern it would match four of the rows.
  EXPECT_EQ(Valores("VEN%"), std::vector<std::string>{});
}

TEST_F(CashBook, AnInsertedRowLeavesUnsetColumnsToTheTableAndReadsBackWhole) {
  TLivroCaixaBlo blo(Conn());
  TLivroCaixaDto d;
  blo.SetDto(&d);
  const TDateTime quando = EncodeDate(2024, 6, 1) + EncodeTime(13, 14, 15, 0);
  d.DtLancamento->SetValue(quando);
  d.DtCadastro->SetValue(quando);
  d.Tipo->SetValue("C");
  d.Valor->SetValue(Currency::Parse("1234.5"));
  d.Historico->SetValue("Crédito valor: R$1234,50");
  d.CodContasCaixa->SetValue("1.01");
  d.Caixa->SetValue(3);
  d.DocGerador->SetValue("TROCA 9");
  d.CodTipoPg->SetValue("01");
  d.Leitura->SetValue(Currency(0));
  TReturnBoolean r = blo.Insert();
  ASSERT_FALSE(r.HasError) << r.Mensage;
  // d is declared after blo and so destroyed first; detaching it keeps blo from holding the
  // address of a dead object.
  blo.SetDto(nullptr);
  // CONCAT_WS skips NULL arguments, so a NULL idCaixa would remove a whole segment and fail the
  // comparison. The 0 expected there was never set on d.
  EXPECT_EQ(ComitarELer("SELECT CONCAT_WS('|', dtLancamento, valor, historico, caixa, idCaixa, leitura) FROM livro_caixa "
                     "WHERE idLivroCaixa = " + std::to_string(d.IdLivroCaixa->Value())),
            "2024-06-01 13:14:15|1234.50|Crédito valor: R$1234,50|3|0|0.00");
  TReturnObjLstDto<TLivroCaixaDto> lidas = blo.SelectByCodGerador("TROCA 9");
  std::unique_ptr<TObjLstDto<TLivroCaixaDto>> lista(lidas.Value);
  ASSERT_FALSE(lidas.HasError) << lidas.Mensage;
  ASSERT_EQ(lista->Count(), 1);
  EXPECT_EQ(lista->First()->DtLancamento->Value(), quando);
  EXPECT_EQ(lista->First()->Historico->Value(), "Crédito valor: R$1234,50");
  EXPECT_EQ(lista->First()->IdCaixa->Value(), 0);
}

}  // namespace
