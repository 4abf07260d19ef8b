#pragma once

#include <QByteArray>
#include <QCryptographicHash>

#include <string>
#include <string_view>

namespace Ruskell {

// The digest a release manifest carries for these bytes, computed apart from the updater's own
// hashing, so that a fault there cannot agree with itself.
inline std::string sha256Hex(std::string_view bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

} // namespace Ruskell
