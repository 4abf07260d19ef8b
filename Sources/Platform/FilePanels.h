#pragma once

#include "Base/HeldFolder.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace Platform {

enum class FileType { applicationBundle, json, any };

// What an open or save panel offers. Paths are the session's own ("/Applications"), as the
// program names them; `SystemPaths` resolves them into the session's root when a file is read.
struct FilePanelOptions {
    std::string title;
    std::vector<FileType> allowedTypes; // empty: any
    bool files = true;                  // files and folders may both be chosen in one panel
    bool folders = false;
    bool multiple = false;
    bool canCreateFolders = false; // open panels; a save panel always offers 新建文件夹
    std::string startFolder;       // empty: the home folder
    std::string proposedName;      // save panels
};

// What a save panel answers: the path chosen, and the folder the panel checked it in, held open
// from that check. A write that follows goes through `folder` (`Base::Files`' held forms), never
// through the path resolved again, so it lands where the panel looked whatever stands at the path
// by then. `folder` holds nothing where no panel checked one (an answer a test harness scripted):
// the writer then holds the path's folder itself, on its worker, before it writes.
struct SaveChoice {
    std::string path;
    Base::HeldFolder folder;
};

// Open and save panels. Application bundles are chosen as units, never entered; any other folder
// can be entered by keys and by Accessibility as well as by the pointer, and a path can be typed
// (go to folder). A panel never blocks the main thread: the caller awaits the answer. Cancel is an
// empty answer.
class FilePanels {
public:
    virtual ~FilePanels() = default;

    virtual QCoro::Task<std::optional<std::vector<std::string>>> chooseOpen(FilePanelOptions options) = 0;
    virtual QCoro::Task<std::optional<SaveChoice>> chooseSave(FilePanelOptions options) = 0;
};

} // namespace Platform
