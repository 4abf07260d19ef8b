#pragma once

#include <QString>

#include <string_view>

class QLabel;
class QWidget;

namespace Tavrin {

// The system symbols the settings pages name, drawn by us as the nearest text glyph (the shell draws
// its module symbols the same way); an unknown name draws as a middle dot.
QString symbol(std::string_view name);

// A widget that only decorates (a glyph beside a title, a picture beside a text that says the same,
// a label while it is empty) is no element for Accessibility: a screen reader would read "⌨" before
// every title. `decorates` false makes it one again.
void decorative(QWidget &widget, bool decorates = true);
// A label that shows a glyph before `title` reads as the title alone.
void readAsTitle(QLabel &label, const QString &title);

} // namespace Tavrin
