/*
 * Returns the key unchanged as the text, converted from UTF-8 for labels.
 */
#include "Tavrin/Shell/Localized.h"

namespace Tavrin {

std::string localized(const std::string &key) {
    return key;
}

QString localizedText(const std::string &key) {
    return QString::fromStdString(localized(key));
}

} // namespace Tavrin
