#include "database/size_text.h"

#include <cstdio>

namespace quorvel {

std::string size_text(int64_t bytes) {
  char buf[64];
  // printf rounds the exact binary value to nearest, ties to even.
  if (bytes >= 1048576) {
    std::snprintf(buf, sizeof buf, "%.2f Mo", static_cast<double>(bytes) / 1048576.0);
  } else if (bytes >= 1024) {
    std::snprintf(buf, sizeof buf, "%.2f Ko", static_cast<double>(bytes) / 1024.0);
  } else {
    std::snprintf(buf, sizeof buf, "%lld octets", static_cast<long long>(bytes));
  }
  return buf;
}

}  // namespace quorvel
