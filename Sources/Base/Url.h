#pragma once

// One RFC 3986 URL parser for every place that accepts a URL from outside.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Base {

struct Url {
    std::string scheme;                  // as written
    std::optional<std::string> userinfo; // present when the authority holds "@" (even empty)
    std::optional<std::string> host;     // present when there is an authority ("//"), may be ""
    std::optional<std::uint16_t> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // Refuses white space, control characters, non-ASCII, malformed %XX escapes, more than
    // one "@" in the authority, "%" in the host, a bad port, and a missing scheme.
    static std::optional<Url> parse(std::string_view text);
    // An address as a person types or pastes it, in the form `parse` takes, as the system's own URL
    // parsing reads it: bytes outside the grammar in the path, query and fragment (non-ASCII text,
    // blanks, "|", a stray "%") percent-encoded as UTF-8, and an international host name in its
    // ASCII form (UTS #46). Nothing else changes, so whatever `parse` refuses for safety (user
    // information, an empty host) is still there to refuse. None when the host cannot be converted.
    static std::optional<std::string> fromUserText(std::string_view text);

    std::string lowercasedScheme() const;
    std::string lowercasedHost() const;
};

} // namespace Base
