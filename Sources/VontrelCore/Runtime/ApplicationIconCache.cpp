/*
 * Loads application icons and keeps them, so that a later request for the same identity needs no
 * second load. A caller makes an identity, asks bundlePresent away from the main thread and passes
 * the answer to load. load tries the cache first, then the bundle or the fallback, and retain
 * drops what is no longer wanted.
 */
#include "VontrelCore/Runtime/ApplicationIconCache.h"

#include <QImage>

#include <filesystem>
#include <unordered_set>

namespace VontrelCore {

ApplicationIconCache::ApplicationIconCache(Platform::Workspace &workspace)
    : fileIcon_([&workspace](const std::string &bundlePath) {
          return decode(workspace.iconForFile(bundlePath));
      }) {}

ApplicationIconIdentity ApplicationIconCache::identity(const Platform::RunningApplication &application) {
    return {application.processIdentifier(), application.launchDate(), application.bundlePath(),
            application.executablePath(), application.bundleIdentifier()};
}

IconImage ApplicationIconCache::decode(const Platform::FileIcon &icon) {
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar *>(icon.png.data()),
                            static_cast<int>(icon.png.size()), "PNG"))
        return {};
    return IconImage::holding(std::move(image));
}

IconImage ApplicationIconCache::cached(const ApplicationIconIdentity &identity) const {
    const auto it = icons_.find(identity);
    return it != icons_.end() ? it->second : IconImage();
}

bool ApplicationIconCache::bundlePresent(const ApplicationIconIdentity &identity) {
    // The error_code overload answers false on a failed lookup instead of throwing, so an
    // unreadable path counts as absent.
    std::error_code error;
    return identity.bundlePath && std::filesystem::exists(*identity.bundlePath, error);
}

IconImage ApplicationIconCache::load(const ApplicationIconIdentity &identity, bool bundlePresent,
                                     const std::function<IconImage()> &fallback) {
    if (auto icon = cached(identity); !icon.isEmpty())
        return icon;
    // The path is dereferenced unchecked: pass true only for an identity that has one, as
    // bundlePresent ensures.
    IconImage image = bundlePresent ? fileIcon_(*identity.bundlePath) : fallback ? fallback() : IconImage();
    // An empty result is not stored, so the next call tries again.
    if (!image.isEmpty())
        icons_.emplace(identity, image);
    return image;
}

void ApplicationIconCache::retain(const std::vector<ApplicationIconIdentity> &identities) {
    const std::unordered_set<ApplicationIconIdentity, ApplicationIconIdentityHash> kept(identities.begin(),
                                                                                        identities.end());
    std::erase_if(icons_, [&kept](const auto &entry) { return !kept.contains(entry.first); });
}

} // namespace VontrelCore
