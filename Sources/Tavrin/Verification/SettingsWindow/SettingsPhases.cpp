/*
 * Takes the settings window through four phases, each a coroutine on a shared check context:
 * highlight palettes, Dock and menu bar visibility, pinch recognition, and long application lists
 * in the sidebar. A phase changes state through the application delegate or the input model,
 * pauses so the event loop can apply it, and captures the window to a picture. A failed check
 * leaves as an exception. The first two phases put the earlier settings back on success and on
 * failure, while the other two leave their module, page and added applications in place.
 */
#include "Tavrin/Verification/SettingsWindow/SettingsPhases.h"

#include "Ombrisk/NativeAccentPalette.h"
#include "Platform/Desktop.h"
#include "Tavrin/Scopes/ApplicationScopeSource.h"
#include "Tavrin/Shell/InputModel.h"
#include "Tavrin/Trackpad/Store.h"
#include "Tavrin/Verification/SyntheticTrackpad.h"
#include "Tavrin/Verification/VerificationEnvironment.h"
#include "Tavrin/Verification/VerificationHarness.h"
#include "Tavrin/Verification/WindowCapture.h"
#include "Tavrin/Window/AppDelegate.h"
#include "Tavrin/Window/TavrinIconRenderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QSignalBlocker>
#include <QUrl>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Tavrin {

