#pragma once

namespace Platform {

// Where the user grants it: the Accessibility list of the privacy settings.
inline constexpr const char *accessibilitySettingsURL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

// Accessibility trust of this process. Read afresh on every call, so a revocation shows at the
// next check.
class Trust {
public:
    virtual ~Trust() = default;
    virtual bool isProcessTrusted() = 0;
    // Same answer; with `prompt`, an untrusted process also asks the user once more.
    virtual bool isProcessTrustedWithPrompt(bool prompt) = 0;
};

} // namespace Platform
