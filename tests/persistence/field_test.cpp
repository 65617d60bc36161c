/*
 * Fixes the rules of the field classes: which assignments count as a change, what a change does to
 * the DTO and to the callback, how values are shaped, and how they read as SQL, display and key
 * text. The typed suite runs the same state tests for each kind struct, and the plain tests after
 * it cover what differs between classes. SetValue shapes the value, marks the DTO and calls the
 * callback; SetValueBySQL takes the database's value without cutting or rounding it and does
 * neither. Each field points to its DTO, so the DTO is declared first and outlives it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "persistence/custom_field.h"
#include "platform/rtl/exception.h"
#include "test_dtos.h"

namespace {

// ---- The state table, for every field class ----

// Per field class: how to make one with a default, and a second value.
struct StringKind {
  using Field = TStringField;
  // In each kind the default must differ from Other(), or assigning Other() would be no change,
  // and from the type's empty value, or the SetIsNew test could not tell the two apart. The -1
  // means no length limit.
  static std::unique_ptr<Field> Make(TDto* p, TKeyField k) { return std::make_unique<Field>(p, "f", "", k, "x", -1); }
  static std::string Other() { return "y"; }
};
struct IntegerKind {
  using Field = TIntegerField;
  static std::unique_ptr<Field> Make(TDto* p, TKeyField k) { return std::make_unique<Field>(p, "f", "", k, 3); }
  static int32_t Other() { return 4; }
};
struct Int64Kind {
  using Field = TInt64Field;
  static std::unique_ptr<Field> Make(TDto* p, TKeyField k) { return std::make_unique<Field>(p, "f", "", k, 3); }
  // Beyond 32 bits, so a value narrowed anywhere on its way would no longer compare equal.
  static int64_t Other() { return int64_t{1} << 40; }
};
struct CurrencyKind {
  using Field = TCurrencyField;
  static std::unique_ptr<Field> Make(TDto* p, TKeyField k) {
    // This constructor takes the decimals before the default and the key kind last, unlike the
    // other classes.
    return std::make_unique<Field>(p, "f", "", 2, Currency(3), k);
  }
  // Fits in the two decimals given above, so rounding on assignment leaves it equal to what the
  // tests expect.
  static Currency Other() { return Currency::Parse("4.5"); }
};
struct BooleanKind {
  using Field = TBooleanField;
  // With only two values to choose from, the default has to be true: false is what bool{} gives,
  // and the default must differ from it.
  static std::unique_ptr<Field> Make(TDto* p, TKeyField k) { return std::make_unique<Field>(p, "f", "", k, true); }
  static bool Other() { return false; }
};
struct DateKind {
  using Field = TDateField;
  static std::unique_ptr<Field> Make(TDto* p, TKeyField k) { return std::make_unique<Field>(p, "f", "", k, 44000); }
  static TDateTime Other() { return 44001; }
};
struct TimeKind {
  using Field = TTimeField;
  // Times are fractions of a day: 0.25 is 06:00 and 0.5 is 12:00.
  static std::unique_ptr<Field> Make(TDto* p, TKeyField k) { return std::make_unique<Field>(p, "f", "", k, 0.25); }
  static TDateTime Other() { return 0.5; }
};
struct DateTimeKind {
  using Field = TDateTimeField;
  static std::unique_ptr<Field> Make(TDto* p, TKeyField k) { return std::make_unique<Field>(p, "f", "", k, 44000.5); }
  // Differs from the default in both the day and the time of day.
  static TDateTime Other() { return 44001.25; }
};
struct EnumKind {
  using Field = TEnumField<TTipoTeste>;
  static std::unique_ptr<Field> Make(TDto* p, TKeyField k) {
    // Dinheiro has ordinal 1, so the default is not the zero value of the enumeration. The 10 is
    // the maximum size.
    return std::make_unique<Field>(p, "f", "", k, TTipoTeste::Dinheiro, 10);
  }
  static TTipoTeste Other() { return TTipoTeste::Cheque; }
};

// GoogleTest makes a new fixture for each test, so the counter starts at zero and the DTO is
// fresh. Fields live in the test bodies and go away before the fixture, which keeps both their
// parent pointer and the callback's captured this valid.
template <class K>
class FieldStates : public ::testing::Test {
 protected:
  // Makes a field of dto in the given state and counts the calls of its callback.
  std::unique_ptr<typename K::Field> Make(TState state, TKeyField key = TKeyField::Normal) {
    dto.SetState(state);
    auto field = K::Make(&dto, key);
    // Attached after construction, so calls counts only what the test itself does to the field.
    // Only the third argument, the value, is kept.
    field->SetOnUpdateDataSetField([this](int64_t, const std::string&, const Variant& v, const std::string&) {
      ++calls;
      last = v;
    });
    return field;
  }

  TBareDto dto;
  int calls = 0;
  // Null before the first call too, so a test that expects a null report has to check calls as
  // well.
  Variant last;
};

using FieldKinds = ::testing::Types<StringKind, IntegerKind, Int64Kind, CurrencyKind, BooleanKind, DateKind, TimeKind,
                                    DateTimeKind, EnumKind>;
// Instantiates every TYPED_TEST of the suite once per type in FieldKinds; a new field class joins
// by adding its kind to that list.
TYPED_TEST_SUITE(FieldStates, FieldKinds);

TYPED_TEST(FieldStates, ConstructionAnswersTheDefault) {
  // The this-> is required: the base class depends on the template parameter, so its members are
  // not found by plain name.
  auto normal = this->Make(TState::New);
  EXPECT_TRUE(normal->IsNull());
  EXPECT_EQ(normal->Value(), normal->DefaultValue());
  EXPECT_EQ(normal->GetValue(), normal->GetDefaultValue());
  using V = std::decay_t<decltype(normal->Value())>;
  // The old and recorded values begin at the type's empty value, not at the default.
  EXPECT_EQ(normal->OldValue(), V{});
  EXPECT_EQ(normal->RecordedValue(), V{});
  EXPECT_EQ(normal->Parent(), &this->dto);
  EXPECT_EQ(normal->RegId(), 0);
  auto autoInc = this->Make(TState::New, TKeyField::AutoInc);
  // An AutoInc field counts as holding a value from the start, before anything is assigned.
  EXPECT_FALSE(autoInc->IsNull());
}

TYPED_TEST(FieldStates, AssigningTheHeldValueToANullFieldCounts) {
  auto field = this->Make(TState::Ready);
  // The field is null and this is just its default. Assigning the same value must still count,
  // because the column goes from null to a value, and a comparison of values alone would miss
  // that.
  const auto held = field->Value();
  field->SetValue(held);
  EXPECT_FALSE(field->IsNull());
  EXPECT_EQ(field->OldValue(), held);
  EXPECT_EQ(this->calls, 1);
  EXPECT_EQ(this->last, field->GetValue());
  EXPECT_EQ(this->dto.State(), TState::Update);
}

TYPED_TEST(FieldStates, AssigningTheHeldValueToANotNullFieldDoesNothing) {
  auto field = this->Make(TState::Ready);
  // Makes the field not null with its default, without calling the callback or marking the DTO.
  // The assignment that follows then really changes nothing.
  field->ClearValue();
  field->SetValue(field->Value());
  EXPECT_EQ(this->calls, 0);
  EXPECT_EQ(this->dto.State(), TState::Ready);

  field->SetValue(TypeParam::Other());
  EXPECT_EQ(field->Value(), TypeParam::Other());
  EXPECT_EQ(field->OldValue(), field->DefaultValue());
  EXPECT_EQ(this->calls, 1);
  EXPECT_EQ(this->dto.State(), TState::Update);
}

TYPED_TEST(FieldStates, AnExcludedDtoRefusesEveryAssignment) {
  auto field = this->Make(TState::Excluded);
  field->SetValue(TypeParam::Other());
  // The held value is tried too, since on a null field in a Ready DTO it would count as a change.
  field->SetValue(field->Value());
  EXPECT_TRUE(field->IsNull());
  EXPECT_EQ(field->Value(), field->DefaultValue());
  EXPECT_EQ(this->calls, 0);
  EXPECT_EQ(this->dto.State(), TState::Excluded);
}

TYPED_TEST(FieldStates, SetIsNewClearValueAndSetIsNull) {
  auto field = this->Make(TState::Ready);
  field->SetValue(TypeParam::Other());
  field->MarkAsRecorded();
  EXPECT_EQ(field->RecordedValue(), TypeParam::Other());

  // Forgets the current, old and recorded values together. Until ClearValue runs, the field
  // answers the type's empty value instead of its default.
  field->SetIsNew();
  using V = std::decay_t<decltype(field->Value())>;
  EXPECT_TRUE(field->IsNull());
  EXPECT_EQ(field->Value(), V{});
  EXPECT_EQ(field->OldValue(), V{});
  EXPECT_EQ(field->RecordedValue(), V{});
  EXPECT_NE(field->DefaultValue(), V{});  // the default stays

  field->ClearValue();
  EXPECT_FALSE(field->IsNull());
  EXPECT_EQ(field->Value(), field->DefaultValue());

  // The assignment at the top of the test was already counted, so the counter restarts here.
  this->calls = 0;
  this->dto.SetState(TState::Ready);
  field->SetValue(TypeParam::Other());
  // Back to Ready between the two changes, so the Update expected at the end can only come from
  // SetIsNull.
  this->dto.SetState(TState::Ready);
  field->SetIsNull();
  EXPECT_TRUE(field->IsNull());
  EXPECT_EQ(field->Value(), field->DefaultValue());
  // SetIsNull makes the field answer its default again, but the value held just before stays
  // available as the old one.
  EXPECT_EQ(field->OldValue(), TypeParam::Other());
  EXPECT_EQ(this->calls, 2);
  EXPECT_TRUE(this->last.IsNull());  // the mirror is told the column is null
  EXPECT_EQ(this->dto.State(), TState::Update);  // a value made null must be written
}

TYPED_TEST(FieldStates, ACloneKeepsEverythingAndReportsForTheSameRow) {
  auto field = this->Make(TState::New);
  field->SetRegId(7);
  field->SetValue(TypeParam::Other());
  auto clone = field->Clone();
  EXPECT_EQ(clone->Parent(), field->Parent());
  EXPECT_EQ(clone->FieldName(), field->FieldName());
  EXPECT_EQ(clone->KeyField(), field->KeyField());
  EXPECT_EQ(clone->FieldType(), field->FieldType());
  EXPECT_EQ(clone->MaxSize(), field->MaxSize());
  EXPECT_EQ(clone->QtdeDecimals(), field->QtdeDecimals());
  EXPECT_EQ(clone->IsNull(), field->IsNull());
  EXPECT_EQ(clone->Value(), field->Value());
  EXPECT_EQ(clone->OldValue(), field->OldValue());
  EXPECT_EQ(clone->DefaultValue(), field->DefaultValue());
  EXPECT_EQ(clone->RegId(), 7);
  // The first call came from the assignment to the original. The clone reports through the same
  // callback, while its own null flag is separate, so the original keeps its value.
  clone->SetIsNull();
  EXPECT_EQ(this->calls, 2);  // the original's callback
  EXPECT_FALSE(field->IsNull());
}

// ---- Construction ----

TEST(Fields, KindsAndSizesOfEachClass) {
  TBareDto dto;
  struct Case {
    std::unique_ptr<TBaseField> field;
    TFieldType type;
    int32_t maxSize;
  };
  // Texts and enumerations take their size from the constructor, while the other classes have a
  // fixed one. TCustomField used directly has the type Unknown and size 0.
  std::vector<Case> cases;
  cases.push_back({std::make_unique<TStringField>(&dto, "a", "", TKeyField::Normal, "", 40), TFieldType::String, 40});
  cases.push_back({std::make_unique<TIntegerField>(&dto, "a", "", TKeyField::Normal, 0), TFieldType::Integer, 9});
  cases.push_back({std::make_unique<TInt64Field>(&dto, "a", "", TKeyField::Normal, 0), TFieldType::Int64, 18});
  cases.push_back({std::make_unique<TCurrencyField>(&dto, "a", "", 3, Currency(0), TKeyField::Normal),
                   TFieldType::Currency, 19});
  cases.push_back({std::make_unique<TBooleanField>(&dto, "a", "", TKeyField::Normal, false), TFieldType::Boolean, 5});
  cases.push_back({std::make_unique<TDateField>(&dto, "a", "", TKeyField::Normal, 0), TFieldType::Date, 10});
  cases.push_back({std::make_unique<TTimeField>(&dto, "a", "", TKeyField::Normal, 0), TFieldType::Time, 8});
  cases.push_back({std::make_unique<TDateTimeField>(&dto, "a", "", TKeyField::Normal, 0), TFieldType::DateTime, 19});
  cases.push_back({std::make_unique<TEnumField<TTipoTeste>>(&dto, "a", "", TKeyField::Normal, TTipoTeste::Nenhum, 12),
                   TFieldType::Enum, 12});
  cases.push_back({std::make_unique<TCustomField<int32_t>>(&dto, "a", "", TKeyField::Normal, 0), TFieldType::Unknown, 0});
  for (const auto& c : cases) {
    EXPECT_EQ(c.field->FieldType(), c.type);
    EXPECT_EQ(c.field->MaxSize(), c.maxSize);
    // Only currency carries decimals; the 3 is the number given to its constructor above.
    EXPECT_EQ(c.field->QtdeDecimals(), c.type == TFieldType::Currency ? 3 : 0);
  }
}

TEST(Fields, ThreeClassesRefuseThePrimaryKeyKind) {
  TBareDto dto;
  // Fails the test if the constructor returns. An exception of another type is not caught here and
  // fails the test as well.
  auto expectRefused = [](const std::function<void()>& make, const std::string& message) {
    try {
      make();
      ADD_FAILURE() << "made: " << message;
    } catch (const ENotImplemented& e) {
      EXPECT_EQ(e.Message(), message);
    }
  };
  expectRefused([&] { TCurrencyField f(&dto, "a", "", 2, Currency(0), TKeyField::PrimaryKey); },
                "TCurrencyField não pode ser TKeyField.PrimaryKey");
  expectRefused([&] { TBooleanField f(&dto, "a", "", TKeyField::PrimaryKey, false); },
                "TBooleanField não pode ser TKeyField.PrimaryKey");
  expectRefused([&] { TEnumField<TTipoTeste> f(&dto, "a", "", TKeyField::PrimaryKey, TTipoTeste::Nenhum, 10); },
                "TEnumField<T> não pode ser TKeyField.PrimaryKey");

  // Only PrimaryKey is refused: the same class accepts AutoInc and then starts not null.
  TCurrencyField autoInc(&dto, "a", "", 2, Currency(0), TKeyField::AutoInc);
  EXPECT_FALSE(autoInc.IsNull());
  TIntegerField key(&dto, "a", "", TKeyField::PrimaryKey, 0);
  EXPECT_EQ(key.KeyField(), TKeyField::PrimaryKey);
}

// ---- Shaping on assignment ----

TEST(Fields, TextsAreCutToMaxSizeInCharacters) {
  TBareDto dto;
  struct Case {
    int32_t maxSize;
    std::string given, held;
  };
  // The size counts characters, not bytes: in UTF-8 the three letters kept from "Ação!" take five
  // bytes, and a cut after three bytes would leave only "Aç". A size of 0 or -1 means no limit.
  for (const Case& c : std::vector<Case>{{3, "abcd", "abc"},
                                         {3, "abc", "abc"},
                                         {3, "Ação!", "Açã"},
                                         {0, "abcd", "abcd"},
                                         {-1, std::string(5000, 'x'), std::string(5000, 'x')}}) {
    TStringField field(&dto, "a", "", TKeyField::Normal, "", c.maxSize);
    field.SetValue(c.given);
    EXPECT_EQ(field.Value(), c.held) << c.maxSize << " " << c.given;
    field.SetValueBySQL(Variant(c.given));  // the database's value is never cut
    EXPECT_EQ(field.Value(), c.given);
  }

  // The unchanged-value test compares the value as given: a longer text is a change.
  TStringField field(&dto, "a", "", TKeyField::Normal, "", 3);
  field.SetValue("abc");
  int calls = 0;
  field.SetOnUpdateDataSetField([&calls](int64_t, const std::string&, const Variant&, const std::string&) { ++calls; });
  // Cut to three characters this is "abc" again, the value already held, yet the callback runs
  // because the comparison comes before the cut.
  field.SetValue("abcd");
  EXPECT_EQ(calls, 1);
}

TEST(Fields, CurrencyIsRoundedByTheAbntRule) {
  TBareDto dto;
  struct Case {
    int16_t decimals;
    const char* given;
    const char* held;
  };
  // An exact half goes to the even neighbour and anything above a half goes away from zero. With
  // two decimals 1.005 becomes 1.00, 1.015 becomes 1.02, and 1.0051 is past the half and becomes
  // 1.01. The largest values of a 64-bit integer scaled by 10000 must come through four decimals
  // unchanged, without overflowing.
  for (const Case& c : std::vector<Case>{{2, "1.005", "1"},
                                         {2, "1.015", "1.02"},
                                         {2, "1.0051", "1.01"},
                                         {2, "-1.015", "-1.02"},
                                         {2, "2.345", "2.34"},
                                         {2, "2.355", "2.36"},
                                         {2, "2.3451", "2.35"},
                                         {2, "99.995", "100"},
                                         {0, "2.5", "2"},
                                         {0, "3.5", "4"},
                                         {4, "1.0051", "1.0051"},
                                         {4, "-0.0001", "-0.0001"},
                                         {4, "922337203685477.5807", "922337203685477.5807"},
                                         {4, "-922337203685477.5807", "-922337203685477.5807"},
                                         {4, "123456789012.3456", "123456789012.3456"}}) {
    TCurrencyField field(&dto, "a", "", c.decimals, Currency(0), TKeyField::Normal);
    field.SetValue(Currency::Parse(c.given));
    EXPECT_EQ(field.Value().ToString(), c.held) << c.given << " with " << c.decimals;
  }

  TCurrencyField field(&dto, "a", "", 2, Currency(0), TKeyField::Normal);
  field.SetValueBySQL(Variant(Currency::Parse("1.0051")));  // never rounded from the database
  EXPECT_EQ(field.Value(), Currency::Parse("1.0051"));
}

// ---- Enumerations ----

TEST(Fields, EnumerationIdentifiers) {
  TBareDto dto;
  TEnumField<TTipoTeste> field(&dto, "tipo", "", TKeyField::Normal, TTipoTeste::Nenhum, 10);
  std::string reported;
  field.SetOnUpdateDataSetField(
      [&reported](int64_t, const std::string&, const Variant&, const std::string& text) { reported = text; });
  // The lookup ignores letter case, but the text answered and the one reported to the callback
  // have the declared spelling, "Cheque".
  field.StrToEnum("cHEQUE");
  EXPECT_EQ(field.Value(), TTipoTeste::Cheque);
  EXPECT_EQ(field.AsString(), "Cheque");
  EXPECT_EQ(field.AsInteger(), 2);
  EXPECT_EQ(reported, "Cheque");
  EXPECT_EQ(dto.State(), TState::Insert);

  // The assignment left the state at Insert, which a further change would not alter; from Ready a
  // wrong marking would show.
  dto.SetState(TState::Ready);
  // An unknown identifier is refused before anything is stored, so the previous value and the
  // state both stay.
  EXPECT_THROW(field.StrToEnum("Cartão"), EAbort);
  EXPECT_EQ(field.Value(), TTipoTeste::Cheque);
  EXPECT_EQ(dto.State(), TState::Ready);
}

// ---- Text forms ----

TEST(Fields, TextForms) {
  TBareDto dto;
  struct Case {
    // The field is built by a function, so each row makes its own only when the loop reaches it.
    std::function<std::unique_ptr<TBaseField>()> make;
    std::string sql, display;
  };
  auto text = [&dto](std::string v) {
    auto f = std::make_unique<TStringField>(&dto, "a", "", TKeyField::Normal, "", -1);
    f->SetValue(v);
    return f;
  };
  auto money = [&dto](const char* v) {
    // Four decimals, so that -1234.0001 reaches the text without being rounded.
    auto f = std::make_unique<TCurrencyField>(&dto, "a", "", 4, Currency(0), TKeyField::Normal);
    f->SetValue(Currency::Parse(v));
    return f;
  };
  auto flag = [&dto](bool v) {
    // The default is the opposite of the value, so the expected text can only come from the
    // assignment.
    auto f = std::make_unique<TBooleanField>(&dto, "a", "", TKeyField::Normal, !v);
    f->SetValue(v);
    return f;
  };
  const TDateTime day = EncodeDate(2021, 1, 17), time = EncodeTime(14, 5, 9);
  // SQL text uses a decimal point, year-first dates and doubled quotes; display text uses a
  // decimal comma, day-first dates and the text as it is. Neither groups thousands. Date 0 is
  // 30/12/1899.
  std::vector<Case> cases = {
      {[&] { return text("O'Neil"); }, "'O''Neil'", "O'Neil"},
      {[&] { return text(""); }, "''", ""},
      {[&] { return money("0.5"); }, "0.5", "0,5"},
      {[&] { return money("-1234.0001"); }, "-1234.0001", "-1234,0001"},
      {[&] { return money("10"); }, "10", "10"},
      {[&] { return money("1234.5"); }, "1234.5", "1234,5"},
      {[&] { return flag(true); }, "'S'", "S"},
      {[&] { return flag(false); }, "'N'", "N"},
      {[&] {
         auto f = std::make_unique<TDateField>(&dto, "a", "", TKeyField::Normal, 0);
         f->SetValue(day);
         return f;
       },
       "'2021-01-17'", "17/01/2021"},
      {[&] { return std::make_unique<TDateField>(&dto, "a", "", TKeyField::Normal, 0); }, "'1899-12-30'",
       "30/12/1899"},  // null: the default's forms
      {[&] {
         auto f = std::make_unique<TTimeField>(&dto, "a", "", TKeyField::Normal, 0);
         f->SetValue(time);
         return f;
       },
       "'14:05:09'", "14:05:09"},
      {[&] { return std::make_unique<TTimeField>(&dto, "a", "", TKeyField::Normal, 0); }, "'00:00:00'", "00:00:00"},
      {[&] {
         auto f = std::make_unique<TDateTimeField>(&dto, "a", "", TKeyField::Normal, 0);
         // The date is a whole number of days and the time a fraction of one, so their sum is the
         // combined moment.
         f->SetValue(day + time);
         return f;
       },
       "'2021-01-17 14:05:09'", "17/01/2021 14:05:09"},
      {[&] { return std::make_unique<TIntegerField>(&dto, "a", "", TKeyField::Normal, -42); }, "-42", "-42"},
      {[&] { return std::make_unique<TInt64Field>(&dto, "a", "", TKeyField::Normal, int64_t{1} << 40); },
       "1099511627776", "1099511627776"},
      {[&] {
         // Never assigned, so the default is shown: the SQL form is the bare ordinal and the
         // display form the identifier.
         return std::make_unique<TEnumField<TTipoTeste>>(&dto, "a", "", TKeyField::Normal, TTipoTeste::Dinheiro, 10);
       },
       "1", "Dinheiro"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    auto field = cases[i].make();
    EXPECT_EQ(field->GetValueToSQL(), cases[i].sql);
    EXPECT_EQ(field->ToString(), cases[i].display);
    EXPECT_EQ(field->ToKey(), "[" + cases[i].display + "] ");
  }

  TIntegerField seven(&dto, "a", "", TKeyField::Normal, 7);
  EXPECT_EQ(seven.ToKey(), "[7] ");
  seven.SetValueBySQL(Variant(int32_t{9}));
  // Marks the 9 as recorded, so it can still be written as SQL after the field has moved on to 10.
  seven.MarkAsRecorded();
  seven.SetValue(10);
  EXPECT_EQ(seven.GetRecordedValueToSQL(), "9");
  EXPECT_EQ(seven.GetValueToSQL(), "10");
}

// ---- Values from the database ----

TEST(Fields, SetValueBySQL) {
  TBareDto dto;
  // Ready, because any marking by SetValueBySQL would turn it into Update and show in the last
  // check.
  dto.SetState(TState::Ready);
  int calls = 0;
  // Takes ownership of the raw pointer and hands it back in a unique_ptr. All the rows share one
  // counter, which is checked after the loop.
  auto watched = [&calls](TBaseField* f) {
    f->SetOnUpdateDataSetField([&calls](int64_t, const std::string&, const Variant&, const std::string&) { ++calls; });
    return std::unique_ptr<TBaseField>(f);
  };
  // The default is true, so the rows expecting false show that a value was really taken.
  auto boolean = [&] { return watched(new TBooleanField(&dto, "b", "", TKeyField::Normal, true)); };
  auto enumeration = [&] {
    return watched(new TEnumField<TTipoTeste>(&dto, "e", "", TKeyField::Normal, TTipoTeste::Cheque, 10));
  };
  auto integer = [&] { return watched(new TIntegerField(&dto, "i", "", TKeyField::Normal, 5)); };
  auto text = [&] { return watched(new TStringField(&dto, "t", "", TKeyField::Normal, "x", -1)); };
  // One row gives this field 44213.5 and expects all of it back: the half day in a database value
  // is not removed.
  auto date = [&] { return watched(new TDateField(&dto, "d", "", TKeyField::Normal, 1)); };

  struct Case {
    std::function<std::unique_ptr<TBaseField>()> make;
    Variant given;
    Variant held;         // when it is taken
    std::string refusal;  // the message when it is refused
  };
  const std::string boleano = "BOLEANO: O valor informado não é uma string válida";
  const std::string enumerator = "ENUMERATOR: O valor informado não é um inteiro";
  // Null is treated in two ways. Integer, text and date turn it into 0 or an empty text, not their
  // defaults, and are then not null; boolean and enumeration refuse it. A boolean takes any text,
  // with "s" and "S" as true and the rest as false, but no number. An enumeration takes integers
  // of either width, but neither text nor fractions.
  std::vector<Case> cases = {
      {boolean, Variant("s"), Variant(true), ""},
      {boolean, Variant("S"), Variant(true), ""},
      {boolean, Variant("N"), Variant(false), ""},
      {boolean, Variant("x"), Variant(false), ""},
      {boolean, Variant(""), Variant(false), ""},
      {boolean, Variant(false), Variant(false), ""},
      {boolean, Variant(int32_t{1}), Variant(), boleano},
      {boolean, Variant(), Variant(), boleano},
      {enumeration, Variant(int32_t{1}), Variant(int32_t{1}), ""},
      {enumeration, Variant(int64_t{0}), Variant(int32_t{0}), ""},
      {enumeration, Variant("1"), Variant(), enumerator},
      {enumeration, Variant(1.5), Variant(), enumerator},
      {enumeration, Variant(), Variant(), enumerator},
      {integer, Variant(), Variant(int32_t{0}), ""},
      {integer, Variant(int64_t{42}), Variant(int32_t{42}), ""},
      {integer, Variant("42"), Variant(), "i: conversão inválida do valor '42'"},
      {text, Variant(), Variant(""), ""},
      {text, Variant(int32_t{5}), Variant(), "t: conversão inválida do valor '5'"},
      {date, Variant::DateTime(44213.5), Variant(44213.5), ""},
      {date, Variant(), Variant(0.0), ""},
      {date, Variant("2021-01-17"), Variant(), "d: conversão inválida do valor '2021-01-17'"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    auto field = cases[i].make();
    // Kept to show that a refused value leaves the field as it was, still null and answering its
    // default.
    const Variant before = field->GetValue();
    if (cases[i].refusal.empty()) {
      field->SetValueBySQL(cases[i].given);
      EXPECT_EQ(field->GetValue(), cases[i].held);
      EXPECT_FALSE(field->IsNull());
    } else {
      try {
        field->SetValueBySQL(cases[i].given);
        ADD_FAILURE() << "taken";
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), cases[i].refusal);
      }
      EXPECT_EQ(field->GetValue(), before);
      EXPECT_TRUE(field->IsNull());
    }
  }
  // Over all the rows, taken or refused, the callback never ran and the DTO was not marked.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(dto.State(), TState::Ready);

  TEnumField<TTipoTeste> outside(&dto, "e", "", TKeyField::Normal, TTipoTeste::Nenhum, 10);
  // An integer, so the type is accepted, but it matches no enumerator; the value stays at the
  // default.
  EXPECT_THROW(outside.SetValueBySQL(Variant(int32_t{3})), EConvertError);  // no such ordinal
  EXPECT_EQ(outside.Value(), TTipoTeste::Nenhum);
}

}  // namespace
