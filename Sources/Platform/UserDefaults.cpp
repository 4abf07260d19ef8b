/*
 * Converts a domain's stored property-list values to Booleans, numbers and strings. Each reader
 * fetches the value afresh through `object`, handles the types that need their own rule and leaves
 * the rest to the shared numeric conversion.
 */
#include "Platform/UserDefaults.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace Platform {

namespace {

// A whole-string number ("12", " 1.5", "-3e2"); nothing for text that is not entirely a number.
std::optional<double> numberIn(const std::string &text) {
    if (text.empty())
        return std::nullopt;
    char *end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // `strtod` skips leading blanks but stops before trailing ones, so " 1.5" is read and "1.5 "
    // is refused, as are "12px", "inf" and "1e999".
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> numeric(const SystemValues::PlistValue &v) {
    if (const auto *b = v.get<bool>())
        return *b ? 1.0 : 0.0;
    if (const auto *i = v.get<std::int64_t>())
        return static_cast<double>(*i);
    if (const auto *d = v.get<double>())
        return *d;
    if (const auto *s = v.get<std::string>())
        return numberIn(*s);
    return std::nullopt;
}

} // namespace

bool UserDefaults::boolean(const std::string &key) {
    const auto v = object(key);
    if (!v)
        return false;
    if (const auto *s = v->get<std::string>()) {
        if (strcasecmp(s->c_str(), "yes") == 0 || strcasecmp(s->c_str(), "true") == 0)
            return true;
        // Text that is neither word counts by its number: "2" is true, "0" and "no" are false.
        const auto n = numberIn(*s);
        return n && *n != 0;
    }
    const auto n = numeric(*v);
    return n && *n != 0;
}

std::int64_t UserDefaults::integer(const std::string &key) {
    const auto v = object(key);
    if (!v)
        return 0;
    // Returned directly because a double cannot hold every integer above 2^53: 9007199254740993
    // would come back as 9007199254740992.
    if (const auto *i = v->get<std::int64_t>())
        return *i;
    const auto n = numeric(*v);
    // The bound lies below 2^63, about 9.22e18, past which the cast is undefined; the string
    // "1e19" therefore reads as 0, while 2.9 is cut to 2.
    if (!n || std::fabs(*n) >= 9.2e18)
        return 0;
    return static_cast<std::int64_t>(*n);
}

double UserDefaults::real(const std::string &key) {
    const auto v = object(key);
    if (!v)
        return 0;
    return numeric(*v).value_or(0);
}

std::optional<std::string> UserDefaults::string(const std::string &key) {
    const auto v = object(key);
    if (!v)
        return std::nullopt;
    if (const auto *s = v->get<std::string>())
        return *s;
    return std::nullopt;
}

} // namespace Platform
