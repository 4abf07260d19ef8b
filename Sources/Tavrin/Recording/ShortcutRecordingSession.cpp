/*
 * Keeps one non-owning pointer to the latest claimant. `recorder` asks it on each call whether it
 * still records, so a recorder that stops without releasing is forgotten at the next query.
 */
#include "Tavrin/Recording/ShortcutRecordingSession.h"

#include "Tavrin/Recording/ShortcutRecording.h"

namespace Tavrin {

namespace {

// Never dangling: a recorder's destructor releases its claim.
ShortcutRecording *active = nullptr;

} // namespace

ShortcutRecording *ShortcutRecordingSession::recorder() {
    if (active && active->isRecording())
        return active;
    active = nullptr;
    return nullptr;
}

void ShortcutRecordingSession::claim(ShortcutRecording *recorder) {
    active = recorder;
}

void ShortcutRecordingSession::release(const ShortcutRecording *recorder) {
    if (active == recorder)
        active = nullptr;
}

} // namespace Tavrin
