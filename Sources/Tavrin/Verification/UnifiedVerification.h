#pragma once

#include <filesystem>

class QWidget;

namespace Tavrin {

// What the settings-window checks share.
class UnifiedVerification {
public:
    // A PNG of the window's content, rendered from its widgets (no screen grab: no title bar and
    // nothing around it), written to `file`, then "SCREENSHOT: <file>" on standard output. Throws
    // when the window has nothing to render or the file cannot be written; nothing is printed then.
    static void capture(QWidget &window, const std::filesystem::path &file);

    static constexpr const char *captureDomain = "NSCocoaErrorDomain";
    // The system's code of an unspecified file-write failure.
    static constexpr int fileWriteUnknown = 512;
};

} // namespace Tavrin
