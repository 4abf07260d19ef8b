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

std::uint64_t Pasteboard::change(std::optional<std::string> text) {
    text_ = std::move(text);
    ++changeCount_;
    connections_.broadcastNotice({{"name", PasteboardChanged}, {"changeCount", changeCount_}}, true);
    return changeCount_;
}

} // namespace SimDesktop
