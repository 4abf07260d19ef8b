#pragma once

#include <qpa/qplatformtheme.h>

#include <QFont>
#include <QPalette>

#include <atomic>
#include <memory>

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

    // The system appearance changed; the caller announces it with handleThemeChange.
    void setDark(bool dark);
    bool isDark() const { return dark_; }

    static constexpr const char *SystemFamily = "Noto Sans CJK SC";
    static constexpr const char *FixedFamily = "Noto Sans Mono CJK SC";
    static constexpr int SystemPixelSize = 13;

private:
    Settings settings_;
    std::atomic<bool> dark_{false};
    QFont systemFont_;
    QFont fixedFont_;
    QFont smallFont_;
    QPalette light_;
    QPalette darkPalette_;
};

} // namespace SimDesktopQt
