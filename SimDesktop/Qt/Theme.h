#pragma once

#include <qpa/qplatformtheme.h>

#include <QFont>
#include <QPalette>

#include <atomic>
#include <memory>
#include <optional>

namespace SimDesktopQt {

// The session's look and feel for Qt: the original platform's key bindings, the session's
// double-click interval, a CJK-capable system font sized in pixels (13 points = 13 px, so
// screenshots do not depend on the host's font fallback) and a light or dark palette.
// Usable by our platform plugin and, as the platform theme "simdesktop", under `offscreen`.
class Theme : public QPlatformTheme {
public:
    struct Settings {
        double doubleClickInterval = 0.5; // seconds
        bool dark = false;
    };
    // The session's settings when this process runs in one, else the defaults. Never starts a
    // session of its own.
    static Settings sessionSettings();

    explicit Theme(Settings settings);

    QVariant themeHint(ThemeHint hint) const override;
    const QPalette *palette(Palette type = SystemPalette) const override;
    const QFont *font(Font type = SystemFont) const override;

    // The palette in use follows the effective appearance: the application's own choice when it
    // made one, else the system's. Each setter answers whether the effective appearance changed
    // (the caller then announces it with handleThemeChange).
    bool setSystemDark(bool dark);
    bool setAppDark(std::optional<bool> dark);
    bool isSystemDark() const { return dark_; }
    std::optional<bool> appDark() const;
    bool isDark() const;
    const QPalette &paletteFor(bool dark) const { return dark ? darkPalette_ : light_; }

    static constexpr const char *SystemFamily = "Noto Sans CJK SC";
    static constexpr const char *FixedFamily = "Noto Sans Mono CJK SC";
    static constexpr int SystemPixelSize = 13;

private:
    Settings settings_;
    std::atomic<bool> dark_{false};
    std::atomic<int> appDark_{-1}; // -1 none, 0 light, 1 dark
    QFont systemFont_;
    QFont fixedFont_;
    QFont smallFont_;
    QPalette light_;
    QPalette darkPalette_;
};

} // namespace SimDesktopQt
