// The editor sheets driven from the keyboard alone, as a person who does not reach for the pointer
// meets them: where Tab takes the focus, read through the program's own Accessibility
// (AXFocusedUIElement), and whether the focus shows on the screen.
#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Ombrisk/NativeAccentPalette.h"
#include "Ombrisk/Widgets/ColorContrast.h"
#include "Ombrisk/Widgets/NativeFocusRingView.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

class KeyboardFocusE2E : public SettingsWindow {
protected:
    void scopeRowRingsInEveryPalette(bool dark, bool trackpadWindow);
    // The identifier of the control with the keyboard focus ("?" for one without, "none" when no
    // control has it).
    std::string focusedIdentifier() {
        const auto node = controls().focused();
        return node ? node->value("identifier", std::string("?")) : std::string("none");
    }
    bool focusComesTo(const std::string &identifier, std::string &seen) {
        return waitFor([&] { return (seen = focusedIdentifier()) == identifier; }, programTimeout);
    }
    // Tab or Shift-Tab, and whether the program took it: the focus left the control it was on.
    bool tab(bool backwards = false) {
        const std::string before = focusedIdentifier();
        if (backwards)
            pressWith({KeyCode::Shift}, KeyCode::Tab);
        else
            control({"key", "press", std::to_string(KeyCode::Tab)});
        const bool moved = waitFor([&] { return focusedIdentifier() != before; }, programTimeout);
        EXPECT_TRUE(moved) << (backwards ? "Shift-Tab" : "Tab") << " left the focus on " << before;
        return moved;
    }
    // The first control whose identifier starts and ends so, pressed once it is there.
    void pressFirst(const std::string &prefix, const std::string &suffix) {
        Json found;
        ASSERT_TRUE(waitFor(
            [&] {
                found = controls().findAll([&](const Json &node) {
                    const std::string id = node.value("identifier", std::string());
                    return id.starts_with(prefix) && id.ends_with(suffix);
                });
                return !found.empty();
            },
            programTimeout))
            << prefix << "…" << suffix;
        ASSERT_EQ(controls().press(found[0]["identifier"].get<std::string>()), 0);
    }
    // Tab pressed until the focus is on that control.
    void tabTo(const std::string &identifier) {
        for (int press = 0; press < 40 && focusedIdentifier() != identifier; ++press)
            ASSERT_TRUE(tab());
        ASSERT_EQ(focusedIdentifier(), identifier);
    }
    // The control's frame in the window's picture.
    QRect frameInWindow(const std::string &identifier) {
        const auto node = controls().find(identifier);
        const auto window = mainWindow(program);
        if (!node || !window)
            return {};
        return rectOf(*node).translated(-(*window)["frame"][0].get<int>(), -(*window)["frame"][1].get<int>());
    }
    // The share of the band just outside the frame (two points out, along the straight middle of
    // each side) drawn in a tint of `accent`: its hue, clearly saturated.
    static double ringShare(const QImage &picture, const QRect &frame, QColor accent) {
        std::vector<QPoint> band;
        const int dx = frame.width() / 5, dy = frame.height() / 5;
        for (int x = frame.left() + dx; x <= frame.right() - dx; ++x) {
            band.emplace_back(x, frame.top() - 2);
            band.emplace_back(x, frame.bottom() + 2);
        }
        for (int y = frame.top() + dy; y <= frame.bottom() - dy; ++y) {
            band.emplace_back(frame.left() - 2, y);
            band.emplace_back(frame.right() + 2, y);
        }
        const auto count = std::count_if(band.begin(), band.end(), [&](QPoint at) {
            return picture.rect().contains(at) && tinted(picture.pixelColor(at), accent);
        });
        return band.empty() ? 0 : double(count) / double(band.size());
    }
    // A tint of `accent`: its hue, clearly saturated.
    static bool tinted(QColor colour, QColor accent) {
        const QColor c = colour.toHsv();
        const int apart = std::abs(c.hsvHue() - accent.hsvHue());
        return c.hsvSaturationF() >= 0.25 && std::min(apart, 360 - apart) <= 25;
    }
    // How the ring around `frame` stands out of the ground next to it: over the straight middle of
    // each side measured (its top and bottom, or all four), the median contrast of the ring's outer
    // edge with the ground just beyond the ring's reach; the lowest of those sides. A side the
    // picture does not hold counts as no ring.
    enum class Sides { topAndBottom, all };
    static double ringContrast(const QImage &picture, const QRect &frame, Sides sides = Sides::topAndBottom) {
        const int edge = int(Ombrisk::NativeFocusRingView::width);
        const int beyond = Ombrisk::NativeFocusRingView::reach + 2;
        // One side: the ring's pixel and the ground's for each step along it.
        using Pair = std::pair<QPoint, QPoint>;
        std::vector<std::function<Pair(int)>> measured{
            [&](int x) {
                return Pair{{x, frame.top() - edge}, {x, frame.top() - beyond}};
            },
            [&](int x) {
                return Pair{{x, frame.bottom() + edge}, {x, frame.bottom() + beyond}};
            }};
        const int across = frame.width() / 5, down = frame.height() / 5;
        std::vector<std::pair<int, int>> spans(2, {frame.left() + across, frame.right() - across});
        if (sides == Sides::all) {
            measured.push_back([&](int y) {
                return Pair{{frame.left() - edge, y}, {frame.left() - beyond, y}};
            });
            measured.push_back([&](int y) {
                return Pair{{frame.right() + edge, y}, {frame.right() + beyond, y}};
            });
            spans.insert(spans.end(), 2, {frame.top() + down, frame.bottom() - down});
        }
        double lower = 21;
        for (std::size_t side = 0; side < measured.size(); ++side) {
            std::vector<double> ratios;
            for (int along = spans[side].first; along <= spans[side].second; ++along) {
                const auto [ring, ground] = measured[side](along);
                if (picture.rect().contains(ring) && picture.rect().contains(ground))
                    ratios.push_back(Ombrisk::contrast(picture.pixelColor(ring), picture.pixelColor(ground)));
            }
            if (ratios.empty())
                return 0;
            std::nth_element(ratios.begin(), ratios.begin() + long(ratios.size() / 2), ratios.end());
            lower = std::min(lower, ratios[ratios.size() / 2]);
        }
        return lower;
    }
    // The screen in points as the viewer draws it, taken again until `shows` holds for it (the last
    // one taken when it never does); kept as the window's captures are.
    QImage screenShowing(const std::string &name, const std::function<bool(const QImage &)> &shows) {
        QImage shot;
        waitFor([&] { return !(shot = screen()).isNull() && shows(shot); }, programTimeout,
                std::chrono::milliseconds(50));
        if (const char *folder = std::getenv("TAVRIN_SETTINGS_CAPTURES"))
            shot.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
        return shot;
    }
    Quenlar::ConfigurationDocument saved() {
        try {
            return Quenlar::ConfigurationDocument::decode(Base::Files::readAll(dataFolder() / "tavrin.json"));
        } catch (const std::exception &) {
            return {};
        }
    }
    // Every note of the saved document, of every section.
    std::vector<std::string> savedNotes() {
        const auto document = saved();
        std::vector<std::string> notes;
        for (const auto &rule : document.keyboard.rules)
            notes.push_back(rule.note.value_or(""));
        for (const auto &rule : document.mouseGestures.rules)
            notes.push_back(rule.note);
        for (const auto &mapping : document.trackpad.mappings)
            notes.push_back(mapping.note.value_or(""));
        return notes;
    }
};

