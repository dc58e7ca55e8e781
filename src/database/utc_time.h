// The UTC time text that the index keeps for each save.
#ifndef QUORVEL_DATABASE_UTC_TIME_H_
#define QUORVEL_DATABASE_UTC_TIME_H_

#include <chrono>
#include <string>

namespace quorvel {

// RFC 3339 in UTC with the offset "+00:00": "2026-04-11T08:15:42.123456700+00:00".
// The fraction has 3, 6 or 9 digits, the fewest that show the nanoseconds
// exactly, and is left out when they are zero.
std::string rfc3339_utc(std::chrono::system_clock::time_point t);

}  // namespace quorvel

#endif  // QUORVEL_DATABASE_UTC_TIME_H_
