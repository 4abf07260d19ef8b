/*
 * Supplies the theme's colours and keeps what is derived from them current. Actions are stored as
 * `Follower` children of the widgets they serve; a `Watcher` on the window hears the appearance
 * events, finds the followers by object name and runs them. A follower does nothing by itself: its
 * widget must sit under a window given to `followAppearance`.
 */
#include "Tavrin/Settings/Kit/Theme.h"

#include "Tavrin/Shell/AccentColor.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace Tavrin::Theme {

namespace {

constexpr const char *followerName = "tavrin-appearance-follower";

// An action kept with its widget, run after each change of the appearance. A widget has at most
// one style-sheet follower: a later sheet replaces the earlier one instead of racing it.
class Follower : public QObject {
public:
    // Being a child of `widget`, the follower dies with it, so an action may hold a reference to
    // that widget.
    Follower(QWidget &widget, std::function<void()> action, bool sheet = false)
        : QObject(&widget), action_(std::move(action)), sheet_(sheet) {
        setObjectName(QString::fromLatin1(followerName));
    }
    void run() const { action_(); }
    bool isSheet() const { return sheet_; }
    void replace(std::function<void()> action) { action_ = std::move(action); }

private:
    std::function<void()> action_;
    bool sheet_;
};

// Hears of the appearance on a top-level window and tells every follower below it.
class Watcher : public QObject {
public:
    explicit Watcher(QWidget &window) : QObject(&window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)
            for (auto *child : watched->findChildren<QObject *>(QString::fromLatin1(followerName)))
                if (auto *follower = dynamic_cast<Follower *>(child))
                    follower->run();
        // The event is only observed; the window still handles it.
        return false;
    }
};

} // namespace

QColor ink() {
    return QApplication::palette().color(QPalette::WindowText);
}

QColor muted() {
    return QApplication::palette().color(QPalette::PlaceholderText);
}

QColor canvas() {
    return QApplication::palette().color(QPalette::Window);
}

QColor accent() {
    return accentColor();
}

// `opacity` scales the colour's own alpha: alpha 0.5 at opacity 0.5 gives 0.25.
QString css(QColor color, double opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF() * opacity);
}

// The action is not run now, and each call adds another follower.
void onAppearanceChange(QWidget &widget, std::function<void()> action) {
    new Follower(widget, std::move(action));
}

void follow(QWidget &widget, std::function<QString()> sheet) {
    // Applied at once, before `sheet` is moved into the lambda below.
    widget.setStyleSheet(sheet());
    auto apply = [&widget, sheet = std::move(sheet)] { widget.setStyleSheet(sheet()); };
    for (auto *child :
         widget.findChildren<QObject *>(QString::fromLatin1(followerName), Qt::FindDirectChildrenOnly))
        if (auto *follower = dynamic_cast<Follower *>(child); follower && follower->isSheet()) {
            follower->replace(std::move(apply));
            return;
        }
    new Follower(widget, std::move(apply), true);
}

// Call it once per window: a second watcher would run every action twice.
void followAppearance(QWidget &window) {
    new Watcher(window);
}

// `font` must end in a semicolon, since the colour rule is appended to it.
void text(QWidget &widget, QString font, Tone tone) {
    follow(widget, [font = std::move(font), tone] {
        return font + QStringLiteral(" color: %1;").arg(css(tone == Tone::ink ? ink() : muted()));
    });
}

} // namespace Tavrin::Theme
