/*
 * Splits an absolute URL into its parts, checking them against the RFC 3986 grammar, and prepares
 * text a user typed for that check. `parse` keeps percent escapes and letter case as written and
 * returns nullopt for text outside the grammar, which includes any non-ASCII byte. `fromUserText`
 * is the step before it: it converts an international host name with ICU and percent-encodes what
 * follows the authority, leaving most refusals to `parse`. Both rest on the same small character
 * tests. The lowercase accessors give forms for comparison without changing the stored parts.
 */
#include "Base/Url.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <memory>

namespace Base {

namespace {

// Direct ranges do not depend on the locale and are defined for negative `char` values, which
// UTF-8 bytes have where `char` is signed; std::isalpha offers neither.
bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
bool isPathChar(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@';
} // pchar less "%"

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return result;
}

// Every character allowed by `allowed`, or a well-formed "%XX".
template <typename Allowed> bool isEncoded(std::string_view text, Allowed allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // In "%41" at the end of a text of three, `i + 2` is 2 and passes; "%4" has no second
            // digit and fails. Skipping two then leaves the loop's own step to move past the last
            // digit.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            i += 2;
        } else if (!allowed(text[i])) {
            return false;
        }
    }
    return true;
}

bool isScheme(std::string_view text) {
    if (text.empty() || !isAlpha(text[0]))
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; });
}

// Needs exactly four decimal parts from 0 to 255. An empty part fails at once, so "1.2.3." is
// refused, and "1.2.3" fails at the final count.
bool isIPv4(std::string_view text) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto part =
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Limiting the part to three digits before the conversion below means std::stoi gets only
        // small numbers and cannot throw.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), isDigit))
            return false;
        // A leading zero is refused because some parsers read "010" as octal 8 and others as
        // decimal 10.
        if (part.size() > 1 && part[0] == '0')
            return false;
        if (std::stoi(std::string(part)) > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts == 4;
}

bool isIPv6(std::string_view text) {
    // Groups of 1–4 hex digits separated by ":", at most one "::", optionally ending in an IPv4
    // address that counts as two groups; eight groups in all, fewer only with "::".
    const auto doubleColon = text.find("::");
    // Searching from one past the first match also finds an overlapping pair, so ":::" is refused.
    if (doubleColon != std::string_view::npos && text.find("::", doubleColon + 1) != std::string_view::npos)
        return false;
    int groups = 0;
    // Adds the groups of one side of "::" to the shared `groups`. An empty side is accepted, as in
    // "::1"; without "::", empty text leaves the count at 0 and fails the test for eight.
    auto countGroups = [&groups](std::string_view part, bool mayEndInIPv4) {
        if (part.empty())
            return true;
        std::size_t start = 0;
        while (true) {
            const auto colon = part.find(':', start);
            const auto group =
                part.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
            if (colon == std::string_view::npos && mayEndInIPv4 &&
                group.find('.') != std::string_view::npos) {
                if (!isIPv4(group))
                    return false;
                groups += 2;
                return true;
            }
            if (group.empty() || group.size() > 4 || !std::all_of(group.begin(), group.end(), isHex))
                return false;
            ++groups;
            if (colon == std::string_view::npos)
                return true;
            start = colon + 1;
        }
    };
    if (doubleColon == std::string_view::npos)
        return countGroups(text, true) && groups == 8;
    return countGroups(text.substr(0, doubleColon), false) &&
           countGroups(text.substr(doubleColon + 2), true) && groups <= 7;
}

bool isIPvFuture(std::string_view text) {
    // "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
    if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V'))
        return false;
    const auto dot = text.find('.');
    // `dot < 2` means there is no digit between "v" and the dot. The shortest accepted form is
    // four characters, such as "v1.a".
    if (dot == std::string_view::npos || dot < 2 || dot + 1 == text.size())
        return false;
    const auto version = text.substr(1, dot - 1);
    const auto rest = text.substr(dot + 1);
    return std::all_of(version.begin(), version.end(), isHex) &&
           std::all_of(rest.begin(), rest.end(),
                       [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; });
}

// Host and port of an authority without its userinfo. "%" is refused in the host although RFC
// 3986 allows it in a reg-name: an encoded host can spell a different host than it shows.
bool parseHostPort(std::string_view text, Url &url) {
    std::string_view host;
    std::string_view rest;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return false;
        const auto literal = text.substr(1, close - 1);
        if (!isIPv6(literal) && !isIPvFuture(literal))
            return false;
        // The brackets stay part of the stored host, as in "[::1]".
        host = text.substr(0, close + 1);
        rest = text.substr(close + 1);
        if (!rest.empty() && rest[0] != ':')
            return false;
    } else {
        // The first colon ends the host, so an IPv6 address without brackets fails: "::1" gives an
        // empty host and the port text ":1", which is not made of digits.
        const auto colon = text.find(':');
        host = text.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
        if (!std::all_of(host.begin(), host.end(), [](char c) { return isUnreserved(c) || isSubDelim(c); }))
            return false;
    }
    url.host = std::string(host);
    if (rest.empty())
        return true;
    const auto port = rest.substr(1); // after ":"
    if (port.empty())
        return true; // RFC 3986: an empty port is the scheme's default
    // Five digits keep std::stoi in range, and the test below then refuses 65536 to 99999. Leading
    // zeros are accepted: "00080" is port 80.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), isDigit))
        return false;
    const int value = std::stoi(std::string(port));
    if (value > 65535)
        return false;
    url.port = static_cast<std::uint16_t>(value);
    return true;
}

