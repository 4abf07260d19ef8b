#pragma once

#include "Tavrin/Keyboard/AppModel.h"
#include "Tavrin/Shell/InputModel.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace Tavrin {

// A strip across the detail area shown only while input cannot be seen (no Accessibility trust,
// or a tap not listening) and the settings page, which has its own card, is not shown. It offers
// the way out for the case at hand and always the relaunch.
class UnifiedPermissionBanner : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *untrustedTitle = "辅助功能尚未生效，键盘映射无法工作。";
    static constexpr const char *untrustedDetail = "系统中已开启时，请移除旧 Tavrin，再添加当前版本一次。";
    static constexpr const char *notListeningTitle = "权限已授予，输入监听尚未就绪。";
    static constexpr const char *notListeningDetail = "请重试连接；仍未生效时重新启动 Tavrin。";

    UnifiedPermissionBanner(AppModel &model, InputModel &input, QWidget *parent = nullptr);

    // Whether the banner should show now.
    static bool wanted(const AppModel &model, const InputModel &input);
    QString titleText() const;
    QPushButton &openSettingsButton() { return *openSettings_; }
    QPushButton &retryButton() { return *retry_; }
    QPushButton &restartButton() { return *restart_; }

private:
    void update();
    void identify();

    AppModel &model_;
    InputModel &input_;
    QLabel *symbol_;
    QLabel *title_;
    QLabel *detail_;
    QPushButton *openSettings_;
    QPushButton *retry_;
    QPushButton *restart_;
};

} // namespace Tavrin
