/*
 * Pins down how a DTO's state, its fields and its JSON form act on one another. A changed field
 * moves its DTO from New to Insert or from Ready to Update, while Clear and FromJSON leave a Ready
 * DTO Ready. The JSON tests then cover which fields are written, how loosely member values are
 * read, and what a DTO holds after a reading that stopped halfway. All of it runs in memory, with
 * no database.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/dto.h"
#include "platform/rtl/exception.h"
#include "test_dtos.h"

namespace {

// Every field null, the DTO in the given state.
void MakeAllNull(TPessoaTesteDto& dto, TState state) {
  for (const auto& p : dto.PublishedFields()) p.Field->SetIsNullAsLoaded();
  // Set last, so the state asked for holds whatever the loop did to it.
  dto.SetState(state);
}

// The first change takes New to Insert and Ready to Update, and later changes keep that state.
// Delete and Excluded both survive an assignment, but only Excluded refuses the value as well.
TEST(Dto, StatesFollowAssignments) {
  TPessoaTesteDto fresh;
  EXPECT_EQ(fresh.State(), TState::New);
  // A DTO that is still New has no stored row to delete, so the request leaves it New.
  fresh.SetForDeleting();
  EXPECT_EQ(fresh.State(), TState::New);
  fresh.RazaoSocial->SetValue("a");
  EXPECT_EQ(fresh.State(), TState::Insert);
  fresh.Codigo->SetValue(2);
  EXPECT_EQ(fresh.State(), TState::Insert);

  TPessoaTesteDto read;
  read.SetState(TState::Ready);
  read.IdPessoa->SetValue(0);  // not null already: unchanged
  EXPECT_EQ(read.State(), TState::Ready);
  read.IdPessoa->SetValue(5);
  EXPECT_EQ(read.State(), TState::Update);
  read.SetForDeleting();
  EXPECT_EQ(read.State(), TState::Delete);
  read.IdPessoa->SetValue(6);
  EXPECT_EQ(read.State(), TState::Delete);

  read.SetState(TState::Excluded);
  read.SetForDeleting();
  EXPECT_EQ(read.State(), TState::Excluded);
  read.IdPessoa->SetValue(7);
  // The 6 was taken while the state was Delete; the 7 came under Excluded and was dropped.
  EXPECT_EQ(read.IdPessoa->Value(), 6);
}

// A value made null by the program is a change to write; the readers leave the state alone.
TEST(Dto, MakingAFieldNullMarksTheDtoButLoadingNullDoesNot) {
  TPessoaTesteDto ready;
  ready.SetState(TState::Ready);
  ready.IdPessoa->SetIsNull();
  EXPECT_EQ(ready.State(), TState::Update);

  TPessoaTesteDto fresh;
  fresh.IdPessoa->SetIsNull();
  EXPECT_EQ(fresh.State(), TState::Insert);

  TPessoaTesteDto alreadyNull;
  alreadyNull.SetState(TState::Ready);
  alreadyNull.RazaoSocial->SetIsNull();  // was null: nothing changed
  EXPECT_EQ(alreadyNull.State(), TState::Ready);

  TPessoaTesteDto loaded;
  loaded.SetState(TState::Ready);
  // IdPessoa starts not null, so the empty object does change it, yet the state stays Ready,
  // unlike after SetIsNull above.
  loaded.FromJSON("{}");
  EXPECT_TRUE(loaded.IdPessoa->IsNull());
  EXPECT_EQ(loaded.State(), TState::Ready);
}

TEST(Dto, ClearPutsEveryFieldAtItsDefault) {
  TPessoaTesteDto dto;
  dto.Codigo->SetValue(9);
  dto.Codigo->MarkAsRecorded();
  // The assignment moved the state to Insert; starting again from Ready lets the next check show
  // that Clear does not mark the DTO.
  dto.SetState(TState::Ready);
  dto.Clear();
  EXPECT_EQ(dto.State(), TState::Ready);
  for (const auto& p : dto.PublishedFields()) {
    EXPECT_FALSE(p.Field->IsNull()) << p.Name;
    EXPECT_EQ(p.Field->GetValue(), p.Field->GetDefaultValue()) << p.Name;
  }
  // 9 was both the value held just before Clear and the one marked as recorded, so resetting the
  // value leaves both memories in place.
  EXPECT_EQ(dto.Codigo->OldValue(), 9);
  EXPECT_EQ(dto.Codigo->RecordedValue(), 9);
}

TEST(Dto, ToStringShowsTheFirstField) {
  TPessoaTesteDto dto;
  // A null field still answers its default through Value, but here it must give an empty text
  // instead of that default.
  dto.IdPessoa->SetIsNull();
  EXPECT_EQ(dto.ToString(), "");
  dto.IdPessoa->SetValue(12);
  EXPECT_EQ(dto.ToString(), "12");
  EXPECT_EQ(dto.FieldByProperty("IdPessoa"), dto.IdPessoa);
  EXPECT_EQ(dto.FieldByProperty("idPessoa"), nullptr);  // property names, not column names
}

TEST(Dto, ToJSON) {
  TPessoaTesteDto dto;
  // IdPessoa is not null in a fresh DTO and would appear in the text, so everything is made null
  // first. Null fields are left out of the JSON, not written as null.
  MakeAllNull(dto, TState::New);
  EXPECT_EQ(dto.ToJSON(), "{}");

  dto.IdPessoa->SetValue(12);
  dto.RazaoSocial->SetValue("Mercado Central");
  dto.DtNascimento->SetValue(EncodeDate(1980, 5, 2));
  EXPECT_EQ(dto.ToJSON(), R"({"idPessoa":12,"razaoSocial":"Mercado Central","dtNascimento":"1980-05-02"})");

  MakeAllNull(dto, TState::New);
  dto.RazaoSocial->SetValue("a\"b\\c\n\td\x01 São");
  dto.Ativo->SetValue(true);
  dto.LimiteCredito->SetValue(Currency::Parse("1500.5"));
  dto.Codigo->SetValue(-7);
  dto.Hora->SetValue(EncodeTime(14, 5, 9));
  dto.Momento->SetValue(EncodeDateTime(2021, 1, 17, 14, 5, 9));
  dto.Tipo->SetValue(TTipoTeste::Cheque);
  // Currency is a bare number without padding zeros, the enumeration is its ordinal, and times are
  // quoted text.
  EXPECT_EQ(dto.ToJSON(),
            R"({"razaoSocial":"a\"b\\c\n\td\u0001 São","ativo":true,"limiteCredito":1500.5,"codigo":-7,)"
            R"("hora":"14:05:09","momento":"2021-01-17 14:05:09","tipo":2})");
  dto.Ativo->SetValue(false);
  EXPECT_NE(dto.ToJSON().find(R"("ativo":false)"), std::string::npos);
}

TEST(Dto, FromJSONFillsFieldsByName) {
  TPessoaTesteDto dto;
  dto.SetState(TState::Ready);
  dto.Codigo->SetValue(3);
  dto.Codigo->MarkAsRecorded();
  // SetValue marked the DTO as changed, so it goes back to Ready before the reading whose effect
  // on the state is tested.
  dto.SetState(TState::Ready);
  // Mixes what must be accepted: numbers and booleans written as strings, an unknown member
  // holding an array, a name given twice and an explicit null.
  dto.FromJSON(R"({"idPessoa":"12","RazaoSocial":"outra caixa","ativo":"TRUE","limiteCredito":"10.25",)"
               R"("hora":"10:20:30","momento":"2021-01-17 10:20:30","tipo":1,"codigo":4,"extra":[1],)"
               R"("codigo":5,"dtNascimento":null})");
  EXPECT_EQ(dto.IdPessoa->Value(), 12);            // a number written as a string
  EXPECT_TRUE(dto.RazaoSocial->IsNull());          // the name's letter case differs
  EXPECT_TRUE(dto.Ativo->Value());
  EXPECT_EQ(dto.LimiteCredito->Value(), Currency::Parse("10.25"));
  EXPECT_EQ(dto.Hora->Value(), EncodeTime(10, 20, 30));
  EXPECT_EQ(dto.Momento->Value(), EncodeDateTime(2021, 1, 17, 10, 20, 30));
  EXPECT_EQ(dto.Tipo->Value(), TTipoTeste::Dinheiro);
  EXPECT_EQ(dto.Codigo->Value(), 4);  // the first member of a name
  EXPECT_TRUE(dto.DtNascimento->IsNull());
  EXPECT_EQ(dto.State(), TState::Ready);
  EXPECT_EQ(dto.Codigo->OldValue(), 3);
  EXPECT_EQ(dto.Codigo->RecordedValue(), 3);

  dto.FromJSON("{}");
  // FromJSON fills the whole DTO, not just the members present: the values of the previous reading
  // are gone, and each null field answers its default again.
  for (const auto& p : dto.PublishedFields()) {
    EXPECT_TRUE(p.Field->IsNull()) << p.Name;
    EXPECT_EQ(p.Field->GetValue(), p.Field->GetDefaultValue()) << p.Name;
  }
  EXPECT_EQ(dto.State(), TState::Ready);
}

TEST(Dto, FromJSONDates) {
  struct Case {
    std::string member;
    TDateTime date;
    std::string refusal;
  };
  const TDateTime jan17 = EncodeDate(2021, 1, 17);
  // A time part after the date is read and dropped, so the first two rows give the same day. An
  // empty string gives date 0 and a field that is not null. Trailing text and impossible days are
  // refused with different messages.
  for (const Case& c : std::vector<Case>{
           {"2021-01-17T10:20:30.000Z", jan17, ""},
           {"2021-01-17", jan17, ""},
           {"", 0, ""},
           {"2021-01-17T10:20:30.000Z+", 0, "O formato não confere com a string."},
           {"2021-02-31", 0, "Não é uma data válida."},
       }) {
    SCOPED_TRACE(c.member);
    TPessoaTesteDto dto;
    try {
      dto.FromJSON(R"({"dtNascimento":")" + c.member + R"("})");
      // Reached only when nothing was thrown, so a row that expects a refusal fails here.
      EXPECT_EQ(c.refusal, "");
      EXPECT_EQ(dto.DtNascimento->Value(), c.date);
      EXPECT_FALSE(dto.DtNascimento->IsNull());
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.refusal);
    }
  }
}

TEST(Dto, FromJSONRefusals) {
  TPessoaTesteDto dto;
  // Covers empty text, valid JSON that is not an object, an object cut short and text that is no
  // JSON at all. The message must contain "pessoas" in each case.
  for (const char* text : {"", "[1,2]", "12", "{\"idPessoa\":", "nada"}) {
    try {
      dto.FromJSON(text);
      ADD_FAILURE() << "read: " << text;
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("pessoas"), std::string::npos) << e.Message();
    }
  }

  // A member of the wrong kind stops the reading there: the fields before it keep what they got.
  struct Case {
    std::string json;
  };
  // In the first three rows codigo follows the bad member; in the last two it is itself the bad
  // one, so its 3 must also survive a conversion that fails.
  for (const Case& c : std::vector<Case>{{R"({"idPessoa":1,"razaoSocial":5,"codigo":9})"},
                                         {R"({"idPessoa":1,"razaoSocial":"a","ativo":"talvez","codigo":9})"},
                                         {R"({"idPessoa":1,"razaoSocial":"a","limiteCredito":{},"codigo":9})"},
                                         {R"({"idPessoa":1,"razaoSocial":"a","codigo":1.5})"},
                                         {R"({"idPessoa":1,"razaoSocial":"a","codigo":"nove"})"}}) {
    SCOPED_TRACE(c.json);
    TPessoaTesteDto target;
    target.Codigo->SetValue(3);
    EXPECT_THROW(target.FromJSON(c.json), EConvertError);
    EXPECT_EQ(target.IdPessoa->Value(), 1);
    EXPECT_EQ(target.Codigo->Value(), 3);  // after the failing member: untouched
  }
  TPessoaTesteDto enumeration;
  EXPECT_THROW(enumeration.FromJSON(R"({"tipo":9})"), EConvertError);  // no such ordinal
  TPessoaTesteDto large;
  // 4294967296 is 2 to the 32nd: cut to 32 bits it would silently become 0.
  EXPECT_THROW(large.FromJSON(R"({"idPessoa":4294967296})"), EConvertError);  // beyond 32 bits
}

TEST(Dto, JSONRoundTripKeepsValuesAndAccents) {
  TPessoaTesteDto source;
  source.IdPessoa->SetValue(12);
  source.RazaoSocial->SetValue("Ação \"São João\" \\ ç");
  source.DtNascimento->SetValue(EncodeDate(1980, 5, 2));
  source.Ativo->SetValue(true);
  source.LimiteCredito->SetValue(Currency::Parse("-1234.56"));
  // 2 to the 40th does not fit in 32 bits, so a narrowing on the way out or back would show.
  source.Codigo->SetValue(int64_t{1} << 40);
  source.Hora->SetValue(EncodeTime(23, 59, 59));
  source.Tipo->SetValue(TTipoTeste::Cheque);  // Momento stays null

  TPessoaTesteDto copy;
  copy.FromJSON(source.ToJSON());
  for (size_t i = 0; i < source.PublishedFields().size(); ++i) {
    const TBaseField& a = *source.PublishedFields()[i].Field;
    const TBaseField& b = *copy.PublishedFields()[i].Field;
    // Compared apart from the value: a null field answers its default, so equal values alone would
    // not tell null from a default that was assigned.
    EXPECT_EQ(a.IsNull(), b.IsNull()) << a.FieldName();
    EXPECT_EQ(a.GetValue(), b.GetValue()) << a.FieldName();
  }
  EXPECT_EQ(copy.RazaoSocial->Value(), "Ação \"São João\" \\ ç");
  EXPECT_TRUE(copy.Momento->IsNull());
}

}  // namespace
