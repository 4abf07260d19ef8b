#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace Platform {
class Pasteboard;
}

namespace Tavrin {

// Where the fields' pastes and copies meet the pasteboard's refusals, so the settings window says
// why to the person who pasted or copied: a field knows nothing of the window that shows it.
class PasteboardRefusals : public QObject {
    Q_OBJECT
public:
    static PasteboardRefusals &shared();

    // The pasteboard's answers to this process's copies; none where it tells none (every copy is
    // then taken at once). Set by the window, which has the desktop.
    void setPasteboard(Platform::Pasteboard *pasteboard) { pasteboard_ = pasteboard; }

    // Puts `text` on the pasteboard, the one way a field copies. `taken` runs once the pasteboard
    // holds it (a cut takes its text away only then); a refused copy is told through `refused`.
    void copy(const QString &text, std::function<void()> taken = nullptr);

signals:
    void refused(const QString &message);

private:
    Platform::Pasteboard *pasteboard_ = nullptr;
};

} // namespace Tavrin
