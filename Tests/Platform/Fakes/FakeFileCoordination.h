#pragma once

#include "Platform/FileCoordination.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace PlatformFakes {

// File coordination for unit tests: accessors run at once on the caller's thread; the test can
// make the service skip them or fail, give a file conflict versions, and deliver presenter
// notices itself (`notify`, synchronously on the calling thread).
class FakeFileCoordination : public Platform::FileCoordination {
public:
    // A coordination never destroyed, for a desktop whose threads may outlive it.
    static FakeFileCoordination &lastingTheProcess();

    struct Access {
        std::filesystem::path file;
        bool writing = false;
    };

    // The next accessors are not run (the service answers false).
    void setSkipsAccessors(bool skips);
    // The next coordination throws this error instead of running its accessor (once).
    void failNext(std::string description);
    void setConflictVersions(const std::filesystem::path &file, std::vector<std::filesystem::path> versions);
    // Delivers `notice` to every presenter registered for `folder`.
    void notify(const std::filesystem::path &folder, const Platform::PresenterNotice &notice);
    std::size_t presenterCount() const;
    std::vector<Access> accesses() const;

    bool coordinateReading(const std::filesystem::path &file,
                           const std::function<void(const std::filesystem::path &)> &reader) override;
    bool coordinateWriting(const std::filesystem::path &file,
                           const std::function<void(const std::filesystem::path &)> &writer) override;
    std::vector<std::filesystem::path> unresolvedConflictVersions(const std::filesystem::path &file) override;
    Platform::Subscription
    addPresenter(const std::filesystem::path &folder, const std::string &queueName,
                 std::function<void(const Platform::PresenterNotice &)> onNotice) override;

private:
    struct Presenter {
        std::filesystem::path folder;
        std::function<void(const Platform::PresenterNotice &)> onNotice;
    };

    bool coordinate(const std::filesystem::path &file, bool writing,
                    const std::function<void(const std::filesystem::path &)> &accessor);

    mutable std::mutex mutex_;
    bool skips_ = false;
    std::optional<std::string> failure_;
    std::map<std::filesystem::path, std::vector<std::filesystem::path>> versions_;
    std::vector<Access> accesses_;
    int nextPresenter_ = 0;
    std::map<int, Presenter> presenters_;
};

} // namespace PlatformFakes
