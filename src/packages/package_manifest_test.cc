/*
 * Checks that read_manifest turns a manifest written either as a JSON object keyed by field name
 * or as a positional array of its nine values into the same record, compared through the compact
 * text of to_json(...).dump(). Unknown keys of any JSON type are skipped, the signature may be
 * missing, null or a string, and white space around the value is accepted. A failing input must
 * yield an exact error text naming the fault and the line and column where reading stopped.
 * Nesting depth is limited even inside values the reader only skips.
 */
#include "packages/package_manifest.h"

#include <gtest/gtest.h>

#include "util/json_cursor.h"

namespace quorvel {
namespace {

// A manifest in object form with an entry in each form, keys of other names
// (of every JSON type) among them, escapes in texts and values at the edges
// of their widths.
constexpr const char* kObjectForm = R"({
  "format_version": "1.0",
  "app_name": "Quorvel Pro",
  "extra": {"nested": [1, 2.5, null, true, {"deep": ["x"]}], "s": "\"}"},
  "app_version": "4.3.1",
  "created_at": "2025-01-31T10:00:00Z",
  "year": 2025,
  "reports": [
    {"year": 2025, "month": 1, "month_name": "janvier", "file": "reports/2025_01.json",
     "size": 9223372036854775807, "checksum": "abc", "markets_count": 12,
     "vendors_count": -2147483648, "Year": "skipped", "note": null},
    [2025, 2, "f\u00e9vrier \ud83d\ude00", "2025_02.json", 0, "", 2147483647, 0]
  ],
  "total_reports": 12,
  "total_size": 5000000000
})";

// The same manifest as an array of its nine values.
constexpr const char* kArrayForm =
    R"(["1.0", "Quorvel Pro", "4.3.1", "2025-01-31T10:00:00Z", 2025, [
    [2025, 1, "janvier", "reports/2025_01.json", 9223372036854775807, "abc", 12, -2147483648],
    {"vendors_count": 0, "markets_count": 2147483647, "checksum": "", "size": 0,
     "file": "2025_02.json", "month_name": "février 😀", "month": 2, "year": 2025}
  ], 12, 5000000000, null])";

// The expected dump has no white space and puts fields in record order whatever order the input
// used. Unknown keys such as extra, Year and note are dropped, and the missing signature is
// written as null. The escaped surrogate pair and the raw character of the array form give the
// same text, and the i64 maximum and i32 minimum are kept exact.
constexpr const char* kAnswer =
    R"({"format_version":"1.0","app_name":"Quorvel Pro","app_version":"4.3.1",)"
    R"("created_at":"2025-01-31T10:00:00Z","year":2025,"reports":[)"
    R"({"year":2025,"month":1,"month_name":"janvier","file":"reports/2025_01.json",)"
    R"("size":9223372036854775807,"checksum":"abc","markets_count":12,)"
    R"("vendors_count":-2147483648},)"
    R"({"year":2025,"month":2,"month_name":"février 😀","file":"2025_02.json","size":0,)"
    R"("checksum":"","markets_count":2147483647,"vendors_count":0}],)"
    R"("total_reports":12,"total_size":5000000000,"signature":null})";

TEST(PackageManifestTest, ObjectAndArrayFormsGiveTheSameManifest) {
  // The array form mixes the forms one level down: its first report is a positional array of eight
  // values and its second an object with keys in another order. Both inputs must dump to kAnswer.
  for (const char* text : {kObjectForm, kArrayForm}) {
    auto manifest = read_manifest(text);
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    EXPECT_EQ(to_json(*manifest).dump(), kAnswer);
  }
}

TEST(PackageManifestTest, SignatureMayBeAbsentNullOrText) {
  const std::string head =
      R"({"format_version":"1.0","app_name":"A","app_version":"1","created_at":"t","year":1,)"
      R"("reports":[],"total_reports":0,"total_size":0)";
  // A missing key and an explicit null both read as no signature and dump as null; a string
  // signature is kept as written.
  auto absent = read_manifest(head + "}");
  auto null = read_manifest(head + R"(,"signature":null})");
  auto text = read_manifest(head + R"(,"signature":"c2lnbg=="})");
  ASSERT_TRUE(absent.ok() && null.ok() && text.ok());
  EXPECT_EQ(to_json(*absent)["signature"], nullptr);
  EXPECT_EQ(to_json(*null)["signature"], nullptr);
  EXPECT_EQ(to_json(*text)["signature"], "c2lnbg==");
  // White space of every kind around the value is fine.
  EXPECT_TRUE(read_manifest(" \t\r\n" + head + "} \t\r\n").ok());
}

