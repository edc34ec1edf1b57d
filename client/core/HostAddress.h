#pragma once
// Whether a text names a host: an IPv4 or IPv6 literal, or a host name.

#include <string_view>

namespace nimbral {

// True for an IPv4 literal in dotted decimal ("10.0.0.5"; no leading zeros,
// which some readers take for octal), an IPv6 literal in its text forms
// ("fe80::1", "::ffff:10.0.0.5"; no brackets, no zone), or a host name of
// letters, digits and hyphens ("pc-07.example.kr": labels of 1 to 63
// characters that neither start nor end with a hyphen, at most 253 in all,
// the last label not all digits). Anything else, the empty text included,
// is no host: in particular nothing that starts with "-" or holds blanks,
// "=", quotes, slashes or characters outside ASCII.
bool IsHostAddress(std::string_view Text);

}  // namespace nimbral