// One row per editor sheet: the page it is opened from, the stored entry it edits (the defaults'
// first), its note and the controls just before and after the note in the sheet's reading order.
struct Sheet {
    const char *module, *shown, *section, *editPrefix, *editSuffix, *note, *before, *after, *save;
};

const std::vector<Sheet> &sheets() {
    static const std::vector<Sheet> all{
        {"keyboard", "keyboard.addRule", nullptr, "keyboard.rule.", ".edit", "keyboardRule.note",
         "keyboardRule.scope", "keyboardRule.enabled", "keyboard-rule-save"},
        {"mouse", "mouse.section.gestures", "mouse.section.gestures", "mouseGesture.rule.edit", "",
         "mouseGesture.editor.note", "mouseGesture.editor.action", "mouseGesture.editor.enabled",
         "mouseGesture.editor.save"},
        {"trackpad", "trackpad.page.mappings", "trackpad.page.mappings", "trackpad.mapping.0.edit", "",
         "mappingEditor.note", "mappingEditor.recorder", "mappingEditor.cursor", "mappingEditor.save"},
    };
    return all;
}

// In each editor the note is a text field that Tab and Shift-Tab leave, to the next and the
// previous control, typing nothing into it: the keyboard rule's and the gesture's multi-line notes
// took both as tab characters (and saved them with the rule), so only Ctrl-Tab left them.
TEST_F(KeyboardFocusE2E, TabAndShiftTabLeaveEveryNoteAndTypeNothingIntoIt) {
    startProgram();
    constexpr const char *typed = "for work";
    for (const auto &sheet : sheets()) {
        SCOPED_TRACE(sheet.note);
        ASSERT_TRUE(openPage(sheet.module, sheet.shown));
        if (sheet.section) {
            ASSERT_EQ(controls().press(sheet.section), 0);
        }
        pressFirst(sheet.editPrefix, sheet.editSuffix);
        ASSERT_TRUE(controls().waitFor(sheet.note, programTimeout));

        // The note emptied and written from the keyboard, the focus in it.
        click(sheet.note);
        std::string seen;
        ASSERT_TRUE(focusComesTo(sheet.note, seen)) << seen;
        pressWith({KeyCode::Command}, KeyCode::A);
        control({"key", "press", std::to_string(KeyCode::Delete)});
        control({"type", typed});
        ASSERT_TRUE(waitFor([&] { return controls().value(sheet.note) == typed; }, programTimeout))
            << controls().value(sheet.note);

        ASSERT_TRUE(tab());
        EXPECT_TRUE(focusComesTo(sheet.after, seen)) << "Tab went to " << seen;
        ASSERT_TRUE(tab(true));
        EXPECT_TRUE(focusComesTo(sheet.note, seen)) << "Shift-Tab came back to " << seen;
        ASSERT_TRUE(tab(true));
        EXPECT_TRUE(focusComesTo(sheet.before, seen)) << "Shift-Tab went to " << seen;
        EXPECT_EQ(controls().value(sheet.note), typed);

        ASSERT_EQ(controls().press(sheet.save), 0);
        ASSERT_TRUE(waitFor([&] { return !controls().find(sheet.note).has_value(); }, programTimeout))
            << "the sheet saved and closed";
        std::vector<std::string> notes;
        EXPECT_TRUE(waitFor(
            [&] {
                notes = savedNotes();
                return std::find(notes.begin(), notes.end(), typed) != notes.end();
            },
            programTimeout));
        for (const auto &note : notes)
            EXPECT_EQ(note.find('\t'), std::string::npos) << note;
    }
}

