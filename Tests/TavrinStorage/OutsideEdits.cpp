#include "OutsideEdits.h"

#include "Support/TemporaryFolder.h"

namespace TavrinStorageTests {

namespace fs = std::filesystem;

void OutsideEdits::edit(const fs::path &folder, const std::string &mark, bool malformed,
                        const std::string &bytes, const std::string &before, bool settled, bool watched) {
    if (!stale_)
        baseline_ = before;
    // A re-read or a change waiting on the share comes after the edit.
    if (settled)
        asked_ = false;
    else
        changedOver_ = changedOver_ || changedSinceRest_;
    asked_ = asked_ || watched;
    editedSinceRest_ = true;
    const auto temporary = folder / "tavrin.json.edited~";
    TestSupport::writeFile(temporary, bytes);
    fs::rename(temporary, folder / "tavrin.json");
    newest_[folder] = {mark, bytes};
    // An import's replace that waits on the share takes the edit with it into the backups folder.
    if (settled || !replacePending_)
        stale_ = Stale{malformed ? "<unreadable>" : mark, malformed};
}

void OutsideEdits::changed() {
    changedSinceRest_ = true;
    changedOver_ = changedOver_ || stale_;
}

void OutsideEdits::replaced() {
    stale_.reset();
    changedOver_ = false;
    replacePending_ = true;
}

void OutsideEdits::quit() {
    stale_.reset();
    asked_ = changedOver_ = changedSinceRest_ = editedSinceRest_ = replacePending_ = false;
}

std::optional<std::string> OutsideEdits::rest(std::string &chosen, const std::string &newestUnsaved) {
    std::optional<std::string> wrong;
    if (stale_ && changedOver_) {
        // The change was made without the edit, so the file refused it and it was kept.
        if (newestUnsaved != chosen)
            wrong = "the change “" + chosen +
                    "” made over an outside edit is not the newest unsaved backup (“" + newestUnsaved +
                    "” is)";
        chosen = baseline_;
    }
    if (stale_ && asked_ && !stale_->malformed) {
        chosen = stale_->mark;
        stale_.reset();
    }
    asked_ = changedOver_ = changedSinceRest_ = replacePending_ = false;
    editedSinceRest_ = stale_.has_value();
    return wrong;
}

std::optional<std::string> OutsideEdits::lost(const std::set<std::string> &applied, const fs::path &backups) {
    for (auto edit = newest_.begin(); edit != newest_.end();) {
        std::string now;
        try {
            now = TestSupport::readFile(edit->first / "tavrin.json");
        } catch (...) {
            // Gone is written over too.
        }
        if (now == edit->second.bytes) {
            ++edit;
            continue;
        }
        const auto [mark, bytes] = edit->second;
        const auto folder = edit->first;
        edit = newest_.erase(edit);
        if (!applied.contains(mark) && !kept(bytes, backups))
            return "the outside edit “" + mark + "” in " + folder.string() +
                   " was written over without being put in force or kept";
    }
    return std::nullopt;
}

bool OutsideEdits::kept(const std::string &bytes, const fs::path &backups) {
    std::error_code error;
    for (fs::directory_iterator entry(backups, error), end; !error && entry != end; entry.increment(error)) {
        try {
            if (TestSupport::readFile(entry->path()) == bytes)
                return true;
        } catch (...) {
            // A note or a folder, not a copy.
        }
    }
    return false;
}

} // namespace TavrinStorageTests
