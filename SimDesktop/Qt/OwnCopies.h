#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace SimDesktopQt {

// This process's copies to the desktop's pasteboard and what a paste here knows of the pasteboard:
// the GUI thread copies and pastes, the connection's reader hears the desktop's answers. Copies are
// numbered, and an answer counts only for the latest copy: a late answer to an older copy is never
// taken for a newer one's, neither by a paste nor by whoever waits to hear of the newer copy.
class OwnCopies : public std::enable_shared_from_this<OwnCopies> {
public:
    // Told once, on the GUI thread, whether the desktop took the latest copy.
    using Answer = std::function<void(bool taken)>;

    // A new copy, on its way to the desktop: its number. Whoever waited to hear of the copy before
    // it never will.
    std::uint64_t begin();
    // The desktop answered copy `number` (any thread): the pasteboard's change count once it wrote
    // (none when the write failed), and whether it holds the copy. Nothing for an older copy.
    void answered(std::uint64_t number, std::optional<std::uint64_t> changeCount, bool taken);
    // Copy `number` is wholly on the connection (the sending thread): whatever the desktop answers
    // after it, it answers after the copy's own answer.
    void sent(std::uint64_t number);
    // Who hears the answer to the latest copy (GUI thread): told at once when it came already.
    void whenAnswered(Answer answer);

    // What a paste knows: whether this process's latest copy is still on its way, and whether it
    // is wholly sent (until then it is the newest text there is; once sent, the desktop may have
    // taken it and another process written over it since); else the change count of what the
    // paste showed last.
    struct Known {
        bool writing = false;
        bool sent = false;
        std::optional<std::uint64_t> changeCount;
    };
    Known known() const;
    // A paste read the pasteboard at `changeCount`: true when that is another process's text, which
    // the paste shows from now on in place of this process's copy.
    bool readAnother(std::uint64_t changeCount);
    // Whether a paste shows this process's own copy rather than another process's text.
    bool showsCopied() const;

private:
    void tell();

    mutable std::mutex mutex_;
    std::optional<std::uint64_t> changeCount_;
    std::uint64_t copies_ = 0;
    bool writing_ = false;
    bool sent_ = false;
    bool showsCopied_ = true;
    Answer answer_;
    std::optional<bool> taken_;
};

} // namespace SimDesktopQt
