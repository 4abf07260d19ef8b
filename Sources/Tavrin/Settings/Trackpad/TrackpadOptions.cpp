/*
 * Builds a column of two cards and two notes over a store, with state lines that mirror it. The
 * constructor makes every widget once; after that, the store's device and trust signals run
 * refresh, which rewrites labels and shows or hides the hint, while the slider follows the
 * threshold signal on its own. Button clicks go straight to the store or the workspace and change
 * no label themselves. The two card builders fill the member pointers, so they have to run before
 * the slider is connected and before the first refresh.
 */
#include "Tavrin/Settings/Trackpad/TrackpadOptions.h"

#include "Tavrin/Settings/Kit/BoundSlider.h"
#include "Tavrin/Settings/Kit/Card.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Symbols.h"
#include "Tavrin/Trackpad/Store.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace Tavrin {

using SettingsStyle::text;
using SettingsStyle::Tone;

namespace {

QLabel *titled(const char *title, const char *symbolName) {
    auto *shown =
        SettingsStyle::label(symbol(symbolName) + QStringLiteral("  ") + text(title), 14, Tone::primary, 600);
    // The label's own text begins with the symbol and two spaces, so the bare title is passed
    // separately here.
    readAsTitle(*shown, text(title));
    return shown;
}

QPushButton *button(const char *title, const char *identifier) {
    auto *b = new QPushButton(text(title));
    GesturePageKit::setIdentifier(b, QString::fromLatin1(identifier));
    // Its size set as a font, not a style sheet: a widget with a sheet keeps the palette it was
    // first drawn with, so the button stayed light on a dark page after a switch (and dark on a
    // light one).
    QFont small = b->font();
    small.setPixelSize(12);
    b->setFont(small);
    return b;
}

// A state line, filled in later, with its remedy at the trailing edge.
QLabel *stateRow(QBoxLayout &column, const char *identifier, QPushButton *remedy) {
    // Starts empty: refresh writes the first text before the constructor returns.
    auto *state = SettingsStyle::label(QString(), 12);
    GesturePageKit::setIdentifier(state, QString::fromLatin1(identifier));
    column.addWidget(SettingsStyle::row(state, remedy));
    return state;
}

} // namespace

TrackpadOptions::TrackpadOptions(Store &store, Platform::Workspace &workspace, bool embedded, QWidget *parent)
    : QWidget(parent), store_(store), workspace_(workspace) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(sensitivityCard());
    layout->addWidget(devicesCard(embedded));
    hint_ = SettingsStyle::label(text(noDeviceHint), 12, Tone::secondary);
    hint_->setWordWrap(true);
    GesturePageKit::setIdentifier(hint_, QStringLiteral("trackpad.deviceHint"));
    layout->addWidget(hint_);
    auto *note = SettingsStyle::label(text("支持内置触控板及兼容的 Magic Trackpad。全局触点读取依赖 macOS "
                                           "私有接口，系统升级可能影响兼容性。动作通过辅助功能在本机执行。"),
                                      11, Tone::secondary);
    note->setWordWrap(true);
    layout->addWidget(note);
    // The stretch takes the spare height, so the cards and notes stay together at the top.
    layout->addStretch();
    connect(&store_, &Store::devicesChanged, this, &TrackpadOptions::refresh);
    connect(&store_, &Store::trustedChanged, this, &TrackpadOptions::refresh);
    // slider_ is set by sensitivityCard, so this has to come after that call.
    follow(slider_, &store_, &Store::thresholdChanged);
    // The signals report later changes only; this call fills in the state the store already has.
    refresh();
}

QWidget *TrackpadOptions::sensitivityCard() {
    QBoxLayout *column = nullptr;
    QWidget *content = SettingsStyle::stack(Qt::Vertical, 20, 14, &column);
    column->addWidget(titled(distanceTitle, "slider.horizontal.3"));
    column->addWidget(
        SettingsStyle::label(text("较短的距离更灵敏，较长的距离更不容易误触。"), 12, Tone::secondary));
    // The slider is given a reader and a writer on the store, so the threshold lives there and not
    // in this widget. Its range runs from 0.07 to 0.25.
    slider_ = new BoundSlider(
        text(distanceTitle), minimumThreshold, maximumThreshold,
        {[this] { return store_.threshold(); }, [this](const double &value) { store_.setThreshold(value); }});
    GesturePageKit::setIdentifier(slider_, QStringLiteral("trackpad.threshold"));
    column->addWidget(slider_);
    auto *ends = new QHBoxLayout;
    ends->addWidget(SettingsStyle::label(text("灵敏"), 10, Tone::secondary));
    ends->addStretch();
    ends->addWidget(SettingsStyle::label(text("稳健"), 10, Tone::secondary));
    column->addLayout(ends);
    return card(content);
}

QWidget *TrackpadOptions::devicesCard(bool embedded) {
    QBoxLayout *column = nullptr;
    QWidget *content = SettingsStyle::stack(Qt::Vertical, 20, 12, &column);
    column->addWidget(titled("权限与设备", "checkmark.shield"));
    // In the embedded form trust_ stays null, and refresh has to test for that.
    if (!embedded) {
        auto *permission = button(permissionTitle, "trackpad.permission");
        connect(permission, &QPushButton::clicked, this, [this] { store_.permission(); });
        trust_ = stateRow(*column, "trackpad.trust", permission);
    }
    auto *reconnect = button(reconnectTitle, "trackpad.reconnect");
    connect(reconnect, &QPushButton::clicked, this, [this] { store_.reconnect(); });
    device_ = stateRow(*column, "trackpad.deviceState", reconnect);
    auto *link = button(settingsLinkTitle, "trackpad.systemSettings");
    connect(link, &QPushButton::clicked, this, [this] { workspace_.openURL(trackpadSettingsURL); });
    column->addWidget(link, 0, Qt::AlignLeft);
    return card(content);
}

// The sign carries the meaning: -1 gives the text for an unavailable interface, 0 the one for no
// trackpad found yet, and 2 reads the same as 1, connected.
const char *TrackpadOptions::deviceText(int devices) {
    if (devices >= 1)
        return "触控设备已连接";
    if (devices < 0)
        return "触控接口不可用";
    return "尚未检测到本机触控板 · 连接后自动检测";
}

void TrackpadOptions::refresh() {
    if (trust_)
        trust_->setText(text(store_.trusted() ? "辅助功能已授权" : "辅助功能未授权"));
    device_->setText(text(deviceText(store_.devices())));
    // Only an exact 0 shows the hint. A negative count means the interface is unavailable, and
    // advice on connecting a trackpad would not fit that.
    hint_->setVisible(store_.devices() == 0);
}

} // namespace Tavrin
