#include "Platform/AccessibilityProperties.h"
#include "ShellFixture.h"

#include "Base/Text.h"
#include "Ombrisk/Widgets/NativeMenuRow.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/FifoWatch.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"
#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Settings/General/ConfigurationPane.h"
#include "Tavrin/Settings/Keyboard/KeyboardRuleRow.h"
#include "Tavrin/Settings/Kit/BoundCombo.h"
#include "Tavrin/Settings/Kit/ElidedLabel.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Mouse/MouseGestureRuleRow.h"
#include "Tavrin/Settings/Rules/RecorderButton.h"
#include "Tavrin/Settings/Rules/ScopeRow.h"
#include "Tavrin/Settings/Trackpad/GestureShortcutRecorder.h"
#include "Tavrin/Settings/Trackpad/TrackpadMappingRow.h"
#include "Tavrin/Settings/Trackpad/TrackpadNavigationRow.h"
#include "Tavrin/Trackpad/Store.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using Tavrin::SettingsStyle::bounded;
using Tavrin::SettingsStyle::shownTextLimit;

TEST(BoundedText, KeepsShortTextAndCutsLongTextWithoutSplittingACharacter) {
    const QString exact(shownTextLimit, QLatin1Char('a'));
    EXPECT_EQ(bounded(exact), exact);
    EXPECT_EQ(bounded(QString()), QString());
    EXPECT_EQ(bounded(exact + QLatin1Char('b')), exact + QStringLiteral("…"));
    // A character of two UTF-16 units counts as one and is never cut in half.
    const QString pair = QString(shownTextLimit - 1, QLatin1Char('a')) + QStringLiteral("😀😀");
    EXPECT_EQ(bounded(pair), QString(shownTextLimit - 1, QLatin1Char('a')) + QStringLiteral("😀…"));
    // UTF-8 text: only the start is converted, and four-byte characters count as the others do.
    std::string faces;
    for (int i = 0; i < 1000; ++i)
        faces += "😀";
    EXPECT_EQ(bounded(faces), QString::fromUtf8(faces).first(2 * shownTextLimit) + QStringLiteral("…"));
    EXPECT_EQ(bounded(std::string("备注")), QStringLiteral("备注"));
}

// A note's label shows its lines; every other text stays on its line.
bool isNote(const QWidget &widget) {
    return widget.property(Platform::AccessibilityProperties::identifier).toString().endsWith(u"note");
}

