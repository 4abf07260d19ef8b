#pragma once

#include "Platform/Accessibility.h"

#include "SimDesktop/Client/AccessibilityClient.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>

namespace Platform::Simulated {

// Accessibility of the simulated desktop. An element is the value (pid, window number; 0 for the
// application; node: 0, or a control inside an application that serves its own tree), so two
// elements of one window or control are equal however they were obtained. Creating an
// element sends nothing; each use is one request that the server answers from its window
// records, bounded by the element's messaging time-out (0: the session's `axMessagingTimeout`,
// 6 s unless the session sets another). Our own
// application element comes from the in-process provider when one is installed
// (`OwnProcessAccessibility`); it keeps asking the desktop for what the desktop holds.
class ClientAccessibility : public Accessibility {
public:
    // `ownPid`: this process, whose application element the in-process provider may serve.
    ClientAccessibility(SimDesktop::AccessibilityClient &accessibility, pid_t ownPid)
        : accessibility_(accessibility), ownPid_(ownPid) {}

    AXElementRef applicationElement(pid_t pid) override;
    AXElementRef systemWideElement() override;

private:
    SimDesktop::AccessibilityClient &accessibility_;
    const pid_t ownPid_;
};

class ClientAXElement : public AXElement {
public:
    ClientAXElement(SimDesktop::AccessibilityClient &accessibility, pid_t pid, std::uint32_t window,
                    std::uint64_t node = 0)
        : accessibility_(accessibility), pid_(pid), window_(window), node_(node) {}

    pid_t processIdentifier() const override { return pid_; }
    std::uint32_t windowNumber() const { return window_; }
    std::uint64_t node() const { return node_; }
    AXError copyAttribute(const std::string &name, AXValue &value) override;
    AXError copyAttributes(const std::vector<std::string> &names,
                           std::vector<AttributeResult> &values) override;
    AXError setAttribute(const std::string &name, const AXValue &value) override;
    AXError setAttributes(const std::vector<AttributeWrite> &writes, std::vector<AXError> &errors) override;
    AXError performAction(const std::string &action) override;
    AXError setMessagingTimeout(float seconds) override;
    bool isEqual(const AXElement &other) const override;
    std::optional<DesktopIdentity> desktopIdentity() const override {
        return node_ ? std::nullopt : std::optional<DesktopIdentity>(DesktopIdentity{pid_, window_});
    }

private:
    // Sends `request` as this element's (pid, window, node and time-out filled in).
    AXError call(SimDesktop::AccessibilityClient::AXCallRequest request, nlohmann::json *result);
    AXValue decode(const nlohmann::json &value) const;

    SimDesktop::AccessibilityClient &accessibility_;
    pid_t pid_;
    std::uint32_t window_;
    std::uint64_t node_;
    std::atomic<float> timeout_{0};
};

} // namespace Platform::Simulated
