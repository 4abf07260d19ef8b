/*
 * Builds the trackpad view and keeps it in step with the store. The constructor creates the
 * widgets, connects the store's page, error and device signals to refresh(), and calls refresh()
 * once for the first state. refresh() rereads the store and sets the header, error line, shown
 * body and device line from it; the switch's value follows a signal of its own. edit() opens a
 * MappingEditor on a copy and tracks it in `editor_` and `editing_` until the sheet finishes;
 * saving and deleting are done by the sheet, against the same store.
 */
#include "Tavrin/Settings/Trackpad/SettingsView.h"

#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/ReadingOrder.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Symbols.h"
#include "Tavrin/Settings/Kit/WrappingText.h"
#include "Tavrin/Settings/Trackpad/MappingEditor.h"
#include "Tavrin/Settings/Trackpad/TrackpadMappingList.h"
#include "Tavrin/Settings/Trackpad/TrackpadOptions.h"
#include "Tavrin/Settings/Trackpad/TrackpadRecognition.h"
#include "Tavrin/Settings/Trackpad/TrackpadSidebar.h"
#include "Tavrin/Trackpad/Store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Tavrin {

using SettingsStyle::shownMessage;
using SettingsStyle::text;
using SettingsStyle::Tone;

SettingsView::PageTexts SettingsView::pageTexts(const std::string &page) {
    if (page == Store::mappingsPage)
        return {"手势映射", "轻轻一划，把常用操作交给指尖。"};
    if (page == Store::recognitionPage)
        return {"手势识别", "放下手指，看看 Tavrin 如何感知你的动作。"};
    return {"通用设置", "按你的习惯，调整每一次触控。"};
}

// A negative count means that the system has no touch interface, 0 that no device was found. Only
// the last text has a "%d", which refresh() fills in: 2 devices give "已连接 2 个触控设备".
const char *SettingsView::deviceText(int devices) {
    if (devices < 0)
        return "当前系统不支持触控接口";
    if (devices == 0)
        return "未检测到本机触控板 · 连接后自动检测";
    return "已连接 %d 个触控设备";
}

SettingsView::SettingsView(Platform::Desktop &desktop, Store &store, bool embedded, QWidget *parent)
    : QWidget(parent), desktop_(desktop), store_(store) {
    setMinimumSize(embedded ? minimumEmbeddedSize : minimumStandaloneSize);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!embedded) {
        sidebar_ = new TrackpadSidebar(desktop_, store_);
        layout->addWidget(sidebar_);
        layout->addWidget(SettingsStyle::divider(Qt::Vertical));
        // A window of its own; the embedded page is kept in order by the settings window.
        ReadingOrder::keep(*this);
    }
    // Must come before the connections: mainColumn() creates `switch_` and the labels that
    // follow() and refresh() use.
    layout->addWidget(mainColumn(embedded), 1);
    connect(&store_, &Store::pageChanged, this, &SettingsView::refresh);
    connect(&store_, &Store::errorChanged, this, &SettingsView::refresh);
    connect(&store_, &Store::devicesChanged, this, &SettingsView::refresh);
    follow(switch_, &store_, &Store::enabledChanged);
    refresh();
}

// The window's palette carries the accent, and it does not pass into the sidebar (a widget with a
// style sheet), which is told itself.
void SettingsView::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && sidebar_)
        sidebar_->tint();
}

QWidget *SettingsView::mainColumn(bool embedded) {
    auto *main = new QWidget;
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(22);
    column->addWidget(header());
    error_ = WrappingText::errorLine();
    GesturePageKit::setIdentifier(error_, QStringLiteral("trackpad.error"));
    column->addWidget(error_);
    bodies_ = new QStackedWidget;
    // The list asks for the editor through this callback, so `editing_` and the one-sheet rule
    // stay in edit().
    mappings_ = new TrackpadMappingList(
        store_, [this](const Trelkit::Mapping &m) { edit(m); }, embedded);
    recognition_ = new TrackpadRecognition(store_);
    options_ = new TrackpadOptions(store_, desktop_.workspace(), embedded);
    bodies_->addWidget(mappings_);
    bodies_->addWidget(recognition_);
    bodies_->addWidget(options_);
    column->addWidget(bodies_, 1);
    column->addWidget(statusLine());
    return main;
}

