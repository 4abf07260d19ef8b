#include "Ruskell/Runtime/NativeUpdateAlertPresenter.h"

#include "Ruskell/NativeReleaseNotes.h"

namespace Ruskell {
namespace {

Platform::AlertOptions alertOf(const NativeUpdatePrompt &prompt, Platform::AlertStyle style) {
    Platform::AlertOptions options;
    options.style = style;
    options.message = prompt.title;
    options.informativeText = prompt.detail;
    if (NativeReleaseNotes::worthShowing(prompt.releaseNotes)) {
        const auto notes = NativeReleaseNotes::render(*prompt.releaseNotes);
        options.accessoryText = notes.plainText();
        options.accessoryRichText = notes.richText();
    }
    options.buttons.push_back(prompt.primary);
    if (prompt.secondary)
        options.buttons.push_back(*prompt.secondary);
    return options;
}

} // namespace

NativeUpdateAlertPresenter::~NativeUpdateAlertPresenter() {
    *alive_ = false;
}

void NativeUpdateAlertPresenter::present(const NativeUpdatePrompt &prompt, Platform::AlertStyle style,
                                         Completion completion) {
    finish(false);
    completion_ = std::move(completion);
    const std::uint64_t shown = ++shown_;
    [](NativeUpdateAlertPresenter *self, std::shared_ptr<bool> alive, Platform::AlertOptions options,
       std::uint64_t shown) -> QCoro::Task<void> {
        const int answer = co_await self->alerts_.run(std::move(options));
        if (*alive && self->shown_ == shown)
            self->finish(answer == 0);
    }(this, alive_, alertOf(prompt, style), shown);
}

void NativeUpdateAlertPresenter::finish(bool answer) {
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion)
        completion(answer);
}

} // namespace Ruskell
