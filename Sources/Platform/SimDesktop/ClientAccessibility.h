#pragma once

#include "Platform/Accessibility.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>

namespace Platform::Simulated {

class DesktopClient;

// Accessibility of the simulated desktop. An element is the value (pid, window number; 0 for the
// application), so two elements of one window are equal however they were obtained. Creating an
// element sends nothing; each use is one request that the server answers from its window
// records, bounded by the element's messaging time-out (0: the session's `axMessagingTimeout`,
// 6 s unless the session sets another). Our own
// application element comes from the in-process provider when one is installed
// (`OwnProcessAccessibility`); it keeps asking the desktop for what the desktop holds.
class ClientAccessibility : public Accessibility {
public:
    explicit ClientAccessibility(DesktopClient &desktop) : desktop_(desktop) {}

    AXElementRef applicationElement(pid_t pid) override;
    AXElementRef systemWideElement() override;

private:
    DesktopClient &desktop_;
};

class ClientAXElement : public AXElement {
public:
    ClientAXElement(DesktopClient &desktop, pid_t pid, std::uint32_t window)
        : desktop_(desktop), pid_(pid), window_(window) {}

    pid_t processIdentifier() const override { return pid_; }
    std::uint32_t windowNumber() const { return window_; }
    AXError copyAttribute(const std::string &name, AXValue &value) override;
    AXError setAttribute(const std::string &name, const AXValue &value) override;
    AXError performAction(const std::string &action) override;
    AXError setMessagingTimeout(float seconds) override;
    bool isEqual(const AXElement &other) const override;
    std::optional<DesktopIdentity> desktopIdentity() const override { return DesktopIdentity{pid_, window_}; }

private:
    AXError call(const char *kind, const std::string &name, const nlohmann::json *value,
                 nlohmann::json *result);
    AXValue decode(const nlohmann::json &value) const;

    DesktopClient &desktop_;
    pid_t pid_;
    std::uint32_t window_;
    std::atomic<float> timeout_{0};
};

} // namespace Platform::Simulated