// A control that Tab reaches wears the focus ring, a band of the stored palette's accent hugging
// its frame, in light and in dark; once Tab moves on the band is gone, and a click shows none.
// Nothing in the editor sheets showed the focus, so a Space after a Tab silently switched the rule
// off.
TEST_F(KeyboardFocusE2E, TheControlTabReachesWearsTheAccentRingInLightAndDark) {
    startProgram();
    struct Look {
        bool dark;
        const char *palette;
        Ombrisk::NativeAccentPalette accent;
    };
    for (const Look look : {Look{false, "terracotta", Ombrisk::NativeAccentPalette::terracotta},
                            Look{true, "ocean", Ombrisk::NativeAccentPalette::ocean}}) {
        const std::string mode = look.dark ? "dark" : "light";
        SCOPED_TRACE(mode);
        setDark(look.dark);
        const std::string palette = std::string("appearance.") + look.palette;
        ASSERT_TRUE(openPage("settings", palette));
        ASSERT_EQ(controls().press(palette), 0);
        ASSERT_TRUE(waitFor([&] { return controls().value(palette) == "已选择"; }, programTimeout));
        const auto rgb = look.accent.color();
        const QColor accent = QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue));

        ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
        pressFirst("keyboard.rule.", ".edit");
        ASSERT_TRUE(controls().waitFor("keyboardRule.note", programTimeout));
        // The focus the sheet gives its first control at the opening shows nothing: every control
        // is reached by Tab, from the one before the first.
        ASSERT_TRUE(tab(true));
        struct Control {
            const char *identifier, *kind;
        };
        for (const Control c :
             {Control{"keyboardRule.action", "action-picker"}, Control{"keyboardRule.source", "recorder"},
              Control{"keyboardRule.singlePress", "segment"}, Control{"keyboardRule.name", "field"},
              Control{"keyboardRule.scope", "picker"}, Control{"keyboardRule.note", "note"},
              Control{"keyboardRule.enabled", "switch"}, Control{"keyboard-rule-save", "button"}}) {
            SCOPED_TRACE(c.identifier);
            tabTo(c.identifier);
            ASSERT_FALSE(HasFatalFailure());
            const QRect frame = frameInWindow(c.identifier);
            ASSERT_FALSE(frame.isEmpty());
            const std::string name = std::string("focus-") + c.kind + "-" + mode;
            const auto ringed = [&](const QImage &picture) {
                return ringShare(picture, frame, accent) >= 0.8;
            };
            EXPECT_TRUE(ringed(capture(name, ringed))) << name;
            ASSERT_TRUE(tab());
            // (A neighbour's own ring may reach into one side of the band.)
            const auto bare = [&](const QImage &picture) {
                return ringShare(picture, frame, accent) <= 0.15;
            };
            EXPECT_TRUE(bare(capture(name + "-left", bare))) << name << " after Tab moved on";
        }
        // A click gives a control the focus without the ring (a text field would wear it).
        click("keyboardRule.singlePress");
        std::string seen;
        ASSERT_TRUE(focusComesTo("keyboardRule.singlePress", seen)) << seen;
        const QRect clicked = frameInWindow("keyboardRule.singlePress");
        const auto bare = [&](const QImage &picture) { return ringShare(picture, clicked, accent) <= 0.15; };
        EXPECT_TRUE(bare(capture("focus-clicked-" + mode, bare)));
        control({"key", "press", std::to_string(KeyCode::Escape)});
        ASSERT_TRUE(
            waitFor([&] { return !controls().find("keyboardRule.note").has_value(); }, programTimeout));
    }
}

