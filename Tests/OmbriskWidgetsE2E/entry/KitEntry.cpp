// The appearance kit as the program's entry uses it: joins the session, builds the appearance model
// over the standard user defaults and the Dock tile, and hands the process to an audit when one is
// asked for. Otherwise it serves commands: {"select": "<palette>"} chooses a palette as the picker
// does.

#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Ombrisk/Widgets/NativeAppIconArtwork.h"
#include "Ombrisk/Widgets/NativeDockIconAudit.h"
#include "Platform/SimDesktop/DesktopClient.h"
#include "Platform/SimDesktop/Qt/SimDesktopPlatform.h"
#include "Support/CommandLoop.h"

#include <QApplication>

namespace {

std::string evidenceFolder(const QStringList &arguments) {
    const auto at = arguments.indexOf(QStringLiteral("--evidence-dir"));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toStdString() : std::string();
}

} // namespace

int main(int argc, char **argv) {
    auto &desktop = Platform::Simulated::usePlatform();
    QApplication app(argc, argv);
    const auto defaults = desktop.preferences().standard();
    Ombrisk::AppearanceModel appearance(Ombrisk::NativeAccentPalette::terracotta,
                                        std::string(Ombrisk::NativeAccentPalette::standardDefaultsKey),
                                        defaults, &Ombrisk::NativeAppIconArtwork::icon, desktop.dockTile());
    appearance.applyApplicationIcon();
    if (Ombrisk::NativeDockIconAudit::runIfRequested(app.arguments(), appearance,
                                                     evidenceFolder(app.arguments())))
        return app.exec();
    return TestSupport::serveCommands(app, [&](const nlohmann::json &command) {
        const auto palette =
            Ombrisk::NativeAccentPalette::fromRawValue(command.at("select").get<std::string>());
        if (!palette)
            throw std::invalid_argument("no such palette");
        appearance.select(*palette);
        defaults->synchronize();
        return nlohmann::json{{"selection", appearance.selection().rawValue()}};
    });
}
