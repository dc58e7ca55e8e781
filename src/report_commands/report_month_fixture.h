// Test support: a data endpoint's answer shaped like a real month (markets
// of vendors with French names, scores with one decimal, received periods in
// their three forms, missing statuses, nulls and empty texts), the same for
// the same sizes. 50 markets of 400 vendors give about 6 MB.
#ifndef QUORVEL_REPORT_COMMANDS_REPORT_MONTH_FIXTURE_H_
#define QUORVEL_REPORT_COMMANDS_REPORT_MONTH_FIXTURE_H_

#include <string>

namespace quorvel {
namespace testing {

inline std::string month_answer(int markets, int vendors) {
  static const char* const kFirst[] = {"Aïcha", "Jean-Baptiste", "Éloïse", "Adama",
                                       "Koffi", "Hélène",        "Noël",   "Clémence"};
  static const char* const kLast[] = {"Koné", "N'Guessan", "Ouédraogo", "Touré",
                                      "Yéo",  "Dembélé",   "Lefèvre"};
  static const char* const kReceived[] = {
      R"(["1-10","11-20","21-fin"])", R"("[\"1-10\", \"21-fin\"]")", R"("11-20, 21-fin")", "[]"};
  // A decimal with one digit after the point, as the server rounds them.
  auto tenths = [](int v) { return std::to_string(v / 10) + "." + std::to_string(v % 10); };
  std::string t =
      "{\n  \"result\": 0,\n  \"message\": \"OK\",\n  \"data\": {\"_version\":\"2.1.0\","
      R"("meta":{"generated_at":"2025-04-01T02:23:47.000Z","generator":"stand-in \u00e9"},)"
      R"("metadata":{"year":2025,"month":3,"month_name":"mars",)"
      R"("period_keys":["1-10","11-20","21-fin"]},"markets":[)";
  int id = 0;
  for (int m = 0; m < markets; ++m) {
    if (m) t += ',';
    t += R"({"market_id":)" + std::to_string(101 + m) + R"(,"market_name":"Marché d'Adjamé )" +
         std::to_string(m) + R"(","statistics":{"managed_vendors_count":)" +
         std::to_string(vendors) + R"(,"completion_rate":)" + tenths(m * 37 % 1000) +
         R"(,"periods":{"1-10":{"noted":12,"total":20},"11-20":{"noted":0,"total":20}}},)"
         R"("vendors":[)";
    for (int v = 0; v < vendors; ++v, ++id) {
      if (v) t += ',';
      t += R"({"vendor_id":)" + std::to_string(id) + R"(,"name":")" + kFirst[id % 8] + " " +
           kLast[id % 7] + R"(","matricule":")" +
           (id % 29 == 0 ? "" : "MAT-" + std::to_string(10000 + id)) + R"(","contact":)" +
           (id % 9 == 0 ? "null" : "\"07 " + std::to_string(10 + id % 90) + " 45 67 89\"");
      if (id % 97 != 0)
        t += std::string(R"(,"status":")") + (id % 3 ? "complete" : "incomplete") + '"';
      t += std::string(R"(,"received_periods":)") + kReceived[id % 4] +
           R"(,"scores":{"combined_score":)" + tenths(id * 7919 % 1001) +
           R"(,"total_quantity_sold":)" + std::to_string(id * 131 % 960) +
           R"(,"qualitative_percentage":)" + tenths(id * 613 % 1001) +
           R"(},"rankings":{"combined":)" + std::to_string(id + 1) + R"(},"noted":)" +
           (id % 5 ? "true" : "false") + "}";
    }
    t += "]}";
  }
  t += R"(],"analytics":{"score_distribution":[0,12,1.5e-3,1E2,-0.0],"note":"Ligne 1\nLigne\t2"}})";
  t += "\n}\n";
  return t;
}

}  // namespace testing
}  // namespace quorvel

#endif  // QUORVEL_REPORT_COMMANDS_REPORT_MONTH_FIXTURE_H_
