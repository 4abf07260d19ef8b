#pragma once

#include "Base/EnumTable.h"
#include "Base/Json.h"
#include "Base/Url.h"
#include "Domvel/ActionCategory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Domvel {

// The catalogue of things a keyboard rule, a mouse-gesture rule or a trackpad mapping can do.
// The declaration order is part of the file formats: guide texts and schema enumerations list the
// actions in this order, so new cases go at the end and none is ever reordered.
class Action {
public:
    enum class Case : std::uint8_t {
        back,
        forward,
        newTab,
        closeTab,
        missionControl,
        appWindows,
        desktop,
        middleClick,
        leftHalf,
        rightHalf,
        maximize,
        minimize,
        fullscreen,
        shortcut,
        openApplication,
        openResource,
        topHalf,
        bottomHalf,
        topLeft,
        topRight,
        bottomLeft,
        bottomRight,
        center,
        restoreLayout,
        nextDisplay,
        previousDisplay,
        volumeUp,
        volumeDown,
        mute,
        playPause,
        previousTrack,
        nextTrack,
        brightnessUp,
        brightnessDown,
        nextDesktop,
        previousDesktop,
        emoji,
        restore,
        quitApp,
        showDesktopFiles,
        hideDesktopFiles,
    };
    using enum Case;
    static constexpr std::size_t caseCount = 41;

    constexpr Action(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    static const std::array<Action, caseCount> &allCases();

    // The stored name, which is the case name; also the action's identity.
    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    // Exact and case-sensitive: "VolumeUp" and "volume_up" are no action.
    static std::optional<Action> fromRawValue(std::string_view name);

    std::string_view title() const;
    // The keys shown beside the title; display text only, "" for most actions.
    std::string_view keys() const;
    ActionCategory category() const;
    bool repeatsWhileHeld() const;
    bool changesWindowFrame() const;

    // The action's parameter check; nullopt when the parameters are usable.
    std::optional<std::string> validationError(const std::optional<std::string> &resource,
                                               const std::optional<std::string> &applicationBundleID) const;

    // A resource text names either a local file or folder (need not exist) or a web address.
    struct FilePath {
        std::string path;
        friend bool operator==(const FilePath &, const FilePath &) = default;
    };
    struct WebAddress {
        std::string text; // as the user wrote it, trimmed, in the encoded form that is opened
        Base::Url url;
    };
    using ResourceURL = std::variant<FilePath, WebAddress>;

    // The one reading of a resource text, shared by the parameter check and the resource action:
    // an absolute path, or an http(s) address with a host and without user name or password.
    static std::optional<ResourceURL> resourceURL(std::string_view text);

    Base::Json::Value toJson() const;
    // A present but unknown name fails the read; it never becomes an absent action.
    static Action fromJson(const Base::Json::Reader &reader);

private:
    Case value_;
};

} // namespace Domvel

template <> struct std::hash<Domvel::Action> : Base::EnumHash<Domvel::Action> {};
