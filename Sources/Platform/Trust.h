#pragma once

namespace Platform {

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
