#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Platform/AXElement.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>

namespace {

using Json = nlohmann::json;
using TestSupport::ProgramControls;
using TestSupport::programTimeout;
using TestSupport::waitFor;

class ProgramControlsE2E : public SettingsWindow {
protected:
    // Whether a node's subtree holds a text titled `title`.
    static bool holdsTitle(const Json &node, const std::string &title) {
        if (node.value("title", std::string()) == title)
            return true;
        for (const auto &child : node["children"])
            if (holdsTitle(child, title))
                return true;
        return false;
    }
    static const Json *descendant(const Json &node, const std::string &identifier) {
        if (node.value("identifier", std::string()) == identifier)
            return &node;
        for (const auto &child : node["children"])
            if (const Json *found = descendant(child, identifier))
                return found;
        return nullptr;
    }
};

// Another process reads the program's own tree: the settings window with the sidebar's five
// modules by title, a page changed by pressing its row and read back from the header (a press on
// no control answered, not thrown), and the master switch read, pressed, read again, and saved.
TEST_F(ProgramControlsE2E, AnotherProcessReadsAndPressesTheSettingsWindowsControls) {
    startProgram();
    ProgramControls controls(session(), program);
    ASSERT_TRUE(controls.waitFor("sidebar.mouse", programTimeout));

    const Json tree = controls.tree();
    ASSERT_EQ(tree["role"], "AXApplication") << tree.dump();
    const Json *window = nullptr;
    for (const auto &child : tree["children"])
        if (child.value("title", std::string()) == "Tavrin · 塔芬")
            window = &child;
    ASSERT_NE(window, nullptr) << tree.dump();
    EXPECT_EQ((*window)["role"], "AXWindow");
    const std::pair<const char *, const char *> rows[] = {{"sidebar.keyboard", "键盘"},
                                                          {"sidebar.mouse", "鼠标"},
                                                          {"sidebar.trackpad", "触控板"},
                                                          {"sidebar.inputTest", "输入测试"},
                                                          {"sidebar.settings", "设置"}};
    for (const auto &[identifier, title] : rows) {
        const Json *row = descendant(*window, identifier);
        ASSERT_NE(row, nullptr) << identifier;
        EXPECT_EQ((*row)["role"], "AXButton") << identifier;
        EXPECT_TRUE(holdsTitle(*row, title)) << identifier << " " << row->dump();
        EXPECT_GT((*row)["frame"]["width"].get<double>(), 0) << identifier;
    }

    EXPECT_EQ(controls.press("sidebar.mouse"), 0);
    EXPECT_TRUE(waitFor([&] { return controls.findTitled("Tavrin  /  鼠标").has_value(); }, programTimeout));
    // A control that is not there answers as a gone element, for the test to weigh.
    EXPECT_EQ(controls.press("sidebar.none"), static_cast<int>(Platform::AXError::invalidUIElement));
    // A posted click at the row's centre does the same as the press.
    const auto centre = controls.centre("sidebar.settings");
    ASSERT_TRUE(centre.has_value());
    // A window that has seen Tab draws keyboard focus; the click lands on it, active.
    control({"activate", std::to_string(program)});
    control({"key", "press", "48"});
    control({"mouse", "move", std::to_string(centre->x), std::to_string(centre->y)});
    control({"mouse", "click", "left"});
    EXPECT_TRUE(waitFor([&] { return controls.findTitled("Tavrin  /  设置").has_value(); }, programTimeout));
    // The clicked row wears the selection's accent tint (warm), not the style's focus tint (blue).
    const auto row = controls.find("sidebar.settings");
    ASSERT_TRUE(row && row->contains("frame"));
    const QPoint inside((*row)["frame"]["x"].get<int>() + 4, int(centre->y));
    QColor fill;
    EXPECT_TRUE(waitFor(
        [&] {
            const QImage screen(QString::fromStdString(screenshot(SIMDESK_VIEWER).string()));
            if (screen.isNull())
                return false;
            const double scale = screen.width() / control({"displays"}).at(0)["frame"][2].get<double>();
            fill = screen.pixelColor(inside * scale);
            return fill.red() > fill.blue() + 4;
        },
        programTimeout))
        << fill.name().toStdString();

    ASSERT_EQ(controls.value("header.masterSwitch"), "1");
    EXPECT_EQ(controls.press("header.masterSwitch"), 0);
    EXPECT_EQ(controls.value("header.masterSwitch"), "0");
    EXPECT_TRUE(waitFor([&] { return !saved().input.enabled; }, programTimeout));
}

// The window opens with its first row holding the keyboard focus; a click on another row moves the
// selection there, and the first row is drawn plain again, its edge the sidebar's own ground: no
// second row looks selected. The clicked row wears the selection's fill.
TEST_F(ProgramControlsE2E, OnlyTheSelectedSidebarRowLooksSelectedAfterAClick) {
    startProgram();
    ProgramControls controls(session(), program);
    ASSERT_TRUE(controls.waitFor("sidebar.mouse", programTimeout));
    const auto centre = controls.centre("sidebar.mouse");
    ASSERT_TRUE(centre.has_value());
    control({"activate", std::to_string(program)});
    control({"mouse", "move", std::to_string(centre->x), std::to_string(centre->y)});
    control({"mouse", "click", "left"});
    ASSERT_TRUE(waitFor([&] { return controls.findTitled("Tavrin  /  鼠标").has_value(); }, programTimeout));
    const auto keyboardRow = controls.find("sidebar.keyboard");
    const auto mouseRow = controls.find("sidebar.mouse");
    ASSERT_TRUE(keyboardRow && mouseRow);
    // A row's left edge at its middle, and the sidebar's ground a few points to its left.
    const auto edge = [](const QRect &row) { return QPoint(row.left(), row.center().y()); };
    const auto differs = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const QRect keyboard = rectOf(*keyboardRow), mouse = rectOf(*mouseRow);
    QColor keyboardEdge, mouseInside, ground;
    EXPECT_TRUE(waitFor(
        [&] {
            const QImage shot = screen();
            ground = shot.pixelColor(edge(keyboard) - QPoint(4, 0));
            keyboardEdge = shot.pixelColor(edge(keyboard));
            mouseInside = shot.pixelColor(edge(mouse) + QPoint(4, 0));
            return differs(keyboardEdge, ground) <= 6 && differs(mouseInside, ground) > 6;
        },
        programTimeout))
        << "ground " << ground.name().toStdString() << ", first row's edge "
        << keyboardEdge.name().toStdString() << ", selected row " << mouseInside.name().toStdString();
}

} // namespace
