#pragma once

#include "Platform/FilePanels.h"

#include <memory>

namespace Platform {

// Panels of the session: each request goes to the desktop, which records it with its options. A
// scripted session answers from its harness's queue; an interactive one hands the request back,
// and the interactive panels installed by the UI layer show it. Without a desktop or interactive
// panels the answer is cancel.
class SessionFilePanels : public FilePanels {
public:
    static void setInteractive(std::shared_ptr<FilePanels> interactive);

    QCoro::Task<std::optional<std::vector<std::string>>> chooseOpen(FilePanelOptions options) override;
    QCoro::Task<std::optional<std::string>> chooseSave(FilePanelOptions options) override;
};

} // namespace Platform
