#include "Tavrin/Shell/IsolatedFolder.h"

#include "Base/Error.h"
#include "Base/PrivateTemporaryFolder.h"
#include "Base/SystemErrorText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Tavrin {

namespace {

// mkdtemp makes the folder 0700 under a name nobody could guess, and never follows a link.
std::filesystem::path freshBeside(const std::filesystem::path &path) {
    std::string pattern = path.string() + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw Base::Error("Tavrin.Shell", 1,
                          "无法创建临时文件夹 " + path.string() + "：" +
                              Base::SystemErrorText::ofErrno(errno));
    return pattern;
}

} // namespace

IsolatedFolder::IsolatedFolder(const std::filesystem::path &path) : path_(path) {
    try {
        Base::PrivateTemporaryFolder::create(path_);
    } catch (const Base::Error &) {
        path_ = freshBeside(path);
    }
}

// What the run left there is its own: the folder is private, so nobody else put anything in it.
IsolatedFolder::~IsolatedFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace Tavrin
