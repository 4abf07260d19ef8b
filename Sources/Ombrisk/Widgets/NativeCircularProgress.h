#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <chrono>

namespace Ombrisk {

// The kit's activity indicator: an open ring, 12 points square, that turns once every 0.8 s from
// the moment it is first shown, pausing while hidden. It shows activity only, never an amount.
class NativeCircularProgress : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 12;
    static constexpr double lineWidth = 2;
    static constexpr double opacity = 0.75;
    // The drawn part of the outline, as fractions of the full circle.
    static constexpr double arcStart = 0.05;
    static constexpr double arcEnd = 0.8;
    static constexpr std::chrono::milliseconds turn{800};

    explicit NativeCircularProgress(QWidget *parent = nullptr);

    bool isRotating() const { return rotation_.state() == QAbstractAnimation::Running; }
    double angle() const { return angle_; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation rotation_;
    double angle_ = 0;
};

} // namespace Ombrisk
