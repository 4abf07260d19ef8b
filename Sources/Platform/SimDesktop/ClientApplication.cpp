/*
 * Answers questions about one running application from two sources: the record taken at
 * construction for identity, and the applications client for anything that can change. Commands go
 * out through the same client, addressed by the record's pid. Every call on that client sits in a
 * try block, so a `ClientError` never reaches the caller and turns into nullopt or false instead.
 */
#include "Platform/SimDesktop/ClientApplication.h"

#include "Platform/SimDesktop/ClientFileIcons.h"

#include "SimDesktop/Client/ApplicationsClient.h"

namespace Platform::Simulated {

using SimDesktop::ClientError;

namespace {
// Turns an empty record field into nullopt, so the four text accessors below never hand out an
// empty string.
std::optional<std::string> nonEmpty(const std::string &text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}
} // namespace

ClientApplication::ClientApplication(SimDesktop::ApplicationsClient &applications,
                                     SimDesktop::AppRecord record)
    : applications_(applications), record_(std::move(record)) {}

std::optional<std::string> ClientApplication::bundleIdentifier() const {
    return nonEmpty(record_.bundleId);
}
std::optional<std::string> ClientApplication::localizedName() const {
    return nonEmpty(record_.localizedName);
}
std::optional<std::string> ClientApplication::bundlePath() const {
    return nonEmpty(record_.bundlePath);
}
std::optional<std::string> ClientApplication::executablePath() const {
    return nonEmpty(record_.executablePath);
}

std::optional<std::chrono::system_clock::time_point> ClientApplication::launchDate() const {
    // Zero and negative values count as no date at all, not as a moment at or before the epoch.
    if (record_.launchDate <= 0)
        return std::nullopt;
    // The record holds seconds as a double. Going through `duration<double>` keeps the fraction:
    // 1.5 becomes the point 1500 ms after the epoch, cut to the clock's tick.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(record_.launchDate)));
}

// The icon the desktop found in the bundle when the application registered.
FileIcon ClientApplication::icon() const {
    return ClientFileIcons::from(record_.iconPath, FileIconKind::bundle);
}

ActivationPolicy ClientApplication::activationPolicy() const {
    // Without a live record the snapshot's policy is used, so there is an answer even for an
    // application that has ended.
    const auto now = live();
    return static_cast<ActivationPolicy>(now ? now->activationPolicy : record_.activationPolicy);
}

// Nullopt has two meanings here: the pid is not among the running applications, or the client
// failed. `isTerminated` must tell them apart and therefore calls `runningApp` itself.
std::optional<SimDesktop::AppRecord> ClientApplication::live() const {
    try {
        return applications_.runningApp(record_.pid);
    } catch (const ClientError &) {
        return std::nullopt;
    }
}

bool ClientApplication::isActive() const {
    try {
        auto &connection = applications_.connection();
        // Must come before the cache is read, so that a lost connection is noticed first. If this
        // throws `ClientError`, the application counts as not active.
        connection.reconnectIfGone();
        const auto front = connection.cachedFrontApp();
        return front && front->pid == record_.pid;
    } catch (const ClientError &) {
        return false;
    }
}

bool ClientApplication::isHidden() const {
    const auto now = live();
    // An application that is gone or cannot be looked up counts as not hidden.
    return now && now->hidden;
}

bool ClientApplication::isTerminated() const {
    try {
        return !applications_.runningApp(record_.pid);
    } catch (const ClientError &) {
        return false; // unknown: the desktop is unreachable, which says nothing about the process
    }
}

bool ClientApplication::activate(std::uint32_t options) {
    try {
        // Only this one bit of `options` is passed on; the others have no effect here.
        return applications_.activate(record_.pid, (options & activateIgnoringOtherApps) != 0);
    } catch (const ClientError &) {
        return false;
    }
}

bool ClientApplication::hide() {
    try {
        return applications_.hide(record_.pid);
    } catch (const ClientError &) {
        return false;
    }
}

bool ClientApplication::unhide() {
    try {
        return applications_.unhide(record_.pid);
    } catch (const ClientError &) {
        return false;
    }
}

bool ClientApplication::terminate() {
    try {
        return applications_.terminate(record_.pid);
    } catch (const ClientError &) {
        return false;
    }
}

bool ClientApplication::forceTerminate() {
    try {
        return applications_.forceTerminate(record_.pid);
    } catch (const ClientError &) {
        return false;
    }
}

} // namespace Platform::Simulated
