#pragma once

#include <qpa/qplatformclipboard.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace SimDesktop {
class PasteboardClient;
}

namespace SimDesktopQt {

class OwnCopies;

// The desktop's general pasteboard, shared by every process of the session: the text a program
// copies goes to the session's pasteboard, and a paste gets what the pasteboard holds, whoever put
// it there. The pasteboard's change count tells a paste whether another process wrote since this
// one last looked; while it did not, a paste gets what this process copied, every format of it.
// A copy is sent by a thread of the clipboard's own, since a long text goes in many parts; until
// the desktop took it, a paste here gets that copy. A copy over the pasteboard's limit
// (`MaxPasteboardBytes`) is refused: the pasteboard is emptied and the refusal logged, so no paste
// gets an older text in its place. A paste brings another process's text only when it is asked
// for: until then it knows the text's size alone (`SystemValues::PasteboardType::TextSize`), so a program can
// refuse a text it could not hold without bringing it.
class Clipboard : public QPlatformClipboard {
public:
    // The longest a paste waits for each answer of the desktop before it takes what it last knew:
    // far below the taps' time-out, so a paste never holds the main thread long enough to switch a
    // tap off.
    static constexpr std::chrono::milliseconds readDeadline{300};

    explicit Clipboard(SimDesktop::PasteboardClient &pasteboard);
    ~Clipboard() override;

    QMimeData *mimeData(QClipboard::Mode mode) override;
    void setMimeData(QMimeData *data, QClipboard::Mode mode) override;
    // The desktop says the pasteboard changed (GUI thread): Qt's clipboard tells its watchers
    // unless the change is this process's own copy.
    void changed(std::uint64_t changeCount);
    // What becomes of this process's latest copy, told once on the GUI thread: true once the
    // desktop holds it, false when it was refused (the pasteboard is empty then). Asked right after
    // the copy; a copy replaced by a newer one before its answer is never told.
    using CopyAnswer = std::function<void(bool taken)>;
    void whenCopied(CopyAnswer answer);

private:
    class Sender;
    class Pasted;

    SimDesktop::PasteboardClient &pasteboard_;
    std::unique_ptr<QMimeData> copied_; // what this process copied last
    std::unique_ptr<QMimeData> pasted_; // the pasteboard's text once another process wrote it (a `Pasted`)
    // Shared with the answer to a copy, which comes on the connection's reader thread.
    std::shared_ptr<OwnCopies> copies_;
    std::unique_ptr<Sender> sender_; // made at the first copy
};

} // namespace SimDesktopQt
