// The recognition page across a trackpad's reconnect, over the real store, dispatch and bridge in
// a private session. Each test runs in a process of its own: the bridge keeps the framework it
// loaded, bound to the session it found first.
#include "Support/ContactRow.h"
#include "Support/FixtureAppsSession.h"
#include "Support/WaitFor.h"
#include "Tavrin/Settings/Trackpad/SettingsView.h"
#include "Tavrin/Settings/Trackpad/TouchCanvas.h"
#include "Tavrin/Settings/Trackpad/TrackpadRecognition.h"
#include "Tavrin/Trackpad/Store.h"

#include <gtest/gtest.h>

namespace {

using Tavrin::Store;
using TestSupport::contactRow;
using TestSupport::Contacts;
using TestSupport::waitFor;

class TrackpadReconnectSession : public TestSupport::FixtureAppsSession {
protected:
    void SetUp() override {
        FixtureAppsSession::SetUp();
        dispatch = std::make_unique<Tavrin::TrackpadDispatch>(program(), false);
        store = std::make_unique<Store>(program(), *dispatch, false);
        dispatch->setTrusted(true);
    }
    void TearDown() override {
        view.reset();
        store.reset();
        dispatch.reset();
        FixtureAppsSession::TearDown();
    }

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

    std::unique_ptr<Tavrin::TrackpadDispatch> dispatch;
    std::unique_ptr<Store> store;
    std::unique_ptr<Tavrin::SettingsView> view;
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
