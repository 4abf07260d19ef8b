#include "Tavrin/Shell/Localized.h"

namespace Tavrin {

std::string localized(const std::string &key) {
    return key;
}

} // namespace Tavrin
