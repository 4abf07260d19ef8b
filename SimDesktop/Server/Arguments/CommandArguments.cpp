/*
 * Turns the words of a control command into checked numbers, flags and option values, and reports
 * every refusal by throwing. The number readers let the standard library parse, then compare the
 * count of characters it used with the length of the text, so trailing characters are refused. The
 * named readers add a range and put the argument's name in the message; the coordinate and count
 * helpers are built on them.
 */
#include "SimDesktop/Server/Arguments/CommandArguments.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace SimDesktop::CommandArguments {

namespace {

[[noreturn]] void notANumber(const std::string &s) {
    throw std::invalid_argument("not a number: " + s);
}

// The library's readers skip leading blanks and take a sign "+": an argument is the number as
// written, so it must begin with a digit, a minus or (for a real) a point, NaN or an infinity.
bool plainStart(const std::string &s) {
    // The cast is needed because std::isspace is undefined for a negative char, which a non-ASCII
    // byte can be.
    return !s.empty() && s.front() != '+' && !std::isspace(static_cast<unsigned char>(s.front()));
}

// Decimal, or hexadecimal after "0x"; never octal, so "010" is ten and "08" is eight.
int baseOf(const std::string &s) {
    // Needs a non-empty text, which plainStart() ensures before each call. For "-0x10" the prefix
    // is looked for after the minus, giving base 16 and the value -16.
    const std::size_t digits = s.front() == '-' ? 1 : 0;
    return s.compare(digits, 2, "0x") == 0 || s.compare(digits, 2, "0X") == 0 ? 16 : 10;
}

} // namespace

void usage(const std::string &text) {
    throw std::invalid_argument("usage: " + text);
}

// The result refers into `a`, so it must not outlive the argument list.
const std::string &at(const Args &a, std::size_t i, const char *text) {
    if (i >= a.size())
        usage(text);
    return a[i];
}

double real(const std::string &s) {
    std::size_t used = 0;
    double v = 0;
    // std::stod throws invalid_argument for no number and out_of_range for one too large; both are
    // logic_errors and end in the same message.
    try {
        v = std::stod(s, &used);
    } catch (const std::logic_error &) {
        notANumber(s);
    }
    if (used != s.size() || !plainStart(s))
        notANumber(s);
    return v;
}

// A text that cannot be read leaves `used` at 0, which the length test then catches. "0x1F" uses
// all 4 characters and gives 31, while "12a" uses 2 of 3 and is refused.
std::int64_t integer(const std::string &s, const char *name, std::int64_t min, std::int64_t max) {
    std::size_t used = 0;
    long long v = 0;
    try {
        if (plainStart(s))
            v = std::stoll(s, &used, baseOf(s));
    } catch (const std::logic_error &) {
        used = 0;
    }
    // The empty text needs its own test, because its length 0 equals the `used` of a failed read.
    if (s.empty() || used != s.size() || v < min || v > max)
        throw std::invalid_argument(std::string(name) + " must be an integer from " + std::to_string(min) +
                                    " to " + std::to_string(max) + ", not \"" + s + "\"");
    return v;
}

std::uint64_t unsignedInteger(const std::string &s, const char *name) {
    std::size_t used = 0;
    std::uint64_t v = 0;
    try {
        if (plainStart(s))
            v = std::stoull(s, &used, baseOf(s));
    } catch (const std::logic_error &) {
        used = 0;
    }
    // std::stoull accepts a minus and wraps, so "-1" would become the largest 64-bit value; hence
    // the search for '-'.
    if (s.empty() || used != s.size() || s.find('-') != std::string::npos)
        throw std::invalid_argument(std::string(name) + " must be an integer from 0 to " +
                                    std::to_string(UINT64_MAX) + ", not \"" + s + "\"");
    return v;
}

double real(const std::string &s, const char *name, double min, double max) {
    std::size_t used = 0;
    double v = 0;
    try {
        if (plainStart(s))
            v = std::stod(s, &used);
    } catch (const std::logic_error &) {
        used = 0;
    }
    // NaN is neither below `min` nor above `max`, so the range tests alone would let it pass.
    if (s.empty() || used != s.size() || !std::isfinite(v) || v < min || v > max) {
        // The stream keeps the bounds short: a coordinate's range reads "-1e+06 to 1e+06", where
        // std::to_string would add six decimals.
        std::ostringstream range;
        range << min << " to " << max;
        throw std::invalid_argument(std::string(name) + " must be a number from " + range.str() + ", not \"" +
                                    s + "\"");
    }
    return v;
}

double coordinate(const std::string &s, const char *name) {
    return real(s, name, -Bounds::Coordinate, Bounds::Coordinate);
}

// The fallback is returned as it is, without a range check.
int hookCount(const Args &a, std::size_t i, int fallback) {
    return i < a.size() ? static_cast<int>(integer(a[i], "the count", 0, Bounds::Hooks)) : fallback;
}

int countOrAlways(const Args &a, std::size_t i) {
    if (i >= a.size())
        return 1;
    if (a[i] == "always")
        return -1;
    // The lower bound is 1, so -1 can come only from the word "always", and 0 is refused although
    // hookCount() takes it.
    return static_cast<int>(integer(a[i], "the count (or \"always\")", 1, Bounds::Hooks));
}

bool hasFlag(const Args &a, const std::string &flag) {
    return std::find(a.begin(), a.end(), flag) != a.end();
}

std::optional<std::string> option(const Args &a, const std::string &name) {
    auto it = std::find(a.begin(), a.end(), name);
    // The first occurrence counts, and the word after it is taken whatever it is. A name that ends
    // the list has no value and gives nothing.
    if (it == a.end() || std::next(it) == a.end())
        return std::nullopt;
    return *std::next(it);
}

} // namespace SimDesktop::CommandArguments
