#include "BridgeSession.h"

#include "Platform/SimDesktop/DesktopClient.h"
#include "SimDesktop/Client/Client.h"

#include <gtest/gtest.h>

#include <Qt>

#include <algorithm>
#include <filesystem>

using Json = nlohmann::json;

namespace {

// A program with a drop area filling the window at (100, 100, 400, 300).
class DragDrop : public BridgeSession {
protected:
    TestSupport::SessionProcess &program() {
        // A bundle the user installed; the program finds it only inside the session's root.
        std::filesystem::create_directories(root() / "Applications/Notes.app/Contents/MacOS");
        auto &p = launch();
        ask(p, {{"cmd", "dropWindow"}, {"frame", {100, 100, 400, 300}}});
        ask(p, {{"cmd", "sync"}});
        return p;
    }
    Json drag(std::vector<std::string> argv) {
        argv.insert(argv.begin(), "drag");
        return control(argv);
    }
    // The drag events the drop area saw, by name.
    static std::vector<std::string> events(const Json &log) {
        std::vector<std::string> out;
        for (const auto &e : log)
            if (e.contains("event"))
                out.push_back(e["event"]);
        return out;
    }
    static std::vector<std::string> phases(const Json &result) {
        std::vector<std::string> out;
        for (const auto &s : result["steps"])
            out.push_back(s["phase"]);
        return out;
    }
};

const std::string Notes = "file:///Applications/Notes.app";

} // namespace

// An application bundle dragged from outside over the drop area and dropped: enter, moves and the
// drop in order with the URL list and the held modifiers, the hover flag set meanwhile and clear
// after; the drop is accepted as a copy, and the bundle is added once, on a later turn.
TEST_F(DragDrop, ABundleDroppedOnTheAreaIsAcceptedAndAddedOnceAfterwards) {
    auto &p = program();
    const Json result =
        drag({Notes, "--path", "50,50", "150,150", "200,180", "250,200", "--flags", "0x100000"});
    EXPECT_EQ(result["accepted"], true) << result.dump();
    EXPECT_EQ(result["action"], "copy");
    EXPECT_EQ(phases(result), (std::vector<std::string>{"enter", "move", "move", "drop"}));

    ASSERT_TRUE(waitForState(p, [](const Json &s) {
        return std::any_of(s["log"].begin(), s["log"].end(),
                           [](const Json &e) { return e.contains("added"); });
    })) << state(p).dump();
    const Json s = state(p);
    EXPECT_EQ(events(s["log"]), (std::vector<std::string>{"enter", "move", "move", "move", "drop"}));
    EXPECT_EQ(s["log"][0]["urls"], Json{Notes});
    EXPECT_EQ(s["log"][0]["modifiers"], int(Qt::ControlModifier)); // Command, as Qt names it there
    EXPECT_EQ(s["log"][1]["targeted"], true);
    EXPECT_EQ(s["targeted"], false);
    const auto drop = std::find_if(s["log"].begin(), s["log"].end(),
                                   [](const Json &e) { return e.value("event", "") == "drop"; });
    const auto added =
        std::find_if(s["log"].begin(), s["log"].end(), [](const Json &e) { return e.contains("added"); });
    EXPECT_LT(drop - s["log"].begin(), added - s["log"].begin()); // the hop: after the drop returned
    EXPECT_EQ((*added)["added"], "/Applications/Notes.app");
    EXPECT_EQ(
        std::count_if(s["log"].begin(), s["log"].end(), [](const Json &e) { return e.contains("added"); }),
        1);
}

// Anything but a bundle is still accepted as a drop, then refused by the model with its message.
TEST_F(DragDrop, ATextFileIsAcceptedThenRefusedByTheModel) {
    auto &p = program();
    const Json result = drag({"file:///Users/notes.txt", "--path", "200,200", "210,210"});
    EXPECT_EQ(result["accepted"], true);
    ASSERT_TRUE(waitForState(
        p, [](const Json &s) { return !s["log"].empty() && s["log"].back().contains("refused"); }));
    EXPECT_EQ(state(p)["log"].back(),
              (Json{{"refused", "/Users/notes.txt"}, {"message", "请选择或拖入有效的 .app 应用。"}}));
}

// Cancelling, or carrying the files out of the window, ends in a leave: the hover flag clears,
// nothing is dropped, and the harness learns that nothing was accepted.
TEST_F(DragDrop, CancelOrLeavingTheWindowSendsALeaveAndDropsNothing) {
    auto &p = program();
    struct Case {
        std::vector<std::string> path;
        bool cancel;
        std::vector<std::string> phases, events;
    };
    const std::vector<Case> cases = {
        {{"200,200", "220,220"}, true, {"enter", "move", "leave"}, {"enter", "move", "move", "leave"}},
        {{"200,200", "700,600"}, false, {"enter", "leave"}, {"enter", "move", "leave"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.back());
        std::vector<std::string> argv = {Notes, "--path"};
        argv.insert(argv.end(), c.path.begin(), c.path.end());
        if (c.cancel)
            argv.push_back("--cancel");
        const Json result = drag(argv);
        EXPECT_EQ(result["accepted"], false);
        EXPECT_EQ(result["action"], "none");
        EXPECT_EQ(phases(result), c.phases);
        const Json s = state(p);
        EXPECT_EQ(events(s["log"]), c.events);
        EXPECT_EQ(s["targeted"], false);
        ask(p, {{"cmd", "clear"}});
    }
}

// Only files of the session travel, named so they cannot lead out of its root.
TEST_F(DragDrop, UrlsThatAreNotSessionFilesAreRefused) {
    for (const std::string url : {"https://example.com/a.app", "file://host/Applications/A.app",
                                  "file:///Applications/../../etc/passwd", "file:///Applications/%2e%2e/x",
                                  "file:///bad%zz", "relative/Notes.app"}) {
        SCOPED_TRACE(url);
        EXPECT_THROW(drag({url, "--path", "10,10"}), SimDesktop::ClientError);
    }
    EXPECT_THROW(drag({Notes}), SimDesktop::ClientError);
    EXPECT_THROW(drag({Notes, "--path", "nan,1"}), SimDesktop::ClientError);
}

// An application that takes no drags never answers: the drag fails with the reason after its
// time-out instead of hanging the command, and the next drag works.
TEST_F(DragDrop, AnOwnerThatNeverAnswersFailsTheDragAndTheNextOneWorks) {
    auto silent = connectDesktop("com.test.silent");
    silent->client().createWindow({600, 500, 200, 100});
    try {
        drag({Notes, "--path", "650,550"});
        ADD_FAILURE() << "the drag over a silent window succeeded";
    } catch (const SimDesktop::ClientError &e) {
        EXPECT_NE(std::string(e.what()).find("did not answer"), std::string::npos) << e.what();
    }
    program();
    EXPECT_EQ(drag({Notes, "--path", "200,200"})["accepted"], true);
}
