#include "Platform/AccessibilityProperties.h"
#include "ShellFixture.h"

#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Settings/Keyboard/KeyboardRuleRow.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Mouse/MouseGestureRuleRow.h"
#include "Tavrin/Settings/Trackpad/TrackpadMappingRow.h"
#include "Tavrin/Trackpad/Store.h"

#include <QAccessible>
#include <QLabel>

#include <gmock/gmock.h>

#include <functional>
#include <memory>

namespace {

using Tavrin::SettingsStyle::bounded;
using Tavrin::SettingsStyle::shownTextLimit;

TEST(BoundedText, KeepsShortTextAndCutsLongTextWithoutSplittingACharacter) {
    const QString exact(shownTextLimit, QLatin1Char('a'));
    EXPECT_EQ(bounded(exact), exact);
    EXPECT_EQ(bounded(QString()), QString());
    EXPECT_EQ(bounded(exact + QLatin1Char('b')), exact + QStringLiteral("…"));
    // A character of two UTF-16 units across the limit is left out whole.
    const QString pair = QString(shownTextLimit - 1, QLatin1Char('a')) + QStringLiteral("😀😀");
    EXPECT_EQ(bounded(pair), QString(shownTextLimit - 1, QLatin1Char('a')) + QStringLiteral("…"));
    // UTF-8 text: only the start is converted, and four-byte characters count as the others do.
    std::string faces;
    for (int i = 0; i < 1000; ++i)
        faces += "😀";
    EXPECT_EQ(bounded(faces), QString::fromUtf8(faces).first(shownTextLimit) + QStringLiteral("…"));
    EXPECT_EQ(bounded(std::string("备注")), QStringLiteral("备注"));
}

// Every text a row shows or hands to Accessibility, its widgets' and their interfaces'.
std::vector<QString> exposedTexts(QWidget &row) {
    std::vector<QString> texts;
    auto widgets = row.findChildren<QWidget *>();
    widgets.push_back(&row);
    for (auto *widget : widgets) {
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts.push_back(label->text());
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
// only its start, so a page with such a rule opens and answers Accessibility at once.
TEST_F(LongUserText, ARowShowsAndExposesOnlyTheStartOfAnUnboundedText) {
    const std::string huge(1'000'000, 'n');
    const QString shown = QString(shownTextLimit, QLatin1Char('n')) + QStringLiteral("…");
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
        EXPECT_THAT(texts, testing::Contains(shown)) << "the note's start, ended by an ellipsis";
    }
}

} // namespace
