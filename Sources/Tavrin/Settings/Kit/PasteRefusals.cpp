/*
 * One instance for the whole process, made at the first call.
 */
#include "Tavrin/Settings/Kit/PasteRefusals.h"

namespace Tavrin {

PasteRefusals &PasteRefusals::shared() {
    static PasteRefusals refusals;
    return refusals;
}

} // namespace Tavrin
