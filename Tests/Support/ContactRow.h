#pragma once

#include "Support/PrivateSession.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// Contacts as the session's multitouch frame command takes them, "state:id:x:y".
using Contacts = std::vector<std::string>;

// Touching fingers side by side, 0.1 apart from x0, at height y.
inline Contacts contactRow(int fingers, double x0, double y = 0.5) {
    Contacts contacts;
    for (int i = 0; i < fingers; ++i)
        contacts.push_back("4:" + std::to_string(i + 1) + ":" + std::to_string(x0 + 0.1 * i) + ":" +
                           std::to_string(y));
    return contacts;
}

// A stand-in trackpad plugged into the session (15 × 11 cm); its device number.
inline std::string plugTrackpad(PrivateSession &session) {
    return std::to_string(session.run({"multitouch", "plug", "15", "11"})["device"].get<std::uint64_t>());
}

// One frame of that device; no contacts lifts every finger.
inline void sendFrame(PrivateSession &session, const std::string &device, const Contacts &contacts) {
    std::vector<std::string> argv = {"multitouch", "frame", device};
    argv.insert(argv.end(), contacts.begin(), contacts.end());
    session.run(argv);
}

} // namespace TestSupport
