#pragma once

#include "LunketCore/AppScope.h"

#include <optional>
#include <string>
#include <string_view>

namespace Platform {
class Desktop;
}

namespace Tavrin {

// The one rule by which an application the user points at (chosen in a panel or dropped on a scope
// list) becomes a rule scope. The keyboard, mouse-gesture and trackpad models all take their scopes
// through it, so every way of adding an application accepts the same bundles. The panel, the menu and
// the drop target that hand URLs in belong to the settings pages.
namespace ApplicationScopeSource {

// The Finder's file URL: where the workspace finds it, else its fixed place.
std::string finderURL(Platform::Desktop &desktop);

// None unless `url` is a file URL of an ".app" bundle (after resolving links and "." and "..")
// with a non-empty identifier and an executable. The stored path is the resolved one, so a link in
// the Applications folder is kept as its target.
std::optional<LunketCore::AppScope> application(Platform::Desktop &desktop, std::string_view url);

} // namespace ApplicationScopeSource

} // namespace Tavrin
