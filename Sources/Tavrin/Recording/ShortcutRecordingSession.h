#pragma once

namespace Tavrin {

class ShortcutRecording;

// The one recorder recording now. The last recorder to claim wins; a recorder gives the claim up
// only when it holds it, so one that stops late cannot clear a newer claim.
//
// Main thread only: the controls and both taps' callbacks run there, so no lock is needed. Reading
// `recorder` is a pointer load and a flag read, cheap enough for every key event.
class ShortcutRecordingSession {
public:
    ShortcutRecordingSession() = delete;

    // The claiming recorder while it is recording; a claim whose recorder stopped is dropped here.
    static ShortcutRecording *recorder();
    static void claim(ShortcutRecording *recorder);
    static void release(const ShortcutRecording *recorder);
};

} // namespace Tavrin
