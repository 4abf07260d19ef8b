/*
 * Lets Qt's plugin loader create the integration when the requested platform is "simdesktop" in
 * any letter case. Another key gets a null pointer, and the caller owns the object returned.
 */
#include "SimDesktop/Qt/Integration.h"

#include <qpa/qplatformintegrationplugin.h>

// Outside the namespace: Q_IMPORT_PLUGIN names the class.
class SimDesktopIntegrationPlugin : public QPlatformIntegrationPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QPlatformIntegrationFactoryInterface_iid FILE "IntegrationPlugin.json")

public:
    QPlatformIntegration *create(const QString &key, const QStringList &) override {
        if (key.compare(QLatin1String("simdesktop"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new SimDesktopQt::Integration();
    }
};

#include "IntegrationPlugin.moc"
