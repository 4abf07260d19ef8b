#include "Tavrin/Settings/General/GeneralSettingsPane.h"

#include "Ombrisk/Widgets/NativeAppearanceChoice.h"
#include "Ombrisk/Widgets/NativeAppearancePicker.h"
#include "Tavrin/Settings/General/ConfigurationPane.h"
#include "Tavrin/Settings/General/UpdateHistory.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/Card.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/PermissionCard.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Settings/Kit/WrappingText.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace Tavrin {

using namespace SettingsStyle;

GeneralSettingsPane::GeneralSettingsPane(Platform::Desktop &desktop, Models models, QWidget *parent)
    : QWidget(parent), desktop_(desktop), models_(models) {
    QBoxLayout *layout = nullptr;
    column_ = stack(Qt::Vertical, 30, 24, &layout);
    column_->setMaximumWidth(maximumColumnWidth + 2 * 30);
    layout->addWidget(label(text(title), 25, Tone::primary, 700));
    layout->addWidget(buildAppearance());
    layout->addWidget(buildConfiguration());
    layout->addWidget(buildPermissions());
    layout->addWidget(buildLaunch());
    layout->addWidget(buildVisibility());
    layout->addWidget(buildUpdates());
    version_ = label(versionText(), 11, Tone::tertiary);
    GesturePageKit::setIdentifier(version_, QStringLiteral("general.version"));
    layout->addWidget(version_);
    layout->addStretch(1);

    // The column keeps to its maximum width at the leading edge of a wider page.
    QBoxLayout *pageLayout = nullptr;
    auto *page = stack(Qt::Horizontal, 0, 0, &pageLayout);
    pageLayout->addWidget(column_, 1);
    pageLayout->addStretch(0);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scrollPage(page));

    connect(&models_.loginItem, &LoginItemSettings::changed, this, &GeneralSettingsPane::update);
    connect(&models_.visibility, &AppVisibilitySettings::changed, this, &GeneralSettingsPane::update);
    if (models_.updater) {
        connect(models_.updater, &SoftwareUpdates::statusChanged, this, &GeneralSettingsPane::update);
        connect(models_.updater, &SoftwareUpdates::automaticallyChecksForUpdatesChanged, this,
                &GeneralSettingsPane::update);
    }
    update();
}

QWidget *GeneralSettingsPane::section(const char *heading, QBoxLayout **layout) {
    auto *widget = stack(Qt::Vertical, 0, 10, layout);
    (*layout)->addWidget(label(text(heading), 12, Tone::secondary, 500));
    return widget;
}

QWidget *GeneralSettingsPane::padded(QWidget *content) {
    QBoxLayout *layout = nullptr;
    auto *widget = stack(Qt::Vertical, 20, 0, &layout);
    layout->addWidget(content);
    return card(widget);
}

QWidget *GeneralSettingsPane::buildAppearance() {
    QBoxLayout *layout = nullptr;
    auto *widget = section(appearanceHeading, &layout);
    auto *picker = new Ombrisk::NativeAppearancePicker(models_.appearance, QStringLiteral("system"));
    picker->setPreferredLanguages([&desktop = desktop_] { return desktop.settings().preferredLanguages(); });
    for (const auto palette : Ombrisk::NativeAccentPalette::allCases()) {
        const auto raw = palette.rawValue();
        GesturePageKit::setIdentifier(picker->choice(palette),
                                      QStringLiteral("appearance.") +
                                          QString::fromUtf8(raw.data(), qsizetype(raw.size())));
    }
    layout->addWidget(padded(picker));
    return widget;
}

QWidget *GeneralSettingsPane::buildConfiguration() {
    QBoxLayout *layout = nullptr;
    auto *widget = section(configurationHeading, &layout);
    if (auto *storage = models_.input.configurationStorage()) {
        configuration_ = new ConfigurationPane(*storage, desktop_.workspace(), desktop_.systemPaths());
        layout->addWidget(configuration_);
    }
    return widget;
}

QWidget *GeneralSettingsPane::buildPermissions() {
    QBoxLayout *layout = nullptr;
    auto *widget = section(permissionsHeading, &layout);
    permission_ = new PermissionCard(models_.input.keyboard(), models_.input);
    GesturePageKit::setIdentifier(permission_, QStringLiteral("general.permission"));
    layout->addWidget(permission_);
    return widget;
}

// A title over a detail, a flexible space and a switch whose accessible name is the title.
QWidget *GeneralSettingsPane::switchRow(const QString &title, QLabel *detail, BoundSwitch *control) {
    QBoxLayout *layout = nullptr;
    auto *widget = stack(Qt::Vertical, 20, 0, &layout);
    layout->addWidget(row(titleAndDetail(title, detail), control));
    return widget;
}

QWidget *GeneralSettingsPane::buildLaunch() {
    QBoxLayout *layout = nullptr;
    auto *widget = section(launchHeading, &layout);
    auto &login = models_.loginItem;
    // The switch never writes `enabled` itself: after a refused change it shows what the system reports.
    auto *control =
        follow(new BoundSwitch(text(loginTitle), {[&login] { return login.enabled(); },
                                                  [&login](const bool &on) { login.setEnabled(on); }}),
               &login, &LoginItemSettings::changed);
    GesturePageKit::setIdentifier(control, QStringLiteral("general.login"));
    loginDetail_ = label(QString(), 11, Tone::secondary);
    GesturePageKit::setIdentifier(loginDetail_, QStringLiteral("general.loginDetail"));
    layout->addWidget(card(switchRow(text(loginTitle), loginDetail_, control)));
    loginItems_ = new QPushButton(text(openLoginItems));
    loginItems_->setFlat(true);
    loginItems_->setFocusPolicy(Qt::NoFocus);
    loginItems_->setCursor(Qt::PointingHandCursor);
    GesturePageKit::setIdentifier(loginItems_, QStringLiteral("general.loginItems"));
    loginItems_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; color: %1; font-size: 13px; text-align: left; }")
            .arg(Theme::accent().name()));
    connect(loginItems_, &QPushButton::clicked, this, [this] {
        if (auto *items = desktop_.loginItems())
            items->openSystemSettingsLoginItems();
    });
    layout->addWidget(loginItems_, 0, Qt::AlignLeft);
    loginError_ = WrappingText::errorLine();
    GesturePageKit::setIdentifier(loginError_, QStringLiteral("general.loginError"));
    layout->addWidget(loginError_);
    return widget;
}

