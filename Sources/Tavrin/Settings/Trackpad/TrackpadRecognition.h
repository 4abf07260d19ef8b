#pragma once

#include <QWidget>

class QLabel;

namespace Tavrin {

class Store;
class TouchCanvas;

// The body of the trackpad page's "识别" page: the fingers resting on the trackpad, live, and the
// last recognised gesture. It only reads the store, whose preview on this page runs no action.
class TrackpadRecognition : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *notice = "此页面仅预览识别结果，不执行映射动作。";

    explicit TrackpadRecognition(Store &store, QWidget *parent = nullptr);

    TouchCanvas &canvas() { return *canvas_; }
    QLabel &lastGesture() { return *lastGesture_; }
    QLabel &feedback() { return *feedback_; }

protected:
    // The window hands its pages the accent through the palette, which a page has once it is shown.
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    Store &store_;
    TouchCanvas *canvas_ = nullptr;
    QLabel *lastGesture_ = nullptr;
    QLabel *feedback_ = nullptr;
    QLabel *notice_ = nullptr;
};

} // namespace Tavrin
