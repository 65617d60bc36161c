/*
 * Exercises a list template that owns or borrows DTOs and can mirror them in an in-memory table.
 * Changes are driven from both ends: adding, altering or removing a DTO has to show in the rows,
 * and appending, editing or deleting a row has to show in the DTOs. A running number ties the two
 * together, held by the DTO's fields as RegId and by the row as _index. Searching, sorting,
 * ownership and refused calls are checked too, partly on lists without a table. Several tests read
 * the static count of living DTOs, so a DTO leaked by one test upsets later ones in the same
 * process.
 */
#include "persistence/obj_lst_dto.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "test_dtos.h"

namespace {

using db::TFieldKind;
using db::TFieldType;
using db::TMemTable;

using TPessoas = TObjLstDto<TPessoaTesteDto>;

// Returns a raw pointer that nobody owns yet. An owning list frees it once added; elsewhere the
// caller has to wrap it, as the unique_ptr tests do.
TPessoaTesteDto* Pessoa(int32_t id, const std::string& nome) {
  auto* dto = new TPessoaTesteDto();
  dto->IdPessoa->SetValue(id);
  dto->RazaoSocial->SetValue(nome);
  return dto;
}

// Reads the order from the list itself, not from the table, so tests that use it check the row
// count separately.
std::vector<int32_t> Ids(const TPessoas& list) {
  std::vector<int32_t> ids;
  for (const TPessoaTesteDto* dto : list) ids.push_back(dto->IdPessoa->Value());
  return ids;
}

TEST(ObjLstDto, ColumnsOfAnEnumerationField) {
  // The first flag asks for the mirror table and the second makes the list own its DTOs. Without
  // the first, FDMenTable() is null, as RefusedOperations checks.
  TObjLstDto<TEnumOnlyDto> list(true, true);
  TMemTable& table = *list.FDMenTable();
  EXPECT_EQ(table.Name(), "fdmTEnumOnlyDto");
  EXPECT_EQ(list.DataSource()->Name(), "dsTEnumOnlyDto");
  EXPECT_EQ(list.DataSource()->DataSet(), &table);
  EXPECT_EQ(list.IndexFieldName(), "_index");
  ASSERT_EQ(table.FieldCount(), 3);
  EXPECT_EQ(table.Fields(0).FieldName(), "_index");
  EXPECT_EQ(table.Fields(0).DataType(), TFieldType::ftLargeint);
  EXPECT_FALSE(table.Fields(0).Visible());
  EXPECT_EQ(table.Fields(0).DisplayLabel(), "");
  // One enumeration field yields two columns: a visible text column computed from the value, then
  // a hidden integer column that stores the ordinal.
  EXPECT_EQ(table.Fields(1).FieldName(), "tipo_calc");
  EXPECT_EQ(table.Fields(1).FieldKind(), TFieldKind::fkInternalCalc);
  EXPECT_EQ(table.Fields(1).DataType(), TFieldType::ftString);
  EXPECT_TRUE(table.Fields(1).Visible());
  EXPECT_EQ(table.Fields(1).DisplayLabel(), "Tipo");
  EXPECT_EQ(table.Fields(1).DisplayWidth(), 10);
  EXPECT_EQ(table.Fields(2).FieldName(), "tipo");
  EXPECT_EQ(table.Fields(2).DataType(), TFieldType::ftInteger);
  EXPECT_FALSE(table.Fields(2).Visible());
  EXPECT_EQ(table.Fields(2).Name(), "fdmTEnumOnlyDtotipo");

  auto* dto = new TEnumOnlyDto();
  dto->Tipo->SetValue(TTipoTeste::Dinheiro);
  list.Add(dto);
  // Nothing moves the cursor after Add, so this also shows that the table is left on the row just
  // added.
  EXPECT_EQ(table.FieldByName("tipo").AsInteger(), 1);
  EXPECT_EQ(table.FieldByName("tipo_calc").AsString(), "Dinheiro");
  // The text is matched without regard to case: "cheque" gives ordinal 2, and the text column
  // shows the enumeration's own spelling, "Cheque".
  dto->Tipo->StrToEnum("cheque");
  EXPECT_EQ(table.FieldByName("tipo").AsInteger(), 2);
  EXPECT_EQ(table.FieldByName("tipo_calc").AsString(), "Cheque");
}

TEST(ObjLstDto, ColumnsFollowTheFields) {
  TPessoas list(true, true);
  TMemTable& table = *list.FDMenTable();
  std::vector<std::string> names;
  for (int i = 0; i < table.FieldCount(); ++i) names.push_back(table.Fields(i).FieldName());
  // Nine DTO fields give eleven columns: _index, one for each of the eight plain fields and two
  // for the enumeration. The whole list is compared in order, so a new field in the DTO has to be
  // entered here as well.
  EXPECT_EQ(names, (std::vector<std::string>{"_index", "idPessoa", "razaoSocial", "dtNascimento", "ativo",
                                              "limiteCredito", "codigo", "hora", "momento", "tipo_calc", "tipo"}));
  const db::TMemField& razao = table.FieldByName("razaoSocial");
  EXPECT_EQ(razao.DataType(), TFieldType::ftString);
  EXPECT_EQ(razao.Size(), db::kDefaultStringSize);
  EXPECT_EQ(razao.DisplayWidth(), 12);  // the label's length: no size of its own
  EXPECT_TRUE(razao.Visible());
  EXPECT_FALSE(table.FieldByName("idPessoa").Visible());  // no caption
  const db::TMemField& limite = table.FieldByName("limiteCredito");
  EXPECT_EQ(limite.DataType(), TFieldType::ftBCD);
  EXPECT_EQ(limite.DisplayFormat(), "0.00");
  EXPECT_FALSE(limite.IsCurrency());
  EXPECT_EQ(limite.DisplayWidth(), 19);
  EXPECT_EQ(table.FieldByName("ativo").DataType(), TFieldType::ftBoolean);
  EXPECT_EQ(table.FieldByName("codigo").DataType(), TFieldType::ftLargeint);
  EXPECT_EQ(table.FieldByName("dtNascimento").DataType(), TFieldType::ftDate);
  EXPECT_EQ(table.FieldByName("hora").DataType(), TFieldType::ftTime);
  EXPECT_EQ(table.FieldByName("momento").DataType(), TFieldType::ftDateTime);
}

TEST(ObjLstDto, RowsTakeTheDtosValuesAndNumbers) {
  TPessoas list(true, true);
  TMemTable& table = *list.FDMenTable();
  TPessoaTesteDto* first = Pessoa(10, "Ana");
  // Set before Add, so the value reaches the row through the filling done by Add and not through a
  // later change.
  first->Ativo->SetValue(true);
  list.Add(first);
  list.Add(Pessoa(20, "Bia"));
  EXPECT_EQ(table.RecordCount(), 2);
  // Add writes the same number into the fields of one DTO, here checked on two of them, and it
  // equals that row's _index.
  EXPECT_EQ(first->IdPessoa->RegId(), 1);
  EXPECT_EQ(first->Tipo->RegId(), 1);
  EXPECT_EQ(list[1]->IdPessoa->RegId(), 2);
  table.First();
  EXPECT_EQ(table.FieldByName("_index").AsLargeInt(), 1);
  EXPECT_EQ(table.FieldByName("razaoSocial").AsString(), "Ana");
  EXPECT_TRUE(table.FieldByName("ativo").AsBoolean());
  EXPECT_TRUE(table.FieldByName("dtNascimento").IsNull());  // the empty date stays null
  EXPECT_FALSE(table.FieldByName("codigo").IsNull());       // a null number shows its default
  table.Next();
  EXPECT_EQ(table.FieldByName("_index").AsLargeInt(), 2);

  list.Clear();
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_EQ(TPessoaTesteDto::alive, 0);
  // Clear empties the table without resetting the numbering: two rows came before, so this one
  // gets 3 while its list position is 0. Never use _index as a position.
  list.Add(Pessoa(30, "Cid"));
  EXPECT_EQ(table.FieldByName("_index").AsLargeInt(), 3);  // the counter goes on
}

TEST(ObjLstDto, ChangesInCodeReachTheRowAtOnce) {
  TPessoas list(true, true);
  TMemTable& table = *list.FDMenTable();
  list.Add(Pessoa(10, "Ana"));
  TPessoaTesteDto* second = Pessoa(20, "Bia");
  list.Add(second);
  // Parks the cursor on the other row, so the checks below prove that setting a field moves the
  // table to the row of the changed DTO. Code that walks the table while setting fields has to
  // reckon with that.
  table.First();

  second->RazaoSocial->SetValue("Beatriz");
  second->DtNascimento->SetValue(EncodeDate(1980, 5, 2));
  EXPECT_EQ(table.FieldByName("_index").AsLargeInt(), 2);
  EXPECT_EQ(table.FieldByName("razaoSocial").AsString(), "Beatriz");
  EXPECT_EQ(table.FieldByName("dtNascimento").AsDateTime(), EncodeDate(1980, 5, 2));
  second->RazaoSocial->SetIsNull();
  EXPECT_TRUE(table.FieldByName("razaoSocial").IsNull());
  EXPECT_EQ(second->State(), TState::Insert);  // the table's own echo marks nothing more
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(table.RecordCount(), 2);
}

TEST(ObjLstDto, RowsAppendedThroughTheTableBecomeDtos) {
  TPessoas list(true, true);
  TMemTable& table = *list.FDMenTable();
  list.Add(Pessoa(10, "Ana"));

  table.Append();
  table.FieldByName("idPessoa").SetValue(Variant(int32_t{77}));
  table.FieldByName("razaoSocial").SetValue(Variant("Nova"));
  table.FieldByName("limiteCredito").SetValue(Variant(Currency::Parse("12.5")));
  // Written to the hidden ordinal column, not to the computed text; 2 comes back as Cheque below.
  table.FieldByName("tipo").SetValue(Variant(int32_t{2}));
  // Post is the step that turns the row into a DTO, numbers it and puts it in the list.
  table.Post();

  ASSERT_EQ(list.Count(), 2);
  TPessoaTesteDto* made = list[1];
  EXPECT_EQ(made->IdPessoa->Value(), 77);
  EXPECT_EQ(made->RazaoSocial->Value(), "Nova");
  EXPECT_EQ(made->LimiteCredito->Value(), Currency::Parse("12.5"));
  EXPECT_EQ(made->Tipo->Value(), TTipoTeste::Cheque);
  EXPECT_FALSE(made->Codigo->IsNull());     // a null number column reads as zero
  EXPECT_TRUE(made->DtNascimento->IsNull());  // a null date column is left alone
  // A DTO made from a row starts as New, while the one built in code in the previous test reads
  // Insert.
  EXPECT_EQ(made->State(), TState::New);
  EXPECT_EQ(made->IdPessoa->RegId(), 2);
  EXPECT_EQ(table.FieldByName("_index").AsLargeInt(), 2);
  // GetObject follows the table's cursor, which stays on the posted row.
  EXPECT_EQ(list.GetObject(), made);

  made->RazaoSocial->SetValue("Depois");  // the new DTO is mirrored as well
  EXPECT_EQ(table.FieldByName("razaoSocial").AsString(), "Depois");
}

TEST(ObjLstDto, ARowThatCannotBecomeADtoIsNotPosted) {
  TPessoas list(true, true);
  TMemTable& table = *list.FDMenTable();
  table.Append();
  table.FieldByName("tipo").SetValue(Variant(int32_t{9}));  // no such ordinal
  // The failure has to leave no half-made result: no DTO in the list, none left alive, no row
  // stored, and the table still in insert mode so the entry can be corrected or cancelled.
  EXPECT_THROW(table.Post(), EAbort);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_EQ(table.State(), db::TDataSetState::dsInsert);
  EXPECT_EQ(TPessoaTesteDto::alive, 0);
}

TEST(ObjLstDto, RowsEditedOrDeletedThroughTheTableReachTheDtos) {
  TPessoas list(true, true);
  TMemTable& table = *list.FDMenTable();
  list.Add(Pessoa(10, "Ana"));
  TPessoaTesteDto* second = Pessoa(20, "Bia");
  list.Add(second);
  // Starts from a settled state, so the Update seen below can come from nothing but the edit made
  // through the table.
  second->SetState(TState::Ready);

  ASSERT_TRUE(table.Locate("_index", Variant(int64_t{2})));
  EXPECT_EQ(list.GetObject(), second);
  table.Edit();
  table.FieldByName("razaoSocial").SetValue(Variant("Bianca"));
  table.Post();
  EXPECT_EQ(second->RazaoSocial->Value(), "Bianca");
  EXPECT_EQ(second->State(), TState::Update);

  // Moves from Bia's row to Ana's. Deleting it shifts the second DTO to position 0 and leaves one
  // alive.
  table.First();
  table.Delete();  // frees its DTO: the list owns them
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], second);
  EXPECT_EQ(TPessoaTesteDto::alive, 1);
}

