#pragma once

#include "Platform/FilePanels.h"
#include "Platform/SystemPaths.h"

#include <memory>

namespace SimDesktop {
class PanelsClient;
} // namespace SimDesktop

namespace Platform::Simulated {

// Panels of the session: each request goes to the desktop, which records it with its options. A
// scripted session answers from its harness's queue; an interactive one hands the request back,
// and the interactive panels installed by the UI layer show it. Without a desktop or interactive
// panels the answer is cancel. Either answers the session's own paths, handed to the program as it
// names them (`SystemPaths::fromSession`).
class SessionFilePanels : public FilePanels {
public:
    // The answers' paths are the session's, handed to the program through `paths`.
    SessionFilePanels(SimDesktop::PanelsClient &panels, const SystemPaths &paths)
        : panels_(panels), paths_(paths) {}

    // The process's interactive panels (its UI toolkit's), shared by every session desktop.
    static void setInteractive(std::shared_ptr<FilePanels> interactive);

    QCoro::Task<std::optional<std::vector<std::string>>> chooseOpen(FilePanelOptions options) override;
    QCoro::Task<std::optional<SaveChoice>> chooseSave(FilePanelOptions options) override;

private:
    QCoro::Task<std::optional<std::vector<std::string>>> answerOpen(FilePanelOptions options);
    QCoro::Task<std::optional<SaveChoice>> answerSave(FilePanelOptions options);

    SimDesktop::PanelsClient &panels_;
    const SystemPaths &paths_;
};

} // namespace Platform::Simulated
