/*
 * Reads the words of a control command as numbers, flags and options, and throws on a word that
 * does not fit. A number must use up the whole text, so "12a" is refused.
 */
#include "SimDesktop/Server/CommandArguments.h"

#include <algorithm>
#include <stdexcept>

namespace SimDesktop::CommandArguments {

namespace {

[[noreturn]] void notANumber(const std::string &s) { throw std::invalid_argument("not a number: " + s); }

} // namespace

void usage(const std::string &text) { throw std::invalid_argument("usage: " + text); }

const std::string &at(const Args &a, std::size_t i, const char *text) {
    if (i >= a.size())
        usage(text);
    return a[i];
}

// In the default base "010" is ten; in base 0 the leading zero makes it octal, so it is eight.
long number(const std::string &s, int base) {
    std::size_t used = 0;
    long v = 0;
    try {
        v = std::stol(s, &used, base);
    } catch (const std::logic_error &) {
        notANumber(s);
    }
    if (used != s.size())
        notANumber(s);
    return v;
}

std::uint64_t unsignedNumber(const std::string &s) {
    std::size_t used = 0;
    std::uint64_t v = 0;
    try {
        v = std::stoull(s, &used, 0);
    } catch (const std::logic_error &) {
        notANumber(s);
    }
    // std::stoull would wrap "-1" to the largest value, hence the test for a leading minus.
    if (used != s.size() || s.front() == '-')
        notANumber(s);
    return v;
}

// std::stod also reads "nan" and "inf", so the result need not be finite.
double real(const std::string &s) {
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(s, &used);
    } catch (const std::logic_error &) {
        notANumber(s);
    }
    if (used != s.size())
        notANumber(s);
    return v;
}

bool hasFlag(const Args &a, const std::string &flag) { return std::find(a.begin(), a.end(), flag) != a.end(); }

std::optional<std::string> option(const Args &a, const std::string &name) {
    // Only the first occurrence of the name is looked at.
    auto it = std::find(a.begin(), a.end(), name);
    if (it == a.end() || std::next(it) == a.end())
        return std::nullopt;
    return *std::next(it);
}

} // namespace SimDesktop::CommandArguments
