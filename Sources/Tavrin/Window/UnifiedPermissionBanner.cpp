/*
 * Lays out a symbol, two lines of text and three buttons, and decides from the two models whether
 * the strip shows and which case it describes. A click only calls a model; the strip itself
 * changes when a model signal or an appearance change runs the refresh. That refresh works
 * everything out again from the models' current values, so the order in which signals arrive does
 * not matter.
 */
#include "Tavrin/Window/UnifiedPermissionBanner.h"

#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Symbols.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Shell/Localized.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavrin {

UnifiedPermissionBanner::UnifiedPermissionBanner(AppModel &model, InputModel &input, QWidget *parent)
    : QWidget(parent), model_(model), input_(input), symbol_(new QLabel(symbol("hand.raised"))),
      title_(new QLabel), detail_(new QLabel), openSettings_(new QPushButton(QStringLiteral("开启辅助功能"))),
      retry_(new QPushButton(QStringLiteral("重试"))),
      restart_(new QPushButton(QStringLiteral("重启 Tavrin"))) {
    // A QWidget subclass paints a style sheet's background only with this attribute; without it
    // the tint set in update would not be drawn.
    setAttribute(Qt::WA_StyledBackground);
    identify();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(28, 13, 28, 13);
    layout->setSpacing(10);
    decorative(*symbol_);
    layout->addWidget(symbol_);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    Theme::text(*title_, QStringLiteral("font-size: 12px;"), Theme::Tone::ink);
    Theme::text(*detail_, QStringLiteral("font-size: 10px;"), Theme::Tone::muted);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    layout->addLayout(texts);
    layout->addStretch();
    layout->addWidget(openSettings_);
    layout->addWidget(retry_);
    layout->addWidget(restart_);
    // Its sheet is made again with the appearance, so the buttons under it take the new palette.
    Theme::onAppearanceChange(*this, [this] { update(); });
    for (auto *button : {openSettings_, retry_, restart_})
        SettingsStyle::padded(*button);
    connect(openSettings_, &QPushButton::clicked, this, [this] { model_.openPermissions(); });
    connect(retry_, &QPushButton::clicked, this, [this] { input_.retryListening(); });
    connect(restart_, &QPushButton::clicked, this, [this] { input_.restart(); });
    // These two signals and the two below cover the four values that wanted reads. A new condition
    // there needs its signal connected here, or the strip would show a stale state.
    for (auto signal : {&AppModel::trustedChanged, &AppModel::listeningChanged})
        connect(&model_, signal, this, &UnifiedPermissionBanner::update);
    for (auto signal : {&InputModel::mouseListeningChanged, &InputModel::moduleChanged})
        connect(&input_, signal, this, &UnifiedPermissionBanner::update);
    update();
}

void UnifiedPermissionBanner::identify() {
    using GesturePageKit::setIdentifier;
    setIdentifier(this, QStringLiteral("banner"));
    setIdentifier(title_, QStringLiteral("banner.title"));
    setIdentifier(detail_, QStringLiteral("banner.detail"));
    setIdentifier(openSettings_, QStringLiteral("banner.openSettings"));
    setIdentifier(retry_, QStringLiteral("banner.retry"));
    setIdentifier(restart_, QStringLiteral("banner.restart"));
}

// Trust, keyboard model listening and mouse listening must all hold for the strip to stay away.
// With the first two true and mouse listening false it shows on the mouse page, yet not on the
// settings page.
bool UnifiedPermissionBanner::wanted(const AppModel &model, const InputModel &input) {
    const bool allWell = model.trusted() && model.listening() && input.mouseListening();
    return !allWell && input.module() != InputModel::settingsModule;
}

QString UnifiedPermissionBanner::titleText() const {
    return title_->text();
}

void UnifiedPermissionBanner::update() {
    const QColor accent = Theme::accent();
    // Qt style sheets write a namespace's "::" as "--". The type selector keeps the background off
    // the labels and buttons inside.
    setStyleSheet(
        QStringLiteral("Tavrin--UnifiedPermissionBanner { background: %1; }").arg(Theme::css(accent, 0.055)));
    symbol_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(accent)));
    // Trust alone picks the case: without it the texts and button lead to the permission, with it
    // they offer a retry. So exactly one of those two buttons is on offer, while the restart
    // button is left as it is.
    const bool trusted = model_.trusted();
    title_->setText(localizedText(trusted ? notListeningTitle : untrustedTitle));
    detail_->setText(localizedText(trusted ? notListeningDetail : untrustedDetail));
    openSettings_->setVisible(!trusted);
    retry_->setVisible(trusted);
    setVisible(wanted(model_, input_));
}

} // namespace Tavrin
