#pragma once

#include "Tavrin/Keyboard/AppModel.h"
#include "Tavrin/Shell/InputModel.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QToolButton;

namespace Tavrin {

// The settings page's permanent card of the same facts as the banner: the Accessibility trust with
// a way to the system settings, and a collapsed "连接诊断" section with the listening state of both
// taps, reconnect and relaunch.
class PermissionCard : public QFrame {
    Q_OBJECT

public:
    static constexpr const char *statusFormat = "键盘监听：%1 · 鼠标监听：%2";
    static constexpr const char *hint = "已授权但映射无响应时，先重连，再尝试重启。";

    PermissionCard(AppModel &model, InputModel &input, QWidget *parent = nullptr);

    QString trustText() const;
    QString statusText() const;
    bool diagnosticsExpanded() const;
    QPushButton &reconnectButton() { return *reconnect_; }
    QPushButton &restartButton() { return *restart_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void update();
    void identify();

    AppModel &model_;
    InputModel &input_;
    QLabel *trust_;
    QPushButton *systemSettings_;
    QToolButton *disclosure_ = nullptr;
    QWidget *diagnostics_;
    QLabel *status_;
    QPushButton *reconnect_;
    QPushButton *restart_;
};

} // namespace Tavrin
