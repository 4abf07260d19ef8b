/*
 * Runs a reader or writer on a file while a coordination lock is held, lists the versions kept for
 * that file, and ties folder watches to subscriptions. Both coordinate methods share one helper
 * and differ only in the kind of lock. The object's own state is the root path, from which the
 * lock and the versions folder are found.
 */
#include "Platform/SimDesktop/ClientFileCoordination.h"

#include "Platform/SimDesktop/FolderWatch.h"

#include "Base/Error.h"
#include "Base/SystemErrorText.h"
#include "SimDesktop/Protocol/CoordinationLayout.h"
#include "SimDesktop/Protocol/CoordinationLock.h"

#include <memory>
#include <optional>
#include <system_error>

namespace Platform::Simulated {

namespace {

bool coordinate(const std::filesystem::path &root, const std::filesystem::path &file,
                SimDesktop::CoordinationLock::Kind kind,
                const std::function<void(const std::filesystem::path &)> &accessor) {
    // Declared outside the try block so the lock is still held while the accessor runs. Only a
    // failure to take the lock becomes a Base::Error; what the accessor throws reaches the caller
    // unchanged.
    std::optional<SimDesktop::CoordinationLock> lock;
    try {
        lock.emplace(root, file, kind);
    } catch (const std::system_error &error) {
        throw Base::Error("Tavrin.FileCoordination", error.code().value(),
                          "无法协调访问文件“" + file.string() + "”：" +
                              Base::SystemErrorText::of(error.code()));
    }
    accessor(file);
    return true;
}

} // namespace

bool ClientFileCoordination::coordinateReading(
    const std::filesystem::path &file, const std::function<void(const std::filesystem::path &)> &reader) {
    return coordinate(root_, file, SimDesktop::CoordinationLock::Kind::reading, reader);
}

bool ClientFileCoordination::coordinateWriting(
    const std::filesystem::path &file, const std::function<void(const std::filesystem::path &)> &writer) {
    return coordinate(root_, file, SimDesktop::CoordinationLock::Kind::writing, writer);
}

std::vector<std::filesystem::path>
ClientFileCoordination::unresolvedConflictVersions(const std::filesystem::path &file) {
    std::vector<std::filesystem::path> versions;
    // A folder that cannot be opened gives an empty list, and an error midway ends the walk with
    // the entries found so far. The order is whatever the file system yields.
    std::error_code error;
    for (std::filesystem::directory_iterator
             entry(SimDesktop::CoordinationLayout::versionsFolder(root_, file), error),
         end;
         !error && entry != end; entry.increment(error))
        if (entry->is_regular_file())
            versions.push_back(entry->path());
    return versions;
}

Subscription ClientFileCoordination::addPresenter(const std::filesystem::path &folder,
                                                  const std::string &queueName,
                                                  std::function<void(const PresenterNotice &)> onNotice) {
    auto watch = std::make_shared<FolderWatch>(folder, queueName, std::move(onNotice));
    // Once this returns, the closure holds the reference taken here, and running it drops that
    // reference.
    return Subscription([watch]() mutable { watch.reset(); });
}

} // namespace Platform::Simulated
