// Writes url_cases.json beside this script: each input (with the base a
// redirect's Location is read against) and how a browser's URL parser reads
// it, for url_table_test.cc. Run it again after changing the list:
//
//   node src/http/testdata/url_cases.mjs
//
// `client` is the client's error: for each URL the browser refuses, and where
// the client parts from the browser on purpose (it speaks http and https
// only, sends no NUL, refuses a host holding " ` { or }, which a browser
// keeps raw, and its international names are checked by libidn2, IDNA2008,
// which refuses some names that a browser's looser mapping lets through). A
// case without `client` must come out exactly as the browser reads it.
import { writeFileSync } from "node:fs";

const longLabel = "\u00e4".repeat(64);
const scheme41 = "a".repeat(41);
const hostRefusal = (code) => `the host holds a character that no host name may hold: U+${code}`;

const cases = [
  // Backslashes are slashes in http(s) URLs; the authority ends at the first one.
  ["http://127.0.0.2:21001\\@127.0.0.1:21001/p"],
  ["http://h\\back"],
  ["http:\\\\h\\x"],
  ["http://h/a\\b\\..\\c"],
  // Blanks around dropped, tabs and line breaks anywhere removed.
  ["  http://h/x\t \n"],
  ["\u0001http://h/x\u001f"],
  ["ht\ttp://h/a\nb\rc"],
  ["http://h\n:8\t0/"],
  // Scheme and host in lower case, the default port dropped.
  ["HtTpS://ExAmPlE.CoM:443/A/B"],
  ["http://h:80/"],
  ["http://h:443/"],
  ["https://h:80/"],
  ["http://h:0080/"],
  ["http://h:/"],
  ["http://h:65535/"],
  ["http://h:65536/", "", "the port is above 65535"],
  ["http://h:99999999999999999999/", "", "the port is above 65535"],
  ["http://h:8a/", "", "the port is not a number"],
  ["http://h:-1/", "", "the port is not a number"],
  // Dot segments, %2e among them.
  ["http://h/a/./b/../c"],
  ["http://h/a/%2e%2E/b"],
  ["http://h/a/.%2e/b"],
  ["http://h/%2e"],
  ["http://h/a/.."],
  ["http://h/a/b/../../../x"],
  ["http://h/..%2fx"],
  ["http://h/a/...b"],
  // Percent-encode sets of the path, the query and the fragment.
  ["http://h/a b"],
  ["http://h/p\"<>`{}|^'x?q=\"<>`{}'#f\"<>`{}' "],
  ["http://h/\u00e9?\u00e9#\u00e9"],
  ["http://h/\u007f?\u007f#\u007f"],
  ["http://h/already%20encoded/%zz?%41"],
  ["http://h/a?b?c#d#e f"],
  ["http://h?x"],
  ["http://h#x"],
  // Userinfo, percent-encoded.
  ["http://us er:p@ss@h/"],
  ["http://u\u00e9:p\"^|;=[]@h/"],
  ["https://us er@h:8080/x y"],
  ["http://u:@h/"],
  ["http://:p@h/"],
  ["http://@h/"],
  ["http://user@/x", "", "the URL has no host"],
  // Empty hosts.
  ["http://", "", "the URL has no host"],
  ["https://", "", "the URL has no host"],
  ["http:///x"],
  ["http://?x", "", "the URL has no host"],
  ["http:#x", "", "the URL has no host"],
  ["http://:80/", "", "the URL has no host"],
  // Hosts: percent-decoded, checked, international names as ASCII.
  ["HTTP://H/"],
  ["http://%41.com/"],
  ["http://a%2Eb/"],
  ["http://a..b/"],
  ["http://./"],
  ["http://a--b.com/"],
  ["http://_x.com/"],
  ["http://a b/", "", "the host holds a character that no host name may hold: U+0020"],
  ["http://a<b/", "", "the host holds a character that no host name may hold: U+003C"],
  ["http://a^b/", "", "the host holds a character that no host name may hold: U+005E"],
  ["http://a%25b/", "", "the host holds a character that no host name may hold: U+0025"],
  ["http://h%00/", "", "the host holds a character that no host name may hold: U+0000"],
  ["http://%ef%bc%85/", "", "the host holds a character that no host name may hold: U+0025"],
  // Odd slashes after the scheme reach the authority all the same: the host
  // is checked, every other part encoded, whatever led there.
  ["http:/\"/h.example/", "", hostRefusal("0022")],
  ["http:\"//h", "", hostRefusal("0022")],
  ["http:/\t\"/h", "", hostRefusal("0022")],
  ["https:\\\\\"h/", "", hostRefusal("0022")],
  ["http://%22/", "", hostRefusal("0022")],
  ["http://\uff02/", "", hostRefusal("0022")],
  ["http:/a`b/", "", hostRefusal("0060")],
  ["http:\\{h}/", "", hostRefusal("007B")],
  ["http://h}/", "", hostRefusal("007D")],
  ["http:/ /h", "", hostRefusal("0020")],
  ["http:\\</h", "", hostRefusal("003C")],
  ["http:/|/h", "", hostRefusal("007C")],
  ["http:/u\"v:p<q`@h/"],
  ["http:h/p\"<>`{}^|\t x?q\"<>`{}'^|\\#f\"<>`{}^|\\"],
  ["https:\\\\h\\ \"?\u0001#\u007f"],
  ["http:/\\/h:8080/\"x\""],
  ["http://ex\u00e4mple.com/"],
  ["http://EX\u00c4MPLE.com/"],
  ["http://\uff25\uff38\uff21\uff2d\uff30\uff2c\uff25.com/"],
  ["http://fa\u00df.de/"],
  ["http://a\u3002b/"],
  ["http://xn--exmple-cua.com/"],
  ["http://xn--a.com/", "",
   "the host is not a valid international domain name: domain label has character forbidden in non-transitional mode (TR46)"],
  ["http://xn--/", "", "the host is not a valid international domain name: string contains invalid punycode data"],
  ["http://a\u200cb.com/", "", "the host is not a valid international domain name: string contains a forbidden context-j character"],
  ["http://%ff/", "", "the host is not a valid international domain name: string encoding error"],
  ["http://\u{1f4a9}.la/", "", "the host is not a valid international domain name: string contains a disallowed character"],
  [`http://${longLabel}.com/`, "", "the host is not a valid international domain name: punycode encoded data will be too large"],
  // IPv4 in all its forms.
  ["http://1.2.3.4./"],
  ["http://0x7f.1/"],
  ["http://0x7F.0.0.1/"],
  ["http://2130706433/"],
  ["http://017700000001/"],
  ["http://0177.0.0.1/"],
  ["http://127.1/"],
  ["http://0x/"],
  ["http://4294967295/"],
  ["http://4294967296/", "", "the host is not a valid IPv4 address"],
  ["http://256.0.0.1/", "", "the host is not a valid IPv4 address"],
  ["http://1.2.3.4.5/", "", "the host is not a valid IPv4 address"],
  ["http://foo.09/", "", "the host is not a valid IPv4 address"],
  ["http://foo.0x/", "", "the host is not a valid IPv4 address"],
  ["http://1.2.3.09/", "", "the host is not a valid IPv4 address"],
  ["http://09.2.3.4/", "", "the host is not a valid IPv4 address"],
  ["http://0x100000000/", "", "the host is not a valid IPv4 address"],
  ["http://1.2.3.4.5.x/"],
  // IPv6: compressed, lower case, with an IPv4 tail.
  ["http://[::1]/"],
  ["http://[0:0:0:0:0:0:0:1]:8080/"],
  ["http://[1:0:0:2::3:0]/"],
  ["http://[2001:DB8::1]/"],
  ["http://[::ffff:127.0.0.1]/"],
  ["http://[::1.2.3.4]/"],
  ["http://[1:2:3:4:5:6:7:8]/"],
  ["http://[1:0:0:0:0:0:0:0]/"],
  ["http://[1::2::3]/", "", "the host is not a valid IPv6 address"],
  ["http://[::1/", "", "the host is not a valid IPv6 address"],
  ["http://[::1]x/", "", "the host is not a valid IPv6 address"],
  ["http://[1:2:3:4:5:6:7:8:9]/", "", "the host is not a valid IPv6 address"],
  ["http://[::1.2.3.]/", "", "the host is not a valid IPv6 address"],
  ["http://[::01.2.3.4]/", "", "the host is not a valid IPv6 address"],
  ["http://[www.example.com]/", "", "the host is not a valid IPv6 address"],
  ["http://[::1]:443/"],
  // A URL that is not one of http or https, or not absolute.
  ["ftp://h/x", "", "URL scheme is not allowed: ftp"],
  ["file:///etc/passwd", "", "URL scheme is not allowed: file"],
  ["javascript:alert(1)", "", "URL scheme is not allowed: javascript"],
  ["mailto:a@b", "", "URL scheme is not allowed: mailto"],
  ["ws://h/", "", "URL scheme is not allowed: ws"],
  ["localhost:8080/x", "", "URL scheme is not allowed: localhost"],
  ["127.0.0.1:8080/x", "", "relative URL without a base"],
  ["h/x", "", "relative URL without a base"],
  ["/x", "", "relative URL without a base"],
  ["//h/x", "", "relative URL without a base"],
  ["", "", "relative URL without a base"],
  ["   ", "", "relative URL without a base"],
  ["/relative path?q=1 2", "", "relative URL without a base"],
  ["http://h/a\u0000b", "", "the URL holds a NUL character"],
  // Redirects: a Location read against the URL it came from.
  ["#f", "http://h/a/b?x=1"],
  ["http:/final", "http://h/a"],
  ["https:/final", "http://h/a"],
  ["/%2e%2e/x", "http://h/a/b"],
  ["https:/x@%7F/p", "http://h/",
   "the redirect's Location cannot be read: the host holds a character that no host name may hold: U+007F"],
  [`${scheme41}:"<>`, "http://h/a", `URL scheme is not allowed: ${scheme41}`],
  ["?y=2", "http://h/a/b?x=1"],
  ["", "http://h/a/b?x=1#f"],
  ["c", "http://h/a/b"],
  ["../c", "http://h/a/b/d"],
  ["./", "http://h/a/b"],
  [".", "http://h/a/b"],
  ["..", "http://h/a/b"],
  ["../../../../x", "http://h/a/b"],
  ["//other/x", "https://h/a"],
  ["\\\\other\\x", "http://h/a"],
  ["/\\other/x", "http://h/a"],
  ["https:other", "http://h/"],
  ["http:other", "http://h/a/b"],
  ["http:", "http://h/a?b"],
  ["http:?q", "http://h/a?b"],
  [" /x\t", "http://h/a"],
  ["/a b?c d#e f", "http://h/"],
  ["..%2fx", "http://h/a/b"],
  ["/./a/../../b", "http://h/x/y"],
  ["https://h:443/x", "http://h/"],
  ["ftp://h/", "http://h/", "URL scheme is not allowed: ftp"],
  ["//", "http://h/", "the redirect's Location cannot be read: the URL has no host"],
  ["///x", "http://h/a"],
  ["http://[::1]:99999/", "http://h/", "the redirect's Location cannot be read: the port is above 65535"],
  ["http://127.0.0.2:21001\\@127.0.0.1:21001/p", "http://h/"],
  ["//user:pass@other:8080/p", "http://h/"],
  ["?", "http://h/a?b#c"],
  ["#", "http://h/a?b#c"],
  ["//\"/", "http://h/a", "the redirect's Location cannot be read: " + hostRefusal("0022")],
  ["\\\\`h\\x", "http://h/a", "the redirect's Location cannot be read: " + hostRefusal("0060")],
  ["http:/\"x<y>", "http://h/a"],
  ["https:/\"/x", "http://h/a",
   "the redirect's Location cannot be read: " + hostRefusal("0022")],
  ["\"<> `{}", "http://h/a/b"],
];

const fixture = cases.map(([input, base = "", client]) => {
  const row = { input };
  if (base) row.base = base;
  try {
    row.browser = new URL(input, base || undefined).href;
  } catch {
    row.browser = null;
  }
  if (client !== undefined) row.client = client;
  return row;
});
const out = new URL("./url_cases.json", import.meta.url);
writeFileSync(out, JSON.stringify(fixture, null, 1) + "\n");
console.log(`${fixture.length} URLs written to ${out.pathname}`);