TEST(ObjLstDto, InsertAppendsAndExtractKeepsTheDtoAlive) {
  TPessoas list(true, true);
  TMemTable& table = *list.FDMenTable();
  list.Add(Pessoa(1, "a"));
  list.Add(Pessoa(2, "b"));
  // The requested position is ignored: asked for 0, the DTO with id 3 still lands last, in the
  // list and in the table alike. InsertRange below does the same with 4 and 5.
  list.Insert(0, Pessoa(3, "c"));
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{1, 2, 3}));
  table.Last();
  EXPECT_EQ(table.FieldByName("idPessoa").AsInteger(), 3);
  list.InsertRange(0, {Pessoa(4, "d"), Pessoa(5, "e")});
  list.AddRange({Pessoa(6, "f")});
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));

  // Extract passes ownership to the caller and drops the row, hence the unique_ptr; Delete and
  // Remove free the DTO instead.
  std::unique_ptr<TPessoaTesteDto> extracted(list.Extract(list[1]));
  ASSERT_TRUE(extracted);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{1, 3, 4, 5, 6}));
  EXPECT_EQ(table.RecordCount(), 5);
  EXPECT_FALSE(table.Locate("idPessoa", Variant(int32_t{2})));
  extracted->RazaoSocial->SetValue("fora");  // no longer reported to the list
  EXPECT_FALSE(table.Locate("razaoSocial", Variant("fora")));
  // A DTO that is not in the list gives null here, whereas Remove throws for one and Extract by
  // position throws when out of range.
  EXPECT_EQ(list.Extract(extracted.get()), nullptr);

  list.Delete(0);
  // The ids were 1, 3, 4, 5, 6. Delete(0) took 1, so list[0] is now 3, and 4, 5, 6 remain.
  list.Remove(list[0]);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{4, 5, 6}));
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_EQ(TPessoaTesteDto::alive, 4);  // three in the list, one extracted
  // By position too, leaving the table with it.
  std::unique_ptr<TPessoaTesteDto> first(list.Extract(0));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->IdPessoa->Value(), 4);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(table.RecordCount(), 2);
  EXPECT_THROW(list.Extract(9), EOutOfRange);
}

