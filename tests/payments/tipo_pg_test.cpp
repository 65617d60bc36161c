/*
 * Checks the payment-type code at three levels: the fiscal-code enum with its name and text
 * tables, the Pix key normaliser, and the business object that reads and writes tipo_pg. The first
 * three tests are pure and need no connection. Those on the TipoPg fixture start from six seeded
 * rows, and some insert more with raw SQL to reach cases the seeds lack. Reads return a raw list
 * pointer that each test must take over, while writes go through the business object's own record
 * and are checked with separate SQL.
 */
#include "payments/tipo_pg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "payments_fixture.h"

namespace {

using paytest::PaymentsDbTest;

// Keeps the list's own order and any duplicates, so a caller that does not want to test row order
// sorts the result first.
std::vector<std::string> Codigos(const TObjLstDto<TTipoPgDto>& lista) {
  std::vector<std::string> out;
  for (const TTipoPgDto* t : lista) out.push_back(t->CodTipoPg->Value());
  return out;
}

TEST(TTipoNFCeNames, EveryMemberNamesItsOrdinalAndTheGapsCarryPlaceholders) {
  const auto& nomes = TEnumNames<TTipoNFCe>::Names;
  ASSERT_EQ(nomes.size(), 100u);
  const struct {
    TTipoNFCe membro;
    const char* nome;
  } membros[] = {{TTipoNFCe::Sem, "Sem"},
                 {TTipoNFCe::Dinheiro, "Dinheiro"},
                 {TTipoNFCe::Cheque, "Cheque"},
                 {TTipoNFCe::CartaoCredito, "CartaoCredito"},
                 {TTipoNFCe::CartaoDebito, "CartaoDebito"},
                 {TTipoNFCe::CreditoLoja, "CreditoLoja"},
                 {TTipoNFCe::ValeAlimentacao, "ValeAlimentacao"},
                 {TTipoNFCe::ValeRefeicao, "ValeRefeicao"},
                 {TTipoNFCe::ValePresente, "ValePresente"},
                 {TTipoNFCe::ValeCombustivel, "ValeCombustivel"},
                 {TTipoNFCe::BoletoBancario, "BoletoBancario"},
                 {TTipoNFCe::DepositoBancario, "DepositoBancario"},
                 {TTipoNFCe::PagamentoInstantaneo, "PagamentoInstantaneo"},
                 {TTipoNFCe::TransferenciaBancaria, "TransferenciaBancaria"},
                 {TTipoNFCe::ProgramadeFidelidade, "ProgramadeFidelidade"},
                 {TTipoNFCe::SemPagamento, "SemPagamento"},
                 {TTipoNFCe::Outros, "Outros"}};
  // Collects the ordinals that have a member, so the loop below can treat the others as gaps: 17
  // of the 100 names are real and 83 must be placeholders.
  std::set<size_t> comNome;
  for (const auto& m : membros) {
    EXPECT_EQ(nomes[static_cast<size_t>(m.membro)], m.nome);
    comNome.insert(static_cast<size_t>(m.membro));
  }
  for (size_t i = 0; i < nomes.size(); ++i) {
    if (comNome.count(i)) continue;
    // Exactly fits five characters of prefix, two digits and the terminator. The index stays at
    // two digits because the size was asserted to be 100; index 6 gives null_06.
    char esperado[8];
    std::snprintf(esperado, sizeof esperado, "null_%02zu", i);
    EXPECT_EQ(nomes[i], esperado);
  }
}

TEST(TextosTipoNFCe, OneTextPerNamedCodeInCodeOrder) {
  const std::vector<std::string>& textos = TextosTipoNFCe();
  // One less than the 17 enum members: Sem, ordinal 0, has no text, so the list starts at 01.
  ASSERT_EQ(textos.size(), 16u);
  EXPECT_EQ(textos.front(), "[01] Dinheiro");
  EXPECT_EQ(textos[11], "[17] Pagamento Instantâneo (PIX)");
  EXPECT_EQ(textos.back(), "[99] Outros");
  // Every bracketed code is a member with a name of its own.
  for (const std::string& t : textos) {
    // Takes the two digits after the bracket, so "[17] Pagamento..." gives 17. Two digits cannot
    // exceed 99, which keeps the index within the 100 names.
    const int codigo = std::stoi(t.substr(1, 2));
    EXPECT_EQ(std::string(TEnumNames<TTipoNFCe>::Names[codigo]).rfind("null_", 0), std::string::npos) << t;
  }
}

// Only kinds T and C are rewritten. A telephone loses dots, hyphens and parentheses and gains +55
// unless it already starts with a plus; blanks inside such a number stay, as the third case shows.
// C loses its punctuation, while E, A and an empty kind pass through unchanged.
TEST(NormalizarChavePix, EachKindKeepsWhatItsKeyNeeds) {
  const struct {
    const char *tipo, *chave, *gravada;
  } casos[] = {
      {"T", "85987654321", "+5585987654321"},
      {"T", "85.98765-4321", "+5585987654321"},
      {"T", "+55 (85) 9.8765-4321", "+55 85 987654321"},
      {"T", "+5585987654321", "+5585987654321"},
      {"C", "123.456.789-09", "12345678909"},
      {"C", "12.345.678/0001-95", "12345678000195"},
      {"E", "loja.centro-1@exemplo.com.br", "loja.centro-1@exemplo.com.br"},
      {"A", "7d9f-0a1b.(x)", "7d9f-0a1b.(x)"},
      {"", "(85) 9.8765-4321", "(85) 9.8765-4321"},
  };
  for (const auto& c : casos) EXPECT_EQ(NormalizarChavePix(c.tipo, c.chave), c.gravada) << c.tipo << " " << c.chave;
}

class TipoPg : public PaymentsDbTest {};

TEST_F(TipoPg, CodigoEmUsoLooksAtOtherRowsOnly) {
  TTipoPgBlo blo(Conn());
  const int32_t idCredito = std::stoi(Valor("SELECT idTipoPg FROM tipo_pg WHERE codTipoPg = '03'"));
  // The second argument is the id of the row to leave out. Neither 0 nor -1 excludes the seeded
  // row, whereas its own id does, so a record being edited does not clash with itself. Codes
  // compare as text: "3" is not "03".
  EXPECT_TRUE(blo.CodigoEmUso("03", 0));
  EXPECT_TRUE(blo.CodigoEmUso("03", -1));
  EXPECT_FALSE(blo.CodigoEmUso("03", idCredito));
  EXPECT_TRUE(blo.CodigoEmUso("03", idCredito + 100));
  EXPECT_FALSE(blo.CodigoEmUso("3", 0));
  EXPECT_FALSE(blo.CodigoEmUso("' OR '1'='1", 0));
}

TEST_F(TipoPg, SelectAllReturnsTheSeedsAndFindMatchesTheCodeExactly) {
  TTipoPgBlo blo(Conn());
  TReturnObjLstDto<TTipoPgDto> r = blo.SelectAll();
  // Owns the list before the first assertion, because a failing ASSERT returns from the test and
  // would otherwise leak it.
  std::unique_ptr<TObjLstDto<TTipoPgDto>> lista(r.Value);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  std::vector<std::string> codigos = Codigos(*lista);
  std::sort(codigos.begin(), codigos.end());
  EXPECT_EQ(codigos, (std::vector<std::string>{"01", "02", "03", "04", "10", "99"}));

  // The postings' way: the rows move into a list that owns them.
  blo.SetObjectsOwnInList(false);
  TReturnObjLstDto<TTipoPgDto> semDono = blo.SelectAll();
  ASSERT_FALSE(semDono.HasError);
  TListaTipoPg tipos;
  // Ownership was switched off before this select, so deleting the source list leaves the rows
  // alive for tipos. With it still on, the pointers kept here would dangle after the delete.
  for (TTipoPgDto* t : *semDono.Value) tipos.Add(t);
  delete semDono.Value;
  ASSERT_EQ(tipos.Count(), 6);
  for (const char* naoAcha : {"1", " 01", "01 ", "", "5"}) EXPECT_EQ(tipos.Find(std::string(naoAcha)), nullptr) << naoAcha;
  TTipoPgDto* credito = tipos.Find(std::string("03"));
  ASSERT_NE(credito, nullptr);
  EXPECT_EQ(credito->Descricao->Value(), "CARTAO CREDITO");
  EXPECT_EQ(credito->TPag->Value(), TTipoNFCe::CartaoCredito);
  EXPECT_FALSE(credito->Parcelado->Value());
}

TEST_F(TipoPg, SelectionsByFiscalCode) {
  // Each row serves one case: 07 shares code 3 with the seeded 03, 06 holds 0, 08 holds a named
  // code no seed uses, and 09 holds 6, which has no member.
  Exec("INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('07', 'VISA PARCELADO', 'S', 3), "
       "('06', 'SEM CODIGO', 'N', 0), ('08', 'PIX', 'N', 17), ('09', 'SEIS', 'N', 6)");
  TTipoPgBlo blo(Conn());
  {
    TReturnObjLstDto<TTipoPgDto> r = blo.SelecionarPorTipoNFCe(TTipoNFCe::CartaoCredito);
    std::unique_ptr<TObjLstDto<TTipoPgDto>> lista(r.Value);
    ASSERT_FALSE(r.HasError) << r.Mensage;
    std::vector<std::string> codigos = Codigos(*lista);
    std::sort(codigos.begin(), codigos.end());
    EXPECT_EQ(codigos, (std::vector<std::string>{"03", "07"}));
  }
  {
    // A fiscal code that no row holds gives an empty list, not an error or a null pointer.
    TReturnObjLstDto<TTipoPgDto> r = blo.SelecionarPorTipoNFCe(TTipoNFCe::ValeRefeicao);
    std::unique_ptr<TObjLstDto<TTipoPgDto>> lista(r.Value);
    ASSERT_FALSE(r.HasError);
    EXPECT_EQ(lista->Count(), 0);
  }
  // The result is compared unsorted, so order counts: 08 follows 10 because its tPag is 17. 07 is
  // absent since 03 is the lower code for credit.
  TReturnObjLstDto<TTipoPgDto> r = blo.SelectDistinctTipoNFCe();
  std::unique_ptr<TObjLstDto<TTipoPgDto>> lista(r.Value);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  // One row per named code in use (the lowest code of credit); neither 0 nor the unnamed 6.
  EXPECT_EQ(Codigos(*lista), (std::vector<std::string>{"01", "02", "03", "04", "10", "08", "99"}));
}

TEST_F(TipoPg, StoredFiscalCodesReadBackAsMembers) {
  Exec("INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('17', 'PIX', 'S', 17), "
       "('06', 'SEIS', 'N', 6)");
  TTipoPgBlo blo(Conn());
  TReturnObjLstDto<TTipoPgDto> r = blo.SelectBy("codTipoPg", Variant("17"));
  std::unique_ptr<TObjLstDto<TTipoPgDto>> lista(r.Value);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  ASSERT_EQ(lista->Count(), 1);
  const TTipoPgDto& pix = *lista->First();
  EXPECT_EQ(pix.TPag->Value(), TTipoNFCe::PagamentoInstantaneo);
  EXPECT_EQ(pix.TPag->AsString(), "PagamentoInstantaneo");
  EXPECT_EQ(pix.TPag->AsInteger(), 17);
  EXPECT_TRUE(pix.Parcelado->Value());

  // A stored number without a member does not fail the read; its text is the placeholder from the
  // names table.
  TReturnObjLstDto<TTipoPgDto> seis = blo.SelectBy("codTipoPg", Variant("06"));
  std::unique_ptr<TObjLstDto<TTipoPgDto>> listaSeis(seis.Value);
  ASSERT_FALSE(seis.HasError);
  EXPECT_EQ(listaSeis->First()->TPag->AsString(), "null_06");
}

TEST_F(TipoPg, RecordWritesAddressTheRowByItsCode) {
  TTipoPgBlo blo(Conn());
  TTipoPgDto& r = *blo.Registro();
  r.CodTipoPg->SetValue("20");
  // The quote, backslash and percent sign must come back from the table unchanged.
  r.Descricao->SetValue("PIX O'BRIEN \\ 100%");
  r.Parcelado->SetValue(true);
  r.TPag->SetValue(TTipoNFCe::PagamentoInstantaneo);
  TReturnBoolean ins = blo.Insert();
  ASSERT_FALSE(ins.HasError) << ins.Mensage;
  EXPECT_EQ(ComitarELer("SELECT CONCAT_WS('|', descricao, parcelado, tPag) FROM tipo_pg WHERE codTipoPg = '20'"),
            "PIX O'BRIEN \\ 100%|S|17");
  r.TPag->SetValue(TTipoNFCe::Outros);
  ASSERT_FALSE(blo.Update().HasError);
  EXPECT_EQ(Valor("SELECT tPag FROM tipo_pg WHERE codTipoPg = '20'"), "99");
  // The seeded row plus the one just updated. An update that missed its key condition would have
  // changed more rows.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM tipo_pg WHERE tPag = 99"), "2");
  ASSERT_FALSE(blo.Delete().HasError);
  // Back to the six seeds, so the delete removed the row with code 20 and no other.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM tipo_pg"), "6");
}

}  // namespace
