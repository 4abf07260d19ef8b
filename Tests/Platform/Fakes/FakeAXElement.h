#pragma once

#include "Platform/AXElement.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace PlatformFakes {

class FakeAccessibility;

// One scripted element. Attributes hold whatever value the test gives them (a size where a point
// is expected included, for callers that must refuse it); a write that nothing forbids stores
// its value, so reads see it. Errors are scripted per call and name; an owner that answers late
// (`setLatency`) makes every call whose messaging time-out is shorter fail with −25204, and its
// writes still land, as the system's late owners do. Every call is journaled.
class FakeAXElement : public Platform::AXElement {
public:
    // `window` 0 is an application element; other numbers are windows (or elements inside one).
    FakeAXElement(FakeAccessibility &accessibility, pid_t pid, std::uint32_t window)
        : accessibility_(accessibility), pid_(pid), window_(window) {}

    pid_t processIdentifier() const override { return pid_; }
    Platform::AXError copyAttribute(const std::string &name, Platform::AXValue &value) override;
    Platform::AXError setAttribute(const std::string &name, const Platform::AXValue &value) override;
    Platform::AXError performAction(const std::string &action) override;
    Platform::AXError setMessagingTimeout(float seconds) override;
    bool isEqual(const Platform::AXElement &other) const override;
    std::optional<DesktopIdentity> desktopIdentity() const override { return DesktopIdentity{pid_, window_}; }

    // ---- scripting ----
    enum class Call { copy, set, action };
    void set(const std::string &name, Platform::AXValue value) { attributes_[name] = std::move(value); }
    void remove(const std::string &name) { attributes_.erase(name); }
    // The error the call answers for `name` until cleared with `AXError::success`.
    void failWith(Call call, const std::string &name, Platform::AXError error);
    // A write rule, consulted before the value is stored: answer an error to refuse, or change
    // `value` (a clamp) and answer success.
    using Rule = std::function<Platform::AXError(const std::string &name, Platform::AXValue &value)>;
    void setRule(Rule rule) { rule_ = std::move(rule); }
    // Actions answer "unsupported" unless handled.
    void setActionHandler(std::function<Platform::AXError(const std::string &action)> handler) {
        actionHandler_ = std::move(handler);
    }
    // Seconds the owner takes to answer.
    void setLatency(double seconds) { latency_ = seconds; }

    const Platform::AXValue *value(const std::string &name) const;
    std::uint32_t windowNumber() const { return window_; }
    float messagingTimeout() const { return timeout_; }
    // What the element was asked, in order: "copy AXSize", "set AXPosition", "action AXRaise",
    // each with the effective messaging time-out it was asked under.
    struct Entry {
        std::string call;
        double timeout = 0;
        bool operator==(const Entry &) const = default;
    };
    const std::vector<Entry> &journal() const { return journal_; }
    std::vector<std::string> calls() const;

private:
    // The scripted error of a call, including the time-out and a revoked trust; success to go on.
    Platform::AXError gate(Call call, const std::string &name);
    // The owner answers after the caller stopped waiting.
    bool late() const;

    FakeAccessibility &accessibility_;
    pid_t pid_;
    std::uint32_t window_;
    float timeout_ = 0;
    double latency_ = 0;
    std::map<std::string, Platform::AXValue> attributes_;
    std::map<std::pair<Call, std::string>, Platform::AXError> errors_;
    Rule rule_;
    std::function<Platform::AXError(const std::string &)> actionHandler_;
    std::vector<Entry> journal_;
};

} // namespace PlatformFakes
