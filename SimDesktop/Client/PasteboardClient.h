#pragma once

#include "SimDesktop/Client/ClientConnection.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace SimDesktop {

// The session's general pasteboard: one text for every process of the session and the count of
// its changes, which tells a process whether another one wrote since it last looked.
class PasteboardClient {
public:
    struct Contents {
        std::uint64_t changeCount = 0;
        // None while the pasteboard is empty, and when the count is the one the caller knew.
        std::optional<std::string> text;
    };
    // The new change count, or none when the write failed; on the connection's reader thread.
    using Written = std::function<void(std::optional<std::uint64_t> changeCount)>;

    explicit PasteboardClient(ClientConnection &connection) : connection_(connection) {}
    PasteboardClient(const PasteboardClient &) = delete;
    PasteboardClient &operator=(const PasteboardClient &) = delete;

    // What the pasteboard holds, waited for at most `deadline` (past it, a `ClientError` of kind
    // Timeout); the text travels only when the count is not `known`.
    Contents readPasteboard(std::optional<std::uint64_t> known, std::chrono::milliseconds deadline);
    // Puts `text` on the pasteboard (none empties it) without waiting for the answer. A text over
    // `MaxPasteboardBytes` is not sent: the pasteboard is emptied instead, the desktop logs it, and
    // the answer is false.
    bool writePasteboard(const std::optional<std::string> &text, Written written);

private:
    ClientConnection &connection_;
};

} // namespace SimDesktop
