/*
 * Lays out the heading, the explanation and a grid of cards, and keeps them in step with the
 * model. A click only calls the model's select; the cards change when selectionChanged comes back
 * to showSelection, so a selection made elsewhere takes the same path. refreshTexts sets the two
 * labels and then runs showSelection, which gives each card its title, accessibility texts and
 * selected state. The model is held by reference and has to outlive the picker.
 */
#include "Ombrisk/Widgets/NativeAppearancePicker.h"

#include "Ombrisk/NativeAppearanceLanguage.h"
#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Ombrisk/Widgets/NativeAppearanceChoice.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ombrisk {

namespace {

// The strings are UTF-8 and pass through QString::fromUtf8 before use. labelSuffix is appended
// directly to a palette's title, so the English one carries its own leading space and the Chinese
// ones have none.
struct Texts {
    const char *heading, *explanation, *labelSuffix, *selected, *notSelected;
};

const Texts &texts(NativeAppearanceLanguage language) {
    static const Texts english{
        "Icon & Accent Color",
        "Update the app icon and the color of buttons, switches, and selected states together.",
        " icon color", "Selected", "Not selected"};
    static const Texts simplified{"图标与高亮色", "同步更改应用图标，以及按钮、开关和选中状态的颜色。",
                                  "图标颜色", "已选择", "未选择"};
    static const Texts traditional{"圖示與強調色", "同步更改 App 圖示，以及按鈕、開關和選取狀態的顏色。",
                                   "圖示顏色", "已選取", "未選取"};
    // There is no default case, so a compiler can warn when a language is added without its texts;
    // the return below covers a value outside the three.
    switch (language.value()) {
    case NativeAppearanceLanguage::Value::english:
        return english;
    case NativeAppearanceLanguage::Value::simplified:
        return simplified;
    case NativeAppearanceLanguage::Value::traditional:
        return traditional;
    }
    return english;
}

QLabel *label(QWidget *parent, double pointSize, QPalette::ColorRole role) {
    auto *out = new QLabel(parent);
    QFont font = out->font();
    font.setPointSizeF(pointSize);
    out->setFont(font);
    out->setForegroundRole(role);
    out->setWordWrap(true);
    return out;
}

} // namespace

NativeAppearancePicker::NativeAppearancePicker(AppearanceModel &appearance, QString language, QWidget *parent)
    : QWidget(parent), appearance_(appearance), language_(std::move(language)),
      heading_(label(this, 13, QPalette::WindowText)),
      explanation_(label(this, 11, QPalette::PlaceholderText)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(heading_);
    header->addWidget(explanation_);
    column->addLayout(header);
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    int index = 0;
    // The cards are children of the picker, which deletes them; choices_ only points to them. The
    // click handler copies the palette, since the loop variable is gone by the time of a click.
    for (const auto palette : NativeAccentPalette::allCases()) {
        auto *choice = new NativeAppearanceChoice(palette, appearance_.icon(palette), this);
        connect(choice, &QAbstractButton::clicked, this, [this, palette] { appearance_.select(palette); });
        // Three cards to a row: index 4 goes to row 1, column 1.
        grid->addWidget(choice, index / 3, index % 3);
        choices_.push_back(choice);
        ++index;
    }
    column->addLayout(grid);
    connect(&appearance_, &AppearanceModel::selectionChanged, this, &NativeAppearancePicker::showSelection);
    // This comes after the loop because it fills in the cards' titles and selection, which they do
    // not have until then.
    refreshTexts();
}

NativeAppearanceChoice *NativeAppearancePicker::choice(NativeAccentPalette palette) const {
    // Answers null when no card stands for the palette.
    for (auto *choice : choices_)
        if (choice->accentPalette() == palette)
            return choice;
    return nullptr;
}

void NativeAppearancePicker::setPreferredLanguages(
    std::function<std::vector<std::string>()> preferredLanguages) {
    preferredLanguages_ = std::move(preferredLanguages);
    refreshTexts();
}

NativeAppearanceLanguage NativeAppearancePicker::language() const {
    const std::string code = language_.toStdString();
    // Calling an empty std::function would throw, so without a list of its own the picker uses the
    // overload that takes the code alone.
    if (!preferredLanguages_)
        return NativeAppearanceLanguage::from(code);
    return NativeAppearanceLanguage::from(code, preferredLanguages_());
}

void NativeAppearancePicker::refreshTexts() {
    const Texts &t = texts(language());
    heading_->setText(QString::fromUtf8(t.heading));
    explanation_->setText(QString::fromUtf8(t.explanation));
    showSelection();
}

void NativeAppearancePicker::showSelection() {
    const auto language = this->language();
    const Texts &t = texts(language);
    for (auto *choice : choices_) {
        // Each card is compared with the model afresh, so the previously selected one is cleared
        // in the same pass.
        const bool selected = choice->accentPalette() == appearance_.selection();
        const auto title = QString::fromUtf8(choice->accentPalette().title(language));
        choice->setSelected(selected);
        choice->setTexts(title, title + QString::fromUtf8(t.labelSuffix),
                         QString::fromUtf8(selected ? t.selected : t.notSelected));
    }
}

} // namespace Ombrisk
