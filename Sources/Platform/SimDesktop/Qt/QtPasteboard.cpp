#include "Platform/SimDesktop/Qt/QtPasteboard.h"

#include "SimDesktop/Qt/Clipboard.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformintegration.h>

namespace Platform::Simulated {

void QtPasteboard::whenCopied(std::function<void(bool taken)> answered) {
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    if (auto *clipboard =
            integration ? dynamic_cast<SimDesktopQt::Clipboard *>(integration->clipboard()) : nullptr)
        clipboard->whenCopied(std::move(answered));
    else
        answered(true); // a toolkit without the desktop's pasteboard keeps every copy in the process
}

} // namespace Platform::Simulated
