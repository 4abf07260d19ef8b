/*
 * Puts a field's text on the clipboard and reports the outcome one way: `taken` runs if the copy
 * is held, `refused` is emitted if not.
 */
#include "Tavrin/Settings/Kit/PasteboardRefusals.h"

#include "Platform/Pasteboard.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Tavrin {

PasteboardRefusals &PasteboardRefusals::shared() {
    static PasteboardRefusals refusals;
    return refusals;
}

void PasteboardRefusals::copy(const QString &text, std::function<void()> taken) {
    QGuiApplication::clipboard()->setText(text);
    if (!pasteboard_) {
        if (taken)
            taken();
        return;
    }
    // The callback owns `taken`, so it does not depend on the caller's argument living on.
    pasteboard_->whenCopied([this, taken = std::move(taken)](bool held) {
        if (!held)
            emit refused(
                SettingsStyle::text("未能复制：剪贴板暂时无法接收这段文本，现已清空，原文保持不变。"));
        else if (taken)
            taken();
    });
}

} // namespace Tavrin
