#pragma once

#include "Base/Uuid.h"
#include "Platform/AXElement.h"
#include "Platform/Desktop.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class QWidget;

namespace Tavrin {

class PracticeCanvas;

// The recording-canvas check: strokes drawn with real mouse events, through the system's event
// stream and a mouse-gesture tap with every preset rule switched on (in practice mode), on the
// recording sheet's canvas in a window of its own; the recordings, the sheet's confirmation, and a
// rule built on the recorded W saved to "mouse-gestures.json" in the output folder and read back.
// Main thread only; every pause suspends the caller's task.
class MouseRecordingVerification {
public:
    static constexpr const char *errorDomain = "Tavrin.MouseRecording";
    static constexpr const char *passLine =
        "RECORDING VERIFY PASS: arbitrary W, persistent save/reload; L, middle+Shift, confirmation callback, "
        "short click invalidation, Escape; no global action";
    static constexpr const char *windowTitle = "鼠标录制隔离验证";
    static constexpr const char *savedRuleName = "录制的 W";
    // Where an earlier file that cannot take the new rule is kept (unreadable, or holding a rule of
    // the same trigger), so the rule can be saved in a file of its own beside it.
    static constexpr const char *keptFilePrefix = "mouse-gestures.earlier-";

    // Runs the whole check against `folder` (which must exist) and prints its PASS line. Answers the
    // identity of the rule it saved, so a caller replays exactly that rule. Throws the check's
    // failure (domain `errorDomain`), a capture error or `Base::Cancellation`; the tap is stopped
    // and the window closed on every way out.
    static QCoro::Task<Base::Uuid> run(Platform::Desktop &desktop, const std::filesystem::path &folder);

    // The view itself when it is the canvas, else the first canvas below it, depth first.
    static PracticeCanvas *findCanvas(QWidget &view);
    // The first element of the subtree, depth first over "AXChildren", whose "AXIdentifier" is
    // `identifier`; nothing below depth 19.
    static Platform::AXElementRef findElement(const Platform::AXElementRef &element,
                                              const std::string &identifier, int depth);

    struct Offset {
        double x = 0;
        double y = 0;
    };
    // One stroke on the canvas, from its point (220, 80), with `button` held and exactly `flags`
    // set on every mouse event, Escape pressed before the release when `cancel`. Waits until the
    // canvas took the release (not after Escape). Throws the check's failure.
    static QCoro::Task<> draw(Platform::Desktop &desktop, PracticeCanvas &canvas, std::uint32_t button,
                              std::uint64_t flags, const std::vector<Offset> &offsets, bool cancel);
};

} // namespace Tavrin
