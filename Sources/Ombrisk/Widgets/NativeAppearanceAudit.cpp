/*
 * Walks a list of scenes through light, dark and light again, captures their windows and writes
 * the images and a summary to a folder. `runIfRequested` starts it from the command line, `run`
 * prepares the folder and turns the outcome into an exit status, and `Run` does the work and
 * collects the captures. The first failed check throws, which ends the walk; `run` then puts back
 * the appearance it found at the start and, if the folder was prepared, tries to write a summary
 * marked as failed.
 */
#include "Ombrisk/Widgets/NativeAppearanceAudit.h"

#include "Base/Error.h"
#include "Base/Json.h"
#include "Base/OutputFolder.h"
#include "Ombrisk/Widgets/MenuContentView.h"
#include "Ombrisk/Widgets/NativeAuditEvidence.h"
#include "Ombrisk/Widgets/NativeMenu.h"
#include "Ombrisk/Widgets/NativeMenuRow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <iostream>
#include <set>

namespace Ombrisk {

namespace {

using namespace std::chrono_literals;

struct Mode {
    const char *name;
    bool dark;
};
// The names end up in the file names, so the second light pass doesn't overwrite the first.
constexpr Mode modes[] = {{"light", false}, {"dark", true}, {"light-restored", false}};

[[noreturn]] void fail(const std::string &message) {
    throw Base::DomainError(NativeAppearanceAudit::errorDomain, 1, message);
}

// A path below the held output folder reads as it was named.
std::string description(const std::exception &error) {
    if (const auto *e = dynamic_cast<const Base::Error *>(&error))
        return Base::OutputFolder::shownText(e->description());
    return Base::OutputFolder::shownText(error.what());
}

// Scene names become file names too, so a repeated one would overwrite the earlier capture. The
// first repeat found is the answer.
std::optional<std::string> duplicateName(const std::vector<NativeAppearanceAudit::Scene> &scenes) {
    std::set<std::string> names;
    for (const auto &scene : scenes)
        if (!names.insert(scene.name).second)
            return scene.name;
    return std::nullopt;
}

class Run {
public:
    Run(NativeAppearanceAudit::Desktop desktop, std::ostream &out)
        : desktop_(std::move(desktop)), out_(out) {}

    QCoro::Task<void> scenes(const std::vector<NativeAppearanceAudit::Scene> &scenes,
                             const NativeAuditEvidence &output) {
        for (const auto &mode : modes) {
            desktop_.setAppearance(mode.dark);
            // The appearance is switched once per pass, and only the first scene of a pass also
            // tries the status menu.
            for (std::size_t i = 0; i < scenes.size(); ++i)
                co_await scene(scenes[i], mode, i == 0, output);
        }
        // An empty value lifts the forced appearance; after a pause the desktop must report none,
        // or the audit fails.
        desktop_.setAppearance(std::nullopt);
        co_await QCoro::sleepFor(200ms);
        if (desktop_.appearance())
            fail("System appearance was not restored");
    }

    QCoro::Task<void> report(const NativeAuditEvidence &output, bool passed, const std::string &error) const {
        Base::Json::Value summary = {{"captures", captures_},
                                     {"environment", "native-macos"},
                                     {"error", error},
                                     {"liveAppearanceCycle", {"light", "dark", "light-restored"}},
                                     {"status", passed ? "passed" : "failed"},
                                     {"systemAppearanceChanged", false}};
        co_await output.writeFile("summary.json", Base::Json::write(summary));
    }

private:
    QCoro::Task<void> scene(const NativeAppearanceAudit::Scene &scene, const Mode &mode, bool withMenu,
                            const NativeAuditEvidence &output) {
        // This also hides windows left by earlier scenes, including this scene's own if it is
        // reused, hence the `show` further down.
        for (auto *window : QApplication::topLevelWidgets())
            window->hide();
        QWidget *window = co_await scene.show();
        if (!window)
            fail("Appearance did not update: " + scene.name);
        window->show();
        window->raise();
        window->activateWindow();
        // Showing and repainting happen in the event loop, so this wait has to come before the
        // appearance check and the capture.
        co_await QCoro::sleepFor(500ms);
        if (desktop_.showsDark(*window) != mode.dark)
            fail("Appearance did not update: " + scene.name);
        co_await keep(desktop_.capture(*window), scene.name, mode, output);
        auto *anchor = new QWidget(window);
        anchor->setGeometry(20, 20, 24, 24);
        anchor->show();
        // `presentStatusMenu` may be unset, and a false answer skips the menu without failing the
        // audit.
        if (withMenu && desktop_.presentStatusMenu && desktop_.presentStatusMenu(*anchor))
            co_await statusMenu(mode, output);
        delete anchor;
    }

