// The menu bar, status items and Dock tiles as the program sees them through Platform, against a
// private session: the program's status item is hidden and shown again, clicked with either
// button, and its Dock tile comes and goes with the activation policy.
#include "Support/SimDesktopSession.h"

#include "Platform/SimDesktop/DesktopClient.h"
#include "SimDesktop/Protocol/StatusBarMessages.h"
#include "SimDesktop/Protocol/SystemValues.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

using TestSupport::waitFor;

using Json = nlohmann::json;
using Platform::StatusItemButton;
using Platform::StatusItemPhase;

namespace {

constexpr const char *Bundle = "com.example.tavrin";

std::string templatePng() {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so painting is finished before
    // save reads the image. The square covers pixels 4 to 15 each way and leaves a transparent
    // margin of 4.
    QPainter(&image).fillRect(4, 4, 12, 12, Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toStdString();
}

// The four numbers become a JSON array, the form control uses for frames in the item list. JSON
// numbers compare by value, so 1407.0 here equals 1407 there.
Json frame(double x, double y, double w, double h) {
    return {x, y, w, h};
}
Json frameOf(const Platform::StatusItem &item) {
    const auto f = item.frame();
    return frame(f.x, f.y, f.width, f.height);
}

// Each test sees the session from two sides: desktop_ acts as the program through the platform
// layer, while control asks the server or plays the user. What one side does may reach the other
// later, which is why many checks wait.
class StatusBar : public TestSupport::SimDesktopSession {
protected:
    void SetUp() override {
        SimDesktopSession::SetUp();
        desktop_ = connectDesktop(Bundle);
    }
    void TearDown() override {
        // The client goes first, while the session it is connected to still stands.
        desktop_.reset();
        SimDesktopSession::TearDown();
    }
    // The reference belongs to desktop_, so it holds from SetUp until TearDown resets the client.
    Platform::StatusBar &bar() { return *desktop_->statusBar(); }
    Json items() { return control({"statusbar", "list"}); }

    std::unique_ptr<Platform::Simulated::DesktopClient> desktop_;
};

TEST_F(StatusBar, ItemsSitRightAlignedNewestLeftmostAndMoveWhenTheStripChanges) {
    // The default session: one 1440-point display with a 25-point menu bar.
    auto first = bar().createItem(Platform::StatusBar::squareLength);
    auto second = bar().createItem(Platform::StatusBar::squareLength);
    auto wide = bar().createItem(60);
    ASSERT_TRUE(first && second && wide);
    // Items are placed leftwards from 1432: 1432 - 25 = 1407, then 1407 - 25 = 1382, then 1382 -
    // 60 = 1322.
    EXPECT_EQ(frameOf(*first), frame(1407, 0, 25, 25));
    EXPECT_EQ(frameOf(*second), frame(1382, 0, 25, 25));
    EXPECT_EQ(frameOf(*wide), frame(1322, 0, 60, 25));
    Json list = items();
    ASSERT_EQ(list.size(), 3u);
    // The list runs in order of creation, not from left to right, so index 1 is the second item
    // made.
    EXPECT_EQ(list[1]["frame"], frameOf(*second));
    EXPECT_EQ(list[1]["ownerBundleId"], Bundle);

    // Removing one moves the newer ones right; a taller strip makes square items larger.
    first->remove();
    EXPECT_TRUE(waitFor([&] { return frameOf(*second) == frame(1407, 0, 25, 25); })) << frameOf(*second);
    control({"config", "set", "menuBarHeight", "30"});
    // Square items follow the strip's height and the 60-point one keeps its width: 1432 - 30 =
    // 1402 for the square, then 1402 - 60 = 1342.
    EXPECT_TRUE(waitFor([&] { return frameOf(*wide) == frame(1342, 0, 60, 30); })) << frameOf(*wide);
    EXPECT_EQ(frameOf(*second), frame(1402, 0, 30, 30));
    // With the first item removed the list closes up, and the second item now has index 0.
    EXPECT_EQ(items()[0]["frame"], frameOf(*second));
}

TEST_F(StatusBar, HidingTheIconEmptiesTheListAndShowingItMakesAFreshLabelledItem) {
    auto item = bar().createItem(Platform::StatusBar::squareLength);
    ASSERT_TRUE(item->setImage(templatePng(), true));
    item->setAccessibilityLabel("Tavrin");
    // The label is set after the image, so once it shows, the image fields below are read without
    // another wait.
    ASSERT_TRUE(waitFor([&] { return items().size() == 1 && items()[0]["label"] == "Tavrin"; }));
    // Kept as a copy, because the item's id is needed after the item itself has gone.
    const Json shown = items()[0];
    EXPECT_EQ(shown["hasImage"], true);
    EXPECT_EQ(shown["template"], true);
    EXPECT_EQ(shown["imagePixels"], Json({20, 20}));

    item->remove();
    EXPECT_TRUE(item->isRemoved());
    EXPECT_TRUE(waitFor([&] { return items().empty(); }));

    auto again = bar().createItem(Platform::StatusBar::squareLength);
    again->setAccessibilityLabel("Tavrin");
    ASSERT_TRUE(waitFor([&] { return items().size() == 1 && items()[0]["label"] == "Tavrin"; }));
    // A new id shows that the server made another item and did not bring the removed one back. No
    // image is set on it, so the old item's image must not appear either.
    EXPECT_NE(items()[0]["itemId"], shown["itemId"]);
    EXPECT_EQ(items()[0]["hasImage"], false) << "a missing image leaves the item with its label only";
}

TEST_F(StatusBar, ClicksReachTheOwnerForThePhasesItActsOn) {
    auto item = bar().createItem(Platform::StatusBar::squareLength);
    std::vector<std::pair<StatusItemButton, StatusItemPhase>> clicks;
    item->onClick([&](StatusItemButton b, StatusItemPhase p) { clicks.emplace_back(b, p); });

    // By default both buttons act when released.
    control({"statusbar", "click", "0", "right"});
    control({"statusbar", "click", "0", "left"});
    // The right click was sent first, and the comparison below also checks that this order is
    // kept.
    ASSERT_TRUE(waitFor([&] { return clicks.size() == 2; }));
    EXPECT_EQ(clicks, (decltype(clicks){{StatusItemButton::right, StatusItemPhase::up},
                                        {StatusItemButton::left, StatusItemPhase::up}}));

    clicks.clear();
    item->setActionMask(Platform::StatusItem::leftMouseDown | Platform::StatusItem::leftMouseUp);
    // The two left-button flags together make 6. The server must hold the new mask before the next
    // click, because it decides there which phases to send.
    ASSERT_TRUE(waitFor([&] { return items()[0]["actionMask"] == 6; }));
    // The mask has no bit for the right button, so the click is accepted as a command but sends
    // nothing to the owner.
    EXPECT_EQ(control({"statusbar", "click", "0", "right"})["sent"], Json::array());
    control({"statusbar", "click", "0", "left"});
    // One left click now yields two entries, down and then up, where the default mask gave one.
    ASSERT_TRUE(waitFor([&] { return clicks.size() == 2; }));
    EXPECT_EQ(clicks, (decltype(clicks){{StatusItemButton::left, StatusItemPhase::down},
                                        {StatusItemButton::left, StatusItemPhase::up}}));

    // After removal nothing more arrives, not even a click already on its way.
    control({"statusbar", "click", "0", "left"});
    item->remove();
    desktop_->client().status(); // answered after the click's notice on the same connection
    // Runs the handlers for notices that have already arrived. Without it the count could stay at
    // 2 simply because the late click had not been dispatched yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(StatusBar, AnOwnersItemsVanishWithItsConnection) {
    auto mine = bar().createItem(Platform::StatusBar::squareLength);
    auto other = connectDesktop("com.example.other");
    auto theirs = other->statusBar()->createItem(Platform::StatusBar::squareLength);
    ASSERT_EQ(items().size(), 2u);
    // The item is still held in theirs and was not removed by a call, so its disappearance comes
    // from the connection's end.
    other.reset();
    ASSERT_TRUE(waitFor([&] { return items().size() == 1; }));
    EXPECT_EQ(items()[0]["ownerPid"], desktop_->ownPid());
}

TEST_F(StatusBar, BadRequestsAreRefusedAndChangeNothing) {
    auto item = bar().createItem(Platform::StatusBar::squareLength);
    ASSERT_TRUE(item->setImage(templatePng(), true));
    EXPECT_FALSE(item->setImage("GIF89a, not a PNG file", false));
    // The first 8 bytes are a correct PNG signature, so this one is refused for its size, 8 + 300
    // * 1024 = 307208 bytes, and not for its type.
    EXPECT_FALSE(item->setImage(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300 * 1024, 'x'), false));
    ASSERT_TRUE(waitFor([&] { return items()[0]["hasImage"] == true; }));
    // Taken after the refused images and compared again at the end; the template flag still being
    // true shows that the refused calls, which passed false, did not alter it.
    const Json before = items();
    EXPECT_EQ(before[0]["template"], true);

    // What another process might send, bypassing the platform layer's checks.
    SimDesktop::Client::Options options;
    options.socketPath = server().socketPath();
    options.autoStart = false;
    SimDesktop::Client raw(options);
    // The raw client needs an item of its own, so that the bad updates below fail for their
    // contents and not for lack of ownership.
    const auto ownId = raw.request(SimDesktop::Op::StatusItem, {{"action", "create"}})["itemId"];
    const std::uint32_t foreignId = before[0]["itemId"];
    // Each row pairs one faulty request with the code it must get. An item that exists but belongs
    // to another connection gives NotPermitted, while an id that nobody has gives NotFound.
    const struct {
        const char *what;
        Json args;
        int code;
    } requests[] = {
        {"not a PNG",
         {{"action", "update"}, {"itemId", ownId}, {"image", Json::binary({1, 2, 3})}},
         SimDesktop::ErrorCode::BadRequest},
        {"a long label",
         {{"action", "update"}, {"itemId", ownId}, {"label", std::string(2000, 'a')}},
         SimDesktop::ErrorCode::BadRequest},
        {"a label that is no UTF-8",
         {{"action", "update"}, {"itemId", ownId}, {"label", "\xff\xfe"}},
         SimDesktop::ErrorCode::BadRequest},
        {"no width", {{"action", "create"}, {"length", 0}}, SimDesktop::ErrorCode::BadRequest},
        {"an unknown action", {{"action", "explode"}}, SimDesktop::ErrorCode::BadRequest},
        {"another owner's item",
         {{"action", "remove"}, {"itemId", foreignId}},
         SimDesktop::ErrorCode::NotPermitted},
        {"an unknown item", {{"action", "remove"}, {"itemId", 999}}, SimDesktop::ErrorCode::NotFound},
    };
    for (const auto &r : requests) {
        // A request that returns normally is a failure, and so is one refused with the wrong code.
        // Neither stops the loop, so the remaining rows are still tried.
        try {
            raw.request(SimDesktop::Op::StatusItem, r.args);
            ADD_FAILURE() << r.what << " was accepted";
        } catch (const SimDesktop::ClientError &e) {
            EXPECT_EQ(e.code(), r.code) << r.what << ": " << e.what();
        }
    }
    EXPECT_EQ(items()[0], before[0]);
    // The program's item and the raw client's one make 2: the refused creations added none and the
    // refused removals took none away.
    EXPECT_EQ(items().size(), 2u);

    // There are two items, so index 7 names none, and no menu titles were set in this test for the
    // last command to click. The failure message reads words 1 and 2, so a row needs at least
    // three words.
    for (const std::vector<std::string> &argv : {std::vector<std::string>{"statusbar", "click", "7", "left"},
                                                 {"statusbar", "click", "0", "middle"},
                                                 {"statusbar", "click", "0", "left", "--phase", "sideways"},
                                                 {"menubar", "click", "0"}})
        EXPECT_THROW(control(argv), SimDesktop::ClientError) << argv[1] << " " << argv[2];
}

TEST_F(StatusBar, TheStripShowsTheFrontApplicationsMenuAndSendsTitleClicksToIt) {
    bar().setMainMenuTitles({"Tavrin", "编辑", "窗口"});
    std::vector<std::pair<int, SystemValues::Point>> clicks;
    const auto subscription = bar().observeMainMenuClicks(
        [&](int index, SystemValues::Point at) { clicks.emplace_back(index, at); });
    control({"activate", Bundle});
    // The server learns of the titles and the activation separately from this command, so the
    // strip is polled until all three titles stand in it.
    ASSERT_TRUE(waitFor([&] { return control({"menubar"})["titles"].size() == 3; }));
    const Json strip = control({"menubar"});
    EXPECT_EQ(strip["front"]["bundleId"], Bundle);
    EXPECT_EQ(strip["titles"][1], "编辑");
    EXPECT_EQ(strip["frame"], frame(0, 0, 1440, 25));

    // Titles are counted from 0, so 2 is the last of the three. The point is handed on unchanged,
    // and its y of 25 is the strip's lower edge.
    control({"menubar", "click", "2", "--at", "120", "25"});
    ASSERT_TRUE(waitFor([&] { return clicks.size() == 1; }));
    EXPECT_EQ(clicks[0].first, 2);
    EXPECT_EQ(clicks[0].second.x, 120);
    EXPECT_EQ(clicks[0].second.y, 25);
}

// A screen reader reaches the menu bar from the application: its menu titles under "AXMenuBar" (the
// first read as the application's name, as the strip shows it) and its status items under
// "AXExtrasMenuBar", each an "AXMenuBarItem" that AXPress opens as a click does.
TEST_F(StatusBar, TitlesAndStatusItemsReadAndPressAsMenuBarItems) {
    auto item = bar().createItem(Platform::StatusBar::squareLength);
    item->setAccessibilityLabel("Tavrin");
    std::vector<StatusItemPhase> clicks;
    item->onClick([&](StatusItemButton, StatusItemPhase phase) { clicks.push_back(phase); });
    bar().setMainMenuTitles({"Tavrin", "编辑", "窗口"});
    std::vector<int> titleClicks;
    const auto subscription =
        bar().observeMainMenuClicks([&](int index, SystemValues::Point) { titleClicks.push_back(index); });
    control({"activate", Bundle});
    const std::string pid = std::to_string(desktop_->ownPid());
    const auto find = [&](const char *title) {
        return control({"ax", "find", pid, "--title", title, "--role", "AXMenuBarItem"});
    };
    // Waits on a title that occurs once; "Tavrin" is both a menu title and the status item's
    // label.
    ASSERT_TRUE(waitFor([&] { return find("编辑").size() == 1; }));
    std::vector<std::string> titles;
    for (const Json &node : control({"ax", "find", pid, "--role", "AXMenuBarItem"}))
        titles.push_back(node.value("title", ""));
    const std::string name = control({"front"}).value("localizedName", "");
    // Menu titles come first and status items after them. The first title is replaced by the
    // application's localized name when there is one, while the status item keeps its own label at
    // the end.
    EXPECT_EQ(titles, (std::vector<std::string>{name.empty() ? "Tavrin" : name, "编辑", "窗口", "Tavrin"}));
    // The status item is last in the search result, after the three menu titles.
    const Json extra = control({"ax", "find", pid, "--role", "AXMenuBarItem"}).back();
    EXPECT_EQ(extra.value("subrole", ""), "AXMenuExtra");
    EXPECT_EQ(extra["frame"], Json({{"x", 1407}, {"y", 0}, {"width", 25}, {"height", 25}}));
    // Element 0:0 stands for the application itself, so this checks the link from both ends: the
    // item's parent is the very element the application gives as its extras menu bar.
    EXPECT_EQ(control({"ax", "get", pid, "--element", extra["element"], "AXParent"})["value"],
              control({"ax", "get", pid, "--element", "0:0", "AXExtrasMenuBar"})["value"]);

    control({"ax", "press", pid, "--element", extra["element"]});
    // AXPress arrives as a single release, the phase that acts by default, so the owner need not
    // tell it from a mouse click.
    EXPECT_TRUE(waitFor([&] { return clicks == std::vector{StatusItemPhase::up}; }));
    control({"ax", "press", pid, "--element", find("窗口")[0]["element"]});
    EXPECT_TRUE(waitFor([&] { return titleClicks == std::vector{2}; }));
}

// Control-F2 moves the keyboard into the front application's menu titles and Control-F8 into the
// status items: the arrows move the highlight round the ends, Down or Return opens what it is on and
// leaves, Escape leaves; meanwhile no key reaches the application.
TEST_F(StatusBar, ControlF2AndControlF8MoveTheKeyboardIntoTheMenuBar) {
    namespace Key = SystemValues::KeyCode;
    auto older = bar().createItem(Platform::StatusBar::squareLength);
    auto newer = bar().createItem(Platform::StatusBar::squareLength);
    std::vector<std::string> clicked;
    older->onClick([&](StatusItemButton, StatusItemPhase) { clicked.push_back("older"); });
    newer->onClick([&](StatusItemButton, StatusItemPhase) { clicked.push_back("newer"); });
    bar().setMainMenuTitles({"Tavrin", "编辑", "窗口"});
    std::vector<int> titleClicks;
    const auto subscription =
        bar().observeMainMenuClicks([&](int index, SystemValues::Point) { titleClicks.push_back(index); });
    control({"activate", Bundle});
    control({"log", "deliveries", "on"});
    // Control is pressed and released as a key of its own around the main key, so that it is held
    // down when the key arrives.
    const auto press = [&](std::uint16_t key, bool withControl = false) {
        if (withControl)
            control({"key", "down", std::to_string(Key::Control)});
        control({"key", "press", std::to_string(key)});
        if (withControl)
            control({"key", "up", std::to_string(Key::Control)});
    };
    const auto highlighted = [&] { return control({"menubar"})["highlighted"]; };
    // Index 0 is the older item, further right, and index 1 the newer one, leftmost on the strip.
    const Json list = items();

    press(Key::F8, true);
    EXPECT_EQ(highlighted(), Json({{"itemId", list[1]["itemId"]}})) << "the leftmost item";
    press(Key::RightArrow);
    EXPECT_EQ(highlighted(), Json({{"itemId", list[0]["itemId"]}}));
    press(Key::RightArrow);
    EXPECT_EQ(highlighted(), Json({{"itemId", list[1]["itemId"]}})) << "round the end";
    // The highlight is on the leftmost item, so Left goes round the end to the older one, which
    // Return then opens.
    press(Key::LeftArrow);
    press(Key::Return);
    EXPECT_TRUE(waitFor([&] { return clicked == std::vector<std::string>{"older"}; }));
    EXPECT_TRUE(highlighted().is_null());

    press(Key::F2, true);
    EXPECT_EQ(highlighted(), Json({{"title", 0}}));
    // From title 0, Left goes round to 2 and then to 1, the title that Down opens.
    press(Key::LeftArrow);
    press(Key::LeftArrow);
    EXPECT_EQ(highlighted(), Json({{"title", 1}}));
    press(Key::DownArrow);
    EXPECT_TRUE(waitFor([&] { return titleClicks == std::vector{1}; }));

    press(Key::F2, true);
    press(Key::Escape);
    EXPECT_TRUE(highlighted().is_null());
    // Covers the whole log so far, including the arrows, Return and Escape pressed in the menu
    // bar. Other event types may stand in it; a key-down may not.
    for (const auto &delivery : control({"deliveries", std::to_string(desktop_->ownPid())}))
        EXPECT_NE(delivery.value("type", 0u), SimDesktop::EventType::KeyDown) << delivery.dump();
    // This key must show up in the log, which also proves that deliveries were being recorded: the
    // loop above would pass on an empty log too.
    press(Key::Escape);
    EXPECT_EQ(control({"deliveries", std::to_string(desktop_->ownPid())}).back().value("code", 0),
              Key::Escape)
        << "once out of the menu bar, keys reach the application again";
}

// The keys' highlight is what a screen reader reads: the highlighted title or status item reads
// selected and is its application's focused element (the others not), Space opens a highlighted
// title as Return does, and in a menu the keys opened Right and Left open the title beside it,
// round the ends, until Escape closes the menu and the arrows are the application's again.
TEST_F(StatusBar, TheMenuBarByKeysReadsSelectedAndFocusedAndMovesBetweenOpenMenus) {
    namespace Key = SystemValues::KeyCode;
    auto item = bar().createItem(Platform::StatusBar::squareLength);
    item->setAccessibilityLabel("Tavrin");
    bar().setMainMenuTitles({"Tavrin", "编辑", "窗口"});
    std::vector<int> titleClicks;
    const auto subscription =
        bar().observeMainMenuClicks([&](int index, SystemValues::Point) { titleClicks.push_back(index); });
    control({"activate", Bundle});
    control({"log", "deliveries", "on"});
    const std::string pid = std::to_string(desktop_->ownPid());
    const auto press = [&](std::uint16_t key, bool withControl = false) {
        if (withControl)
            control({"key", "down", std::to_string(Key::Control)});
        control({"key", "press", std::to_string(key)});
        if (withControl)
            control({"key", "up", std::to_string(Key::Control)});
    };
    // Three titles and one status item make 4. The indexes below depend on all of them being
    // there: 0 to 2 are the titles and 3 is the item.
    ASSERT_TRUE(waitFor([&] { return control({"ax", "find", pid, "--role", "AXMenuBarItem"}).size() == 4; }));
    const Json found = control({"ax", "find", pid, "--role", "AXMenuBarItem"});
    std::vector<std::string> elements;
    for (const Json &node : found)
        elements.push_back(node["element"].get<std::string>());
    // Reads the elements one by one in the order they were found, so position 1 in the result is
    // the second title. An answer without a value counts as not selected.
    const auto selected = [&] {
        std::vector<bool> read;
        for (const auto &element : elements)
            read.push_back(
                control({"ax", "get", pid, "--element", element, "AXSelected"}).value("value", false));
        return read;
    };
    const auto focus = [&] {
        // A missing value becomes null, which equals no element and so fails the comparison.
        return control({"ax", "get", pid, "--element", "0:0", "AXFocusedUIElement"}).value("value", Json());
    };
    // The starting state, so that a selection seen later comes from the keys.
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, false, false}));

    press(Key::F2, true);
    EXPECT_EQ(selected(), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(focus(), elements[0]);
    press(Key::RightArrow);
    EXPECT_EQ(selected(), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(focus(), elements[1]);
    press(Key::Space);
    ASSERT_TRUE(waitFor([&] { return titleClicks == std::vector{1}; })) << "Space opens the title";
    // Opening the title ends the highlight, although its menu is still open and the arrows still
    // move between menus.
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, false, false}));
    // Title 1 is open, so Right opens 2 and the next Right goes round to 0; Left from there goes
    // back to 2. Each move is reported as another title click, so the list grows to 1, 2, 0, 2.
    press(Key::RightArrow);
    EXPECT_TRUE(waitFor([&] { return titleClicks == (std::vector{1, 2}); })) << "the next title's menu";
    press(Key::RightArrow);
    EXPECT_TRUE(waitFor([&] { return titleClicks == (std::vector{1, 2, 0}); })) << "round the end";
    press(Key::LeftArrow);
    EXPECT_TRUE(waitFor([&] { return titleClicks == (std::vector{1, 2, 0, 2}); }));
    press(Key::Escape);
    press(Key::RightArrow);
    // The last delivery is the arrow pressed after Escape. The unchanged click list below shows
    // that the same key did not open another title as well.
    EXPECT_EQ(control({"deliveries", pid}).back().value("code", 0), Key::RightArrow)
        << "once the menu is closed, the arrows reach the application again";
    EXPECT_EQ(titleClicks, (std::vector{1, 2, 0, 2}));

    press(Key::F8, true);
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, false, true}));
    // The status item takes the focus just as a title does, although it hangs under the other menu
    // bar element.
    EXPECT_EQ(focus(), elements[3]);
    press(Key::Escape);
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(StatusBar, OnlyRegularApplicationsHaveADockTileAndItsClickReopens) {
    // Asks the server for the tiles at each call, so the result follows the latest activation
    // policy.
    auto tileOf = [&] {
        for (const auto &tile : control({"dock", "tiles"}))
            if (tile["bundleId"] == Bundle)
                return true;
        return false;
    };
    std::vector<bool> reopens;
    const auto subscription =
        desktop_->dockTile()->observeReopen([&](bool visible) { reopens.push_back(visible); });
    auto &workspace = desktop_->workspace();
    ASSERT_TRUE(tileOf());

    workspace.setActivationPolicy(Platform::ActivationPolicy::accessory);
    EXPECT_EQ(workspace.currentApplication()->activationPolicy(), Platform::ActivationPolicy::accessory);
    // Checked without waiting, because the policy change is a request that has been answered by
    // the time the call returns.
    EXPECT_FALSE(tileOf());
    EXPECT_THROW(control({"dock", "click", Bundle}), SimDesktop::ClientError) << "no tile to click";

    workspace.setActivationPolicy(Platform::ActivationPolicy::regular);
    EXPECT_TRUE(tileOf());
    control({"dock", "click", Bundle});
    // Just one click has succeeded, since the one made without a tile threw, so a single reopen is
    // expected.
    ASSERT_TRUE(waitFor([&] { return reopens.size() == 1; }));
    EXPECT_FALSE(reopens[0]) << "the application has no window";
}

