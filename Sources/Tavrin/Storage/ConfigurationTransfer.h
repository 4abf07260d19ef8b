#pragma once

#include "Platform/Alerts.h"
#include "Platform/FilePanels.h"
#include "Tavrin/Storage/ConfigurationInForce.h"
#include "Tavrin/Storage/FileWorkCard.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace Tavrin {

// The import of a configuration from a person's file and the export of the one in force to a file
// they choose. The file may be on a share that answers late or never, so its reading and writing
// run on `Platform::FileWork` while the card tells what is under way; the main thread only asks
// the person and puts the outcome in force. Main thread only.
class ConfigurationTransfer {
public:
    ConfigurationTransfer(ConfigurationInForce &inForce, FileWorkCard &card, Platform::Alerts &alerts,
                          Platform::FilePanels &filePanels);

    QCoro::Task<> importConfiguration();
    QCoro::Task<> exportConfiguration();

private:
    ConfigurationInForce &inForce_;
    FileWorkCard &card_;
    Platform::Alerts &alerts_;
    Platform::FilePanels &filePanels_;
    // Held weakly by the work under way, which goes on only while it lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>();
};

} // namespace Tavrin
