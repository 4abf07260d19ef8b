#pragma once

#include "Base/Error.h"
#include "Platform/Desktop.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

namespace Tavrin {

class AppDelegate;
class InputModel;

// What every row of the settings-window check (`UnifiedVerification`) works with, in a header of
// its own so the rows see it without the runner that includes them. `out` is the output folder as
// text: a file's path is the folder, "/" and the name.
struct SettingsWindowCheckContext {
    static constexpr const char *errorDomain = "Tavrin.UnifiedVerify";

    QPointer<AppDelegate> delegate;
    QPointer<QWidget> window;
    QPointer<InputModel> input;
    std::vector<std::string> arguments;
    std::string out;

    // The check's own failure.
    static Base::Error failure(const std::string &message);

    std::string file(std::string_view name) const { return out + "/" + std::string(name); }
    // The window, the coordinator and the delegate's desktop, or the check's failure when one is
    // gone.
    QWidget &mainWindow() const;
    InputModel &model() const;
    Platform::Desktop &desktop() const;
};

} // namespace Tavrin
