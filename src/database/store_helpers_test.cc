/*
 * Checks three pure helpers against fixed tables: the size text at each unit boundary, the UTC
 * timestamp's fraction digits, and the twelve month names plus months out of range.
 */
#include <gtest/gtest.h>

#include "database/report_files.h"
#include "database/size_text.h"
#include "database/utc_time.h"

namespace quorvel {
namespace {

TEST(SizeTextTest, Thresholds) {
  // 1152 bytes is exactly 1.125 Ko, a halfway value, so ties-to-even gives 1.12; 1048575 stays
  // below the Mo threshold yet rounds to 1024.00 Ko.
  struct {
    int64_t bytes;
    const char* text;
  } cases[] = {{0, "0 octets"},     {-5, "-5 octets"},       {1023, "1023 octets"},
               {1024, "1.00 Ko"},   {1152, "1.12 Ko"},       {1408, "1.38 Ko"},
               {1536, "1.50 Ko"},   {1048575, "1024.00 Ko"}, {1048576, "1.00 Mo"},
               {5242880, "5.00 Mo"}};
  for (const auto& c : cases) EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
}

TEST(UtcTimeTest, FractionHasTheFewestDigitsThatShowTheNanoseconds) {
  using namespace std::chrono;
  const auto base = sys_days{year{2026} / April / 11} + hours{8} + minutes{15} + seconds{42};
  // Trailing zeros drop only in groups of three digits, so 123456700 ns keeps all nine and
  // 123000000 keeps three.
  struct {
    nanoseconds ns;
    const char* text;
  } cases[] = {{nanoseconds{0}, "2026-04-11T08:15:42+00:00"},
               {nanoseconds{123000000}, "2026-04-11T08:15:42.123+00:00"},
               {nanoseconds{123456000}, "2026-04-11T08:15:42.123456+00:00"},
               {nanoseconds{123456700}, "2026-04-11T08:15:42.123456700+00:00"},
               {nanoseconds{1}, "2026-04-11T08:15:42.000000001+00:00"}};
  for (const auto& c : cases) {
    EXPECT_EQ(rfc3339_utc(system_clock::time_point(
                  duration_cast<system_clock::duration>(base.time_since_epoch() + c.ns))),
              c.text);
  }
}

TEST(ReportFilesTest, MonthNames) {
  const char* names[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                         "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(month_name(m), names[m - 1]);
  // 0, 13 and -1 probe both sides of the 1 to 12 range.
  EXPECT_EQ(month_name(0), "");
  EXPECT_EQ(month_name(13), "");
  EXPECT_EQ(month_name(-1), "");
}

}  // namespace
}  // namespace quorvel
