// How a period is named on disk and in the index.
#ifndef QUORVEL_DATABASE_REPORT_FILES_H_
#define QUORVEL_DATABASE_REPORT_FILES_H_

#include <cstdint>
#include <string>

namespace quorvel {

// "2025_03.json" for (2025, 3): the month takes at least two characters,
// a minus sign counting as one ("2025_-1.json", "2025_123.json").
std::string report_file_name(int32_t year, int32_t month);

// Lower-case French month name, "" for a month outside 1 to 12.
std::string month_name(int32_t month);

}  // namespace quorvel

#endif  // QUORVEL_DATABASE_REPORT_FILES_H_