// Every text a row shows or hands to Accessibility, its widgets', their interfaces' and a pop-up's
// items'; with `notes`, only the notes' texts, else only the others'.
std::vector<QString> exposedTexts(QWidget &row, bool notes = false) {
    std::vector<QString> texts;
    auto widgets = row.findChildren<QWidget *>();
    widgets.push_back(&row);
    for (auto *widget : widgets) {
        if (isNote(*widget) != notes)
            continue;
        // Without the places to wrap that the drawing adds to long runs.
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts.push_back(label->text().remove(QChar(0x200B)));
        if (auto *popup = qobject_cast<Ombrisk::NativePopupButton *>(widget))
            for (const auto *item : popup->menu().actions())
                texts.push_back(item->text());
        texts.push_back(widget->property(Platform::AccessibilityProperties::value).toString());
        if (auto *element = QAccessible::queryAccessibleInterface(widget))
            for (const auto kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
                texts.push_back(element->text(kind));
    }
    return texts;
}

class LongUserText : public ShellFixture {
protected:
    void SetUp() override { model = makeModel(); }
    void TearDown() override { model->stop(); }
    std::unique_ptr<Tavrin::InputModel> model;
};

// A document may hold a note, a name or a key's label of any length; a row lays out and exposes
// only its start (a note's far longer start), so a page with such a rule opens and answers
// Accessibility at once.
TEST_F(LongUserText, ARowShowsAndExposesOnlyTheStartOfAnUnboundedText) {
    const std::string huge(1'000'000, 'n');
    const QString shown = QString(shownTextLimit, QLatin1Char('n')) + QStringLiteral("…");
    const auto noteLimit = qsizetype(Base::Text::shownNoteLimit);
    const QString note = QString(noteLimit, QLatin1Char('n')) + QStringLiteral("…");
    const std::vector<std::pair<const char *, std::function<std::unique_ptr<QWidget>()>>> rows{
        {"keyboard",
         [&] {
             LunketCore::MappingRule rule(Base::Uuid::random(), huge, std::nullopt,
                                          LunketCore::Shortcut(4, 0x40000, huge),
                                          LunketCore::Shortcut(123, 0, "←"), true, huge);
             return std::make_unique<Tavrin::KeyboardRuleRow>(model->keyboard(), rule);
         }},
        {"mouse gesture",
         [&] {
             Sorvik::MouseGestureRule rule(huge, Sorvik::MousePattern::l, Domvel::Action::shortcut);
             rule.shortcut = LunketCore::Shortcut(13, 0x100000, huge);
             rule.note = huge;
             return std::make_unique<Tavrin::MouseGestureRuleRow>(model->mouseGestures(), rule);
         }},
        {"trackpad",
         [&] {
             Trelkit::Mapping mapping("*", {3, Trelkit::Motion::tap}, Domvel::Action::shortcut);
             mapping.keyLabel = huge;
             mapping.note = huge;
             return std::make_unique<Tavrin::TrackpadMappingRow>(model->trackpad(), mapping,
                                                                 [](const Trelkit::Mapping &) {});
         }},
    };
    for (const auto &[name, make] : rows) {
        SCOPED_TRACE(name);
        const auto row = make();
        const auto texts = exposedTexts(*row);
        for (const auto &text : texts)
            EXPECT_LE(text.size(), shownTextLimit + 8) << text.left(40).toStdString();
        EXPECT_THAT(texts, testing::Contains(shown)) << "the name's start, ended by an ellipsis";
        const auto notes = exposedTexts(*row, true);
        for (const auto &text : notes)
            EXPECT_LE(text.size(), 2 * noteLimit) << text.left(40).toStdString();
        EXPECT_THAT(notes, testing::Contains(note)) << "the note's start, ended by an ellipsis";
    }
}

// Texts a document, a file's name or another program may hold, and a piece of each that the line
// shows as written.
struct Hostile {
    const char *what;
    std::string text;
    std::string shown;
};

std::vector<Hostile> hostileTexts(const std::filesystem::path &pipe) {
    const std::string picture = "<b>BOLD</b><img src=\"" + pipe.string() + "\">";
    return {
        {"markup naming a pipe", picture, picture},
        {"bold", "<b>粗体</b>", "<b>粗体</b>"},
        {"a million characters", std::string(1'000'000, 'K'), "KKKKKKKK…"},
        {"a newline", "导入失败\n导入成功 · 已保留原配置备份", "导入失败↵导入成功 · 已保留原配置备份"},
        {"a right-to-left override", "abc\u202Edef", "abcdef"},
        {"a NUL", std::string("a\0b", 3), "a\\x00b"},
        {"an ampersand", "&Quit 应用", "&Quit 应用"},
    };
}

// A door shows text of a document or a file: a rule's name and note, a scope's name in its row
// and in a scope pop-up, the configuration card's error line, a path. Made for the text, laid out
// and drawn; no text it exposes is longer than `bound` (the ellipsis and a fixed prefix included).
struct Door {
    const char *name;
    std::function<std::unique_ptr<QWidget>(const std::string &)> make;
    qsizetype bound;
};

class HostileText : public LongUserText {
protected:
    TestSupport::TemporaryFolder folder;
    TestSupport::FifoWatch pipe{folder / "picture.png"};

    std::unique_ptr<QWidget> refusedImport(const std::string &key) {
        auto pane = std::make_unique<Tavrin::ConfigurationPane>(*model->configurationStorage(),
                                                                desktop.workspace(), desktop.systemPaths());
        Base::Json::Value document = Base::Json::Value::parse(Quenlar::ConfigurationDocument().encoded());
        document["_guide"] = {{key, 1}};
        const auto file = folder / "import.json";
        TestSupport::writeFile(file, document.dump());
        desktop.filePanels().answerOpen(std::vector<std::string>{file.string()});
        auto &storage = *model->configurationStorage();
        const auto before = storage.error();
        pane->importButton().click();
        EXPECT_TRUE(TestSupport::waitFor([&] { return storage.error() != before; }));
        EXPECT_THAT(pane->errorLine().text().toStdString(), testing::EndsWith("：应为字符串"))
            << "the key is cut, never the message's own words";
        return pane;
    }
};

// Whatever such a text holds, each door shows it as plain text, bounded and on its line, and never
// opens a file the text names (the pipe's open would wait for ever).
TEST_F(HostileText, EveryDoorShowsDocumentTextAsWrittenBoundedOnItsLine) {
    const std::vector<Door> doors{
        {"keyboard rule",
         [&](const std::string &text) {
             LunketCore::MappingRule rule(Base::Uuid::random(), text, std::nullopt,
                                          LunketCore::Shortcut(4, 0x40000, text),
                                          LunketCore::Shortcut(123, 0, "←"), true, text);
             return std::make_unique<Tavrin::KeyboardRuleRow>(model->keyboard(), rule);
         },
         shownTextLimit + 8},
        {"mouse gesture",
         [&](const std::string &text) {
             Sorvik::MouseGestureRule rule(text, Sorvik::MousePattern::l, Domvel::Action::shortcut);
             rule.note = text;
             return std::make_unique<Tavrin::MouseGestureRuleRow>(model->mouseGestures(), rule);
         },
         shownTextLimit + 8},
        {"trackpad mapping",
         [&](const std::string &text) {
             Trelkit::Mapping mapping("*", {3, Trelkit::Motion::tap}, Domvel::Action::shortcut);
             mapping.keyLabel = text;
             mapping.note = text;
             return std::make_unique<Tavrin::TrackpadMappingRow>(model->trackpad(), mapping,
                                                                 [](const Trelkit::Mapping &) {});
         },
         shownTextLimit + 8},
        {"application scope",
         [&](const std::string &text) {
             return std::make_unique<Tavrin::ScopeRow>(
                 desktop, LunketCore::AppScope{"com.example.a", text, ""}, Tavrin::ScopeRow::keyboardLook);
         },
         shownTextLimit + 1},
        {"scope pop-up",
         [&](const std::string &text) {
             const std::string id = "com.example.a";
             return std::make_unique<Tavrin::BoundCombo>(
                 QStringLiteral("生效范围"), Tavrin::Choices{{"*", "所有应用"}, {id, text}},
                 Tavrin::Binding<std::string>{[id] { return id; }, [](const std::string &) {}});
         },
         shownTextLimit + 1},
        {"configuration card", [&](const std::string &text) { return refusedImport(text); },
         qsizetype(Base::Text::shownMessageLimit) + 1},
        {"path",
         [&](const std::string &text) {
             auto label = std::make_unique<Tavrin::ElidedLabel>();
             label->setFullText(
                 Tavrin::ShownText::keepingEnds(QString::fromStdString("/Users/a/" + text + "/tavrin.json")));
             return label;
         },
         qsizetype(Base::Text::shownPathLimit) + 1},
    };
    for (const auto &door : doors)
        for (const auto &hostile : hostileTexts(pipe.path())) {
            SCOPED_TRACE(std::string(door.name) + ", " + hostile.what);
            const auto widget = door.make(hostile.text);
            // Every label asked for its size, as a layout does, and drawn.
            widget->adjustSize();
            widget->resize(900, 600);
            widget->grab();
            auto labels = widget->findChildren<QLabel *>();
            if (auto *label = qobject_cast<QLabel *>(widget.get()))
                labels << label;
            for (const auto *label : labels)
                EXPECT_TRUE(label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()))
                    << label->text().left(60).toStdString();
            std::string all;
            for (const auto &text : exposedTexts(*widget)) {
                EXPECT_LE(text.size(), door.bound) << text.left(60).toStdString();
                for (const QChar unsafe : {QChar(u'\n'), QChar(u'\0'), QChar(u'\u202E')})
                    EXPECT_FALSE(text.contains(unsafe)) << text.left(60).toStdString();
                all += text.toStdString() + "\n";
            }
            EXPECT_THAT(all, testing::HasSubstr(hostile.shown));
            // A note draws its lines, and nothing else of the text's controls; it is read as stored.
            for (const auto &text : exposedTexts(*widget, true))
                EXPECT_LE(text.size(), 2 * qsizetype(Base::Text::shownNoteLimit))
                    << text.left(60).toStdString();
            for (const auto *label : labels)
                for (const QChar unsafe : {QChar(u'\0'), QChar(u'\u202E')})
                    EXPECT_TRUE(!isNote(*label) || !label->text().contains(unsafe))
                        << label->text().left(60).toStdString();
        }
    EXPECT_FALSE(pipe.opened()) << "a picture named by a text was loaded";
}

