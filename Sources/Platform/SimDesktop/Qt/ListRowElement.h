#pragma once

#include "Platform/SimDesktop/Qt/AccessibilityElement.h"

class QAbstractItemView;
class QModelIndex;

namespace Platform::Simulated {

// A row of a list (an item view the program gave the list role), as the platform's own lists
// read: titled and described with the text of its first column, selected with the view's
// selection, enabled from its flags, framed where the view draws it. A press or writing
// AXSelected selects it as a click does. The element is the row shown at its place: once the view
// shows another folder or root, it reads, presses and selects what is shown there now, never what
// stood there when it was made (a list's rows are made afresh for every folder it shows).
class ListRowElement : public AccessibilityElement {
public:
    ListRowElement(pid_t pid, DesktopElement desktop, QAbstractItemView *view, int row);

    Control control() const override;

protected:
    bool alive() override;
    Platform::AXError copyHere(const std::string &name, Platform::AXValue &value) override;
    Platform::AXError setHere(const std::string &name, const Platform::AXValue &value) override;
    Platform::AXError performHere(const std::string &action) override;
    std::vector<Platform::AXElementRef> children() override { return {}; }
    Platform::AXElementRef parent() override;
    bool sameAs(const AccessibilityElement &other) const override;

private:
    QAbstractItemView *view() const;
    // The row's index in what the view shows now; invalid past its last row.
    QModelIndex shown() const;
    Platform::AXError select(bool on);

    int row_;
};

} // namespace Platform::Simulated
