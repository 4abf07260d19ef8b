#include "SimDesktop/Client/PasteboardClient.h"

#include "SimDesktop/Protocol/Pasteboard.h"

#include <future>
#include <memory>

namespace SimDesktop {

PasteboardClient::Contents PasteboardClient::readPasteboard(std::optional<std::uint64_t> known,
                                                            std::chrono::milliseconds deadline) {
    nlohmann::json args = nlohmann::json::object();
    if (known)
        args["changeCount"] = *known;
    // Asked with a deadline of its own: the caller is a paste on a program's main thread.
    auto answer = std::make_shared<std::promise<nlohmann::json>>();
    std::future<nlohmann::json> answered = answer->get_future();
    connection_.requestAsync(
        Op::PasteboardRead, args,
        [answer](nlohmann::json result, std::optional<ClientError> error) {
            if (error)
                answer->set_exception(std::make_exception_ptr(*error));
            else
                answer->set_value(std::move(result));
        },
        deadline);
    const nlohmann::json result = answered.get();
    Contents contents{result.at("changeCount").get<std::uint64_t>(), std::nullopt};
    if (result.contains("text"))
        contents.text = result["text"].get<std::string>();
    return contents;
}

bool PasteboardClient::writePasteboard(const std::optional<std::string> &text, Written written) {
    const bool holds = !text || pasteboardHolds(text->size());
    nlohmann::json args = nlohmann::json::object();
    if (!holds)
        args["refusedBytes"] = text->size();
    else if (text)
        args["text"] = *text;
    connection_.requestAsync(
        Op::PasteboardWrite, args,
        [written = std::move(written)](nlohmann::json result, std::optional<ClientError> error) {
            if (!written)
                return;
            if (error || !result.contains("changeCount"))
                written(std::nullopt);
            else
                written(result["changeCount"].get<std::uint64_t>());
        });
    return holds;
}

} // namespace SimDesktop
