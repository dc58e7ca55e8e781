// URLs read as a browser reads them: a table of inputs, each with the base a
// redirect's Location is read against, and the browser's own reading of it
// (testdata/url_cases.json, made by testdata/url_cases.mjs with Node's URL).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "http/request_url.h"
#include "util/json.h"

namespace quorvel {
namespace {

Json url_cases() {
  std::ifstream in(QUORVEL_URL_CASES);
  EXPECT_TRUE(in) << "cannot open " << QUORVEL_URL_CASES;
  return Json::parse(in);
}

bool is_http(const std::string& href) {
  return href.starts_with("http://") || href.starts_with("https://");
}

// Every URL the browser reads as http or https comes out as its href; every
// other one is refused with the client's own words. A URL the client gives
// reads the same when read again.
TEST(UrlTableTest, RequestsAndRedirectsReachWhatTheBrowserReaches) {
  const Json cases = url_cases();
  ASSERT_GT(cases.size(), 100u);
  for (const Json& row : cases) {
    const std::string input = row.at("input");
    const bool redirect = row.contains("base");
    const std::string base = redirect ? row.at("base").get<std::string>() : "";
    SCOPED_TRACE("input " + Json(input).dump() + (redirect ? " from " + base : ""));
    const Json& browser = row.at("browser");
    // Where the browser reads another scheme or refuses, the client refuses.
    const bool refused = row.contains("client");
    ASSERT_TRUE(refused || (browser.is_string() && is_http(browser)))
        << "the table gives no client error for a URL the client cannot send";

    std::string got;
    bool ok = false;
    if (redirect) {
      auto target = redirect_target(base, input);
      ok = target.ok();
      got = ok ? *target : target.error();
    } else {
      auto target = request_target(input);
      ok = target.ok();
      got = ok ? target->href() : target.error().cause;
      if (!ok && browser.is_string() && !is_http(browser)) {
        EXPECT_EQ(target.error().scheme,
                  browser.get<std::string>().substr(0, browser.get<std::string>().find(':')));
      }
    }
    if (refused) {
      EXPECT_FALSE(ok) << "sent to " << got;
      EXPECT_EQ(got, row.at("client").get<std::string>());
      continue;
    }
    ASSERT_TRUE(ok) << got;
    EXPECT_EQ(got, browser.get<std::string>());
    auto again = request_target(got);
    ASSERT_TRUE(again) << again.error().cause;
    EXPECT_EQ(again->href(), got) << "read again";
    EXPECT_EQ(normalized_url(got), got);
  }
}

}  // namespace
}  // namespace quorvel