TEST(ObjLstDto, RemovalsOutsideTheListChangeNothing) {
  TPessoas list(true, true);
  list.Add(Pessoa(1, "a"));
  // Lives on the stack, so Remove has to detect that it is not in the list before freeing
  // anything; deleting it would be undefined behaviour.
  TPessoaTesteDto stranger;
  EXPECT_THROW(list.Delete(1), EOutOfRange);
  EXPECT_THROW(list.Delete(-1), EOutOfRange);
  EXPECT_THROW(list.Remove(&stranger), EOutOfRange);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.FDMenTable()->RecordCount(), 1);
}

// Ownership in the types: the owning list takes what it is given, and one that owns nothing refuses it (freed).
TEST(ObjLstDto, AnOwningListTakesAUniquePtrAndANonOwningOneRefusesIt) {
  {
    // The inner scope ends the list's life before the count is read, so the zero below proves that
    // its destructor freed the DTO.
    TPessoas list(true, true);
    EXPECT_EQ(list.Add(std::unique_ptr<TPessoaTesteDto>(Pessoa(1, "Ana"))), 0);
    EXPECT_EQ(list.FDMenTable()->RecordCount(), 1);
    EXPECT_EQ(TPessoaTesteDto::alive, 1);
  }
  EXPECT_EQ(TPessoaTesteDto::alive, 0);
  TPessoas alheia(true, false);
  // The unique_ptr still frees the DTO when the call throws, and no row may be left behind for it.
  EXPECT_THROW(alheia.Add(std::unique_ptr<TPessoaTesteDto>(Pessoa(2, "Bia"))), std::logic_error);
  EXPECT_EQ(alheia.Count(), 0);
  EXPECT_EQ(alheia.FDMenTable()->RecordCount(), 0);
  // The same refusal in the plain list type, which shows that it does not depend on the table.
  TObjLst<TPessoaTesteDto> simples(false);
  EXPECT_THROW(simples.Add(std::unique_ptr<TPessoaTesteDto>(Pessoa(3, "Cid"))), std::logic_error);
  EXPECT_EQ(TPessoaTesteDto::alive, 0);
}

