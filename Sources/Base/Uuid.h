#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Base {

// A 16-byte UUID. Written upper-case; read in any letter case from the 36-character
// 8-4-4-4-12 form only. Equality compares bytes, so "e621…" equals "E621…".
class Uuid {
public:
    Uuid() = default; // the nil UUID
    explicit Uuid(const std::array<std::uint8_t, 16> &bytes) : bytes_(bytes) {}

    static Uuid random(); // version 4
    static std::optional<Uuid> parse(std::string_view text);

    std::string string() const;
    // The same 36 characters without an allocation, for writers that copy them at once.
    std::array<char, 36> text() const;
    const std::array<std::uint8_t, 16> &bytes() const { return bytes_; }
    bool isNil() const;

    friend auto operator<=>(const Uuid &, const Uuid &) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace Base

template <> struct std::hash<Base::Uuid> { std::size_t operator()(const Base::Uuid &uuid) const noexcept; };
