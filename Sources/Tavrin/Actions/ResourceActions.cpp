/*
 * Opens applications and resources through the workspace after checking that they can be found.
 * `openApplication` settles on a bundle path with `location`, reads the bundle for its identifier,
 * then either hides the active instance or launches. Bundle reads go to the file worker, and the
 * cancel token is checked again after the awaits, before the next effect. `openResource` runs
 * straight through without suspending.
 */
#include "Tavrin/Actions/ResourceActions.h"

#include "Base/Text.h"
#include "Domvel/Action.h"
#include "Platform/FileWork.h"
#include "Tavrin/Actions/ActionFailure.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <chrono>
#include <filesystem>

namespace Tavrin {

using Domvel::Action;

namespace {

// How long an application is given to hide: checked at once and after each of 20 waits of 50 ms.
constexpr int hideWaits = 20;
// Together with `hideWaits` this allows about one second: 20 waits of 50 ms.
constexpr std::chrono::milliseconds hideWait{50};

// A bundle is a folder, so its path may end in "/" (as a folder dropped or pasted does); the
// extension is the last component's either way.
std::string withoutTrailingSlashes(std::string path) {
    // The size test keeps a lone "/" from becoming an empty path, while "/Applications/Foo.app//"
    // becomes "/Applications/Foo.app".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool namesApplicationBundle(const std::string &path) {
    return Base::Text::lowercased(std::filesystem::path(path).extension().string()) == ".app";
}

} // namespace

ResourceActions::ResourceActions(Platform::Desktop &desktop) : desktop_(desktop) {}

QCoro::Task<void> ResourceActions::openApplication(std::optional<std::string> path,
                                                   std::optional<std::string> bundleID, bool hideOnRepeat,
                                                   std::shared_ptr<Platform::CancelToken> cancel) {
    std::string identifier = Base::Text::trimmed(bundleID.value_or(""));
    const auto chosen = co_await location(path, identifier);
    Platform::CancelToken::check(cancel);
    if (!chosen)
        throw ActionFailure("未找到指定应用，请重新选择应用");
    auto reading = openBundle(*chosen);
    const auto bundle = co_await reading;
    // The bundle's own identifier replaces the one asked for, so hiding on repeat also works for a
    // rule that gave only a path.
    if (bundle && bundle->identifier())
        identifier = *bundle->identifier();
    Platform::CancelToken::check(cancel);
    // When nothing is active, `hideIfActive` returns false and the application is opened or
    // brought forward below.
    if (hideOnRepeat && co_await hideIfActive(identifier, cancel))
        co_return;
    Platform::OpenConfiguration configuration;
    configuration.activates = true;
    const Platform::OpenResult result = co_await desktop_.workspace().openApplication(*chosen, configuration);
    Platform::CancelToken::check(cancel);
    if (result.error)
        throw *result.error;
    if (!result.application)
        throw ActionFailure("应用未能启动");
}

QCoro::Task<std::optional<std::string>> ResourceActions::location(std::optional<std::string> path,
                                                                  std::string identifier) {
    // A relative path is ignored and the search falls through to the identifier.
    if (path && path->starts_with('/')) {
        const auto bundlePath = withoutTrailingSlashes(*path);
        // The readings are awaited as named futures in statements of their own: the compiler in use
        // destroys a temporary awaited within a larger expression twice.
        std::optional<Platform::Bundle> bundle;
        if (namesApplicationBundle(bundlePath)) {
            auto reading = openBundle(bundlePath);
            bundle = co_await reading;
        }
        // With no identifier given, a readable bundle at the path is enough. Otherwise the two
        // must agree, so a different application now lying at that path is passed over.
        if (bundle && (identifier.empty() || bundle->identifier() == identifier))
            co_return bundlePath;
    }
    if (identifier.empty())
        co_return std::nullopt;
    co_return desktop_.workspace().bundlePathForIdentifier(identifier);
}

QFuture<std::optional<Platform::Bundle>> ResourceActions::openBundle(std::string path) {
    return Platform::FileWork::answer<std::optional<Platform::Bundle>>(
        [&bundles = desktop_.bundles(), path = std::move(path)]() -> std::optional<Platform::Bundle> {
            // An exception is turned into an empty answer here, so `location` can go on to the
            // identifier and `openApplication` can keep the one it has.
            try {
                return bundles.open(path);
            } catch (const std::exception &) {
                return std::nullopt; // unreadable: no application there
            }
        });
}

QCoro::Task<bool> ResourceActions::hideIfActive(std::string identifier,
                                                std::shared_ptr<Platform::CancelToken> cancel) {
    Platform::ApplicationRef active;
    // Several instances may share an identifier; the search ends at the first active one, and only
    // that one is hidden.
    for (const auto &application : desktop_.workspace().runningApplications(identifier))
        if (application->isActive()) {
            active = application;
            break;
        }
    if (!active)
        co_return false;
    active->hide();
    // The state is tested before the counter, so an application that hides during the last wait
    // still succeeds. The failure comes after the twentieth wait.
    for (int wait = 0; !active->isHidden(); ++wait) {
        if (wait == hideWaits)
            throw ActionFailure("应用未能隐藏");
        co_await QCoro::sleepFor(hideWait);
        Platform::CancelToken::check(cancel);
    }
    co_return true;
}

void ResourceActions::openResource(const std::string &text) {
    const auto resource = Action::resourceURL(text);
    if (!resource)
        throw ActionFailure("网址或本地路径无效");
    bool opened = false;
    if (const auto *file = std::get_if<Action::FilePath>(&*resource)) {
        // With an error code `exists` does not throw; a path that cannot be examined gives false
        // and ends in the same message as a missing one.
        std::error_code error;
        if (!std::filesystem::exists(desktop_.systemPaths().resolve(file->path), error))
            throw ActionFailure("指定文件或文件夹不存在，请重新选择");
        opened = desktop_.workspace().openFile(file->path);
    } else {
        opened = desktop_.workspace().openURL(std::get<Action::WebAddress>(*resource).text);
    }
    if (!opened)
        throw ActionFailure("无法打开指定资源");
}

} // namespace Tavrin