    QCoro::Task<void> statusMenu(const Mode &mode, const NativeAuditEvidence &output) {
        co_await QCoro::sleepFor(300ms);
        auto *view = NativeMenu::shared().contentView();
        if (!view || !view->window() || view->findChildren<NativeMenuRow *>().isEmpty())
            fail("Custom status menu did not open");
        // Taken before Escape, since a successful close takes the view away; the image is written
        // only once the close is confirmed.
        const QImage image = desktop_.capture(*view->window());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // `sendEvent` delivers before it returns, so the check can follow at once and the event
        // may live on the stack.
        QCoreApplication::sendEvent(view, &escape);
        if (NativeMenu::shared().contentView())
            fail("Escape did not close menu");
        co_await keep(image, "status-menu", mode, output);
    }

    // A capture taken on the main thread, written off it.
    QCoro::Task<void> keep(QImage image, std::string scene, const Mode &mode,
                           const NativeAuditEvidence &output) {
        // A scene called settings gives settings-light-restored.png in the last pass. `image` and
        // `scene` are taken by value, so they stay alive across the wait below.
        const std::string name =
            scene == "status-menu" ? std::string("status-menu-") + mode.name : scene + "-" + mode.name;
        const auto file = co_await output.writePng(name + ".png", image);
        out_ << "SCREENSHOT: " << file.string() << std::endl;
        captures_.push_back({{"scene", scene},
                             {"scheme", mode.name},
                             {"screenshot", file.string()},
                             {"width", image.width()},
                             {"height", image.height()}});
    }

    NativeAppearanceAudit::Desktop desktop_;
    std::ostream &out_;
    Base::Json::Value captures_ = Base::Json::Value::array();
};

} // namespace

bool NativeAppearanceAudit::requested(const QStringList &arguments) {
    return arguments.contains(QString::fromLatin1(option));
}

std::string NativeAppearanceAudit::evidenceFolder(const QStringList &arguments) {
    // Answers the word after the option, or an empty string when the option is missing or stands
    // last.
    const auto at = arguments.indexOf(QString::fromLatin1(folderOption));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toStdString() : std::string();
}

QCoro::Task<int> NativeAppearanceAudit::run(std::vector<Scene> scenes, std::string output, Desktop desktop,
                                            std::ostream &out, std::ostream &err) {
    if (const auto name = duplicateName(scenes)) {
        err << "Appearance audit failed: the scene name \"" << *name << "\" is used twice" << std::endl;
        co_return 1;
    }
    const auto remembered = desktop.appearance();
    // Stays empty when `prepare` throws; there is then no place for a summary.
    std::optional<NativeAuditEvidence> folder;
    Run run(desktop, out);
    std::string failure;
    try {
        folder = co_await NativeAuditEvidence::prepare(output, freshFolderPrefix);
        co_await run.scenes(scenes, *folder);
        co_await run.report(*folder, true, "");
        desktop.setAppearance(remembered);
        co_return 0;
    } catch (const std::exception &error) {
        // C++ allows no `co_await` inside a handler, so the text is kept and the failed report is
        // written after it.
        failure = description(error);
    }
    desktop.setAppearance(remembered);
    if (folder) {
        try {
            co_await run.report(*folder, false, failure);
        } catch (const std::exception &) {
            // The failure line below is what counts; a report that cannot be written adds nothing.
        }
    }
    err << "Appearance audit failed: " << failure << std::endl;
    co_return 1;
}

bool NativeAppearanceAudit::runIfRequested(const QStringList &arguments, std::vector<Scene> scenes,
                                           Desktop desktop) {
    if (!requested(arguments))
        return false;
    // The lambda captures nothing and takes its values as parameters: those are moved into the
    // coroutine's frame, while captures would die with the temporary lambda once the coroutine
    // suspends. The dropped task runs on by itself.
    [](std::vector<Scene> list, std::string folder, Desktop bound) -> QCoro::Task<void> {
        const int status =
            co_await run(std::move(list), std::move(folder), std::move(bound), std::cout, std::cerr);
        QCoreApplication::exit(status);
    }(std::move(scenes), evidenceFolder(arguments), std::move(desktop));
    return true;
}

NativeAppearanceAudit::Scene NativeAppearanceAudit::errorScene() {
    return {"error-dialog", []() -> QCoro::Task<QWidget *> {
                // Kept for the process's life, like the alert a person would leave open.
                static QPointer<QMessageBox> alert;
                // One box serves all the passes, so the later ones test a window that lives
                // through the switch. It is built again only if it was deleted.
                if (!alert) {
                    alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tavrin"),
                                            QStringLiteral("操作未完成"));
                    alert->setInformativeText(QStringLiteral("这是隔离验收中的错误提示，请重试。"));
                    alert->addButton(QStringLiteral("重试"), QMessageBox::AcceptRole);
                    alert->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
                }
                co_return alert.data();
            }};
}

void NativeAppearanceAudit::scroll(QWidget &window, bool toBottom) {
    // `window` may itself be the scroll area; otherwise the first one found inside it is used, and
    // without one nothing happens.
    auto *area = qobject_cast<QScrollArea *>(&window);
    if (!area)
        area = window.findChild<QScrollArea *>();
    if (!area)
        return;
    auto *bar = area->verticalScrollBar();
    bar->setValue(toBottom ? bar->maximum() : 0);
}

} // namespace Ombrisk
