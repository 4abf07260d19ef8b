/*
 * Builds the card once, then redraws its changing parts from the storage whenever that signals. A
 * click or menu choice goes straight to a storage or workspace call and sets no label itself; the
 * result comes back through the directory, error or file-work signal into `update`. The switch is
 * refreshed separately, by following the directory signal. The builders fill the member pointers
 * that `update` dereferences, so they all have to run before its first call.
 */
#include "Tavrin/Settings/General/ConfigurationPane.h"

#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/Card.h"
#include "Tavrin/Settings/Kit/DisclosureButton.h"
#include "Tavrin/Settings/Kit/ElidedLabel.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Settings/Kit/WrappingText.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace Tavrin {

using namespace SettingsStyle;

// The storage, workspace and paths are kept as references and used by later clicks and signals, so
// they must outlive the pane.
ConfigurationPane::ConfigurationPane(ConfigurationStorage &storage, Platform::Workspace &workspace,
                                     const Platform::SystemPaths &paths, QWidget *parent)
    : QWidget(parent), storage_(storage), workspace_(workspace), paths_(paths) {
    QBoxLayout *layout = nullptr;
    auto *content = stack(Qt::Vertical, 20, 16, &layout);
    // The switch shows only what the storage holds: a refused or unfinished move reads back as it is.
    iCloud_ = follow(new BoundSwitch(text(iCloudTitle), {[this] { return storage_.usesICloud(); },
                                                         [this](const bool &on) { storage_.setICloud(on); }}),
                     &storage_, &ConfigurationStorage::directoryChanged);
    auto *iCloudRow = row(label(text(iCloudTitle), 13), iCloud_);
    iCloudRow->setToolTip(text(iCloudHelp));
    iCloud_->setToolTip(text(iCloudHelp));
    GesturePageKit::setIdentifier(iCloud_, QStringLiteral("config.iCloud"));
    layout->addWidget(iCloudRow);
    layout->addWidget(divider());
    layout->addWidget(buildFolderRow());
    layout->addWidget(divider());
    layout->addWidget(buildFileRow());
    layout->addWidget(buildNote());
    layout->addWidget(buildUnderWayRow());
    error_ = WrappingText::errorLine();
    GesturePageKit::setIdentifier(error_, QStringLiteral("config.error"));
    layout->addWidget(error_);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card(content));
    // All three signals lead to the same full refresh, so the order in which the storage emits
    // them does not matter.
    connect(&storage_, &ConfigurationStorage::directoryChanged, this, &ConfigurationPane::update);
    connect(&storage_, &ConfigurationStorage::errorChanged, this, &ConfigurationPane::update);
    connect(&storage_, &ConfigurationStorage::fileWorkChanged, this, &ConfigurationPane::update);
    // The first call fills in the folder and any work or error that was there before the pane
    // connected. It comes after the layouts are in place because showing a widget that still has
    // no parent would open it as a window of its own.
    update();
}

QWidget *ConfigurationPane::buildFolderRow() {
    path_ = new ElidedLabel;
    SettingsStyle::style(*path_, 11, Tone::secondary);
    GesturePageKit::setIdentifier(path_, QStringLiteral("config.folder"));
    auto *texts = titleAndDetail(text(folderTitle), path_);
    auto *manage = new QToolButton;
    manage->setText(text(manageTitle));
    manage->setAccessibleName(text(manageTitle));
    manage->setPopupMode(QToolButton::InstantPopup);
    manage->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A pull-down's arrow goes beside its title; the style would tuck a small one into the
    // button's lower-right corner, where it reads as a stray mark. Given again at each change of
    // the appearance: a button with a style sheet keeps the palette it was first drawn with.
    Theme::follow(*manage, [] {
        return QStringLiteral("QToolButton::menu-indicator { subcontrol-origin: padding;"
                              " subcontrol-position: right center; right: 6px; }");
    });
    GesturePageKit::setIdentifier(manage, QStringLiteral("config.manage"));
    // `setMenu` does not take ownership, so the menu is made a child of the button and is deleted
    // with it.
    menu_ = new QMenu(manage);
    // Passing `this` as the context ties each action's connection to the pane, so the captured
    // pointer is not used after the pane is destroyed.
    auto item = [this](const char *title, const char *identifier, auto action) {
        GesturePageKit::setIdentifier(menu_->addAction(text(title), this, action),
                                      QString::fromLatin1(identifier));
    };
    item(changeFolder, "config.changeFolder", [this] { storage_.chooseDirectory(); });
    item(revealInFinder, "config.reveal", [this] { storage_.reveal(); });
    item(reloadTitle, "config.reload", [this] { storage_.reload(); });
    menu_->addSeparator();
    // The backups stay local whichever folder holds the configuration; a folder not made yet (no
    // backup so far) opens nothing, silently.
    item(showBackups, "config.backups", [this] { workspace_.openFile(storage_.backupsFolder().string()); });
    manage->setMenu(menu_);
    SettingsStyle::padded(*manage);
    auto *widget = row(texts, manage);
    // The texts take all the spare width, leaving the button at its own size however long the path
    // is. The cast is unchecked and relies on `row` giving its widget a box layout.
    static_cast<QBoxLayout *>(widget->layout())->setStretchFactor(texts, 1);
    return widget;
}

