#include "Tavrin/Settings/Kit/Theme.h"

#include "Tavrin/Shell/AccentColor.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Tavrin::Theme {

namespace {

constexpr const char *followerName = "tavrin-appearance-follower";

// An action kept with its widget, run after each change of the appearance. A widget has at most
// one style-sheet follower: a later sheet replaces the earlier one instead of racing it.
class Follower : public QObject {
public:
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

namespace {

double luminance(QColor c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readable(QColor ink, QColor ground, double least) {
    const QColor far = luminance(ground) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    QColor shown = ink;
    for (int step = 1; step <= 20 && contrast(shown, ground) < least; ++step) {
        const double t = step / 20.0;
        shown = QColor::fromRgbF(float(ink.redF() + (far.redF() - ink.redF()) * t),
                                 float(ink.greenF() + (far.greenF() - ink.greenF()) * t),
                                 float(ink.blueF() + (far.blueF() - ink.blueF()) * t));
    }
    return shown;
}

QString css(QColor color, double opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF() * opacity);
}

void onAppearanceChange(QWidget &widget, std::function<void()> action) {
    new Follower(widget, std::move(action));
}

void follow(QWidget &widget, std::function<QString()> sheet) {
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

void followAppearance(QWidget &window) {
    new Watcher(window);
}

void text(QWidget &widget, QString font, Tone tone) {
    follow(widget, [font = std::move(font), tone] {
        return font + QStringLiteral(" color: %1;").arg(css(tone == Tone::ink ? ink() : muted()));
    });
}

} // namespace Tavrin::Theme
