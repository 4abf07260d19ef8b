/*
 * Finds what a press lands on by asking the Dock first, then each window front to back by its
 * buttons, title bar and content.
 */
#include "ScreenLayout.h"

namespace SimDesktopViewer {

Press ScreenLayout::pressAt(QPointF at) const {
    if (auto command = dock.commandAt(at))
        return {Press::Target::Command, *command};
    for (const auto &w : windows) {
        if (auto button = w.buttonAt(at))
            return {Press::Target::Command, w.command(*button), w.windowId(), w.owner()};
        if (w.titleBar().contains(at))
            return {Press::Target::TitleBar, {}, w.windowId(), w.owner()};
        // Ends the search, so a title bar hidden behind this content can't take the press.
        if (w.content().contains(at))
            return {};
    }
    return {};
}

} // namespace SimDesktopViewer
