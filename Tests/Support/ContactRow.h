#pragma once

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

} // namespace TestSupport
