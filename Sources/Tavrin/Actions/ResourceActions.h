#pragma once

#include "Platform/Desktop.h"

#include <string>

namespace Tavrin {

// The parameterised actions: open a web address, file or folder with its default handler. It
// checks again at run time what the rule's check accepted when it was saved: the file may have
// gone since.
//
// Threading: main thread.
class ResourceActions {
public:
    explicit ResourceActions(Platform::Desktop &desktop);

    // Throws `ActionFailure`.
    void openResource(const std::string &text);

private:
    Platform::Desktop &desktop_;
};

} // namespace Tavrin
