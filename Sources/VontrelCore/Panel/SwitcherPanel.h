#pragma once

#include "Platform/Displays.h"
#include "Platform/OwnWindows.h"
#include "Platform/Subscription.h"
#include "Platform/WindowList.h"
#include "Platform/Workspace.h"
#include "VontrelCore/ApplicationSwitcherPresenting.h"
#include "VontrelCore/Panel/SwitcherView.h"

#include <QRect>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace VontrelCore {

// The on-screen presenter of the switcher: a borderless, non-activating window above the others
// that shows the strip of tiles while the user holds Command. It never becomes key and never
// activates the program, so the front application stays in front until the choice is committed.
// Centred on the visible frame of the display under the pointer. Main thread only.
class SwitcherPanel : public ApplicationSwitcherPresenting {
public:
    static constexpr int height = 156;
    static constexpr int margin = 80;
    static constexpr int minimumWidth = 200;
    static constexpr int stripExtra = 40; // beyond the tiles' own width
    static constexpr int presentChecks = 2;
    static constexpr int presentCheckMilliseconds = 120;

    SwitcherPanel(
        std::string accessibilityLabel, SwitcherView::Accent accent, bool badgeUsesAccent,
        SwitcherView::Localize localize = [](const std::string &text) { return text; });
    ~SwitcherPanel() override;

    PanelModel &model() override { return model_; }
    void prepare(const std::vector<std::string> &names) override { view_->prepareNames(names); }
    void show(const SwitchSession &session, const IconMap &icons) override;
    void update(const SwitchSession &session) override;
    void update(const IconMap &icons) override;
    void hide() override;
    std::int64_t windowNumber() const override;

    // After a change of the active Space the next `show` puts the same content into a newly built
    // window, so it comes up where the user now works; an open session keeps its window.
    void followSpaces(Platform::Workspace &workspace);
    // The window server to ask, after showing, whether the panel really is on screen; without one
    // the panel counts as dropped and is presented again at every check.
    void checkOnScreenWith(Platform::WindowList *windows) { windows_ = windows; }
    // Where the displays and the pointer are, asked of the window server each time the panel is
    // sized: the panel opens while another application is in front, where this program's own
    // windows see no pointer move. Without it the panel is centred on the primary screen.
    void locatePointerWith(Platform::Displays *displays) { displays_ = displays; }
    // Gives every window the panel builds from now on (and the current one) the level and Space
    // behaviour of the switcher: on the active Space, out of window cycling, beside full-screen
    // applications.
    void setLevelsWith(Platform::OwnWindows *windows);

    // Writes a PNG of the panel's content; whether the file was written.
    bool capture(const std::filesystem::path &file) const;

    bool isPresented() const { return presented_; }
    QWidget &window() { return *window_; }
    SwitcherView &view() { return *view_; }
    // The frame for n tiles within a visible frame (Qt's top-left coordinates), and whether the
    // strip must scroll to keep the selection in view.
    static QRect frameFor(std::size_t tiles, QRect visibleFrame, bool &needsScrolling);
    // The visible frame (Qt's top-left coordinates) of the first display whose frame holds the
    // pointer, else of the display with the key window; a 1200 × 800 area at the origin when there
    // is no display.
    static QRect visibleFrameUnderPointer(Platform::Displays &displays);
    // Whether the window server lists `window` as on screen: Qt's own visibility cannot tell a
    // window the server dropped.
    static bool isOnScreen(Platform::WindowList *windows, const QWidget &window);

private:
    void buildWindow();
    void applyLevels();
    QRect visibleFrame() const;
    void rebuildForCurrentSpaceIfNeeded();
    void resize(std::size_t tiles);
    void present();
    void verifyOnScreen(int attempts);

    PanelModel model_;
    std::unique_ptr<QWidget> window_;
    SwitcherView *view_;
    std::string accessibilityLabel_;
    bool presented_ = false;
    bool needsSpaceRebuild_ = false;
    Platform::Subscription spaceObserver_;
    Platform::WindowList *windows_ = nullptr;
    Platform::Displays *displays_ = nullptr;
    Platform::OwnWindows *ownWindows_ = nullptr;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>();
};

} // namespace VontrelCore
