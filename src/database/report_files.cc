/*
 * Turns a year and month into a report's file name and gives a month's French name; both functions
 * are stateless.
 */
#include "database/report_files.h"

#include <cstdio>

namespace quorvel {

std::string report_file_name(int32_t year, int32_t month) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d_%02d.json", year, month);
  return buf;
}

std::string month_name(int32_t month) {
  static const char* const kNames[] = {"janvier",   "février", "mars",     "avril",
                                       "mai",       "juin",    "juillet",  "août",
                                       "septembre", "octobre", "novembre", "décembre"};
  // Guards the index into kNames, which holds exactly twelve entries.
  if (month < 1 || month > 12) return "";
  return kNames[month - 1];
}

}  // namespace quorvel
