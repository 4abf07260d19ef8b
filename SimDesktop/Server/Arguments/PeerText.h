#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>

// What a peer names for others to read: its application's name and bundle identifier, a window's
// title and label. Each goes on to every application in the workspace's notices, the lists and the
// Accessibility answers, whose frames hold a megabyte, so each is held to a bound far below that
// and far above any name a system shows; a longer one is refused to the peer that sent it, and the
// desktop's log says so (the server logs every `Refused`).
namespace SimDesktop::PeerText {

inline constexpr std::size_t MaxBytes = 4096;

struct Refused : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// `value` as a text of at most `MaxBytes`; throws `Refused` naming `what` (in the peer's words:
// "the application name") otherwise, and nlohmann's type error when it is no text.
std::string checked(const nlohmann::json &value, const char *what);

} // namespace SimDesktop::PeerText
