#include "SimDesktop/Qt/Theme.h"

#include <qpa/qplatformthemeplugin.h>

// The theme alone, for processes that render with another platform (QT_QPA_PLATFORMTHEME=simdesktop).
// Outside the namespace: Q_IMPORT_PLUGIN names the class.
class SimDesktopThemePlugin : public QPlatformThemePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QPlatformThemeFactoryInterface_iid FILE "ThemePlugin.json")

public:
    QPlatformTheme *create(const QString &key, const QStringList &) override {
        if (key.compare(QLatin1String("simdesktop"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new SimDesktopQt::Theme(SimDesktopQt::Theme::sessionSettings());
    }
};

#include "ThemePlugin.moc"
