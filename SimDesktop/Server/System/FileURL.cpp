/*
 * Turns a file URL into the path it names: the prefix is stripped, a query or fragment is cut off
 * and the remainder is percent-decoded byte by byte, with std::invalid_argument thrown at the
 * first thing that does not fit.
 */
#include "SimDesktop/Server/System/FileURL.h"

#include <stdexcept>

namespace SimDesktop::FileURL {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string path(const std::string &url) {
    std::string rest;
    for (const char *prefix : {"file://localhost/", "file:///"})
        if (url.rfind(prefix, 0) == 0) {
            rest = url.substr(std::string(prefix).size() - 1);
            break;
        }
    if (rest.empty())
        throw std::invalid_argument("not a file URL of an absolute path: " + url);
    // A query or fragment is no part of the path (an escaped "?" or "#" is).
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both digits must lie inside the string, so a trailing "%4" is malformed. "%20" gives 2 *
        // 16 + 0 = 32, a space.
        const int hi = i + 2 < rest.size() ? hexDigit(rest[i + 1]) : -1;
        const int lo = hi >= 0 ? hexDigit(rest[i + 2]) : -1;
        if (lo < 0)
            throw std::invalid_argument("a malformed escape in " + url);
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    if (path.find('\0') != std::string::npos)
        throw std::invalid_argument("a NUL character in " + url);
    return path;
}

} // namespace SimDesktop::FileURL
