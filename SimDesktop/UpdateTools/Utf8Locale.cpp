/*
 * Switches the calling thread to a UTF-8 character type and restores its earlier locale on
 * destruction, before freeing the one it made.
 */
#include "SimDesktop/UpdateTools/Utf8Locale.h"

#include "SimDesktop/UpdateTools/Ditto.h"

namespace SimDesktop::UpdateTools {

Utf8Locale::Utf8Locale() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
    if (utf8_ == static_cast<locale_t>(0))
        throw Ditto::Failure("ditto: the C.UTF-8 locale is missing");
    previous_ = ::uselocale(utf8_);
}

Utf8Locale::~Utf8Locale() {
    ::uselocale(previous_);
    ::freelocale(utf8_);
}

} // namespace SimDesktop::UpdateTools