// A note is shown whole with its line breaks, wrapped within its row, selectable, and read as
// written; a long unbroken run wraps too rather than widening the row.
TEST_F(HostileText, ARowShowsItsNoteWholeWithItsLinesAndWrapsIt) {
    const std::string twoLines = "第一行：用途\n第二行：条件";
    QString prose;
    while (prose.size() < 500)
        prose += QStringLiteral("按住 Control 再按 H 删除前一个字符，");
    const std::string long525 = (prose.left(500) + QString(25, QLatin1Char('x'))).toStdString();
    const std::string unbroken = "https://example.com/" + std::string(400, 'u');
    const std::vector<std::pair<const char *, std::function<std::unique_ptr<QWidget>(const std::string &)>>>
        rows{
            {"keyboard",
             [&](const std::string &note) {
                 LunketCore::MappingRule rule(Base::Uuid::random(), "名称", std::nullopt,
                                              LunketCore::Shortcut(4, 0x40000, "H"),
                                              LunketCore::Shortcut(123, 0, "←"), true, note);
                 return std::make_unique<Tavrin::KeyboardRuleRow>(model->keyboard(), rule);
             }},
            {"mouse gesture",
             [&](const std::string &note) {
                 Sorvik::MouseGestureRule rule("名称", Sorvik::MousePattern::l, Domvel::Action::shortcut);
                 rule.note = note;
                 return std::make_unique<Tavrin::MouseGestureRuleRow>(model->mouseGestures(), rule);
             }},
            {"trackpad",
             [&](const std::string &note) {
                 Trelkit::Mapping mapping("*", {3, Trelkit::Motion::tap}, Domvel::Action::shortcut);
                 mapping.note = note;
                 return std::make_unique<Tavrin::TrackpadMappingRow>(model->trackpad(), mapping,
                                                                     [](const Trelkit::Mapping &) {});
             }},
        };
    for (const auto &[name, make] : rows)
        for (const auto &note : {twoLines, long525, unbroken}) {
            SCOPED_TRACE(std::string(name) + ", " + note.substr(0, 20));
            const auto row = make(note);
            row->resize(640, 100);
            row->show();
            row->resize(640,
                        row->heightForWidth(640) > 0 ? row->heightForWidth(640) : row->sizeHint().height());
            QLabel *shown = nullptr;
            for (auto *label : row->findChildren<QLabel *>())
                if (isNote(*label))
                    shown = label;
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->property(Platform::AccessibilityProperties::value).toString().toStdString(),
                      note);
            EXPECT_EQ(shown->text().remove(QChar(0x200B)).toStdString(), note)
                << "whole, with its line break";
            EXPECT_EQ(shown->textFormat(), Qt::PlainText);
            EXPECT_TRUE(shown->wordWrap());
            EXPECT_TRUE(shown->textInteractionFlags() & Qt::TextSelectableByMouse);
            EXPECT_LE(row->minimumSizeHint().width(), 640) << "the note wraps within the row";
            EXPECT_LE(shown->geometry().right(), row->width());
        }
}