TEST_F(StatusBar, ATileShowsTheImageItsApplicationGivesIt) {
    auto image = [&] { return control({"dock", "image", Bundle})["image"]; };
    // Gives false both for a tile without its own image and for no tile at all.
    auto customImage = [&] {
        for (const auto &tile : control({"dock", "tiles"}))
            if (tile["bundleId"] == Bundle)
                return tile["customImage"].get<bool>();
        return false;
    };
    // Only the signature is real and the rest is filler, so the checks here cannot depend on the
    // image being decoded.
    const std::string png = std::string(SimDesktop::StatusBarWire::PngSignature) + std::string(40, 'x');
    auto *tile = desktop_->dockTile();
    EXPECT_TRUE(image().is_null());

    ASSERT_TRUE(tile->setImage(png));
    ASSERT_TRUE(waitFor([&] { return !image().is_null(); }));
    const auto shown = image().get_binary();
    // The bytes must come back exactly as given, not re-encoded.
    EXPECT_EQ(std::string(shown.begin(), shown.end()), png);
    EXPECT_TRUE(customImage());

    // Neither the port nor the server takes what is no PNG, or one too large for a frame.
    EXPECT_FALSE(tile->setImage("not an image"));
    EXPECT_FALSE(tile->setImage(png + std::string(SimDesktop::StatusBarWire::MaxTileImageBytes, 'x')));
    // Goes round the port's own check, so here the server itself has to refuse the bytes.
    desktop_->client().setDockTileImage("not an image");
    // A request answered on the same connection: the refused image was handled before it.
    desktop_->workspace().setActivationPolicy(Platform::ActivationPolicy::regular);
    // The refused text is 12 bytes and png is longer than 40, so the size alone tells which of the
    // two the tile holds.
    EXPECT_EQ(image().get_binary().size(), png.size());

    ASSERT_TRUE(tile->setImage(""));
    ASSERT_TRUE(waitFor([&] { return image().is_null(); }));
    EXPECT_FALSE(customImage());
}

} // namespace
