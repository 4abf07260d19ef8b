#pragma once

#include "Platform/SimDesktop/Qt/ItemRowElement.h"

class QAbstractItemView;

namespace Platform::Simulated {

// A row of a list (an item view the program gave the list role), as the platform's own lists
// read: titled with the text of its first column and described with what the item is (its
// accessible description, a file's kind; else the title again), selected with the view's
// selection, enabled from its flags, framed where the view draws it. A press or writing
// AXSelected selects it as a click does. The element is the row shown at its place: once the view
// shows another folder or root, it reads, presses and selects what is shown there now, never what
// stood there when it was made (a list's rows are made afresh for every folder it shows).
class ListRowElement : public ItemRowElement {
public:
    ListRowElement(pid_t pid, DesktopElement desktop, QAbstractItemView *view, int row);

protected:
    QModelIndex index() const override;
    Platform::AXError copyHere(const std::string &name, Platform::AXValue &value) override;
    Platform::AXError setHere(const std::string &name, const Platform::AXValue &value) override;
    Platform::AXError performHere(const std::string &action) override;
    std::vector<Platform::AXElementRef> children() override { return {}; }
    Platform::AXElementRef parent() override;

private:
    QAbstractItemView *view() const;
    Platform::AXError select(bool on);
};

} // namespace Platform::Simulated
