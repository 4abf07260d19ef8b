#pragma once

#include "LunketCore/AppScope.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {
class Desktop;
}

namespace Tavrin {

// The one rule by which an application the user points at (chosen in a panel or dropped on a scope
// list) becomes a rule scope. It reads the bundle, which may sit on a share: the lists run it
// through `ScopeReading`, off the main thread. The keyboard, mouse-gesture and trackpad models all take their
// scopes through it, so every way of adding an application accepts the same bundles. The panel, the menu and
// the drop target that hand URLs in belong to the settings pages.
namespace ApplicationScopeSource {

// What a page says when the application pointed at is not one `application` accepts.
inline constexpr const char *invalidApplicationText = "请选择或拖入有效的 .app 应用。";

// The Finder's file URL: where the workspace finds it, else its fixed place.
std::string finderURL(Platform::Desktop &desktop);

// None unless `url` is a file URL of an ".app" bundle (after resolving links and "." and "..")
// with a non-empty identifier and an executable. The stored path is the resolved one, so a link in
// the Applications folder is kept as its target.
std::optional<LunketCore::AppScope> application(Platform::Desktop &desktop, std::string_view url);

// The open panel for application bundles, starting in "/Applications": the file URLs of the
// chosen bundles in the panel's order, none when cancelled. Whether each is usable is for
// `application` to say.
QCoro::Task<std::vector<std::string>> choose(Platform::Desktop &desktop, std::string title,
                                             bool allowsMultipleSelection);

// What a file manager shows for the bundle a file URL names, without any ".app"; read from the URL
// alone, so it can name a bundle before it was read.
std::string shownName(std::string_view url);

// The file URL of a path as the program names it.
std::string fileURL(const std::string &path);

} // namespace ApplicationScopeSource

} // namespace Tavrin
