#pragma once

#include "Base/Error.h"
#include "LunketCore/HIDMappingOutput.h"
#include "Platform/Desktop.h"
#include "Tavrin/Keyboard/KeyMappingOwnership.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Tavrin {

// Turns Caps Lock into Left Control through the system's own key mapping (`hidutil`'s
// UserKeyMapping), so it works below every event tap. The user's own Caps Lock entries are kept in
// a recovery journal before anything changes, and every way back (switching off, quitting, the
// next start after a crash) puts exactly those back. Each write is read back and compared. Only the
// process that owns the mapping (`KeyMappingOwnership`) touches it or the journal: in any other,
// switching and recovering do nothing until the owner has ended. Where no process can own it (the
// lock's name holds a link or a folder), recovering still runs and switching on fails with what is
// at the lock's name.
//
// Threading: main thread. The tool runs as a coroutine with a bound (5 s, then SIGTERM, SIGKILL a
// second later), so a hanging or flooding `hidutil` never freezes the program.
class CapsRemapper {
public:
    using Mapping = LunketCore::HIDMappingOutput::Mapping;
    // Runs `hidutil` with these arguments and answers its standard output; throws on failure.
    using RunCommand = std::function<QCoro::Task<std::string>(std::vector<std::string> arguments)>;

    static constexpr std::uint64_t capsLock = 0x700000039;
    static constexpr std::uint64_t leftControl = 0x7000000E0;
    static constexpr const char *errorDomain = "Tavrin.Caps";
    static constexpr const char *journalName = "caps-recovery.json";
    static constexpr const char *tool = "/usr/bin/hidutil";
    static inline const Platform::ToolLimits toolLimits{std::chrono::seconds(5), SIGTERM,
                                                        std::chrono::seconds(1)};
    // The most of a tool's own message that an error carries.
    static constexpr std::size_t messageLimit = 4096;

    CapsRemapper(Platform::Desktop &desktop, std::filesystem::path directory, RunCommand runCommand = {});

    const std::filesystem::path &journal() const { return journal_; }
    bool active() const { return active_; }
    // Whether the last switch left the mapping alone because another process holds it.
    bool heldElsewhere() const { return heldElsewhere_; }
    // After such a switch: whether that process has let go, so that the next switch here takes the
    // mapping over. A lock attempt only (it takes the ownership when free), no tool runs.
    bool ownerGone();

    // The system's mapping, canonical. An unparsable answer is asked once more after 0.05 s.
    QCoro::Task<Mapping> read();
    QCoro::Task<void> setEnabled(bool enabled);
    // Puts the journal's entries back (when the remap is still in place) and deletes the journal.
    QCoro::Task<void> recover();

private:
    QCoro::Task<std::string> command(std::vector<std::string> arguments);
    QCoro::Task<Mapping> readOnce();
    QCoro::Task<void> write(Mapping mapping);
    QCoro::Task<void> enable();
    bool journalStands() const;
    Mapping readJournal() const;
    void writeJournal(const Mapping &entries) const;

    static Base::DomainError failure(std::string message);
    static bool isInvalidOutput(const Base::DomainError &error);
    static bool remapInPlace(const Mapping &mapping);
    static Mapping capsEntries(const Mapping &mapping);
    static Mapping withoutCaps(Mapping mapping);

    Platform::Desktop &desktop_;
    std::filesystem::path journal_;
    KeyMappingOwnership ownership_;
    RunCommand runCommand_;
    bool active_ = false;
    bool heldElsewhere_ = false;
};

} // namespace Tavrin
