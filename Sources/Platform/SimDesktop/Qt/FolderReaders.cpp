#include "Platform/SimDesktop/Qt/FolderReaders.h"

#include "Platform/FileWork.h"

namespace Platform::Simulated {

void FolderReaders::run(const QString &place, std::function<void()> work) {
    FileWork::run("folder\n" + place.toStdString(), std::move(work), "folder reader");
}

void FolderReaders::run(std::function<void()> work) {
    // No folder's path: a place no file system answers for.
    run(QStringLiteral("\n"), std::move(work));
}

} // namespace Platform::Simulated
