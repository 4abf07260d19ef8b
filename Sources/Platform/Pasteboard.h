#pragma once

#include <functional>

namespace Platform {

// What becomes of this application's copies. The toolkit hands a copy to the general pasteboard and
// goes on; the pasteboard may still refuse it (a text longer than it holds, or more than it can take
// while other processes' copies are on their way), and is empty then. Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Asked right after a copy: `answered` hears once, on the main thread, whether the pasteboard
    // took it. A copy replaced by a newer one before the pasteboard answered is never told.
    virtual void whenCopied(std::function<void(bool taken)> answered) = 0;
};

} // namespace Platform
