/*
 * Builds the strip's one row, the page title on the left and the labelled master switch on the
 * right, with a divider below. The strip keeps no state of its own: the switch reads and writes
 * the input model through two closures, and the title is derived from the model's module. Either
 * model signal leads to the same refresh, so a change made elsewhere shows here too.
 */
#include "Tavrin/Window/SettingsHeader.h"

#include "Platform/AccessibilityProperties.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Shell/Localized.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Tavrin {

SettingsHeader::SettingsHeader(InputModel &input, QWidget *parent)
    : QWidget(parent), input_(input), title_(new QLabel),
      switch_(
          new BoundSwitch(QString::fromUtf8(switchTitle), {[this] { return input_.preferences().enabled; },
                                                           [this](const bool &on) {
                                                               // The whole set is copied, one field changed and the
                                                               // set handed back, so the other preferences keep
                                                               // their values.
                                                               auto preferences = input_.preferences();
                                                               preferences.enabled = on;
                                                               input_.setPreferences(preferences);
                                                           }})) {
    auto *row = new QWidget;
    row->setFixedHeight(rowHeight);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(28, 0, 28, 0);
    Theme::text(*title_, QStringLiteral("font-size: 12px;"), Theme::Tone::muted);
    rowLayout->addWidget(title_);
    rowLayout->addStretch();
    // The property the platform's Accessibility bridge answers "AXIdentifier" from.
    switch_->setProperty(Platform::AccessibilityProperties::identifier,
                         QStringLiteral("header.masterSwitch"));
    switch_->setToolTip(QStringLiteral("关闭后暂停全部输入处理；各模块自己的设置保持不变。"));
    auto *label = new QLabel(QString::fromUtf8(switchTitle));
    Theme::text(*label, QStringLiteral("font-size: 12px;"), Theme::Tone::ink);
    rowLayout->addWidget(label);
    rowLayout->addSpacing(8);
    rowLayout->addWidget(switch_);
    auto *divider = SettingsStyle::divider();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(row);
    layout->addWidget(divider);
    connect(&input_, &InputModel::moduleChanged, this, &SettingsHeader::update);
    connect(&input_, &InputModel::preferencesChanged, this, &SettingsHeader::update);
    // The title label starts empty; this first pass fills it without waiting for a signal.
    update();
}

QAbstractButton &SettingsHeader::masterSwitch() {
    return *switch_;
}

QString SettingsHeader::title() const {
    return title_->text();
}

// Hides QWidget::update, so within this class the name means reading the model again, not asking
// for a repaint.
void SettingsHeader::update() {
    // The format is localized with its %1 still in place and the module name separately. With both
    // left untranslated, "设置" gives "Tavrin  /  设置".
    title_->setText(QString::fromStdString(localized(titleFormat))
                        .arg(QString::fromStdString(localized(input_.module()))));
    switch_->refresh();
}

} // namespace Tavrin