QWidget *GeneralSettingsPane::buildVisibility() {
    QBoxLayout *layout = nullptr;
    auto *widget = section(visibilityHeading, &layout);
    auto &visibility = models_.visibility;
    auto *dock = follow(new BoundSwitch(text(dockTitle),
                                        {[&visibility] { return visibility.showsDockIcon(); },
                                         [&visibility](const bool &on) { visibility.setShowsDockIcon(on); }}),
                        &visibility, &AppVisibilitySettings::changed);
    auto *menuBar =
        follow(new BoundSwitch(text(menuBarTitle),
                               {[&visibility] { return visibility.showsMenuBarIcon(); },
                                [&visibility](const bool &on) { visibility.setShowsMenuBarIcon(on); }}),
               &visibility, &AppVisibilitySettings::changed);
    GesturePageKit::setIdentifier(dock, QStringLiteral("general.dock"));
    GesturePageKit::setIdentifier(menuBar, QStringLiteral("general.menuBar"));
    QBoxLayout *rows = nullptr;
    auto *content = stack(Qt::Vertical, 0, 0, &rows);
    rows->addWidget(switchRow(text(dockTitle), label(text(dockDetail), 11, Tone::secondary), dock));
    auto *indented = divider();
    indented->setContentsMargins(20, 0, 0, 0);
    rows->addWidget(indented);
    rows->addWidget(switchRow(text(menuBarTitle), label(text(menuBarDetail), 11, Tone::secondary), menuBar));
    layout->addWidget(card(content));
    hidden_ = label(text(bothHidden), 11, Tone::secondary);
    hidden_->setWordWrap(true);
    GesturePageKit::setIdentifier(hidden_, QStringLiteral("general.bothHidden"));
    layout->addWidget(hidden_);
    return widget;
}

QWidget *GeneralSettingsPane::buildUpdates() {
    QBoxLayout *layout = nullptr;
    auto *widget = section(updatesHeading, &layout);
    auto *updater = models_.updater;
    if (!updater)
        return widget;
    updateStatus_ = label(QString(), 11, Tone::secondary);
    GesturePageKit::setIdentifier(updateStatus_, QStringLiteral("general.updateStatus"));
    QBoxLayout *texts = nullptr;
    auto *textColumn = stack(Qt::Vertical, 0, 4, &texts);
    texts->addWidget(label(text(updatesTitle), 13));
    texts->addWidget(updateStatus_);
    updateButton_ = new QPushButton;
    GesturePageKit::setIdentifier(updateButton_, QStringLiteral("general.updateAction"));
    connect(updateButton_, &QPushButton::clicked, this, [updater] { updater->performPrimaryAction(); });
    auto *automatic = follow(
        new BoundSwitch(text(updatesTitle),
                        {[updater] { return updater->automaticallyChecksForUpdates(); },
                         [updater](const bool &on) { updater->setAutomaticallyChecksForUpdates(on); }}),
        updater, &SoftwareUpdates::automaticallyChecksForUpdatesChanged);
    GesturePageKit::setIdentifier(automatic, QStringLiteral("general.automaticUpdates"));
    QBoxLayout *line = nullptr;
    auto *content = stack(Qt::Horizontal, 20, 12, &line);
    line->addWidget(textColumn, 0, Qt::AlignVCenter);
    line->addStretch(1);
    line->addWidget(updateButton_, 0, Qt::AlignVCenter);
    line->addWidget(automatic, 0, Qt::AlignVCenter);
    layout->addWidget(card(content));
    history_ = new QPushButton(text(updateHistory));
    GesturePageKit::setIdentifier(history_, QStringLiteral("general.updateHistory"));
    SettingsStyle::padded(*history_);
    connect(history_, &QPushButton::clicked, this,
            [this, updater] { openUpdateHistory(*updater, desktop_.workspace()); });
    layout->addWidget(history_, 0, Qt::AlignLeft);
    return widget;
}

QString GeneralSettingsPane::versionText() const {
    const auto bundle = desktop_.bundles().mainBundle();
    const auto version = bundle ? bundle->infoString("CFBundleShortVersionString") : std::nullopt;
    return QStringLiteral("Tavrin ") + QString::fromStdString(version.value_or(""));
}

void GeneralSettingsPane::update() {
    const auto &login = models_.loginItem;
    loginDetail_->setText(text(login.needsApproval() ? loginNeedsApproval : loginDetail));
    loginItems_->setVisible(login.needsApproval());
    loginError_->setVisible(login.error().has_value());
    loginError_->setShownText(ShownText::message(login.error().value_or(std::string())));
    const auto &visibility = models_.visibility;
    hidden_->setVisible(!visibility.showsDockIcon() && !visibility.showsMenuBarIcon());
    if (auto *updater = models_.updater) {
        // The updater's status may carry the server's or the system's words.
        updateStatus_->setText(ShownText::message(updater->statusText()).text());
        updateButton_->setText(QString::fromStdString(updater->actionTitle()));
        updateButton_->setEnabled(!updater->actionDisabled());
    }
}

} // namespace Tavrin
