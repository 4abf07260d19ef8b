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

} // namespace
