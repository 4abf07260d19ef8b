#pragma once

#include "Platform/Desktop.h"

#include <QWidget>

class QHBoxLayout;

namespace Tavrin {

class ApplicationDropTarget;
class BoundCombo;
class BoundSegmentedControl;
class SettingsView;
class Store;

// The trackpad page: a control row with the page picker, the scope picker and the add-application
// menu (the whole row takes dropped application bundles), above the trackpad gesture view.
class TouchpadPane : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *pagePickerTitle = "页面";
    static constexpr const char *scopePickerTitle = "应用";

    TouchpadPane(Platform::Desktop &desktop, Store &store, QWidget *parent = nullptr);

    BoundSegmentedControl &pagePicker() { return *pages_; }
    BoundCombo &scopePicker() { return *scopes_; }
    SettingsView &view() { return *view_; }
    ApplicationDropTarget &dropTarget() { return *drop_; }

private:
    QWidget *controlRow();
    void rebuildScopes();

    Platform::Desktop &desktop_;
    Store &store_;
    ApplicationDropTarget *drop_ = nullptr;
    QHBoxLayout *row_ = nullptr;
    BoundSegmentedControl *pages_ = nullptr;
    BoundCombo *scopes_ = nullptr;
    SettingsView *view_ = nullptr;
};

} // namespace Tavrin
