/*
 * Loads the certificates of a simulated desktop session from a fixed folder below the session
 * root. `load` checks owner and mode of the root, of each folder on the way and of each file
 * before reading it. A failed check throws, so the caller gets the whole set or nothing.
 */
#include "SimDesktop/UpdateTools/SessionTrust.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace SimDesktop::UpdateTools {

namespace {

void requirePrivate(const std::filesystem::path &path, bool followSymlink = false) {
    struct stat info {};
    if ((followSymlink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
        throw Crypto::Failure(path.string() + ": missing");
    // Cannot be true when `followSymlink` is set, since stat already describes the link's target.
    if (S_ISLNK(info.st_mode))
        throw Crypto::Failure(path.string() + ": must not be a symlink");
    // The owner must be the current user or root. A mode of 0755 passes, 0775 does not.
    if ((info.st_uid != ::geteuid() && info.st_uid != 0) || (info.st_mode & (S_IWGRP | S_IWOTH)))
        throw Crypto::Failure(path.string() + ": writable by others than its owner");
}

} // namespace

std::filesystem::path SessionTrust::folder(const std::filesystem::path &sessionRoot) {
    return sessionRoot / "System" / "Library" / "Keychains" / "SimTrust";
}

std::filesystem::path SessionTrust::sessionRoot() {
    // An unset variable and an empty one are treated alike.
    const char *root = std::getenv("SIMDESK_ROOT");
    if (!root || !*root)
        throw Crypto::Failure("no simulated desktop session (SIMDESK_ROOT is not set)");
    return root;
}

SessionTrust SessionTrust::load(const std::filesystem::path &sessionRoot) {
    const auto trustFolder = folder(sessionRoot);
    // Every folder on the way counts: one writable by others lets the trust folder be swapped.
    std::filesystem::path step = sessionRoot;
    // Only the root itself may be reached through a symlink; the folders below it may not be
    // links.
    requirePrivate(step, true);
    // `step` grows by one component each time: System, then System/Library, and so on down to the
    // trust folder.
    for (const auto &component : trustFolder.lexically_relative(sessionRoot))
        requirePrivate(step /= component);
    SessionTrust trust;
    const struct {
        const char *name;
        Crypto::Certificates SessionTrust::*field;
    } files[] = {{"root.pem", &SessionTrust::anchors},
                 {"developer-id-ca.pem", &SessionTrust::intermediates},
                 {"notary.pem", &SessionTrust::notaries}};
    for (const auto &file : files) {
        requirePrivate(trustFolder / file.name);
        trust.*file.field = Crypto::readCertificates(trustFolder / file.name);
    }
    return trust;
}

} // namespace SimDesktop::UpdateTools
