/*
 * Turns symbol names into text glyphs and tells Accessibility how to treat the widgets that show
 * them. The glyph lookup stands alone; the other two functions only set properties on the widget
 * they are given and leave its visible text as it is.
 */
#include "Tavrin/Settings/Kit/Symbols.h"
#include "Platform/AccessibilityProperties.h"

#include <QLabel>

#include <map>
#include <string>

namespace Tavrin {

QString symbol(std::string_view name) {
    // Built once, at the first call. `std::less<>` lets `find` compare a `string_view` with the
    // keys directly, without making a `std::string` for each lookup.
    static const std::map<std::string, const char *, std::less<>> glyphs{
        {"app", "▢"},
        {"arrow.down", "↓"},
        {"arrow.down.right.and.arrow.up.left", "⤡"},
        {"arrow.left", "←"},
        {"arrow.right", "→"},
        {"arrow.up", "↑"},
        {"arrow.up.and.down.and.arrow.left.and.right", "✥"},
        {"arrow.up.arrow.down", "↕"},
        {"arrow.up.left.and.arrow.down.right", "⤢"},
        {"checkmark.shield", "✓"},
        {"computermouse", "◉"},
        {"cursorarrow.click", "⌖"},
        {"cursorarrow.motionlines", "➶"},
        {"exclamationmark.triangle.fill", "⚠"},
        {"gearshape", "⚙"},
        {"hand.draw", "☝"},
        {"hand.draw.fill", "☝"},
        {"hand.point.left", "☜"},
        {"hand.point.right", "☞"},
        {"hand.point.up.left", "☝"},
        {"hand.raised", "☝"},
        {"hand.raised.fill", "☝"},
        {"hand.tap", "☝"},
        {"hand.tap.fill", "☝"},
        {"info.circle", "ⓘ"},
        {"keyboard", "⌨"},
        {"plus", "+"},
        {"rectangle.3.group", "❏"},
        {"scribble.variable", "∿"},
        {"slider.horizontal.3", "☰"},
        {"sparkles", "✦"},
        {"square.grid.2x2", "▦"},
        {"square.grid.2x2.fill", "▦"},
        {"waveform.path", "∿"},
    };
    const auto found = glyphs.find(name);
    return QString::fromUtf8(found == glyphs.end() ? "·" : found->second);
}

// Read by the desktop's Accessibility bridge.
void decorative(QWidget &widget, bool decorates) {
    // Passing false stores false rather than removing the property.
    widget.setProperty(Platform::AccessibilityProperties::ignored, decorates);
}

void readAsTitle(QLabel &label, const QString &title) {
    // The title goes into both the name and the value, while `text()` still holds the glyph, so a
    // changed title needs another call here.
    label.setAccessibleName(title);
    label.setProperty(Platform::AccessibilityProperties::value, title);
}

} // namespace Tavrin
