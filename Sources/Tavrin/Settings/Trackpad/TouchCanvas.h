#pragma once

#include "Trelkit/Touch.h"

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <vector>

class QLabel;

namespace Tavrin {

// The stand-in for the trackpad's surface on the recognition page: one marker (a halo and a dot in
// the accent colour) per resting finger, placed from the contact's normalised position. The
// trackpad's y grows upwards, the screen's downwards, so y is flipped here and only here. With no
// contact a placeholder invites the user to put fingers down. Accessibility reads the number of
// contacts as its value.
class TouchCanvas : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 300;
    static constexpr double cornerRadius = 24;
    static constexpr double inset = 22; // the halo's radius: a finger at an edge stays inside
    static constexpr double halo = 44;
    static constexpr double dot = 12;
    static constexpr const char *placeholderText = "将三至五根手指放在触控板上";

    explicit TouchCanvas(QWidget *parent = nullptr);

    void setTouches(std::vector<Trelkit::Touch> touches);
    const std::vector<Trelkit::Touch> &touches() const { return touches_; }
    // The centre of a contact's marker in a canvas of `size`.
    static QPointF markerCentre(const Trelkit::Touch &touch, QSizeF size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<Trelkit::Touch> touches_;
    QWidget *placeholder_ = nullptr;
};

} // namespace Tavrin