TEST(ObjLstDto, ANonOwningListLeavesItsDtosAliveAndDetached) {
  // Declared outside the list's scope so that it outlives the list; its fields are examined
  // afterwards.
  TPessoaTesteDto kept;
  kept.IdPessoa->SetValue(1);
  {
    TPessoas list(true, false);
    list.Add(&kept);
    EXPECT_EQ(kept.IdPessoa->RegId(), 1);
    // Delete on a list that owns nothing must only let go, since the DTO is a local variable. It
    // is added again so that the list's destructor has something to detach too.
    list.Delete(0);
    list.Add(&kept);
  }
  kept.RazaoSocial->SetValue("depois da lista");  // the list is gone: nothing may call it
  EXPECT_EQ(kept.IdPessoa->RegId(), 0);
  EXPECT_FALSE(kept.RazaoSocial->OnUpdateDataSetField());
}

TEST(ObjLstDto, FindAndLocate) {
  TPessoas list;
  list.Add(Pessoa(1, "Mercado Central"));
  list.Add(Pessoa(2, "Padaria Central"));
  list.Add(Pessoa(12, "mercadinho"));

  EXPECT_EQ(list.Find("IdPessoa", Variant(int32_t{2})), list[1]);
  EXPECT_EQ(list.Find("IdPessoa", Variant("12")), list[2]);  // compared as text
  // Without options the comparison is exact, so the lower-case text does not match "Padaria
  // Central".
  EXPECT_EQ(list.Find("RazaoSocial", Variant("padaria central")), nullptr);
  // A free-standing field can name the column to search. One whose column is unknown to the DTO
  // gives null, unlike an unknown property name, which throws.
  TIntegerField campo(nullptr, "idPessoa", "", TKeyField::Normal, 0);
  EXPECT_EQ(list.Find(campo, Variant(int32_t{12})), list[2]);
  TIntegerField outro(nullptr, "outro", "", TKeyField::Normal, 0);
  EXPECT_EQ(list.Find(outro, Variant(int32_t{12})), nullptr);

  struct Case {
    std::string key;
    TLocateOptions options;
    int found;  // position, -1 for none
  };
  // A partial key matches anywhere in the text, not just at its start: "ria cen" is found inside
  // "Padaria Central" once case is ignored. When several DTOs match, the first wins, so a partial
  // "Central" gives 0 although position 1 contains it too.
  for (const Case& c : std::vector<Case>{{"Central", 0, -1},
                                         {"Central", loPartialKey, 0},
                                         {"Padaria Central", 0, 1},
                                         {"MERCADINHO", 0, -1},
                                         {"MERCADINHO", loCaseInsensitive, 2},
                                         {"ria cen", loPartialKey | loCaseInsensitive, 1},
                                         {"ria cen", loPartialKey, -1}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(list.Locate("RazaoSocial", Variant(c.key), c.options), c.found >= 0);
    // Registro holds the DTO of the latest Locate. A failed search clears it, so an earlier hit is
    // not left standing.
    EXPECT_EQ(list.Registro(), c.found >= 0 ? list[c.found] : nullptr);
  }

  // The second name is the column name of an existing property. It is refused as well, because
  // property names are matched with their exact case.
  for (const char* property : {"Nome", "razaoSocial"}) {
    try {
      list.Find(property, Variant("x"));
      ADD_FAILURE() << property;
    } catch (const EParamError& e) {
      EXPECT_NE(e.Message().find(property), std::string::npos);
    }
    EXPECT_THROW(list.Locate(property, Variant("x")), EParamError);
    EXPECT_THROW(list.Sort(property, TOrdem::Crescente), EParamError);
  }
}

TEST(ObjLstDto, SortComparesTheSqlTexts) {
  TPessoas list;
  for (int32_t id : {9, 10, 2}) list.Add(Pessoa(id, Concat("p", std::to_string(id))));
  list.Sort("IdPessoa", TOrdem::Crescente);
  // Ids are ordered as text, character by character: "10" comes before "2", and "2" before "9".
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{10, 2, 9}));
  list.Sort("IdPessoa", TOrdem::Decrecente);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{9, 2, 10}));
  TIntegerField campo(nullptr, "idPessoa", "", TKeyField::Normal, 0);
  list.Sort(campo, TOrdem::Crescente);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{10, 2, 9}));
  list.Sort(campo, TOrdem::Decrecente);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{9, 2, 10}));

  TPessoas empty;
  // An empty list returns before looking at the name, so "Nome", which throws on a filled list,
  // passes here.
  empty.Sort("Nome", TOrdem::Crescente);  // nothing to sort
  empty.Sort(campo, TOrdem::Crescente);
  EXPECT_EQ(empty.First(), nullptr);
}

