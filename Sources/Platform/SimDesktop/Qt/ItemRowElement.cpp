/*
 * Identifies a row by its view and row number, and asks the subclass's index each time whether
 * that row still exists.
 */
#include "Platform/SimDesktop/Qt/ItemRowElement.h"

#include <QAbstractItemView>

namespace Platform::Simulated {

ItemRowElement::ItemRowElement(pid_t pid, DesktopElement desktop, QAbstractItemView *view, int row)
    : AccessibilityElement(pid, std::move(desktop), view, 0), row_(row) {}

AccessibilityElement::Control ItemRowElement::control() const {
    // Row 7 of a list cut to five rows gives −1.
    return {widget(), nullptr, index().isValid() ? row_ : -1};
}

bool ItemRowElement::sameAs(const AccessibilityElement &other) const {
    const auto &row = static_cast<const ItemRowElement &>(other);
    return row.widget() == widget() && row.row_ == row_;
}

bool ItemRowElement::alive() {
    return index().isValid();
}

} // namespace Platform::Simulated