// A sheet that opens marks nothing, whether a click or an Accessibility press opened it: its first
// control holds the focus without a ring (every sheet opened with one, as if Tab had brought the
// focus there). A Tab then rings the next control, and the ring stands out of the ground next to it
// by at least 3:1 in light and dark, in every palette (the accent at 0.55 opacity stood at 1.6 to
// 2.3:1).
TEST_F(KeyboardFocusE2E, ASheetOpensUnmarkedAndTabRingsAControlAtThreeToOneInEveryPalette) {
    startProgram();
    for (const bool dark : {false, true}) {
        setDark(dark);
        bool byClick = dark;
        for (const auto palette : Ombrisk::NativeAccentPalette::allCases()) {
            byClick = !byClick;
            const std::string name = std::string(palette.rawValue()) + (dark ? "-dark" : "-light");
            SCOPED_TRACE(name + (byClick ? ", opened by a click" : ", opened by a press"));
            const std::string choice = "appearance." + std::string(palette.rawValue());
            ASSERT_TRUE(openPage("settings", choice));
            ASSERT_EQ(controls().press(choice), 0);
            ASSERT_TRUE(waitFor([&] { return controls().value(choice) == "已选择"; }, programTimeout));
            const auto rgb = palette.color();
            const QColor accent = QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue));

            ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
            if (byClick)
                click("keyboard.addRule");
            else
                ASSERT_EQ(controls().press("keyboard.addRule"), 0);
            std::string first;
            ASSERT_TRUE(waitFor(
                [&] {
                    first = focusedIdentifier();
                    return first.starts_with("keyboardRule.");
                },
                programTimeout))
                << first;
            const QRect opened = frameInWindow(first);
            const auto bare = [&](const QImage &picture) {
                return ringShare(picture, opened, accent) <= 0.15;
            };
            EXPECT_TRUE(bare(capture("sheet-opened-" + name, bare))) << first << " is ringed at the opening";

            ASSERT_TRUE(tab());
            const std::string next = focusedIdentifier();
            const QRect frame = frameInWindow(next);
            const auto ringed = [&](const QImage &picture) {
                return ringShare(picture, frame, accent) >= 0.8;
            };
            const QImage shown = capture("sheet-tab-" + name, ringed);
            EXPECT_TRUE(ringed(shown)) << next;
            EXPECT_GE(ringContrast(shown, frame), 3.0) << next;
            control({"key", "press", std::to_string(KeyCode::Escape)});
            ASSERT_TRUE(
                waitFor([&] { return !controls().find("keyboardRule.note").has_value(); }, programTimeout));
        }
    }
}