// "name@host:80" gives the userinfo "name", the host "host" and port 80. A second "@" is refused,
// so one inside the userinfo has to be written "%40". On failure `url` may be partly filled;
// `parse` then discards it.
bool parseAuthority(std::string_view text, Url &url) {
    const auto at = text.find('@');
    if (at == std::string_view::npos)
        return parseHostPort(text, url);
    if (text.find('@', at + 1) != std::string_view::npos)
        return false;
    const auto userinfo = text.substr(0, at);
    if (!isEncoded(userinfo, [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }))
        return false;
    url.userinfo = std::string(userinfo);
    return parseHostPort(text.substr(at + 1), url);
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// "bücher.example" becomes "xn--bcher-kva.example". The nontransitional option keeps "ß" as a
// letter of its own instead of mapping it to "ss".
std::optional<std::string> asciiHostName(std::string_view host) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
        uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status),
        &uidna_close);
    if (U_FAILURE(status))
        return std::nullopt;
    std::string out(host.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const auto length =
        uidna_nameToASCII_UTF8(idna.get(), host.data(), static_cast<std::int32_t>(host.size()), out.data(),
                               static_cast<std::int32_t>(out.size()), &info, &status);
    // Two kinds of failure are checked: `status` reports a failed call, including a result too
    // long for `out`, while `info.errors` reports an invalid name even when the call itself
    // succeeded.
    if (U_FAILURE(status) || info.errors != 0)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The authority with an international host name in ASCII; user information and port untouched.
std::optional<std::string> asciiAuthority(std::string_view authority) {
    const auto at = authority.rfind('@');
    const auto hostStart = at == std::string_view::npos ? 0 : at + 1;
    // The search starts after the userinfo, whose own colon would otherwise be taken for the one
    // before the port.
    const auto colon = authority.find(':', hostStart);
    const auto host = authority.substr(hostStart, colon == std::string_view::npos ? std::string_view::npos
                                                                                  : colon - hostStart);
    // An IPv6 literal leaves here too: for "[::1]:80" the first colon cuts `host` to "[", which is
    // ASCII, and the whole authority is returned unchanged.
    if (isAscii(host))
        return std::string(authority);
    const auto ascii = asciiHostName(host);
    if (!ascii)
        return std::nullopt;
    return std::string(authority.substr(0, hostStart)) + *ascii +
           std::string(colon == std::string_view::npos ? std::string_view() : authority.substr(colon));
}

// Path, query and fragment with every byte outside their grammar as "%XX"; the first "#" starts
// the fragment, a later one is text.
std::string encodedTail(std::string_view tail) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    bool inFragment = false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = tail[i];
        // An escape that is already well formed is kept, so it is not encoded twice, while a lone
        // "%" becomes "%25": "a b%20c%" gives "a%20b%20c%25".
        const bool escape = c == '%' && i + 2 < tail.size() && isHex(tail[i + 1]) && isHex(tail[i + 2]);
        if (escape || isPathChar(c) || c == '/' || c == '?' || (c == '#' && !inFragment)) {
            inFragment = inFragment || c == '#';
            out += c;
            continue;
        }
        // The byte must be unsigned before the shift: a negative `char` would index `digits` out
        // of range. "é", the bytes C3 A9, gives "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

} // namespace

std::optional<std::string> Url::fromUserText(std::string_view text) {
    // Text without a scheme is returned unchanged, and `parse` will refuse it. Only the grammar is
    // asked, so "host:8080" counts as the scheme "host" followed by a path.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || !isScheme(text.substr(0, colon)))
        return std::string(text);
    std::string out(text.substr(0, colon + 1));
    auto rest = text.substr(colon + 1);
    if (rest.substr(0, 2) == "//") {
        // The authority ends at the first of three signs, as the query and fragment are still
        // attached here; `parse` removes those first and looks for "/" alone.
        const auto end = rest.find_first_of("/?#", 2);
        const auto authority = asciiAuthority(rest.substr(2, end == std::string_view::npos ? end : end - 2));
        if (!authority)
            return std::nullopt;
        out += "//" + *authority;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    return out + encodedTail(rest);
}

std::optional<Url> Url::parse(std::string_view text) {
    Url url;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || !isScheme(text.substr(0, colon)))
        return std::nullopt;
    url.scheme = std::string(text.substr(0, colon));
    auto rest = text.substr(colon + 1);

    auto isQueryChar = [](char c) { return isPathChar(c) || c == '/' || c == '?'; };
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        const auto fragment = rest.substr(hash + 1);
        if (!isEncoded(fragment, isQueryChar))
            return std::nullopt;
        url.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        const auto query = rest.substr(question + 1);
        if (!isEncoded(query, isQueryChar))
            return std::nullopt;
        url.query = std::string(query);
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        const auto slash = rest.find('/');
        if (!parseAuthority(rest.substr(0, slash), url))
            return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    // After an authority the path is empty or begins with "/". Without "//" it is whatever follows
    // the scheme, so "mailto:x" has the path "x".
    if (!isEncoded(rest, [](char c) { return isPathChar(c) || c == '/'; }))
        return std::nullopt;
    url.path = std::string(rest);
    return url;
}

std::string Url::lowercasedScheme() const {
    return asciiLowercased(scheme);
}

// A missing host and an empty one both give an empty string. Changing ASCII letters is enough for
// a parsed URL, since `parse` accepts only ASCII hosts.
std::string Url::lowercasedHost() const {
    return asciiLowercased(host.value_or(std::string()));
}

} // namespace Base
