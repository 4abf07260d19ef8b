/*
 * Sends accessibility calls to the desktop and hands back the result, putting together texts that
 * arrive in parts. axCall() passes an ordinary answer straight on; one that contains "held" goes
 * to readText(), which checks it and starts a shared Reading. take() then adds one part at a time
 * and asks for the next until the announced size is reached. Callers see a single completion
 * either way, with the whole text or an error and no partial text.
 */
#include "SimDesktop/Client/AccessibilityClient.h"

#include "SimDesktop/Protocol/AXTextParts.h"
#include "SimDesktop/Protocol/WindowMessages.h"

#include <memory>

namespace SimDesktop {

namespace {

namespace AX = WindowWire::AXResult;

// A text on its way in, part by part.
struct Reading {
    // Only a reference is held, so the connection must outlive the read.
    ClientConnection &connection;
    std::int32_t pid;
    float timeoutSeconds;
    // Names the text in each request for a further part, as the first answer gave it.
    std::uint64_t held;
    // The announced length of the whole text in bytes, not characters.
    std::size_t size;
    std::string text;
    ClientConnection::Completion completion;
    // Applies to each request anew, so a text of many parts may take longer than this in all.
    std::chrono::milliseconds deadline;
};

// Takes `part` into the text, then asks for the next or hands the whole text on. A part that is
// not a non-empty text within the size it was told ends the read as one that could not complete.
void take(const std::shared_ptr<Reading> &reading, const nlohmann::json &part) {
    // An empty part would make no progress and could repeat for ever. The text is never longer
    // than the size, so the subtraction cannot wrap: with 6 of 10 bytes read, a part of 4
    // completes the text and one of 5 is refused. An announced size of 0 always fails here.
    if (!part.is_string() || part.get_ref<const std::string &>().empty() ||
        part.get_ref<const std::string &>().size() > reading->size - reading->text.size()) {
        reading->completion({{"error", AX::CannotComplete}}, std::nullopt);
        return;
    }
    reading->text += part.get_ref<const std::string &>();
    if (reading->text.size() == reading->size) {
        reading->completion({{"error", AX::Success}, {"value", WindowWire::stringValue(reading->text)}},
                            std::nullopt);
        return;
    }
    // The bytes read so far are the offset of the next part, so parts are asked for strictly one
    // after another.
    const nlohmann::json args = {{"pid", reading->pid},
                                 {"call", "part"},
                                 {"held", reading->held},
                                 {"offset", reading->text.size()},
                                 {"timeout", reading->timeoutSeconds}};
    reading->connection.requestAsync(
        Op::AXCall, args,
        [reading](nlohmann::json result, std::optional<ClientError> error) {
            // A failure part-way is passed on as it came and the text gathered so far is dropped.
            // An answer without an "error" counts as failed.
            if (error || !result.is_object() || result.value("error", AX::CannotComplete) != AX::Success)
                reading->completion(std::move(result), error);
            else
                take(reading, result.value("part", nlohmann::json()));
        },
        reading->deadline);
}

} // namespace

// Which of "names", "writes" and "name" is sent depends on the call, and node 0 is left out. The
// callback uses this object, so it must live until the answer has come.
void AccessibilityClient::axCall(const AXCallRequest &call, ClientConnection::Completion completion,
                                 std::chrono::milliseconds deadline) {
    nlohmann::json args = {
        {"pid", call.pid}, {"window", call.window}, {"call", call.call}, {"timeout", call.timeoutSeconds}};
    if (call.node)
        args["node"] = call.node;
    if (call.call == "copyMany")
        args["names"] = call.names;
    else if (call.call == "setMany")
        args["writes"] = call.writes;
    else
        args["name"] = call.name;
    if (call.value)
        args["value"] = *call.value;
    connection_.requestAsync(
        Op::AXCall, args,
        [this, pid = call.pid, timeout = call.timeoutSeconds, completion = std::move(completion),
         deadline](nlohmann::json result, std::optional<ClientError> error) {
            // "held" marks a text too long for one answer; its first part comes along with it.
            if (!error && result.is_object() && result.contains("held"))
                readText(pid, timeout, result, completion, deadline);
            else
                completion(std::move(result), error);
        },
        deadline);
}

void AccessibilityClient::readText(std::int32_t pid, float timeoutSeconds, const nlohmann::json &first,
                                   ClientConnection::Completion completion,
                                   std::chrono::milliseconds deadline) {
    const nlohmann::json held = first.value("held", nlohmann::json()),
                         size = first.value("size", nlohmann::json());
    // Refuses missing, negative and fractional numbers before they are converted to unsigned ones.
    const auto whole = [](const nlohmann::json &n) { return n.is_number_integer() && n >= 0; };
    // The limit is checked before memory is reserved, so a wrong size cannot ask for an enormous
    // buffer.
    if (!whole(held) || !whole(size) || size.get<std::uint64_t>() > AXTextParts::MaxBytes) {
        completion({{"error", AX::CannotComplete}}, std::nullopt);
        return;
    }
    // The pending callback shares ownership, which keeps the text alive between parts after this
    // method has returned.
    auto reading = std::make_shared<Reading>(Reading{connection_, pid, timeoutSeconds,
                                                     held.get<std::uint64_t>(), size.get<std::size_t>(),
                                                     std::string(), std::move(completion), deadline});
    reading->text.reserve(reading->size);
    take(reading, first.value("part", nlohmann::json()));
}

} // namespace SimDesktop
