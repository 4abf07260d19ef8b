#pragma once

#include <QWidget>

#include <functional>

namespace Tavrin {

// The mark of the standalone trackpad window's brand block: a white hand on a rounded square
// filled with a gradient of the accent, which is read at every paint.
class TrackpadBrandMark : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 44;
    static constexpr double radius = 13;
    static constexpr int glyphPoints = 25;

    explicit TrackpadBrandMark(std::function<QColor()> accent, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QColor()> accent_;
};

} // namespace Tavrin