QWidget *SettingsView::header() {
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    QBoxLayout *texts = nullptr;
    QWidget *stack = SettingsStyle::stack(Qt::Vertical, 0, 7, &texts);
    title_ = SettingsStyle::label(QString(), 27, Tone::primary, 700);
    subtitle_ = SettingsStyle::label(QString(), 12, Tone::secondary);
    GesturePageKit::setIdentifier(title_, QStringLiteral("trackpad.title"));
    GesturePageKit::setIdentifier(subtitle_, QStringLiteral("trackpad.subtitle"));
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addWidget(stack, 0, Qt::AlignTop);
    row->addStretch();
    auto *label = SettingsStyle::label(text(switchTitle), 11);
    // Reads and writes go straight to the store, so the view keeps no second copy of the state.
    switch_ = new BoundSwitch(text(switchTitle), {[this] { return store_.enabled(); },
                                                  [this](const bool &on) { store_.setEnabled(on); }});
    GesturePageKit::setIdentifier(switch_, QStringLiteral("trackpad.enabled"));
    auto *toggle = new QHBoxLayout;
    toggle->setContentsMargins(0, 7, 0, 0);
    toggle->addWidget(label);
    toggle->addWidget(switch_);
    row->addLayout(toggle);
    row->setAlignment(toggle, Qt::AlignTop);
    return bar;
}

QWidget *SettingsView::statusLine() {
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    dot_ = new QLabel;
    dot_->setFixedSize(6, 6);
    device_ = SettingsStyle::label(QString(), 11, Tone::secondary);
    const auto bundle = desktop_.bundles().mainBundle();
    const auto version = bundle ? bundle->infoString("CFBundleShortVersionString") : std::nullopt;
    QString format = text("Tavrin %@ · 仅在本机运行");
    // Without a main bundle, or without the version key in it, "%@" is replaced by nothing and the
    // rest of the line stays. QString::arg() would not fill this marker, as it takes only %1 to
    // %99.
    format.replace(QStringLiteral("%@"), QString::fromStdString(version.value_or(std::string())));
    version_ = SettingsStyle::label(format, 11, Tone::secondary);
    // The text beside it says what its colour shows.
    decorative(*dot_);
    GesturePageKit::setIdentifier(device_, QStringLiteral("trackpad.devices"));
    GesturePageKit::setIdentifier(version_, QStringLiteral("trackpad.version"));
    row->addWidget(dot_);
    row->addWidget(device_);
    row->addStretch();
    row->addWidget(version_);
    return line;
}

MappingEditor *SettingsView::editor() const {
    return editor_;
}

QWidget *SettingsView::currentBody() const {
    return bodies_->currentWidget();
}

// One sheet at a time, for one mapping: another mapping replaces it; closing it in any way ends the
// editing, so reopening starts again from the stored mapping.
void SettingsView::edit(const Trelkit::Mapping &mapping) {
    // Closing comes first: a visible dialog emits finished() within close(), and the handler below
    // clears `editing_` and `editor_`. Were `editing_` set earlier, the old sheet's handler would
    // wipe the new mapping.
    if (editor_)
        editor_->close();
    editing_ = mapping;
    auto *editor = new MappingEditor(desktop_, store_, mapping, window());
    // The sheet deletes itself once closed. `editor_` is a QPointer, so it also turns null if the
    // sheet is destroyed without finishing, for instance along with its window.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &QDialog::finished, this, [this, editor] {
        // Only the current sheet may clear the state; a late signal from a replaced one is
        // ignored. The captured pointer is compared, not dereferenced.
        if (editor_ == editor) {
            editing_.reset();
            editor_ = nullptr;
        }
    });
    editor_ = editor;
    // open() shows the sheet window-modal and returns at once, so the outcome arrives through
    // finished() and the store's signals, not here.
    editor->open();
}

void SettingsView::refresh() {
    const std::string &page = store_.page();
    const PageTexts texts = pageTexts(page);
    title_->setText(text(texts.title));
    subtitle_->setText(text(texts.subtitle));
    const auto &error = store_.error();
    error_->setShownText(ShownText::message(error.value_or(std::string())));
    error_->setVisible(error.has_value());
    // Mapping cannot be switched on or off while the store reports an error; errorChanged runs
    // this again once the error is gone.
    switch_->setEnabled(!error.has_value());
    if (page == Store::settingsPage)
        bodies_->setCurrentWidget(options_);
    else if (page == Store::recognitionPage)
        bodies_->setCurrentWidget(recognition_);
    else
        bodies_->setCurrentWidget(mappings_);
    const int devices = store_.devices();
    // Counts below 1 share the orange, so -1 (no interface) and 0 (no device) differ only in the
    // text beside the dot; 1 or more is green.
    dot_->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 3px;")
            .arg(devices < 1 ? QStringLiteral("rgb(255, 149, 0)") : QStringLiteral("rgb(52, 199, 89)")));
    QString deviceLine = text(deviceText(devices));
    deviceLine.replace(QStringLiteral("%d"), QString::number(devices));
    device_->setText(deviceLine);
}

} // namespace Tavrin