// A focused switch that is on and a focused toggle that is on wear a ring that stands apart from
// their accent fill by at least 3:1, in light and dark: the ring was the fill's own colour, so the
// control only looked 4 points fatter. Read on the straight middle of the top side: the strongest
// contrast with the fill across the ring's width, the median over that stretch.
TEST_F(KeyboardFocusE2E, TheRingStandsApartFromAnOnSwitchAndAnOnToggleByThreeToOne) {
    startProgram();
    const auto apartFromFill = [](const QImage &picture, const QRect &frame, QPoint inside) {
        const QColor fill = picture.pixelColor(inside);
        std::vector<double> ratios;
        for (int x = frame.left() + frame.width() * 2 / 5; x <= frame.right() - frame.width() * 2 / 5; ++x) {
            double most = 1;
            for (int out = 1; out <= int(Ombrisk::NativeFocusRingView::width); ++out)
                if (picture.rect().contains(x, frame.top() - out))
                    most = std::max(most, Ombrisk::contrast(picture.pixelColor(x, frame.top() - out), fill));
            ratios.push_back(most);
        }
        std::nth_element(ratios.begin(), ratios.begin() + long(ratios.size() / 2), ratios.end());
        return ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    };
    struct Control {
        const char *kind, *module, *shown, *open, *identifier;
        // Where the fill shows inside the control: clear of a switch's knob and a toggle's glyph.
        std::function<QPoint(const QRect &)> inside;
    };
    const std::vector<Control> controlsOn{
        {"switch", "keyboard", "keyboard.addRule", "keyboard.addRule", "keyboardRule.enabled",
         [](const QRect &f) { return QPoint(f.left() + f.height() / 2, f.center().y()); }},
        {"toggle", "trackpad", "trackpad.addMapping", "trackpad.addMapping", "mappingEditor.modifier.command",
         [](const QRect &f) { return QPoint(f.center().x(), f.top() + 3); }}};
    for (const bool dark : {false, true}) {
        setDark(dark);
        for (const Control &c : controlsOn) {
            const std::string name = std::string("ring-on-") + c.kind + (dark ? "-dark" : "-light");
            SCOPED_TRACE(name);
            ASSERT_TRUE(openPage(c.module, c.shown));
            ASSERT_EQ(controls().press(c.open), 0);
            ASSERT_TRUE(controls().waitFor(c.identifier, programTimeout));
            if (controls().find(c.identifier)->value("value", Json()) != 1) {
                ASSERT_EQ(controls().press(c.identifier), 0);
            }
            ASSERT_TRUE(controls().waitUntil(c.identifier, [](const Json &n) { return n["value"] == 1; }));
            // (A press leaves the focus on the control: Tab brings it back from the one before.)
            if (focusedIdentifier() == c.identifier) {
                ASSERT_TRUE(tab(true));
            }
            tabTo(c.identifier);
            ASSERT_FALSE(HasFatalFailure());
            const QRect frame = frameInWindow(c.identifier);
            ASSERT_FALSE(frame.isEmpty());
            const auto apart = [&](const QImage &picture) {
                return apartFromFill(picture, frame, c.inside(frame)) >= 3.0;
            };
            const QImage shown = capture(name, apart);
            EXPECT_GE(apartFromFill(shown, frame, c.inside(frame)), 3.0)
                << "fill " << shown.pixelColor(c.inside(frame)).name().toStdString();
            control({"key", "press", std::to_string(KeyCode::Escape)});
            ASSERT_TRUE(waitFor([&] { return !controls().find(c.identifier).has_value(); }, programTimeout));
        }
    }
}

