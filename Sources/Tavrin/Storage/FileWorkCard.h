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
// `unansweredAfter`, that its folder does not answer. Main thread only.
class FileWorkCard : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds unansweredAfter{2000};

    using QObject::QObject;

    // Work begins, told by `text` and, once it has waited `unansweredAfter`, by `unanswered`; the
    // answer is its handle for `end`.
    std::uint64_t begin(std::string text, std::string unanswered);
    void end(std::uint64_t handle);
    // What the work under way tells, the newest when there are several; none when nothing is.
    std::optional<std::string> text() const;

signals:
    void changed();

private:
    // The work under way, by handle (in the order begun), and what each tells.
    std::map<std::uint64_t, std::string> work_;
    std::uint64_t begun_ = 0;
};

} // namespace Tavrin
