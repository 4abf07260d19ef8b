#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace TavrinStorageTests {

// Another process editing a folder's tavrin.json as an editor does: the new text written to a
// temporary beside it and renamed over it, past the program's file coordination (a share that holds
// the program's requests does not hold it, and nothing it does is the program's); and what the
// store's model expects of it between two rests (the storage settled, every answer in).
//
// It remembers the newest edit of each folder until the file holds something else, and then judges
// whether it went silently: neither put in force before it was written over nor kept in the backups
// folder. Of the folder in use it knows the edit the storage has not put in force, whether a re-read
// will read it, and whether a change was made over it (its write is then refused by the edit).
class OutsideEdits {
public:
    struct Stale {
        std::string mark; // "<unreadable>" when malformed
        bool malformed = false;
    };

    // An edit of the folder in use, which held `before`. `settled`: nothing of the storage was under
    // way there (else all of it waits on the share, and comes after the edit); `watched`: its
    // notice asks a re-read.
    void edit(const std::filesystem::path &folder, const std::string &mark, bool malformed,
              const std::string &bytes, const std::string &before, bool settled, bool watched);
    void changed();
    void reread() { asked_ = true; }
    // A confirmed import replaces whatever the file holds, keeping it in the backups folder.
    void replaced();
    // The next start reads what the editor left.
    void quit();

    const std::optional<Stale> &stale() const { return stale_; }
    // An edit since the last rest: moves and a share's end, which roll back to what the storage last
    // wrote, are not modelled over it.
    bool standing() const { return stale_ || editedSinceRest_; }
    bool changedOver() const { return changedOver_; }
    // What the file in use holds once the storage rests, `chosen` being what the person chose last.
    std::string holding(const std::string &chosen) const { return stale_ ? stale_->mark : chosen; }

    // At rest: `chosen` becomes what is in force (the edit once re-read, what the storage last wrote
    // once a change over the edit was refused); what went wrong, if anything.
    std::optional<std::string> rest(std::string &chosen, const std::string &newestUnsaved);
    // What went wrong with an edit a file no longer holds; `applied`: every document's mark ever put
    // in force. Such an edit is forgotten once judged.
    std::optional<std::string> lost(const std::set<std::string> &applied,
                                    const std::filesystem::path &backups);

private:
    struct Edit {
        std::string mark;
        std::string bytes;
    };
    static bool kept(const std::string &bytes, const std::filesystem::path &backups);

    std::map<std::filesystem::path, Edit> newest_;
    std::optional<Stale> stale_;
    // What a change refused by the edit rolls back to: what the storage last read or wrote.
    std::string baseline_;
    // Since the last rest: a re-read will read the edit; a change was made over it, or at all; an
    // edit was written; an import's replace may not have landed.
    bool asked_ = false, changedOver_ = false, changedSinceRest_ = false, editedSinceRest_ = false;
    bool replacePending_ = false;
};

} // namespace TavrinStorageTests
