#pragma once

#include "Ombrisk/Widgets/NativeAuditOutput.h"

#include <QCoro/QCoroTask>
#include <QImage>

#include <filesystem>
#include <memory>
#include <string>

namespace Ombrisk {

// An audit's evidence folder, written off the main thread. The folder is the one named on the
// command line, which may be any folder a person chose, a share that answers late or never
// included; so it is prepared and every file is written on the one worker for such work, in the
// order asked, and the audit waits for each answer without holding the main thread. A failure is
// thrown where the audit waits, as `NativeAuditOutput` throws it.
class NativeAuditEvidence {
public:
    // Prepares `folder` as `NativeAuditOutput::prepare` does.
    static QCoro::Task<NativeAuditEvidence> prepare(std::string folder, std::string freshPrefix);

    // The file's path as named.
    QCoro::Task<std::filesystem::path> writePng(std::string name, QImage image) const;
    QCoro::Task<std::filesystem::path> writeFile(std::string name, std::string bytes) const;

private:
    NativeAuditEvidence(std::string line, std::shared_ptr<const NativeAuditOutput> output)
        : line_(std::move(line)), output_(std::move(output)) {}

    std::string line_;
    std::shared_ptr<const NativeAuditOutput> output_;
};

} // namespace Ombrisk
