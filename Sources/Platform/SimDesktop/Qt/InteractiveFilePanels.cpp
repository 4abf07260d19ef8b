/*
 * Puts up a file panel and turns its outcome into the value the caller awaits. Both choosers share
 * one coroutine, which works out the folders, shows the dialog, suspends until it finishes and
 * takes the answer out before the dialog is deleted. Each chooser then keeps the part of the
 * answer it needs, and nullopt stands for no answer.
 */
#include "Platform/SimDesktop/Qt/InteractiveFilePanels.h"

#include "Platform/ModalQuestion.h"
#include "Platform/SimDesktop/Qt/FilePanelDialog.h"

#include <QCoro/QCoroSignal>

#include <QPointer>

#include <exception>

namespace Platform::Simulated {

QCoro::Task<std::optional<InteractiveFilePanels::Answer>>
InteractiveFilePanels::run(Platform::FilePanelOptions options, bool save) {
    std::filesystem::path root, start, home;
    try {
        root = desktop_.systemPaths().root();
        home = desktop_.paths().home();
        start = options.startFolder.empty()
                    ? home
                    : std::filesystem::path(desktop_.systemPaths().resolve(options.startFolder));
    } catch (const std::exception &) {
        co_return std::nullopt; // no session to browse
    }
    QPointer<FilePanelDialog> dialog = new FilePanelDialog(std::move(options), save, root, start, home);
    // The dialog must outlive its closing, since the result and the chosen paths are read from it
    // after the wait; deleteLater below lets it go.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // Modal to the whole program, as the platform's panels run (a second export panel was opened
    // from under the first, and the switch beside it flipped).
    Platform::ModalQuestion::ask(*dialog);
    if (shown_)
        shown_(*dialog);
    // The shown handler may already have answered the panel, and waiting then for a finished
    // signal that has passed would never resume.
    if (dialog->isVisible())
        co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    std::optional<Answer> chosen;
    if (dialog->result() == QDialog::Accepted)
        chosen = Answer{dialog->chosen(), dialog->takeFolder()};
    dialog->deleteLater();
    co_return chosen;
}

QCoro::Task<std::optional<std::vector<std::string>>>
InteractiveFilePanels::chooseOpen(Platform::FilePanelOptions options) {
    auto answer = co_await run(std::move(options), false);
    if (!answer)
        co_return std::nullopt;
    co_return std::move(answer->chosen);
}

QCoro::Task<std::optional<Platform::SaveChoice>>
InteractiveFilePanels::chooseSave(Platform::FilePanelOptions options) {
    auto answer = co_await run(std::move(options), true);
    if (!answer || answer->chosen.empty())
        co_return std::nullopt;
    // The first path exists here: an accepted save without paths has returned nullopt above, while
    // an open passes an empty list on.
    co_return Platform::SaveChoice{std::move(answer->chosen.front()), std::move(answer->folder)};
}

} // namespace Platform::Simulated