namespace {

using Context = SettingsWindowCheckContext;
using Palette = Ombrisk::NativeAccentPalette;

// The reference holds only while the delegate lives. Code that runs after a pause and must not
// throw tests context.delegate again instead of calling this.
AppDelegate &delegateOr(const Context &context, const char *message) {
    if (!context.delegate)
        throw Context::failure(message);
    return *context.delegate;
}

// ---- palettes ----

// What the application shows as its icon, as pixels: two icons are the same when they draw the same.
QImage shownIcon(const QIcon &icon) {
    // Size and format are fixed because QImage equality compares both along with the pixels.
    return icon.pixmap(QSize(128, 128)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The palette as the store holds it, read the way a fresh start reads it.
Palette storedPalette(Platform::UserDefaults &defaults) {
    return Palette::current(Palette::terracotta, Palette::standardDefaultsKey,
                            [&](std::string_view key) { return defaults.string(std::string(key)); });
}

// The selection reached the model, the store and a model built afresh on the store, and the
// application still shows the icon it showed before: a palette never changes the brand.
bool paletteTookEffect(AppDelegate &delegate, Palette palette, const QImage &iconBefore) {
    auto &appearance = delegate.appearance();
    const auto &defaults = delegate.settingsDefaults();
    // Built with the same default palette and key as storedPalette uses, so a difference points at
    // the stored value and not at the way it is read.
    const Ombrisk::AppearanceModel fresh(Palette::terracotta, std::string(Palette::standardDefaultsKey),
                                         defaults, TavrinIconRenderer::builder(delegate.desktop()), nullptr);
    return appearance.selection() == palette && storedPalette(*defaults) == palette &&
           fresh.selection() == palette && shownIcon(QGuiApplication::windowIcon()) == iconBefore;
}

// ---- pinches ----

struct PinchCase {
    const char *file;
    std::vector<Trelkit::Touch> start;
    std::vector<Trelkit::Touch> end;
    // Compared whole with the store's last gesture, so it must equal the recognizer's wording
    // exactly, finger count included.
    const char *title;
};

const std::array<PinchCase, 6> &pinchCases() {
    // The cases cover narrow and vertical movements. In the modest pinch the outer fingers go from
    // 0.25 apart (0.375 to 0.625) to 0.2, and in the compact one from 0.3 to 0.21. The four-finger
    // pinch keeps its first coordinates and halves the extent of the second, from 0.3 to 0.15. The
    // five-finger spread widens that extent from 0.3 to 0.42 around a middle finger that stays at
    // 0.5.
    static const std::array<PinchCase, 6> cases{{
        {"modest-pinch-recognized.png",
         {{1, 0.375, 0.5}, {2, 0.5, 0.5}, {3, 0.625, 0.5}},
         {{1, 0.4, 0.5}, {2, 0.5, 0.5}, {3, 0.6, 0.5}},
         "三指合拢"},
        {"compact-pinch-recognized.png",
         {{1, 0.35, 0.5}, {2, 0.5, 0.5}, {3, 0.65, 0.5}},
         {{1, 0.395, 0.5}, {2, 0.5, 0.5}, {3, 0.605, 0.5}},
         "三指合拢"},
        {"vertical-pinch-recognized.png",
         {{1, 0.37, 0.45}, {2, 0.5, 0.5}, {3, 0.63, 0.45}},
         {{1, 0.37, 0.49}, {2, 0.5, 0.5}, {3, 0.63, 0.49}},
         "三指合拢"},
        {"four-finger-vertical-pinch-recognized.png",
         {{0, 0.45, 0.35}, {1, 0.55, 0.45}, {2, 0.45, 0.55}, {3, 0.55, 0.65}},
         {{0, 0.45, 0.425}, {1, 0.55, 0.475}, {2, 0.45, 0.525}, {3, 0.55, 0.575}},
         "四指合拢"},
        {"vertical-spread-recognized.png",
         {{1, 0.37, 0.45}, {2, 0.5, 0.5}, {3, 0.63, 0.45}},
         {{1, 0.37, 0.39}, {2, 0.5, 0.56}, {3, 0.63, 0.39}},
         "三指张开"},
        {"five-finger-vertical-spread-recognized.png",
         {{0, 0.45, 0.35}, {1, 0.55, 0.425}, {2, 0.45, 0.5}, {3, 0.55, 0.575}, {4, 0.45, 0.65}},
         {{0, 0.45, 0.29}, {1, 0.55, 0.395}, {2, 0.45, 0.5}, {3, 0.55, 0.605}, {4, 0.45, 0.71}},
         "五指张开"},
    }};
    return cases;
}

// ---- sidebar ----

constexpr std::array systemApplications{"Notes", "Mail", "Music", "Calendar", "Maps", "Preview", "Reminders"};
// Nine candidates are tried: the Finder, the seven names above and Terminal. Up to three may be
// missing before the sidebar phase gives up.
constexpr std::size_t longScopeList = 6;

// The system's applications that are there, the Finder first, as the program names their paths.
std::vector<std::string> presentApplications(Platform::Desktop &desktop) {
    // The Finder comes as a URL and is turned into a plain path like the others, since sidebar
    // converts each entry back with fileURL.
    std::vector<std::string> candidates{
        QUrl(QString::fromStdString(ApplicationScopeSource::finderURL(desktop))).toLocalFile().toStdString()};
    for (const char *name : systemApplications)
        candidates.push_back("/System/Applications/" + std::string(name) + ".app");
    candidates.emplace_back("/System/Applications/Utilities/Terminal.app");
    const auto &paths = desktop.systemPaths();
    std::vector<std::string> present;
    // Existence is tested on the resolved path, but the unresolved one is kept. With the
    // error_code overload, a path that cannot be examined counts as absent and does not throw.
    for (const auto &path : candidates)
        if (std::error_code error; std::filesystem::exists(paths.resolve(paths.fromSession(path)), error))
            present.push_back(path);
    return present;
}

} // namespace

QCoro::Task<> SettingsPhases::appearance(Context &context) {
    auto &delegate = delegateOr(context, "无法读取外观设置");
    auto &appearance = delegate.appearance();
    const Palette previous = appearance.selection();
    // The first choice must differ from the current palette, or the check would pass without any
    // change: ocean gives forest, anything else gives ocean. Neither is violet, so the second
    // selection is a change too.
    const Palette first = previous == Palette::ocean ? Palette::forest : Palette::ocean;
    const QImage firstIcon = shownIcon(QGuiApplication::windowIcon());
    try {
        appearance.select(first);
        co_await VerificationHarness::pause(0.4);
        if (!paletteTookEffect(delegate, first, firstIcon))
            throw Context::failure("第一套高亮色或持久化未更新，或选定品牌图标被改变");
        WindowCapture::capture(&context.mainWindow(),
                               context.file("appearance-" + std::string(first.rawValue()) + ".png"));
        // Taken again, so that each selection is compared with the icon shown just before it.
        const QImage secondIcon = shownIcon(QGuiApplication::windowIcon());
        appearance.select(Palette::violet);
        co_await VerificationHarness::pause(0.4);
        if (!paletteTookEffect(delegate, Palette::violet, secondIcon))
            throw Context::failure("第二套高亮色未生效，或选定品牌图标被改变");
        WindowCapture::capture(&context.mainWindow(), context.file("appearance-violet.png"));
    } catch (...) {
        // The delegate may have gone during a pause, and the appearance model was reached through
        // it, so the palette is put back only while the delegate is there.
        if (context.delegate)
            appearance.select(previous);
        throw;
    }
    appearance.select(previous);
}

QCoro::Task<> SettingsPhases::visibility(Context &context) {
    context.model().setModule(InputModel::settingsModule);
    co_await VerificationHarness::pause(0.3);
    WindowCapture::scrollToBottom(context.mainWindow());
    co_await VerificationHarness::pause(0.3);
    WindowCapture::capture(&context.mainWindow(), context.file("settings-visibility.png"));
    auto &delegate = delegateOr(context, "无法读取应用显示设置");
    auto &switches = delegate.visibility();
    // Both values are read before anything is switched, as restore needs them on either way out.
    const bool dock = switches.showsDockIcon();
    const bool menuBar = switches.showsMenuBarIcon();
    const auto restore = [&] {
        // The switches were reached through the delegate and must not be touched once it has gone.
        if (!context.delegate)
            return;
        switches.setShowsDockIcon(dock);
        switches.setShowsMenuBarIcon(menuBar);
    };
    try {
        {
            // A test's broken world: the switches are stored but the application never applies them.
            std::optional<QSignalBlocker> unapplied;
            // Blocking the signals lets the values change without telling the listeners. The block
            // ends with this scope, so restore later reaches the application as usual.
            if (VerificationEnvironment::fault("unapplied-visibility"))
                unapplied.emplace(&switches);
            switches.setShowsDockIcon(false);
            switches.setShowsMenuBarIcon(false);
        }
        co_await VerificationHarness::pause(0.4);
        const auto own = delegate.desktop().workspace().currentApplication();
        // Each switch is judged by its effect: an accessory application has no Dock icon, and the
        // menu bar icon is gone when the delegate holds no status item.
        if (!own || own->activationPolicy() != Platform::ActivationPolicy::accessory || delegate.statusItem())
            throw Context::failure("Dock 或菜单栏显示开关未应用");
        WindowCapture::capture(&context.mainWindow(), context.file("settings-visibility-hidden.png"));
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

QCoro::Task<> SettingsPhases::pinch(Context &context) {
    context.model().setModule(InputModel::trackpadModule);
    // Asks the context for the store at each use, so no reference to it is kept across a pause.
    const auto store = [&context]() -> Store & { return context.model().trackpad(); };
    store().setPage(Store::recognitionPage);
    // Touch times are made up and independent of the real pauses. The first case starts at 1.0,
    // moves at 1.1, holds at 1.3 and lifts at 1.7, and the next starts at 1.8, so time always
    // moves forward.
    double time = 1;
    for (const auto &pinch : pinchCases()) {
        store().dispatch().receive(SyntheticTrackpad::device, pinch.start, time);
        store().dispatch().receive(SyntheticTrackpad::device, pinch.end, time + 0.1);
        // Checked right after the second frame, before any pause: two frames 0.1 apart must be
        // enough for recognition.
        if (store().lastGesture() != pinch.title)
            throw Context::failure("合拢或张开应识别为“" + std::string(pinch.title) + "”，实际为“" +
                                   store().lastGesture() + "”");
        co_await VerificationHarness::pause(0.5);
        // Repeats the end positions, so the fingers are still down and at rest when the picture is
        // taken.
        store().dispatch().receive(SyntheticTrackpad::device, pinch.end, time + 0.3);
        co_await VerificationHarness::pause(0.1);
        WindowCapture::capture(&context.mainWindow(), context.file(pinch.file));
        // An empty touch list lifts all fingers, so the next case starts as a new contact.
        store().dispatch().receive(SyntheticTrackpad::device, {}, time + 0.7);
        time += 0.8;
    }
}

QCoro::Task<> SettingsPhases::sidebar(Context &context) {
    auto &delegate = delegateOr(context, "应用委托已不存在");
    const auto applications = presentApplications(delegate.desktop());
    // Checked before any application is added, as a short list would not show the long sidebar the
    // pictures are for.
    if (applications.size() < longScopeList)
        throw Context::failure("系统应用不足，无法拉长侧栏应用范围列表");
    context.model().setModule(InputModel::keyboardModule);
    for (const auto &path : applications)
        context.model().keyboard().addApplication(ApplicationScopeSource::fileURL(path));
    // The bundles are read off the main thread: the list is whole once none is owed.
    while (context.model().keyboard().reading())
        co_await VerificationHarness::pause(0.1);
    co_await VerificationHarness::pause(0.5);
    WindowCapture::capture(&context.mainWindow(), context.file("sidebar-long-scope-keyboard.png"));
    context.model().setModule(InputModel::trackpadModule);
    co_await VerificationHarness::pause(0.4);
    WindowCapture::capture(&context.mainWindow(), context.file("sidebar-long-scope-touchpad.png"));
    context.model().setModule(InputModel::mouseModule);
    context.model().setMouseSection(InputModel::gestureSection);
    // The mouse gestures are given the applications separately from the keyboard rules, and their
    // reading is waited for separately too.
    for (const auto &path : applications)
        context.model().mouseGestures().addApplication(ApplicationScopeSource::fileURL(path));
    while (context.model().mouseGestures().reading())
        co_await VerificationHarness::pause(0.1);
    co_await VerificationHarness::pause(0.5);
    WindowCapture::capture(&context.mainWindow(), context.file("sidebar-long-scope-mouse-gestures.png"));
    // Leaves the mouse module on its scroll section, with a pause so the switch takes effect
    // before the phase ends.
    context.model().setMouseSection(InputModel::scrollSection);
    co_await VerificationHarness::pause(0.3);
}

} // namespace Tavrin
