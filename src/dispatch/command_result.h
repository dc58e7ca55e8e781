// What every command body returns: its answer value, or a French message
// text that rejects the page's call.
#ifndef QUORVEL_DISPATCH_COMMAND_RESULT_H_
#define QUORVEL_DISPATCH_COMMAND_RESULT_H_

#include <string>

#include "util/json.h"
#include "util/result.h"

namespace quorvel {

using CommandResult = Result<Json, std::string>;

}  // namespace quorvel

#endif  // QUORVEL_DISPATCH_COMMAND_RESULT_H_
