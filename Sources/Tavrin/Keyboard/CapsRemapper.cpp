#include "Tavrin/Keyboard/CapsRemapper.h"

#include "Base/Files.h"
#include "Base/Json.h"
#include "Base/SystemErrorText.h"
#include "Base/Text.h"

#include <QCoroTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace Tavrin {

namespace {

namespace Output = LunketCore::HIDMappingOutput;
using Mapping = CapsRemapper::Mapping;

constexpr const char *toolFailed = "系统按键映射失败：";
constexpr const char *toolTimedOut = "hidutil 在 5 秒内没有结束，已被终止。";
constexpr const char *notTaken = "系统未接受 Caps Lock 映射。";
constexpr const char *unparsable = "无法解析系统按键映射，未作更改。请稍后重试。";
constexpr const char *badJournal = "Caps Lock 恢复记录无效，未作更改。";
constexpr auto retryDelay = std::chrono::milliseconds(50);

nlohmann::json toJson(const Mapping &mapping) {
    auto array = nlohmann::json::array();
    for (const auto &entry : mapping)
        array.push_back(entry);
    return array;
}

// The tool's own message for an error: repaired UTF-8, clipped so a flood never becomes a label.
std::string toolMessage(const std::string &bytes) {
    auto text = Base::Text::repairedUtf8(bytes.substr(0, CapsRemapper::messageLimit));
    if (bytes.size() > CapsRemapper::messageLimit)
        text += "…";
    return text;
}

} // namespace

CapsRemapper::CapsRemapper(Platform::Desktop &desktop, std::filesystem::path directory, RunCommand runCommand)
    : desktop_(desktop), journal_(directory / journalName), ownership_(directory),
      runCommand_(std::move(runCommand)) {}

Base::DomainError CapsRemapper::failure(std::string message) {
    return {errorDomain, 1, std::move(message)};
}

bool CapsRemapper::isInvalidOutput(const Base::DomainError &error) {
    return error.domain() == Output::invalidOutputDomain && error.code() == Output::invalidOutputCode;
}

bool CapsRemapper::remapInPlace(const Mapping &mapping) {
    return std::any_of(mapping.begin(), mapping.end(), [](const auto &entry) {
        return entry.at(std::string(Output::source)) == capsLock &&
               entry.at(std::string(Output::destination)) == leftControl;
    });
}

Mapping CapsRemapper::capsEntries(const Mapping &mapping) {
    Mapping out;
    std::copy_if(mapping.begin(), mapping.end(), std::back_inserter(out),
                 [](const auto &entry) { return entry.at(std::string(Output::source)) == capsLock; });
    return out;
}

Mapping CapsRemapper::withoutCaps(Mapping mapping) {
    std::erase_if(mapping,
                  [](const auto &entry) { return entry.at(std::string(Output::source)) == capsLock; });
    return mapping;
}

// ---- the tool ----

QCoro::Task<std::string> CapsRemapper::command(std::vector<std::string> arguments) {
    if (runCommand_)
        co_return co_await runCommand_(std::move(arguments));
    const auto result = co_await desktop_.tools().runLimited(tool, std::move(arguments), toolLimits);
    if (result.timedOut)
        throw failure(toolFailed + std::string(toolTimedOut));
    if (result.crashed || result.exitStatus != 0)
        throw failure(toolFailed + toolMessage(result.standardError.empty() ? result.standardOutput
                                                                            : result.standardError));
    co_return result.standardOutput;
}

QCoro::Task<Mapping> CapsRemapper::readOnce() {
    std::vector<std::string> arguments{"property", "--get", "UserKeyMapping"};
    const auto output = co_await command(std::move(arguments));
    co_return Output::parse(output);
}

QCoro::Task<Mapping> CapsRemapper::read() {
    try {
        co_return co_await readOnce();
    } catch (const Base::DomainError &error) {
        if (!isInvalidOutput(error))
            throw;
    }
    co_await QCoro::sleepFor(retryDelay);
    try {
        co_return co_await readOnce();
    } catch (const Base::DomainError &error) {
        if (!isInvalidOutput(error))
            throw;
    }
    throw failure(unparsable);
}

QCoro::Task<void> CapsRemapper::write(Mapping mapping) {
    const nlohmann::json argument = {{"UserKeyMapping", toJson(mapping)}};
    std::vector<std::string> arguments{"property", "--set", argument.dump()};
    co_await command(std::move(arguments));
    const auto readBack = co_await read();
    if (readBack != Output::canonical(std::move(mapping)))
        throw failure(notTaken);
}

