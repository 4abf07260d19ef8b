/*
 * Limits the length of texts that peers send.
 */
#include "SimDesktop/Server/Arguments/PeerText.h"

namespace SimDesktop::PeerText {

std::string checked(const nlohmann::json &value, const char *what) {
    const std::string &text = value.get_ref<const std::string &>();
    // Counts bytes, not characters: 4096 pass, 4097 are refused. A non-text value has already
    // thrown above.
    if (text.size() > MaxBytes)
        throw Refused(std::string(what) + " of " + std::to_string(text.size()) +
                      " bytes is refused: the desktop takes at most " + std::to_string(MaxBytes));
    return text;
}

} // namespace SimDesktop::PeerText
