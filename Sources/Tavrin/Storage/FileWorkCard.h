#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace Tavrin {

// What the storage's work on the person's files (a move, an import, an export) is doing while it is
// under way, as the settings page shows it: the text it began with and, once it has waited
// `unansweredAfter`, that its folder does not answer; whether the person may stop it; and what
// became of work dropped before it answered, until other work ends. Main thread only.
class FileWorkCard : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds unansweredAfter{2000};

    using QObject::QObject;

    // Work begins, told by `text` and, once it has waited `unansweredAfter`, by `unanswered`; the
    // answer is its handle for `end` or `drop`. The writer's own saves and reads are `routine`: they
    // come and go with every change, so they neither begin nor end what a dropped import or export
    // told, which only the person's next such work replaces.
    std::uint64_t begin(std::string text, std::string unanswered, bool stoppable = false,
                        bool routine = false);
    void end(std::uint64_t handle);
    // The work is no longer waited for; `told` says so until other work begins or ends.
    void drop(std::uint64_t handle, std::string told);
    // What the work under way tells, the newest when there are several, then what became of work
    // dropped; none when there is neither.
    std::optional<std::string> text() const;
    // Whether the newest work under way that is not routine may be stopped by the person.
    bool stoppable() const;

signals:
    void changed();

private:
    struct Work {
        std::string text;
        bool stoppable;
        bool routine;
    };
    // The work under way, by handle (in the order begun).
    std::map<std::uint64_t, Work> work_;
    std::string told_;
    std::uint64_t begun_ = 0;
};

} // namespace Tavrin
