#include "Tavrin/Storage/ConfigurationBackups.h"

#include "Base/Files.h"
#include "Base/Uuid.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

namespace Tavrin {

namespace {

constexpr const char *unsavedLabel = "unsaved";
// Names the backup kept at the last quit until the next start has told it.
constexpr const char *unwrittenNote = ".unwritten-at-quit";

// Whether `name` is one that `write` gives with `label`: "<label>-<seconds>-<UUID>.json", the UUID
// spelled exactly as `Base::Uuid` writes it (upper case), so that files the user put beside them
// (a UUID in lower case included) are never taken for ours.
bool isOwnBackupName(const std::string &name, const std::string &label) {
    const std::string prefix = label + "-", suffix = ".json";
    if (!name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const auto rest =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const auto dash = rest.find('-');
    const auto seconds = rest.substr(0, dash);
    if (dash == std::string_view::npos || seconds.empty() ||
        !std::all_of(seconds.begin(), seconds.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto uuid = rest.substr(dash + 1);
    const auto parsed = Base::Uuid::parse(uuid);
    return parsed && parsed->string() == uuid;
}

} // namespace

std::filesystem::path ConfigurationBackups::write(const Quenlar::ConfigurationDocument &document,
                                                  const std::string &label) const {
    Base::Files::createDirectories(folder_);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const auto path =
        folder_ / (label + "-" + std::to_string(seconds) + "-" + Base::Uuid::random().string() + ".json");
    Base::Files::writeAtomically(path, document.encoded());
    return path;
}

void ConfigurationBackups::writeUnsaved(const Quenlar::ConfigurationDocument &document) const {
    keepOnlyNewestUnsaved(write(document, unsavedLabel));
}

void ConfigurationBackups::keepOnlyNewestUnsaved(const std::filesystem::path &newest) const {
    struct Found {
        std::filesystem::file_time_type written;
        std::filesystem::path path;
    };
    // Ordered by when each was written, not by the date in its name, which anyone can write. A
    // time after now comes from a clock that was ahead then (or was set by hand): such a backup was
    // written before the one just made, and counts as older than any other.
    const auto now = std::filesystem::file_time_type::clock::now();
    std::vector<Found> older;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder_, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code ignored;
        if (!isOwnBackupName(entry->path().filename().string(), unsavedLabel) || entry->path() == newest ||
            !entry->is_regular_file(ignored) || entry->is_symlink(ignored))
            continue;
        auto written = entry->last_write_time(ignored);
        if (ignored || written > now)
            written = std::filesystem::file_time_type::min();
        older.push_back({written, entry->path()});
    }
    if (older.size() < unsavedKept)
        return;
    std::sort(older.begin(), older.end(),
              [](const Found &a, const Found &b) { return a.written > b.written; });
    for (auto i = unsavedKept - 1; i < older.size(); ++i)
        std::filesystem::remove(older[i].path, error);
}

std::filesystem::path ConfigurationBackups::replacedFile(const std::string &prefix) const {
    return folder_ / (prefix + Base::Uuid::random().string() + ".json");
}

void ConfigurationBackups::keepUnwrittenAtQuit(const Quenlar::ConfigurationDocument &document) const {
    const auto kept = write(document, "unwritten");
    Base::Files::writeAtomically(folder_ / unwrittenNote, kept.filename().string());
}

std::optional<std::string> ConfigurationBackups::takeUnwrittenAtQuit() const {
    try {
        const auto note = folder_ / unwrittenNote;
        if (!std::filesystem::is_regular_file(note))
            return std::nullopt;
        const auto name = Base::Files::readOwn(note, 4096);
        std::filesystem::remove(note);
        return "上次退出时未能写入配置目录的修改已备份到本机：" + name;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace Tavrin
