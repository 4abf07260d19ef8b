#include "Tavrin/Settings/Kit/AppIconCache.h"

#include "Platform/FileWork.h"
#include "Platform/Workspace.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Tavrin {

namespace {

struct Kept {
    std::optional<QImage> image;
    std::vector<QPointer<QWidget>> waiting;
};

std::unordered_map<std::string, Kept> &kept() {
    static std::unordered_map<std::string, Kept> icons;
    return icons;
}

QCoro::Task<void> read(Platform::Workspace &workspace, std::string path) {
    // Asks for the same bundle never meet here (the first ask is kept), so each path is its own line.
    std::function<QImage()> work = [&workspace, path] {
        const auto icon = workspace.iconForFile(path);
        QImage image;
        image.loadFromData(reinterpret_cast<const uchar *>(icon.png.data()), int(icon.png.size()), "PNG");
        return image;
    };
    auto future = Platform::FileWork::answer<QImage>("app icon " + path, std::move(work), "app icon");
    QImage image = co_await future;
    Kept &entry = kept()[path];
    entry.image = std::move(image);
    for (const auto &widget : std::exchange(entry.waiting, {}))
        if (widget)
            widget->update();
}

} // namespace

const QImage *AppIconCache::icon(Platform::Workspace &workspace, const std::string &path, QWidget &waiting) {
    const auto [entry, asked] = kept().try_emplace(path);
    if (entry->second.image)
        return &*entry->second.image;
    // A widget painted again while the icon is read (one on a share that never answers) is kept once.
    auto &widgets = entry->second.waiting;
    std::erase_if(widgets, [](const QPointer<QWidget> &widget) { return !widget; });
    if (std::none_of(widgets.begin(), widgets.end(), [&](const auto &widget) { return widget == &waiting; }))
        widgets.emplace_back(&waiting);
    if (asked)
        read(workspace, path);
    return nullptr;
}

} // namespace Tavrin
