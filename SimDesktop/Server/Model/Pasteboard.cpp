/*
 * Keeps one text and a change count, both altered only in change, which also broadcasts the
 * notice. A whole copy arrives through write; one in parts starts in begin, grows through append
 * and reaches change from finishIfWhole once its declared size is in. Copies refused for size or
 * for lack of room pass through change without a text, so they raise the count too. An upload must
 * leave the map through drop, which keeps the total of declared sizes in step.
 */
#include "SimDesktop/Server/Model/Pasteboard.h"

#include "SimDesktop/Protocol/Pasteboard.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/Logger.h"

#include <stdexcept>

namespace SimDesktop {

namespace {

std::string overTheLimit(std::size_t bytes) {
    return "a copy of " + std::to_string(bytes) + " bytes is over the pasteboard's limit of " +
           std::to_string(MaxPasteboardBytes) + " bytes; the pasteboard is empty now";
}

} // namespace

std::uint64_t Pasteboard::write(std::optional<std::string> text, pid_t by) {
    if (text && !pasteboardHolds(text->size())) {
        const std::size_t bytes = text->size();
        refuse(bytes, by);
        throw std::invalid_argument(overTheLimit(bytes));
    }
    return change(std::move(text));
}

std::uint64_t Pasteboard::refuse(std::size_t bytes, pid_t by) {
    log_.write(by, "simdesk", "pasteboard", "default", overTheLimit(bytes));
    return change(std::nullopt);
}

std::optional<std::uint64_t> Pasteboard::begin(std::uint64_t from, std::size_t size, std::string_view part,
                                               pid_t by) {
    // Done before the checks, so the connection's earlier copy does not count against the new one,
    // and is gone even if the new one is refused.
    drop(from);
    if (!pasteboardHolds(size)) {
        refuse(size, by);
        throw std::invalid_argument(overTheLimit(size));
    }
    if (unfinished_ + size > MaxPasteboardUploadBytes) {
        const std::string why = "a copy of " + std::to_string(size) +
                                " bytes was refused: the desktop holds " + std::to_string(unfinished_) +
                                " bytes of unfinished copies, at most " +
                                std::to_string(MaxPasteboardUploadBytes);
        // Refused for what other processes hold, not for its own size; still the person copied,
        // so no paste may give them the text before it.
        log_.write(by, "simdesk", "pasteboard", "default", why + "; the pasteboard is empty now");
        change(std::nullopt);
        throw std::invalid_argument(why + "; the pasteboard is empty now");
    }
    // The full declared size is reserved at once. A copy of 10 bytes with a first part of 4 adds
    // 10 to the total, and append then accepts at most 6 more.
    uploads_[from].size = size;
    unfinished_ += size;
    return append(from, part);
}

std::optional<std::uint64_t> Pasteboard::append(std::uint64_t from, std::string_view part) {
    const auto upload = uploads_.find(from);
    if (upload == uploads_.end())
        throw std::invalid_argument("a part of a copy that was not begun");
    // The subtraction cannot wrap, because this same check keeps the received text within its
    // declared size.
    if (part.size() > upload->second.size - upload->second.text.size()) {
        drop(from);
        throw std::invalid_argument("a part beyond the size of its copy; the copy is dropped");
    }
    upload->second.text.append(part);
    return finishIfWhole(from);
}

std::size_t Pasteboard::received(std::uint64_t from) const {
    const auto upload = uploads_.find(from);
    return upload == uploads_.end() ? 0 : upload->second.text.size();
}

void Pasteboard::connectionClosed(std::uint64_t from) {
    drop(from);
}

std::optional<std::uint64_t> Pasteboard::finishIfWhole(std::uint64_t from) {
    auto upload = uploads_.find(from);
    if (upload->second.text.size() < upload->second.size)
        return std::nullopt;
    // The text is moved out before drop erases its upload; drop subtracts the declared size, so
    // the emptied string does not upset the total.
    std::string text = std::move(upload->second.text);
    drop(from);
    return change(std::move(text));
}

void Pasteboard::drop(std::uint64_t from) {
    if (const auto upload = uploads_.find(from); upload != uploads_.end()) {
        unfinished_ -= upload->second.size;
        uploads_.erase(upload);
    }
}

std::uint64_t Pasteboard::change(std::optional<std::string> text) {
    text_ = std::move(text);
    // Raised before the notice so that it carries the new count; writing an identical text counts
    // as a change as well.
    ++changeCount_;
    connections_.broadcastNotice({{"name", PasteboardChanged}, {"changeCount", changeCount_}}, true);
    return changeCount_;
}

} // namespace SimDesktop
