/*
 * Moves the blocking work of NativeAuditOutput into jobs and turns each job's result into
 * something a coroutine can await. prepare opens the folder and creates the line that later writes
 * reuse, which keeps them in order behind it. A job's failure travels inside its FileAttempt and
 * is thrown by value() after the wait.
 */
#include "Ombrisk/Widgets/NativeAuditEvidence.h"

#include "Platform/FileAttempt.h"

#include <QCoro/QCoroFuture>

#include <functional>

namespace Ombrisk {

namespace {

constexpr const char *threadName = "audit evidence";

template <class T>
QFuture<Platform::FileAttempt<T>> onLine(const std::string &line, std::function<T()> work) {
    return Platform::FileAttempt<T>::on(line, std::move(work), threadName);
}

} // namespace

QCoro::Task<NativeAuditEvidence> NativeAuditEvidence::prepare(std::string folder, std::string freshPrefix) {
    auto line = Platform::FileWork::newLine();
    auto answer = onLine<std::shared_ptr<const NativeAuditOutput>>(
        line, [folder = std::move(folder), freshPrefix = std::move(freshPrefix)] {
            // The folder is held by a shared pointer so that each job can keep its own reference
            // to it, even if the evidence object is gone before the job runs.
            return std::make_shared<const NativeAuditOutput>(NativeAuditOutput::prepare(folder, freshPrefix));
        });
    auto attempt = co_await answer;
    auto output = std::move(attempt).value();
    co_return NativeAuditEvidence(std::move(line), std::move(output));
}

QCoro::Task<std::filesystem::path> NativeAuditEvidence::writePng(std::string name, QImage image) const {
    // The members are read before the wait and not after it; the job owns the name and the image,
    // so it depends on nothing of the caller's.
    auto answer = onLine<std::filesystem::path>(
        line_, [output = output_, name = std::move(name), image = std::move(image)] {
            return output->writePng(name, image);
        });
    auto attempt = co_await answer;
    co_return std::move(attempt).value();
}

QCoro::Task<std::filesystem::path> NativeAuditEvidence::writeFile(std::string name, std::string bytes) const {
    auto answer = onLine<std::filesystem::path>(
        line_, [output = output_, name = std::move(name), bytes = std::move(bytes)] {
            return output->writeFile(name, bytes);
        });
    auto attempt = co_await answer;
    co_return std::move(attempt).value();
}

} // namespace Ombrisk
