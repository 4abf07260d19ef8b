#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace TavrinStorageTests {

// Another process editing a folder's tavrin.json as an editor does: the new text written to a
// temporary beside it and renamed over it, past the program's file coordination (a share that holds
// the program's requests does not hold it, and nothing it does is the program's). It remembers the
// newest edit of each folder until the file holds something else, and then judges whether it went
// silently: neither put in force before it was written over nor kept in the backups folder.
class OutsideEdits {
public:
    void write(const std::filesystem::path &folder, const std::string &mark, const std::string &bytes);
    // What went wrong with an edit the file no longer holds; `applied`: every document's mark ever
    // put in force. Such an edit is forgotten once judged.
    std::optional<std::string> lost(const std::set<std::string> &applied,
                                    const std::filesystem::path &backups);

private:
    struct Edit {
        std::string mark;
        std::string bytes;
    };
    static bool kept(const std::string &bytes, const std::filesystem::path &backups);

    std::map<std::filesystem::path, Edit> newest_;
};

} // namespace TavrinStorageTests