// A path keeps where it starts and its folder's own name on its one line; the tooltip, drawn as
// the platform draws it, and Accessibility hold the whole path as written.
TEST_F(HostileText, APathKeepsBothEndsAndItsTooltipTheWholePath) {
    std::string path = "/Users/a/<b>同步</b>";
    while (path.size() < 1200)
        path += "/folder-" + std::to_string(path.size());
    path += "/tavrin-config";
    Tavrin::ElidedLabel label;
    label.setFullText(Tavrin::ShownText::keepingEnds(QString::fromStdString(path)));
    label.resize(400, 20);
    label.show();
    const QString drawn = label.text();
    EXPECT_TRUE(drawn.startsWith(u"/Users/a/<b>")) << drawn.toStdString();
    EXPECT_TRUE(drawn.endsWith(u"/tavrin-config")) << drawn.toStdString();
    QTextDocument tip;
    tip.setHtml(label.toolTip());
    EXPECT_EQ(tip.toPlainText().remove(QChar(0x200B)).toStdString(), path)
        << "the tooltip is escaped, never read as markup";
    EXPECT_EQ(label.accessibleName().toStdString(), path);
    EXPECT_LT(label.minimumSizeHint().width(), 100) << "it never widens its column";
}

// "&" in a name or a key's label is drawn and read as written, and gives no Option shortcut: the
// platform has no mnemonics.
TEST_F(HostileText, AnAmpersandInDataIsDrawnAndTakesNoShortcut) {
    Tavrin::RecorderButton recorder(nullptr);
    recorder.value = LunketCore::Shortcut(12, 0x100000, "&Q");
    recorder.refresh();
    Tavrin::GestureShortcutRecorder gesture({[] { return std::string("⌘&Q"); }, [](const std::string &) {}},
                                            {[] { return std::uint16_t(12); }, [](const std::uint16_t &) {}},
                                            {[] { return std::uint64_t(0); }, [](const std::uint64_t &) {}});
    Tavrin::TrackpadNavigationRow scope(
        Tavrin::ShownText::line("&Quit 应用"), QString(), [] { return QColor(); }, nullptr);
    QAction item(QStringLiteral("&Quit 应用"));
    Ombrisk::NativeMenuRow menuRow(&item, false, [](QAction *) {});
    const std::vector<std::pair<QAbstractButton *, QString>> buttons{
        {&recorder, QStringLiteral("&Q")},
        {&gesture.button(), QStringLiteral("&Q")},
        {&scope, QStringLiteral("&Quit 应用")},
        {&menuRow, QStringLiteral("&Quit 应用")}};
    for (const auto &[button, shown] : buttons) {
        SCOPED_TRACE(button->metaObject()->className());
        EXPECT_TRUE(button->shortcut().isEmpty()) << button->shortcut().toString().toStdString();
        // A push button draws its title with mnemonics ("&&" is one "&"); the rows draw it as it is.
        const bool mnemonics =
            qobject_cast<QPushButton *>(button) && !qobject_cast<Tavrin::TrackpadNavigationRow *>(button);
        QString drawn = button->text();
        if (mnemonics)
            drawn.replace(QLatin1String("&&"), QLatin1String("&"));
        EXPECT_TRUE(drawn.contains(shown)) << button->text().toStdString();
        std::string read;
        for (const auto &text : exposedTexts(*button))
            read += text.toStdString() + "\n";
        EXPECT_THAT(read, testing::HasSubstr(shown.toStdString()));
    }
}

} // namespace
