#pragma once

#include "Base/Error.h"
#include "Platform/Desktop.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <string>

class QLineEdit;

namespace Tavrin {

class InputModel;

// The global keyboard remapping and the program's own text and shortcut fields inside the settings
// window: with the Control-H/J/K/L arrow layer in force, Control-H in the keyboard page's search
// field moves the caret instead of deleting; while either shortcut recorder records, the same key
// reaches the recorder untouched and fires no mapping; Escape and a lost focus end a recording,
// after which the field is remapped again. The keys are real key events posted into the system's
// event stream, so they pass through the program's own keyboard tap.
//
// Main thread only: one task whose pauses let the tap and the window handle the posted keys.
class InAppInputVerification {
public:
    static constexpr const char *errorDomain = "Tavrin.InAppVerify";
    static constexpr const char *searchPlaceholder = "搜索名称、快捷键或备注";
    static constexpr const char *searchText = "abcde";
    static constexpr const char *passLine =
        "IN-APP VERIFY PASS: search preserves abcde and moves 5→4; both recorders preserve Ctrl H without "
        "firing existing global mappings; Escape and focus loss restore mapping";

    // Leaves the arrow layer and the counting mapping callback in place: the process ends soon after.
    static QCoro::Task<> run(QWidget &window, InputModel &input, Platform::Desktop &desktop,
                             std::string path);

private:
    static Base::Error failure(const std::string &message);
    // Text "abcde" in the field, the field focused, the caret after the fifth letter.
    static void focusSearch(QLineEdit &field, QWidget &window);
    // A key down and up with exactly `flags`, posted only while this process is in front.
    static void send(Platform::Desktop &desktop, std::uint16_t keyCode, std::uint64_t flags);
    // The field focused, still "abcde", the caret one place left of the end.
    static void assertSearch(QLineEdit &field);
    // Once the Control-H just posted has moved the caret (or had its time), `assertSearch`.
    static QCoro::Task<> arrivesInSearch(QPointer<QLineEdit> search);
    // Presses the recorder and focuses the search field: the recording must end with the focus
    // (else `message`), and Control-H is remapped in the field again.
    static QCoro::Task<> recordingEndsOnFocusLoss(QPointer<QPushButton> recorder, QPointer<QLineEdit> search,
                                                  QWidget &window, Platform::Desktop &desktop,
                                                  const char *message);
};

} // namespace Tavrin
