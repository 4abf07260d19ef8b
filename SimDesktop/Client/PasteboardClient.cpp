/*
 * Reads and writes the session's pasteboard text, splitting long text into parts. A read blocks on
 * one request after another, appending parts until the announced size is reached, and starts over
 * when the change count moves. A write queues its requests without waiting and reports the outcome
 * once through `written`. The `writing_` lock keeps the parts of one copy together when several
 * threads write.
 */
#include "SimDesktop/Client/PasteboardClient.h"

#include "SimDesktop/Protocol/Pasteboard.h"

#include <atomic>
#include <future>
#include <memory>

namespace SimDesktop {

namespace {

// One answer of the desktop, waited for at most `deadline`.
nlohmann::json ask(ClientConnection &connection, const nlohmann::json &args,
                   std::chrono::milliseconds deadline) {
    // Shared with the completion, which may run on the reader thread and must still find the
    // promise alive.
    auto answer = std::make_shared<std::promise<nlohmann::json>>();
    std::future<nlohmann::json> answered = answer->get_future();
    connection.requestAsync(
        Op::PasteboardRead, args,
        [answer](nlohmann::json result, std::optional<ClientError> error) {
            if (error)
                answer->set_exception(std::make_exception_ptr(*error));
            else
                answer->set_value(std::move(result));
        },
        deadline);
    // Rethrows the `ClientError` stored by the completion. Waiting here on the reader thread would
    // block the thread that delivers the answer.
    return answered.get();
}

} // namespace

PasteboardClient::Contents PasteboardClient::readPasteboard(std::optional<std::uint64_t> known,
                                                            std::chrono::milliseconds deadline,
                                                            Extent extent) {
    nlohmann::json args = nlohmann::json::object();
    if (known)
        args["changeCount"] = *known;
    // Asked with a deadline of its own: the caller is a paste on a program's main thread.
    nlohmann::json answer = ask(connection_, args, deadline);
    // If the first answer has no text, only this change count is returned.
    Contents contents{answer.at("changeCount").get<std::uint64_t>(), std::nullopt};
    while (answer.contains("text")) {
        const auto count = answer.at("changeCount").get<std::uint64_t>();
        std::string part = answer["text"].get<std::string>();
        const auto size = answer.at("size").get<std::size_t>();
        // Offset 0 also covers the first answer, which is what gives `contents.text` a value
        // before anything is appended.
        if (count != contents.changeCount || answer.at("offset").get<std::size_t>() == 0) {
            contents = {count, std::move(part)}; // a newer copy came between two parts
        } else {
            // An empty part would leave the offset unchanged, and the loop would ask for the same
            // part forever.
            if (part.empty())
                throw ClientError(ClientError::Kind::Protocol, "the pasteboard answered an empty part");
            contents.text->append(part);
        }
        contents.size = size;
        if (contents.text->size() >= size || extent == Extent::firstPart)
            break;
        // The next offset is the number of bytes held so far: with 4 of 10 bytes read, it asks
        // from 4. The deadline applies to each part, so a long read can take several times as
        // long.
        answer = ask(connection_, {{"changeCount", count}, {"offset", contents.text->size()}}, deadline);
        if (!answer.contains("text"))
            contents = {answer.at("changeCount").get<std::uint64_t>(), std::nullopt}; // emptied meanwhile
    }
    return contents;
}

bool PasteboardClient::writePasteboard(const std::optional<std::string> &text, Written written) {
    // A missing text counts as held and is sent without a "text" field, unlike an empty string,
    // which is sent as text.
    const bool holds = !text || pasteboardHolds(text->size());
    // One request is enough for a text too large to hold (only its size is sent), for no text, and
    // for a text that fits in one part.
    if (!holds || !text || text->size() <= PasteboardPartBytes) {
        nlohmann::json args = nlohmann::json::object();
        if (!holds)
            args["refusedBytes"] = text->size();
        else if (text)
            args["text"] = *text;
        std::lock_guard lock(writing_);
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
        // Tells whether the text was within the limit, not whether the write succeeded; that comes
        // through `written`.
        return holds;
    }
    // Each part is answered; the last one's answer is the copy's, and the first that fails is.
    struct Copy {
        Written written;
        std::atomic<bool> told = false; // a failed send answers on this thread, the rest on the reader's
    };
    auto copy = std::make_shared<Copy>();
    copy->written = std::move(written);
    // `exchange` returns the earlier value, so the first caller reports and later ones return. A
    // failed part therefore wins over the last part's success.
    const auto tell = [copy](std::optional<std::uint64_t> changeCount) {
        if (copy->told.exchange(true))
            return;
        if (copy->written)
            copy->written(changeCount);
    };
    std::lock_guard lock(writing_);
    // Relies on `pasteboardPartEnd` moving past `offset` and ending exactly at the text's size.
    // Ten bytes cut at 4 and 8 go out as 0–4, 4–8 and 8–10; the first carries size 10 and only the
    // third is `last`.
    for (std::size_t offset = 0; offset < text->size();) {
        const std::size_t end = pasteboardPartEnd(*text, offset);
        nlohmann::json args = {{"part", text->substr(offset, end - offset)}};
        if (offset == 0)
            args["size"] = text->size();
        const bool last = end == text->size();
        connection_.requestAsync(Op::PasteboardWrite, args,
                                 [tell, last](nlohmann::json result, std::optional<ClientError> error) {
                                     // An error in any part fails the whole copy, though the loop
                                     // still sends the remaining parts. Success of an earlier part
                                     // is not reported.
                                     if (error)
                                         tell(std::nullopt);
                                     else if (last)
                                         tell(result.contains("changeCount")
                                                  ? std::optional(result["changeCount"].get<std::uint64_t>())
                                                  : std::nullopt);
                                 });
        offset = end;
    }
    return true;
}

} // namespace SimDesktop
