/*
 * Formats an instant as RFC 3339 UTC text: whole days give the calendar date, the remainder gives
 * the time of day, and the fraction is cut to the shortest exact width.
 */
#include "database/utc_time.h"

#include <cstdio>

namespace quorvel {

std::string rfc3339_utc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ns_total = time_point_cast<nanoseconds>(t);
  // floor rounds toward earlier days, so an instant before the epoch still gets its own date and a
  // non-negative time of day.
  const auto day = floor<days>(ns_total);
  const year_month_day ymd{day};
  const hh_mm_ss<nanoseconds> hms{ns_total - day};
  const long long ns = hms.subseconds().count();

  char buf[64];
  int n = std::snprintf(
      buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld", static_cast<int>(ymd.year()),
      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
      static_cast<long long>(hms.hours().count()), static_cast<long long>(hms.minutes().count()),
      static_cast<long long>(hms.seconds().count()));
  std::string out(buf, n);
  if (ns != 0) {
    // Example: 250000000 ns gives ".250", 123456000 gives ".123456", and 123456700 keeps all nine
    // digits.
    if (ns % 1000000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%03lld", ns / 1000000);
    } else if (ns % 1000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%06lld", ns / 1000);
    } else {
      n = std::snprintf(buf, sizeof buf, ".%09lld", ns);
    }
    out.append(buf, n);
  }
  out += "+00:00";
  return out;
}

}  // namespace quorvel
