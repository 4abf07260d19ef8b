#include "OutsideEdits.h"

#include "Support/TemporaryFolder.h"

namespace TavrinStorageTests {

namespace fs = std::filesystem;

void OutsideEdits::write(const fs::path &folder, const std::string &mark, const std::string &bytes) {
    const auto temporary = folder / "tavrin.json.edited~";
    TestSupport::writeFile(temporary, bytes);
    fs::rename(temporary, folder / "tavrin.json");
    newest_[folder] = {mark, bytes};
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
