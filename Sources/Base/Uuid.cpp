/*
 * Makes UUIDs from kernel randomness or from text, and formats, compares to nil and hashes them.
 * The bytes are kept in the order they are written, so parsing and formatting undo each other
 * apart from letter case.
 */
#include "Base/Uuid.h"

#include "Base/Error.h"
#include "Base/SystemErrorText.h"
#include "Base/Text.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace Base {

namespace {

bool isHyphenPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

Uuid Uuid::random() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // resumes at `filled`. Failures other than EINTR throw, so a partly filled value is never
        // returned.
        const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error("Tavrin.Uuid", errno, "无法生成随机标识符：" + SystemErrorText::ofErrno(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
    // The low four random bits stay: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    // The top two bits become 10, so 0xFF turns into 0xBF; 122 random bits remain in all.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int high = Text::hexDigitValue(text[i]);
        // i + 1 is in bounds: the length is 36 and the last pair starts at 34.
        const int low = Text::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return Uuid(bytes);
}

std::array<char, 36> Uuid::text() const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::array<char, 36> result{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Before these bytes the text has reached characters 8, 13, 18 and 23, the hyphen
        // positions parse insists on.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            result[at++] = '-';
        result[at++] = hex[bytes_[i] >> 4];
        result[at++] = hex[bytes_[i] & 0xF];
    }
    return result;
}

std::string Uuid::string() const {
    const auto characters = text();
    return std::string(characters.data(), characters.size());
}

bool Uuid::isNil() const {
    for (const auto b : bytes_)
        if (b != 0)
            return false;
    return true;
}

} // namespace Base

std::size_t std::hash<Base::Uuid>::operator()(const Base::Uuid &uuid) const noexcept {
    // Random UUIDs are already well spread: the two halves are folded and mixed once, which also
    // spreads the few hand-made ones (sequential, or differing in one byte).
    std::uint64_t high = 0, low = 0;
    std::memcpy(&high, uuid.bytes().data(), 8);
    std::memcpy(&low, uuid.bytes().data() + 8, 8);
    // Without the rotation of `low`, every UUID with two equal halves would hash to 0.
    std::uint64_t h = (high ^ (low << 32 | low >> 32)) * 0x9e3779b97f4a7c15ULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
}
