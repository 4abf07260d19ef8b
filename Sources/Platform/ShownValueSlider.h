#pragma once

namespace Platform {

// A slider that shows a value of its own rather than its position: the desktop's Accessibility
// bridge writes a value given through Accessibility here instead of moving the slider to the
// nearest position. The slider places it (on its step, where it has one); one outside its range
// is refused.
class ShownValueSlider {
public:
    virtual ~ShownValueSlider() = default;
    virtual bool setShownValue(double value) = 0;
};

} // namespace Platform