// ---- the journal ----

// Only Caps Lock entries belong in the journal: one that holds anything else was not written by us
// and replaying it would change keys the user never gave us. Nor was one that another user owns or
// can write, or a link at its name.
Mapping CapsRemapper::readJournal() const {
    const auto json = Base::Json::parseOrNothing(Base::Files::readOwn(journal_));
    if (!json || !json->is_array())
        throw failure(badJournal);
    Mapping entries;
    for (const auto &element : *json) {
        if (!element.is_object() || element.size() != 2)
            throw failure(badJournal);
        Output::Entry entry;
        for (const auto &[key, value] : element.items()) {
            if (!value.is_number_unsigned())
                throw failure(badJournal);
            entry[key] = value.get<std::uint64_t>();
        }
        const auto source = entry.find(std::string(Output::source));
        if (!entry.contains(std::string(Output::destination)) || source == entry.end() ||
            source->second != capsLock)
            throw failure(badJournal);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// A link at the name is never followed, so one that loops or leads nowhere stands like any other
// link and the read refuses it in the program's own words; only an absent name is no journal. A
// name that cannot be looked up (a folder on the way that cannot be searched) stands too, for the
// read to say why.
bool CapsRemapper::journalStands() const {
    struct stat info {};
    return ::lstat(journal_.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

void CapsRemapper::writeJournal(const Mapping &entries) const {
    Base::Files::removeTemporaries(journal_);
    Base::Files::writeAtomically(journal_, toJson(entries).dump());
}

// ---- switching ----

QCoro::Task<void> CapsRemapper::setEnabled(bool enabled) {
    const auto ownership = ownership_.take();
    heldElsewhere_ = ownership == KeyMappingOwnership::State::heldElsewhere;
    switch (ownership) {
    case KeyMappingOwnership::State::heldElsewhere:
        co_return; // another process runs the mapping
    case KeyMappingOwnership::State::unusable: {
        // No process can own the mapping, so none may remap; the user's own mapping still comes
        // back, and switching on says why it does not happen.
        const std::string problem = ownership_.problem();
        co_await recover();
        if (enabled)
            throw failure(problem);
        co_return;
    }
    case KeyMappingOwnership::State::owned:
        break;
    }
    if (enabled)
        co_await enable();
    else
        co_await recover();
}

bool CapsRemapper::ownerGone() {
    return heldElsewhere_ && ownership_.take() == KeyMappingOwnership::State::owned;
}

QCoro::Task<void> CapsRemapper::enable() {
    if (active_) {
        if (remapInPlace(co_await read()))
            co_return;
        active_ = false; // the system lost the mapping (the HID service was reset)
    }
    const auto current = co_await read();
    Base::Files::createDirectories(journal_.parent_path());
    // A journal already there holds the user's entries from before the first remap and stays; one
    // the way back could not read is refused now, before anything changes.
    if (journalStands())
        readJournal();
    else
        writeJournal(capsEntries(current));
    auto mapping = withoutCaps(current);
    mapping.push_back(
        {{std::string(Output::source), capsLock}, {std::string(Output::destination), leftControl}});
    std::exception_ptr failed;
    try {
        co_await write(std::move(mapping));
        active_ = true;
    } catch (...) {
        failed = std::current_exception();
    }
    if (!failed)
        co_return;
    try {
        co_await recover();
    } catch (const std::exception &) {
        // The write's error is the one to show; the journal stays for the next attempt.
    }
    std::rethrow_exception(failed);
}

QCoro::Task<void> CapsRemapper::recover() {
    // A lock that nobody can hold does not stop the way back: only another owner does.
    if (ownership_.take() == KeyMappingOwnership::State::heldElsewhere)
        co_return;
    // A journal write killed before its rename left its temporary file beside the journal; the
    // start's recovery is the first chance to sweep it, journal or not.
    Base::Files::removeTemporaries(journal_);
    if (!journalStands())
        co_return;
    const auto entries = readJournal();
    const auto current = co_await read();
    if (remapInPlace(current)) {
        auto mapping = withoutCaps(current);
        mapping.insert(mapping.end(), entries.begin(), entries.end());
        co_await write(std::move(mapping));
    }
    std::error_code removal;
    if (!std::filesystem::remove(journal_, removal) && removal)
        throw failure("无法删除文件“" + journal_.string() + "”：" + Base::SystemErrorText::of(removal));
    active_ = false;
}

} // namespace Tavrin
