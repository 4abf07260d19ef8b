/*
 * Sums up a document's rule counts in one line and puts it above the caller's detail in a
 * two-button alert, whose answer becomes a bool.
 */
#include "Tavrin/Storage/ConfigurationQuestions.h"

#include <QLocale>

namespace Tavrin {

namespace {

// Grouped the way the system locale does it, so 1234 may read 1,234.
std::string number(std::size_t value) {
    return QLocale::system().toString(static_cast<qulonglong>(value)).toStdString();
}

} // namespace

std::string ConfigurationQuestions::counts(const Quenlar::ConfigurationDocument &document) {
    return "键盘 " + number(document.keyboard.rules.size()) + " 项、鼠标手势 " +
           number(document.mouseGestures.rules.size()) + " 项、触控板 " +
           number(document.trackpad.mappings.size()) + " 项。";
}

QCoro::Task<bool> ConfigurationQuestions::confirm(Platform::Alerts &alerts,
                                                  const Quenlar::ConfigurationDocument &document,
                                                  const std::string &title, const std::string &detail) {
    Platform::AlertOptions options;
    options.message = title;
    options.informativeText = counts(document) + "\n" + detail;
    options.buttons = {"使用配置", "取消"};
    // 0 is the first entry of `buttons`; any other answer counts as a refusal, so their order
    // matters.
    co_return co_await alerts.run(options) == 0;
}

} // namespace Tavrin
