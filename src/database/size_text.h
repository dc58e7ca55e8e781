// The size text shown for a number of bytes.
#ifndef QUORVEL_DATABASE_SIZE_TEXT_H_
#define QUORVEL_DATABASE_SIZE_TEXT_H_

#include <cstdint>
#include <string>

namespace quorvel {

// "1023 octets", "1.12 Ko" (1152 bytes: halfway values go to the even digit),
// "1024.00 Ko" (1048575 bytes), "1.00 Mo". Totals of 0 or less are in octets.
std::string size_text(int64_t bytes);

}  // namespace quorvel

#endif  // QUORVEL_DATABASE_SIZE_TEXT_H_
