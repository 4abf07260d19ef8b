#pragma once

#include <qpa/qplatformclipboard.h>
#include <qpa/qplatformintegration.h>

#include <memory>

namespace SimDesktopQt {

class Theme;
class WindowSystem;

// The platform `simdesktop`: windows, screens, activation and input come from the session's
// desktop server over this process's one connection; pixels are rendered in memory.
class Integration : public QPlatformIntegration {
public:
    Integration();
    ~Integration() override;

    void initialize() override;
    bool hasCapability(Capability capability) const override;
    QPlatformWindow *createPlatformWindow(QWindow *window) const override;
    QPlatformBackingStore *createPlatformBackingStore(QWindow *window) const override;
    QAbstractEventDispatcher *createEventDispatcher() const override;
    QPlatformFontDatabase *fontDatabase() const override;
    QStringList themeNames() const override;
    QPlatformTheme *createPlatformTheme(const QString &name) const override;
    Qt::KeyboardModifiers queryKeyboardModifiers() const override;
    QVariant styleHint(StyleHint hint) const override;
    QPlatformClipboard *clipboard() const override;

private:
    std::unique_ptr<WindowSystem> system_;
    mutable std::unique_ptr<QPlatformFontDatabase> fonts_;
    mutable std::unique_ptr<QPlatformClipboard> clipboard_;
};

} // namespace SimDesktopQt
