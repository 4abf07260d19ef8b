#include "Ruskell/Runtime/NativeUpdateAlertPresenter.h"

#include "Ruskell/NativeReleaseNotes.h"
#include "Ruskell/UpdaterCopy.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace Ruskell {
namespace {

// Notes up to this size render in well under a frame; longer ones on a worker thread, so hostile
// Markdown costs time there and never on the main thread.
constexpr std::size_t notesRenderedInPlace = 4 * 1024;

Platform::AlertOptions alertOf(const NativeUpdatePrompt &prompt, Platform::AlertStyle style) {
    Platform::AlertOptions options;
    options.style = style;
    options.message = prompt.title;
    options.informativeText = prompt.detail;
    if (NativeReleaseNotes::worthShowing(prompt.releaseNotes)) {
        const auto notes = NativeReleaseNotes::render(*prompt.releaseNotes);
        options.accessoryText = notes.plainText();
        options.accessoryRichText = notes.richText(
            NativeReleaseNotes::richTextLimit, updaterCopy("更新说明过长，仅显示开头部分。", std::nullopt));
    }
    options.buttons.push_back(prompt.primary);
    if (prompt.secondary)
        options.buttons.push_back(*prompt.secondary);
    return options;
}

} // namespace

NativeUpdateAlertPresenter::~NativeUpdateAlertPresenter() {
    *alive_ = false;
    // Nobody would hear its buttons any more.
    if (dismissal_)
        dismissal_->cancel();
}

void NativeUpdateAlertPresenter::present(const NativeUpdatePrompt &prompt, Platform::AlertStyle style,
                                         Completion completion, std::function<void()> notShown) {
    finish(false);
    completion_ = std::move(completion);
    dismissal_ = std::make_shared<Platform::CancelToken>();
    const std::uint64_t shown = ++shown_;
    [](NativeUpdateAlertPresenter *self, std::shared_ptr<bool> alive, NativeUpdatePrompt prompt,
       Platform::AlertStyle style, std::uint64_t shown, std::shared_ptr<Platform::CancelToken> dismissal,
       std::function<void()> notShown) -> QCoro::Task<void> {
        Platform::AlertOptions options;
        if (prompt.releaseNotes && prompt.releaseNotes->size() > notesRenderedInPlace) {
            // Named, not a temporary of the co_await expression (GCC 12 destroys those twice).
            auto rendering = QtConcurrent::run(alertOf, std::move(prompt), style);
            options = co_await rendering;
            if (!*alive || self->shown_ != shown)
                co_return; // replaced meanwhile, and answered then
        } else {
            options = alertOf(prompt, style);
        }
        // An alert that could not be shown answers no button: never the download or the restart.
        const int answer = co_await self->alerts_.run(std::move(options), std::move(dismissal));
        if (!*alive || self->shown_ != shown)
            co_return;
        if (answer == Platform::Alerts::notShown && notShown)
            notShown();
        self->finish(answer == 0);
    }(this, alive_, prompt, style, shown, dismissal_, std::move(notShown));
}

void NativeUpdateAlertPresenter::finish(bool answer) {
    // The alert still shown (a replaced prompt's) closes; one already answered is closed anyway.
    if (auto dismissal = std::exchange(dismissal_, nullptr))
        dismissal->cancel();
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion)
        completion(answer);
}

} // namespace Ruskell
