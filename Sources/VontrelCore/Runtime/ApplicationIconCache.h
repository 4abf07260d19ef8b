#pragma once

#include "Platform/FileIcon.h"
#include "Platform/RunningApplication.h"
#include "Platform/Workspace.h"
#include "VontrelCore/ApplicationIconIdentity.h"
#include "VontrelCore/IconImage.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace VontrelCore {

// The icons of the applications seen in earlier sessions, so that a new session shows at once with
// the icons already known. Keyed by an identity that changes when an application is relaunched or
// its bundle moves, and pruned by the controller to the current candidates at every session, so
// it never holds more than one icon per candidate. Images are decoded `QImage`s inside `IconImage`.
// Main thread only.
class ApplicationIconCache {
public:
    using FileIconLoader = std::function<IconImage(const std::string &bundlePath)>;

    // Icons of bundles come from the workspace's icon for the bundle.
    explicit ApplicationIconCache(Platform::Workspace &workspace);
    ApplicationIconCache(FileIconLoader fileIcon) : fileIcon_(std::move(fileIcon)) {}

    static ApplicationIconIdentity identity(const Platform::RunningApplication &application);
    // The image the workspace hands out, decoded; empty when it does not decode.
    static IconImage decode(const Platform::FileIcon &icon);

    // The cached icon, or empty.
    IconImage cached(const ApplicationIconIdentity &identity) const;
    // Whether the identity's bundle is still where it was. It asks the file system, and a bundle may
    // lie on a share that answers late or never: never on the main thread.
    static bool bundlePresent(const ApplicationIconIdentity &identity);
    // The cached icon, else the bundle's icon when the bundle is present (`bundlePresent`, asked
    // before), else `fallback`'s; the loaded one is cached. Empty, and nothing cached, when neither
    // gives an image.
    IconImage load(const ApplicationIconIdentity &identity, bool bundlePresent,
                   const std::function<IconImage()> &fallback);
    // Keeps only the icons of these identities.
    void retain(const std::vector<ApplicationIconIdentity> &identities);
    std::size_t size() const { return icons_.size(); }

private:
    FileIconLoader fileIcon_;
    std::unordered_map<ApplicationIconIdentity, IconImage, ApplicationIconIdentityHash> icons_;
};

} // namespace VontrelCore
