// The host of an http or https URL as a browser reads it: a domain name, an
// IPv4 address in any of its old forms, or an IPv6 address in brackets. Part
// of the URL parser (http_url.h); any thread.
#ifndef QUORVEL_HTTP_URL_HOST_H_
#define QUORVEL_HTTP_URL_HOST_H_

#include <string>
#include <string_view>

#include "util/result.h"

namespace quorvel {

// The host text of a URL's authority, still percent-encoded ("%41.com",
// "0x7f.1", "[::1]", "exämple.com"), in the one form that names it:
//   - "[…]" is an IPv6 address, given back compressed and in lower case
//     ("[2001:db8::1]");
//   - anything else is percent-decoded and made ASCII as a browser does it
//     (international names through IDNA, libidn2, as "xn--…" labels; ASCII
//     labels lower-cased as they are); a name whose last label is a number
//     ("127.1", "0x7f.0.0.1", "1.2.3.4.") is an IPv4 address, given back as
//     four decimals ("127.0.0.1").
// Or why it names no host: "the host is not a valid IPv6 address", "the host
// holds a character that no host name may hold: U+0020", and the like. Where
// it parts from a browser: a host holding " ` { or } (before or after it is
// decoded and mapped), which a browser keeps raw, is refused, so that no URL
// the client gives holds a character it encodes in a path. `input` is not
// empty.
Result<std::string, std::string> parse_url_host(std::string_view input);

// Whether a host given by parse_url_host is an address, which needs no name
// lookup.
bool is_ip_address(std::string_view host);

}  // namespace quorvel

#endif  // QUORVEL_HTTP_URL_HOST_H_
