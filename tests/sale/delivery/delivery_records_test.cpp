/*
 * Checks the text-level helpers of the delivery records without any network: writing event ids as
 * an acknowledgment body, reading ISO dates into local time, and masking card codes. The date
 * tests depend on two process-wide settings, the TZ variable and the clock zone, so both are put
 * back after use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "sale/delivery/delivery_records.h"

namespace {

using delivery::LerDataHoraISO;
using delivery::TListEvents;

// The list owns its events through unique_ptr, so each one is created in place and then given its
// id.
TListEvents EventosDeIds(std::initializer_list<const char*> ids) {
  TListEvents list;
  for (const char* id : ids) {
    list.Items.push_back(std::make_unique<delivery::TEvents>());
    list.Items.back()->Id = id;
  }
  return list;
}

TEST(DeliveryRecords, ToListIdWritesTheAcknowledgmentBody) {
  EXPECT_EQ(R"([{"id" : "a1"}, {"id" : "b2"}])", EventosDeIds({"a1", "b2"}).ToListId());
  EXPECT_EQ("[]", EventosDeIds({}).ToListId());
  // Quotes and backslashes in an id are escaped, which keeps the body valid JSON.
  EXPECT_EQ(R"([{"id" : "x\"y\\z"}])", EventosDeIds({"x\"y\\z"}).ToListId());
}

// A fixed three-hours-west zone for the offset cases, without relying on the machine's zone files.
class DeliveryIsoDates : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    // POSIX counts the offset as hours to add to reach UTC, so a plain 3 means west. tzset makes
    // the C library read the changed variable.
    setenv("TZ", "<-03>3", 1);
    tzset();
  }
  void TearDown() override {
    // An unset TZ differs from an empty one, hence the optional: it is removed again if it was not
    // there before.
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::optional<std::string> saved_;
};

TEST_F(DeliveryIsoDates, ReadsTheClockTimeOrTheLocalTimeOfAnInstant) {
  // Text without an offset keeps its clock time. With one it is converted: 14:30:05Z becomes
  // 11:30:05, and 01:00 at +0100 is midnight UTC, so 21:00 on the day before. The fraction ".5"
  // means 500 ms, not 5.
  const std::pair<const char*, TDateTime> cases[] = {
      {"2026-12-16T14:30:05", EncodeDateTime(2026, 12, 16, 14, 30, 5)},
      {"2026-12-16 14:30", EncodeDateTime(2026, 12, 16, 14, 30, 0)},
      {"2026-12-16T14:30:05.250", EncodeDateTime(2026, 12, 16, 14, 30, 5, 250)},
      {"2026-12-16", EncodeDate(2026, 12, 16)},
      {"2026-12-16T14:30:05Z", EncodeDateTime(2026, 12, 16, 11, 30, 5)},
      {"2026-12-16T14:30:05.5-03:00", EncodeDateTime(2026, 12, 16, 14, 30, 5, 500)},
      {"2026-12-17T01:00:00+0100", EncodeDateTime(2026, 12, 16, 21, 0, 0)},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_DOUBLE_EQ(expected, LerDataHoraISO(text));
  }
  // On a program's clock two hours east of UTC, whatever the machine's zone: the instant's time there.
  SetClockZone([](TDateTime) { return 2L * 3600; });
  // 11:30:05.5 at -03:00 is 14:30:05.5 UTC, and two hours east of that is 16:30:05.5.
  EXPECT_DOUBLE_EQ(EncodeDateTime(2026, 12, 16, 16, 30, 5, 500), LerDataHoraISO("2026-12-16T11:30:05.5-03:00"));
  EXPECT_DOUBLE_EQ(EncodeDateTime(2026, 12, 16, 14, 30, 5), LerDataHoraISO("2026-12-16T14:30:05"));
  // The zone function is global and would otherwise carry over into later reads.
  SetClockZone(nullptr);
  for (const char* bad : {"", "16/12/2026", "2026-13-01", "2026-12-16T25:00:00", "2026-12-16T14:30:05X",
                          "2026-12-16T14:30:05."}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(LerDataHoraISO(bad), EConvertError);
  }
}

TEST(DeliveryRecords, OcultarCVVHidesTheCardCodeInAnyLetterCase) {
  EXPECT_EQ(R"({"cvv": "***", "name": "x"})", delivery::OcultarCVV(R"({"cvv": "123", "name": "x"})"));
  EXPECT_EQ(R"({"CVV":"***"})", delivery::OcultarCVV(R"({"CVV":456})"));
  // A value cut off before its closing quote is masked up to the end of the text; an unquoted
  // number, as above, is replaced by a quoted mask.
  EXPECT_EQ(R"([{"Cvv" : "***")", delivery::OcultarCVV(R"([{"Cvv" : "78)"));
  EXPECT_EQ("sem código", delivery::OcultarCVV("sem código"));
}

}  // namespace
