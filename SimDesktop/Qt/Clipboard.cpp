#include "SimDesktop/Qt/Clipboard.h"

#include "SimDesktop/Client/PasteboardClient.h"
#include "SimDesktop/Protocol/Pasteboard.h"
#include "SimDesktop/Qt/OwnCopies.h"
#include "SimDesktop/Qt/Utf8Text.h"
#include "SystemValues/PasteboardTypes.h"

#include <QMimeData>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace SimDesktopQt {

// Sends copies to the desktop, the latest first: a copy not yet sent when a newer one comes is
// never sent, since no paste could get it any more.
class Clipboard::Sender {
public:
    Sender(SimDesktop::PasteboardClient &pasteboard, std::shared_ptr<OwnCopies> copies)
        : pasteboard_(pasteboard), copies_(std::move(copies)), thread_([this] { run(); }) {}
    ~Sender() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void send(std::uint64_t copy, std::optional<std::string> text) {
        {
            std::lock_guard lock(mutex_);
            next_ = Copy{copy, std::move(text)};
        }
        wake_.notify_one();
    }

private:
    struct Copy {
        std::uint64_t number;
        std::optional<std::string> text;
    };

    void run() {
        for (;;) {
            Copy copy;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || next_; });
                if (stopping_)
                    return;
                copy = std::move(*next_);
                next_.reset();
            }
            try {
                // A text the pasteboard does not hold empties it: answered, yet refused.
                const bool holds = !copy.text || SimDesktop::pasteboardHolds(copy.text->size());
                pasteboard_.writePasteboard(copy.text, [copies = copies_, number = copy.number,
                                                        holds](std::optional<std::uint64_t> changeCount) {
                    copies->answered(number, changeCount, holds && changeCount.has_value());
                });
                copies_->sent(copy.number);
            } catch (const std::exception &e) {
                // The copy stands in the program; only the desktop's view of it is missing.
                std::fprintf(stderr, "simdesktop: the pasteboard was not written: %s\n", e.what());
                copies_->answered(copy.number, std::nullopt, false);
            }
        }
    }

    SimDesktop::PasteboardClient &pasteboard_;
    std::shared_ptr<OwnCopies> copies_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Copy> next_;
    bool stopping_ = false;
    std::thread thread_; // last: it starts once the rest is made
};

// Another process's text as a paste gets it: its first part and size from the first answer, the
// rest brought the first time the text is asked for.
class Clipboard::Pasted : public QMimeData {
public:
    Pasted() = default;
    Pasted(SimDesktop::PasteboardClient &pasteboard, SimDesktop::PasteboardClient::Contents first)
        : pasteboard_(&pasteboard), changeCount_(first.changeCount), size_(first.size),
          text_(std::move(*first.text)) {}

    QStringList formats() const override {
        if (!pasteboard_)
            return {};
        return {QStringLiteral("text/plain"), QString::fromLatin1(SystemValues::PasteboardType::TextSize)};
    }

protected:
    QVariant retrieveData(const QString &type, QMetaType) const override {
        if (!pasteboard_)
            return {};
        if (type == QLatin1String(SystemValues::PasteboardType::TextSize))
            return QByteArray::number(static_cast<qulonglong>(size_));
        if (type != QLatin1String("text/plain"))
            return {};
        if (text_.size() < size_)
            bringTheRest();
        return utf8Text(text_);
    }

private:
    void bringTheRest() const {
        try {
            auto whole = pasteboard_->readPasteboard(std::nullopt, readDeadline);
            // A newer copy came since: this paste's text is gone, and an older one is never pasted.
            text_ = whole.changeCount == changeCount_ && whole.text ? std::move(*whole.text) : std::string();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "simdesktop: the pasteboard was not read: %s; the paste gets nothing\n",
                         e.what());
            text_.clear();
        }
        size_ = text_.size();
    }

    SimDesktop::PasteboardClient *pasteboard_ = nullptr; // none: the pasteboard is empty
    std::uint64_t changeCount_ = 0;
    mutable std::size_t size_ = 0;
    mutable std::string text_;
};

Clipboard::Clipboard(SimDesktop::PasteboardClient &pasteboard)
    : pasteboard_(pasteboard), copied_(std::make_unique<QMimeData>()), pasted_(std::make_unique<Pasted>()),
      copies_(std::make_shared<OwnCopies>()) {}

Clipboard::~Clipboard() = default;

void Clipboard::setMimeData(QMimeData *data, QClipboard::Mode mode) {
    if (mode != QClipboard::Clipboard) {
        QPlatformClipboard::setMimeData(data, mode);
        return;
    }
    // Qt hands over the data it is given; what it gets back from a paste may be given again.
    if (data && data == pasted_.get()) {
        copied_.reset(pasted_.release());
        pasted_ = std::make_unique<Pasted>();
    } else if (!data || data != copied_.get()) {
        copied_.reset(data ? data : new QMimeData);
    }
    std::optional<std::string> text =
        copied_->hasText() ? std::optional(copied_->text().toStdString()) : std::nullopt;
    if (text && !SimDesktop::pasteboardHolds(text->size())) {
        // Pasting what the pasteboard does not hold would make this process's paste the only one
        // that differs; the copy is refused here too.
        std::fprintf(
            stderr,
            "simdesktop: a copy of %zu bytes was refused: the pasteboard holds at most %zu bytes, and it "
            "is empty now\n",
            text->size(), SimDesktop::MaxPasteboardBytes);
        copied_ = std::make_unique<QMimeData>();
    }
    const std::uint64_t copy = copies_->begin();
    if (!sender_)
        sender_ = std::make_unique<Sender>(pasteboard_, copies_);
    sender_->send(copy, std::move(text));
    emitChanged(mode);
}

void Clipboard::whenCopied(CopyAnswer answer) {
    copies_->whenAnswered(std::move(answer));
}

QMimeData *Clipboard::mimeData(QClipboard::Mode mode) {
    if (mode != QClipboard::Clipboard)
        return QPlatformClipboard::mimeData(mode);
    const OwnCopies::Known known = copies_->known();
    // A copy not yet handed to the desktop is the newest text there is.
    if (known.writing && !known.sent)
        return copied_.get();
    try {
        auto contents = pasteboard_.readPasteboard(known.changeCount, readDeadline,
                                                   SimDesktop::PasteboardClient::Extent::firstPart);
        // The desktop answers in order: a copy sent before this read is answered by now, unless
        // the desktop failed it; until then the copy stays the newest text this process knows.
        if (copies_->known().writing)
            return copied_.get();
        if (copies_->readAnother(contents.changeCount))
            pasted_ = contents.text ? std::make_unique<Pasted>(pasteboard_, std::move(contents))
                                    : std::make_unique<Pasted>();
    } catch (const std::exception &e) {
        std::fprintf(stderr,
                     "simdesktop: the pasteboard was not read: %s; a paste gets what was last known\n",
                     e.what());
    }
    return copies_->showsCopied() ? copied_.get() : pasted_.get();
}

void Clipboard::changed(std::uint64_t changeCount) {
    const OwnCopies::Known known = copies_->known();
    if (known.writing || known.changeCount == changeCount)
        return;
    emitChanged(QClipboard::Clipboard);
}

} // namespace SimDesktopQt
