#pragma once

#include "LunketCore/AppScope.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class Desktop;
}

namespace Tavrin {

// The bundles a person adds to a scope list, read where a share that answers late or never holds
// no key: `ApplicationScopeSource::application` runs on the file work, never on the main thread
// (whose tap the desktop switches off after a second without an answer). One add (the bundles of a
// panel's choice or of a drop, read in their order in one piece) owes one answer, applied on the
// main thread when it comes, whatever other adds still wait: a bundle on a share that never answers
// holds only its own add. An answer is dropped when the list it was meant for was replaced since
// (`drop`: a configuration adopted from an import or a reload), or the reading is gone with its
// model. Main thread only.
class ScopeReading {
public:
    using Scopes = std::vector<std::optional<LunketCore::AppScope>>;
    // The text a page shows while an add waits.
    static constexpr const char *waitingText = "正在读取“%1”…";

    // `changed` is told whenever `waiting` may have changed.
    ScopeReading(Platform::Desktop &desktop, std::function<void()> changed);

    // Reads the bundles of these file URLs; `apply` gets their scopes (none for each that is no
    // usable application) in the same order, unless the answer was dropped.
    void start(std::vector<std::string> urls, std::function<void(const Scopes &)> apply);
    // Every answer still owed is dropped.
    void drop();
    // The shown name of the first bundle of the latest add still owed; none when nothing is owed.
    std::optional<std::string> waiting() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace Tavrin
