#pragma once

#include "SimDesktop/Protocol/AXAnswerSize.h"
#include "SimDesktop/Protocol/Pasteboard.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace SimDesktop {

// A text too long for one Accessibility answer travels in parts, cut as the pasteboard's are
// (`pasteboardPartEnd`), so a screen reader reads a note of any length the program holds. The owner
// answers the read with the first part, {error: 0, held, size, part} (`size`: the whole text's
// bytes), and keeps the text; the caller asks for the rest by {call: "part", held, offset} through
// the desktop, each answered {error: 0, part}, and the owner lets the text go once its last part
// went. A caller that stops reading leaves its text held until `Kept` later ones replaced it; a
// part of a text let go answers −25204. Other values, and several values in one answer, keep
// their bound (`AXAnswerSize`).
class AXTextParts {
public:
    // The most bytes a text carried in parts may have, the pasteboard's bound: the owner refuses
    // a longer one with −25204 and a caller refuses a size it was told over it.
    static constexpr std::size_t MaxBytes = MaxPasteboardBytes;
    // Texts held at once.
    static constexpr std::size_t Kept = 4;

    // The answer to send for `answer`, the result of one `call`: a single read's text too long for
    // one answer is held and its first part answered, anything else bounded as `AXAnswerSize` does.
    nlohmann::json answer(const std::string &call, nlohmann::json answer,
                          std::size_t room = AXAnswerSize::Room);
    // The answer to {held, offset}.
    nlohmann::json part(const nlohmann::json &request);

private:
    std::map<std::uint64_t, std::string> held_;
    std::uint64_t next_ = 1;
};

} // namespace SimDesktop