TEST(ObjLstDto, RefusedOperations) {
  TPessoas list(true, true);
  TPessoas other;
  // Compares the whole message, so rewording one in the list breaks this test. Reaching
  // ADD_FAILURE means that the call did not throw.
  auto expectText = [](const std::function<void()>& call, const std::string& text) {
    try {
      call();
      ADD_FAILURE() << text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), text);
    }
  };
  TPessoaTesteDto dto;
  expectText([&] { list.ExtractItem(&dto, TDirection::FromBeginning); }, "Função indisponível");
  expectText([&] { list.RemoveItem(&dto, TDirection::FromEnd); }, "Função indisponível");
  expectText([&] { list.DeleteRange(0, 1); }, "Função indisponível");
  // Refused for another list as the source, although the overloads taking a braced set of DTOs
  // work, as shown earlier.
  expectText([&] { list.InsertRange(0, other); }, "Função indisponível");
  expectText([&] { list.AddRange(other); }, "Função inacessível");

  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.GetObject(), nullptr);
  EXPECT_EQ(other.GetObject(), nullptr);  // no table at all
  EXPECT_EQ(other.FDMenTable(), nullptr);
  EXPECT_EQ(other.IndexFieldName(), "");
}

// A DTO class with a calculated column and its own calculated-fields handler.
class TComTotalDto : public TDto {
 public:
  TComTotalDto() {
    Preco = AddField<TCurrencyField>("Preco", "preco", "Preço", 2, Currency(0), TKeyField::Normal);
    Total = AddField<TCurrencyField>("Total", "total", "Total", 2, Currency(0), TKeyField::Calculated);
    // The handler is set per DTO class and is run by the table, so it is static and receives just
    // the table, with no DTO at hand.
    SetOnCalcFields(&TComTotalDto::CalcFields);
  }
  static void CalcFields(TMemTable& DataSet) {
    // Reads and writes columns by name on the row being calculated; the DTO's own Total field is
    // not touched.
    DataSet.FieldByName("total").SetValue(Variant(DataSet.FieldByName("preco").AsCurrency() + Currency(1)));
  }
  std::string GetTableName() const override { return "totais"; }
  TCurrencyField* Preco;
  TCurrencyField* Total;
};

TEST(ObjLstDto, TheTableRunsTheDtoClassCalculatedFields) {
  TObjLstDto<TComTotalDto> list(true, true);
  EXPECT_EQ(list.FDMenTable()->FieldByName("total").FieldKind(), TFieldKind::fkCalculated);
  auto* dto = new TComTotalDto();
  dto->Preco->SetValue(Currency(5));
  list.Add(dto);
  // Total was never set on the DTO, so 6 can only come from the handler: the price 5 plus 1.
  EXPECT_EQ(list.FDMenTable()->FieldByName("total").AsCurrency(), Currency(6));
}

}  // namespace
