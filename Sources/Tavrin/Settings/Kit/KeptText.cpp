#include "Tavrin/Settings/Kit/KeptText.h"

#include <QStringDecoder>

namespace Tavrin {

QString keptText(std::string_view utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

} // namespace Tavrin
