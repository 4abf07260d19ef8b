#pragma once

#include "Base/Json.h"
#include "Base/Uuid.h"
#include "Domvel/Action.h"
#include "Domvel/Scope.h"
#include "Trelkit/Gesture.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Trelkit {

// Binds one trackpad gesture, performed in one application scope with some modifier keys held, to
// one action. The allowed ranges (3…5 fingers, modifier bits within the modifier mask, key codes up to 127)
// are held by the validation of the settings that contain the mapping, not here: a mapping reads
// as it was written.
struct Mapping {
    static constexpr std::string_view global = Domvel::globalScope;

    Base::Uuid id;
    std::string bundleID; // "*" for every application, otherwise the bundle identifier of a scope
    Gesture gesture;
    std::optional<std::string> resource;            // for openResource
    std::optional<std::string> applicationBundleID; // for openApplication
    std::optional<bool> hideOnRepeat;               // absent means false
    Domvel::Action action;
    bool enabled = true;
    std::uint64_t modifiers = 0; // held modifier bits; 0 means none
    std::uint16_t keyCode = 0;   // the shortcut the `shortcut` action sends
    std::uint64_t keyModifiers = 0;
    std::string keyLabel; // a whole display text such as "⇧⌘]"; never used for matching
    std::optional<std::string> note;
    std::optional<bool> showCursor; // absent means false

    // A fresh identifier, enabled, no modifiers, no shortcut and every optional absent.
    Mapping(std::string bundleID, Gesture gesture, Domvel::Action action);
    // Every field, in declaration order.
    Mapping(Base::Uuid id, std::string bundleID, Gesture gesture, std::optional<std::string> resource,
            std::optional<std::string> applicationBundleID, std::optional<bool> hideOnRepeat,
            Domvel::Action action, bool enabled, std::uint64_t modifiers, std::uint16_t keyCode,
            std::uint64_t keyModifiers, std::string keyLabel, std::optional<std::string> note,
            std::optional<bool> showCursor);

    Base::Json::Value toJson() const;
    static Mapping fromJson(const Base::Json::Reader &reader);

    friend bool operator==(const Mapping &, const Mapping &) = default;
};

} // namespace Trelkit
