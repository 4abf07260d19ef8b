#pragma once

#include "Base/OutputFolder.h"
#include "Platform/Desktop.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin {

// What a launch mode reads of the world it was started in: its arguments, its environment, the
// folders it may write into and the broken world a test asked for.
class VerificationEnvironment {
public:
    // The process's argument list, as the application read it.
    static std::vector<std::string> processArguments();

    // The variable taken as a file path; none when it is unset or empty.
    static std::optional<std::filesystem::path> environmentPath(const char *name);

    // The output folder named `given`, checked and held (`Base::OutputFolder::open`), made and
    // opened on the file worker: the name may be any folder a person chose, a share that answers
    // late or never included. Throws the folder's error where it is awaited.
    static QCoro::Task<Base::OutputFolder> openOutputFolder(std::filesystem::path given, bool create);

    // TAVRIN_VERIFY_OUT of a mode whose verdict is only in its result file (`openOutputFolder`).
    // Without it, or refused, no verdict can be written: says so on standard error, ends the
    // process ordinarily (status 1 for a refused folder) and answers none.
    static QCoro::Task<std::optional<std::filesystem::path>> outputFolderOrEnd(std::string modeName);

    // TAVRIN_VERIFY_OUT of a mode with a default folder, created with its missing parents, checked
    // and held (`Base::OutputFolder`); when the variable is unset, `defaultName` in the temporary
    // folder, made this user's alone. An empty value is set: it names no folder and is refused.
    // Made and opened on the file worker, as `openOutputFolder`.
    static QCoro::Task<Base::OutputFolder> outputFolderOrDefault(Platform::Desktop &desktop,
                                                                 const char *defaultName);

    // Whether a test asked for this broken world through TAVRIN_VERIFY_FAULT, so a check's failure
    // path can be seen against the real program.
    static bool fault(std::string_view name);

    // Where a mode's temporary folders go: $TMPDIR when set, else the user's temporary folder.
    static std::filesystem::path temporaryFolder(Platform::Desktop &desktop);
};

} // namespace Tavrin
