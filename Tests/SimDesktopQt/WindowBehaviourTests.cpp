#include "QtPluginSession.h"

#include "SimDesktop/Protocol/WindowMessages.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Client/ClientError.h"
#include "SimDesktop/Protocol/Frame.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

using TestSupport::waitFor;

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Platform::AXError;
using Platform::AXValue;

namespace {

// The server keeps every size inside the owner's limits, the owner's own requests included, and
// tells the owner the frame it got.
TEST_F(QtPlugin, SizeLimitsHoldForEveryWriterAndTheOwnerIsTold) {
    auto &client = observer().client();
    std::mutex lock;
    std::vector<Json> changes;
    client.setWindowSystemHandler([&](SimDesktop::Op op, std::string_view payload) {
        if (op != SimDesktop::Op::Notice)
            return;
        Json body = SimDesktop::decodeValuePayload(payload);
        if (body["name"] == "windowChanged") {
            std::lock_guard guard(lock);
            changes.push_back(body["frame"]);
        }
    });
    auto lastChange = [&] {
        std::lock_guard guard(lock);
        return changes.empty() ? Json() : changes.back();
    };
    const auto id =
        client
            .request(SimDesktop::Op::CreateWindow,
                     {{"frame", {10, 100, 50, 40}}, {"minSize", {100, 80}}, {"maxSize", {500, 0}}})
            .at("windowId")
            .get<std::uint32_t>();
    EXPECT_TRUE(waitFor([&] { return lastChange() == frame(10, 100, 100, 80); })) << lastChange();
    client.request(SimDesktop::Op::UpdateWindow, {{"windowId", id}, {"frame", {10, 100, 900, 900}}});
    EXPECT_TRUE(waitFor([&] { return lastChange() == frame(10, 100, 500, 900); })) << lastChange();

    control({"window", "resize", std::to_string(id), "30", "30"});
    EXPECT_EQ(windowRecord(id)["frame"], frame(10, 100, 100, 80));
    EXPECT_EQ(windowRecord(id)["minSize"], Json({100, 80}));

    EXPECT_THROW(client.request(SimDesktop::Op::UpdateWindow, {{"windowId", id}, {"minSize", {-1, 5}}}),
                 SimDesktop::ClientError);
    EXPECT_EQ(windowRecord(id)["minSize"], Json({100, 80})) << "a refused change changes nothing";
    client.setWindowSystemHandler({});
}

// A sheet opened with open() (no nested loop): the server's relation and the bridge agree, the
// program keeps running, the sheet sits at the top centre of its window and follows it, it is the
// key window, and Return at the HID level presses its default button.
TEST_F(QtPlugin, SheetsStayAttachedAndTakeTheKeyboard) {
    auto &p = launch();
    const auto main = ask(p, {{"cmd", "window"}, {"frame", frame(100, 120, 600, 400)}});
    const std::uint32_t mainNumber = main["winId"];
    ASSERT_TRUE(waitForState(p, [&](const Json &s) { return s["focusWindow"] == mainNumber; }));
    ask(p, {{"cmd", "ticker"}});
    const std::uint32_t sheet = ask(p, {{"cmd", "sheet"}, {"id", main["id"]}})["winId"];
    ASSERT_TRUE(waitForState(p, [&](const Json &s) {
        return s["windows"][0]["attachedSheet"] == sheet && s["focusWindow"] == sheet;
    })) << state(p).dump();

    Json r = windowRecord(sheet);
    EXPECT_EQ(r["parent"], mainNumber);
    EXPECT_EQ(r["parentRelation"], "sheet");
    EXPECT_EQ(windowRecord(mainNumber)["attachedSheet"], sheet);
    const auto listed = observer().windowList()->attachedSheet(mainNumber);
    ASSERT_TRUE(listed && listed->size() == 1);
    EXPECT_EQ(listed->front().number, sheet);

    const int width = r["frame"][2];
    const auto topCentre = [&](int x, int y) {
        return frame(x + (600 - width) / 2, y, width, r["frame"][3]);
    };
    EXPECT_EQ(r["frame"], topCentre(100, 120));
    EXPECT_TRUE(
        waitForState(p, [&](const Json &s) { return s["sheet"]["geometry"] == topCentre(100, 120); }));

    const int ticks = state(p)["ticks"];
    EXPECT_TRUE(waitForState(p, [&](const Json &s) { return s["ticks"].get<int>() > ticks + 3; }))
        << "the program's timers run while the sheet is up";

    // A sheet cannot be moved off its window, not even through Accessibility.
    auto sheetElement = elementOf(p.pid(), sheet);
    ASSERT_TRUE(sheetElement);
    EXPECT_EQ(sheetElement->setAttribute("AXPosition", SystemValues::Point{0, 500}), AXError::success);
    EXPECT_EQ(windowRecord(sheet)["frame"], topCentre(100, 120));

    // Moved by the user, then by the program: the sheet follows in both.
    control({"window", "move", std::to_string(mainNumber), "300", "200"});
    EXPECT_TRUE(
        waitForState(p, [&](const Json &s) { return s["sheet"]["geometry"] == topCentre(300, 200); }));
    ask(p, {{"cmd", "setGeometry"}, {"id", main["id"]}, {"frame", frame(50, 60, 600, 400)}});
    ask(p, {{"cmd", "sync"}});
    EXPECT_EQ(windowRecord(sheet)["frame"], topCentre(50, 60));
    EXPECT_TRUE(waitForState(p, [&](const Json &s) { return s["sheet"]["geometry"] == topCentre(50, 60); }));

    key({"press", "36"});
    ASSERT_TRUE(waitForState(p, [](const Json &s) { return s["sheet"].is_null(); })) << state(p).dump();
    const Json after = state(p);
    EXPECT_EQ(std::count(after["log"].begin(), after["log"].end(), Json{{"pressed", "keyboard-rule-save"}}),
              1);
    EXPECT_EQ(after["windows"][0]["attachedSheet"], 0);
    EXPECT_EQ(windowRecord(mainNumber)["attachedSheet"], 0);
    EXPECT_TRUE(observer().windowList()->attachedSheet(mainNumber).value().empty());
    EXPECT_TRUE(waitForState(p, [&](const Json &s) { return s["focusWindow"] == mainNumber; }));
}

// The system appearance changes while the program runs; the program's own choice wins over it,
// clearing that choice follows the system again, and a window may have its own.
TEST_F(QtPlugin, AppearanceFollowsTheSystemUnlessOverridden) {
    auto &p = launch();
    const auto first = ask(p, {{"cmd", "window"}, {"frame", frame(100, 120, 300, 200)}});
    ask(p, {{"cmd", "window"}, {"frame", frame(500, 120, 300, 200)}});
    const Json light = state(p);
    EXPECT_EQ(light["systemAppearance"], "light");
    EXPECT_GT(light["paletteLightness"], 128);

    control({"settings", "set", "appearance", "dark"});
    const Json dark = state(p); // one barrier is enough: the notice is applied before it returns
    EXPECT_EQ(dark["systemAppearance"], "dark");
    EXPECT_LT(dark["paletteLightness"], 128);
    EXPECT_GT(dark["themeChanges"], light["themeChanges"]);
    EXPECT_EQ(dark["windows"][0]["appearance"], "dark");

    ask(p, {{"cmd", "appearance"}, {"app", "light"}});
    Json s = state(p);
    EXPECT_EQ(s["appAppearance"], "light");
    EXPECT_GT(s["paletteLightness"], 128);
    EXPECT_EQ(s["windows"][1]["appearance"], "light");

    ask(p, {{"cmd", "appearance"}, {"app", nullptr}});
    s = state(p);
    EXPECT_TRUE(s["appAppearance"].is_null());
    EXPECT_LT(s["paletteLightness"], 128);

    ask(p, {{"cmd", "windowAppearance"}, {"id", first["id"]}, {"value", "light"}});
    s = state(p);
    EXPECT_EQ(s["windows"][0]["appearance"], "light");
    EXPECT_EQ(s["windows"][1]["appearance"], "dark");
}

// With the program's GUI thread held, another process's Accessibility writes are answered at
// once, and reach Qt afterwards in the order they were made.
TEST_F(QtPlugin, ABlockedProgramDelaysOnlyItself) {
    auto &p = launch();
    const auto w = ask(p, {{"cmd", "window"}, {"frame", frame(100, 120, 400, 300)}});
    ask(p, {{"cmd", "sync"}});
    ask(p, {{"cmd", "clear"}});
    auto element = elementOf(p.pid(), w["winId"]);
    ASSERT_TRUE(element);
    const auto release = root() / "release";
    ASSERT_TRUE(p.send(Json{{"cmd", "block"}, {"untilFile", release.string()}}.dump()));
    ASSERT_EQ(p.readLine(5s), Json({{"blocked", true}}).dump());

    // The whole window is written; Qt's geometry is the content below the title bar.
    constexpr double bar = SimDesktop::WindowWire::TitleBarHeight;
    EXPECT_EQ(element->setAttribute("AXSize", Platform::Size{500, 350 + bar}), AXError::success);
    EXPECT_EQ(element->setAttribute("AXPosition", SystemValues::Point{200, 220 - bar}), AXError::success);
    EXPECT_EQ(element->setAttribute("AXSize", Platform::Size{450, 320 + bar}), AXError::success);
    AXValue size;
    EXPECT_EQ(element->copyAttribute("AXSize", size), AXError::success);
    EXPECT_EQ(std::get<Platform::Size>(size), (Platform::Size{450, 320 + bar}));

    std::ofstream(release).put('\n');
    ASSERT_TRUE(p.readLine(5s)); // the block's own answer
    ASSERT_TRUE(waitForState(
        p, [](const Json &s) { return s["windows"][0]["geometry"] == frame(200, 220, 450, 320); }));
    const Json after = state(p);
    EXPECT_EQ(geometryChanges(after), (std::vector<Json>{frame(100, 120, 500, 350), frame(200, 220, 500, 350),
                                                         frame(200, 220, 450, 320)}))
        << after.dump();
}

TEST_F(QtPlugin, ADroppedConnectionEndsTheProgramWithOneLine) {
    auto &p = launch();
    ask(p, {{"cmd", "window"}, {"frame", frame(100, 120, 400, 300)}});
    control({"client", "drop", std::to_string(p.pid())});
    // A loaded machine can hold the program's end past any short wait.
    const auto status = p.wait(TestSupport::programTimeout);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    const std::string err = p.standardError();
    // One line of ours (Qt may add its own notes about the host).
    std::size_t ours = 0;
    for (std::size_t at = err.find("simdesktop: "); at != std::string::npos;
         at = err.find("simdesktop: ", at + 1))
        ++ours;
    EXPECT_EQ(ours, 1u) << err;
    EXPECT_NE(err.find("simdesktop: the connection to the simulated desktop was lost"), std::string::npos)
        << err;
    EXPECT_FALSE(control({"apps"}).dump().find("\"pid\":" + std::to_string(p.pid())) != std::string::npos);
}

} // namespace
