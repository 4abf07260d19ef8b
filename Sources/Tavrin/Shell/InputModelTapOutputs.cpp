/*
 * Fills the callbacks through which the keyboard tap reports mappings, feeds a shortcut recorder
 * and reaches the switcher. The recorder is looked up again on every call, so a recording that
 * starts or ends after `make` is still respected. The Fn hooks share one helper that queues their
 * records on the diagnostics' thread.
 */
#include "Tavrin/Shell/InputModelTapOutputs.h"

#include "Tavrin/Recording/ShortcutRecording.h"
#include "Tavrin/Recording/ShortcutRecordingSession.h"
#include "Tavrin/Switcher/ApplicationSwitcherInput.h"

#include <QMetaObject>

#include <cstdint>
#include <optional>

namespace Tavrin {

bool InputModelTapOutputs::recording() {
    return ShortcutRecordingSession::recorder() != nullptr;
}

KeyboardTap::Outputs InputModelTapOutputs::make(std::function<void(const std::string &)> onMapping,
                                                ApplicationSwitcherModel &switcher,
                                                std::weak_ptr<FunctionInputDiagnostics> diagnostics) {
    KeyboardTap::Outputs tap;
    tap.onMapping = std::move(onMapping);
    // A recorder of the settings window takes the keys while it records and the program is in front.
    tap.isRecordingShortcut = recording;
    tap.recordShortcut = [](const SystemValues::AppEvent &event) {
        // The recorder may have gone since the tap asked whether one was recording; the event is
        // then dropped.
        if (auto *recorder = ShortcutRecordingSession::recorder())
            recorder->record(event);
    };
    ApplicationSwitcherInput::routeFallback(switcher, tap);
    const auto onMain = [weak = std::move(diagnostics)](auto record) {
        if (const auto diagnostics = weak.lock())
            QMetaObject::invokeMethod(
                diagnostics.get(),
                [weak, record] {
                    // The last owner may have let go while the call was queued; this lock also
                    // keeps the object alive until `record` returns.
                    if (const auto alive = weak.lock())
                        record(*alive);
                },
                Qt::QueuedConnection);
    };
    tap.onFunctionEvent = [onMain](std::uint16_t keyCode, std::uint32_t type) {
        onMain([=](FunctionInputDiagnostics &d) { d.recordCG(keyCode, type); });
    };
    // The inner lambda copies `application`, because the reference may no longer be valid when the
    // queued call runs.
    tap.onFunctionRoute = [onMain](bool matched, const std::optional<std::string> &application) {
        onMain([=](FunctionInputDiagnostics &d) { d.recordRoute(matched, application); });
    };
    tap.onFunctionOutput = [onMain](bool requested, const std::string &detail) {
        onMain([=](FunctionInputDiagnostics &d) { d.recordOutput(requested, detail); });
    };
    tap.onFunctionState = [onMain](const std::string &text) {
        onMain([=](FunctionInputDiagnostics &d) { d.recordState(text); });
    };
    return tap;
}

} // namespace Tavrin
