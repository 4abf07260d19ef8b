/*
 * Expands a log format string in one left-to-right pass, taking the next argument for each
 * recognised conversion. The helpers convert the variant by its stored type, so the conversion
 * letter never decides how memory is read. Malformed or unknown specifiers come out as written,
 * and surplus arguments are ignored.
 */
#include "Platform/LogFormat.h"

#include <cstdio>

namespace Platform {

namespace {

std::string asText(const LogFormat::Argument &a) {
    if (const auto *s = std::get_if<std::string>(&a))
        return *s;
    if (const auto *b = std::get_if<bool>(&a))
        return *b ? "true" : "false";
    if (const auto *i = std::get_if<std::int64_t>(&a))
        return std::to_string(*i);
    if (const auto *u = std::get_if<std::uint64_t>(&a))
        return std::to_string(*u);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", std::get<double>(a));
    return buffer;
}

// Text has no numeric reading here and gives 0, so `format` tests for a string before using this
// for `%d` and `%u`.
std::int64_t asSigned(const LogFormat::Argument &a) {
    if (const auto *i = std::get_if<std::int64_t>(&a))
        return *i;
    if (const auto *u = std::get_if<std::uint64_t>(&a))
        return static_cast<std::int64_t>(*u);
    if (const auto *b = std::get_if<bool>(&a))
        return *b;
    if (const auto *d = std::get_if<double>(&a))
        return static_cast<std::int64_t>(*d);
    return 0;
}

double asDouble(const LogFormat::Argument &a) {
    if (const auto *d = std::get_if<double>(&a))
        return *d;
    // Unsigned values are converted directly, since passing through `asSigned` would turn those
    // above the signed 64-bit maximum negative.
    if (const auto *u = std::get_if<std::uint64_t>(&a))
        return static_cast<double>(*u);
    return static_cast<double>(asSigned(a));
}

} // namespace

std::string LogFormat::format(std::string_view format, std::span<const Argument> arguments) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        // `j` scans ahead while `i` stays on the percent sign. For "%{public}u" at 0, the brace
        // closes at 8 and `j` ends on the `u` at 9.
        std::size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        bool asBool = false;
        if (j < format.size() && format[j] == '{') {
            const std::size_t close = format.find('}', j);
            if (close == std::string_view::npos) {
                out.append(format.substr(i));
                break;
            }
            asBool = format.substr(j + 1, close - j - 1).find("bool") != std::string_view::npos;
            j = close + 1;
        }
        // Length modifiers carry no information, because each argument knows its own width: "%ld"
        // and "%d" print alike.
        while (j < format.size() && (format[j] == 'l' || format[j] == 'z' || format[j] == 'q'))
            ++j;
        if (j >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        const char conversion = format[j];
        // Being text, the placeholder passes through the number conversions too: "%d %d" with only
        // 7 gives "7 <missing>".
        const Argument missing = std::string("<missing>");
        const Argument &arg = next < arguments.size() ? arguments[next] : missing;
        if (conversion == 's' || conversion == '@')
            out += asText(arg);
        else if (asBool)
            out += asSigned(arg) != 0 ? "true" : "false";
        else if (conversion == 'd' || conversion == 'i')
            out += std::get_if<std::string>(&arg) ? asText(arg) : std::to_string(asSigned(arg));
        else if (conversion == 'u')
            out += std::get_if<std::uint64_t>(&arg) ? std::to_string(std::get<std::uint64_t>(arg))
                   : std::get_if<std::string>(&arg)
                       ? asText(arg)
                       : std::to_string(static_cast<std::uint64_t>(asSigned(arg)));
        else if (conversion == 'f') {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%f", asDouble(arg));
            out += std::get_if<std::string>(&arg) ? asText(arg) : std::string(buffer);
        } else {
            // Skips `++next`, so the argument stays for the following conversion: "%x %d" with 5
            // gives "%x 5".
            out.append(format.substr(i, j - i + 1)); // unknown conversion: printed as written
            i = j;
            continue;
        }
        ++next;
        i = j;
    }
    return out;
}

} // namespace Platform
