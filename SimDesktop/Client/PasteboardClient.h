#pragma once

#include "SimDesktop/Client/ClientConnection.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace SimDesktop {

// The session's general pasteboard: one text for every process of the session and the count of
// its changes, which tells a process whether another one wrote since it last looked. A text longer
// than a frame travels in parts both ways; the desktop takes a copy only once it is whole, and a
// read puts the parts of one text together, so neither side ever sees part of a text.
class PasteboardClient {
public:
    struct Contents {
        std::uint64_t changeCount = 0;
        // None while the pasteboard is empty, and when the count is the one the caller knew.
        std::optional<std::string> text;
        std::size_t size = 0; // the whole text's bytes, `text` holding only its first part or all of it
    };
    // How much of a text a read brings: all of it, or its first part alone, which is enough to
    // learn its size before deciding to bring the rest.
    enum class Extent { whole, firstPart };
    // The new change count, or none when the write failed; on the connection's reader thread.
    using Written = std::function<void(std::optional<std::uint64_t> changeCount)>;

    explicit PasteboardClient(ClientConnection &connection) : connection_(connection) {}
    PasteboardClient(const PasteboardClient &) = delete;
    PasteboardClient &operator=(const PasteboardClient &) = delete;

    // What the pasteboard holds. The desktop is given `deadline` for each of its answers (a text in
    // parts is one answer a part): past it, a `ClientError` of kind Timeout, so a desktop that stops
    // answering is given up on that long after its last answer. The text travels only when the
    // count is not `known`; when another copy comes while the parts of a text are read, the newer
    // text is read instead, from its start.
    Contents readPasteboard(std::optional<std::uint64_t> known, std::chrono::milliseconds deadline,
                            Extent extent = Extent::whole);
    // Puts `text` on the pasteboard (none empties it); `written` hears the answer. The parts of a
    // long text are sent from the calling thread, which waits while the connection takes them (a
    // program's main thread hands a long copy to a thread of its own). A text over
    // `MaxPasteboardBytes` is not sent: the pasteboard is emptied instead, the desktop logs it, and
    // the answer is false.
    bool writePasteboard(const std::optional<std::string> &text, Written written);

private:
    ClientConnection &connection_;
    std::mutex writing_; // the parts of two copies never mix on the one connection
};

} // namespace SimDesktop