QWidget *ConfigurationPane::buildFileRow() {
    import_ = new QPushButton(text(importTitle));
    export_ = new QPushButton(text(exportTitle));
    GesturePageKit::setIdentifier(import_, QStringLiteral("config.import"));
    GesturePageKit::setIdentifier(export_, QStringLiteral("config.export"));
    connect(import_, &QPushButton::clicked, this, [this] { storage_.importConfiguration(); });
    connect(export_, &QPushButton::clicked, this, [this] { storage_.exportConfiguration(); });
    QBoxLayout *buttons = nullptr;
    // The two buttons are grouped into one widget because `row` is given a single widget to set
    // beside the label.
    auto *pair = stack(Qt::Horizontal, 0, 8, &buttons);
    buttons->addWidget(import_);
    buttons->addWidget(export_);
    return row(label(text(fileTitle), 13), pair);
}

// An import or export whose file is on a slow share says so meanwhile, naming the folder, and may be
// stopped.
QWidget *ConfigurationPane::buildUnderWayRow() {
    underWay_ = new WrappingText(11, Tone::secondary);
    GesturePageKit::setIdentifier(underWay_, QStringLiteral("config.underWay"));
    stop_ = new QPushButton(text(stopTitle));
    GesturePageKit::setIdentifier(stop_, QStringLiteral("config.stop"));
    // This only asks the storage to stop. The row stays until the storage reports no file work and
    // `update` hides it.
    connect(stop_, &QPushButton::clicked, this, [this] { storage_.stopFileWork(); });
    QBoxLayout *layout = nullptr;
    underWayRow_ = stack(Qt::Horizontal, 0, 8, &layout);
    layout->addWidget(underWay_, 1);
    // Aligned to the top, the button stays level with the first line when the message wraps onto
    // several.
    layout->addWidget(stop_, 0, Qt::AlignTop);
    underWayRow_->setVisible(false);
    return underWayRow_;
}

QWidget *ConfigurationPane::buildNote() {
    QBoxLayout *layout = nullptr;
    auto *group = stack(Qt::Vertical, 0, 0, &layout);
    note_ = label(text(noteText), 11, Tone::secondary);
    note_->setWordWrap(true);
    // The gap above the text is the note's own margin, so it disappears together with the note
    // when that is hidden.
    note_->setContentsMargins(0, 6, 0, 0);
    // The button takes the note by reference, so the note has to be created first.
    disclosure_ = new DisclosureButton(text(noteTitle), *note_);
    GesturePageKit::setIdentifier(disclosure_, QStringLiteral("config.note"));
    SettingsStyle::style(*disclosure_, 11, Tone::secondary);
    // Without the alignment the button would be stretched across the whole width of the card.
    layout->addWidget(disclosure_, 0, Qt::AlignLeft);
    layout->addWidget(note_);
    return group;
}

// Hides `QWidget::update`: a plain `update()` in this class refreshes the texts and rows instead
// of scheduling a repaint. It reads everything afresh from the storage, so calling it again at any
// time is harmless.
void ConfigurationPane::update() {
    path_->setFullText(
        ShownText::keepingEnds(QString::fromStdString(paths_.sessionPath(storage_.directory().string()))));
    const auto work = storage_.fileWork();
    // Hiding the row takes the message and the stop button with it, whatever the button's own
    // visibility is set to next.
    underWayRow_->setVisible(work.has_value());
    // Work can be under way without being stoppable; the message then stands without a button.
    stop_->setVisible(storage_.fileWorkStoppable());
    // With no work the text is rebuilt from an empty string, so the last message is not left in
    // the hidden row. The error line below does the same.
    underWay_->setShownText(ShownText::message(paths_.sessionText(work.value_or(std::string()))));
    const auto &error = storage_.error();
    error_->setVisible(error.has_value());
    error_->setShownText(ShownText::message(paths_.sessionText(error.value_or(std::string()))));
}

} // namespace Tavrin
