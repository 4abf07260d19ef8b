#pragma once

#include "Base/Error.h"
#include "Platform/Desktop.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace Tavrin {

class InputModel;

// What an editor check of the settings window works with: the main window and the input model,
// held weakly (either may go while the check waits), the desktop and the output folder.
class EditorCheckRun {
public:
    // The check's own error for a message.
    using Failure = std::function<Base::Error(const std::string &message)>;

    EditorCheckRun(QWidget &window, InputModel &input, Platform::Desktop &desktop, Failure failure,
                   std::string windowGone);

    // The check's failure with `windowGone` or "输入模型已不存在" when the one asked for has gone.
    QWidget &mainWindow() const;
    InputModel &model() const;
    Platform::Desktop &desktop() const { return desktop_; }
    Base::Error failure(const std::string &message) const { return failure_(message); }

    std::filesystem::path out;
    std::filesystem::path file(std::string_view name) const { return out / name; }

private:
    QPointer<QWidget> window_;
    QPointer<InputModel> input_;
    Platform::Desktop &desktop_;
    Failure failure_;
    std::string windowGone_;
};

} // namespace Tavrin
