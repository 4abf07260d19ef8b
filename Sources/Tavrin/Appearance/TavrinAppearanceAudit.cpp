#include "Tavrin/Appearance/TavrinAppearanceAudit.h"

#include "Ombrisk/Widgets/NativeDockIconAudit.h"
#include "Tavrin/Shell/LaunchOptions.h"

namespace Tavrin::TavrinAppearanceAudit {

bool run(const QStringList &arguments, QWidget &, InputModel &, Ombrisk::AppearanceModel &appearance) {
    if (arguments.contains(
            QString::fromUtf8(LaunchOptions::isolated.data(), qsizetype(LaunchOptions::isolated.size()))) &&
        Ombrisk::NativeDockIconAudit::runIfRequested(arguments, appearance,
                                                     qEnvironmentVariable("TAVRIN_VERIFY_OUT").toStdString()))
        return true;
    return false;
}

} // namespace Tavrin::TavrinAppearanceAudit
