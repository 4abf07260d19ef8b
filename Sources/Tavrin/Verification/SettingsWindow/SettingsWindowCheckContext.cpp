/*
 * Turns each weak pointer into a reference or throws the check's failure once its object is
 * destroyed, so a row resumed after a pause stops with a message instead of using a dangling
 * pointer.
 */
#include "Tavrin/Verification/SettingsWindow/SettingsWindowCheckContext.h"

#include "Tavrin/Window/AppDelegate.h"

namespace Tavrin {

Base::Error SettingsWindowCheckContext::failure(const std::string &message) {
    return Base::Error(errorDomain, 1, message);
}

QWidget &SettingsWindowCheckContext::mainWindow() const {
    if (!window)
        throw failure("设置窗口已关闭");
    return *window;
}

Platform::Desktop &SettingsWindowCheckContext::desktop() const {
    if (!delegate)
        throw failure("应用委托已不存在");
    return delegate->desktop();
}

InputModel &SettingsWindowCheckContext::model() const {
    if (!input)
        throw failure("输入模型已不存在");
    return *input;
}

} // namespace Tavrin
