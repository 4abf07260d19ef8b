#pragma once

#include "Platform/SimDesktop/Qt/AccessibilityElement.h"

#include <QModelIndex>

class QAbstractItemView;

namespace Platform::Simulated {

// A row of an item view, known by its view and its place: it stands for whatever the view shows
// at that place now, and is gone once nothing stands there. Its kinds say where the row's index is
// found (a list's shown folder, a pop-up's model).
class ItemRowElement : public AccessibilityElement {
public:
    ItemRowElement(pid_t pid, DesktopElement desktop, QAbstractItemView *view, int row);

    Control control() const override;

protected:
    // The row's index in what the view shows now; invalid once the view is gone or shorter.
    virtual QModelIndex index() const = 0;
    int row() const { return row_; }

    bool alive() override;
    bool sameAs(const AccessibilityElement &other) const override;

private:
    int row_;
};

} // namespace Platform::Simulated
