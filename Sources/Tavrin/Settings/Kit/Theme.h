#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QWidget;

namespace Tavrin {

// The settings window's colours: the system's semantic ones, which follow light and dark
// appearance by themselves, and the accent of the program's palette (`accentColor`), read afresh on
// every call so a palette change shows at the next paint.
namespace Theme {

QColor ink();
QColor muted();
QColor canvas();
// The current palette's colour, as the appearance model holds it.
QColor accent();
// `color` at `opacity`, as a style-sheet value.
QString css(QColor color, double opacity = 1.0);

// A widget with a style sheet keeps the colours the sheet was made with and never hears that the
// application's palette changed; only a top-level window does. So the window tells the widgets
// below it (`followAppearance`), and each runs what it registered.
void followAppearance(QWidget &window);
void onAppearanceChange(QWidget &widget, std::function<void()> action);

enum class Tone { ink, muted };
// Gives `widget` the style sheet that `sheet` makes, now and again after every change of the
// appearance.
void follow(QWidget &widget, std::function<QString()> sheet);
// Text of `font` rules (size, weight) in the colour of `tone`, following the appearance.
void text(QWidget &widget, QString font, Tone tone);

} // namespace Theme

} // namespace Tavrin
