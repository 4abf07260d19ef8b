/*
 * Passes each coordination call, arguments and all, to the wrapped object and returns its answer
 * as it came, so a subclass overriding one call keeps the wrapped behaviour for the rest. The
 * wrapped object is held by reference and must outlive this one.
 */
#include "Platform/Fakes/ForwardingFileCoordination.h"

namespace PlatformFakes {

bool ForwardingFileCoordination::coordinateReading(
    const std::filesystem::path &file, const std::function<void(const std::filesystem::path &)> &reader) {
    return inner_.coordinateReading(file, reader);
}

bool ForwardingFileCoordination::coordinateWriting(
    const std::filesystem::path &file, const std::function<void(const std::filesystem::path &)> &writer) {
    return inner_.coordinateWriting(file, writer);
}

std::vector<std::filesystem::path>
ForwardingFileCoordination::unresolvedConflictVersions(const std::filesystem::path &file) {
    return inner_.unresolvedConflictVersions(file);
}

Platform::Subscription
ForwardingFileCoordination::addPresenter(const std::filesystem::path &folder, const std::string &queueName,
                                         std::function<void(const Platform::PresenterNotice &)> onNotice) {
    // Nothing is kept here: the callback moves on, and the subscription returned is the wrapped
    // object's own.
    return inner_.addPresenter(folder, queueName, std::move(onNotice));
}

} // namespace PlatformFakes
