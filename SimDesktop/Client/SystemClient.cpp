/*
 * Each call becomes one message on the shared `connection_`, and the answer is unpacked into a
 * typed value or handed back as JSON. Calls made with `request` build their result from its answer
 * or simply drop it, while ending an activity and logging take no answer back. The object holds
 * nothing but a reference to the connection, so the connection must outlive it.
 */
#include "SimDesktop/Client/SystemClient.h"

namespace SimDesktop {

namespace {

// A log line may quote outside text of any size; the session's log keeps a long text by its start
// anyway, and a message too large for one frame would be refused whole.
constexpr std::size_t LoggedMessageBytes = 16 * 1024;

// The limit counts bytes, not characters, and the ellipsis comes on top of it.
std::string loggedMessage(const std::string &message) {
    if (message.size() <= LoggedMessageBytes)
        return message;
    std::size_t end = LoggedMessageBytes;
    // `message[end]` is the first byte left out; if it continues a UTF-8 character, the cut would
    // split that character. A three-byte character starting at 16383 moves `end` from 16384 to
    // 16383 and is dropped whole.
    while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80)
        --end; // not inside a character
    return message.substr(0, end) + "…";
}

} // namespace

std::vector<Display> SystemClient::displays() {
    std::vector<Display> out;
    for (const auto &d : connection_.request(Op::Displays))
        out.push_back(Display::fromJson(d));
    return out;
}

bool SystemClient::isTrusted(bool prompt) {
    // An answer without the field counts as not trusted.
    return connection_.request(Op::TrustCheck, {{"prompt", prompt}}).value("trusted", false);
}

void SystemClient::setSecureInput(bool enabled) {
    connection_.request(Op::SecureInput, {{"enabled", enabled}});
}

bool SystemClient::secureInputEnabled() {
    return connection_.request(Op::SecureInputState).value("enabled", false);
}

OSVersion SystemClient::osVersion() {
    nlohmann::json r = connection_.request(Op::OSVersion);
    // `at` throws on a missing part, so the defaults in `OSVersion` never stand in for one.
    return {r.at("major").get<int>(), r.at("minor").get<int>(), r.at("patch").get<int>()};
}

SystemSettings SystemClient::settings() {
    return SystemSettings::fromJson(connection_.request(Op::Settings));
}

TranslateResult SystemClient::translate(std::uint32_t keyCode, bool down, std::uint32_t modifiers,
                                        std::uint32_t keyboardType, std::uint32_t deadKeyState) {
    nlohmann::json r = connection_.request(Op::LayoutTranslate, {{"code", keyCode},
                                                                 {"down", down},
                                                                 {"modifiers", modifiers},
                                                                 {"keyboardType", keyboardType},
                                                                 {"deadKeyState", deadKeyState}});
    return TranslateResult::fromJson(r);
}

nlohmann::json SystemClient::currentLayout() {
    return connection_.request(Op::Layout);
}

std::uint64_t SystemClient::beginActivity(std::uint64_t options, const std::string &reason) {
    // The caller keeps this token, since `endActivity` names the activity by it alone.
    return connection_.request(Op::ActivityBegin, {{"options", options}, {"reason", reason}})
        .at("token")
        .get<std::uint64_t>();
}

void SystemClient::endActivity(std::uint64_t token) {
    connection_.requestConfirmOnly(Op::ActivityEnd, {{"token", token}});
}

void SystemClient::log(const std::string &subsystem, const std::string &category, const std::string &level,
                       const std::string &message) noexcept {
    // Building the arguments allocates and may throw too, so it sits inside the `try`; an
    // exception leaving a `noexcept` function would end the process.
    try {
        connection_.sendOneWay(Op::Log, {{"subsystem", subsystem},
                                         {"category", category},
                                         {"level", level},
                                         {"message", loggedMessage(message)}});
    } catch (...) {
    }
}

} // namespace SimDesktop
