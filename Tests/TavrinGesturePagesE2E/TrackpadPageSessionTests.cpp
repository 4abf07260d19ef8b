// Each test runs in a process of its own: the bridge keeps the framework it loaded, bound to the
// session it found first.
#include "Platform/AccessibilityProperties.h"
#include "Support/ContactRow.h"
#include "Support/FixtureAppsSession.h"
#include "Support/WaitFor.h"
#include "Tavrin/Settings/Trackpad/SettingsView.h"
#include "Tavrin/Settings/Trackpad/TouchCanvas.h"
#include "Tavrin/Settings/Trackpad/TrackpadOptions.h"
#include "Tavrin/Settings/Trackpad/TrackpadRecognition.h"
#include "Tavrin/Trackpad/Store.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using Tavrin::Store;
using TestSupport::contactRow;
using TestSupport::Contacts;
using TestSupport::waitFor;

class TrackpadPageSession : public TestSupport::FixtureAppsSession {
protected:
    void SetUp() override {
        FixtureAppsSession::SetUp();
        dispatch = std::make_unique<Tavrin::TrackpadDispatch>(program(), false);
        store = std::make_unique<Store>(program(), *dispatch, false);
        Quenlar::TrackpadConfiguration configuration;
        configuration.enabled = true;
        configuration.mappings = {
            Trelkit::Mapping("*", Trelkit::Gesture{3, Trelkit::Motion::right}, Domvel::Action::maximize)};
        store->applyConfiguration(configuration);
        dispatch->setTrusted(true);
    }
    void TearDown() override {
        view.reset();
        store.reset();
        dispatch.reset();
        FixtureAppsSession::TearDown();
    }
    std::string plug() { return TestSupport::plugTrackpad(session()); }
    void frame(const std::string &device, const Contacts &contacts) {
        TestSupport::sendFrame(session(), device, contacts);
    }
    QPushButton *button(const QString &title) {
        for (auto *b : view->findChildren<QPushButton *>())
            if (b->text() == title)
                return b;
        return nullptr;
    }

    std::unique_ptr<Tavrin::TrackpadDispatch> dispatch;
    std::unique_ptr<Store> store;
    std::unique_ptr<Tavrin::SettingsView> view;
};

TEST_F(TrackpadPageSession, TheRecognitionPageDrawsTheStandInsContactsAndRunsNoAction) {
    const std::string device = plug();
    dispatch->start();
    view = std::make_unique<Tavrin::SettingsView>(program(), *store, true);
    view->resize(900, 720);
    view->show();
    store->setPage(Store::recognitionPage);
    auto &canvas = view->recognition().canvas();
    EXPECT_EQ(view->deviceLine().text(), QStringLiteral("已连接 1 个触控设备"));

    frame(device, contactRow(3, 0.3));
    ASSERT_TRUE(waitFor([&] { return canvas.touches().size() == 3; }));
    EXPECT_EQ(canvas.property(Platform::AccessibilityProperties::value).toInt(), 3);
    const QImage three = canvas.grab().toImage();
    const QPointF first = Tavrin::TouchCanvas::markerCentre(canvas.touches().front(), QSizeF(canvas.size()));
    EXPECT_EQ(three.pixelColor(first.toPoint()), view->palette().color(QPalette::Highlight))
        << "a dot in the accent where the first finger rests";

    frame(device, contactRow(4, 0.2));
    ASSERT_TRUE(waitFor([&] { return canvas.touches().size() == 4; }));
    frame(device, {});
    ASSERT_TRUE(waitFor([&] { return canvas.touches().empty(); }));

    // A three-finger swipe right: recognised and named, its mapped action not run.
    frame(device, contactRow(3, 0.2));
    frame(device, contactRow(3, 0.5));
    frame(device, {});
    ASSERT_TRUE(
        waitFor([&] { return view->recognition().lastGesture().text() == QStringLiteral("三指右滑"); }));
    EXPECT_EQ(view->recognition().feedback().text(), QStringLiteral("识别成功 · 预览时不执行动作"));
}

TEST_F(TrackpadPageSession, TheDeviceStateFollowsThePlugAndTheReconnectButton) {
    control({"multitouch", "fail-port", "1"}); // no device monitor: only the button reconnects
    dispatch->start();
    view = std::make_unique<Tavrin::SettingsView>(program(), *store, true);
    store->setPage(Store::settingsPage);
    auto &options = view->options();
    EXPECT_EQ(options.deviceText().text(), QStringLiteral("尚未检测到本机触控板 · 连接后自动检测"));
    EXPECT_FALSE(options.hint().isHidden());
    EXPECT_EQ(view->deviceLine().text(), QStringLiteral("未检测到本机触控板 · 连接后自动检测"));
    plug();
    button(QStringLiteral("重新连接设备"))->click();
    EXPECT_EQ(options.deviceText().text(), QStringLiteral("触控设备已连接"));
    EXPECT_TRUE(options.hint().isHidden());
    EXPECT_EQ(view->deviceLine().text(), QStringLiteral("已连接 1 个触控设备"));

    button(QStringLiteral("打开系统触控板设置"))->click();
    EXPECT_TRUE(waitFor([&] {
        for (const auto &entry : control({"opens"}))
            if (entry.dump().find("Trackpad-Settings") != std::string::npos)
                return true;
        return false;
    })) << "the link goes to the workspace";
}

// The recognition page across a trackpad's reconnect.
class TrackpadReconnectSession : public TrackpadPageSession {
protected:
    // A trackpad plugged in, once the program has connected to it through its device monitor.
    std::string plugged() {
        const std::string device = TestSupport::plugTrackpad(session());
        EXPECT_TRUE(waitFor([&] { return dispatch->devices() == 1; }));
        return device;
    }
    void unplug(const std::string &device) {
        control({"multitouch", "unplug", device});
        EXPECT_TRUE(waitFor([&] { return dispatch->devices() == 0; }));
    }
    // Fingers put down on `device` while another page shows, once the program has taken the frame
    // (its device's engine is made on its first frame).
    void restWhileAway(const std::string &device, const Contacts &contacts) {
        store->setPage(Store::mappingsPage);
        TestSupport::sendFrame(session(), device, contacts);
        ASSERT_TRUE(waitFor([&] { return dispatch->engineCount() == 1; }));
    }
    // The fingers the recognition page shows as it opens: what it begins on is shown at once,
    // and no frame comes after it.
    std::size_t shownOnOpening() {
        store->setPage(Store::recognitionPage);
        return view->recognition().canvas().touches().size();
    }
};

// Fingers resting on a trackpad that is then unplugged are gone with it: plugged back, the
// recognition page shows none of them, and shows the fingers resting on it now.
TEST_F(TrackpadReconnectSession, TheRecognitionPageShowsTheFingersRestingSinceTheReconnectOnly) {
    dispatch->start();
    view = std::make_unique<Tavrin::SettingsView>(program(), *store, true);
    view->resize(900, 720);
    view->show();

    const std::string first = plugged();
    restWhileAway(first, contactRow(3, 0.3));
    ASSERT_EQ(shownOnOpening(), 3u) << "fingers resting before the page opens show at once";

    store->setPage(Store::mappingsPage);
    unplug(first);
    const std::string second = plugged();
    EXPECT_EQ(shownOnOpening(), 0u) << "the three fingers rested on the trackpad before it was unplugged";

    restWhileAway(second, contactRow(4, 0.2));
    EXPECT_EQ(shownOnOpening(), 4u) << "the fingers resting on the trackpad plugged back";
}

} // namespace
