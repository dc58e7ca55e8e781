// Writing whole buffers to a file descriptor.
#ifndef QUORVEL_UTIL_FD_WRITE_H_
#define QUORVEL_UTIL_FD_WRITE_H_

#include <string_view>

namespace quorvel {

// Writes all of `bytes` to `fd`, retrying short writes and interrupted calls.
// False on failure, with errno telling why (ENOSPC when the system wrote
// nothing and named no error).
bool write_all(int fd, std::string_view bytes);

}  // namespace quorvel

#endif  // QUORVEL_UTIL_FD_WRITE_H_
