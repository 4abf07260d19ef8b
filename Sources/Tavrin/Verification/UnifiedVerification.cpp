#include "Tavrin/Verification/UnifiedVerification.h"

#include "Base/Error.h"
#include "Base/Files.h"

#include <QBuffer>
#include <QLayout>
#include <QPixmap>
#include <QWidget>

#include <iostream>

namespace Tavrin {

void UnifiedVerification::capture(QWidget &window, const std::filesystem::path &file) {
    const auto unwritable = [&] {
        return Base::DomainError(captureDomain, fileWriteUnknown, "无法写入截图：" + file.string());
    };
    if (window.size().isEmpty())
        throw unwritable();
    if (window.layout())
        window.layout()->activate();
    const QPixmap picture = window.grab();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "PNG") || png.isEmpty())
        throw unwritable();
    Base::Files::writeAtomically(file, std::string_view(png.constData(), std::size_t(png.size())));
    std::cout << "SCREENSHOT: " << file.string() << std::endl;
}

} // namespace Tavrin
