#pragma once

#include "Base/Json.h"
#include "Ruskell/UpdaterLanguage.h"

#include <optional>
#include <string>

namespace Ruskell {

// The version line of the running application, such as "版本 2.3.0（41）".
class NativeAppVersion {
public:
    // A missing version or build shows as "—".
    static std::string displayText(const std::optional<std::string> &shortVersion,
                                   const std::optional<std::string> &build,
                                   UpdaterLanguage language = UpdaterLanguage::current());

    // From a bundle's information dictionary: "CFBundleShortVersionString" and "CFBundleVersion";
    // a value that is missing or not a text shows as "—".
    static std::string displayText(const Base::Json::Value &infoDictionary,
                                   UpdaterLanguage language = UpdaterLanguage::current());
};

} // namespace Ruskell
