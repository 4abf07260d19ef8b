#pragma once

#include "Platform/AXElement.h"
#include "Platform/SimDesktop/Qt/AccessibilityElement.h"
#include "SimDesktop/Protocol/AXTextParts.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace Platform::Simulated {

class DesktopClient;

// Answers other processes' Accessibility calls on our own controls, which the desktop forwards
// to us (WindowMessages.h, AXRequest): on the GUI thread, through the same elements that answer
// in-process (AccessibilityElement). Controls travel as node numbers handed out here, one per
// widget, menu item or list row, kept while it lives and never given to another; a gone control's node
// answers −25202. A request whose deadline passed before the GUI thread reached it is dropped
// unanswered: its caller was told it could not complete, so it must not happen. A text too long for
// one answer is held and read in parts (AXTextParts).
class RemoteAccessibility : public std::enable_shared_from_this<RemoteAccessibility> {
public:
    explicit RemoteAccessibility(DesktopClient &desktop) : desktop_(desktop) {}

    // Declares to the desktop that this process serves its tree and starts answering. Once.
    static void serve(DesktopClient &desktop);

private:
    using Key = AccessibilityElement::Control;
    struct Known {
        Platform::AXElementRef element; // an AccessibilityElement
        Key key;                        // what it stood for when it got its node
    };

    // GUI thread.
    void answer(const nlohmann::json &request);
    nlohmann::json perform(const Platform::AXElementRef &element, const nlohmann::json &request);
    Platform::AXElementRef elementOf(std::uint32_t window, std::uint64_t node);
    std::optional<nlohmann::json> reference(const Platform::AXElementRef &element);
    std::uint64_t nodeOf(const Platform::AXElementRef &element, const Key &key);
    static bool gone(const Known &known);
    void forgetGone();

    DesktopClient &desktop_;
    std::map<std::uint64_t, Known> nodes_;
    std::map<Key, std::uint64_t> numbers_;
    std::uint64_t nextNode_ = 1;
    SimDesktop::AXTextParts parts_;
};

} // namespace Platform::Simulated
