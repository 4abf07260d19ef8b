#pragma once

#include "Platform/FileCoordination.h"

namespace PlatformFakes {

// Another file coordination seen from inside: every call goes on to `inner`, and a test's own
// coordination overrides only the calls it stands in (a share that answers late, a gate, an
// observer of notices).
class ForwardingFileCoordination : public Platform::FileCoordination {
public:
    explicit ForwardingFileCoordination(Platform::FileCoordination &inner) : inner_(inner) {}

    bool coordinateReading(const std::filesystem::path &file,
                           const std::function<void(const std::filesystem::path &)> &reader) override;
    bool coordinateWriting(const std::filesystem::path &file,
                           const std::function<void(const std::filesystem::path &)> &writer) override;
    std::vector<std::filesystem::path> unresolvedConflictVersions(const std::filesystem::path &file) override;
    Platform::Subscription
    addPresenter(const std::filesystem::path &folder, const std::string &queueName,
                 std::function<void(const Platform::PresenterNotice &)> onNotice) override;

protected:
    Platform::FileCoordination &inner() const { return inner_; }

private:
    Platform::FileCoordination &inner_;
};

} // namespace PlatformFakes
