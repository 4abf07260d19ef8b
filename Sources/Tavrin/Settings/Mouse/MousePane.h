#pragma once

#include "Platform/Desktop.h"

#include <QWidget>

namespace Tavrin {

class BoundSegmentedControl;
class InputModel;

// The mouse page: a picker between the scrolling section and the mouse-gesture section; any section
// value other than "滚动设置" shows the gestures.
class MousePane : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *pickerTitle = "鼠标设置";

    MousePane(Platform::Desktop &desktop, InputModel &input, QWidget *parent = nullptr);

    BoundSegmentedControl &picker() { return *picker_; }
    QWidget &section() { return *section_; }

private:
    void showSection();

    Platform::Desktop &desktop_;
    InputModel &input_;
    BoundSegmentedControl *picker_ = nullptr;
    QWidget *section_ = nullptr;
    bool gestures_ = false;
};

} // namespace Tavrin
