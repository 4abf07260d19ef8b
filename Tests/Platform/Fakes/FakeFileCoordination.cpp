/*
 * Runs coordinated file accesses directly on the caller's thread and records them, while a test
 * scripts the outcome. Reading and writing share one path, which logs the access and then throws,
 * skips or runs the accessor. Presenters sit in a map under a growing id and leave it through the
 * subscription handed out. One mutex guards the state of an instance, and it is released before an
 * accessor or presenter callback runs.
 */
#include "Platform/Fakes/FakeFileCoordination.h"

#include "Base/Error.h"

#include <memory>
#include <vector>

namespace PlatformFakes {

void FakeFileCoordination::setSkipsAccessors(bool skips) {
    std::lock_guard lock(mutex_);
    skips_ = skips;
}

void FakeFileCoordination::failNext(std::string description) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(description);
}

void FakeFileCoordination::setConflictVersions(const std::filesystem::path &file,
                                               std::vector<std::filesystem::path> versions) {
    std::lock_guard lock(mutex_);
    versions_[file] = std::move(versions);
}

void FakeFileCoordination::notify(const std::filesystem::path &folder,
                                  const Platform::PresenterNotice &notice) {
    std::vector<std::function<void(const Platform::PresenterNotice &)>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto &[id, presenter] : presenters_)
            if (presenter.folder == folder)
                targets.push_back(presenter.onNotice);
    }
    // Called on copies and without the lock, so a callback may add or end a presenter without a
    // deadlock. A presenter that ends during this loop can still get the notice.
    for (const auto &target : targets)
        target(notice);
}

std::size_t FakeFileCoordination::presenterCount() const {
    std::lock_guard lock(mutex_);
    return presenters_.size();
}

std::vector<FakeFileCoordination::Access> FakeFileCoordination::accesses() const {
    std::lock_guard lock(mutex_);
    return accesses_;
}

bool FakeFileCoordination::coordinate(const std::filesystem::path &file, bool writing,
                                      const std::function<void(const std::filesystem::path &)> &accessor) {
    {
        std::lock_guard lock(mutex_);
        accesses_.push_back({file, writing});
        // The exchange empties the failure as it takes it, so one access throws and the next goes
        // on. A failure wins over skipping, and the access is already recorded in both cases.
        if (auto failure = std::exchange(failure_, std::nullopt))
            throw Base::Error("Tavrin.FileCoordination", 1, *failure);
        if (skips_)
            return false;
    }
    accessor(file);
    return true;
}

bool FakeFileCoordination::coordinateReading(
    const std::filesystem::path &file, const std::function<void(const std::filesystem::path &)> &reader) {
    return coordinate(file, false, reader);
}

bool FakeFileCoordination::coordinateWriting(
    const std::filesystem::path &file, const std::function<void(const std::filesystem::path &)> &writer) {
    return coordinate(file, true, writer);
}

std::vector<std::filesystem::path>
FakeFileCoordination::unresolvedConflictVersions(const std::filesystem::path &file) {
    std::lock_guard lock(mutex_);
    const auto found = versions_.find(file);
    return found == versions_.end() ? std::vector<std::filesystem::path>{} : found->second;
}

FakeFileCoordination &FakeFileCoordination::lastingTheProcess() {
    // Kept where the process can still reach them, so a leak check does not count them as lost.
    static auto *made = new std::vector<std::unique_ptr<FakeFileCoordination>>;
    // Lets several threads create at once. The returned reference survives growth of the vector,
    // which moves only the pointers.
    static std::mutex making;
    const std::lock_guard lock(making);
    return *made->emplace_back(std::make_unique<FakeFileCoordination>());
}

Platform::Subscription
FakeFileCoordination::addPresenter(const std::filesystem::path &folder, const std::string &,
                                   std::function<void(const Platform::PresenterNotice &)> onNotice) {
    std::lock_guard lock(mutex_);
    const int id = nextPresenter_++;
    presenters_[id] = {folder, std::move(onNotice)};
    // The fake must still exist when the subscription ends, because ending it locks this object's
    // mutex.
    return Platform::Subscription([this, id] {
        std::lock_guard lock(mutex_);
        presenters_.erase(id);
    });
}

} // namespace PlatformFakes
