#pragma once

#include "Platform/SimDesktop/Qt/ItemRowElement.h"

class QAbstractItemView;
class QComboBox;

namespace Platform::Simulated {

// A row of an open pop-up list (the list of a combo box reads as a menu whose rows are its items):
// a menu item, marked when it is the list's choice and selected while it has the keyboard's
// highlight; a section title (a row without any flag) reads as a heading and is no choice.
class PopUpRowElement : public ItemRowElement {
public:
    PopUpRowElement(pid_t pid, DesktopElement desktop, QAbstractItemView *view, int row);

protected:
    QModelIndex index() const override;
    Platform::AXError copyHere(const std::string &name, Platform::AXValue &value) override;
    Platform::AXError performHere(const std::string &action) override;
    std::vector<Platform::AXElementRef> children() override { return {}; }
    Platform::AXElementRef parent() override;

private:
    QAbstractItemView *view() const;
    QComboBox *combo() const;
};

} // namespace Platform::Simulated
