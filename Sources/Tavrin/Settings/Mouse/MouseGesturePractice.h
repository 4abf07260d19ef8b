#pragma once

#include "Tavrin/Settings/Mouse/RecordedMouseGesture.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace Tavrin {

class MouseGestureTap;
class PracticeCanvas;

// The sheet on which one stroke is drawn with the right or middle button. Without `onUse` it is the
// practice sheet ("练习手势", one button "完成"); with it, the recording sheet of a rule editor, whose
// "使用此手势" hands the held recording on and closes. While it is on screen the mouse-gesture tap is
// in practice mode, so strokes in the program's own windows reach the canvas and run no action;
// every way of closing ends practice mode with it.
class MouseGesturePractice : public QDialog {
    Q_OBJECT

public:
    using Use = std::function<void(const RecordedMouseGesture &)>;

    static constexpr const char *recordTitle = "录制鼠标手势";
    static constexpr const char *practiceTitle = "练习手势";
    static constexpr const char *hint =
        "按住右键一笔画出你的轨迹，松开结束。支持字母、曲线和折线；这里不执行动作，Esc 清除。";
    static constexpr const char *initialResult = "在画板内按住右键或中键绘制，松开查看识别结果。";
    static constexpr const char *cancelTitle = "取消";
    static constexpr const char *doneTitle = "完成";
    static constexpr const char *useTitle = "使用此手势";
    static constexpr const char *useIdentifier = "mouse-gesture-use";
    static constexpr QSize canvasSize{560, 300};

    // `tap` (may be null) is put in practice mode while the sheet is shown.
    MouseGesturePractice(double minimumDistance, Use onUse, MouseGestureTap *tap, QWidget *parent = nullptr);
    ~MouseGesturePractice() override;

    PracticeCanvas &canvas() { return *canvas_; }
    QString result() const;
    const std::optional<RecordedMouseGesture> &recorded() const { return recorded_; }
    // Null in practice mode.
    QPushButton *useButton() { return use_; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showResult(const QString &status, const std::optional<RecordedMouseGesture> &recorded);
    void useRecording();
    void setPracticeMode(bool on);

    Use onUse_;
    MouseGestureTap *tap_;
    PracticeCanvas *canvas_ = nullptr;
    QLabel *result_ = nullptr;
    QPushButton *use_ = nullptr;
    std::optional<RecordedMouseGesture> recorded_;
    bool practicing_ = false;
};

} // namespace Tavrin
