/*
 * Checks that callers get their own copy of the installed format settings, and that reading the
 * environment falls back to Brazilian values when the locale is neutral, unknown or empty. It also
 * installs the starting settings for the whole test program.
 */
#include "dfe/format_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/format_settings_scope.h"
#include "support/scoped_env.h"

namespace {

// Every test of this program runs with the awkward Brazilian settings unless it installs others.
class BrazilianSettings : public ::testing::Environment {
 public:
  void SetUp() override { DefinirFormatoSistema(testformat::Brazilian()); }
};
// The call runs while globals are initialised, so the settings are installed before the first
// test; GoogleTest owns and deletes the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new BrazilianSettings);

using testsupport::ScopedEnv;

TEST(FormatoSistema, CopyIsPrivate) {
  testformat::Scoped scope(testformat::American());
  TFormatSettings copy = CopiarFormatoSistema();
  EXPECT_EQ(copy.DecimalSeparator, '.');
  copy.DecimalSeparator = ';';
  copy.ShortDateFormat = "yyyy";
  EXPECT_EQ(CopiarFormatoSistema().DecimalSeparator, '.');
  EXPECT_EQ(CopiarFormatoSistema().ShortDateFormat, "mm/dd/yyyy");
}

TEST(FormatoSistema, NeutralOrMissingLocalesGiveTheBrazilianDefaults) {
  // These are cleared so that LC_ALL alone decides; with it empty as well, no locale is left.
  ScopedEnv lang("LANG", nullptr), numeric("LC_NUMERIC", nullptr), time("LC_TIME", nullptr);
  for (const char* locale : {"C", "POSIX", "C.UTF-8", "xx_YY.UTF-8", ""}) {
    ScopedEnv all("LC_ALL", locale);
    const TFormatSettings s = LerFormatoAmbiente();
    EXPECT_EQ(s.DecimalSeparator, ',') << locale;
    EXPECT_EQ(s.ThousandSeparator, '.') << locale;
    EXPECT_EQ(s.DateSeparator, '/') << locale;
    EXPECT_EQ(s.TimeSeparator, ':') << locale;
    EXPECT_EQ(s.ShortDateFormat, "dd/mm/yyyy") << locale;
  }
}

}  // namespace
