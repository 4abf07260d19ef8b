#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace SimDesktop {

class Connections;
class Logger;

// The session's general pasteboard: one text every process of the session copies to and pastes
// from, and the count of its changes, by which a process knows whether another one wrote since it
// last looked. Each change is told to every application ("pasteboardChanged"). It holds at most
// `MaxPasteboardBytes`; a copy over that empties it, so a paste never gets an older text in its
// place, and the refusal is logged.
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

private:
    std::uint64_t change(std::optional<std::string> text);

    Connections &connections_;
    Logger &log_;
    std::optional<std::string> text_;
    std::uint64_t changeCount_ = 0;
};

} // namespace SimDesktop