// Every scope row wears its whole ring, standing out of the ground next to it by 3:1 on all four
// sides, in the keyboard's and the mouse gestures' columns or in the trackpad window, in light or
// dark and every palette: the columns' scroll view cut an application row's ring to its bottom band
// (3.33:1 there, nothing above or beside it), while 所有应用 above the view showed it whole.
void KeyboardFocusE2E::scopeRowRingsInEveryPalette(bool dark, bool trackpadWindow) {
    const std::vector<LunketCore::AppScope> scopes{
        {"com.apple.finder", "访达", "/System/Library/CoreServices/Finder.app"},
        {"com.apple.TextEdit", "文本编辑", "/System/Applications/TextEdit.app"}};
    writeScopes(scopes);
    startProgram();
    const std::vector<std::string> titles{"所有应用", "访达", "文本编辑"};
    const std::vector<std::string> trackpadRows{"trackpad.sidebar.scope.all",
                                                "trackpad.sidebar.scope.com.apple.finder",
                                                "trackpad.sidebar.scope.com.apple.TextEdit"};
    // A scope row of the main window, by its title (the trackpad window's rows go by identifier).
    const auto windowRow = [&](const std::string &title) {
        std::optional<Json> row;
        waitFor(
            [&] {
                const Json found = controls().findAll([&](const Json &node) {
                    return node.value("role", std::string()) == "AXButton" &&
                           node.value("title", std::string()) == title &&
                           !node.value("identifier", std::string()).starts_with("trackpad.");
                });
                if (!found.empty())
                    row = found[0];
                return row.has_value();
            },
            programTimeout);
        return row;
    };
    // The row focused as the keys focus it (scrolled into view), then its ring read off the screen
    // once it is drawn (its bottom band, which the column never cut, shows).
    const auto measure = [&](const std::function<std::optional<Json>()> &find, QColor accent,
                             const std::string &name) {
        const auto row = find();
        ASSERT_TRUE(row.has_value()) << name;
        ASSERT_EQ(controls().setOnNode(*row, "AXFocused", true), 0) << name;
        ASSERT_TRUE(waitFor(
            [&] {
                return controls().focused().value_or(Json()).value("frame", Json()) ==
                       find().value_or(Json()).value("frame", Json());
            },
            programTimeout));
        const QRect frame = rectOf(*find());
        const auto drawn = [&](const QImage &picture) {
            int band = 0;
            for (int x = frame.left() + frame.width() / 5; x <= frame.right() - frame.width() / 5; ++x)
                band += picture.rect().contains(x, frame.bottom() + 2) &&
                        tinted(picture.pixelColor(x, frame.bottom() + 2), accent);
            return band >= frame.width() / 2;
        };
        const QImage shown = screenShowing("scope-ring-" + name, drawn);
        EXPECT_GE(ringContrast(shown, frame, Sides::all), 3.0) << name;
    };
    const auto choose = [&](Ombrisk::NativeAccentPalette palette) {
        const std::string choice = "appearance." + std::string(palette.rawValue());
        ASSERT_TRUE(openPage("settings", choice));
        ASSERT_EQ(controls().press(choice), 0);
        ASSERT_TRUE(waitFor([&] { return controls().value(choice) == "已选择"; }, programTimeout));
    };
    const auto accentOf = [](Ombrisk::NativeAccentPalette palette) {
        const auto rgb = palette.color();
        return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue));
    };
    if (!trackpadWindow) {
        setDark(dark);
        for (const auto palette : Ombrisk::NativeAccentPalette::allCases()) {
            const std::string look = std::string(palette.rawValue()) + (dark ? "-dark" : "-light");
            ASSERT_NO_FATAL_FAILURE(choose(palette));
            ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
            for (const auto &title : titles)
                ASSERT_NO_FATAL_FAILURE(measure([&] { return windowRow(title); }, accentOf(palette),
                                                "keyboard-" + title + "-" + look));
            ASSERT_TRUE(openPage("mouse", "mouse.section.gestures"));
            ASSERT_EQ(controls().press("mouse.section.gestures"), 0);
            ASSERT_TRUE(controls().waitFor("mouseGesture.add", programTimeout));
            for (const auto &title : titles)
                ASSERT_NO_FATAL_FAILURE(measure([&] { return windowRow(title); }, accentOf(palette),
                                                "mouse-" + title + "-" + look));
        }
        return;
    }
    control({"menubar", "click", "0"});
    pressTitled("触控板设置…");
    ASSERT_TRUE(controls().waitFor("trackpad.sidebar.slogan", programTimeout));
    setDark(dark);
    for (const auto palette : Ombrisk::NativeAccentPalette::allCases()) {
        const std::string look = std::string(palette.rawValue()) + (dark ? "-dark" : "-light");
        ASSERT_NO_FATAL_FAILURE(choose(palette));
        for (const auto &identifier : trackpadRows)
            ASSERT_NO_FATAL_FAILURE(measure([&] { return controls().find(identifier); }, accentOf(palette),
                                            "trackpad-" + identifier + "-" + look));
    }
}

