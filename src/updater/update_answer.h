// The update endpoint's answer. 204 means no update. 200 carries a JSON
// object with the offered release:
//
//   {"version": "4.3.2", "notes": "…", "pub_date": "2026-12-01T00:00:00Z",
//    "url": "https://…/quorvel-pro-4.3.2-linux-x86_64.tar.gz",
//    "signature": "<the text of the archive's minisign signature file>"}
//
// `notes` and `pub_date` may be absent or null; the other three are required
// texts. Every other status, and any malformed body, is an error.
#ifndef QUORVEL_UPDATER_UPDATE_ANSWER_H_
#define QUORVEL_UPDATER_UPDATE_ANSWER_H_

#include <optional>
#include <string>
#include <string_view>

#include "updater/version.h"
#include "util/json_budget.h"
#include "util/result.h"

namespace quorvel {

struct UpdateOffer {
  std::string version;
  std::string notes;                    // empty when absent
  std::optional<std::string> pub_date;  // as written
  std::string url;                      // an https:// address
  std::string signature;                // minisign signature file text
};

// The endpoint's body is read up to this size; a longer one is refused.
inline constexpr size_t kMaxAnswerBytes = size_t{1} << 20;

// The offer when it is newer than `running`; none for 204 and for an offer
// of the running version or an older one; an English error text otherwise.
// The body is read within `budget` ("the update answer would take more than
// … bytes of memory once read").
Result<std::optional<UpdateOffer>, std::string> read_update_answer(long http_status,
                                                                   std::string_view body,
                                                                   const Version& running,
                                                                   const JsonBudget& budget = {});

}  // namespace quorvel

#endif  // QUORVEL_UPDATER_UPDATE_ANSWER_H_
