#include "Tavrin/Actions/ResourceActions.h"

#include "Domvel/Action.h"
#include "Tavrin/Actions/ActionFailure.h"

#include <filesystem>

namespace Tavrin {

using Domvel::Action;

ResourceActions::ResourceActions(Platform::Desktop &desktop) : desktop_(desktop) {}

void ResourceActions::openResource(const std::string &text) {
    const auto resource = Action::resourceURL(text);
    if (!resource)
        throw ActionFailure("网址或本地路径无效");
    bool opened = false;
    if (const auto *file = std::get_if<Action::FilePath>(&*resource)) {
        std::error_code error;
        if (!std::filesystem::exists(desktop_.systemPaths().resolve(file->path), error))
            throw ActionFailure("指定文件或文件夹不存在，请重新选择");
        opened = desktop_.workspace().openFile(file->path);
    } else {
        opened = desktop_.workspace().openURL(std::get<Action::WebAddress>(*resource).text);
    }
    if (!opened)
        throw ActionFailure("无法打开指定资源");
}

} // namespace Tavrin
