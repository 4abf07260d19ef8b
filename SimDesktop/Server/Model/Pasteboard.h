#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace SimDesktop {

class Connections;
class Logger;

// The session's general pasteboard: one text every process of the session copies to and pastes
// from, and the count of its changes, by which a process knows whether another one wrote since it
// last looked. Each change is told to every application ("pasteboardChanged"). It holds at most
// `MaxPasteboardBytes`; a copy over that empties it, so a paste never gets an older text in its
// place, and the refusal is logged.
//
// A text longer than a frame comes in parts, one copy at a time per connection. It changes
// nothing until its last part is in: then the count grows once, so a reader never sees part of a
// copy. The parts of a copy whose connection closes first are dropped, and all unfinished copies
// together hold at most `MaxPasteboardUploadBytes`.
class Pasteboard {
public:
    Pasteboard(Connections &connections, Logger &log) : connections_(connections), log_(log) {}

    std::uint64_t changeCount() const { return changeCount_; }
    // None while it is empty.
    const std::optional<std::string> &text() const { return text_; }

    // Holds `text` (none empties it); the new change count. A text over the limit empties it and
    // throws std::invalid_argument saying so.
    std::uint64_t write(std::optional<std::string> text, pid_t by);
    // A copy of `bytes` that its process did not send, being over the limit: emptied and logged.
    std::uint64_t refuse(std::size_t bytes, pid_t by);

    // A copy of `size` bytes in parts from connection `from`, in place of any it had begun, with its
    // first part. Over the limit it empties the pasteboard like `write`; where the unfinished copies
    // would hold too much it is refused and empties it too (std::invalid_argument both times).
    // The change count once the copy is whole, else none.
    std::optional<std::uint64_t> begin(std::uint64_t from, std::size_t size, std::string_view part, pid_t by);
    // The next part of `from`'s copy; std::invalid_argument (and the copy dropped) when it has
    // none or the part overruns its size.
    std::optional<std::uint64_t> append(std::uint64_t from, std::string_view part);
    // The bytes of `from`'s unfinished copy received so far.
    std::size_t received(std::uint64_t from) const;
    // Drops what a closed connection had begun.
    void connectionClosed(std::uint64_t from);
    // The bytes every unfinished copy holds and was declared to hold.
    std::size_t unfinishedBytes() const { return unfinished_; }

private:
    struct Upload {
        std::size_t size = 0;
        std::string text;
    };

    std::uint64_t change(std::optional<std::string> text);
    std::optional<std::uint64_t> finishIfWhole(std::uint64_t from);
    void drop(std::uint64_t from);

    Connections &connections_;
    Logger &log_;
    std::optional<std::string> text_;
    std::uint64_t changeCount_ = 0;
    std::map<std::uint64_t, Upload> uploads_; // by connection token
    std::size_t unfinished_ = 0;              // the declared sizes of `uploads_`
};

} // namespace SimDesktop
