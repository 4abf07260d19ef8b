#pragma once

#include "Platform/Fakes/ForwardingFileCoordination.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace QuenlarRuntimeTests {

// Another coordination seen from inside: a step run after each coordinated read, the presenters
// still registered, and every notice a presenter was given, recorded after the presenter had it.
// A notice is seen only once everything its queue held before has been handed over, so a file
// touched after a change (a fence) says when the change's notices are all in.
class ObservedCoordination : public PlatformFakes::ForwardingFileCoordination {
public:
    explicit ObservedCoordination(Platform::FileCoordination &inner) : ForwardingFileCoordination(inner) {}

    std::function<void()> afterRead;

    int presenterCount() const { return *presenters_; }
    bool noticed(const std::filesystem::path &path) const {
        std::lock_guard lock(seen_->mutex);
        return std::find(seen_->paths.begin(), seen_->paths.end(), path) != seen_->paths.end();
    }

    bool coordinateReading(const std::filesystem::path &file,
                           const std::function<void(const std::filesystem::path &)> &reader) override {
        const bool ran = inner().coordinateReading(file, reader);
        if (afterRead)
            afterRead();
        return ran;
    }
    Platform::Subscription
    addPresenter(const std::filesystem::path &folder, const std::string &queueName,
                 std::function<void(const Platform::PresenterNotice &)> onNotice) override {
        auto registration = std::make_shared<Platform::Subscription>(inner().addPresenter(
            folder, queueName,
            [seen = seen_, onNotice = std::move(onNotice)](const Platform::PresenterNotice &notice) {
                onNotice(notice);
                std::lock_guard lock(seen->mutex);
                seen->paths.push_back(notice.path);
                seen->paths.push_back(notice.to);
            }));
        ++*presenters_;
        return Platform::Subscription([registration, presenters = presenters_] {
            registration->reset();
            --*presenters;
        });
    }

private:
    struct Seen {
        mutable std::mutex mutex;
        std::vector<std::filesystem::path> paths;
    };
    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
    std::shared_ptr<std::atomic<int>> presenters_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace QuenlarRuntimeTests
