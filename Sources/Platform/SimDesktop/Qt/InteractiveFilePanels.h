#pragma once

#include "Platform/Desktop.h"

#include <functional>

namespace Platform::Simulated {

class FilePanelDialog;

// The panels a person answers: our own dialog over the session's root, awaited (the program's
// timers and connections keep running while it is up).
class InteractiveFilePanels : public Platform::FilePanels {
public:
    // Browses `desktop`'s session root.
    explicit InteractiveFilePanels(Platform::Desktop &desktop) : desktop_(desktop) {}

    QCoro::Task<std::optional<std::vector<std::string>>>
    chooseOpen(Platform::FilePanelOptions options) override;
    QCoro::Task<std::optional<Platform::SaveChoice>> chooseSave(Platform::FilePanelOptions options) override;

    // Called with each panel once it is shown (tests drive it like a person would).
    void setShownHandler(std::function<void(FilePanelDialog &)> handler) { shown_ = std::move(handler); }

private:
    // What a panel was answered with: the paths chosen and, for a save, the folder held.
    struct Answer {
        std::vector<std::string> chosen;
        Base::HeldFolder folder;
    };
    QCoro::Task<std::optional<Answer>> run(Platform::FilePanelOptions options, bool save);

    Platform::Desktop &desktop_;
    std::function<void(FilePanelDialog &)> shown_;
};

} // namespace Platform::Simulated