// Columns count from 1 and point at the last character read when the fault showed. That is the end
// of a bad value ({"year":2e3} ends at 11, the float shown as 2000.0), the opening brace of a map
// ({"year":{}} at 9), or the closing brace where a field was missing ({"format_version":"1.0"}
// lacks app_name at column 24). Empty text reports column 0.
TEST(PackageManifestTest, FailuresNameTheFaultAndItsPlace) {
  // Nine values of the array form, before any fault.
  const std::string nine = R"(["1.0","Quorvel Pro","4.3.1","t",2025,[],0,0,null)";
  // One report entry in array form with seven values instead of eight; the length error points at
  // its closing bracket, column 38.
  const std::string entry7 = R"({"reports":[[2025,3,"mars","f",0,"",0]]})";
  // Each case pairs an input with the whole error text expected, wording and place included.
  struct {
    std::string text;
    const char* message;
  } cases[] = {
      // Not a record.
      {R"("x")", "invalid type: string \"x\", expected struct PackageManifest at line 1 column 3"},
      {"null", "invalid type: null, expected struct PackageManifest at line 1 column 4"},
      {"12", "invalid type: integer `12`, expected struct PackageManifest at line 1 column 2"},
      {"\xEF\xBB\xBF{}", "expected a value at line 1 column 1"},
      {"", "end of text while reading a value at line 1 column 0"},
      {"{", "end of text inside an object at line 1 column 1"},
      // Object form.
      {R"({"format_version":"1.0"})", "missing field `app_name` at line 1 column 24"},
      {"{}", "missing field `format_version` at line 1 column 2"},
      {R"({"Year":2025,"year":1,"year":2})", "duplicate field `year` at line 1 column 28"},
      {R"({"year":"2025"})", "invalid type: string \"2025\", expected i32 at line 1 column 14"},
      {R"({"year":2025.0})",
       "invalid type: floating point `2025.0`, expected i32 at line 1 column 14"},
      {R"({"year":2e3})",
       "invalid type: floating point `2000.0`, expected i32 at line 1 column 11"},
      {R"({"year":null})", "invalid type: null, expected i32 at line 1 column 12"},
      {R"({"year":{}})", "invalid type: map, expected i32 at line 1 column 9"},
      {R"({"total_reports":5000000000})",
       "invalid value: integer `5000000000`, expected i32 at line 1 column 27"},
      {R"({"total_size":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 33"},
      {R"({"total_size":-9223372036854775809})",
       "invalid type: floating point `-9223372036854775808.0`, expected i64 at line 1 column 34"},
      {R"({"app_name":7})", "invalid type: integer `7`, expected a string at line 1 column 13"},
      {R"({"signature":5})", "invalid type: integer `5`, expected a string at line 1 column 14"},
      {R"({"reports":null})", "invalid type: null, expected a sequence at line 1 column 15"},
      {R"({"reports":["a"]})",
       "invalid type: string \"a\", expected struct PackageReportInfo at line 1 column 15"},
      {R"({"reports":[{"year":1,"month":1}]})", "missing field `month_name` at line 1 column 32"},
      {entry7,
       "invalid length 7, expected struct PackageReportInfo with 8 elements at line 1 "
       "column 38"},
      {R"({"year" 2025})", "expected `:` at line 1 column 9"},
      {R"({"year":2025,})", "expected a string key at line 1 column 14"},
      {R"({"year":2025 "month":1})", "expected `,` or `}` at line 1 column 14"},
      {R"({"x":tru})", "expected a value at line 1 column 9"},
      {R"({"x":"\ud800"})", "unpaired surrogate in \\u escape at line 1 column 12"},
      {"{\"x\":\"a\tb\"}", "control character inside a string at line 1 column 8"},
      {R"({"x":01})", "expected `,` or `}` at line 1 column 7"},
      {R"({"x":-})", "invalid number at line 1 column 7"},
      {R"({"x":1.e5})", "invalid number at line 1 column 8"},
      {R"({"x":1e400,"year":1e400})", "number out of range at line 1 column 23"},
      {"{\n  \"format_version\": \"1.0\",\n  \"year\": \"2025\"\n}",
       "invalid type: string \"2025\", expected i32 at line 3 column 16"},
      // Array form.
      {"[]",
       "invalid length 0, expected struct PackageManifest with 9 elements at line 1 column 2"},
      {R"(["1.0","Quorvel Pro","4.3.1","t",2025,[],0,0])",
       "invalid length 8, expected struct PackageManifest with 9 elements at line 1 column 45"},
      {nine + R"(,"x"])", "trailing characters at line 1 column 50"},
      {R"(["1.0","Quorvel Pro","4.3.1","t","2025"])",
       "invalid type: string \"2025\", expected i32 at line 1 column 39"},
      // After the value.
      {nine + "] x", "trailing characters at line 1 column 52"},
      {nine + "]]", "trailing characters at line 1 column 51"},
  };
  // Keys are case-sensitive, so in the duplicate case Year is only an unknown key and the fault is
  // the second year, reported at column 28. In the 1e400 case the out-of-range number under the
  // skipped key x passes, and only the year value fails, at column 23. The negative number below
  // the i64 range is read as floating point, while the positive one above it stays an integer.
  for (const auto& c : cases) {
    auto manifest = read_manifest(c.text);
    ASSERT_FALSE(manifest.ok()) << c.text;
    EXPECT_EQ(manifest.error(), c.message) << c.text;
  }
}

TEST(PackageManifestTest, NestingIsBoundedWhereverItIs) {
  // The manifest object is the first level; its skipped value may use all
  // the others.
  auto nested = [](int levels) {
    // nested(n) is a 28-character prefix, then n opening and n closing brackets under the unknown
    // key x, then a closing brace. With the object as level one, 127 brackets fill 128 levels: the
    // value is skipped and reading ends at the brace, column 28 + 254 + 1 = 283, missing app_name.
    // With 128 brackets the last one, at column 28 + 128 = 156, goes one level too deep.
    return R"({"format_version":"1.0","x":)" + std::string(levels, '[') + std::string(levels, ']') +
           "}";
  };
  auto fits = read_manifest(nested(kMaxJsonDepth - 1));
  EXPECT_EQ(fits.error(), "missing field `app_name` at line 1 column 283");
  auto deep = read_manifest(nested(kMaxJsonDepth));
  EXPECT_EQ(deep.error(), "nesting deeper than 128 levels at line 1 column 156");
  // Far deeper text fails the same way, without exhausting the stack.
  auto deeper = read_manifest(nested(1000000));
  // A million levels give the very same column, so reading stops at the first bracket over the
  // limit instead of descending further.
  EXPECT_EQ(deeper.error(), "nesting deeper than 128 levels at line 1 column 156");
}

}  // namespace
}  // namespace quorvel
