#pragma once

#include "Platform/AXElement.h"

#include <QString>

#include <string>

class QWidget;

// What a text field (`QLineEdit`, `QTextEdit`, `QPlainTextEdit`) answers and takes through
// Accessibility, as the platform's text fields do: its text typed over whole, and the text
// attributes (the selection, its range, the count of characters, the caret's line, the range in
// view, the placeholder) over the whole text it holds, whatever it lays out. A field that holds
// more than it lays out says so by its type (`Platform::HeldTextField`, `Platform::HeldTextArea`).
// Ranges and counts are UTF-16 units, as the platform counts them.
namespace Platform::Simulated::TextFields {

bool isTextField(const QWidget *w);
// All the field holds, an empty text included.
QString wholeText(const QWidget &field);
// AXValue written: the text typed over all the field held.
Platform::AXError type(QWidget &field, const Platform::AXValue &value);
// Whether `name` is a text attribute a field answers (AXSelectedText, AXSelectedTextRange …).
bool answers(const std::string &name);
Platform::AXError copy(QWidget &field, const std::string &name, Platform::AXValue &value);
// AXSelectedTextRange written: a range of the whole text selected.
Platform::AXError select(QWidget &field, const Platform::AXValue &value);

// A label the pointer selects in (a row's note): it answers its selection as a field does (the
// selected text, its range, the count of characters), over the text it is read as.
bool isSelectableText(const QWidget *w);
Platform::AXError copySelected(const QWidget &text, const std::string &name, Platform::AXValue &value);

} // namespace Platform::Simulated::TextFields
