/*
 * Shows the rows that belong to one action and rebuilds them when the action changes. setAction()
 * drops a pending bundle reading and calls build(), which replaces the rows and resets the
 * pointers to their controls; refresh() then fills whichever controls exist from the bindings. The
 * two choosers are coroutines that write through the bindings and refresh. An application choice
 * passes through reading_ first, so its path and bundle identifier are written together once the
 * bundle has been read.
 */
#include "Tavrin/Settings/Rules/ActionParameters.h"

#include "Base/Files.h"
#include "Platform/Desktop.h"
#include "Tavrin/Scopes/ApplicationScopeSource.h"
#include "Tavrin/Settings/Kit/AppIcon.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/ShownText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace Tavrin {

namespace {

using SettingsStyle::Tone;

// The bundle's last path component without its extension; a path that ends in a slash names the
// same bundle.
QString applicationName(const std::string &path) {
    std::string name = Base::Files::lastPathComponent(path);
    // The extra 1 is the dot: "Example.app" has 11 characters and its extension 3, so 7 remain,
    // "Example".
    const std::string extension = Base::Files::pathExtension(path);
    if (!extension.empty())
        name.resize(name.size() - extension.size() - 1);
    return QString::fromStdString(name);
}

constexpr int iconSide = 32;

QLabel *parameterCaption(const char *text) {
    auto *label = SettingsStyle::label(SettingsStyle::text(text), 11, Tone::secondary);
    label->setWordWrap(true);
    return label;
}

QPushButton *button(const char *title) {
    auto *pushButton = new QPushButton(SettingsStyle::text(title));
    // In a dialog, push buttons are auto-default unless told otherwise, and Return could then open
    // a file panel.
    pushButton->setAutoDefault(false);
    return pushButton;
}

} // namespace

// reading_ is the last member, so it is built after the others and destroyed before them; its
// callback runs refresh(), which uses the bindings and the control pointers.
ActionParameters::ActionParameters(Platform::Desktop &desktop, Bindings bindings, QWidget *parent)
    : QWidget(parent), desktop_(desktop), bindings_(std::move(bindings)), layout_(new QVBoxLayout(this)),
      reading_(desktop, [this] { refresh(); }) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
}

std::optional<std::string> ActionParameters::note(Domvel::Action action) {
    using enum Domvel::Action::Case;
    switch (action) {
    case restoreLayout:
        return "恢复本次运行中，这个窗口连续调整前的位置与大小；恢复后开始记录下一次布局。";
    case nextDisplay:
    case previousDisplay:
        return "按屏幕位置从左到右循环移动，保留窗口相对位置和大小。需要两块独立显示器。";
    case volumeUp:
    case volumeDown:
    case mute:
    case playPause:
    case previousTrack:
    case nextTrack:
        // Volume and media keys share these cases; repeatsWhileHeld() picks the text, so an action
        // that repeats gets the volume note and the others the once-per-press note.
        return action.repeatsWhileHeld() ? "长按快捷键可连续调整音量，效果取决于当前输出设备。"
                                         : "每次按下执行一次，作用于系统当前媒体播放目标。";
    case showDesktopFiles:
    case hideDesktopFiles:
        return "切换桌面文件显示会重新启动访达。";
    default:
        return std::nullopt;
    }
}

void ActionParameters::setAction(Domvel::Action action) {
    // action_ starts empty and so differs from any action: the first call always builds. Later
    // calls with the same action leave the rows alone, along with the focus and cursor in the text
    // field.
    if (action_ == action)
        return;
    action_ = action;
    // Dropped before the rebuild, so that a bundle chosen for the previous action does not write
    // its result into the bindings afterwards.
    reading_.drop();
    build();
}

