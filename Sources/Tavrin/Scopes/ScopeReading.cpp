/*
 * Takes each add from `start` through a worker read and back to its `apply`, as long as the add is
 * still owed by then. `start` records a ticket in `owed` and launches the coroutine, which
 * suspends on the file work and looks its ticket up again when it resumes. Clearing `owed` is
 * therefore all that `drop` needs to do. The coroutine keeps only a weak pointer across the wait,
 * so a late answer ends quietly once the reader is gone.
 */
#include "Tavrin/Scopes/ScopeReading.h"

#include "Platform/FileWork.h"
#include "Tavrin/Scopes/ApplicationScopeSource.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <algorithm>

namespace Tavrin {

struct ScopeReading::State {
    Platform::Desktop &desktop;
    std::function<void()> changed;
    // Adds whose answers are owed, oldest first: a ticket and the name shown for it.
    std::vector<std::pair<std::uint64_t, std::string>> owed;
    std::uint64_t tickets = 0;
};

namespace {

QCoro::Task<void> read(std::weak_ptr<ScopeReading::State> held, std::uint64_t ticket,
                       std::vector<std::string> urls,
                       std::function<void(const ScopeReading::Scopes &)> apply) {
    // QCoro tasks start eagerly, so this runs inside `start` while the state is alive. The work
    // keeps this plain reference, so the desktop must outlive queued reads.
    Platform::Desktop &desktop = held.lock()->desktop;
    // Adds of the same bundle go one after the other: one that never answers holds one thread.
    const std::string line = "scope bundle " + urls.front();
    std::function<ScopeReading::Scopes()> work = [&desktop, urls] {
        ScopeReading::Scopes read;
        for (const auto &url : urls)
            read.push_back(ApplicationScopeSource::application(desktop, url));
        return read;
    };
    auto future = Platform::FileWork::answer<ScopeReading::Scopes>(line, std::move(work), "scope bundle");
    const ScopeReading::Scopes scopes = co_await future;
    const auto state = held.lock();
    if (!state)
        co_return;
    // With tickets 1, 2 and 3 owed, answer 2 may come first: only its entry goes, and `waiting`
    // still names add 3.
    const auto owed = std::ranges::find(state->owed, ticket, &std::pair<std::uint64_t, std::string>::first);
    if (owed == state->owed.end())
        co_return;
    state->owed.erase(owed);
    state->changed();
    apply(scopes);
}

} // namespace

ScopeReading::ScopeReading(Platform::Desktop &desktop, std::function<void()> changed)
    : state_(std::make_shared<State>(State{desktop, std::move(changed), {}, 0})) {}

void ScopeReading::start(std::vector<std::string> urls, std::function<void(const Scopes &)> apply) {
    if (urls.empty())
        return;
    // `drop` does not reset the counter, so a late answer cannot match a newer add.
    const std::uint64_t ticket = ++state_->tickets;
    state_->owed.emplace_back(ticket, ApplicationScopeSource::shownName(urls.front()));
    state_->changed();
    read(state_, ticket, std::move(urls), std::move(apply));
}

void ScopeReading::drop() {
    if (state_->owed.empty())
        return;
    state_->owed.clear();
    state_->changed();
}

std::optional<std::string> ScopeReading::waiting() const {
    if (state_->owed.empty())
        return std::nullopt;
    return state_->owed.back().second;
}

} // namespace Tavrin
