#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SimDesktop {

// The session's one ASCII-capable keyboard layout, keyed by mac key codes: "us" (US ANSI),
// "deadkeys" (US with dead acute on ' and dead grave on `), "azerty" (an AZERTY-like layout whose
// F and G keys trade places, so code 3 types "g"), or "none" (the layout data is missing).
class SessionKeyboardLayout {
public:
    struct Result {
        std::int32_t status = 0;
        std::u16string characters; // at most 4 units
        std::uint32_t deadKeyState = 0;
    };

    explicit SessionKeyboardLayout(std::string id = "us") : id_(std::move(id)) {}
    const std::string &id() const { return id_; }
    std::string name() const;

    // `modifierState` is the key-translation form (flags >> 8 & 0xFF: 0x02 Shift, 0x04 Caps Lock).
    Result translate(std::uint32_t keyCode, bool down, std::uint32_t modifierState,
                     std::uint32_t deadKeyState) const;
    // The text a key produces with `flags` (event flags), for delivered records; empty for none.
    std::string characters(std::uint32_t keyCode, std::uint64_t flags) const;
    struct Stroke {
        std::uint32_t keyCode = 0;
        bool shift = false;
    };
    // The keys that type a UTF-8 text, one per character. Throws std::invalid_argument naming the
    // first character no key types (or saying the text is not UTF-8), so nothing is half typed.
    std::vector<Stroke> strokesFor(const std::string &text) const;

private:
    bool keyFor(char32_t c, Stroke &stroke) const;

    std::string id_;
};

} // namespace SimDesktop