// Each appearance and window is a test of its own: together they measure 108 rings.
TEST_F(KeyboardFocusE2E, EveryScopeRowOfTheMainWindowWearsItsWholeRingInEveryPaletteInLight) {
    scopeRowRingsInEveryPalette(false, false);
}

TEST_F(KeyboardFocusE2E, EveryScopeRowOfTheMainWindowWearsItsWholeRingInEveryPaletteInDark) {
    scopeRowRingsInEveryPalette(true, false);
}

TEST_F(KeyboardFocusE2E, EveryScopeRowOfTheTrackpadWindowWearsItsWholeRingInEveryPaletteInLight) {
    scopeRowRingsInEveryPalette(false, true);
}

TEST_F(KeyboardFocusE2E, EveryScopeRowOfTheTrackpadWindowWearsItsWholeRingInEveryPaletteInDark) {
    scopeRowRingsInEveryPalette(true, true);
}

} // namespace

namespace {

// The choices a keyboard user could not make: Tab reaches a segmented picker once, on its chosen
// segment, and the arrows choose the next segment with the focus, so 鼠标手势, 手势识别, 灵敏度与设备 and
// 连按两次 are each chosen by keys alone.
TEST_F(KeyboardFocusE2E, SegmentsAreReachedByTabAndChosenWithTheArrows) {
    startProgram();
    struct Choice {
        const char *module, *from, *to, *shown;
    };
    for (const Choice &choice :
         {Choice{"mouse", "mouse.section.scroll", "mouse.section.gestures", "mouseGesture.add"},
          Choice{"trackpad", "trackpad.page.mappings", "trackpad.page.recognition", "trackpad.canvas"},
          Choice{"trackpad", "trackpad.page.recognition", "trackpad.page.settings", "trackpad.threshold"}}) {
        SCOPED_TRACE(choice.to);
        ASSERT_TRUE(openPage(choice.module, choice.from));
        tabTo(choice.from);
        control({"key", "press", std::to_string(KeyCode::RightArrow)});
        EXPECT_TRUE(controls().waitFor(choice.shown, programTimeout));
        std::string seen;
        EXPECT_TRUE(focusComesTo(choice.to, seen)) << seen;
        EXPECT_TRUE(
            controls().waitUntil(choice.to, [](const Json &n) { return n.value("selected", false); }));
    }

    ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
    ASSERT_EQ(controls().press("keyboard.addRule"), 0);
    ASSERT_TRUE(controls().waitFor("keyboardRule.singlePress", programTimeout));
    tabTo("keyboardRule.singlePress");
    control({"key", "press", std::to_string(KeyCode::RightArrow)});
    EXPECT_TRUE(
        controls().waitUntil("keyboardRule.doublePress", [](const Json &n) { return n["value"] == 1; }));
    EXPECT_TRUE(controls().waitFor("keyboardRule.triggerNote", programTimeout)) << "the double press's note";
    control({"key", "press", std::to_string(KeyCode::Escape)});
    EXPECT_TRUE(waitFor([&] { return !controls().find("keyboardRule.singlePress"); }, programTimeout));
}

} // namespace
