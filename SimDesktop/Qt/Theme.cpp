/*
 * Supplies Qt with fonts, palettes and a few hints from values fixed at construction plus two
 * atomic appearance flags. sessionSettings() reads the session once, the constructor builds the
 * fonts and both palettes, and palette() then picks one through isDark(). The setters change only
 * the flags, so their caller has to tell Qt when they return true.
 */
#include "SimDesktop/Qt/Theme.h"

#include "SimDesktop/Qt/SessionClient.h"

#include "SimDesktop/Client/Client.h"

#include <QColor>
#include <QKeySequence>
#include <QStringList>
#include <QVariant>

#include <cstdlib>
#include <exception>

namespace SimDesktopQt {

namespace {

QFont pixelFont(const char *family, int pixels) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    return font;
}

QPalette makePalette(bool dark) {
    const QColor window = dark ? QColor(0x32, 0x32, 0x32) : QColor(0xEC, 0xEC, 0xEC);
    const QColor text = dark ? QColor(0xFF, 0xFF, 0xFF, 0xD9) : QColor(0x00, 0x00, 0x00, 0xD9);
    const QColor base = dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xFF, 0xFF, 0xFF);
    const QColor button = dark ? QColor(0x50, 0x50, 0x50) : QColor(0xFF, 0xFF, 0xFF);
    const QColor accent = dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    const QColor disabled = dark ? QColor(0xFF, 0xFF, 0xFF, 0x40) : QColor(0x00, 0x00, 0x00, 0x40);
    QPalette p(text, button, button.lighter(110), window.darker(130), window.darker(110), text, base);
    // The constructor above used its second colour, the button's, for the window role too, so the
    // window colour has to be set afterwards.
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, dark ? QColor(0x2A, 0x2A, 0x2A) : QColor(0xF4, 0xF5, 0xF5));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    // The two-argument setColor writes all colour groups, so these disabled overrides must come
    // last or they would be lost.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

} // namespace

Theme::Settings Theme::sessionSettings() {
    Settings settings;
    // Without a socket in the environment the client is not touched at all, which keeps this call
    // from starting a session.
    const char *socket = std::getenv("SIMDESK_SOCKET");
    if (!socket || !*socket)
        return settings;
    try {
        const auto system = SessionClient::get().settings();
        settings.doubleClickInterval = system.doubleClickInterval;
        settings.dark = system.appearance == "dark";
    } catch (const std::exception &) {
        // The session is unreachable: the defaults still give a usable look.
    }
    return settings;
}

// Both palettes are built up front because palette() returns a pointer into this object; switching
// appearance then only selects the other member.
Theme::Theme(Settings settings)
    : settings_(settings), dark_(settings.dark), systemFont_(pixelFont(SystemFamily, SystemPixelSize)),
      fixedFont_(pixelFont(FixedFamily, SystemPixelSize)), smallFont_(pixelFont(SystemFamily, 11)),
      light_(makePalette(false)), darkPalette_(makePalette(true)) {}

QVariant Theme::themeHint(ThemeHint hint) const {
    switch (hint) {
    case KeyboardScheme:
        return int(QPlatformTheme::MacKeyboardScheme);
    case MouseDoubleClickInterval:
        // Seconds to whole milliseconds; adding 0.5 makes the cast round instead of truncate, so
        // 0.5 s gives 500.
        return int(settings_.doubleClickInterval * 1000 + 0.5);
    case StyleNames:
        return QStringList{QStringLiteral("Fusion")};
    case SystemIconThemeName:
    case SystemIconFallbackThemeName:
        return QString();
    case DialogButtonBoxLayout:
        return int(2); // QDialogButtonBox::MacLayout
    default:
        return QPlatformTheme::themeHint(hint);
    }
}

const QPalette *Theme::palette(Palette type) const {
    if (type != SystemPalette)
        return nullptr;
    return &paletteFor(isDark());
}

const QFont *Theme::font(Font type) const {
    switch (type) {
    case FixedFont:
        return &fixedFont_;
    case SmallFont:
    case MiniFont:
        return &smallFont_;
    default:
        return &systemFont_;
    }
}

// The system's value is stored even while the application's own choice hides it: with appDark_ at
// 0, passing true leaves isDark() false and returns false.
bool Theme::setSystemDark(bool dark) {
    const bool before = isDark();
    dark_ = dark;
    return isDark() != before;
}

bool Theme::setAppDark(std::optional<bool> dark) {
    const bool before = isDark();
    appDark_ = dark ? int(*dark) : -1;
    return isDark() != before;
}

std::optional<bool> Theme::appDark() const {
    const int app = appDark_;
    return app < 0 ? std::nullopt : std::optional<bool>(app == 1);
}

// appDark_ is read once into a local, so a change from another thread cannot fall between the test
// and the comparison.
bool Theme::isDark() const {
    const int app = appDark_;
    return app < 0 ? dark_.load() : app == 1;
}

} // namespace SimDesktopQt