// Needs action_ to be set, as it is dereferenced without a test. The old rows are deleted at once,
// not later, so this must not be reached from a signal sent by one of their own controls.
void ActionParameters::build() {
    while (auto *item = layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These controls were children of the deleted rows. refresh() takes a non-null pointer to mean
    // that the control exists, so each is reset before the new rows are made.
    icon_ = nullptr;
    name_ = nullptr;
    hide_ = nullptr;
    resource_ = nullptr;
    if (*action_ == Domvel::Action::openApplication) {
        layout_->addWidget(applicationRow());
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        hide_ = new BoundSwitch(SettingsStyle::text(hideOnRepeatTitle), bindings_.hideOnRepeat);
        GesturePageKit::setIdentifier(hide_, QStringLiteral("actionParameters.hideOnRepeat"));
        line->addWidget(hide_);
        line->addWidget(parameterCaption(hideOnRepeatTitle));
        line->addStretch();
        layout_->addWidget(row);
    } else if (*action_ == Domvel::Action::openResource) {
        layout_->addWidget(resourceRow());
    } else if (const auto text = note(*action_)) {
        layout_->addWidget(parameterCaption(text->c_str()));
    }
    // An action with neither controls nor a note leaves the layout empty; hiding the widget then
    // keeps it from taking up spacing in its host's layout.
    setVisible(layout_->count() > 0);
    refresh();
}

// Creates name_ without text; build() calls refresh() once the row is in place, and that sets the
// name and adds the icon.
QWidget *ActionParameters::applicationRow() {
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    name_ = SettingsStyle::label(QString(), 13);
    GesturePageKit::setIdentifier(name_, QStringLiteral("actionParameters.application"));
    texts->addWidget(name_);
    texts->addWidget(parameterCaption("未运行时启动，已运行时切到前台"));
    line->addLayout(texts);
    line->addStretch();
    auto *choose = button(chooseApplicationTitle);
    GesturePageKit::setIdentifier(choose, QStringLiteral("actionParameters.chooseApplication"));
    connect(choose, &QPushButton::clicked, this, [this] { chooseApplication(); });
    line->addWidget(choose);
    return row;
}

QWidget *ActionParameters::resourceRow() {
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    resource_ = new BoundLineEdit(SettingsStyle::text(resourcePlaceholder), bindings_.resource);
    // Titled by the action it serves, shown in the picker above it, as the other fields are titled
    // by their labels; the example stays its placeholder.
    resource_->setAccessibleName(
        SettingsStyle::text(std::string(Domvel::Action(Domvel::Action::openResource).title())));
    GesturePageKit::setIdentifier(resource_, QStringLiteral("actionParameters.resource"));
    line->addWidget(resource_, 1);
    auto *choose = button(chooseResourceTitle);
    GesturePageKit::setIdentifier(choose, QStringLiteral("actionParameters.chooseResource"));
    connect(choose, &QPushButton::clicked, this, [this] { chooseResource(); });
    line->addWidget(choose);
    return row;
}

void ActionParameters::refresh() {
    if (hide_)
        hide_->refresh();
    if (resource_)
        resource_->refresh();
    // name_ exists only in the application row, so for other actions the work ends here.
    if (!name_)
        return;
    const auto resource = bindings_.resource.read();
    // A reading in progress takes precedence over the stored target: the name shows the waiting
    // text until the reading ends, then the stored application or the "none chosen" text.
    const auto waiting = reading_.waiting();
    name_->setText(
        waiting ? ShownText::around(SettingsStyle::text(ScopeReading::waitingText), ShownText::line(*waiting))
                      .text()
        : resource.empty() ? SettingsStyle::text(noApplication)
                           : SettingsStyle::bounded(applicationName(resource)));
    // The icon is made anew for the chosen bundle, before the name column.
    delete icon_;
    // Reset at once, because the return for an empty resource would otherwise leave a dangling
    // pointer for the next refresh to delete.
    icon_ = nullptr;
    if (resource.empty())
        return;
    icon_ = new AppIcon(desktop_, LunketCore::AppScope{"", "", resource});
    icon_->setFixedSize(iconSide, iconSide);
    // name_ sits in a nested column layout, but its parent widget is the row, whose own layout is
    // the QHBoxLayout from applicationRow(); the cast depends on that.
    static_cast<QHBoxLayout *>(name_->parentWidget()->layout())->insertWidget(0, icon_);
}

QCoro::Task<void> ActionParameters::chooseApplication() {
    QPointer<ActionParameters> self(this);
    const auto urls = co_await ApplicationScopeSource::choose(desktop_, "选择目标应用", false);
    // The widget may be gone once the panel closes. An empty choice returns before drop(), so
    // cancelling leaves an earlier reading running.
    if (!self || urls.empty())
        co_return;
    reading_.drop();
    reading_.start({urls.front()}, [this, url = urls.front()](const ScopeReading::Scopes &scopes) {
        // No scope came from the bundle: neither binding is written, and the previous target stays
        // whole.
        if (!scopes.front())
            return;
        bindings_.resource.write(QUrl(QString::fromStdString(url)).toLocalFile().toStdString());
        bindings_.applicationBundleID.write(scopes.front()->id);
        refresh();
    });
}

QCoro::Task<void> ActionParameters::chooseResource() {
    QPointer<ActionParameters> self(this);
    Platform::FilePanelOptions options;
    options.files = true;
    options.folders = true;
    const auto chosen = co_await desktop_.filePanels().chooseOpen(std::move(options));
    // Three ways to end without a write: the widget was destroyed during the wait, the panel gave
    // no result, or it gave an empty list.
    if (!self || !chosen || chosen->empty())
        co_return;
    bindings_.resource.write(chosen->front());
    refresh();
}

} // namespace Tavrin
