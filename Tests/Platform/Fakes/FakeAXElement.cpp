/*
 * Answers accessibility calls from scripted state. Reads, writes and actions all pass gate()
 * first, which journals the call and then checks trust, existence and scripted errors in that
 * order. Only then do the attributes, the write rule or the action handler come into play. The
 * owning FakeAccessibility is held by reference and supplies trust, existence and the default
 * time-out, so it must outlive its elements.
 */
#include "Platform/Fakes/FakeAXElement.h"

#include "Platform/Fakes/FakeAccessibility.h"

#include <cmath>

namespace PlatformFakes {

using Platform::AXError;
using Platform::AXValue;

namespace {

const char *callName(FakeAXElement::Call call) {
    switch (call) {
    case FakeAXElement::Call::copy:
        return "copy";
    case FakeAXElement::Call::set:
        return "set";
    case FakeAXElement::Call::action:
        return "action";
    }
    return "";
}

} // namespace

// Success is erased rather than stored, so an entry found by gate() is always a real error.
void FakeAXElement::failWith(Call call, const std::string &name, AXError error) {
    if (error == AXError::success)
        errors_.erase({call, name});
    else
        errors_[{call, name}] = error;
}

const AXValue *FakeAXElement::value(const std::string &name) const {
    auto it = attributes_.find(name);
    return it == attributes_.end() ? nullptr : &it->second;
}

std::vector<std::string> FakeAXElement::calls() const {
    std::vector<std::string> out;
    for (const auto &e : journal_)
        out.push_back(e.call);
    return out;
}

// The entry is written before any check, so refused calls show up in the journal too.
AXError FakeAXElement::gate(Call call, const std::string &name) {
    const double timeout = accessibility_.effectiveTimeout(timeout_);
    journal_.push_back({std::string(callName(call)) + " " + name, timeout});
    if (!accessibility_.trusted())
        return AXError::apiDisabled;
    if (!accessibility_.exists(pid_, window_))
        return window_ ? AXError::invalidUIElement : AXError::cannotComplete;
    if (auto it = errors_.find({call, name}); it != errors_.end())
        return it->second;
    return AXError::success;
}

// The comparison is strict: with a time-out of 6 s, a latency of 6 is in time and 6.5 is late.
bool FakeAXElement::late() const {
    return latency_ > accessibility_.effectiveTimeout(timeout_);
}

AXError FakeAXElement::copyAttribute(const std::string &name, AXValue &value) {
    // Cleared first, so a failed read never leaves the caller's old value in place.
    value = std::monostate{};
    if (AXError error = gate(Call::copy, name); error != AXError::success)
        return error;
    if (late())
        return AXError::cannotComplete;
    const AXValue *held = this->value(name);
    if (!held)
        return AXError::attributeUnsupported;
    if (std::holds_alternative<std::monostate>(*held))
        return AXError::noValue;
    value = *held;
    return AXError::success;
}

AXError FakeAXElement::setAttribute(const std::string &name, const AXValue &value) {
    if (AXError error = gate(Call::set, name); error != AXError::success)
        return error;
    if (!this->value(name))
        return AXError::attributeUnsupported;
    // The rule works on a copy: it can clamp what gets stored, and a refusal leaves the held value
    // untouched.
    AXValue written = value;
    if (rule_)
        if (AXError refused = rule_(name, written); refused != AXError::success)
            return refused;
    // A late owner still applies the write; only the caller stops waiting.
    attributes_[name] = std::move(written);
    return late() ? AXError::cannotComplete : AXError::success;
}

AXError FakeAXElement::performAction(const std::string &action) {
    if (AXError error = gate(Call::action, action); error != AXError::success)
        return error;
    // The handler runs before lateness is considered, so a late action still takes effect while
    // its result is replaced by cannotComplete.
    const AXError result = actionHandler_ ? actionHandler_(action) : AXError::actionUnsupported;
    return late() ? AXError::cannotComplete : result;
}

AXError FakeAXElement::setMessagingTimeout(float seconds) {
    // Written as a negation so that NaN is refused along with negative numbers. Zero passes and
    // selects the default.
    if (!(seconds >= 0) || !std::isfinite(seconds))
        return AXError::illegalArgument;
    timeout_ = seconds;
    return AXError::success;
}

bool FakeAXElement::isEqual(const Platform::AXElement &other) const {
    return other.desktopIdentity() == desktopIdentity();
}

} // namespace PlatformFakes
