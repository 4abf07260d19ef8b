#include "SimDesktop/Qt/Clipboard.h"

#include "SimDesktop/Client/PasteboardClient.h"
#include "SimDesktop/Protocol/Pasteboard.h"

#include <QMimeData>

#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

namespace SimDesktopQt {

// The change count of what a paste gets now: this process's own copy once the desktop answered
// it (none before), or the text another process put there.
struct Clipboard::Known {
    std::mutex mutex;
    std::optional<std::uint64_t> changeCount;
    std::uint64_t copies = 0; // this process's copies, so a late answer never names a newer one's count
    bool writing = false;     // a copy is on its way
    bool showsCopied = true;
};

Clipboard::Clipboard(SimDesktop::PasteboardClient &pasteboard)
    : pasteboard_(pasteboard), copied_(std::make_unique<QMimeData>()), pasted_(std::make_unique<QMimeData>()),
      known_(std::make_shared<Known>()) {}

Clipboard::~Clipboard() = default;

void Clipboard::setMimeData(QMimeData *data, QClipboard::Mode mode) {
    if (mode != QClipboard::Clipboard) {
        QPlatformClipboard::setMimeData(data, mode);
        return;
    }
    // Qt hands over the data it is given; what it gets back from a paste may be given again.
    if (data && data == pasted_.get()) {
        copied_.reset(pasted_.release());
        pasted_ = std::make_unique<QMimeData>();
    } else if (!data || data != copied_.get()) {
        copied_.reset(data ? data : new QMimeData);
    }
    const std::optional<std::string> text =
        copied_->hasText() ? std::optional(copied_->text().toStdString()) : std::nullopt;
    std::uint64_t copy = 0;
    {
        std::lock_guard lock(known_->mutex);
        copy = ++known_->copies;
        known_->changeCount.reset();
        known_->writing = true;
        known_->showsCopied = true;
    }
    try {
        const bool held = pasteboard_.writePasteboard(
            text, [known = known_, copy](std::optional<std::uint64_t> changeCount) {
                std::lock_guard lock(known->mutex);
                if (known->copies != copy)
                    return;
                known->changeCount = changeCount;
                known->writing = false;
            });
        if (!held) {
            // Pasting what the pasteboard does not hold would make this process's paste the only
            // one that differs; the copy is refused here too.
            std::fprintf(stderr,
                         "simdesktop: a copy of %zu bytes was refused: the pasteboard holds at most %zu "
                         "bytes, and it is empty now\n",
                         text->size(), SimDesktop::MaxPasteboardBytes);
            copied_ = std::make_unique<QMimeData>();
        }
    } catch (const std::exception &e) {
        // The copy stands in the program; only the desktop's view of it is missing.
        std::fprintf(stderr, "simdesktop: the pasteboard was not written: %s\n", e.what());
    }
    emitChanged(mode);
}

QMimeData *Clipboard::mimeData(QClipboard::Mode mode) {
    if (mode != QClipboard::Clipboard)
        return QPlatformClipboard::mimeData(mode);
    std::optional<std::uint64_t> known;
    {
        std::lock_guard lock(known_->mutex);
        known = known_->changeCount;
    }
    try {
        // Answered after the answer to any copy sent before it, so `Known` names that copy by then.
        const auto contents = pasteboard_.readPasteboard(known, readDeadline);
        std::lock_guard lock(known_->mutex);
        if (contents.changeCount != known_->changeCount) {
            pasted_->clear();
            if (contents.text)
                pasted_->setText(QString::fromStdString(*contents.text));
            known_->changeCount = contents.changeCount;
            known_->showsCopied = false;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr,
                     "simdesktop: the pasteboard was not read: %s; a paste gets what was last known\n",
                     e.what());
    }
    std::lock_guard lock(known_->mutex);
    return known_->showsCopied ? copied_.get() : pasted_.get();
}

void Clipboard::changed(std::uint64_t changeCount) {
    {
        std::lock_guard lock(known_->mutex);
        if (known_->writing || known_->changeCount == changeCount)
            return;
    }
    emitChanged(QClipboard::Clipboard);
}

} // namespace SimDesktopQt
