/*
 * Decodes UTF-8 with a decoder whose flag keeps a leading U+FEFF as an ordinary character.
 */
#include "SimDesktop/Qt/Utf8Text.h"

#include <QStringDecoder>

namespace SimDesktopQt {

QString utf8Text(std::string_view utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

} // namespace SimDesktopQt
