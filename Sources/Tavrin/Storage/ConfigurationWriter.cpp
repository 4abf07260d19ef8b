#include "Tavrin/Storage/ConfigurationWriter.h"

#include <utility>

namespace Tavrin {

using Quenlar::ConfigurationDocument;

struct ConfigurationWriter::Outcome {
    std::exception_ptr failure;
    bool refusedAtTheName = false;
};

ConfigurationWriter::ConfigurationWriter(FileWorkCard &card, Outputs outputs, QObject *parent)
    : QObject(parent), card_(card), outputs_(std::move(outputs)) {}

void ConfigurationWriter::use(std::shared_ptr<Quenlar::ConfigurationRepository> repository) {
    repository_ = std::move(repository);
}

void ConfigurationWriter::write(ConfigurationDocument document) {
    waiting_ = std::move(document);
    if (writes_ == 0)
        handOver();
}

std::optional<ConfigurationDocument> ConfigurationWriter::unwritten() const {
    return waiting_ ? waiting_ : handedOver_;
}

void ConfigurationWriter::handOver() {
    if (!waiting_)
        return;
    auto document = std::move(*waiting_);
    waiting_.reset();
    handedOver_ = document;
    ++writes_;
    const auto handle = begin("正在保存到", "将在它响应后保存。");
    Platform::FileWork::answer<Outcome>(line_, [repository = repository_, document] {
        Outcome outcome;
        try {
            repository->write(document);
        } catch (...) {
            outcome.failure = std::current_exception();
            outcome.refusedAtTheName = repository->refusedAtTheName();
        }
        return outcome;
    }).then(this, [this, handle, document](const Outcome &outcome) {
        if (--writes_ == 0)
            handedOver_.reset();
        const bool newerWaits = waiting_.has_value() || writes_ > 0;
        if (outcome.failure)
            outputs_.onFailed(document, outcome.failure, outcome.refusedAtTheName, newerWaits);
        else
            outputs_.onWritten(document, newerWaits);
        if (writes_ == 0)
            handOver();
        ended(handle);
    });
}

std::uint64_t ConfigurationWriter::begin(const std::string &doing, const std::string &later) {
    const auto folder = repository_->url().parent_path().string();
    return card_.begin(doing + "“" + folder + "”…", "“" + folder + "”没有响应，" + later, false, true);
}

void ConfigurationWriter::ended(std::uint64_t handle) {
    card_.end(handle);
    if (idle())
        emit settled();
}

} // namespace Tavrin
