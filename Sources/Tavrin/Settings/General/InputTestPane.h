#pragma once

#include "Tavrin/Keyboard/FunctionInputDiagnostics.h"
#include "Tavrin/Settings/Kit/WrappingText.h"
#include "Tavrin/Shell/InputModel.h"

#include <QWidget>

#include <array>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QScrollArea;

namespace Tavrin {

class ElidedLabel;

// The page "输入测试": where the user tries input live — the keyboard engine's latest report, a
// text editor in which the arrow layer and the other rules really act, the Fn diagnostics card and
// a scrolling area for the smoothed wheel. It changes no setting: the taps act on it as on any
// other window, and it only follows the hub and the diagnostics.
class InputTestPane : public QWidget {
public:
    static constexpr const char *title = "动一下，看看发生了什么";
    static constexpr const char *hint = "点击下面的文字，再按 Control + H / J / K / "
                                        "L。这里会真正执行映射；上方显示最近收到的按键和转换结果。";
    static constexpr const char *initialText = "第一行：把光标放在这段文字中。\n第二行：按住 Control，用 H / "
                                               "J / K / L 移动。\n第三行：加上 Shift，检查文字是否被选中。";
    static constexpr const char *editorLabel = "方向键测试文本";
    static constexpr const char *note = "切换到其他应用也可以测试，再回来查看反馈。若反馈没有变化，按键可能被"
                                        "其他工具接管或受系统安全输入限制。";
    static constexpr const char *diagnosticsTitle = "Fn 输入链路诊断";
    static constexpr const char *diagnosticsDetail = "只统计 Fn，不记录普通按键或输入内容。";
    static constexpr const char *restart = "重新开始";
    static constexpr const char *start = "开始诊断";
    static constexpr const char *instruction =
        "开始后切换到微信或豆包，单击和双击 Fn，再回到这里查看各层计数。";
    static constexpr const char *scrollHeading = "滚动这块区域，感受鼠标平滑程度";
    static constexpr int scrollRows = 40;

    // `accent`: the user's palette colour, read by the window when it builds the page.
    InputTestPane(InputModel &input, FunctionInputDiagnostics &diagnostics, QColor accent,
                  QWidget *parent = nullptr);

    // The five layers' rows: title, count text and full detail.
    struct Row {
        QString title;
        QString count;
        QString detail;
    };
    Row row(int index) const;
    QLabel &feedback() const { return *feedback_; }
    QPlainTextEdit &editor() const { return *editor_; }
    QAbstractButton &startButton() const { return *start_; }
    QScrollArea &scrollArea() const { return *scrollArea_; }

protected:
    // Shift-Tab leaves the editor for the control before it; its context menu is the settings' own.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Line {
        QLabel *title;
        QLabel *count;
        ElidedLabel *detail;
    };
    QWidget *buildEditor();
    QWidget *buildDiagnosticsCard(QColor accent);
    QWidget *diagnosticRow(const char *title, Line &line);
    QWidget *buildScrollArea();
    void update();

    InputModel &input_;
    FunctionInputDiagnostics &diagnostics_;
    WrappingText *feedback_ = nullptr;
    QPlainTextEdit *editor_ = nullptr;
    QAbstractButton *start_ = nullptr;
    std::array<Line, 5> lines_{};
    QScrollArea *scrollArea_ = nullptr;
};

} // namespace Tavrin
