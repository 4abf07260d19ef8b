#pragma once

#include "Platform/Alerts.h"
#include "Platform/FilePanels.h"
#include "Tavrin/Storage/ConfigurationInForce.h"
#include "Tavrin/Storage/FileWorkCard.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Tavrin {

// The import of a configuration from a person's file and the export of the one in force to a file
// they choose. The file may be on a share that answers late or never, so its reading and writing
// run on `Platform::FileWork` while the card tells what is under way; the main thread only asks
// the person and puts the outcome in force. Only the person's newest import or export is waited
// for: the next one, the card's stop, or (for an import's question) the settings window closing
// drops the one under way, and what it finds when it comes back is let go. Main thread only.
class ConfigurationTransfer {
public:
    ConfigurationTransfer(ConfigurationInForce &inForce, FileWorkCard &card, Platform::Alerts &alerts,
                          Platform::FilePanels &filePanels);

    QCoro::Task<> importConfiguration();
    QCoro::Task<> exportConfiguration();
    // The person stops the import or export under way.
    void stop();
    // The settings window closed: an import not yet asked about asks nothing.
    void windowClosed();

private:
    // The import or export under way: its number among the person's acts, its line on the card,
    // what the card says once it is dropped, and the flag its work looks at before each write.
    struct Act {
        std::uint64_t number;
        std::uint64_t card;
        bool importing;
        std::string name;
        std::shared_ptr<std::atomic<bool>> stopped;
    };

    // The act begun now replaces any under way.
    const Act &begin(bool importing, const std::string &name, std::string text, std::string unanswered);
    // Whether act `number` is still the one waited for.
    bool waitedFor(std::uint64_t number) const;
    // The same; if so, it ends.
    bool finish(std::uint64_t number);
    void drop(std::string told);
    // "已停止导入“<name>”" or "已停止导出“<name>”".
    static std::string stoppedLine(const Act &act);

    ConfigurationInForce &inForce_;
    FileWorkCard &card_;
    Platform::Alerts &alerts_;
    Platform::FilePanels &filePanels_;
    std::uint64_t acts_ = 0;
    std::optional<Act> underWay_;
    // Held weakly by the work under way, which goes on only while it lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>();
};

} // namespace Tavrin
