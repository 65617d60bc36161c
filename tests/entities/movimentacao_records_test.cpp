/*
 * Holds the in-memory movement records to their contract without a database: defaults after
 * construction and after Clear, the item total, deep copies, lookup by item number, conversion
 * between codes and enumerations, and the number and date check of an AIDF. Objects made with a
 * bare new are handed to a list and left to it, so a test deletes one itself only when the list
 * refused it. The last test works on a routine installed for the whole process, so it has to put
 * null back when it is done.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "entities/aidf_dto.h"
#include "entities/constantes.h"
#include "entities/contas_origem.h"
#include "entities/movimentacao.h"
#include "support/currency_text.h"

namespace {

TEST(TMovimentacao, NewAndClearedRecordsHoldTheDefaults) {
  TMovimentacao m;
  // One lambda serves both the fresh and the cleared record, so the constructor and Clear cannot
  // drift apart in the defaults they give.
  auto check = [](const TMovimentacao& r) {
    EXPECT_EQ(r.StMov, "M");
    EXPECT_EQ(r.TpNota, "-");
    EXPECT_EQ(r.TpEmissao, "1");
    EXPECT_EQ(r.ModoMov, "");
    EXPECT_EQ(r.IdMovimentacao, 0);
    EXPECT_EQ(r.DtEmissao, 0);
    EXPECT_EQ(r.TotalLiquido, Currency());
    EXPECT_EQ(r.Itens()->Count(), 0);
    EXPECT_EQ(r.LstNFRef()->Count(), 0);
  };
  check(m);

  // Each value set here differs from its default; otherwise a Clear that skipped the field would
  // still pass. The lists get one element each for the same reason.
  m.StMov = "E";
  m.TpNota = "NFe";
  m.ModoMov = "S";
  m.IdMovimentacao = 9;
  m.DtEmissao = EncodeDate(2024, 5, 1);
  m.TotalLiquido = C("10");
  m.Itens()->Add(new TItemMovimentacaoDto());
  m.LstNFRef()->Add(new TNotasReferenciadas());
  m.Clear();
  check(m);
}

TEST(TItemMovimentacaoDto, NewAndClearedItemsHoldTheDefaults) {
  TItemMovimentacaoDto item;
  EXPECT_EQ(item.Cancelado, "N");
  EXPECT_EQ(item.ItensGrade()->Count(), 0);
  item.Cancelado = "S";
  item.Qtde = C("2");
  item.ItensGrade()->Add(new TItensGradeDto());
  item.Clear();
  EXPECT_EQ(item.Cancelado, "N");
  EXPECT_EQ(item.Qtde, Currency());
  EXPECT_EQ(item.ItensGrade()->Count(), 0);
}

// Worked through: 1.235 x 9.99 = 12.33765, less 0.50, plus 0.20, gives about 12.0377. Rounding to
// cents makes 12.04, cutting off makes 12.03. Only type C, in either letter case, is cut; an empty
// type rounds like the others.
TEST(TItemMovimentacaoDto, GetTotalTruncatesOnlyFuel) {
  struct Case {
    const char* tipo;
    const char* total;
  };
  const Case cases[] = {{"P", "12.04"}, {"", "12.04"}, {"S", "12.04"}, {"C", "12.03"}, {"c", "12.03"}};
  for (const Case& c : cases) {
    TItemMovimentacaoDto item;
    item.Tipo = c.tipo;
    item.Qtde = C("1.235");
    item.ValUn = C("9.99");
    item.ValDesconto = C("0.50");
    item.ValAcrescimo = C("0.20");
    item.ValFrete = C("7");  // freight, insurance and other expenses stay out of the total
    item.ValSeguro = C("3");
    item.ValOutrasDespesas = C("1");
    EXPECT_EQ(item.GetTotal(), C(c.total)) << c.tipo;
  }
}

// Grades are left behind on purpose of the contract: the copy starts with an empty list object of
// its own, while the original keeps its one grade. Code that needs the grades in a copy must add
// them itself.
TEST(TItemMovimentacaoDto, CloneCopiesTheValuesButNotTheGrades) {
  TItemMovimentacaoDto item;
  item.IdProduto = 7;
  item.Nome = "Arroz";
  item.Qtde = C("3");
  item.MedDVal = EncodeDate(2025, 1, 31);
  item.Comb_CODIF = "X1";
  item.ItensGrade()->Add(new TItensGradeDto());

  std::unique_ptr<TItemMovimentacaoDto> copia = item.Clone();
  EXPECT_EQ(copia->IdProduto, 7);
  EXPECT_EQ(copia->Nome, "Arroz");
  EXPECT_EQ(copia->Qtde, C("3"));
  EXPECT_EQ(copia->MedDVal, EncodeDate(2025, 1, 31));
  EXPECT_EQ(copia->Comb_CODIF, "X1");
  EXPECT_EQ(copia->ItensGrade()->Count(), 0);
  EXPECT_NE(copia->ItensGrade(), item.ItensGrade());
  EXPECT_EQ(item.ItensGrade()->Count(), 1);
}

// Unlike the grades of an item, the items and referenced documents of a movement do travel with
// Clone. They arrive as new objects with equal values, which is why the pointers are compared for
// difference and the fields for equality.
TEST(TMovimentacao, CloneCopiesItemsAndReferencedDocumentsOneByOne) {
  TMovimentacao m;
  m.TpNota = "NFe";
  m.NumNf = 42;
  m.NomePessoa = "Cliente";
  auto* item = new TItemMovimentacaoDto();
  item->IdItem = 1;
  item->ValUn = C("2.5");
  m.Itens()->Add(item);
  auto* nota = new TNotasReferenciadas();
  nota->Tipo = nfrNFe;
  nota->RefNFe = std::string(44, '1');
  m.LstNFRef()->Add(nota);

  std::unique_ptr<TMovimentacao> copia = m.Clone();
  EXPECT_EQ(copia->TpNota, "NFe");
  EXPECT_EQ(copia->NumNf, 42);
  EXPECT_EQ(copia->NomePessoa, "Cliente");
  ASSERT_EQ(copia->Itens()->Count(), 1);
  ASSERT_EQ(copia->LstNFRef()->Count(), 1);
  EXPECT_NE(copia->Itens()->GetObject(0), item);
  EXPECT_EQ(copia->Itens()->GetObject(0)->IdItem, 1);
  EXPECT_EQ(copia->Itens()->GetObject(0)->ValUn, C("2.5"));
  EXPECT_NE(copia->LstNFRef()->GetObject(0), nota);
  EXPECT_EQ(copia->LstNFRef()->GetObject(0)->Tipo, nfrNFe);
  EXPECT_EQ(copia->LstNFRef()->GetObject(0)->RefNFe, nota->RefNFe);

  // The copy lives on its own.
  copia->Itens()->GetObject(0)->IdItem = 5;
  // Had the copy shared its item with the original, the 5 just written would show up here instead
  // of 1.
  EXPECT_EQ(item->IdItem, 1);
}

TEST(TListaItemMovimentacao, FindGivesTheFirstItemWithTheNumber) {
  TListaItemMovimentacao lista;
  EXPECT_EQ(lista.Find(1), nullptr);
  auto* primeiro = new TItemMovimentacaoDto();
  primeiro->IdItem = 2;
  auto* segundo = new TItemMovimentacaoDto();
  segundo->IdItem = 2;
  auto* outro = new TItemMovimentacaoDto();
  outro->IdItem = 3;
  // The order of adding matters: two items share number 2, and the one added earlier must be
  // found. An empty list and an unknown number both give null rather than an error.
  lista.Add(outro);
  lista.Add(primeiro);
  lista.Add(segundo);
  EXPECT_EQ(lista.Find(2), primeiro);
  EXPECT_EQ(lista.Find(3), outro);
  EXPECT_EQ(lista.Find(4), nullptr);
}

TEST(TListaItemMovimentacao, SetObjectReplacesTheElement) {
  TListaItemMovimentacao lista;
  lista.Add(new TItemMovimentacaoDto());
  auto* novo = new TItemMovimentacaoDto();
  novo->IdItem = 9;
  lista.SetObject(0, novo);
  EXPECT_EQ(lista.Count(), 1);
  EXPECT_EQ(lista.GetObject(0), novo);
  auto* fora = new TItemMovimentacaoDto();
  // With one element the only valid index is 0, so 1 is already outside. The refused object was
  // not taken over by the list, hence the delete that follows.
  EXPECT_THROW(lista.SetObject(1, fora), EOutOfRange);
  delete fora;
}

TEST(Constantes, CodesCompareWithLetterCase) {
  struct Case {
    const char* codigo;
    int tipo;
  };
  // The stored code is not always the enumeration's name: tnNFVC is written NVC, and the text NFVC
  // is no code at all. The empty string is unknown too, whereas the dash is a real code, tnSem.
  const Case cases[] = {{"NFe", tnNFe},  {"nfe", kSemCodigo}, {"NFE", kSemCodigo}, {"NVC", tnNFVC},
                        {"NFVC", kSemCodigo}, {"-", tnSem},    {"CFe", tnCFe},      {"NFCe", tnNFCe},
                        {"VB", tnVB},    {"", kSemCodigo},    {"CF", tnCF}};
  for (const Case& c : cases) EXPECT_EQ(StrToTipoNota(c.codigo), c.tipo) << c.codigo;
  EXPECT_EQ(StrToModoMov("E"), mmEntrada);
  EXPECT_EQ(StrToModoMov("e"), kSemCodigo);
  EXPECT_EQ(TipoNotaToStr(tnNFVC), "NVC");
  EXPECT_EQ(ModoMovToStr(mmSem), "-");
  // A value outside the enumeration turns into an empty string instead of failing, so kSemCodigo
  // survives a trip through the text form: empty text reads back as kSemCodigo.
  EXPECT_EQ(TipoNotaToStr(static_cast<TTipoNota>(kSemCodigo)), "");
}

TEST(TAidfDto, CanInsertInvoiceChecksRangeThenValidity) {
  TAidfDto aidf;
  aidf.NumInicial = 1;
  aidf.NumFinal = 500;
  aidf.DtInicio = EncodeDate(2024, 1, 1);
  aidf.DtFim = EncodeDate(2024, 12, 31);
  struct Case {
    int numero;
    TDateTime data;
    const char* mensagem;  // empty: fits
  };
  // Both ends of the number range and of the validity period belong to it. When number and date
  // are both wrong, only the message about the number is reported.
  const Case cases[] = {
      {500, EncodeDate(2024, 12, 31), ""},
      {500, EncodeDateTime(2024, 12, 31, 15, 0, 0), ""},  // the last valid day at any hour
      {1, EncodeDate(2024, 1, 1), ""},
      {501, EncodeDate(2024, 6, 1), "Número maior que o número Final da AIDF"},
      {0, EncodeDate(2024, 6, 1), "Número menor que o número inicial da AIDF"},
      {0, EncodeDate(2023, 6, 1), "Número menor que o número inicial da AIDF"},  // the number goes first
      {10, EncodeDate(2025, 1, 1), "Data maior que a data final da validade do AIDF"},
      {10, EncodeDateTime(2023, 12, 31, 23, 59, 0), "Data menor que a data inicial da validade do AIDF"},
  };
  for (const Case& c : cases) {
    TReturnBoolean r = aidf.CanInsertInvoice(c.numero, c.data);
    // The expected message doubles as the expected outcome: an empty one means the invoice fits,
    // so HasError must be false and Value true, and the other way round for a text.
    const bool cabe = std::string(c.mensagem).empty();
    EXPECT_EQ(r.HasError, !cabe) << c.numero << " " << c.mensagem;
    EXPECT_EQ(r.Value, cabe) << c.numero;
    EXPECT_EQ(r.Mensage, c.mensagem) << c.numero;
  }
}

TEST(CancelarContasOrigem, WithoutAnInstalledRoutineIsAProgrammingError) {
  SetCancelarContasOrigem(nullptr);
  EXPECT_THROW(CancelarContasOrigem(toMovimentacao, false, 1), std::logic_error);

  int chamadas = 0;
  SetCancelarContasOrigem([&](TTipoOrigem origem, bool somenteAvisar, int64_t id) {
    ++chamadas;
    EXPECT_EQ(origem, toMovimentacao);
    EXPECT_FALSE(somenteAvisar);
    // An id above the 32-bit range shows that it reaches the routine without being narrowed on the
    // way.
    EXPECT_EQ(id, 5000000000);
    return true;
  });
  EXPECT_TRUE(CancelarContasOrigem(toMovimentacao, false, 5000000000));
  EXPECT_EQ(chamadas, 1);
  // The installed lambda holds a reference to the local counter, so it must be removed before the
  // function ends; a later call would otherwise write to a dead variable.
  SetCancelarContasOrigem(nullptr);
}

}  // namespace
