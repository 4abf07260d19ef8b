#pragma once

namespace SimDesktop::ProcessEnding {

// Ends this process at once with `status`, on purpose: from here on no connection of the process
// reports its loss (a reader seeing its descriptor go would otherwise end the process itself, with
// a status of its own), what stdio holds is written out, and every descriptor is closed before the
// process goes, so the desktop sees it leave even while a thread of it is held in the kernel. No
// destructor runs.
[[noreturn]] void now(int status);

// Whether the process is ending on purpose: a connection that closes now is the ending, not a loss.
bool underway();

} // namespace SimDesktop::ProcessEnding
