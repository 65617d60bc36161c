/*
 * Converts variants between kinds and checks both the values and the refusals, which come as
 * EConvertError; a null variant reads as empty text or zero instead.
 */
#include "platform/rtl/variant.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"

TEST(Variant, KindsAndConversions) {
  EXPECT_TRUE(Variant().IsNull());
  EXPECT_EQ(Variant().AsString(), "");
  EXPECT_EQ(Variant().AsInteger(), 0);
  EXPECT_EQ(Variant(int32_t{7}).Kind(), TVarKind::vkInteger);
  EXPECT_EQ(Variant(int64_t{7}).Kind(), TVarKind::vkInt64);
  EXPECT_EQ(Variant("42").AsInteger(), 42);
  EXPECT_EQ(Variant("12.5").AsCurrency(), Currency::Parse("12.5"));
  // A fraction of zeros converts to a whole number, while 3.5 is refused rather than rounded.
  EXPECT_EQ(Variant(Currency::Parse("3.0000")).AsInt64(), 3);
  EXPECT_THROW(Variant(Currency::Parse("3.5")).AsInt64(), EConvertError);
  EXPECT_THROW(Variant("4x").AsInteger(), EConvertError);
  EXPECT_THROW(Variant(int64_t{1} << 40).AsInteger(), EConvertError);
  EXPECT_EQ(Variant("2024-01-05 14:03:09").AsDateTime(), EncodeDateTime(2024, 1, 5, 14, 3, 9));
  EXPECT_EQ(Variant::Date(EncodeDate(2021, 1, 17)).AsString(), "2021-01-17");
  // The length is given because the first byte is zero and would end a plain literal.
  EXPECT_EQ(Variant::Blob(std::string("\0\1", 2)).AsBytes().size(), 2u);
  EXPECT_TRUE(Variant("1").AsBoolean());
  EXPECT_THROW(Variant("talvez").AsBoolean(), EConvertError);
}

TEST(Variant, NumberTextsUseTheDotWhateverTheLocale) {
  EXPECT_EQ(Variant(2.125).AsString(), "2.125");
  EXPECT_EQ(Variant(0.1).AsString(), "0.1");
  EXPECT_EQ(Variant(12345678901234.0).AsString(), "12345678901234");
  // A leading space or plus sign is accepted, but a trailing space, a comma or empty text throws.
  EXPECT_EQ(Variant(" 2.5").AsFloat(), 2.5);
  EXPECT_EQ(Variant("+2.5").AsFloat(), 2.5);
  EXPECT_THROW(Variant("2,5").AsFloat(), EConvertError);
  EXPECT_THROW(Variant("2.5 ").AsFloat(), EConvertError);
  EXPECT_THROW(Variant("").AsFloat(), EConvertError);
}
