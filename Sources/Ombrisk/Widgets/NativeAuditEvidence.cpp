#include "Ombrisk/Widgets/NativeAuditEvidence.h"

#include "Platform/FileWork.h"

#include <QCoro/QCoroFuture>

#include <exception>
#include <functional>
#include <optional>

namespace Ombrisk {

namespace {

constexpr const char *threadName = "audit evidence";

template <class T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
};

// `work` on `line`. Not a coroutine itself: a callable handed to a coroutine by value is
// destroyed twice by the compiler in use.
template <class T> QFuture<Outcome<T>> onLine(const std::string &line, std::function<T()> work) {
    return Platform::FileWork::answer<Outcome<T>>(
        line,
        [work = std::move(work)]() -> Outcome<T> {
            try {
                return {work(), nullptr};
            } catch (...) {
                return {std::nullopt, std::current_exception()};
            }
        },
        threadName);
}

// The answer's value; its failure is thrown here, on the thread that waits.
template <class T> T valueOf(Outcome<T> outcome) {
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    return std::move(*outcome.value);
}

} // namespace

QCoro::Task<NativeAuditEvidence> NativeAuditEvidence::prepare(std::string folder, std::string freshPrefix) {
    auto line = Platform::FileWork::newLine();
    auto answer = onLine<std::shared_ptr<const NativeAuditOutput>>(
        line, [folder = std::move(folder), freshPrefix = std::move(freshPrefix)] {
            return std::make_shared<const NativeAuditOutput>(NativeAuditOutput::prepare(folder, freshPrefix));
        });
    auto output = valueOf(co_await answer);
    co_return NativeAuditEvidence(std::move(line), std::move(output));
}

QCoro::Task<std::filesystem::path> NativeAuditEvidence::writePng(std::string name, QImage image) const {
    auto answer = onLine<std::filesystem::path>(
        line_, [output = output_, name = std::move(name), image = std::move(image)] {
            return output->writePng(name, image);
        });
    co_return valueOf(co_await answer);
}

QCoro::Task<std::filesystem::path> NativeAuditEvidence::writeFile(std::string name, std::string bytes) const {
    auto answer = onLine<std::filesystem::path>(
        line_, [output = output_, name = std::move(name), bytes = std::move(bytes)] {
            return output->writeFile(name, bytes);
        });
    co_return valueOf(co_await answer);
}

} // namespace Ombrisk
