#include "Tavrin/Verification/VerificationHarness.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "Base/Json.h"
#include "Base/OutputFolder.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace Tavrin {

// A precise timer: a coarse one may fire up to 5 % early, which cut a 3 s idle measurement to 2.85 s.
// Qt counts whole milliseconds, so a finer pause is cut to its milliseconds.
QCoro::Task<> VerificationHarness::pause(double seconds) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::nanoseconds(std::llround(seconds * 1e9))));
    co_await timer;
}

QCoro::Task<> VerificationHarness::endLaunched(Platform::ApplicationRef application, double grace) {
    if (!application)
        co_return;
    application->terminate();
    constexpr double step = 0.05;
    for (double waited = 0; waited < grace && !application->isTerminated(); waited += step)
        co_await pause(step);
    if (!application->isTerminated())
        application->forceTerminate();
}

std::vector<std::string> VerificationHarness::processArguments() {
    std::vector<std::string> arguments;
    for (const auto &argument : QCoreApplication::arguments())
        arguments.push_back(argument.toStdString());
    return arguments;
}

std::optional<std::filesystem::path> VerificationHarness::environmentPath(const char *name) {
    const char *value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::filesystem::path(value);
}

bool VerificationHarness::fault(std::string_view name) {
    const char *value = std::getenv("TAVRIN_VERIFY_FAULT");
    return value && name == value;
}

std::optional<std::filesystem::path> VerificationHarness::outputFolderOrEnd(const std::string &modeName) {
    const auto given = environmentPath("TAVRIN_VERIFY_OUT");
    if (!given) {
        std::cerr << modeName << "无法开始：缺少环境变量 TAVRIN_VERIFY_OUT" << std::endl;
        terminate();
        return std::nullopt;
    }
    try {
        return Base::OutputFolder::open(*given, false).path();
    } catch (const std::exception &error) {
        std::cerr << modeName << "无法开始：" << describe(error) << std::endl;
        terminateFailed();
        return std::nullopt;
    }
}

std::filesystem::path VerificationHarness::temporaryFolder(Platform::Desktop &desktop) {
    return environmentPath("TMPDIR").value_or(desktop.paths().temporary());
}

void VerificationHarness::writeResult(const std::filesystem::path &folder, const std::string &name,
                                      const nlohmann::json &document) {
    try {
        Base::Files::writeAtomically(folder / name, Base::Json::write(document));
    } catch (const std::exception &) {
        // Ignored on purpose: nothing can be reported any more.
    }
}

std::string VerificationHarness::decimal(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

nlohmann::json VerificationHarness::rectangle(const SystemValues::BottomLeftRect &rect) {
    return nlohmann::json::array({rect.x, rect.y, rect.width, rect.height});
}

// A path below a held output folder reads as the user named it.
std::string VerificationHarness::describe(const std::exception &error) {
    if (const auto *own = dynamic_cast<const Base::Error *>(&error))
        return Base::OutputFolder::shownText(own->description());
    return Base::OutputFolder::shownText(error.what());
}

std::string VerificationHarness::rendered(const std::exception &error) {
    if (const auto *own = dynamic_cast<const Base::Error *>(&error))
        return "Error Domain=" + own->domain() + " Code=" + std::to_string(own->code()) + " \"" +
               Base::OutputFolder::shownText(own->description()) + "\"";
    return Base::OutputFolder::shownText(error.what());
}

void VerificationHarness::terminate() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void VerificationHarness::terminateFailed() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

void VerificationHarness::succeed(const std::string &line) {
    std::cout << line << '\n' << std::flush;
    terminate();
}

void VerificationHarness::fail(const std::string &line) {
    std::cerr << line << '\n' << std::flush;
    std::fflush(stdout);
    std::_Exit(1);
}

Platform::AXElementRef VerificationHarness::findByIdentifier(const Platform::AXElementRef &element,
                                                             const std::string &identifier, int deepest,
                                                             int depth) {
    if (!element || depth > deepest)
        return nullptr;
    Platform::AXValue value;
    if (element->copyAttribute("AXIdentifier", value) == Platform::AXError::success)
        if (const auto *text = std::get_if<std::string>(&value); text && *text == identifier)
            return element;
    Platform::AXValue children;
    if (element->copyAttribute("AXChildren", children) != Platform::AXError::success)
        return nullptr;
    if (const auto *list = std::get_if<std::vector<Platform::AXElementRef>>(&children))
        for (const auto &child : *list)
            if (auto found = findByIdentifier(child, identifier, deepest, depth + 1))
                return found;
    return nullptr;
}

} // namespace Tavrin
