/*
 * Hands an editor check its window and input model through weak pointers tested at each access, so
 * a check that resumes after a pause gets its own error instead of a dangling reference.
 */
#include "Tavrin/Verification/SettingsWindow/EditorCheckRun.h"

#include "Tavrin/Shell/InputModel.h"

namespace Tavrin {

EditorCheckRun::EditorCheckRun(QWidget &window, InputModel &input, Platform::Desktop &desktop,
                               Failure failure, std::string windowGone)
    : window_(&window), input_(&input), desktop_(desktop), failure_(std::move(failure)),
      windowGone_(std::move(windowGone)) {}

QWidget &EditorCheckRun::mainWindow() const {
    if (!window_)
        throw failure_(windowGone_);
    return *window_;
}

InputModel &EditorCheckRun::model() const {
    if (!input_)
        throw failure_("输入模型已不存在");
    return *input_;
}

} // namespace Tavrin
